#pragma once
// The message store of one simulated module: the stored root message holds
// everything the module reports (identity, name, firmware, hardware and
// Ethernet info), and every change to it goes through one scratch message.
//
// Handlers keep references to nested parts of the stored message and read
// them in place; those references stay valid for the store's life (nested
// parts are members of the message). The store lives in memory only:
// persisting a change means merging it into the stored message. The scratch
// message is made on the first change (most modules never change) and is
// empty between changes, also after a failed one. One thread at a time.
//
//   db.setAndPersistDelta([&](RootMessage& delta) { delta.getMutableSettings().getMutableName().setName("J1"); });

#include <memory>
#include <utility>

#include "protocol/protos/core/root_message.hpp"

namespace vaxo::core::device::drivers {

class ProtobufDB {
 public:
  using RootMessage = protocol::protos::core::RootMessage;

  explicit ProtobufDB(std::unique_ptr<RootMessage> message) : message_(std::move(message)) {}
  virtual ~ProtobufDB() = default;
  ProtobufDB(const ProtobufDB&) = delete;
  ProtobufDB& operator=(const ProtobufDB&) = delete;

  RootMessage& getMessage() { return *message_; }
  const RootMessage& getMessage() const { return *message_; }

  // Applies one change: the filler receives the empty scratch message and
  // writes the change into it; present fields then overwrite the stored
  // ones and nested parts merge. Failures of the filler pass on unchanged.
  template <class Filler>
  void setAndPersistDelta(Filler&& filler) {
    RootMessage& delta = scratch();
    delta.clearQuick();
    try {
      filler(delta);
      delta.getSerializedSize();
      message_->mergeFrom(delta);
    } catch (...) {
      delta.clear();
      throw;
    }
    delta.clear();
  }

 private:
  RootMessage& scratch() {
    if (!delta_) delta_ = std::make_unique<RootMessage>();
    return *delta_;
  }

  std::unique_ptr<RootMessage> message_;  // what the module reports
  std::unique_ptr<RootMessage> delta_;    // one change at a time; made on first use
};

}  // namespace vaxo::core::device::drivers
