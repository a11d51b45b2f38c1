#pragma once
// The zero-copy feedback view: decodes one datagram's frame into a root
// message it keeps for life and reads every value straight from there.
//
// The part views are bound once, at construction, to parts nested in the
// root message, which the message runtime never replaces; each read takes
// the part's current contents, so one view serves a stream of datagrams
// with no allocation per datagram. Reads never fail and never throw: a value
// the datagram did not carry reads as its declared default (NaN for floats)
// or by the operation's rule. parseFrom reports a datagram it cannot decode
// once per distinct cause on the error stream and returns false. A decoded
// datagram is kept whole even when a field is malformed: a text that is no
// UTF-8 reads with U+FFFD, a position without offset as NaN, and the view
// tells of each such field once in its life, however many datagrams carry it.
//
// The root message is owned (NanoInfo()) or wrapped (NanoInfo(root)); the
// system creates feedback views only as NanoInfo. Part accessors return the
// concrete (final) views, so code that holds the view itself reads with
// direct, inlined calls. One thread at a time.
//
//   NanoInfo view;
//   if (view.parseFrom(now, datagram)) record.copyFrom(view);
//   view.clear();

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/messages/feedback.hpp"
#include "core/messages/nano/nano_views.hpp"
#include "core/messages/nano/root_message_wrapper.hpp"
#include "core/messages/nano/string_cache.hpp"
#include "protocol/proto_decoder.hpp"
#include "util/repeat_error_tracker.hpp"
#include "wirelet/utf8_string.hpp"

namespace vaxo::core::messages::nano {

// Adds the position operations: the high-resolution position when it has
// its offset, else the single-float legacy copy, else NaN; a motor position
// (which has no legacy copy) without offset reads NaN. Inline, as the
// generated operations are.
class NanoActuatorFeedback final : public BaseNanoActuatorFeedback {
 public:
  using BaseNanoActuatorFeedback::BaseNanoActuatorFeedback;
  double getMotorPosition() const override {
    return actuatorFeedback_.hasMotorPosition() ? NanoConversions::toRadiansOrNaN(actuatorFeedback_.getMotorPosition())
                                                : kNaN;
  }
  double getPosition() const override {
    return positionOrLegacy(actuatorFeedback_.hasPosition(), actuatorFeedback_.getPosition(),
                            actuatorFeedback_.hasLegacyPosition(), actuatorFeedback_.getLegacyPosition());
  }
  double getPositionCommand() const override {
    return positionOrLegacy(actuatorCommand_.hasPosition(), actuatorCommand_.getPosition(),
                            actuatorCommand_.hasLegacyPosition(), actuatorCommand_.getLegacyPosition());
  }
  bool hasPositionCommand() const override {
    return actuatorCommand_.hasPosition() || actuatorCommand_.hasLegacyPosition();
  }

 private:
  static double positionOrLegacy(bool present, const protocol::protos::types::HighResPosition& position,
                                 bool hasLegacy, float legacy) noexcept {
    if (present && position.hasOffset()) return NanoConversions::toRadiansOrNaN(position);
    return hasLegacy ? static_cast<double>(legacy) : kNaN;
  }
};

class NanoDebugFeedback final : public BaseNanoDebugFeedback {
 public:
  using BaseNanoDebugFeedback::BaseNanoDebugFeedback;
  // One new array per payload, a copy of exactly its bytes; an empty payload
  // appends one shared empty array.
  void getByteArraysInto(std::vector<ByteArray>& list) const override;
};

// Pin n of one bank: absent pin NaN, else its integer, else its float, else
// NaN. Inline, so that code holding the concrete view reads a bank without a
// call per pin.
class NanoIoBankFeedback final : public IoBoard::IoBankFeedback {
 public:
  explicit NanoIoBankFeedback(const protocol::protos::control::PinBank& bank) noexcept : bank_(bank) {}
  double getPin1() const override { return pinValue(bank_.hasPin1(), bank_.getPin1()); }
  double getPin2() const override { return pinValue(bank_.hasPin2(), bank_.getPin2()); }
  double getPin3() const override { return pinValue(bank_.hasPin3(), bank_.getPin3()); }
  double getPin4() const override { return pinValue(bank_.hasPin4(), bank_.getPin4()); }
  double getPin5() const override { return pinValue(bank_.hasPin5(), bank_.getPin5()); }
  double getPin6() const override { return pinValue(bank_.hasPin6(), bank_.getPin6()); }
  double getPin7() const override { return pinValue(bank_.hasPin7(), bank_.getPin7()); }
  double getPin8() const override { return pinValue(bank_.hasPin8(), bank_.getPin8()); }

