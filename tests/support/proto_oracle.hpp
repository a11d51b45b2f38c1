#pragma once
// Google's protobuf as the independent peer of our generated messages. The
// oracle loads every schema under proto/ at run time (compiler::Importer)
// and works with DynamicMessage, so it shares nothing with our generator but
// the .proto files themselves.
//
// One line per message type in a test runs the whole check:
//   vaxo::testing::checkAgainstOracle<types::Vector3>(oracle(), "vaxo.protocol.protos.types.Vector3");
// For seeded random messages (every field kind, NaN, -0.0, extremes, UTF-8
// texts): Google's bytes decode with ours; our bytes decode with Google's
// without unknown fields and to an equal message; our JSON text parses with
// Google's JSON parser to an equal message; where every reachable message
// writes in field-number order, our bytes equal Google's byte for byte.
// Floats compare by bit pattern with every NaN one value. Not checked, as
// the two differ on purpose: presence of empty repeated fields, enum numbers
// the schema does not declare, NaN payloads, the sign of zero in JSON.
//
// Construct once per test binary (loading takes a few milliseconds); not
// thread-safe.

#include <gtest/gtest.h>

#include <google/protobuf/compiler/importer.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/message_codec.hpp"
#include "wirelet/proto_source.hpp"

namespace vaxo::testing {

class ProtoOracle {
 public:
  // Loads every .proto file under the schema root (VAXO_PROTO_ROOT by default).
  ProtoOracle();
  explicit ProtoOracle(const std::string& protoRoot);
  ~ProtoOracle();
  ProtoOracle(const ProtoOracle&) = delete;
  ProtoOracle& operator=(const ProtoOracle&) = delete;

  // The message type of that full name; fails the test (and throws) when unknown.
  const google::protobuf::Descriptor& descriptor(std::string_view fullName) const;
  std::unique_ptr<google::protobuf::Message> newMessage(std::string_view fullName) const;
  // Google's parse of the bytes; throws std::runtime_error when it refuses them.
  std::unique_ptr<google::protobuf::Message> parse(std::string_view fullName, std::span<const std::byte> bytes) const;
  // Google's JSON parser over a JSON text; throws std::runtime_error with its error.
  std::unique_ptr<google::protobuf::Message> parseJson(std::string_view fullName, std::string_view json) const;
  // A message with random content from the seed; nested messages to `depth` levels.
  std::unique_ptr<google::protobuf::Message> random(std::string_view fullName, std::uint32_t seed,
                                                    int depth = 8) const;

  static std::vector<std::byte> serialize(const google::protobuf::Message& message);
  // Field-by-field equality with floats by bit pattern and NaN equal to NaN;
  // the first difference is described in *report.
  static bool equals(const google::protobuf::Message& a, const google::protobuf::Message& b, std::string* report);
  // The same with 0.0 equal to -0.0, for values that went through JSON text.
  static bool equalsAsJson(const google::protobuf::Message& a, const google::protobuf::Message& b,
                           std::string* report);
  // True when the message or any nested one holds unknown fields.
  static bool hasUnknownFields(const google::protobuf::Message& message);
  // True when this type and every message type reachable from it declare
  // their fields in field-number order, so that our write order is Google's.
  static bool writesInNumberOrder(const google::protobuf::Descriptor& type);

 private:
  class Errors;
  std::unique_ptr<Errors> errors_;
  std::unique_ptr<google::protobuf::compiler::DiskSourceTree> sourceTree_;
  std::unique_ptr<google::protobuf::compiler::Importer> importer_;
  std::unique_ptr<google::protobuf::DynamicMessageFactory> factory_;
};

// The oracle of the test binary, loaded on first use.
ProtoOracle& oracle();

// Our message's wire form (measured first), written through a sink.
std::vector<std::byte> encode(const wirelet::ProtoMessage& message);

template <class Ours>
// checkJson false leaves out the JSON round trip, for types whose JSON text
// differs from Google's on purpose (a uint32 printed signed).
void checkAgainstOracle(const ProtoOracle& peer, std::string_view fullName, int rounds = 64, bool checkJson = true) {
  const bool sameOrder = ProtoOracle::writesInNumberOrder(peer.descriptor(fullName));
  for (int seed = 0; seed < rounds; ++seed) {
    SCOPED_TRACE(std::string(fullName) + " seed " + std::to_string(seed));
    const auto google = peer.random(fullName, static_cast<std::uint32_t>(seed));
    const std::vector<std::byte> googleBytes = ProtoOracle::serialize(*google);

    Ours ours;
    wirelet::ProtoSource source(googleBytes);
    ours.mergeFrom(source);
    const std::vector<std::byte> ourBytes = encode(ours);
    ASSERT_EQ(static_cast<std::size_t>(ours.getSerializedSize()), ourBytes.size());
    // The raw writer of the codec writes what the sink writes.
    EXPECT_EQ(protocol::MessageCodec::encode(ours), ourBytes);

    std::string report;
    const auto back = peer.parse(fullName, ourBytes);
    EXPECT_FALSE(ProtoOracle::hasUnknownFields(*back));
    EXPECT_TRUE(ProtoOracle::equals(*google, *back, &report)) << "binary: " << report;
    if (sameOrder) {
      EXPECT_EQ(ourBytes, googleBytes);
    }

    if (checkJson) {
      const std::string json = ours.toString();
      const auto fromJson = peer.parseJson(fullName, json);
      EXPECT_TRUE(ProtoOracle::equalsAsJson(*google, *fromJson, &report)) << "JSON: " << report << "\n" << json;
    }

    Ours again;
    wirelet::ProtoSource ourSource(ourBytes);
    again.mergeFrom(ourSource);
    EXPECT_TRUE(again.equals(ours));
  }
}

}  // namespace vaxo::testing
