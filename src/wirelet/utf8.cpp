/*
 * Measures, checks, repairs and copies UTF-8 in byte spans. sequenceAt judges one sequence and
 * returns a positive length or a negative malformed length; wellFormedPrefix and appendReplacing
 * step by that number, with asciiRun skipping plain bytes between calls. Encoding and lenient
 * decoding first take wellFormedPrefix and go sequence by sequence only when that finds a problem
 * or the room is short. decodeArray does not use sequenceAt: its own step functions choose among
 * three error texts, so the two sets of range tests must accept the same sequences.
 */
#include "wirelet/utf8.hpp"

#include <cstring>
#include <limits>

#include "util/errors.hpp"

namespace vaxo::wirelet {
namespace {

using vaxo::util::IllegalArgumentError;
using vaxo::util::IndexOutOfBoundsError;

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

inline unsigned byteAt(std::span<const std::byte> bytes, std::size_t i) { return static_cast<unsigned>(bytes[i]); }
inline bool isContinuation(unsigned b) { return (b & 0xC0u) == 0x80u; }

std::span<const std::byte> asBytes(std::string_view text) {
  return std::as_bytes(std::span<const char>(text.data(), text.size()));
}

// The length of the leading run of ASCII bytes, eight at a time where it can.
std::size_t asciiRun(std::span<const std::byte> bytes, std::size_t from) {
  std::size_t i = from;
  const std::size_t n = bytes.size();
  // Callers keep i <= n, so n - i cannot wrap.
  while (n - i >= 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    // The mask tests the top bit of eight bytes at once, whatever the byte order; the byte loop
    // below then finds which one is not ASCII.
    if ((word & 0x8080808080808080ull) != 0) break;
    i += 8;
  }
  while (i < n && byteAt(bytes, i) < 0x80) ++i;
  return i;
}

[[noreturn]] void invalid(const char* text) { throw IllegalArgumentError(text); }

// The step functions of the strict decoder: each checks one sequence whose
// bytes are known to be present, in the order of the tests that decide its text.
void handleTwoBytes(unsigned b1, unsigned b2) {
  // Catches stray continuation bytes 80 to BF as well as C0 and C1, whose two-byte forms would be
  // overlong: C1 BF would spell U+007F.
  if (b1 < 0xC2) invalid("Invalid UTF-8: Illegal leading byte in 2 bytes utf");
  if (!isContinuation(b2)) invalid("Invalid UTF-8: Illegal trailing byte in 2 bytes utf");
}
void handleThreeBytes(unsigned b1, unsigned b2, unsigned b3) {
  // E0 9F BF would be an overlong U+07FF and ED A0 80 the surrogate U+D800, so these two lead
  // bytes narrow the range of the second byte.
  if (!isContinuation(b2) || (b1 == 0xE0 && b2 < 0xA0) || (b1 == 0xED && b2 >= 0xA0) || !isContinuation(b3)) {
    invalid("Invalid UTF-8");
  }
}
void handleFourBytes(unsigned b1, unsigned b2, unsigned b3, unsigned b4) {
  // The caller sends every lead from F0 to FF here, so F5 and above must be refused. F0 8F would
  // start an overlong form, and F4 90 a code point above U+10FFFF.
  if (!isContinuation(b2) || b1 > 0xF4 || (b1 == 0xF0 && b2 < 0x90) || (b1 == 0xF4 && b2 > 0x8F) ||
      !isContinuation(b3) || !isContinuation(b4)) {
    invalid("Invalid UTF-8");
  }
}

}  // namespace

// Needs i < bytes.size(), since the lead byte is read untested. A malformed length counts only
// bytes that could still have begun a valid sequence: E2 82 41 gives -2, and the 41 is then read
// on its own.
int Utf8::sequenceAt(std::span<const std::byte> bytes, std::size_t i) noexcept {
  const std::size_t n = bytes.size();
  const unsigned b1 = byteAt(bytes, i);
  if (b1 < 0x80) return 1;
  if (b1 < 0xC2) return -1;
  if (b1 < 0xE0) return (i + 1 < n && isContinuation(byteAt(bytes, i + 1))) ? 2 : -1;
  if (b1 < 0xF0) {
    if (i + 1 >= n) return -1;
    const unsigned b2 = byteAt(bytes, i + 1);
    const unsigned low = b1 == 0xE0 ? 0xA0 : 0x80;
    const unsigned high = b1 == 0xED ? 0x9F : 0xBF;
    // A second byte out of range is not consumed, so it is judged again as a lead: ED A0 80 gives
    // -1 three times and becomes three U+FFFD.
    if (b2 < low || b2 > high) return -1;
    if (i + 2 >= n || !isContinuation(byteAt(bytes, i + 2))) return -2;
    return 3;
  }
  if (b1 < 0xF5) {
    if (i + 1 >= n) return -1;
    const unsigned b2 = byteAt(bytes, i + 1);
    const unsigned low = b1 == 0xF0 ? 0x90 : 0x80;
    const unsigned high = b1 == 0xF4 ? 0x8F : 0xBF;
    if (b2 < low || b2 > high) return -1;
    if (i + 2 >= n || !isContinuation(byteAt(bytes, i + 2))) return -2;
    if (i + 3 >= n || !isContinuation(byteAt(bytes, i + 3))) return -3;
    return 4;
  }
  return -1;
}

std::size_t Utf8::wellFormedPrefix(std::span<const std::byte> bytes) noexcept {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (true) {
    i = asciiRun(bytes, i);
    if (i == n) return n;
    const int length = sequenceAt(bytes, i);
    if (length < 0) return i;
    i += static_cast<std::size_t>(length);
  }
}

void Utf8::appendReplacing(std::span<const std::byte> bytes, std::string& text) {
  const char* chars = reinterpret_cast<const char*>(bytes.data());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const std::size_t run = asciiRun(bytes, i);
    text.append(chars + i, run - i);
    i = run;
    if (i == n) break;
    const int length = sequenceAt(bytes, i);
    if (length > 0) {
      text.append(chars + i, static_cast<std::size_t>(length));
      i += static_cast<std::size_t>(length);
    } else {
      text.append(kReplacement, 3);
      // The negated length is at least 1, so the loop advances on malformed input too.
      i += static_cast<std::size_t>(-length);
    }
  }
}

