// Reading a full feedback datagram: our info view (decode the frame into
// its reused root message, then read every feedback value through the
// views) against libprotobuf's generated code for the same schemas (parse
// the same bytes into a reused message, then read the same values through
// its getters, with the same presence rules). Ours reads through the
// concrete views an info view hands out. "read" cases read an already
// decoded datagram; "decode_read" cases decode and read. Both sides sum the
// values so that nothing is optimised away.

#include <benchmark/benchmark.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/reflection.h>

#include <cmath>
#include <cstddef>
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
  void fill(pb::Message& m) {
    const pb::Descriptor& type = *m.GetDescriptor();
    const pb::Reflection& r = *m.GetReflection();
    for (int i = 0; i < type.field_count(); ++i) {
      const pb::FieldDescriptor& f = *type.field(i);
      if (f.is_repeated()) continue;
      switch (f.cpp_type()) {
        case pb::FieldDescriptor::CPPTYPE_INT32: r.SetInt32(&m, &f, small()); break;
        case pb::FieldDescriptor::CPPTYPE_INT64: r.SetInt64(&m, &f, small() * 1000003LL); break;
        case pb::FieldDescriptor::CPPTYPE_UINT32: r.SetUInt32(&m, &f, static_cast<std::uint32_t>(small())); break;
        case pb::FieldDescriptor::CPPTYPE_UINT64: r.SetUInt64(&m, &f, static_cast<std::uint64_t>(small()) << 20); break;
        case pb::FieldDescriptor::CPPTYPE_FLOAT: r.SetFloat(&m, &f, real()); break;
        case pb::FieldDescriptor::CPPTYPE_DOUBLE: r.SetDouble(&m, &f, real() * 1e-3); break;
        case pb::FieldDescriptor::CPPTYPE_BOOL: r.SetBool(&m, &f, true); break;
        case pb::FieldDescriptor::CPPTYPE_ENUM:
          r.SetEnum(&m, &f, f.enum_type()->value(small() % f.enum_type()->value_count()));
          break;
        case pb::FieldDescriptor::CPPTYPE_STRING: r.SetString(&m, &f, "unit"); break;
        case pb::FieldDescriptor::CPPTYPE_MESSAGE: fill(*r.MutableMessage(&m, &f)); break;
      }
    }
  }

 private:
  std::int32_t small() { return std::uniform_int_distribution<std::int32_t>(0, 100000)(random_); }
  float real() { return std::uniform_real_distribution<float>(-100.0f, 100.0f)(random_); }
  std::mt19937 random_{7};
};

// A module's feedback reply: identity, times, echo, feedback, command echo
// and module state, every field set.
std::string datagramPayload() {
  peer::core::RootMessage root;
  root.set_sender_id(0x123456);
  root.set_rx_time(1000);
  root.set_tx_time(2000);
  Filler filler;
  filler.fill(*root.mutable_echo());
  filler.fill(*root.mutable_feedback());
  filler.fill(*root.mutable_command());
  filler.fill(*root.mutable_module_state());
  return root.SerializeAsString();
}

// ---- ours: through the views, as code holding an info view reads ----

template <class Bank>
double sumBank(const Bank& b) {
  return b.getPin1() + b.getPin2() + b.getPin3() + b.getPin4() + b.getPin5() + b.getPin6() + b.getPin7() +
         b.getPin8();
}

