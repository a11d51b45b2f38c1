#pragma once
// Fixture tables of wire examples for generated messages. A case builds one
// message through its accessors and names the bytes it must write, its compact
// JSON text, and other inputs (another field order, skipped or repeated fields)
// that must decode to an equal message. runWireCase checks all of it, and has
// Google's protobuf read the written bytes and write them again for ours.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "byte_builders.hpp"
#include "proto_oracle.hpp"
#include "wirelet/json_sink.hpp"
#include "wirelet/proto_message.hpp"
#include "wirelet/proto_source.hpp"

namespace vaxo::protocol::testing {

using vaxo::testing::fromHex;
using vaxo::testing::normalHex;
using vaxo::testing::toHex;

inline std::string compactJson(const wirelet::ProtoMessage& message) {
  wirelet::JsonSink sink = wirelet::JsonSink::newInstance();
  sink.writeMessage(message);
  return sink.toString();
}

inline void mergeHex(wirelet::ProtoMessage& message, std::string_view hex) {
  const std::vector<std::byte> bytes = fromHex(hex);
  wirelet::ProtoSource source(bytes);
  message.mergeFrom(source);
}

// How far the presence of an empty repeated field survives: a field with no
// element writes nothing unless it is packed, and Google's messages keep no
// presence for repeated fields at all.
enum class Presence { kCarried, kLostInGoogle, kLostOnWire };

struct WireCase {
  std::string name;
  // Full protobuf name of the message, for the oracle.
  std::string fullName;
  std::function<std::unique_ptr<wirelet::ProtoMessage>()> makeEmpty;
  std::function<std::unique_ptr<wirelet::ProtoMessage>()> build;
  std::string wire;
  std::string json;
  std::vector<std::string> inputs;
  Presence presence = Presence::kCarried;
};

template <class T>
WireCase wireCase(std::string name, std::string fullName, std::function<void(T&)> fill, std::string wire,
                  std::string json, std::vector<std::string> inputs = {}, Presence presence = Presence::kCarried) {
  return WireCase{std::move(name),
                  std::move(fullName),
                  [] { return std::unique_ptr<wirelet::ProtoMessage>(new T()); },
                  [fill = std::move(fill)] {
                    auto message = std::make_unique<T>();
                    fill(*message);
                    return std::unique_ptr<wirelet::ProtoMessage>(std::move(message));
                  },
                  std::move(wire),
                  std::move(json),
                  std::move(inputs),
                  presence};
}

// Our encoder, decoder and JSON writer on one case, and Google's protobuf on
// the same bytes: it reads them without unknown fields, and what it writes
// back decodes with ours to the same message (byte for byte the same where
// the message writes in field-number order).
inline void runWireCase(const WireCase& c) {
  SCOPED_TRACE(c.name);
  const auto built = c.build();
  const std::vector<std::byte> written = built->toByteArray();
  EXPECT_EQ(toHex(written), normalHex(c.wire));
  EXPECT_EQ(built->getSerializedSize(), static_cast<std::int32_t>(written.size()));
  EXPECT_EQ(compactJson(*built), c.json);

  if (c.presence != Presence::kLostOnWire) {
    auto decoded = c.makeEmpty();
    mergeHex(*decoded, c.wire);
    EXPECT_TRUE(decoded->equals(*built)) << "decoding " << c.wire;
  }
  for (const std::string& input : c.inputs) {
    auto decoded = c.makeEmpty();
    mergeHex(*decoded, input);
    EXPECT_TRUE(decoded->equals(*built)) << "decoding " << input;
    EXPECT_EQ(toHex(decoded->toByteArray()), normalHex(c.wire)) << "re-encoding " << input;
  }

  const vaxo::testing::ProtoOracle& peer = vaxo::testing::oracle();
  const auto google = peer.parse(c.fullName, written);
  EXPECT_FALSE(vaxo::testing::ProtoOracle::hasUnknownFields(*google));
  const std::vector<std::byte> googleBytes = vaxo::testing::ProtoOracle::serialize(*google);
  if (vaxo::testing::ProtoOracle::writesInNumberOrder(peer.descriptor(c.fullName))) {
    EXPECT_EQ(toHex(googleBytes), toHex(written)) << "Google's bytes";
  }
  if (c.presence == Presence::kCarried) {
    auto fromGoogle = c.makeEmpty();
    wirelet::ProtoSource source(googleBytes);
    fromGoogle->mergeFrom(source);
    EXPECT_TRUE(fromGoogle->equals(*built)) << "decoding Google's " << toHex(googleBytes);
  }
}

}  // namespace vaxo::protocol::testing
