/*
 * Builds a table from byte to character by having iconv turn each of the 256 bytes, on its own,
 * into UTF-32. Both functions return either the table or a message that names the encoding and the
 * reason for its refusal. singleByteEncoding starts from the result of singleByteTable and adds
 * the demand that the lower half be ASCII.
 */
#include "core/io/xml/util/single_byte_encoding.hpp"

#include <fmt/format.h>
#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace vaxo::core::io::xml::util {
namespace {

class Converter {
 public:
  // Naming the byte order keeps iconv from writing a byte-order mark ahead of the character.
  explicit Converter(const std::string& from) : handle_(::iconv_open("UTF-32LE", from.c_str())) {}
  ~Converter() {
    if (valid()) ::iconv_close(handle_);
  }
  // A copy would close the same iconv handle a second time.
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool valid() const noexcept { return handle_ != reinterpret_cast<iconv_t>(-1); }

  enum class Outcome { Character, NoCharacter, NotSingleByte };

  // Converts one byte from the initial shift state.
  Outcome convert(unsigned char byte, int& character) {
    ::iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    char in = static_cast<char>(byte);
    char* inPointer = &in;
    std::size_t inLeft = 1;
    char out[16];
    char* outPointer = out;
    std::size_t outLeft = sizeof out;
    if (::iconv(handle_, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<std::size_t>(-1)) {
      // EINVAL: the byte begins a sequence of several.
      return errno == EILSEQ ? Outcome::NoCharacter : Outcome::NotSingleByte;
    }
    // Whatever a stateful encoding still holds back.
    if (::iconv(handle_, nullptr, nullptr, &outPointer, &outLeft) == static_cast<std::size_t>(-1)) {
      return Outcome::NotSingleByte;
    }
    // Four bytes are exactly one UTF-32 character; none or more than four means the byte does not
    // stand for one character by itself.
    if (outPointer - out != 4) return Outcome::NotSingleByte;
    std::uint32_t value = 0;
    // The least significant byte comes first, so 41 00 00 00 becomes 0x41.
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(out[i]);
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return Outcome::NoCharacter;
    character = static_cast<int>(value);
    return Outcome::Character;
  }

 private:
  iconv_t handle_;
};

}  // namespace

std::variant<ByteTable, std::string> singleByteTable(std::string_view name) {
  const std::string encoding(name);
  Converter converter(encoding);
  if (!converter.valid()) return fmt::format("Unknown encoding \"{}\"", encoding);
  ByteTable table{};
  for (int byte = 0; byte < 256; ++byte) {
    int character = -1;
    switch (converter.convert(static_cast<unsigned char>(byte), character)) {
      case Converter::Outcome::Character:
        table[static_cast<std::size_t>(byte)] = character;
        break;
      case Converter::Outcome::NoCharacter:
        table[static_cast<std::size_t>(byte)] = -1;
        break;
      case Converter::Outcome::NotSingleByte:
        // One such byte refuses the whole encoding, even if the other 255 convert.
        return fmt::format("Unsupported encoding \"{}\": only single-byte encodings are read besides UTF-8 and UTF-16",
                           encoding);
    }
  }
  return table;
}

std::variant<ByteTable, std::string> singleByteEncoding(std::string_view name) {
  auto result = singleByteTable(name);
  const ByteTable* table = std::get_if<ByteTable>(&result);
  if (table == nullptr) return result;
  const std::string encoding(name);
  // An EBCDIC code page fails here, since its byte 0x4C is "<" and not "L"; singleByteTable does
  // not make this test.
  for (int byte = 0; byte < 0x80; ++byte) {
    if ((*table)[static_cast<std::size_t>(byte)] != byte) {
      return fmt::format("Unsupported encoding \"{}\": its bytes below 0x80 are not ASCII", encoding);
    }
  }
  return result;
}

}  // namespace vaxo::core::io::xml::util
