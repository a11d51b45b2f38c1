#pragma once
// A motor driver simulated on a UDP socket of 127.0.0.1, for the calibration
// tests: it answers every frame it receives, from its own thread, as a
// module would.
//   - settings: applied (board calibration offsets, strategy, controller
//     mode, encoder selections and configurations), answered with
//     config_success (false with configError when configFailure is set);
//   - requests: feedback and motor-driver settings as asked; the phase and
//     bus currents are gain * (offset - true offset) + noise;
//   - commands: while foc_id > 0 and the controller is in FOC, the rotor
//     follows the commanded position; position = rotor + encoderOffset +
//     0.01 sin(11 rotor), motor_position = rotor, velocity from the last
//     20 ms of commands;
//   - tables: clear, read and write of five 256-float tables (A1, A2, B1,
//     B2, Halls), sector by sector.
// The knobs below break it on purpose; every frame received is kept in
// order. Test support only: thread-safe through one lock.

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "protocol/protos/core/root_message.hpp"

namespace vaxo::testing {

struct SimulatedMotorDriverKnobs {
  int dropPercent = 0;             // replies dropped at random
  bool dropStreamedOnly = false;   // with dropPercent: replies to settings, info and stop are kept
  bool duplicates = false;         // every reply sent twice
  int delayMillis = 0;             // before each reply
  bool silence = false;            // no reply at all
  int silenceAfter = -1;           // no reply once this many settings messages were answered (-1: never)
  bool noEcho = false;             // table replies without echo
  bool echo999 = false;            // table replies with sequence number 999
  std::uint32_t numErrors = 0;     // table replies report this many errors
  bool badSector = false;          // read replies name the next sector
  bool nanCurrents = false;        // every measured current NaN
  bool configFailure = false;      // settings answered with config_success false
  std::string configError = "simulated configuration failure";  // the reason given with it
  // Lockstep, for runs whose outcome must not depend on the machine's load:
  // above zero, the module's time is the number of position commands it
  // received times this, the rotor moves at most maxRotorStep per command
  // towards the commanded position, its velocity is its last step over this
  // time, and every command's reply carries the feedback.
  double secondsPerCommand = 0.0;
  double maxRotorStep = 0.0;
};

struct SimulatedMotorDriverTruth {
  float offsets[4] = {37.53f, 38.21f, 37.87f, 38.46f};  // A, B, C, bus
  double gain = 50.0;
  double noise = 0.02;
  double encoderOffset = 0.3;
};


class SimulatedMotorDriver {
 public:
  using RootMessage = protocol::protos::core::RootMessage;

  using Knobs = SimulatedMotorDriverKnobs;
  using Truth = SimulatedMotorDriverTruth;

  // Port 0 takes an ephemeral port.
  explicit SimulatedMotorDriver(std::uint16_t port = 0, Knobs knobs = {}, Truth truth = {});
  ~SimulatedMotorDriver();
  SimulatedMotorDriver(const SimulatedMotorDriver&) = delete;
  SimulatedMotorDriver& operator=(const SimulatedMotorDriver&) = delete;

  std::uint16_t port() const { return port_; }
  bool bound() const { return fd_ >= 0 && port_ != 0; }
  void setKnobs(const Knobs& knobs);
  Knobs knobs() const;
  const Truth& truth() const { return truth_; }

  // Every frame received so far, in order.
  std::vector<RootMessage> received() const;
  std::size_t receivedCount() const;
  // Position commands received so far: the clock of a lockstep run.
  std::uint64_t commandsReceived() const;
  std::vector<float> table(std::int32_t target) const;
  void setTable(std::int32_t target, const std::vector<float>& values);
  // The module's state as the info reply gives it.
  RootMessage settingsSnapshot() const;
  void setMotorEncoder(std::optional<std::int32_t> selection);
  void setOutputEncoder(std::optional<std::int32_t> selection);
  double rotor() const;
  // A line per frame received ("settings <strategy>/<mode>/<output>/<motor>",
  // "offsets <a> <b> <c> <bus>" for board calibrations without persist_all,
  // "command", "stop", "poll", "info", "clear", "read-sector <n>",
  // "write-sector <n>") and per (offsets, currents) pair it answered with
  // ("pair <a> <b> <c> <bus> <ia> <ib> <ic> <ibus>"), in order; floats in
  // full precision.
  std::string journal() const;

 private:
  void serve(const std::stop_token& stop);
  void answer(const RootMessage& request, std::vector<std::vector<std::byte>>& replies);
  void applySettings(const RootMessage& request);
  void fillSettings(RootMessage& reply) const;
  void fillFeedback(RootMessage& reply);
  double velocity() const;
  std::vector<float>* tableOf(std::int32_t target);

  int fd_ = -1;
  std::uint16_t port_ = 0;
  Truth truth_;
  mutable std::mutex mutex_;  // guards everything below
  Knobs knobs_;
  std::deque<std::vector<std::byte>> received_;  // every frame as it came, decoded on request
  RootMessage reply_;                            // reused for every answer
  std::string journal_;
  RootMessage state_;        // settings as applied
  std::vector<float> tables_[5];
  double rotor_ = 0.0;
  std::vector<std::pair<double, double>> history_;  // (seconds, rotor) of recent commands
  std::uint64_t random_ = 88172645463325252ULL;
  int settingsAnswered_ = 0;
  std::uint64_t commands_ = 0;  // position commands received
  double lastStep_ = 0.0;       // the rotor's last move, for a lockstep velocity
  std::jthread thread_;
};

}  // namespace vaxo::testing
