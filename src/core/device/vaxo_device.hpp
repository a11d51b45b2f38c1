#pragma once
// The base of a simulated module: it owns the module's store and an ordered
// list of request handlers, the first two being the name and info handlers
// every module has. handleMessage copies a request's echo, lets every
// handler see the request (also after one has answered, so one reply can
// hold several answers) and, when anything was answered, stamps the reply
// with the stored sender id and the receive and transmit times relative to
// the module's construction (microseconds of the event clock).
//
// Returns false with the reply untouched when nothing is to be sent.
// Handler failures pass out unchanged; the caller clears the reply. Not
// thread-safe: one serving thread uses a module at a time.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/device/drivers/protobuf_db.hpp"
#include "core/device/handlers/message_handler.hpp"

namespace vaxo::core::device {

namespace handlers {
class NameHandler;
class InfoHandler;
}  // namespace handlers

class VaxoDevice : public handlers::MessageHandler {
 public:
  ~VaxoDevice() override;
  VaxoDevice(const VaxoDevice&) = delete;
  VaxoDevice& operator=(const VaxoDevice&) = delete;

  bool handleMessage(const handlers::MessageSource& source, const RootMessage& request,
                     RootMessage& response) override;

  drivers::ProtobufDB& getDatabase() { return *database_; }
  const drivers::ProtobufDB& getDatabase() const { return *database_; }
  std::int64_t getStartTime() const { return startTime_; }
  // Bytes the stored identity takes in a reply that asks for all of it; at
  // most ReplyLimits::kMaxIdentitySize for a module that can answer a lookup.
  std::int32_t getIdentitySize() const { return database_->getMessage().getSerializedSize(); }
  handlers::NameHandler& getNameHandler() { return *nameHandler_; }
  handlers::InfoHandler& getInfoHandler() { return *infoHandler_; }

 protected:
  // Takes the start time, then makes the name and info handlers over the store.
  explicit VaxoDevice(std::unique_ptr<drivers::ProtobufDB> database);

  void addHandler(std::unique_ptr<handlers::MessageHandler> handler);

 private:
  std::unique_ptr<drivers::ProtobufDB> database_;
  std::int64_t startTime_;  // event clock microseconds at construction
  std::vector<std::unique_ptr<handlers::MessageHandler>> handlers_;  // in calling order, fixed after construction
  handlers::NameHandler* nameHandler_;  // handlers_[0]
  handlers::InfoHandler* infoHandler_;  // handlers_[1]
};

}  // namespace vaxo::core::device