double readOurs(const NanoInfo& view) {
  namespace enums = vaxo::core::messages::enums;
  const auto& a = view.getActuator();
  double sum = a.getAccelerometerX() + a.getAccelerometerY() + a.getAccelerometerZ() + a.getActuatorTemperature() +
               a.getAmbientTemperature() + a.getDeflection() + a.getDeflectionVelocity() + a.getEffort() +
               a.getEffortCommand() + a.getForceX() + a.getForceXCommand() + a.getForceY() + a.getForceYCommand() +
               a.getForceZ() + a.getForceZCommand() + a.getGyroX() + a.getGyroY() + a.getGyroZ() +
               a.getInnerEffortCommand() + a.getMagnetometerX() + a.getMagnetometerY() + a.getMagnetometerZ() +
               a.getMotorCurrent() + a.getMotorPosition() + a.getMotorTemperature() + a.getMotorVelocity() +
               a.getOrientationW() + a.getOrientationX() + a.getOrientationY() + a.getOrientationZ() +
               a.getPosition() + a.getPositionCommand() + a.getPressure() + a.getProcessorTemperature() +
               a.getPwmCommand() + a.getTorqueX() + a.getTorqueXCommand() + a.getTorqueY() + a.getTorqueYCommand() +
               a.getTorqueZ() + a.getTorqueZCommand() + a.getVelocity() + a.getVelocityCommand() + a.getVoltage() +
               a.getWindingCurrent() + a.getWindingTemperature();
  sum += a.hasEffortCommand() + a.hasForceXCommand() + a.hasForceYCommand() + a.hasForceZCommand() +
         a.hasInnerEffortCommand() + a.hasPositionCommand() + a.hasPwmCommand() + a.hasTorqueXCommand() +
         a.hasTorqueYCommand() + a.hasTorqueZCommand() + a.hasVelocityCommand();
  const auto& md = view.getMotorDriver();
  sum += md.getFocId() + md.getFocIdCommand() + md.getFocIq() + md.getFocIqCommand() + md.getFocVd() +
         md.getFocVdCommand() + md.getFocVq() + md.getFocVqCommand() + md.getHallState() + md.getInnerFocIdCommand() +
         md.getInnerFocIqCommand() + md.getInnerFocVdCommand() + md.getInnerFocVqCommand() + md.getPhaseCurrentA() +
         md.getPhaseCurrentB() + md.getPhaseCurrentC() + md.getPhaseDutyCycleA() + md.getPhaseDutyCycleB() +
         md.getPhaseDutyCycleC() + md.getPhaseVoltageA() + md.getPhaseVoltageB() + md.getPhaseVoltageC();
  sum += md.hasFocIdCommand() + md.hasFocIqCommand() + md.hasFocVdCommand() + md.hasFocVqCommand() +
         md.hasInnerFocIdCommand() + md.hasInnerFocIqCommand() + md.hasInnerFocVdCommand() + md.hasInnerFocVqCommand();
  const auto& io = view.getIoBoard();
  sum += sumBank(io.getBankA()) + sumBank(io.getBankB()) + sumBank(io.getBankC()) + sumBank(io.getBankD()) +
         sumBank(io.getBankE()) + sumBank(io.getBankF());
  const auto& gps = view.getGps();
  sum += gps.getAltitude() + gps.getHeading() + gps.getHorizontalAccuracy() + gps.getLatitude() + gps.getLongitude() +
         gps.getTimestamp() + gps.getVerticalAccuracy();
  const auto& mobile = view.getMobile();
  sum += mobile.getAltitude() + mobile.getArOrientationW() + mobile.getArOrientationX() + mobile.getArOrientationY() +
         mobile.getArOrientationZ() + mobile.getArPositionX() + mobile.getArPositionY() + mobile.getArPositionZ() +
         static_cast<double>(enums::ordinal(mobile.getArQuality())) + mobile.getBatteryLevel();
  for (const auto* led : {&view.getLed(), &view.getLedCommand()}) {
    sum += led->getAlpha() + led->getBlue() + led->getGreen() + led->getRed() + led->hasAlpha() + led->isEnabled();
  }
  const auto& state = view.getActuatorState();
  sum += static_cast<double>(enums::ordinal(state.getCommandLockState()) + enums::ordinal(state.getDrivetrainState()) +
                             enums::ordinal(state.getEffortLimitState()) + enums::ordinal(state.getMotionStopState()) +
                             enums::ordinal(state.getPositionLimitState()) + enums::ordinal(state.getResetButtonState()) +
                             enums::ordinal(state.getTemperatureState()) + enums::ordinal(state.getVelocityLimitState())) +
         state.isNeedsReset();
  sum += static_cast<double>(view.getSenderId().toLong() + view.getHardwareReceiveTime() +
                             view.getHardwareTransmitTime() + view.getSequenceNumber() + view.getTransmitTime());
  return sum;
}

// ---- the peer: libprotobuf's getters, the same values by the same rules ----

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTwoPi = 6.283185307179586;

double position(bool has, const peer::types::HighResPosition& p, bool hasLegacy, float legacy) {
  if (has && p.has_offset()) return static_cast<double>(p.offset()) + (p.has_revolutions() ? static_cast<double>(p.revolutions()) * kTwoPi : 0.0);
  return hasLegacy ? static_cast<double>(legacy) : kNaN;
}

