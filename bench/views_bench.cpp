// Reading a full feedback datagram: our info view (decode the frame into
// its reused root message, then read every feedback value through the
// views) against libprotobuf's generated code for the same schemas (parse
// the same bytes into a reused message, then read the same values through
// its getters, with the same presence rules). Ours reads through the
// concrete views an info view hands out. "read" cases read an already
// decoded datagram; "decode_read" cases decode and read into a reused
// message (ParseFrom* clears it first, so neither side clears it again).

#include <benchmark/benchmark.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/reflection.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/messages/nano/nano_info.hpp"
#include "support/ratio_reporter.hpp"
#include "vaxo/protocol/protos/core/root_message.pb.h"

namespace {

namespace pb = google::protobuf;
namespace peer = peer::protocol::protos;
using vaxo::core::messages::nano::NanoInfo;

// Every singular field of the message and below it, with typical values.
class Filler {
 public:
  // Walks the message type by reflection, in the descriptor's field order, and calls itself for
  // sub-messages. The recursion ends only because the schema's nesting does: a type that contained
  // itself would never finish. Where a oneof occurs, setting a member clears the one set before
  // it, so its last declared member is what stays.
  void fill(pb::Message& m) {
    const pb::Descriptor& type = *m.GetDescriptor();
    const pb::Reflection& r = *m.GetReflection();
    for (int i = 0; i < type.field_count(); ++i) {
      const pb::FieldDescriptor& f = *type.field(i);
      // Repeated fields are left empty: the singular setters below are not allowed on them, and
      // protobuf aborts on such a call.
      if (f.is_repeated()) continue;
      switch (f.cpp_type()) {
        case pb::FieldDescriptor::CPPTYPE_INT32: r.SetInt32(&m, &f, small()); break;
        // The LL factor makes the product 64 bits wide: the largest, 100000 * 1000003 =
        // 100,000,300,000, would overflow 32 bits.
        case pb::FieldDescriptor::CPPTYPE_INT64: r.SetInt64(&m, &f, small() * 1000003LL); break;
        case pb::FieldDescriptor::CPPTYPE_UINT32: r.SetUInt32(&m, &f, static_cast<std::uint32_t>(small())); break;
        // Widened before the shift, since 100000 << 20 is 104,857,600,000. That is still far below
        // 2^53, so the value survives the later conversion to double exactly.
        case pb::FieldDescriptor::CPPTYPE_UINT64: r.SetUInt64(&m, &f, static_cast<std::uint64_t>(small()) << 20); break;
        case pb::FieldDescriptor::CPPTYPE_FLOAT: r.SetFloat(&m, &f, real()); break;
        case pb::FieldDescriptor::CPPTYPE_DOUBLE: r.SetDouble(&m, &f, real() * 1e-3); break;
        case pb::FieldDescriptor::CPPTYPE_BOOL: r.SetBool(&m, &f, true); break;
        case pb::FieldDescriptor::CPPTYPE_ENUM:
          // Chooses by position in the enum's list, not by number, so enums with gaps still get a
          // declared value. The remainder keeps the index below value_count().
          r.SetEnum(&m, &f, f.enum_type()->value(small() % f.enum_type()->value_count()));
          break;
        case pb::FieldDescriptor::CPPTYPE_STRING: r.SetString(&m, &f, "unit"); break;
        // MutableMessage creates the sub-message and marks it present, even if nothing inside it
        // is then set.
        case pb::FieldDescriptor::CPPTYPE_MESSAGE: fill(*r.MutableMessage(&m, &f)); break;
      }
    }
  }

