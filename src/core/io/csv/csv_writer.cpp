/*
 * Builds a line in one growing char array. The add methods ask tail() for enough room, write at
 * the pointer it returns and then advance size_ by the characters really written. startLine()
 * resets only size_, so the capacity gained by a long line serves the later ones.
 */
#include "core/io/csv/csv_writer.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <utility>

#include "core/io/csv/decimal_text.hpp"

namespace vaxo::core::io::csv {

namespace {

constexpr std::size_t kInitialRoom = 100;
constexpr std::int32_t kFractionDigits = 3;
// A decimal and its comma.
constexpr std::size_t kMaxDecimalField = DecimalText::kMaxSize + 1;

}  // namespace

CsvWriter::CsvWriter() : line_(std::make_unique_for_overwrite<char[]>(kInitialRoom)), capacity_(kInitialRoom) {}

char* CsvWriter::grow(std::size_t n) {
  // The second operand matters for a field that doubling cannot hold: with 90 of 100 used and 300
  // more needed, the result is 390, not 200.
  const std::size_t capacity = std::max(capacity_ * 2, size_ + n);
  auto grown = std::make_unique_for_overwrite<char[]>(capacity);
  std::copy_n(line_.get(), size_, grown.get());
  // The old block is freed here, which ends pointers from earlier tail() calls and views from
  // toString().
  line_ = std::move(grown);
  capacity_ = capacity;
  return line_.get() + size_;
}

CsvWriter& CsvWriter::startLine() noexcept {
  size_ = 0;
  return *this;
}

CsvWriter& CsvWriter::addField(std::string_view text) {
  char* at = std::copy(text.begin(), text.end(), tail(text.size() + 1));
  *at = ',';
  size_ += text.size() + 1;
  return *this;
}

CsvWriter& CsvWriter::addValue(std::int64_t value) {
  // digits10 is 18 for this type, so the room is 21: up to 19 digits, a minus sign and the comma.
  // to_chars therefore always fits and its error code is not looked at.
  constexpr std::size_t kMaxIntegerField = std::numeric_limits<std::int64_t>::digits10 + 3;
  char* const start = tail(kMaxIntegerField);
  char* end = std::to_chars(start, start + kMaxIntegerField, value).ptr;
  *end++ = ',';
  size_ += static_cast<std::size_t>(end - start);
  return *this;
}

CsvWriter& CsvWriter::addValue(double value) {
  // Absent fields are common in a log's columns: the comma alone.
  if (std::isnan(value)) {
    *tail(1) = ',';
    ++size_;
    return *this;
  }
  char* const start = tail(kMaxDecimalField);
  char* at = DecimalText::put(start, value, kFractionDigits);
  *at++ = ',';
  size_ += static_cast<std::size_t>(at - start);
  return *this;
}

CsvWriter& CsvWriter::finishLine() {
  // Just one comma goes, so "7,," ends as "7,". The size test comes first because a line without
  // fields has no last character; it becomes a lone line feed.
  if (size_ > 0 && line_[size_ - 1] == ',') --size_;
  *tail(1) = '\n';
  ++size_;
  return *this;
}

CsvWriter& CsvWriter::writeAscii(binary::raw::BufferedOutputChannel& channel) {
  channel.write(std::as_bytes(std::span(line_.get(), size_)));
  return *this;
}

}  // namespace vaxo::core::io::csv