double pin(bool has, const peer::control::PinValue& p) {
  if (!has) return kNaN;
  if (p.has_int_value()) return static_cast<double>(p.int_value());
  return p.has_float_value() ? static_cast<double>(p.float_value()) : kNaN;
}

double sumPeerBank(const peer::control::PinBank& b) {
  return pin(b.has_pin1(), b.pin1()) + pin(b.has_pin2(), b.pin2()) + pin(b.has_pin3(), b.pin3()) +
         pin(b.has_pin4(), b.pin4()) + pin(b.has_pin5(), b.pin5()) + pin(b.has_pin6(), b.pin6()) +
         pin(b.has_pin7(), b.pin7()) + pin(b.has_pin8(), b.pin8());
}

double sum3(const peer::types::Vector3& v) { return double{v.x()} + double{v.y()} + double{v.z()}; }

double readPeer(const peer::core::RootMessage& root) {
  const auto& f = root.feedback();
  const auto& a = f.actuator_feedback();
  const auto& c = root.command().actuator_command();
  const auto& cw = root.command().wrench();
  double sum = sum3(f.accel()) + a.actuator_temperature() + f.ambient_temperature() + a.deflection() +
               a.deflection_velocity() + a.effort() + c.effort() + sum3(f.wrench().force()) + sum3(cw.force()) +
               sum3(f.gyro()) + c.inner_effort() + sum3(f.compass()) + a.motor_current() +
               (a.has_motor_position() ? position(true, a.motor_position(), false, 0) : kNaN) + a.motor_temperature() +
               a.motor_velocity() + f.orientation().w() + f.orientation().x() + f.orientation().y() +
               f.orientation().z() + position(a.has_position(), a.position(), a.has_legacy_position(), a.legacy_position()) +
               position(c.has_position(), c.position(), c.has_legacy_position(), c.legacy_position()) +
               f.extended().pressure() + f.processor_temperature() + c.pwm() + sum3(f.wrench().torque()) +
               sum3(cw.torque()) + a.velocity() + c.velocity() + f.voltage() + a.winding_current() +
               a.winding_temperature();
  sum += c.has_effort() + cw.force().has_x() + cw.force().has_y() + cw.force().has_z() + c.has_inner_effort() +
         (c.has_position() || c.has_legacy_position()) + c.has_pwm() + cw.torque().has_x() + cw.torque().has_y() +
         cw.torque().has_z() + c.has_velocity();
  const auto& mf = f.motor_driver_feedback();
  const auto& mc = root.command().motor_driver_command();
  sum += double{mf.foc_id()} + mc.foc_id() + mf.foc_iq() + mc.foc_iq() + mf.foc_vd() + mc.foc_vd() + mf.foc_vq() +
         mc.foc_vq() + (mf.has_hall_state() ? static_cast<double>(mf.hall_state()) : kNaN) + mc.inner_foc_id() +
         mc.inner_foc_iq() + mc.inner_foc_vd() + mc.inner_foc_vq() + mf.phase_current_a() + mf.phase_current_b() +
         mf.phase_current_c() + mf.phase_duty_cycle_a() + mf.phase_duty_cycle_b() + mf.phase_duty_cycle_c() +
         mf.phase_voltage_a() + mf.phase_voltage_b() + mf.phase_voltage_c();
  sum += mc.has_foc_id() + mc.has_foc_iq() + mc.has_foc_vd() + mc.has_foc_vq() + mc.has_inner_foc_id() +
         mc.has_inner_foc_iq() + mc.has_inner_foc_vd() + mc.has_inner_foc_vq();
  const auto& io = f.io_feedback();
  sum += sumPeerBank(io.a()) + sumPeerBank(io.b()) + sumPeerBank(io.c()) + sumPeerBank(io.d()) + sumPeerBank(io.e()) +
         sumPeerBank(io.f());
  const auto& g = f.gps();
  sum += double{g.altitude()} + g.heading() + g.horizontal_accuracy() + g.latitude() + g.longitude() +
         (g.has_timestamp() ? static_cast<double>(g.timestamp()) * 0.000001 : kNaN) + g.vertical_accuracy();
  const auto& m = f.mobile_feedback();
  sum += double{m.altitude()} + m.ar_orientation().w() + m.ar_orientation().x() + m.ar_orientation().y() +
         m.ar_orientation().z() + sum3(m.ar_position()) + (m.has_ar_quality() ? m.ar_quality() : 0) + m.battery();
  for (const auto* led : {&f.led(), &root.command().led()}) {
    sum += static_cast<std::int32_t>(led->a()) + static_cast<std::int32_t>(led->b()) +
           static_cast<std::int32_t>(led->g()) + static_cast<std::int32_t>(led->r()) + led->has_a() +
           (led->has_r() || led->has_g() || led->has_b());
  }
  const auto& s = root.module_state();
  sum += (s.has_command_lifetime() ? s.command_lifetime() + 1 : 0) + (s.has_drivetrain() ? s.drivetrain() + 1 : 0) +
         (s.has_effort_limits() ? s.effort_limits() + 1 : 0) + (s.has_m_stop() ? s.m_stop() + 1 : 0) +
         (s.has_position_limits() ? s.position_limits() + 1 : 0) +
         (s.has_reset_button_pressed() ? (s.reset_button_pressed() ? 1 : 2) : 0) +
         (s.has_temperature() ? s.temperature() + 1 : 0) + (s.has_velocity_limits() ? s.velocity_limits() + 1 : 0) +
         s.needs_reset();
  sum += static_cast<double>(static_cast<std::int64_t>(root.sender_id()) + static_cast<std::int64_t>(root.rx_time()) +
                             static_cast<std::int64_t>(root.tx_time()) +
                             static_cast<std::int64_t>(root.echo().sequence_number()) +
                             static_cast<std::int64_t>(root.echo().tx_time()));
  return sum;
}

