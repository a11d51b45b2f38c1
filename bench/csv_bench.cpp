// Full-view CSV rows of a group of eight modules: our group feedback row
// writer (line builder, number format, 32 KiB channel) against the same
// values written with std::to_chars (fixed, three decimals, trailing zeros
// dropped) into a row buffer and fwrite through a 32 KiB stdio buffer. Both
// write to /dev/null, so the figure is formatting and buffering, not the
// disk. The peer reads the values from flat arrays made beforehand; ours
// reads them from the plain records as the conversion does. Items are rows;
// "allocs_per_row" counts heap allocations during the timed loop.

// The replaced operators pair malloc with free on purpose.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <benchmark/benchmark.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "core/io/binary/raw/buffered_output_channel.hpp"
#include "core/io/csv/feedback_csv_writer.hpp"
#include "core/ipc/behavior/group_feedback_log_writer.hpp"
#include "core/messages/nano/nano_info.hpp"
#include "protocol/protos/core/root_message.hpp"
#include "support/ratio_reporter.hpp"

namespace {

// Constant-initialized, so it is ready even when another static initializer calls operator new
// before main. The namespace closes right after it because replacement allocation operators must
// be declared at global scope.
std::atomic<std::size_t> allocations{0};

}  // namespace

// Counts each call and takes the memory from malloc. The default array form forwards to this one,
// so vector and array allocations add to the same count. Relaxed order is enough, since the
// counter guards no other data.
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like exhausted memory here, so a request for zero
  // bytes asks for one.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
// The compiler may pick this sized form where it knows the type; free needs no size, so both forms
// do the same.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using vaxo::core::ipc::behavior::GroupFeedbackLogWriter;
using vaxo::core::ipc::group::GroupLogReader;
using vaxo::core::messages::simple::SimpleFeedback;
using vaxo::protocol::protos::core::RootMessage;

constexpr int kMembers = 8;
// 64 groups of 8 members give 512 different records, so the loops don't format one row over and
// over.
constexpr int kGroups = 64;

// One module's feedback with every column the Full view reads, values of
// the sizes modules send (angles, currents, temperatures, quaternions).
SimpleFeedback typicalFeedback(std::mt19937& random) {
  // The distributions are made anew in each call, so only the generator carries state from one
  // record to the next. Adding, removing or moving a draw changes the values after it, in this
  // record and in the later ones.
  std::normal_distribution<float> small(0.0f, 1.0f);
  std::uniform_real_distribution<float> temperature(20.0f, 60.0f);
  const auto s = [&] { return small(random); };
  RootMessage r;
  r.setRxTime(1'700'000'000'000'000ULL).setTxTime(1'700'000'000'000'123ULL);
  r.getMutableEcho().setSequenceNumber(123456);
  auto& f = r.getMutableFeedback();
  f.setVoltage(24.0f + s()).setAmbientTemperature(temperature(random)).setProcessorTemperature(temperature(random));
  f.getMutableAccel().setX(s()).setY(s()).setZ(9.81f + s());
  f.getMutableGyro().setX(s()).setY(s()).setZ(s());
  // The four parts are drawn independently, so this is no unit quaternion; the benchmark needs
  // only numbers of a plausible length.
  f.getMutableOrientation().setW(0.7f * s()).setX(0.1f * s()).setY(0.2f * s()).setZ(0.3f * s());
  f.getMutableExtended().setPressure(101.3f + s());
  f.getMutableWrench().getMutableForce().setX(s()).setY(s()).setZ(s());
  f.getMutableWrench().getMutableTorque().setX(s()).setY(s()).setZ(s());
  f.getMutableActuatorFeedback()
      .setLegacyPosition(3.0f * s())
      .setVelocity(s())
      .setEffort(5.0f * s())
      .setMotorCurrent(s())
      .setWindingCurrent(s())
      .setWindingTemperature(temperature(random))
      .setDeflection(0.01f * s())
      .setDeflectionVelocity(0.1f * s())
      .setMotorVelocity(100.0f * s())
      .setMotorTemperature(temperature(random))
      .setActuatorTemperature(temperature(random));
  f.getMutableMotorDriverFeedback()
      .setFocId(s()).setFocIq(s()).setFocVd(s()).setFocVq(s()).setHallState(3)
      .setPhaseCurrentA(s()).setPhaseCurrentB(s()).setPhaseCurrentC(s())
      .setPhaseVoltageA(s()).setPhaseVoltageB(s()).setPhaseVoltageC(s())
      .setPhaseDutyCycleA(0.5f + 0.1f * s()).setPhaseDutyCycleB(0.5f + 0.1f * s()).setPhaseDutyCycleC(0.5f + 0.1f * s());
  f.getMutableLed().setR(255).setG(128).setB(0).setA(255);
  auto& c = r.getMutableCommand();
  c.getMutableActuatorCommand().setLegacyPosition(3.0f * s()).setVelocity(s()).setEffort(s()).setPwm(0.3f * s())
      .setInnerEffort(s());
  c.getMutableWrench().getMutableForce().setX(s()).setY(s()).setZ(s());
  c.getMutableWrench().getMutableTorque().setX(s()).setY(s()).setZ(s());
  c.getMutableMotorDriverCommand().setFocId(s()).setFocIq(s()).setFocVd(s()).setFocVq(s()).setInnerFocId(s())
      .setInnerFocIq(s()).setInnerFocVd(s()).setInnerFocVq(s());
  r.getMutableModuleState().setMStop(1).setCommandLifetime(0).setTemperature(0).setPositionLimits(2)
      .setVelocityLimits(2).setEffortLimits(2).setResetButtonPressed(false);
  // The record is filled through a view of the message and returned by value, so the message and
  // the view can end with this call.
  vaxo::core::messages::nano::NanoInfo view(r);
  SimpleFeedback record;
  record.copyFrom(view);
  return record;
}

