/*
 * Checks cityHash64 and the LongHashFunction from city_1_1 against a table of expected hashes, and
 * against each other. The table is parsed anew by each of the two tests that use it, so they share
 * no state. The remaining tests pin the empty-input constant and the range checks of hashBytes.
 */
#include "hashing/city_hash.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hashing/long_hash_function.hpp"
#include "util/errors.hpp"

namespace vaxo::hashing {
namespace {

struct Vector {
  std::size_t length;
  std::vector<std::byte> bytes;
  std::uint64_t hash;
};

// The published function's values, one line per input: length, bytes in
// hex, hash in hex; every length branch and block-loop count is covered.
std::vector<Vector> loadVectors() {
  std::ifstream in(std::string(VAXO_TEST_DATA) + "/cityhash64.tsv");
  std::vector<Vector> vectors;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string length, hex, hash;
    std::getline(fields, length, '\t');
    std::getline(fields, hex, '\t');
    std::getline(fields, hash, '\t');
    Vector v{std::stoul(length), {}, std::stoull(hash, nullptr, 16)};
    // Two digits make one byte, so "0aff" gives 0x0A at i = 0 and 0xFF at i = 2; an empty field
    // gives no bytes.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      v.bytes.push_back(static_cast<std::byte>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    vectors.push_back(std::move(v));
  }
  return vectors;
}

TEST(CityHash64Test, MatchesThePublishedValues) {
  const auto vectors = loadVectors();
  // A file that did not open yields no vectors, and the loop below would then pass without
  // checking anything.
  ASSERT_EQ(vectors.size(), 111U);
  for (const auto& v : vectors) {
    ASSERT_EQ(v.bytes.size(), v.length);
    EXPECT_EQ(cityHash64(v.bytes), v.hash) << "length " << v.length;
    // hashBytes returns the hash as a signed number, so values from 2^63 up compare as negatives
    // with the same bits.
    EXPECT_EQ(LongHashFunction::city_1_1().hashBytes(v.bytes), static_cast<std::int64_t>(v.hash));
  }
}

TEST(CityHash64Test, EmptyInputIsTheConstant) { EXPECT_EQ(cityHash64({}), 0x9AE16A3B2F90404FULL); }

// Words are read at any alignment and only inside the given range: the hash
// of a prefix at an odd address equals the hash of a copy of just that prefix.
TEST(CityHash64Test, ReadsOnlyTheGivenRangeAtAnyAlignment) {
  const auto vectors = loadVectors();
  // Relies on the table's order: the last line must hold at least 200 bytes for the loop over n
  // below.
  const auto& longest = vectors.back().bytes;
  std::vector<std::byte> shifted(longest.size() + 1);
  std::copy(longest.begin(), longest.end(), shifted.begin() + 1);
  for (const auto& v : vectors) {
    // The size test comes first because std::equal would otherwise read past the end of longest.
    if (v.bytes.size() > longest.size() || !std::equal(v.bytes.begin(), v.bytes.end(), longest.begin())) continue;
    EXPECT_EQ(cityHash64(std::span(shifted).subspan(1, v.length)), v.hash);
  }
  for (std::size_t n = 0; n <= 200; ++n) {
    const std::vector<std::byte> exact(longest.begin(), longest.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(LongHashFunction::city_1_1().hashBytes(longest, 0, static_cast<std::int64_t>(n)),
              static_cast<std::int64_t>(cityHash64(exact)));
  }
}

TEST(LongHashFunctionTest, RejectsARangeOutsideTheArray) {
  const std::vector<std::byte> bytes(8);
  const auto& hash = LongHashFunction::city_1_1();
  EXPECT_THROW(hash.hashBytes(bytes, 0, -1), vaxo::util::IndexOutOfBoundsError);
  EXPECT_THROW(hash.hashBytes(bytes, 0, 9), vaxo::util::IndexOutOfBoundsError);
  EXPECT_THROW(hash.hashBytes(bytes, -1, 2), vaxo::util::IndexOutOfBoundsError);
  // 5 + 4 = 9 passes the end of 8 bytes, though each number alone fits; offset 8 with length 0 is
  // a valid empty range.
  EXPECT_THROW(hash.hashBytes(bytes, 5, 4), vaxo::util::IndexOutOfBoundsError);
  EXPECT_EQ(hash.hashBytes(bytes, 8, 0), static_cast<std::int64_t>(0x9AE16A3B2F90404FULL));
}

}  // namespace
}  // namespace vaxo::hashing