 private:
  static double pinValue(bool present, const protocol::protos::control::PinValue& pin) noexcept {
    if (!present) return kNaN;
    if (pin.hasIntValue()) return static_cast<double>(pin.getIntValue());
    if (pin.hasFloatValue()) return static_cast<double>(pin.getFloatValue());
    return kNaN;
  }

  const protocol::protos::control::PinBank& bank_;
};

// The pin types and labels of one bank of the settings.
class NanoIoBankInfo final : public IoBoard::IoBankInfo {
 public:
  explicit NanoIoBankInfo(const NanoFeedback& owner, const protocol::protos::settings::PinBankConfig& bank) noexcept
      : owner_(owner), bank_(bank) {}
  std::string_view getPinLabel(int pin) const override;
  std::int32_t getPinType(int pin) const override;

 private:
  const NanoFeedback& owner_;
  const protocol::protos::settings::PinBankConfig& bank_;
};

// Banks a to f of the feedback's I/O data, and of the settings' pin configuration.
class NanoIoBoardFeedback final : public IoBoard::IoBoardFeedback, public IoBoard::IoBoardInfo {
 public:
  NanoIoBoardFeedback(const NanoFeedback& owner, const protocol::protos::control::IoData& io,
                      const protocol::protos::settings::IoConfig& config) noexcept;
  const NanoIoBankFeedback& getBankA() const override { return banks_[0]; }
  const NanoIoBankFeedback& getBankB() const override { return banks_[1]; }
  const NanoIoBankFeedback& getBankC() const override { return banks_[2]; }
  const NanoIoBankFeedback& getBankD() const override { return banks_[3]; }
  const NanoIoBankFeedback& getBankE() const override { return banks_[4]; }
  const NanoIoBankFeedback& getBankF() const override { return banks_[5]; }
  const IoBoard::IoBankInfo& getBankInfoA() const override { return infos_[0]; }
  const IoBoard::IoBankInfo& getBankInfoB() const override { return infos_[1]; }
  const IoBoard::IoBankInfo& getBankInfoC() const override { return infos_[2]; }
  const IoBoard::IoBankInfo& getBankInfoD() const override { return infos_[3]; }
  const IoBoard::IoBankInfo& getBankInfoE() const override { return infos_[4]; }
  const IoBoard::IoBankInfo& getBankInfoF() const override { return infos_[5]; }

 private:
  NanoIoBankFeedback banks_[6];
  NanoIoBankInfo infos_[6];
};

class NanoFeedback : public RootMessageWrapper, public virtual Feedback {
 public:
  using NanoLedFeedback = nano::NanoLedFeedback;
  using NanoDebugFeedback = nano::NanoDebugFeedback;

  // The line every unusable datagram is reported under, with its cause.
  static constexpr std::string_view kParseFailure = "Failed to parse at least one incoming message";

  // Decodes one frame (length prefix, sub-address header, root message) from
  // bytes[offset, offset + length) into the root message, after clearing it.
  // On success stores rxTime, resets the receive sequence number to -1 and
  // returns true; a malformed text or offsetless position among the decoded
  // fields is reported once per field for this view and the datagram kept.
  // A range outside the bytes, or malformed or truncated input, is reported
  // and gives false; the receive time and sequence number then stay, and the
  // root message holds what was decoded.
  bool parseFrom(std::int64_t rxTime, std::span<const std::byte> bytes, std::int64_t offset, std::int64_t length);
  bool parseFrom(std::int64_t rxTime, std::span<const std::byte> bytes) {
    return parseFrom(rxTime, bytes, 0, static_cast<std::int64_t>(bytes.size()));
  }

  // The file this view's datagrams come from (a log, as the tool shows
  // names), which each failure line then names: "<kParseFailure> (<file>:
  // <what failed>)"; empty for datagrams of the network.
  void setFailuresAbout(std::string file) { failuresAbout_ = std::move(file); }