void DefaultUtf8Decoder::decode(std::span<const std::byte> bytes, std::string& text) const {
  // The prefix ends on a sequence boundary, so the repair can start there without splitting a
  // character; for well-formed input the single assign is all the work.
  const std::size_t valid = Utf8::wellFormedPrefix(bytes);
  text.assign(reinterpret_cast<const char*>(bytes.data()), valid);
  if (valid != bytes.size()) Utf8::appendReplacing(bytes.subspan(valid), text);
}

const DefaultUtf8Decoder& DefaultUtf8Decoder::instance() noexcept {
  static const DefaultUtf8Decoder decoder;
  return decoder;
}

std::int32_t Utf8::encodedLength(std::string_view text) {
  // Well-formedness is tested before size, so a text that is both malformed and too long reports
  // the malformed index.
  const std::size_t valid = wellFormedPrefix(asBytes(text));
  if (valid != text.size()) throw IllegalArgumentError("Invalid UTF-8 at index " + std::to_string(valid));
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw IllegalArgumentError("UTF-8 length does not fit in int: " + std::to_string(text.size()));
  }
  return static_cast<std::int32_t>(text.size());
}

std::size_t Utf8::encodeArray(std::string_view text, std::span<std::byte> out, std::size_t offset,
                              std::size_t length) {
  // Subtracts instead of adding offset and length, whose sum could wrap.
  if (offset > out.size() || out.size() - offset < length) throw IndexOutOfBoundsError("");
  const std::span<const std::byte> bytes = asBytes(text);
  const std::size_t valid = wellFormedPrefix(bytes);
  if (valid == bytes.size() && bytes.size() <= length) {
    // An empty span may hold a null pointer, which memcpy must not get even for zero bytes.
    if (!bytes.empty()) std::memcpy(out.data() + offset, bytes.data(), bytes.size());
    return offset + bytes.size();
  }
  // Something fails: write sequence by sequence up to the one that does.
  const std::size_t limit = offset + length;
  std::size_t i = 0;
  std::size_t j = offset;
  while (i < bytes.size()) {
    const int sequence = sequenceAt(bytes, i);
    if (sequence < 0) throw IllegalArgumentError("Invalid UTF-8 at index " + std::to_string(i));
    const auto width = static_cast<std::size_t>(sequence);
    // Whichever failure comes first in the text is thrown. With length 2, an "a" followed by a
    // two-byte character writes the "a", then fails at index offset + 1 because one byte is left.
    if (limit - j < width) {
      throw IndexOutOfBoundsError("Failed writing " + std::string(text.substr(i, width)) + " at index " +
                                  std::to_string(j));
    }
    std::memcpy(out.data() + j, bytes.data() + i, width);
    i += width;
    j += width;
  }
  return j;
}

