// Smoothing groups: the cases of a table of small synthetic meshes, and a
// property check on random meshes against a plain reference of the rule.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <bit>
#include <random>
#include <set>
#include <vector>

#include "importers/smoothing_groups.hpp"
#include "util/errors.hpp"

namespace vaxo::importers {
namespace {

struct Mesh {
  std::vector<std::int32_t> faces;
  std::vector<std::int32_t> faceNormals;
  std::vector<float> normals;

  std::int32_t normal(float x, float y, float z) {
    normals.insert(normals.end(), {x, y, z});
    return static_cast<std::int32_t>(normals.size() / 3 - 1);
  }
  // A triangle on points a, b, c with normal indices na, nb, nc; texture
  // indices are noise that must not matter.
  void triangle(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t na, std::int32_t nb, std::int32_t nc) {
    faces.insert(faces.end(), {a, 91, b, -7, c, 1000});
    faceNormals.insert(faceNormals.end(), {na, nb, nc});
  }
  std::vector<std::int32_t> groups() const { return calcSmoothGroups(faces, faceNormals, normals); }
};

TEST(SmoothingGroupsTest, Cases) {
  {
    Mesh m;
    EXPECT_TRUE(m.groups().empty());
  }
  {
    // Two triangles sharing side 1-2, the same normal through different indices.
    Mesh m;
    const auto up = m.normal(0, 0, 1);
    const auto up2 = m.normal(0, 0, 2);
    m.triangle(0, 1, 2, up, up, up);
    m.triangle(2, 1, 3, up2, up2, up2);
    EXPECT_EQ(m.groups(), (std::vector<std::int32_t>{1, 1}));
  }
  {
    // More than 2 degrees apart.
    Mesh m;
    const auto a = m.normal(0, 0, 1);
    const auto b = m.normal(0, std::sin(0.04f), std::cos(0.04f));
    m.triangle(0, 1, 2, a, a, a);
    m.triangle(2, 1, 3, b, b, b);
    EXPECT_EQ(m.groups(), (std::vector<std::int32_t>{0, 0}));
  }
  {
    // Opposite normals never agree.
    Mesh m;
    const auto a = m.normal(0, 0, 1);
    const auto b = m.normal(0, 0, -1);
    m.triangle(0, 1, 2, a, a, a);
    m.triangle(2, 1, 3, b, b, b);
    EXPECT_EQ(m.groups(), (std::vector<std::int32_t>{0, 0}));
  }
  {
    // {0,1} and {2,3}: the pair holding face 3 is found first.
    Mesh m;
    const auto a = m.normal(0, 0, 1);
    const auto b = m.normal(1, 0, 0);
    m.triangle(0, 1, 2, a, a, a);
    m.triangle(2, 1, 3, a, a, a);
    m.triangle(10, 11, 12, b, b, b);
    m.triangle(12, 11, 13, b, b, b);
    EXPECT_EQ(m.groups(), (std::vector<std::int32_t>{2, 2, 1, 1}));
  }
  {
    // A lone face found first uses up no bit.
    Mesh m;
    const auto a = m.normal(0, 0, 1);
    m.triangle(0, 1, 2, a, a, a);
    m.triangle(2, 1, 3, a, a, a);
    m.triangle(20, 21, 22, a, a, a);
    EXPECT_EQ(m.groups(), (std::vector<std::int32_t>{1, 1, 0}));
  }
  {
    // A side of three faces joins none of them.
    Mesh m;
    const auto a = m.normal(0, 0, 1);
    m.triangle(0, 1, 2, a, a, a);
    m.triangle(1, 0, 3, a, a, a);
    m.triangle(0, 1, 4, a, a, a);
    EXPECT_EQ(m.groups(), (std::vector<std::int32_t>{0, 0, 0}));
  }
  {
    // Crosswise normal indices still join.
    Mesh m;
    const auto a = m.normal(0, 0, 1);
    const auto b = m.normal(1, 0, 0);
    const auto c = m.normal(1, 0, 0);
    const auto d = m.normal(0, 0, 1);
    // Side 1-2: the first face has Z at point 1 (index 0) and X at point 2
    // (index 1); the second X at point 2 (index 2) and Z at point 1 (index
    // 3): once sorted, only the crosswise pairing matches.
    m.triangle(0, 1, 2, a, a, b);
    m.triangle(2, 1, 3, c, d, c);
    EXPECT_EQ(m.groups(), (std::vector<std::int32_t>{1, 1}));
  }
  {
    // 1.0e20 marks an absent normal, which agrees with nothing, itself included;
    // so does a zero-length normal.
    for (const float x : {1.0e20f, 0.0f}) {
      Mesh m;
      const auto a = m.normal(x, 0, x == 0.0f ? 0.0f : 1.0f);
      m.triangle(0, 1, 2, a, a, a);
      m.triangle(2, 1, 3, a, a, a);
      EXPECT_EQ(m.groups(), (std::vector<std::int32_t>{0, 0}));
    }
  }
  {
    // Two coinciding corners: one side entered twice, joins nothing.
    Mesh m;
    const auto a = m.normal(0, 0, 1);
    m.triangle(0, 0, 1, a, a, a);
    m.triangle(0, 1, 5, a, a, a);
    EXPECT_EQ(m.groups(), (std::vector<std::int32_t>{0, 0}));
  }
}

TEST(SmoothingGroupsTest, ThirtyThreePairsReuseBitZero) {
  Mesh m;
  const auto a = m.normal(0, 0, 1);
  for (std::int32_t p = 0; p < 33; ++p) {
    const std::int32_t base = 10 * p;
    m.triangle(base, base + 1, base + 2, a, a, a);
    m.triangle(base + 2, base + 1, base + 3, a, a, a);
  }
  const std::vector<std::int32_t> groups = m.groups();
  // Pairs are found from the highest face down: pair 32 takes bit 0, pair
  // 0 is the 33rd and takes bit 0 again.
  EXPECT_EQ(groups[64], 1);
  EXPECT_EQ(groups[0], 1);
  EXPECT_EQ(groups[2], static_cast<std::int32_t>(0x80000000u));
  EXPECT_EQ(groups[62], 2);
}

TEST(SmoothingGroupsTest, MissingRowsAndNormalsFail) {
  Mesh m;
  const auto a = m.normal(0, 0, 1);
  m.triangle(0, 1, 2, a, a, a);
  // Normal 7 sits on the shared side, whose normals are read.
  m.triangle(2, 1, 3, 7, a, a);
  EXPECT_THROW(m.groups(), vaxo::util::IndexOutOfBoundsError);
  m.faceNormals.resize(3);
  EXPECT_THROW(m.groups(), vaxo::util::IndexOutOfBoundsError);
  // More rows than faces: extra zeros.
  Mesh n;
  const auto b = n.normal(0, 0, 1);
  n.triangle(0, 1, 2, b, b, b);
  n.faceNormals.insert(n.faceNormals.end(), {b, b, b});
  EXPECT_EQ(n.groups(), (std::vector<std::int32_t>{0, 0}));
}

// Reference: faces f and g are joined when they share a side held by
// exactly those two faces and the normals agree pairwise (either pairing);
// the same mask exactly when connected.
bool agree(const std::vector<float>& n, std::int32_t i, std::int32_t j) {
  const float* a = &n[3 * static_cast<std::size_t>(i)];
  const float* b = &n[3 * static_cast<std::size_t>(j)];
  const double la = std::sqrt(double{a[0]} * a[0] + double{a[1]} * a[1] + double{a[2]} * a[2]);
  const double lb = std::sqrt(double{b[0]} * b[0] + double{b[1]} * b[1] + double{b[2]} * b[2]);
  const double dot = (double{a[0]} * b[0] + double{a[1]} * b[1] + double{a[2]} * b[2]) / (la * lb);
  return dot >= 0.9994;
}

TEST(SmoothingGroupsTest, SameMaskExactlyWhenJoinedOnRandomMeshes) {
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    Mesh m;
    // A few directions far apart (or exactly equal), so that single and
    // double precision agree on every test.
    const float dirs[4][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0.6f, 0.8f, 0}};
    for (const auto& d : dirs) m.normal(d[0], d[1], d[2]);
    const int faces = 30;
    std::uniform_int_distribution<std::int32_t> point(0, 12);
    std::uniform_int_distribution<std::int32_t> normal(0, 3);
    for (int f = 0; f < faces; ++f) {
      m.triangle(point(random), point(random), point(random), normal(random), normal(random), normal(random));
    }
    const std::vector<std::int32_t> groups = m.groups();