// The shared input of both benchmarks. The fixed seed makes the same groups in each run, and one
// generator runs through all of them, so the members differ.
struct Groups {
  Groups() {
    std::mt19937 random(5);
    for (int g = 0; g < kGroups; ++g) {
      // The reference holds only until the next emplace_back, which may move the vector's
      // elements; it is not used beyond this pass.
      auto& event = events.emplace_back(kMembers);
      event.setSyncTime(1'700'000'000'000'000LL + g * 1000);
      for (auto& member : event.getFeedbacks()) member = typicalFeedback(random);
    }
  }
  std::vector<GroupLogReader::GroupFeedbackEvent> events;
};

// Built on the first call and kept afterwards. Both benchmarks call it before they read the
// allocation counter, so building the records is not charged to the rows.
const Groups& groups() {
  static const Groups made;
  return made;
}

void BM_FullRows_ours(benchmark::State& state) {
  const auto& events = groups().events;
  GroupFeedbackLogWriter writer(vaxo::core::io::csv::FeedbackCsvWriter(vaxo::util::FeedbackView::Full),
                                vaxo::core::io::binary::raw::BufferedOutputChannel::createFile("/dev/null"));
  const vaxo::core::ipc::events::LocalStateEvent localState;
  std::int64_t sequence = 0;
  // This call uses up sequence 0, so the timed loop starts at sequence 1 with the second group.
  writer.onGroupFeedback(events[0], localState, sequence++, true);  // the line buffer grows once
  const std::size_t before = allocations.load();
  for (auto _ : state) {
    // The sequence number also picks the group: 63 takes the last one and 64 starts again at the
    // first.
    writer.onGroupFeedback(events[static_cast<std::size_t>(sequence % kGroups)], localState, sequence, true);
    ++sequence;
  }
  // Taken before close(), so that whatever closing allocates stays out of the count.
  const std::size_t counted = allocations.load() - before;
  writer.close();
  state.SetItemsProcessed(state.iterations() * kMembers);
  // One iteration writes 8 rows, so 80 allocations in 10 iterations would show as 1 per row. The
  // lower bound of 1 keeps the division defined if no iteration ran.
  state.counters["allocs_per_row"] =
      static_cast<double>(counted) / static_cast<double>(std::max<std::int64_t>(1, state.iterations() * kMembers));
}

// The peer's values: per member the row after sequence and id, as numbers.
struct PeerRow {
  std::int64_t time;
  // Printed in the middle of the reals, after the first 17 of them. With sequence, member index
  // and time in front, a row has 3 + 17 + 6 + 59 = 85 columns.
  std::int64_t integers[6];
  double reals[76];
};

// Flattens one record in column order, so the timed loop only walks arrays. Flags and states
// become doubles through getDoubleValue, and the color parts are divided by 255: a part of 128
// becomes 0.50196 and prints as 0.502.
PeerRow peerRowOf(std::int64_t time, const SimpleFeedback& f) {
  const auto& a = f.getActuator();
  const auto& d = f.getMotorDriver();
  const auto& s = f.getActuatorState();
  const auto& led = f.getLed();
  using vaxo::core::messages::enums::getDoubleValue;
  // The order of the values is the order of the columns. The array sizes must follow a change
  // here: a missing value would leave a silent zero at the end, while one too many does not
  // compile.
  return PeerRow{
      time,
      {f.getReceiveTime(), f.getTransmitTime(), f.getHardwareReceiveTime(), f.getHardwareTransmitTime(),
       f.getSequenceNumber(), f.getReceiveSequenceNumber()},
      {a.getPositionCommand(), a.getVelocityCommand(), a.getEffortCommand(), a.getPosition(), a.getVelocity(),
       a.getEffort(), a.getAccelerometerX(), a.getAccelerometerY(), a.getAccelerometerZ(), a.getGyroX(), a.getGyroY(),
       a.getGyroZ(), a.getMotorCurrent(), a.getWindingCurrent(), a.getAmbientTemperature(), a.getWindingTemperature(),
       a.getVoltage(), a.getPwmCommand(), a.getInnerEffortCommand(), a.getDeflection(), a.getMotorPosition(),
       a.getMotorVelocity(), a.getDeflectionVelocity(), a.getOrientationW(), a.getOrientationX(), a.getOrientationY(),
       a.getOrientationZ(), a.getMotorTemperature(), a.getProcessorTemperature(), a.getActuatorTemperature(),
       a.getPressure(), a.getForceXCommand(), a.getForceYCommand(), a.getForceZCommand(), a.getTorqueXCommand(),
       a.getTorqueYCommand(), a.getTorqueZCommand(), a.getForceX(), a.getForceY(), a.getForceZ(), a.getTorqueX(),
       a.getTorqueY(), a.getTorqueZ(), d.getFocIdCommand(), d.getFocIqCommand(), d.getFocVdCommand(),
       d.getFocVqCommand(), d.getInnerFocIdCommand(), d.getInnerFocIqCommand(), d.getInnerFocVdCommand(),
       d.getInnerFocVqCommand(), d.getFocId(), d.getFocIq(), d.getFocVd(), d.getFocVq(), d.getPhaseCurrentA(),
       d.getPhaseCurrentB(), d.getPhaseCurrentC(), d.getPhaseVoltageA(), d.getPhaseVoltageB(), d.getPhaseVoltageC(),
       d.getPhaseDutyCycleA(), d.getPhaseDutyCycleB(), d.getPhaseDutyCycleC(), d.getHallState(),
       getDoubleValue(s.getResetButtonState()), getDoubleValue(s.getMotionStopState()),
       getDoubleValue(s.getCommandLockState()), getDoubleValue(s.getTemperatureState()),
       getDoubleValue(s.getPositionLimitState()), getDoubleValue(s.getVelocityLimitState()),
       getDoubleValue(s.getEffortLimitState()), led.getRed() / 255.0, led.getGreen() / 255.0, led.getBlue() / 255.0,
       led.getAlpha() / 255.0}};
}

// Writes the number and a comma and returns the position after the comma, where the next column
// starts.
char* putInteger(char* at, char* end, std::int64_t value) {
  at = std::to_chars(at, end, value).ptr;
  *at++ = ',';
  return at;
}

// Writes one real and a comma; NaN leaves the column empty. 9.81 is first printed as 9.810 and cut
// to 9.81, while 100 goes from 100.000 to 100. with its point and then to 100.
char* putReal(char* at, char* end, double value) {
  if (!std::isnan(value)) {
    // With three decimals a finite value has a point, which stops the loop below before it reaches
    // zeros of the whole part.
    at = std::to_chars(at, end, value, std::chars_format::fixed, 3).ptr;
    while (at[-1] == '0') --at;
    if (at[-1] == '.') --at;
  }
  *at++ = ',';
  return at;
}

void BM_FullRows_peer(benchmark::State& state) {
  // All rows are flattened before the counter is read and the timing starts.
  std::vector<std::vector<PeerRow>> rows;
  for (const auto& event : groups().events) {
    auto& group = rows.emplace_back();
    for (const auto& member : event.getFeedbacks()) group.push_back(peerRowOf(event.getSyncTime(), member));
  }
  std::FILE* out = std::fopen("/dev/null", "wb");
  // Static, so it outlives the stream that uses it. setvbuf must come before the first write to
  // the stream.
  static char streamBuffer[32768];
  std::setvbuf(out, streamBuffer, _IOFBF, sizeof streamBuffer);
  // 8192 bytes for 85 columns leave about 96 bytes for each.
  char line[8192];
  char* const end = line + sizeof line;
  std::int64_t sequence = 0;
  const std::size_t before = allocations.load();
  for (auto _ : state) {
    const auto& group = rows[static_cast<std::size_t>(sequence % kGroups)];
    for (std::size_t member = 0; member < group.size(); ++member) {
      const PeerRow& row = group[member];
      char* at = putInteger(line, end, sequence);
      at = putInteger(at, end, static_cast<std::int64_t>(member));
      at = putInteger(at, end, row.time);
      // Index 16, the last one here, is the voltage; the integers follow it, and the second loop
      // goes on with the PWM command at index 17.
      for (int i = 0; i < 17; ++i) at = putReal(at, end, row.reals[i]);
      for (const std::int64_t value : row.integers) at = putInteger(at, end, value);
      for (int i = 17; i < 76; ++i) at = putReal(at, end, row.reals[i]);
      // Each column ends in a comma, so the last one is turned into the line end.
      at[-1] = '\n';
      std::fwrite(line, 1, static_cast<std::size_t>(at - line), out);
    }
    ++sequence;
  }
  // Read before fclose, as the other side reads it before close().
  const std::size_t counted = allocations.load() - before;
  std::fclose(out);
  state.SetItemsProcessed(state.iterations() * kMembers);
  state.counters["allocs_per_row"] =
      static_cast<double>(counted) / static_cast<double>(std::max<std::int64_t>(1, state.iterations() * kMembers));
}

// Both sides write 8 rows per iteration, so their times per iteration compare directly.
BENCHMARK(BM_FullRows_ours)->Name("full_rows_8_modules/ours");
BENCHMARK(BM_FullRows_peer)->Name("full_rows_8_modules/peer");

}  // namespace

int main(int argc, char** argv) { return vaxo::bench::runWithRatios(argc, argv); }
