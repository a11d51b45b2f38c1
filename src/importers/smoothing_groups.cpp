#include "importers/smoothing_groups.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstddef>

#include "util/errors.hpp"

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

// The normals, each normalized once: every agreement test of a normal
// repeats the same single-precision operations on it, so computing them
// once gives the same bits.
class Normals {
 public:
  explicit Normals(std::span<const float> values) : count_(values.size() / 3), unit_(3 * count_), absent_(count_) {
    for (std::size_t k = 0; k < count_; ++k) {
      const float* n = values.data() + 3 * k;
      absent_[k] = n[0] == kAbsent || n[1] == kAbsent || n[2] == kAbsent;
      const float inv = 1.0f / std::sqrt((n[0] * n[0] + n[1] * n[1]) + n[2] * n[2]);
      unit_[3 * k] = n[0] * inv;
      unit_[3 * k + 1] = n[1] * inv;
      unit_[3 * k + 2] = n[2] * inv;
    }
  }

  bool agree(std::int32_t a, std::int32_t b) const {
    check(a);
    check(b);
    const auto i = static_cast<std::size_t>(a);
    const auto j = static_cast<std::size_t>(b);
    if (absent_[i] || absent_[j]) return false;
    const float* n = unit_.data() + 3 * i;
    const float* m = unit_.data() + 3 * j;
    const float dot = (n[0] * m[0] + n[1] * m[1]) + n[2] * m[2];
    return dot >= kMinDot;
  }

  bool smooth(const Edge& e, const Edge& o) const {
    return (agree(e.lowNormal, o.lowNormal) && agree(e.highNormal, o.highNormal)) ||
           (agree(e.lowNormal, o.highNormal) && agree(e.highNormal, o.lowNormal));
  }

 private:
  void check(std::int32_t k) const {
    if (k < 0 || static_cast<std::size_t>(k) >= count_) {
      throw vaxo::util::IndexOutOfBoundsError(fmt::format("Normal index {} out of bounds for {} normals", k, count_));
    }
  }

  std::size_t count_;
  std::vector<float> unit_;
  std::vector<bool> absent_;
};

// Calls onPair(first, second) for every side held by exactly two entries of
// `edges` (by point pair), first < second. Sides are bucketed by their low
// point (a counting sort when the points are a dense range, as the
// importer's are), then matched by their high point within each bucket.
template <class OnPair>
void forEachSharedPair(const std::vector<Edge>& edges, OnPair&& onPair) {
  if (edges.empty()) return;
  std::int64_t lowest = edges[0].lowVertex;
  std::int64_t highest = edges[0].lowVertex;
  for (const Edge& e : edges) {
    lowest = std::min<std::int64_t>(lowest, e.lowVertex);
    highest = std::max<std::int64_t>(highest, e.lowVertex);
  }
  const auto range = static_cast<std::uint64_t>(highest - lowest) + 1;
  if (range > 4 * std::uint64_t{edges.size()} + 1024) {
    // Sparse point numbers: sort the entries by point pair instead.
    std::vector<std::uint32_t> order(edges.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      const Edge& x = edges[a];
      const Edge& y = edges[b];
      if (x.lowVertex != y.lowVertex) return x.lowVertex < y.lowVertex;
      if (x.highVertex != y.highVertex) return x.highVertex < y.highVertex;
      return a < b;
    });
    for (std::size_t i = 0; i < order.size();) {
      std::size_t j = i + 1;
      while (j < order.size() && edges[order[j]].lowVertex == edges[order[i]].lowVertex &&
             edges[order[j]].highVertex == edges[order[i]].highVertex) {
        ++j;
      }
      if (j - i == 2) onPair(order[i], order[i + 1]);
      i = j;
    }
    return;
  }
  std::vector<std::uint32_t> start(range + 1, 0);
  for (const Edge& e : edges) ++start[static_cast<std::size_t>(e.lowVertex - lowest) + 1];
  for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
  std::vector<std::uint32_t> bucketed(edges.size());
  {
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < edges.size(); ++i) {
      bucketed[fill[static_cast<std::size_t>(edges[i].lowVertex - lowest)]++] = static_cast<std::uint32_t>(i);
    }
  }
  std::vector<std::uint32_t> scratch;
  for (std::size_t b = 0; b + 1 < start.size(); ++b) {
    const std::uint32_t* first = bucketed.data() + start[b];
    const std::size_t size = start[b + 1] - start[b];
    if (size < 2) continue;
    // Entries are in ascending order; order them by high point, keeping it.
    scratch.assign(first, first + size);
    std::stable_sort(scratch.begin(), scratch.end(),
                     [&](std::uint32_t x, std::uint32_t y) { return edges[x].highVertex < edges[y].highVertex; });
    for (std::size_t i = 0; i < size;) {
      std::size_t j = i + 1;
      while (j < size && edges[scratch[j]].highVertex == edges[scratch[i]].highVertex) ++j;
      if (j - i == 2) onPair(scratch[i], scratch[i + 1]);
      i = j;
    }
  }
}

}  // namespace

std::vector<std::int32_t> calcSmoothGroups(std::span<const std::int32_t> faces,
                                           std::span<const std::int32_t> faceNormals, std::span<const float> normals) {
  const std::size_t faceCount = faces.size() / 6;
  const std::size_t rowCount = faceNormals.size() / 3;
  if (rowCount < faceCount) {
    throw vaxo::util::IndexOutOfBoundsError(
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

  // For each side of each face, the face on the other side of a smooth
  // shared side, or -1. Border sides and sides of three or more faces join
  // nothing; for a side of two faces, the first face's side is tested with
  // the second face's first side equal to it, its later entry.
  std::vector<std::int64_t> neighbour(edges.size(), -1);
  forEachSharedPair(edges, [&](std::uint32_t first, std::uint32_t second) {
    if (normalTable.smooth(edges[first], edges[second])) {
      neighbour[first] = second / 3;
      neighbour[second] = first / 3;
    }
  });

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