 private:
  // Both ends are included and nothing is negative, so the casts to unsigned types in fill keep
  // the value.
  std::int32_t small() { return std::uniform_int_distribution<std::int32_t>(0, 100000)(random_); }
  float real() { return std::uniform_real_distribution<float>(-100.0f, 100.0f)(random_); }
  // A fixed seed gives the same values, and so the same datagram, on each run with the same
  // standard library.
  std::mt19937 random_{7};
};

// A module's feedback reply: identity, times, echo, feedback, command echo
// and module state, every field set.
std::string datagramPayload() {
  peer::core::RootMessage root;
  root.set_sender_id(0x123456);
  root.set_rx_time(1000);
  root.set_tx_time(2000);
  // One filler serves all four parts, so its random sequence runs on from one to the next. A new
  // one for each part would start the sequence again, and a feedback value mistaken for its
  // command could then look right in checkAgreement.
  Filler filler;
  filler.fill(*root.mutable_echo());
  filler.fill(*root.mutable_feedback());
  filler.fill(*root.mutable_command());
  filler.fill(*root.mutable_module_state());
  return root.SerializeAsString();
}

// Both readers hand every value, in one order, to a sink: the benchmarks
// sum them (so nothing is optimised away), the agreement check records
// them and compares them one by one.
struct Sum {
  template <class T>
  void operator()(T value) {
    // Flags count as 0 or 1. A single NaN makes the whole total NaN, which is harmless for timing
    // but useless for comparing the two sides.
    total += static_cast<double>(value);
  }
  double total = 0;
};

// Everything is stored as double, so that a flag, an integer or an enum ordinal on one side can be
// compared with whatever type the other side hands over for the same value.
struct Record {
  template <class T>
  void operator()(T value) {
    values.push_back(static_cast<double>(value));
  }
  std::vector<double> values;
};

// ---- ours: through the views, as code holding an info view reads ----

template <class Bank, class V>
void bank(const Bank& b, V& v) {
  // Pins go out in the order 1 to 8, which peerBank must follow.
  v(b.getPin1());
  v(b.getPin2());
  v(b.getPin3());
  v(b.getPin4());
  v(b.getPin5());
  v(b.getPin6());
  v(b.getPin7());
  v(b.getPin8());
}

// The order of the calls is the contract with readPeer: checkAgreement pairs values by position
// alone. A value added, removed or moved here needs the same change at the same place there.
template <class V>
void readOurs(const NanoInfo& view, V& v) {
  namespace enums = vaxo::core::messages::enums;
  const auto& a = view.getActuator();
  v(a.getAccelerometerX());
  v(a.getAccelerometerY());
  v(a.getAccelerometerZ());
  v(a.getActuatorTemperature());
  v(a.getAmbientTemperature());
  v(a.getDeflection());
  v(a.getDeflectionVelocity());
  v(a.getEffort());
  v(a.getEffortCommand());
  v(a.getForceX());
  v(a.getForceXCommand());
  v(a.getForceY());
  v(a.getForceYCommand());
  v(a.getForceZ());
  v(a.getForceZCommand());
  v(a.getGyroX());
  v(a.getGyroY());
  v(a.getGyroZ());
  v(a.getInnerEffortCommand());
  v(a.getMagnetometerX());
  v(a.getMagnetometerY());
  v(a.getMagnetometerZ());
  v(a.getMotorCurrent());
  v(a.getMotorPosition());
  v(a.getMotorTemperature());
  v(a.getMotorVelocity());
  v(a.getOrientationW());
  v(a.getOrientationX());
  v(a.getOrientationY());
  v(a.getOrientationZ());
  v(a.getPosition());
  v(a.getPositionCommand());
  v(a.getPressure());
  v(a.getProcessorTemperature());
  v(a.getPwmCommand());
  v(a.getTorqueX());
  v(a.getTorqueXCommand());
  v(a.getTorqueY());
  v(a.getTorqueYCommand());
  v(a.getTorqueZ());
  v(a.getTorqueZCommand());
  v(a.getVelocity());
  v(a.getVelocityCommand());
  v(a.getVoltage());
  v(a.getWindingCurrent());
  v(a.getWindingTemperature());
  // Presence flags follow the values as entries of their own, so a field that is absent but reads
  // as a plausible default still shows up as a difference.
  v(a.hasEffortCommand());
  v(a.hasForceXCommand());
  v(a.hasForceYCommand());
  v(a.hasForceZCommand());
  v(a.hasInnerEffortCommand());
  v(a.hasPositionCommand());
  v(a.hasPwmCommand());
  v(a.hasTorqueXCommand());
  v(a.hasTorqueYCommand());
  v(a.hasTorqueZCommand());
  v(a.hasVelocityCommand());
  const auto& md = view.getMotorDriver();
  v(md.getFocId());
  v(md.getFocIdCommand());
  v(md.getFocIq());
  v(md.getFocIqCommand());
  v(md.getFocVd());
  v(md.getFocVdCommand());
  v(md.getFocVq());
  v(md.getFocVqCommand());
  v(md.getHallState());
  v(md.getInnerFocIdCommand());
  v(md.getInnerFocIqCommand());
  v(md.getInnerFocVdCommand());
  v(md.getInnerFocVqCommand());
  v(md.getPhaseCurrentA());
  v(md.getPhaseCurrentB());
  v(md.getPhaseCurrentC());
  v(md.getPhaseDutyCycleA());
  v(md.getPhaseDutyCycleB());
  v(md.getPhaseDutyCycleC());
  v(md.getPhaseVoltageA());
  v(md.getPhaseVoltageB());
  v(md.getPhaseVoltageC());
  v(md.hasFocIdCommand());
  v(md.hasFocIqCommand());
  v(md.hasFocVdCommand());
  v(md.hasFocVqCommand());
  v(md.hasInnerFocIdCommand());
  v(md.hasInnerFocIqCommand());
  v(md.hasInnerFocVdCommand());
  v(md.hasInnerFocVqCommand());
  const auto& io = view.getIoBoard();
  bank(io.getBankA(), v);
  bank(io.getBankB(), v);
  bank(io.getBankC(), v);
  bank(io.getBankD(), v);
  bank(io.getBankE(), v);
  bank(io.getBankF(), v);
  const auto& gps = view.getGps();
  v(gps.getAltitude());
  v(gps.getHeading());
  v(gps.getHorizontalAccuracy());
  v(gps.getLatitude());
  v(gps.getLongitude());
  v(gps.getTimestamp());
  v(gps.getVerticalAccuracy());
  const auto& mobile = view.getMobile();
  v(mobile.getAltitude());
  v(mobile.getArOrientationW());
  v(mobile.getArOrientationX());
  v(mobile.getArOrientationY());
  v(mobile.getArOrientationZ());
  v(mobile.getArPositionX());
  v(mobile.getArPositionY());
  v(mobile.getArPositionZ());
  v(static_cast<double>(enums::ordinal(mobile.getArQuality())));
  v(mobile.getBatteryLevel());
  // The feedback colour comes first, then the commanded one; taking addresses lets one loop body
  // read both without copying.
  for (const auto* led : {&view.getLed(), &view.getLedCommand()}) {
    v(led->getAlpha());
    v(led->getBlue());
    v(led->getGreen());
    v(led->getRed());
    v(led->hasAlpha());
    v(led->isEnabled());
  }
  const auto& state = view.getActuatorState();
  // These ordinals are matched in readPeer by numbers worked out from the raw fields, with 0
  // standing for an unset field.
  v(enums::ordinal(state.getCommandLockState()));
  v(enums::ordinal(state.getDrivetrainState()));
  v(enums::ordinal(state.getEffortLimitState()));
  v(enums::ordinal(state.getMotionStopState()));
  v(enums::ordinal(state.getPositionLimitState()));
  v(enums::ordinal(state.getResetButtonState()));
  v(enums::ordinal(state.getTemperatureState()));
  v(enums::ordinal(state.getVelocityLimitState()));
  v(state.isNeedsReset());
  v(view.getSenderId().toLong());
  v(view.getHardwareReceiveTime());
  v(view.getHardwareTransmitTime());
  v(view.getSequenceNumber());
  v(view.getTransmitTime());
}

// ---- the peer: libprotobuf's getters, the same values by the same rules ----

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Turns whole revolutions into radians. The agreement check is exact, so a constant with fewer
// digits would show up as a mismatch.
constexpr double kTwoPi = 6.283185307179586;

// The high-resolution value wins, but only if its offset is set; revolutions alone do not count.
// Otherwise the legacy float is used, and with neither the result is NaN. An offset of 0.5 with 2
// revolutions gives 0.5 + 2 * 6.2832, about 13.066.
double position(bool has, const peer::types::HighResPosition& p, bool hasLegacy, float legacy) {
  if (has && p.has_offset()) return static_cast<double>(p.offset()) + (p.has_revolutions() ? static_cast<double>(p.revolutions()) * kTwoPi : 0.0);
  return hasLegacy ? static_cast<double>(legacy) : kNaN;
}

// An integer value is preferred to a float one. A pin that is absent, or present with neither kind
// set, reads as NaN.
double pin(bool has, const peer::control::PinValue& p) {
  if (!has) return kNaN;
  if (p.has_int_value()) return static_cast<double>(p.int_value());
  return p.has_float_value() ? static_cast<double>(p.float_value()) : kNaN;
}

// Presence is passed beside the pin because the getter of an unset sub-message returns a default
// instance, which by itself does not tell absent from empty.
template <class V>
void peerBank(const peer::control::PinBank& b, V& v) {
  v(pin(b.has_pin1(), b.pin1()));
  v(pin(b.has_pin2(), b.pin2()));
  v(pin(b.has_pin3(), b.pin3()));
  v(pin(b.has_pin4(), b.pin4()));
  v(pin(b.has_pin5(), b.pin5()));
  v(pin(b.has_pin6(), b.pin6()));
  v(pin(b.has_pin7(), b.pin7()));
  v(pin(b.has_pin8(), b.pin8()));
}

// Adds three values, in x, y, z order, with no presence check: an unset component yields the
// schema's default.
template <class V>
void vector3(const peer::types::Vector3& xyz, V& v) {
  v(xyz.x());
  v(xyz.y());
  v(xyz.z());
}

// Gathers from the feedback, command, module state and echo parts what the views offer as one flat
// set, in the order readOurs uses. Fields read without a has_ test rely on the schema's default
// when unset; the others spell out NaN or 0.
template <class V>
void readPeer(const peer::core::RootMessage& root, V& v) {
  // Binding references through unset sub-messages is fine: protobuf getters then return a default
  // instance, never null, so the chains below need no checks.
  const auto& f = root.feedback();
  const auto& a = f.actuator_feedback();
  const auto& c = root.command().actuator_command();
  const auto& cw = root.command().wrench();
  vector3(f.accel(), v);
  v(a.actuator_temperature());
  v(f.ambient_temperature());
  v(a.deflection());
  v(a.deflection_velocity());
  v(a.effort());
  v(c.effort());
  // Measured and commanded force alternate axis by axis, as in readOurs, so vector3 cannot be used
  // here or for the torques.
  v(f.wrench().force().x());
  v(cw.force().x());
  v(f.wrench().force().y());
  v(cw.force().y());
  v(f.wrench().force().z());
  v(cw.force().z());
  vector3(f.gyro(), v);
  v(c.inner_effort());
  vector3(f.compass(), v);
  v(a.motor_current());
  // Motor position has no legacy field to fall back on, hence the false and 0.
  v(a.has_motor_position() ? position(true, a.motor_position(), false, 0) : kNaN);
  v(a.motor_temperature());
  v(a.motor_velocity());
  v(f.orientation().w());
  v(f.orientation().x());
  v(f.orientation().y());
  v(f.orientation().z());
  v(position(a.has_position(), a.position(), a.has_legacy_position(), a.legacy_position()));
  v(position(c.has_position(), c.position(), c.has_legacy_position(), c.legacy_position()));
  v(f.extended().pressure());
  v(f.processor_temperature());
  v(c.pwm());
  v(f.wrench().torque().x());
  v(cw.torque().x());
  v(f.wrench().torque().y());
  v(cw.torque().y());
  v(f.wrench().torque().z());
  v(cw.torque().z());
  v(a.velocity());
  v(c.velocity());
  v(f.voltage());
  v(a.winding_current());
  v(a.winding_temperature());
  v(c.has_effort());
  v(cw.force().has_x());
  v(cw.force().has_y());
  v(cw.force().has_z());
  v(c.has_inner_effort());
  // Either encoding makes the command present. This is looser than position(), which needs an
  // offset: a command with only revolutions set counts as present here, yet its value is NaN.
  v(c.has_position() || c.has_legacy_position());
  v(c.has_pwm());
  v(cw.torque().has_x());
  v(cw.torque().has_y());
  v(cw.torque().has_z());
  v(c.has_velocity());
  const auto& mf = f.motor_driver_feedback();
  const auto& mc = root.command().motor_driver_command();
  v(mf.foc_id());
  v(mc.foc_id());
  v(mf.foc_iq());
  v(mc.foc_iq());
  v(mf.foc_vd());
  v(mc.foc_vd());
  v(mf.foc_vq());
  v(mc.foc_vq());
  // The cast gives both branches the type double, so that an unset hall state can be NaN instead
  // of a number that might be a real reading.
  v(mf.has_hall_state() ? static_cast<double>(mf.hall_state()) : kNaN);
  v(mc.inner_foc_id());
  v(mc.inner_foc_iq());
  v(mc.inner_foc_vd());
  v(mc.inner_foc_vq());
  v(mf.phase_current_a());
  v(mf.phase_current_b());
  v(mf.phase_current_c());
  v(mf.phase_duty_cycle_a());
  v(mf.phase_duty_cycle_b());
  v(mf.phase_duty_cycle_c());
  v(mf.phase_voltage_a());
  v(mf.phase_voltage_b());
  v(mf.phase_voltage_c());
  v(mc.has_foc_id());
  v(mc.has_foc_iq());
  v(mc.has_foc_vd());
  v(mc.has_foc_vq());
  v(mc.has_inner_foc_id());
  v(mc.has_inner_foc_iq());
  v(mc.has_inner_foc_vd());
  v(mc.has_inner_foc_vq());
  const auto& io = f.io_feedback();
  peerBank(io.a(), v);
  peerBank(io.b(), v);
  peerBank(io.c(), v);
  peerBank(io.d(), v);
  peerBank(io.e(), v);
  peerBank(io.f(), v);
  const auto& g = f.gps();
  v(g.altitude());
  v(g.heading());
  v(g.horizontal_accuracy());
  v(g.latitude());
  v(g.longitude());
  // An integer timestamp of 2,500,000 becomes 2.5. Dividing by 1e6 instead can round the last bit
  // differently, and the comparison allows no tolerance.
  v(g.has_timestamp() ? static_cast<double>(g.timestamp()) * 0.000001 : kNaN);
  v(g.vertical_accuracy());
  const auto& m = f.mobile_feedback();
  v(m.altitude());
  v(m.ar_orientation().w());
  v(m.ar_orientation().x());
  v(m.ar_orientation().y());
  v(m.ar_orientation().z());
  vector3(m.ar_position(), v);
  // Unlike the module states below, the number is passed on without adding one, so unset and a set
  // value of 0 both read as 0.
  v(m.has_ar_quality() ? m.ar_quality() : 0);
  v(m.battery());
  for (const auto* led : {&f.led(), &root.command().led()}) {
    // Channels go alpha, blue, green, red, the alphabetical order of the view's getters.
    v(static_cast<std::int32_t>(led->a()));
    v(static_cast<std::int32_t>(led->b()));
    v(static_cast<std::int32_t>(led->g()));
    v(static_cast<std::int32_t>(led->r()));
    v(led->has_a());
    // Any one colour channel marks the LED as enabled; alpha alone does not.
    v(led->has_r() || led->has_g() || led->has_b());
  }
  const auto& s = root.module_state();
  // Set values move up by one to leave 0 for "unset": a raw 0 becomes 1 and a raw 2 becomes 3.
  v(s.has_command_lifetime() ? s.command_lifetime() + 1 : 0);
  v(s.has_drivetrain() ? s.drivetrain() + 1 : 0);
  v(s.has_effort_limits() ? s.effort_limits() + 1 : 0);
  v(s.has_m_stop() ? s.m_stop() + 1 : 0);
  v(s.has_position_limits() ? s.position_limits() + 1 : 0);
  // The button is a bool and does not follow the plus-one rule: pressed gives 1, not pressed 2,
  // unset 0. Adding one to the bool would swap the first two.
  v(s.has_reset_button_pressed() ? (s.reset_button_pressed() ? 1 : 2) : 0);
  v(s.has_temperature() ? s.temperature() + 1 : 0);
  v(s.has_velocity_limits() ? s.velocity_limits() + 1 : 0);
  v(s.needs_reset());
  v(static_cast<std::int64_t>(root.sender_id()));
  v(static_cast<std::int64_t>(root.rx_time()));
  v(static_cast<std::int64_t>(root.tx_time()));
  v(static_cast<std::int64_t>(root.echo().sequence_number()));
  v(static_cast<std::int64_t>(root.echo().tx_time()));
}

// The sink's type is a template argument, so neither side pays for an indirect call per value.
double sumOurs(const NanoInfo& view) {
  Sum sum;
  readOurs(view, sum);
  return sum.total;
}

double sumPeer(const peer::core::RootMessage& root) {
  Sum sum;
  readPeer(root, sum);
  return sum.total;
}

// ---- cases ----

struct Inputs {
  // Must stay declared before frame: members are initialised in declaration order, and frame's
  // initialiser reads this one.
  std::string payload = datagramPayload();
  std::vector<std::byte> frame = [this] {
    std::vector<std::byte> out(payload.size() + 2);
    // The frame starts with the payload length in two bytes, high byte first: 300 bytes would give
    // 0x01 0x2C. The payload must therefore stay below 65,536 bytes.
    out[0] = static_cast<std::byte>(payload.size() >> 8);
    out[1] = static_cast<std::byte>(payload.size() & 0xFF);
    for (std::size_t i = 0; i < payload.size(); ++i) out[i + 2] = static_cast<std::byte>(payload[i]);
    return out;
  }();
};

// Built once, on the first call; later calls cost only the check of the static's guard.
const Inputs& inputs() {
  static const Inputs in;
  return in;
}

void decodeReadOurs(benchmark::State& state) {
  // Lives outside the loop so that its message is reused from one pass to the next, as the peer's
  // is.
  NanoInfo view;
  for (auto _ : state) {
    if (!view.parseFrom(1, inputs().frame)) state.SkipWithError("not decoded");
    benchmark::DoNotOptimize(sumOurs(view));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(inputs().frame.size()));
}

void decodeReadPeer(benchmark::State& state) {
  peer::core::RootMessage root;
  for (auto _ : state) {
    if (!root.ParseFromString(inputs().payload)) state.SkipWithError("not parsed");
    benchmark::DoNotOptimize(sumPeer(root));
  }
  // Counts the frame, two bytes longer than the payload parsed here, so that equal times per
  // datagram give equal byte rates on both sides.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(inputs().frame.size()));
}

void readOnlyOurs(benchmark::State& state) {
  NanoInfo view;
  // Decoded once, before timing starts, so the loop measures only the getters and the sum.
  if (!view.parseFrom(1, inputs().frame)) state.SkipWithError("not decoded");
  for (auto _ : state) benchmark::DoNotOptimize(sumOurs(view));
}

void readOnlyPeer(benchmark::State& state) {
  peer::core::RootMessage root;
  if (!root.ParseFromString(inputs().payload)) state.SkipWithError("not parsed");
  for (auto _ : state) benchmark::DoNotOptimize(sumPeer(root));
}

// Both sides read the same values from the same bytes, value by value: a
// sum would let one NaN on each side hide every other difference.
void checkAgreement(benchmark::State& state) {
  NanoInfo view;
  peer::core::RootMessage root;
  if (!view.parseFrom(1, inputs().frame) || !root.ParseFromString(inputs().payload)) {
    state.SkipWithError("not decoded");
    return;
  }
  Record ours;
  Record theirs;
  readOurs(view, ours);
  readPeer(root, theirs);
  // Checked before the loop, which indexes both lists by the length of ours. One value missing on
  // a side would also shift the later pairs and report a misleading difference.
  if (ours.values.size() != theirs.values.size()) {
    state.SkipWithError("the readers read different numbers of values");
    return;
  }
  int unset = 0;
  for (std::size_t i = 0; i < ours.values.size(); ++i) {
    const double o = ours.values[i];
    const double t = theirs.values[i];
    // NaN is not equal to itself, so a pair unset on both sides needs its own test. NaN on one
    // side only falls through to the next branch, where !(o == t) is true.
    if (std::isnan(o) && std::isnan(t)) {
      ++unset;
    } else if (!(o == t)) {
      // The index counts sink calls from 0, so value 3 is the actuator temperature, after the
      // three accelerometer axes. Seventeen digits are enough to tell any two different doubles
      // apart.
      std::fprintf(stderr, "value %zu: ours %.17g, peer %.17g\n", i, o, t);
      state.SkipWithError("the readers disagree");
      return;
    }
  }
  // Nothing here is worth timing, but the library expects a benchmark to run its state loop to the
  // end.
  for (auto _ : state) benchmark::DoNotOptimize(unset);
  state.counters["values"] = static_cast<double>(ours.values.size());
  // Shows how many pairs agreed only by both being NaN; a high number means the check compared few
  // real values.
  state.counters["unset_on_both"] = unset;
}

// Registered first and so run first: in a full run a disagreement shows before any timing, and
// inputs() is already built when the timed loops start.
BENCHMARK(checkAgreement);
BENCHMARK(decodeReadOurs)->Name("feedback/decode_read/ours");
BENCHMARK(decodeReadPeer)->Name("feedback/decode_read/peer");
BENCHMARK(readOnlyOurs)->Name("feedback/read/ours");
BENCHMARK(readOnlyPeer)->Name("feedback/read/peer");

}  // namespace

int main(int argc, char** argv) { return vaxo::bench::runWithRatios(argc, argv); }