  // The root message cleared, receive time 0, sequence number -1; the text cache stays.
  void clear() override;

  // The receive sequence number the group synchroniser keeps here.
  void setReceiveSequenceNumber(std::int64_t sequence) noexcept { rxSequence_ = sequence; }

  // Whether the datagram answers a poll that carried an echo: its echo part
  // holds both a transmit time and a sequence number.
  bool isResponseToFeedbackRequest() const;

  // The text of a string field of the decoded message through this view's
  // text cache (created on first use, kept for the view's life). Bytes that
  // are no UTF-8 read with U+FFFD for each malformed sequence, past the cache.
  std::string_view getCachedString(const wirelet::Utf8String& field) const;

  // The MAC address of a field: broadcast FF:FF:FF:FF:FF:FF when absent, and
  // when any of the upper 16 bits is set, which is reported once per view.
  vaxo::util::MacAddress macAddressOf(bool present, std::uint64_t value) const;

  // "NanoFeedback(repeatErrorTracker=..., rx_time=..., ...)".
  std::string toString() const;

  const NanoActuatorFeedback& getActuator() const override { return actuatorFbk_; }
  const NanoActuatorStateFeedback& getActuatorState() const override { return actuatorStateFbk_; }
  const NanoDebugFeedback& getDebug() const override { return debugFbk_; }
  const NanoGpsFeedback& getGps() const override { return gpsFbk_; }
  std::int64_t getHardwareReceiveTime() const override {
    return static_cast<std::int64_t>(getRootMessage().getRxTime());
  }
  std::int64_t getHardwareTransmitTime() const override {
    return static_cast<std::int64_t>(getRootMessage().getTxTime());
  }
  const NanoIoBoardFeedback& getIoBoard() const override { return ioBoardFbk_; }
  const NanoLedFeedback& getLed() const override { return ledFbk_; }
  const NanoLedFeedback& getLedCommand() const override { return ledCommand_; }
  const NanoMobileFeedback& getMobile() const override { return mobileFbk_; }
  const NanoMotorDriverFeedback& getMotorDriver() const override { return motorDriverFbk_; }
  std::int64_t getReceiveSequenceNumber() const override { return rxSequence_; }
  std::int64_t getReceiveTime() const override { return rxTime_; }
  vaxo::util::UniqueIdentifier getSenderId() const override;
  std::int64_t getSequenceNumber() const override {
    return static_cast<std::int64_t>(getRootMessage().getEcho().getSequenceNumber());
  }
  std::int64_t getTransmitTime() const override {
    return static_cast<std::int64_t>(getRootMessage().getEcho().getTxTime());
  }
  bool hasSenderId() const override;
  std::string_view getMalformation() const override;

  const IoBoard::IoBoardInfo& getIoBoardInfo() const { return ioBoardFbk_; }

 protected:
  // Over *root, or over a root message of its own when root is null.
  explicit NanoFeedback(RootMessage* root);

  // Prints message and cause once per distinct line.
  void report(std::string_view message, const std::exception& cause) const;

 private:
  // Tells of each malformed field of the decoded datagram that this view
  // has not told of before.
  void reportMalformedFields();

  mutable vaxo::util::RepeatErrorTracker repeatErrorTracker_;  // failures printed so far
  std::string failuresAbout_;     // the file the failures are of, if any
  std::int64_t rxTime_ = 0;       // receive time of the last successful decode
  std::int64_t rxSequence_ = -1;  // -1 after each decode; the group synchroniser's count
  protocol::ProtoDecoder decoder_;  // this view's frame decoder, reused for every datagram
  NanoActuatorFeedback actuatorFbk_;
  NanoMotorDriverFeedback motorDriverFbk_;
  NanoActuatorStateFeedback actuatorStateFbk_;
  NanoIoBoardFeedback ioBoardFbk_;
  NanoGpsFeedback gpsFbk_;
  NanoMobileFeedback mobileFbk_;
  NanoLedFeedback ledFbk_;
  NanoLedFeedback ledCommand_;
  NanoDebugFeedback debugFbk_;
  mutable std::unique_ptr<StringCache> stringCache_;  // from the first text on
  mutable bool invalidMacReported_ = false;
  std::uint32_t reportedMalformed_ = 0;  // one bit per kind of malformed field told of
};

}  // namespace vaxo::core::messages::nano