void Utf8::decodeArray(std::span<const std::byte> bytes, std::string& builder) {
  const std::size_t n = bytes.size();
  const char* chars = reinterpret_cast<const char*>(bytes.data());
  // The builder is cleared before any byte is read, so bytes must not view the builder's own
  // storage.
  builder.clear();
  std::size_t o = 0;
  // On failure the builder keeps the text decoded before the failing sequence.
  auto fail = [&](std::size_t start, auto&& check) {
    // Nothing is copied while checking; the one assign at the end takes the whole input, and a
    // failure assigns just the first start bytes before rethrowing.
    try {
      check();
    } catch (...) {
      builder.assign(chars, start);
      throw;
    }
  };
  while (o < n) {
    o = asciiRun(bytes, o);
    if (o == n) break;
    const std::size_t start = o;
    const unsigned b1 = byteAt(bytes, o++);
    // Counts the bytes after the lead, as o has already moved past it.
    const std::size_t remaining = n - o;
    // Stray continuation bytes take this branch too. Truncation is tested first, so a lone 80 at
    // the end reports plain "Invalid UTF-8", while 80 followed by another byte reports an illegal
    // leading byte.
    if (b1 < 0xE0) {
      fail(start, [&] {
        if (remaining < 1) invalid("Invalid UTF-8");
        handleTwoBytes(b1, byteAt(bytes, o));
      });
      o += 1;
    } else if (b1 < 0xF0) {
      fail(start, [&] {
        if (remaining < 2) invalid("Invalid UTF-8");
        handleThreeBytes(b1, byteAt(bytes, o), byteAt(bytes, o + 1));
      });
      o += 2;
    } else {
      fail(start, [&] {
        if (remaining < 3) invalid("Invalid UTF-8");
        handleFourBytes(b1, byteAt(bytes, o), byteAt(bytes, o + 1), byteAt(bytes, o + 2));
      });
      o += 3;
    }
  }
  builder.assign(chars, n);
}

void Utf8::decodeArray(std::span<const std::byte> buffer, std::int64_t offset, std::int64_t length,
                       std::string& builder) {
  const auto size = static_cast<std::int64_t>(buffer.size());
  // Differences only, each of two values in [0, size]: a sum of a huge
  // offset and length would wrap past the test.
  if (offset < 0 || length < 0 || offset > size || length > size - offset) {
    throw IndexOutOfBoundsError("buffer length=" + std::to_string(size) + ", index=" + std::to_string(offset) +
                                ", size=" + std::to_string(length));
  }
  decodeArray(buffer.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)), builder);
}

}  // namespace vaxo::wirelet
