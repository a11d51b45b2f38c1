#pragma once
// Builds one line of comma-separated text at a time and writes it to a
// buffered output channel. Every added field is followed by a comma;
// finishLine() drops the last one and ends the line with a line feed, so an
// empty field (a NaN value) keeps its comma, also at the end of a line. Text
// passes unchanged: no quoting, no escaping (the system adds only fixed
// column names); it is UTF-8 and reaches the file byte for byte.
//
// Numbers: integers in plain decimal; doubles rounded half-even to at most
// three fraction digits from their shortest round-trip digits, trailing
// zeros and a bare point dropped, never in exponent form, a hyphen-minus
// before every negative sign (also -0); infinities as the sign "∞" (UTF-8),
// after a hyphen-minus when negative. The format ignores the process locale.
//
// One line buffer per writer, reused for every line; the line stays in it
// after writeAscii() and is emptied only by startLine(). A writer never
// flushes or closes the channel. One thread at a time.
//
//   writer.startLine().addValue(std::int64_t{7}).addValue(0.25).finishLine().writeAscii(channel);  // "7,0.25\n"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/io/binary/raw/buffered_output_channel.hpp"

namespace vaxo::core::io::csv {

class CsvWriter {
 public:
  CsvWriter();
  CsvWriter(CsvWriter&&) noexcept = default;
  CsvWriter& operator=(CsvWriter&&) noexcept = default;

  CsvWriter& startLine() noexcept;
  CsvWriter& addField(std::string_view text);
  CsvWriter& addValue(std::int64_t value);
  // NaN leaves the field empty.
  CsvWriter& addValue(double value);
  template <std::integral Integer>
  CsvWriter& addValue(Integer value) {
    return addValue(static_cast<std::int64_t>(value));
  }
  CsvWriter& finishLine();
  // The line as bytes into the channel, whole: when it does not fit in what
  // is free of the channel's buffer the channel flushes first; a line
  // longer than that buffer fails with the channel's capacity error and
  // nothing of it is written. An empty line writes nothing.
  CsvWriter& writeAscii(binary::raw::BufferedOutputChannel& channel);

  // The line being built; valid until the writer changes.
  std::string_view toString() const noexcept { return {line_.get(), size_}; }

 private:
  // Room for n more characters; the buffer doubles when it grows. Inline,
  // since every field asks.
  char* tail(std::size_t n) { return capacity_ - size_ >= n ? line_.get() + size_ : grow(n); }
  char* grow(std::size_t n);

  // The line: size_ characters of the capacity_ in line_.
  std::unique_ptr<char[]> line_;
  std::size_t size_ = 0;
  std::size_t capacity_;
};

}  // namespace vaxo::core::io::csv
