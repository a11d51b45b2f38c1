/*
 * Decodes datagrams into one root message and reads them through part views that the constructor
 * ties to fixed parts of it. parseFrom clears and refills that same message, so the views are not
 * rebuilt for each datagram; it then looks for fields that decoded but cannot be used as they are.
 * Text getters go through getCachedString, which leads malformed bytes around the cache. The error
 * tracker, the marks for reports already made and the cache last longer than a datagram and belong
 * to the one feedback object.
 */
#include "core/messages/nano/nano_feedback.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <typeinfo>

#include "core/messages/nano/nano_conversions.hpp"
#include "util/errors.hpp"
#include "util/report.hpp"
#include "wirelet/utf8.hpp"

namespace vaxo::core::messages::nano {
namespace {

using protocol::protos::control::PinBank;
using protocol::protos::settings::PinBankConfig;
using protocol::protos::types::HighResPosition;

// Lies above the 48 bits of a MAC address, so combining the two by OR loses no address bit:
// 0x112233445566 becomes 0x7A112233445566.
constexpr std::int64_t kMacMarker = std::int64_t{0x7A} << 48;

// A position that was not sent is fine; only one that is present without its offset counts as
// malformed.
bool lacksOffset(bool present, const HighResPosition& position) noexcept { return present && !position.hasOffset(); }

bool isText(const wirelet::Utf8String& field) noexcept {
  // A field that already holds text, or holds no bytes at all, has nothing left to check; only raw
  // bytes are validated.
  if (field.hasText() || !field.hasBytes()) return true;
  return wirelet::Utf8::isWellFormed(field.bytes());
}

// The fields a datagram may carry in a form no reader can use as it is; the
// view keeps the datagram, reads them with a placeholder and tells of each
// field once. Positions first, then texts, in the order reportMalformedFields
// checks them.
constexpr unsigned kFirstTextField = 3;

// Whole literals, so that telling allocates nothing.
constexpr std::string_view kMalformedLines[] = {
    "Kept an incoming message with a malformed field ("
    "feedback.actuator_feedback.motor_position: missing offset in high res position, read as NaN)\n",
    "Kept an incoming message with a malformed field ("
    "settings.actuator.min_position: missing offset in high res position, read as NaN)\n",
    "Kept an incoming message with a malformed field ("
    "settings.actuator.max_position: missing offset in high res position, read as NaN)\n",
    "Kept an incoming message with a malformed field (settings.name.name: Invalid UTF-8, read with U+FFFD)\n",
    "Kept an incoming message with a malformed field (settings.name.family: Invalid UTF-8, read with U+FFFD)\n",
    "Kept an incoming message with a malformed field (hardware_info.serial_number: Invalid UTF-8, read with U+FFFD)\n",
    "Kept an incoming message with a malformed field (hardware_info.electrical_type: Invalid UTF-8, read with U+FFFD)\n",
    "Kept an incoming message with a malformed field (hardware_info.electrical_revision: Invalid UTF-8, read with U+FFFD)\n",
    "Kept an incoming message with a malformed field (hardware_info.mechanical_type: Invalid UTF-8, read with U+FFFD)\n",
    "Kept an incoming message with a malformed field (hardware_info.mechanical_revision: Invalid UTF-8, read with U+FFFD)\n",
    "Kept an incoming message with a malformed field (firmware_info.revision: Invalid UTF-8, read with U+FFFD)\n",
    "Kept an incoming message with a malformed field (firmware_info.type: Invalid UTF-8, read with U+FFFD)\n",
    "Kept an incoming message with a malformed field (firmware_info.application_hash: Invalid UTF-8, read with U+FFFD)\n",
    "Kept an incoming message with a malformed field (firmware_info.bootloader_hash: Invalid UTF-8, read with U+FFFD)\n",
    "Kept an incoming message with a malformed field (debug.unit1: Invalid UTF-8, read with U+FFFD)\n",
    "Kept an incoming message with a malformed field (debug.unit2: Invalid UTF-8, read with U+FFFD)\n",
    "Kept an incoming message with a malformed field (debug.unit3: Invalid UTF-8, read with U+FFFD)\n",
    "Kept an incoming message with a malformed field (debug.unit4: Invalid UTF-8, read with U+FFFD)\n",
    "Kept an incoming message with a malformed field (debug.unit5: Invalid UTF-8, read with U+FFFD)\n",
    "Kept an incoming message with a malformed field (debug.unit6: Invalid UTF-8, read with U+FFFD)\n",
    "Kept an incoming message with a malformed field (debug.unit7: Invalid UTF-8, read with U+FFFD)\n",
    "Kept an incoming message with a malformed field (debug.unit8: Invalid UTF-8, read with U+FFFD)\n",
    "Kept an incoming message with a malformed field (debug.unit9: Invalid UTF-8, read with U+FFFD)\n",
};

// There are 23 lines now. Shifting a 32-bit one by 32 or more is undefined, so a 33rd line needs a
// wider mask first.
static_assert(std::size(kMalformedLines) <= 32, "one bit per field in NanoFeedback::reportedMalformed_");

// The object's type and a number of its own, as a debugging text.
template <class T>
std::string identity(const T& object, std::string_view type) {
  // The number is the object's address in hexadecimal: it tells live objects of one type apart but
  // means nothing in another run.
  return fmt::format("{}@{:x}", type, reinterpret_cast<std::uintptr_t>(&object));
}

}  // namespace

// --- part views -------------------------------------------------------------

void NanoDebugFeedback::getByteArraysInto(std::vector<ByteArray>& list) const {
  // One shared array stands for every empty payload, so an empty payload costs no allocation; its
  // contents are const, so no holder can change it for the others.
  static const ByteArray kEmpty = std::make_shared<const std::vector<std::byte>>();
  // Replaces the caller's list but keeps its capacity, so a list that is reused from call to call
  // seldom has to grow.
  list.clear();
  const wirelet::RepeatedBytes& payloads = debug_.getBytesPayloads();
  for (std::int32_t i = 0; i < payloads.length(); ++i) {
    const auto bytes = payloads.get(i).asBytes();
    // Other payloads are copied, so an array the caller holds outlives the next parseFrom, which
    // overwrites the message.
    list.push_back(bytes.empty() ? kEmpty : std::make_shared<const std::vector<std::byte>>(bytes.begin(), bytes.end()));
  }
}

std::string_view NanoIoBankInfo::getPinLabel(int pin) const {
  static constexpr const wirelet::Utf8String& (PinBankConfig::*kLabels[])() const noexcept = {
      &PinBankConfig::getPin1Label, &PinBankConfig::getPin2Label, &PinBankConfig::getPin3Label,
      &PinBankConfig::getPin4Label, &PinBankConfig::getPin5Label, &PinBankConfig::getPin6Label,
      &PinBankConfig::getPin7Label, &PinBankConfig::getPin8Label};
  // Must come before the table access, which has no bounds check. A pin outside 1 to 8 has an
  // empty label.
  if (pin < 1 || pin > 8) return {};
  return owner_.getCachedString((bank_.*kLabels[pin - 1])());
}

std::int32_t NanoIoBankInfo::getPinType(int pin) const {
  static constexpr std::int32_t (PinBankConfig::*kTypes[])() const noexcept = {
      &PinBankConfig::getPin1, &PinBankConfig::getPin2, &PinBankConfig::getPin3, &PinBankConfig::getPin4,
      &PinBankConfig::getPin5, &PinBankConfig::getPin6, &PinBankConfig::getPin7, &PinBankConfig::getPin8};
  // A pin outside 1 to 8 reads as 0, which the caller cannot tell from a type that is itself 0.
  if (pin < 1 || pin > 8) return 0;
  return (bank_.*kTypes[pin - 1])();
}

// Joins two sources for each bank: pin values from the feedback, labels and types from the
// settings. Both lists run from a to f and must stay in step, because a bank is known by its place
// alone. The infos also take the owner, since they read labels through its string cache.
NanoIoBoardFeedback::NanoIoBoardFeedback(const NanoFeedback& owner, const protocol::protos::control::IoData& io,
                                         const protocol::protos::settings::IoConfig& config) noexcept
    : banks_{NanoIoBankFeedback(io.getA()), NanoIoBankFeedback(io.getB()), NanoIoBankFeedback(io.getC()),
             NanoIoBankFeedback(io.getD()), NanoIoBankFeedback(io.getE()), NanoIoBankFeedback(io.getF())},
      infos_{NanoIoBankInfo(owner, config.getA()), NanoIoBankInfo(owner, config.getB()),
             NanoIoBankInfo(owner, config.getC()), NanoIoBankInfo(owner, config.getD()),
             NanoIoBankInfo(owner, config.getE()), NanoIoBankInfo(owner, config.getF())} {}

// --- the feedback view --------------------------------------------------------

NanoFeedback::NanoFeedback(RootMessage* wrapped)
    : RootMessageWrapper(wrapped),
      actuatorFbk_(root().getFeedback().getActuatorFeedback(), root().getCommand().getActuatorCommand(), root().getFeedback(),
                   root().getFeedback().getExtended(), root().getFeedback().getWrench(), root().getCommand().getWrench()),
      motorDriverFbk_(root().getCommand().getMotorDriverCommand(), root().getFeedback().getMotorDriverFeedback()),
      actuatorStateFbk_(root().getModuleState()),
      ioBoardFbk_(*this, root().getFeedback().getIoFeedback(), root().getSettings().getIoConfig()),
      gpsFbk_(root().getFeedback().getGps()),
      mobileFbk_(root().getFeedback().getMobileFeedback()),
      ledFbk_(root().getFeedback().getLed()),
      ledCommand_(root().getCommand().getLed()),
      debugFbk_(*this, root().getDebug()) {}

// Returns false when decoding fails. rxTime_ and rxSequence_ then keep their earlier values
// although the message has already been cleared, so after a false result the two no longer
// describe the same datagram.
bool NanoFeedback::parseFrom(std::int64_t rxTime, std::span<const std::byte> bytes, std::int64_t offset,
                             std::int64_t length) {
  RootMessage& root = getRootMessage();
  try {
    // Merging adds to what is already there; without this, fields of the previous datagram that
    // the new one lacks would live on.
    root.clear();
    decoder_.mergeDelimitedFrom(bytes, offset, length, root);
  } catch (const std::exception& error) {
    // A decoding error ends here as a report and a false result, so a receive loop can go on with
    // the next datagram.
    report(kParseFailure, error);
    return false;
  }
  // Runs after the decoding and outside its try block: a malformed field is told of but does not
  // turn the result into false.
  reportMalformedFields();
  rxTime_ = rxTime;
  // Keeps the previous datagram's sequence number from being taken for this one's.
  rxSequence_ = -1;
  return true;
}

// Resets the message and its receive data but leaves the marks for reports already made and the
// string cache, so clearing the view does not cause old reports to be printed again.
void NanoFeedback::clear() {
  RootMessageWrapper::clear();
  rxTime_ = 0;
  rxSequence_ = -1;
}

void NanoFeedback::report(std::string_view message, const std::exception& cause) const {
  repeatErrorTracker_.println(message, cause, failuresAbout_);
}

// Every value of a decoded datagram reads soundly: a malformed text with
// U+FFFD, a position without offset as NaN.
std::string_view NanoFeedback::getMalformation() const { return {}; }

// Builds a list of positions and a list of texts in the order of kMalformedLines, so one index
// selects both the line to print and the bit to remember. The first text has index 3,
// settings.name.name, and the last has 3 + 19 = 22, debug.unit9.
void NanoFeedback::reportMalformedFields() {
  const RootMessage& root = getRootMessage();
  const auto& actuatorFeedback = root.getFeedback().getActuatorFeedback();
  const auto& actuator = root.getSettings().getActuator();
  const auto& name = root.getSettings().getName();
  const auto& hardware = root.getHardwareInfo();
  const auto& firmware = root.getFirmwareInfo();
  const auto& debug = root.getDebug();
  // The presence flag goes along with each position because an absent one has no offset either and
  // would otherwise be reported.
  const bool positions[] = {lacksOffset(actuatorFeedback.hasMotorPosition(), actuatorFeedback.getMotorPosition()),
                            lacksOffset(actuator.hasMinPosition(), actuator.getMinPosition()),
                            lacksOffset(actuator.hasMaxPosition(), actuator.getMaxPosition())};
  const wirelet::Utf8String* texts[] = {
      &name.getName(), &name.getFamily(), &hardware.getSerialNumber(), &hardware.getElectricalType(),
      &hardware.getElectricalRevision(), &hardware.getMechanicalType(), &hardware.getMechanicalRevision(),
      &firmware.getRevision(), &firmware.getType(), &firmware.getApplicationHash(), &firmware.getBootloaderHash(),
      &debug.getUnit1(), &debug.getUnit2(), &debug.getUnit3(), &debug.getUnit4(), &debug.getUnit5(),
      &debug.getUnit6(), &debug.getUnit7(), &debug.getUnit8(), &debug.getUnit9()};
  static_assert(std::size(positions) == kFirstTextField);
  // Catches an entry added to one list and not the other. It cannot catch two entries in a
  // different order, which would print the wrong field name.
  static_assert(std::size(positions) + std::size(texts) == std::size(kMalformedLines));
  const auto reportOnce = [this](unsigned field) {
    const std::uint32_t bit = std::uint32_t{1} << field;
    if ((reportedMalformed_ & bit) != 0) return;
    // Set for the life of the object and not per datagram: if debug.unit1 is malformed in a
    // thousand datagrams, its line is printed once.
    reportedMalformed_ |= bit;
    vaxo::util::report::err(kMalformedLines[field]);
  };
  for (unsigned i = 0; i < std::size(positions); ++i) {
    if (positions[i]) reportOnce(i);
  }
  for (unsigned i = 0; i < std::size(texts); ++i) {
    if (!isText(*texts[i])) reportOnce(kFirstTextField + i);
  }
}

bool NanoFeedback::isResponseToFeedbackRequest() const {
  const RootMessage& root = getRootMessage();
  // Presence alone decides, so a transmit time or sequence number of 0 still counts; an echo with
  // just one of the two does not.
  return root.hasEcho() && root.getEcho().hasTxTime() && root.getEcho().hasSequenceNumber();
}

std::string_view NanoFeedback::getCachedString(const wirelet::Utf8String& field) const {
  // Made at the first text read, so a view whose texts are never read has no cache. This const
  // method changes it, so reads of texts must not run on several threads at once.
  if (!stringCache_) stringCache_ = std::make_unique<StringCache>();
  // Malformed bytes never reach the strict cache: they read with U+FFFD (and
  // parseFrom has told of them), with no failure to throw per datagram.
  if (!isText(field)) return field.getString();
  // Whatever the cache still refuses is reported, and the field's own text is returned, so the
  // refusal does not throw out of a getter.
  try {
    return stringCache_->getCached(field);
  } catch (const vaxo::util::IllegalArgumentError& error) {
    report(kParseFailure, error);
    return field.getString();
  }
}

vaxo::util::MacAddress NanoFeedback::macAddressOf(bool present, std::uint64_t value) const {
  // All 48 address bits set. It stands for an absent address as well as an invalid one, so the
  // caller cannot tell these two cases apart by the result.
  constexpr auto kBroadcast = static_cast<std::int64_t>(0xFFFFFFFFFFFFULL);
  if (!present) return vaxo::util::MacAddress(kBroadcast);
  // An address fills the lower 48 bits, so anything above them is invalid: 0x1000000000000 shifts
  // down to 1 and is refused, 0xFFFFFFFFFFFF shifts down to 0 and passes.
  if ((value >> 48) != 0) {
    // One flag for the whole object: after the first invalid address, later ones are replaced
    // without a line, whichever field they come from.
    if (!invalidMacReported_) {
      invalidMacReported_ = true;
      vaxo::util::report::err("Received invalid mac address. Expected upper 2 bytes to be zero.\n");
    }
    return vaxo::util::MacAddress(kBroadcast);
  }
  return vaxo::util::MacAddress(static_cast<std::int64_t>(value));
}

bool NanoFeedback::hasSenderId() const {
  const RootMessage& root = getRootMessage();
  // Must name the same two sources as getSenderId, or that method could return its 0 while this
  // one answers true.
  return root.hasSenderId() || root.getEthernetInfo().hasMacAddress();
}

vaxo::util::UniqueIdentifier NanoFeedback::getSenderId() const {
  const RootMessage& root = getRootMessage();
  // An id that was sent takes precedence; the MAC address serves only when there is none.
  if (root.hasSenderId()) return vaxo::util::UniqueIdentifier(static_cast<std::int64_t>(root.getSenderId()));
  const auto& ethernet = root.getEthernetInfo();
  if (ethernet.hasMacAddress()) {
    return vaxo::util::UniqueIdentifier(static_cast<std::int64_t>(ethernet.getMacAddress()) | kMacMarker);
  }
  // Also what a sent id of 0 gives; hasSenderId tells the two apart.
  return vaxo::util::UniqueIdentifier(0);
}

// Describes the object and not the datagram: apart from the receive time and sequence number it
// prints types and addresses. The cache shows as null until a text has been read.
std::string NanoFeedback::toString() const {
  return fmt::format(
      "NanoFeedback(repeatErrorTracker={}, rx_time={}, rx_sequence={}, decoder={}, actuatorFbk={}, "
      "motorDriverFbk={}, actuatorStateFbk={}, ioBoardFbk={}, gpsFbk={}, mobileFbk={}, ledFbk={}, ledCommand={}, "
      "debugFbk={}, stringCache={})",
      identity(repeatErrorTracker_, "vaxo::util::RepeatErrorTracker"), rxTime_, rxSequence_,
      identity(decoder_, "vaxo::protocol::ProtoDecoder"),
      identity(actuatorFbk_, "vaxo::core::messages::nano::NanoActuatorFeedback"),
      identity(motorDriverFbk_, "vaxo::core::messages::nano::NanoMotorDriverFeedback"),
      identity(actuatorStateFbk_, "vaxo::core::messages::nano::NanoActuatorStateFeedback"),
      identity(ioBoardFbk_, "vaxo::core::messages::nano::NanoIoBoardFeedback"),
      identity(gpsFbk_, "vaxo::core::messages::nano::NanoGpsFeedback"),
      identity(mobileFbk_, "vaxo::core::messages::nano::NanoMobileFeedback"),
      identity(ledFbk_, "vaxo::core::messages::nano::NanoLedFeedback"),
      identity(ledCommand_, "vaxo::core::messages::nano::NanoLedFeedback"),
      identity(debugFbk_, "vaxo::core::messages::nano::NanoDebugFeedback"),
      stringCache_ ? identity(*stringCache_, "vaxo::core::messages::nano::StringCache") : std::string("null"));
}

}  // namespace vaxo::core::messages::nano