// ---- cases ----

struct Inputs {
  std::string payload = datagramPayload();
  std::vector<std::byte> frame = [this] {
    std::vector<std::byte> out(payload.size() + 2);
    out[0] = static_cast<std::byte>(payload.size() >> 8);
    out[1] = static_cast<std::byte>(payload.size() & 0xFF);
    for (std::size_t i = 0; i < payload.size(); ++i) out[i + 2] = static_cast<std::byte>(payload[i]);
    return out;
  }();
};

const Inputs& inputs() {
  static const Inputs in;
  return in;
}

void decodeReadOurs(benchmark::State& state) {
  NanoInfo view;
  for (auto _ : state) {
    if (!view.parseFrom(1, inputs().frame)) state.SkipWithError("not decoded");
    benchmark::DoNotOptimize(readOurs(view));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(inputs().frame.size()));
}

void decodeReadPeer(benchmark::State& state) {
  peer::core::RootMessage root;
  for (auto _ : state) {
    root.Clear();
    if (!root.ParseFromString(inputs().payload)) state.SkipWithError("not parsed");
    benchmark::DoNotOptimize(readPeer(root));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(inputs().frame.size()));
}

void readOnlyOurs(benchmark::State& state) {
  NanoInfo view;
  if (!view.parseFrom(1, inputs().frame)) state.SkipWithError("not decoded");
  for (auto _ : state) benchmark::DoNotOptimize(readOurs(view));
}

void readOnlyPeer(benchmark::State& state) {
  peer::core::RootMessage root;
  if (!root.ParseFromString(inputs().payload)) state.SkipWithError("not parsed");
  for (auto _ : state) benchmark::DoNotOptimize(readPeer(root));
}

// Both sides read the same values from the same bytes.
void checkAgreement(benchmark::State& state) {
  NanoInfo view;
  peer::core::RootMessage root;
  const bool ok = view.parseFrom(1, inputs().frame) && root.ParseFromString(inputs().payload);
  const double ours = readOurs(view);
  const double theirs = readPeer(root);
  if (!ok || !(ours == theirs || (std::isnan(ours) && std::isnan(theirs)))) state.SkipWithError("the readers disagree");
  for (auto _ : state) benchmark::DoNotOptimize(ours);
}

BENCHMARK(checkAgreement);
BENCHMARK(decodeReadOurs)->Name("feedback/decode_read/ours");
BENCHMARK(decodeReadPeer)->Name("feedback/decode_read/peer");
BENCHMARK(readOnlyOurs)->Name("feedback/read/ours");
BENCHMARK(readOnlyPeer)->Name("feedback/read/peer");

}  // namespace

int main(int argc, char** argv) { return vaxo::bench::runWithRatios(argc, argv); }
