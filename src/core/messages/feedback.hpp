#pragma once
// One module's feedback as the rest of the system reads it, whether from a
// zero-copy view over the datagram or from a plain record that copied it.
// Part accessors return the same part object on every call. Readers never
// fail and change nothing; an implementer serves one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/messages/actuator_state_feedback.hpp"
#include "core/messages/io_board.hpp"
#include "core/messages/mobile.hpp"
#include "core/messages/view_interfaces.hpp"
#include "util/unique_identifier.hpp"

namespace vaxo::core::messages {

// A debug payload: shared, never changed once made; compared by identity.
using ByteArray = std::shared_ptr<const std::vector<std::byte>>;

class Feedback {
 public:
  class LedFeedback {
   public:
    virtual ~LedFeedback() = default;
    virtual std::int32_t getAlpha() const = 0;
    virtual std::int32_t getBlue() const = 0;
    virtual std::int32_t getGreen() const = 0;
    virtual std::int32_t getRed() const = 0;
    virtual bool hasAlpha() const = 0;
    // Whether any of red, green and blue was given; alpha alone is not a colour.
    virtual bool isEnabled() const = 0;
  };

  class DebugFeedback {
   public:
    virtual ~DebugFeedback() = default;
    // Empties the list, then appends the payloads in order.
    virtual void getByteArraysInto(std::vector<ByteArray>& list) const = 0;
    virtual double getDebug1() const = 0;
    virtual double getDebug2() const = 0;
    virtual double getDebug3() const = 0;
    virtual double getDebug4() const = 0;
    virtual double getDebug5() const = 0;
    virtual double getDebug6() const = 0;
    virtual double getDebug7() const = 0;
    virtual double getDebug8() const = 0;
    virtual double getDebug9() const = 0;
    virtual std::string_view getDebugUnits1() const = 0;
    virtual std::string_view getDebugUnits2() const = 0;
    virtual std::string_view getDebugUnits3() const = 0;
    virtual std::string_view getDebugUnits4() const = 0;
    virtual std::string_view getDebugUnits5() const = 0;
    virtual std::string_view getDebugUnits6() const = 0;
    virtual std::string_view getDebugUnits7() const = 0;
    virtual std::string_view getDebugUnits8() const = 0;
    virtual std::string_view getDebugUnits9() const = 0;
  };

  virtual ~Feedback() = default;

  virtual const Generated::ActuatorFeedback& getActuator() const = 0;
  virtual const ActuatorStateFeedback& getActuatorState() const = 0;
  virtual const DebugFeedback& getDebug() const = 0;
  virtual const Mobile::GpsFeedback& getGps() const = 0;
  // The module's own receive and transmit time stamps, in its time base.
  virtual std::int64_t getHardwareReceiveTime() const = 0;
  virtual std::int64_t getHardwareTransmitTime() const = 0;
  virtual const IoBoard::IoBoardFeedback& getIoBoard() const = 0;
  // The LED colour the module reports, and the one its command part carries.
  virtual const LedFeedback& getLed() const = 0;
  virtual const LedFeedback& getLedCommand() const = 0;
  virtual const Mobile::MobileFeedback& getMobile() const = 0;
  virtual const Generated::MotorDriverFeedback& getMotorDriver() const = 0;
  virtual std::int64_t getReceiveSequenceNumber() const = 0;
  // When the datagram was received, microseconds since the epoch.
  virtual std::int64_t getReceiveTime() const = 0;
  // The sending module; value 0 when it sent neither an identifier nor a MAC
  // address (then hasSenderId is false).
  virtual vaxo::util::UniqueIdentifier getSenderId() const = 0;
  // The sequence number and transmit time that the module echoes back.
  virtual std::int64_t getSequenceNumber() const = 0;
  virtual std::int64_t getTransmitTime() const = 0;
  // Whether the module identified itself, by identifier or by MAC address; a
  // module that sent identifier 0 did.
  virtual bool hasSenderId() const = 0;
  // Why these values cannot be kept ("missing offset in high res position",
  // "Invalid UTF-8"), "" when they can. Records copy only from a source
  // without one, so a malformed datagram never half-fills a record.
  virtual std::string_view getMalformation() const = 0;
};

}  // namespace vaxo::core::messages
