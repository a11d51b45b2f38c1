#include "importers/smoothing_groups.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/util/errors.hpp"

// The agreement test is specified operation by operation in single
// precision: this file is compiled with -ffp-contract=off (no fused
// multiply-add), like all of the build.

namespace vaxo::importers {

namespace {

constexpr float kAbsent = 1.0e20f;
constexpr float kMinDot = 0.9994f;

struct Edge {
  std::int32_t lowVertex;
  std::int32_t highVertex;
  std::int32_t lowNormal;
  std::int32_t highNormal;
};

Edge makeEdge(std::int32_t a, std::int32_t b, std::int32_t na, std::int32_t nb) {
  return {std::min(a, b), std::max(a, b), std::min(na, nb), std::max(na, nb)};
}

// The hash of the side's two point indices, in 32-bit wrapping arithmetic.
std::uint32_t edgeHash(const Edge& e) {
  return 41u * (287u + static_cast<std::uint32_t>(e.lowVertex)) + static_cast<std::uint32_t>(e.highVertex);
}

class Normals {
 public:
  explicit Normals(std::span<const float> values) : values_(values) {}

  bool agree(std::int32_t a, std::int32_t b) const {
    const float* n = at(a);
    const float* m = at(b);
    for (int i = 0; i < 3; ++i) {
      if (n[i] == kAbsent || m[i] == kAbsent) return false;
    }
    const float invA = 1.0f / std::sqrt((n[0] * n[0] + n[1] * n[1]) + n[2] * n[2]);
    const float invB = 1.0f / std::sqrt((m[0] * m[0] + m[1] * m[1]) + m[2] * m[2]);
    const float ax = n[0] * invA;
    const float ay = n[1] * invA;
    const float az = n[2] * invA;
    const float bx = m[0] * invB;
    const float by = m[1] * invB;
    const float bz = m[2] * invB;
    const float dot = (ax * bx + ay * by) + az * bz;
    return dot >= kMinDot;
  }

  bool smooth(const Edge& e, const Edge& o) const {
    return (agree(e.lowNormal, o.lowNormal) && agree(e.highNormal, o.highNormal)) ||
           (agree(e.lowNormal, o.highNormal) && agree(e.highNormal, o.lowNormal));
  }

 private:
  const float* at(std::int32_t k) const {
    if (k < 0 || std::size_t{3} * static_cast<std::size_t>(k) + 3 > values_.size()) {
      throw core::util::IndexOutOfBoundsError(fmt::format("Normal index {} out of bounds for {} normals", k,
                                                          values_.size() / 3));
    }
    return values_.data() + 3 * static_cast<std::size_t>(k);
  }

  std::span<const float> values_;
};

}  // namespace

std::vector<std::int32_t> calcSmoothGroups(std::span<const std::int32_t> faces,
                                           std::span<const std::int32_t> faceNormals, std::span<const float> normals) {
  const std::size_t faceCount = faces.size() / 6;
  const std::size_t rowCount = faceNormals.size() / 3;
  if (rowCount < faceCount) {
    throw core::util::IndexOutOfBoundsError(
        fmt::format("Face {} has no row of normal indices ({} rows)", rowCount, rowCount));
  }
  const Normals normalTable(normals);

  // Every side of every face, in face order and edge order: edge 0 joins
  // corner 2 to corner 0, edge 1 corner 0 to 1, edge 2 corner 1 to 2.
  std::vector<Edge> edges(3 * faceCount);
  for (std::size_t f = 0; f < faceCount; ++f) {
    const std::int32_t* p = faces.data() + 6 * f;
    const std::int32_t* n = faceNormals.data() + 3 * f;
    edges[3 * f] = makeEdge(p[4], p[0], n[2], n[0]);
    edges[3 * f + 1] = makeEdge(p[0], p[2], n[0], n[1]);
    edges[3 * f + 2] = makeEdge(p[2], p[4], n[1], n[2]);
  }

  // Sides grouped by their point pair; within a group, in face and edge
  // order, so the group's first entry is the side's first occurrence.
  std::vector<std::uint32_t> order(edges.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const Edge& x = edges[a];
    const Edge& y = edges[b];
    const std::uint32_t hx = edgeHash(x);
    const std::uint32_t hy = edgeHash(y);
    if (hx != hy) return hx < hy;
    if (x.lowVertex != y.lowVertex) return x.lowVertex < y.lowVertex;
    return x.highVertex < y.highVertex;
  });

  // For each side of each face, the face on the other side of a smooth
  // shared side, or -1.
  std::vector<std::int64_t> neighbour(edges.size(), -1);
  for (std::size_t i = 0; i < order.size();) {
    std::size_t j = i + 1;
    const Edge& first = edges[order[i]];
    while (j < order.size() && edges[order[j]].lowVertex == first.lowVertex &&
           edges[order[j]].highVertex == first.highVertex) {
      ++j;
    }
    // Border sides and sides of three or more faces join nothing.
    if (j - i == 2) {
      const std::uint32_t a = order[i];
      const std::uint32_t b = order[i + 1];
      // The second face's first side equal to this one is the later entry.
      if (normalTable.smooth(edges[a], edges[b])) {
        neighbour[a] = b / 3;
        neighbour[b] = a / 3;
      }
    }
    i = j;
  }

  // Components by breadth-first search, each started from the highest
  // face not reached yet.
  std::vector<std::int32_t> result(rowCount, 0);
  std::vector<bool> visited(faceCount, false);
  std::vector<std::uint32_t> pending;
  pending.reserve(faceCount);
  std::uint32_t bit = 0;
  for (std::size_t start = faceCount; start-- > 0;) {
    if (visited[start]) continue;
    pending.clear();
    pending.push_back(static_cast<std::uint32_t>(start));
    visited[start] = true;
    for (std::size_t head = 0; head < pending.size(); ++head) {
      const std::uint32_t f = pending[head];
      for (std::size_t k = 0; k < 3; ++k) {
        const std::int64_t other = neighbour[3 * std::size_t{f} + k];
        if (other >= 0 && !visited[static_cast<std::size_t>(other)]) {
          visited[static_cast<std::size_t>(other)] = true;
          pending.push_back(static_cast<std::uint32_t>(other));
        }
      }
    }
    if (pending.size() < 2) continue;
    const auto mask = static_cast<std::int32_t>(std::uint32_t{1} << bit);
    for (const std::uint32_t f : pending) result[f] = mask;
    bit = bit == 31 ? 0 : bit + 1;
  }
  return result;
}

}  // namespace vaxo::importers
