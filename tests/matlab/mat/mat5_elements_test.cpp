// The elementary encoding: tags, padding, element sizes, array headers,
// matrices and the file header, byte for byte through a buffer sink.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "captured_reports.hpp"
#include "mat_peers.hpp"
#include "matlab/mat/format/mat5_file.hpp"
#include "matlab/mat/format/mat5_type.hpp"
#include "matlab/mat/format/mat5_write_util.hpp"
#include "matlab/mat/format/mat_matrix.hpp"
#include "util/errors.hpp"

namespace {

using namespace vaxo::matlab::mat;
namespace mattest = vaxo::mattest;
using format::Mat5;
using format::Mat5Type;
using mattest::CapturedSink;
using vaxo::util::IllegalArgumentError;

// Each byte brings its own leading space, so the result can be appended directly to a hex dump
// that ends in a digit.
std::string zeros(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += " 00";
  return text;
}

struct SizeCase {
  Mat5Type type;
  std::int64_t n;
  std::int32_t size;
};

TEST(Mat5TypeTest, SerializedSizesCoverTagDataAndPadding) {
  // A normal element is an 8-byte tag plus data, padded to a multiple of 8: three Int16 give 8 + 6
  // + 2 = 16. Up to 4 data bytes fit into the tag itself, so one Single takes 8. Compressed and
  // Matrix are not padded, hence 108 and 13. Three Utf16 fit into 8, so that count is in bytes,
  // not in two-byte units.
  const SizeCase cases[] = {{Mat5Type::Int8, 0, 8},      {Mat5Type::Single, 1, 8},   {Mat5Type::Int16, 3, 16},
                            {Mat5Type::Double, 3, 32},   {Mat5Type::Compressed, 100, 108},
                            {Mat5Type::Matrix, 5, 13},   {Mat5Type::Int8, 4, 8},     {Mat5Type::Int8, 5, 16},
                            {Mat5Type::Utf16, 3, 8},     {Mat5Type::UInt64, 1, 16}};
  for (const SizeCase& c : cases) {
    EXPECT_EQ(c.type.computeSerializedSize(c.n), c.size) << c.type.name() << " x " << c.n;
  }
}

TEST(Mat5TypeTest, ByteCountsBeyondInt32AreRefused) {
  EXPECT_THROW(
      {
        try {
          // 268435456 doubles take 2147483648 bytes, one more than an int32 can hold.
          Mat5Type(Mat5Type::Double).getNumBytes(268435456);
        } catch (const IllegalArgumentError& e) {
          EXPECT_STREQ(e.what(), "Value is above signed int32 range");
          // Thrown again so that the surrounding EXPECT_THROW still sees the type after the text
          // has been checked.
          throw;
        }
      },
      IllegalArgumentError);
  // The lower bound holds as well: this count gives -2147483656, 8 below the smallest int32.
  EXPECT_THROW(Mat5Type(Mat5Type::Double).getNumBytes(-268435457), IllegalArgumentError);
  EXPECT_EQ(Mat5Type(Mat5Type::Double).getNumBytes(268435455), 2147483640);
}

TEST(Mat5TypeTest, PaddingFollowsTheStatedTagForm) {
  // The flag says whether the tag is the 4-byte form. Three bytes after it end at 7 and need 1
  // more; after the 8-byte form they end at 11 and need 5 to reach 16.
  EXPECT_EQ(Mat5Type(Mat5Type::Int8).getPadding(3, true), 1);
  EXPECT_EQ(Mat5Type(Mat5Type::Int8).getPadding(3, false), 5);
  EXPECT_EQ(Mat5Type(Mat5Type::Compressed).getPadding(3, false), 0);
  EXPECT_EQ(Mat5Type(Mat5Type::Matrix).getPadding(1, true), 0);
}

struct BytesCase {
  const char* what;
  Mat5Type type;
  std::vector<std::uint8_t> data;
  const char* hex;
};

TEST(Mat5TypeTest, ByteElementsUseTheSmallTagUpToFourBytes) {
  // In the small form the first two bytes are the type and the next two the length, with the data
  // in the second half. Five bytes no longer fit, so type and length take 4 bytes each and 3 zeros
  // of padding follow the data.
  const BytesCase cases[] = {
      {"empty", Mat5Type::Int8, {}, "01 00 00 00 00 00 00 00"},
      {"four", Mat5Type::Int8, {1, 2, 3, 4}, "01 00 04 00 01 02 03 04"},
      {"five", Mat5Type::Int8, {1, 2, 3, 4, 5}, "01 00 00 00 05 00 00 00 01 02 03 04 05 00 00 00"},
      {"one uint8", Mat5Type::UInt8, {0xFF}, "02 00 01 00 FF 00 00 00"},
  };
  for (const BytesCase& c : cases) {
    CapturedSink out;
    std::vector<std::byte> bytes;
    for (auto b : c.data) bytes.push_back(static_cast<std::byte>(b));
    c.type.writeBytesWithTag(bytes, *out.sink);
    EXPECT_EQ(out.hex(), c.hex) << c.what;
  }
  CapturedSink out;
  // The type is checked even when there is no data, and before the tag goes out, so the sink stays
  // empty.
  EXPECT_THROW(Mat5Type(Mat5Type::Int16).writeBytesWithTag({}, *out.sink), IllegalArgumentError);
  EXPECT_TRUE(out.bytes().empty());
}

TEST(Mat5TypeTest, IntElementsAndTheirRefusal) {
  CapturedSink two;
  const std::int32_t dims2[] = {3, 1};
  Mat5Type(Mat5Type::Int32).writeIntsWithTag(dims2, *two.sink);
  EXPECT_EQ(two.hex(), "05 00 00 00 08 00 00 00 03 00 00 00 01 00 00 00");
  CapturedSink three;
  const std::int32_t dims3[] = {1, 2, 3};
  Mat5Type(Mat5Type::Int32).writeIntsWithTag(dims3, *three.sink);
  // Twelve bytes of data (0C) end at offset 20, so 4 zeros follow. The two values above fill 8
  // bytes and need none.
  EXPECT_EQ(three.hex(), "05 00 00 00 0C 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 00 00 00 00");
  CapturedSink refused;
  EXPECT_THROW(Mat5Type(Mat5Type::Int16).writeIntsWithTag(dims2, *refused.sink), IllegalArgumentError);
  EXPECT_TRUE(refused.bytes().empty());
}

TEST(Mat5TypeTest, ByteBufferElementsKeepThePositionAndCheckTheOrder) {
  auto buffer = util::ByteBuffer::allocate(4);
  buffer->order(util::ByteOrder::LittleEndian);
  const float one = 1.0f;
  std::memcpy(buffer->data(), &one, 4);
  CapturedSink out;
  Mat5Type(Mat5Type::Single).writeByteBufferWithTag(*buffer, *out.sink);
  // 1.0f has the bits 3F800000, so its bytes in little-endian order are 00 00 80 3F. Being 4 bytes
  // long, it sits in the small tag.
  EXPECT_EQ(out.hex(), "07 00 04 00 00 00 80 3F");
  // Writing must not consume the buffer: the same one is written again below without a rewind.
  EXPECT_EQ(buffer->position(), 0u);

  buffer->order(util::ByteOrder::BigEndian);
  CapturedSink refused;
  EXPECT_THROW(Mat5Type(Mat5Type::Double).writeByteBufferWithTag(*buffer, *refused.sink), IllegalArgumentError);
  // One-byte elements have no byte order, so the big-endian buffer is accepted and its bytes go
  // out as they lie. The dump holds this element alone, which shows that the refused call before
  // it wrote nothing.
  Mat5Type(Mat5Type::UInt8).writeByteBufferWithTag(*buffer, *refused.sink);
  EXPECT_EQ(refused.hex(), "02 00 04 00 00 00 80 3F");

  // A trailing partial element is refused, never read past.
  auto partial = util::ByteBuffer::allocate(12);
  partial->order(util::ByteOrder::LittleEndian);
  CapturedSink none;
  EXPECT_THROW(Mat5Type(Mat5Type::Double).writeByteBufferWithTag(*partial, *none.sink), IllegalArgumentError);
  EXPECT_TRUE(none.bytes().empty());
}

TEST(Mat5TypeTest, NumericClassesMapToTheirStorage) {
  EXPECT_EQ(Mat5Type::fromNumericalType(types::MatlabType::Double), Mat5Type::Double);
  EXPECT_EQ(Mat5Type::fromNumericalType(types::MatlabType::UInt16), Mat5Type::UInt16);
  try {
    Mat5Type::fromNumericalType(types::MatlabType::Cell);
    FAIL();
  } catch (const IllegalArgumentError& e) {
    EXPECT_STREQ(e.what(), "Not a numerical type: cell");
  }
}

TEST(Mat5MatrixTest, TheTimeExampleIsEightyBytes) {
  auto time = Mat5::newMatrix(3, 1);
  // Array flags take 16 bytes, two dimensions 16, and the four letters of "time" fit into a small
  // element of 8, together 40. The outer tag adds 8 and the data 8 + 24, which gives the 80 below.
  EXPECT_EQ(format::Mat5WriteUtil::computeArrayHeaderSize("time", *time), 40);
  EXPECT_EQ(time->getMat5Size("time"), 80);
  CapturedSink out;
  time->writeMat5("time", false, *out.sink);
  // The length in the outer tag is 48 hex, or 72: the 80 bytes without that tag's own 8. The data
  // element is type 9 (double) with a length of 18 hex, or 24 bytes.
  EXPECT_EQ(out.hex(),
            "0E 00 00 00 48 00 00 00 06 00 00 00 08 00 00 00 06 00 00 00 00 00 00 00 "
            "05 00 00 00 08 00 00 00 03 00 00 00 01 00 00 00 01 00 04 00 74 69 6D 65 "
            "09 00 00 00 18 00 00 00" +
                zeros(24));
}

TEST(Mat5MatrixTest, FlagsNamesAndWarnings) {
  auto empty = Mat5::newMatrix(0, 1);
  // A matrix without elements still writes the tag of its data: 40 for the header, 8 for the outer
  // tag and 8 for the empty element.
  EXPECT_EQ(empty->getMat5Size("time"), 40 + 8 + 8);
  CapturedSink global;
  format::Mat5WriteUtil::writeArrayHeader("x", true, *empty, *global.sink);
  // Twelve bytes print as 12 * 3 - 1 = 35 characters. The global flag is the 04 in the second byte
  // of the flags word; the 06 before it is the double class.
  EXPECT_EQ(global.hex().substr(0, 35), "06 00 00 00 08 00 00 00 06 04 00 00");

  const std::string name63(63, 'a');
  const std::string name64(64, 'b');
  // The size must be computed from the cut name, because it goes into a tag before the name is
  // written. Both names therefore count as 63 characters.
  EXPECT_EQ(format::Mat5WriteUtil::computeArrayHeaderSize(name63, *empty),
            format::Mat5WriteUtil::computeArrayHeaderSize(name64, *empty));
  vaxo::testing::CapturedReports reports;
  CapturedSink cut;
  format::Mat5WriteUtil::writeArrayHeader(name64, false, *empty, *cut.sink);
  EXPECT_EQ(reports.err(), "Warning: '" + name64 + "' exceeds MATLAB's maximum name length and will be truncated to '" +
                               std::string(63, 'b') + "'.\n");
  CapturedSink ascii;
  format::Mat5WriteUtil::writeArrayHeader("a\xC3\xA9", false, *empty, *ascii.sink);
  // Flags and dimensions take 32 bytes, or 96 characters of the dump, and the name follows. The
  // accented letter is two bytes in UTF-8 and each becomes a question mark, so the length is 3.
  EXPECT_EQ(ascii.hex().substr(96), "01 00 03 00 61 3F 3F 00");
}

TEST(Mat5MatrixTest, DimensionsIndexesAndErrors) {
  EXPECT_THROW(Mat5::newNumerical({3}, types::MatlabType::Double, Mat5::getDefaultBufferAllocator()),
               IllegalArgumentError);
  auto matrix = Mat5::newNumerical({2, 3}, types::MatlabType::Double, Mat5::getDefaultBufferAllocator());
  // Columns are stored one after another: row 1 plus column 2 times 2 rows is 5, the last of the
  // six elements.
  EXPECT_EQ(matrix->getColumnMajorIndex(1, 2), 5);
  struct Refusal {
    std::int32_t row, col;
    const char* message;
  };
  // The number after the slash is the highest valid index, not the size: dimension 0 has 2 rows,
  // so its limit is 1.
  for (const Refusal& r : {Refusal{2, 0, "Index exceeds matrix dimension 0. 2/1"},
                           Refusal{0, -1, "Index exceeds matrix dimension 1. -1/2"}}) {
    try {
      matrix->getColumnMajorIndex(r.row, r.col);
      ADD_FAILURE() << r.message;
    } catch (const IllegalArgumentError& e) {
      EXPECT_STREQ(e.what(), r.message);
    }
  }
  auto cube = Mat5::newNumerical({2, 3, 4}, types::MatlabType::Double, Mat5::getDefaultBufferAllocator());
  try {
    cube->getColumnMajorIndex(0, 0);
    FAIL();
  } catch (const IllegalArgumentError& e) {
    EXPECT_STREQ(e.what(), "Expected 3 dimensions. Found: 2");
  }
  try {
    // The product is 2^32, which must be refused and not wrap to 0 in 32-bit arithmetic.
    Mat5::newNumerical({65536, 65536}, types::MatlabType::Double, Mat5::getDefaultBufferAllocator());
    FAIL();
  } catch (const IllegalArgumentError& e) {
    EXPECT_STREQ(e.what(), "Value is above signed int32 range");
  }
  EXPECT_THROW(Mat5::newNumerical({-2, 3}, types::MatlabType::Double, Mat5::getDefaultBufferAllocator()),
               IllegalArgumentError);
  EXPECT_THROW(Mat5::newNumerical({2, 2}, types::MatlabType::Character, Mat5::getDefaultBufferAllocator()),
               IllegalArgumentError);
}

TEST(Mat5MatrixTest, StoresSwapIntoTheSinkOrderOnce) {
  auto matrix = Mat5::newMatrix(1, 1);
  // A reference to the store's own buffer, so the change of byte order made by the write below can
  // be seen through it.
  auto& buffer = *matrix->realStore().buffer();
  const double value = 1.0;
  std::memcpy(buffer.data(), &value, 8);
  CapturedSink big(256, util::ByteOrder::BigEndian);
  matrix->writeMat5("v", false, *big.sink);
  EXPECT_EQ(big.hex().substr(big.hex().size() - 23), "3F F0 00 00 00 00 00 00");
  // The store swaps its bytes in place, and the value survives only because the buffer's order is
  // changed along with them. Swapping one without the other would break every later read.
  EXPECT_EQ(matrix->getDouble(0), 1.0);
  EXPECT_EQ(buffer.order(), util::ByteOrder::BigEndian);
  CapturedSink little;
  matrix->writeMat5("v", false, *little.sink);
  EXPECT_EQ(little.hex().substr(little.hex().size() - 23), "00 00 00 00 00 00 F0 3F");
  EXPECT_EQ(matrix->getDouble(0), 1.0);
}

TEST(Mat5MatrixTest, StoresReadEveryNumericType) {
  auto store = [](types::MatlabType type) {
    auto m = Mat5::newNumerical({1, 1}, type, Mat5::getDefaultBufferAllocator());
    // With all bits set, each type reads back a different value, which exposes a wrong width or a
    // wrong sign.
    std::memset(m->realStore().buffer()->data(), 0xFF, m->realStore().buffer()->capacity());
    return m;
  };
  EXPECT_EQ(store(types::MatlabType::UInt8)->realStore().getLong(0), 255);
  EXPECT_EQ(store(types::MatlabType::Int8)->realStore().getLong(0), -1);
  // 2^64 - 1 does not fit into a signed 64-bit integer, so the bits come back as -1.
  EXPECT_EQ(store(types::MatlabType::UInt64)->realStore().getLong(0), -1);
  EXPECT_EQ(store(types::MatlabType::UInt16)->realStore().getLong(0), 65535);
  EXPECT_TRUE(std::isnan(store(types::MatlabType::Double)->getDouble(0)));
  // The double is a NaN, and converting it must give 0; a bare C++ cast of a NaN to an integer is
  // undefined.
  EXPECT_EQ(store(types::MatlabType::Double)->realStore().getLong(0), 0);
}

TEST(Mat5MatrixTest, CloseReleasesOnceAndEqualityFollowsValues) {
  vaxo::testing::CapturedReports reports;
  auto a = Mat5::newMatrix(2, 3);
  auto b = Mat5::newMatrix(2, 3);
  EXPECT_TRUE(a->equals(*b));
  EXPECT_EQ(a->hashCode(), b->hashCode());
  // Both have six zero elements, so only the dimensions tell them apart.
  EXPECT_FALSE(a->equals(*Mat5::newMatrix(3, 2)));
  auto big = Mat5::newMatrix(1000, 1);  // native memory
  EXPECT_TRUE(big->realStore().buffer()->isDirect());
  // 512 doubles are 4096 bytes and stay on the heap, while the 8000 bytes above go to native
  // memory.
  EXPECT_FALSE(Mat5::newMatrix(512, 1)->realStore().buffer()->isDirect());
  big->close();
  // The second close must only report. A second real release would free the native memory twice.
  big->close();
  EXPECT_EQ(reports.err(), "already released!\n");
  // emptyMatrix() must remain usable after a close, as the next line checks.
  Mat5::emptyMatrix()->close();
  EXPECT_EQ(Mat5::emptyMatrix()->getNumElements(), 0);
}

TEST(Mat5FileTest, HeaderBytes) {
  format::Mat5File file;
  CapturedSink out;
  file.writeFileHeader(*out.sink);
  const auto bytes = out.bytes();
  ASSERT_EQ(bytes.size(), 128u);
  const std::string text(reinterpret_cast<const char*>(bytes.data()), file.getDescription().size());
  EXPECT_EQ(text.rfind("MATLAB 5.0 MAT-file, Platform: Linux, Created on: ", 0), 0u) << text;
  // Zeros follow the description up to byte 124, where the version begins.
  for (std::size_t i = text.size(); i < 124; ++i) EXPECT_EQ(bytes[i], std::byte{0}) << i;
  // The version 0x0100 and the mark "MI" are written as 16-bit numbers, so a little-endian sink
  // shows 00 01 and the letters swapped, 49 4D.
  EXPECT_EQ(mattest::hexOf(std::span(bytes).subspan(124)), "00 01 49 4D");

  vaxo::testing::CapturedReports reports;
  CapturedSink exact;
  // The prefix has 19 characters, so 97 more fill the 116 bytes of the text field exactly. One
  // more, below, draws the warning, and the header still comes to 128 bytes.
  format::Mat5File(std::string("MATLAB 5.0 MAT-file") + std::string(97, 'x')).writeFileHeader(*exact.sink);
  EXPECT_EQ(reports.err(), "");
  CapturedSink longer;
  format::Mat5File(std::string("MATLAB 5.0 MAT-file") + std::string(98, 'x')).writeFileHeader(*longer.sink);
  EXPECT_EQ(reports.err(), "Warning: Description is 1 bytes too long and will be concatenated.\n");
  EXPECT_EQ(longer.bytes().size(), 128u);
}

TEST(Mat5FileTest, IdentifiersAreChecked) {
  struct Case {
    const char* description;
    const char* message;
  };
  const Case cases[] = {
      {"MATLAB 7.3 MAT-file x",
       "This file was saved using the unsupported MATLAB 7.3 MAT-file version ('-v7.3' flag). Only files saved with "
       "the '-v7' version flag can be loaded."},
      {"MATLAB 6.0",
       "This file was saved using an unknown MAT-file format. Only files saved with the '-v7' version flag can be "
       "loaded."},
      {"matlab 5.0 MAT-file", "The input is not a valid MATLAB 5.0 MAT-file."},
      {"", "The input is not a valid MATLAB 5.0 MAT-file."},
  };
  for (const Case& c : cases) {
    try {
      format::Mat5File::checkMat5Identifier(c.description);
      ADD_FAILURE() << c.description;
    } catch (const IllegalArgumentError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // Text after the identifier is allowed; a throw here would fail the test.
  format::Mat5File::checkMat5Identifier("MATLAB 5.0 MAT-file anything");
}

TEST(Mat5FileTest, EntriesKeepTheirOrderAndCloseReleasesThem) {
  format::Mat5File file;
  // Names are not unique keys: both entries called "a" are kept, and the second is recognised by
  // its 2 rows.
  file.addArray("a", false, Mat5::newMatrix(1, 1)).addArray("a", false, Mat5::newMatrix(2, 1));
  ASSERT_EQ(file.getEntries().size(), 2u);
  EXPECT_EQ(file.getEntries()[1].value->getDimensions()[0], 2);
  file.close();
  EXPECT_TRUE(file.getEntries().empty());
  CapturedSink out;
  file.writeFileHeader(*out.sink);
  EXPECT_EQ(out.bytes().size(), 128u);
}

}  // namespace