    const std::size_t count = static_cast<std::size_t>(faces);
    std::map<std::pair<std::int32_t, std::int32_t>, std::vector<std::pair<std::size_t, std::size_t>>> sides;
    for (std::size_t f = 0; f < count; ++f) {
      for (std::size_t e = 0; e < 3; ++e) {
        const std::size_t from = (e + 2) % 3;
        const std::int32_t p = m.faces[6 * f + 2 * from];
        const std::int32_t q = m.faces[6 * f + 2 * e];
        sides[{std::min(p, q), std::max(p, q)}].push_back({f, e});
      }
    }
    std::vector<std::size_t> parent(count);
    for (std::size_t f = 0; f < count; ++f) parent[f] = f;
    auto root = [&](std::size_t f) {
      while (parent[f] != f) f = parent[f] = parent[parent[f]];
      return f;
    };
    for (const auto& [key, list] : sides) {
      if (list.size() != 2) continue;
      auto normalsOf = [&](std::pair<std::size_t, std::size_t> fe) {
        const std::size_t from = (fe.second + 2) % 3;
        const std::int32_t a = m.faceNormals[3 * fe.first + from];
        const std::int32_t b = m.faceNormals[3 * fe.first + fe.second];
        return std::pair{std::min(a, b), std::max(a, b)};
      };
      const auto [el, eh] = normalsOf(list[0]);
      const auto [ol, oh] = normalsOf(list[1]);
      if ((agree(m.normals, el, ol) && agree(m.normals, eh, oh)) ||
          (agree(m.normals, el, oh) && agree(m.normals, eh, ol))) {
        parent[root(list[0].first)] = root(list[1].first);
      }
    }
    std::map<std::size_t, std::size_t> sizes;
    for (std::size_t f = 0; f < count; ++f) ++sizes[root(f)];
    std::map<std::int32_t, std::size_t> rootOfMask;
    for (std::size_t f = 0; f < count; ++f) {
      SCOPED_TRACE(::testing::Message() << "round " << round << " face " << f);
      const bool joined = sizes[root(f)] > 1;
      EXPECT_EQ(groups[f] != 0, joined);
      if (!joined) continue;
      EXPECT_TRUE(std::has_single_bit(static_cast<std::uint32_t>(groups[f])));
      // One mask per set, and a different one for each set (fewer than 32 here).
      const auto [it, added] = rootOfMask.try_emplace(groups[f], root(f));
      EXPECT_EQ(it->second, root(f));
    }
  }
}

}  // namespace
}  // namespace vaxo::importers
