// The whole-buffer deflater writes zlib streams that zlib's own inflater
// reads back to the input, within the bound it gives, at every level.
#include "matlab/mat/util/whole_deflater.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "util/errors.hpp"

namespace vaxo::matlab::mat {
namespace {

std::vector<std::byte> inflated(const std::vector<std::byte>& stream, std::size_t size) {
  std::vector<std::byte> out(size + 1);
  uLongf length = out.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(stream.data()),
                       stream.size()),
            Z_OK);
  out.resize(length);
  return out;
}

TEST(WholeDeflaterTest, ZlibInflatesEveryStreamToItsInput) {
  std::mt19937_64 random(7);
  std::vector<std::vector<std::byte>> inputs;
  inputs.emplace_back();  // empty
  inputs.emplace_back(std::vector<std::byte>(1, std::byte{0x42}));
  std::vector<std::byte> noise(300000);  // incompressible: the bound is needed
  for (std::byte& b : noise) b = static_cast<std::byte>(random());
  inputs.push_back(noise);
  std::vector<std::byte> columns(8 * 200000);  // doubles as an export holds them
  for (std::size_t i = 0; i < columns.size() / 8; ++i) {
    const double value = i % 3 == 0 ? std::nan("") : std::sin(static_cast<double>(i) * 1e-3);
    std::memcpy(columns.data() + 8 * i, &value, 8);
  }
  inputs.push_back(columns);
  for (const int level : {1, 6, 9}) {
    util::WholeDeflater deflater(level);
    for (const auto& input : inputs) {
      std::vector<std::byte> stream(util::WholeDeflater::bound(input.size()));
      stream.resize(deflater.compress(input, stream));
      EXPECT_EQ(inflated(stream, input.size()), input) << "level " << level << ", " << input.size() << " bytes";
    }
  }
}

// A prefix before the bulk, as stored blocks of the same stream: empty,
// a matrix element's header, and longer than one stored block.
TEST(WholeDeflaterTest, APrefixAndABulkInflateToBothInOrder) {
  std::mt19937_64 random(9);
  std::vector<std::byte> bulk(8 * 50000);
  for (std::size_t i = 0; i < bulk.size() / 8; ++i) {
    const double value = std::cos(static_cast<double>(i) * 2e-4) * 100.0;
    std::memcpy(bulk.data() + 8 * i, &value, 8);
  }
  for (const std::size_t prefixSize : {std::size_t{0}, std::size_t{56}, std::size_t{65535}, std::size_t{140000}}) {
    std::vector<std::byte> prefix(prefixSize);
    // Also a prefix alone, of the same bytes.
    {
      std::vector<std::byte> alone(prefixSize);
      for (std::size_t i = 0; i < alone.size(); ++i) alone[i] = static_cast<std::byte>(i % 7);
      util::WholeDeflater deflater(1);
      std::vector<std::byte> stream(util::WholeDeflater::bound(alone.size()));
      stream.resize(deflater.compress(alone, std::span<const std::byte>(), stream));
      EXPECT_EQ(inflated(stream, alone.size()), alone) << prefixSize << " alone";
      if (prefixSize > 0) {
        EXPECT_LT(stream.size(), alone.size() / 2) << "compressed, not stored";
      }
    }
    for (std::byte& b : prefix) b = static_cast<std::byte>(random());
    util::WholeDeflater deflater(1);
    std::vector<std::byte> stream(util::WholeDeflater::bound(prefix.size() + bulk.size()));
    stream.resize(deflater.compress(prefix, bulk, stream));
    std::vector<std::byte> whole(prefix);
    whole.insert(whole.end(), bulk.begin(), bulk.end());
    EXPECT_EQ(inflated(stream, whole.size()), whole) << prefixSize;
  }
}

TEST(WholeDeflaterTest, AShortOutputIsAnIoError) {
  std::vector<std::byte> input(100000);
  std::mt19937_64 random(8);
  for (std::byte& b : input) b = static_cast<std::byte>(random());
  util::WholeDeflater deflater(1);
  std::vector<std::byte> output(input.size() / 2);
  EXPECT_THROW(deflater.compress(input, output), vaxo::util::IoError);
  const std::vector<std::byte> prefix(100, std::byte{1});
  EXPECT_THROW(deflater.compress(prefix, input, output), vaxo::util::IoError);
  std::vector<std::byte> tiny(50);
  EXPECT_THROW(deflater.compress(prefix, input, tiny), vaxo::util::IoError);
}

}  // namespace
}  // namespace vaxo::matlab::mat
