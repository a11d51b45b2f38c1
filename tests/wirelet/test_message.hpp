#pragma once
// The test messages of the message runtime's tests. TestMessage, Nested and
// Color come from vaxo_test_message.hpp, which our generator writes into the
// build tree from vaxo_test_message.proto, so that the tests exercise the
// code every protocol message is made of. Deep is made by hand: it nests
// itself, which the generator refuses (a message holds its children by
// value), and it has no JSON writer, which the base's default is tested with.
// Test support only.

#include <cstdint>
#include <memory>

#include "vaxo_test_message.hpp"
#include "wirelet/json_sink.hpp"
#include "wirelet/proto_message.hpp"
#include "wirelet/proto_sink.hpp"
#include "wirelet/proto_source.hpp"
#include "wirelet/repeated_object.hpp"

namespace vaxo::wirelet::test {

// Nests itself through a repeated field, for depth tests. No JSON output.
class Deep final : public ProtoMessage {
 public:
  RepeatedMessage<Deep>& getMutableChildren() {
    presenceBits_ |= 1;
    return children_;
  }
  const RepeatedMessage<Deep>& getChildren() const { return children_; }
  Deep& setDepth(std::int32_t v) {
    depth_ = v;
    presenceBits_ |= 2;
    return *this;
  }

  std::unique_ptr<ProtoMessage> clone() const override;
  bool equals(const ProtoMessage& other) const override;
  Deep& clear() override;
  std::int32_t computeSerializedSize() const override;
  Deep& copyFrom(const ProtoMessage& other) override;
  Deep& mergeFrom(ProtoSource& input) override;

 protected:
  void writeMeasuredTo(ProtoSink& output) const override;

 private:
  RepeatedMessage<Deep> children_;
  std::int32_t depth_ = 0;
};

}  // namespace vaxo::wirelet::test
