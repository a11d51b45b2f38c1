#pragma once
// Tables of example messages for the generated protocol messages, checked
// with gtest assertions:
//  - WireCase: a message built through its accessors, its exact bytes and its
//    compact JSON text; the bytes also decode back into an equal message,
//    except for a writeOnlyCase (a value no parse keeps, such as an enum
//    number without a constant or a present empty list);
//  - ReadCase: an input parsed into a message (fresh, or prepared first) gives
//    an expected message, which then writes the given bytes;
//  - ErrorCase: an input whose parse fails with the given text.
// Bytes are written as hex text ("35 00 00 00 40"), spaces ignored. Test
// support only.

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "byte_builders.hpp"
#include "wirelet/proto_message.hpp"

namespace vaxo::testing {

using MessageMaker = std::function<std::unique_ptr<wirelet::ProtoMessage>()>;

// n bytes counting up from 0 (wrapping at 256) as hex text; countingBytes
// (byte_builders.hpp) gives them as bytes.
std::string countingHex(std::size_t n);

std::string compactJson(const wirelet::ProtoMessage& message);
std::string encodeHex(const wirelet::ProtoMessage& message);
// Merges the input into the message through a ProtoSource over all of it.
void mergeHex(wirelet::ProtoMessage& message, std::string_view hex);
// The what() of the InvalidProtocolBufferException the merge raises, or
// "no error".
std::string mergeError(wirelet::ProtoMessage& message, std::string_view hex);

// The fixed texts of the reader's failures that the tables expect.
inline constexpr std::string_view kTruncated =
    "While parsing a protocol message, the input ended unexpectedly in the middle of a field.  This could mean "
    "either than the input has been truncated or that an embedded message misreported its own length.";
inline constexpr std::string_view kNegativeSize =
    "ProtoSource encountered an embedded string or message which claimed to have negative size.";
inline constexpr std::string_view kInvalidTag = "Protocol message contained an invalid tag (zero).";
inline constexpr std::string_view kInvalidWireType = "Protocol message tag had invalid wire type.";
inline constexpr std::string_view kInvalidEndTag = "Protocol message end-group tag did not match expected tag.";
inline constexpr std::string_view kMalformedVarint = "ProtoSource encountered a malformed varint.";

struct WireCase {
  std::string name;
  MessageMaker build;
  MessageMaker blank;
  std::string wire;
  // Compact JSON text; not checked when empty.
  std::string json;
  bool decodesBack = true;
};

struct ReadCase {
  std::string name;
  MessageMaker start;
  std::string input;
  MessageMaker expected;
  std::string output;
  std::string json;
};

struct ErrorCase {
  std::string name;
  MessageMaker blank;
  std::string input;
  std::string_view error;
};

template <class M>
MessageMaker maker(void (*fill)(M&)) {
  return [fill] {
    auto message = std::make_unique<M>();
    if (fill != nullptr) fill(*message);
    return std::unique_ptr<wirelet::ProtoMessage>(std::move(message));
  };
}

template <class M>
WireCase wireCase(std::string name, void (*fill)(M&), std::string wire, std::string json = {}) {
  return {std::move(name), maker<M>(fill), maker<M>(nullptr), std::move(wire), std::move(json)};
}

template <class M>
WireCase writeOnlyCase(std::string name, void (*fill)(M&), std::string wire, std::string json = {}) {
  WireCase c = wireCase<M>(std::move(name), fill, std::move(wire), std::move(json));
  c.decodesBack = false;
  return c;
}

// start == nullptr parses into a new message.
template <class M>
ReadCase readCase(std::string name, void (*start)(M&), std::string input, void (*expected)(M&), std::string output,
                  std::string json = {}) {
  return {std::move(name), maker<M>(start), std::move(input), maker<M>(expected), std::move(output), std::move(json)};
}

template <class M>
ErrorCase errorCase(std::string name, std::string input, std::string_view error) {
  return {std::move(name), maker<M>(nullptr), std::move(input), error};
}

void expectWireCases(const std::vector<WireCase>& cases);
void expectReadCases(const std::vector<ReadCase>& cases);
void expectErrorCases(const std::vector<ErrorCase>& cases);

}  // namespace vaxo::testing
