#include "message_cases.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <stdexcept>

#include "wirelet/json_sink.hpp"
#include "wirelet/proto_errors.hpp"
#include "wirelet/proto_source.hpp"

namespace vaxo::testing {

std::string countingHex(std::size_t n) { return toHex(countingBytes(n)); }

std::string compactJson(const wirelet::ProtoMessage& message) {
  wirelet::JsonSink sink = wirelet::JsonSink::newInstance();
  sink.writeMessage(message);
  return sink.toString();
}

std::string encodeHex(const wirelet::ProtoMessage& message) { return toHex(message.toByteArray()); }

void mergeHex(wirelet::ProtoMessage& message, std::string_view hex) {
  const std::vector<std::byte> bytes = fromHex(hex);
  wirelet::ProtoSource source(bytes);
  message.mergeFrom(source);
}

std::string mergeError(wirelet::ProtoMessage& message, std::string_view hex) {
  try {
    mergeHex(message, hex);
  } catch (const wirelet::InvalidProtocolBufferException& e) {
    return e.what();
  }
  return "no error";
}

namespace {

std::string normalized(std::string_view hex) { return toHex(fromHex(hex)); }

}  // namespace

void expectWireCases(const std::vector<WireCase>& cases) {
  for (const WireCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto built = c.build();
    const std::string wire = normalized(c.wire);
    EXPECT_EQ(encodeHex(*built), wire);
    EXPECT_EQ(built->getSerializedSize(), static_cast<std::int32_t>(fromHex(wire).size()));
    if (!c.json.empty()) {
      EXPECT_EQ(compactJson(*built), c.json);
    }
    if (!c.decodesBack) continue;

    const auto decoded = c.blank();
    mergeHex(*decoded, wire);
    EXPECT_TRUE(decoded->equals(*built)) << decoded->toString() << "\n" << built->toString();
    EXPECT_EQ(encodeHex(*decoded), wire);
  }
}

void expectReadCases(const std::vector<ReadCase>& cases) {
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto message = c.start();
    mergeHex(*message, c.input);
    const auto expected = c.expected();
    EXPECT_TRUE(message->equals(*expected)) << message->toString() << "\n" << expected->toString();
    EXPECT_EQ(encodeHex(*message), normalized(c.output));
    if (!c.json.empty()) {
      EXPECT_EQ(compactJson(*message), c.json);
    }
  }
}

void expectErrorCases(const std::vector<ErrorCase>& cases) {
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto message = c.blank();
    EXPECT_EQ(mergeError(*message, c.input), c.error);
  }
}

}  // namespace vaxo::testing
