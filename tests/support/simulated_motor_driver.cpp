/*
 * Runs a UDP server on loopback whose single thread turns each datagram into recorded bytes,
 * changes to the simulated state, and zero, one or two reply datagrams. serve() receives and
 * decodes, then answer() does the rest under the lock: it journals the frame, applies settings,
 * moves the rotor, and only then builds the reply from the state it has just changed. The public
 * methods take the same lock, so a caller sees the state between two frames and not halfway
 * through one. The private helpers take no lock themselves and rely on their caller holding it.
 */
#include "simulated_motor_driver.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>

#include "core/ipc/network/transport/cli_comms.hpp"
#include "protocol/proto_decoder.hpp"
#include "protocol/sub_header.hpp"
#include "wirelet/proto_source.hpp"

namespace vaxo::testing {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr std::int32_t kFoc = 2;  // MotorControlModes.FOC
// The place of a target here is its index in tables_, so target 3 uses tables_[4]. The order must
// not change while tables hold data.
constexpr std::int32_t kTargets[5] = {10, 11, 12, 13, 3};

// A steady clock, because velocity() divides by differences of these times, which must not jump
// with the wall clock.
double seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The cast truncates towards zero, so revolutions and offset share a sign: 40 rad becomes 6
// revolutions and about 2.301 rad, while 20 rad (3 whole turns) goes into the offset alone. That
// second branch does not touch revolutions, which works because answer() clears the reply before
// it is filled.
void setHighRes(protocol::protos::types::HighResPosition& position, double radians) {
  const auto revolutions = static_cast<std::int64_t>(radians / kTwoPi);
  if (std::abs(revolutions) >= 5) {
    position.setRevolutions(revolutions).setOffset(static_cast<float>(radians - static_cast<double>(revolutions) * kTwoPi));
  } else {
    position.setOffset(static_cast<float>(radians));
  }
}

// Returns NaN when the command names no position; answer() tests isfinite() and then leaves the
// rotor where it is. Revolutions without an offset do not count as a position, so such a command
// falls through to the legacy field.
double commandedPosition(const protocol::protos::control::ActuatorCommand& command) {
  if (command.hasPosition() && command.getPosition().hasOffset()) {
    const auto& p = command.getPosition();
    return static_cast<double>(p.getRevolutions()) * kTwoPi + static_cast<double>(p.getOffset());
  }
  if (command.hasLegacyPosition()) return command.getLegacyPosition();
  return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

SimulatedMotorDriver::SimulatedMotorDriver(std::uint16_t port, Knobs knobs, Truth truth)
    : truth_(truth), knobs_(knobs) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  local.sin_addr.s_addr = htonl(0x7F000001);
  // After a failed bind no thread starts and fd_ is -1, which is what bound() reports and what the
  // destructor's two checks allow for.
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  socklen_t length = sizeof local;
  (void)::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
  // Read back from the socket because with port 0 the kernel has chosen the number.
  port_ = ntohs(local.sin_port);
  // Asks for 4 MiB each way, so that bursts can queue in the kernel while serve() sleeps for
  // delayMillis. The kernel may grant less.
  int bytes = 4 << 20;
  (void)::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  (void)::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
  for (auto& table : tables_) table.assign(256, 0.0f);
  // A starting state as if settings had already been received: a command can move the rotor, and
  // an info reply has contents, before the first settings message.
  auto& md = state_.getMutableSettings().getMutableMotorDriver();
  md.getMutableEncoders().setMotorEncoderSelection(1).setOutputEncoderSelection(3);  // A1, B1
  md.getMutableEncoders().getMutableEncoderA1Config().setCalibrationType(2);         // OFFSET_TABLE_256
  md.getMutableController().setMode(kFoc);
  state_.getMutableSettings().getMutableActuator().setStrategy(6);  // DIRECT_FOC
  auto& bc = md.getMutableBoardCalibration();
  bc.setOffsetIA(0.0f).setOffsetIB(0.0f).setOffsetIC(0.0f).setOffsetIBus(0.0f);
  // Started last: the setup above writes state_ and tables_ without the lock, which is sound only
  // while no other thread exists.
  thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
}

SimulatedMotorDriver::~SimulatedMotorDriver() {
  // The thread must be joined before the descriptor is closed, since serve() polls and sends on
  // it. The jthread member would join by itself, but only after this body had closed the socket.
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
  if (fd_ >= 0) ::close(fd_);
}

// Takes effect from the next frame answered. The count behind silenceAfter is not reset, so it
// runs from construction and not from this call.
void SimulatedMotorDriver::setKnobs(const Knobs& knobs) {
  std::lock_guard<std::mutex> lock(mutex_);
  knobs_ = knobs;
}

SimulatedMotorDriver::Knobs SimulatedMotorDriver::knobs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return knobs_;
}

// Decodes every stored frame anew on each call and holds the lock meanwhile, so the serving thread
// waits. receivedCount() is the cheap way to poll for progress. Datagrams that could not be
// decoded were not stored and do not appear.
std::vector<SimulatedMotorDriver::RootMessage> SimulatedMotorDriver::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<RootMessage> copy(received_.size());
  for (std::size_t i = 0; i < received_.size(); ++i) {
    protocol::SubHeader header;
    wirelet::ProtoSource source(received_[i]);
    protocol::ProtoDecoder::mergeDelimitedFrom(source, header, copy[i]);
  }
  return copy;
}

std::uint64_t SimulatedMotorDriver::commandsReceived() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

std::size_t SimulatedMotorDriver::receivedCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_.size();
}

// Gives nullptr for a target that has no table; each caller checks for it. The pointer leads into
// guarded state, so use it only while holding the lock.
std::vector<float>* SimulatedMotorDriver::tableOf(std::int32_t target) {
  for (int i = 0; i < 5; ++i) {
    if (kTargets[i] == target) return &tables_[i];
  }
  return nullptr;
}

std::vector<float> SimulatedMotorDriver::table(std::int32_t target) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The cast only reaches the non-const tableOf(); the table is read and copied, not changed. An
  // unknown target yields an empty vector.
  const std::vector<float>* t = const_cast<SimulatedMotorDriver*>(this)->tableOf(target);
  return t ? *t : std::vector<float>{};
}

// Replaces the table, its length included. The sector cases of answer() index entries 0 to 255, so
// values must hold 256 floats. An unknown target is ignored.
void SimulatedMotorDriver::setTable(std::int32_t target, const std::vector<float>& values) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (std::vector<float>* t = tableOf(target)) *t = values;
}

SimulatedMotorDriver::RootMessage SimulatedMotorDriver::settingsSnapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  RootMessage copy;
  copy.copyFrom(state_);
  return copy;
}

void SimulatedMotorDriver::setMotorEncoder(std::optional<std::int32_t> selection) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto& encoders = state_.getMutableSettings().getMutableMotorDriver().getMutableEncoders();
  // No selection clears the field, so it reads as absent, which differs from a selection of 0.
  if (selection) {
    encoders.setMotorEncoderSelection(*selection);
  } else {
    encoders.clearMotorEncoderSelection();
  }
}

void SimulatedMotorDriver::setOutputEncoder(std::optional<std::int32_t> selection) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto& encoders = state_.getMutableSettings().getMutableMotorDriver().getMutableEncoders();
  if (selection) {
    encoders.setOutputEncoderSelection(*selection);
  } else {
    encoders.clearOutputEncoderSelection();
  }
}

std::string SimulatedMotorDriver::journal() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return journal_;
}

double SimulatedMotorDriver::rotor() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rotor_;
}

void SimulatedMotorDriver::serve(const std::stop_token& stop) {
  // Larger than the biggest UDP payload, so a datagram is not cut short.
  std::vector<std::byte> buffer(65536);
  // Reused: a root message allocates its whole tree when made.
  RootMessage request;
  std::vector<std::vector<std::byte>> replies;
  while (!stop.stop_requested()) {
    pollfd ready{fd_, POLLIN, 0};
    // The 20 ms timeout is what lets the loop notice a stop request when no traffic comes.
    if (::poll(&ready, 1, 20) != 1) continue;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n <= 0) continue;
    const std::span<const std::byte> datagram(buffer.data(), static_cast<std::size_t>(n));
    // Decoding merges into the message, so fields of the previous frame would otherwise survive
    // into this one.
    request.clear();
    try {
      protocol::SubHeader header;
      wirelet::ProtoSource source(std::span<const std::byte>(buffer.data(), static_cast<std::size_t>(n)));
      protocol::ProtoDecoder::mergeDelimitedFrom(source, header, request);
    } catch (const std::exception&) {
      continue;
    }
    replies.clear();
    int delay = 0;
    {
      // One lock covers recording and answering, so a caller who sees a frame counted also sees
      // its effects. The delay is copied out so that the sleep below happens without the lock.
      std::lock_guard<std::mutex> lock(mutex_);
      received_.emplace_back(datagram.begin(), datagram.end());
      answer(request, replies);
      delay = knobs_.delayMillis;
    }
    // Sleeps once per frame on the only serving thread, so delays add up: with 50 ms, three frames
    // arriving together are answered after about 50, 100 and 150 ms. A duplicate follows its
    // original without a second sleep.
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    for (const std::vector<std::byte>& frame : replies) {
      (void)::sendto(fd_, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&from), length);
    }
  }
}

namespace {

// Seventeen significant digits bring back the same double when parsed, so tests can compare
// journal values exactly.
std::string full(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// One frame can give several lines, in the order of the checks below, or none. A hardware info
// request returns at once, so whatever else its frame carries is not journalled.
std::string journalLine(const protocol::protos::core::RootMessage& m) {
  const auto& s = m.getSettings();
  const auto& md = s.getMotorDriver();
  std::string line;
  if (m.getRequestHardwareInfo()) return "info\n";
  if (m.hasSettings()) {
    if (md.hasBoardCalibration() && !s.hasPersistAll()) {
      const auto& bc = md.getBoardCalibration();
      line += "offsets " + full(bc.getOffsetIA()) + " " + full(bc.getOffsetIB()) + " " + full(bc.getOffsetIC()) + " " +
              full(bc.getOffsetIBus()) + "\n";
    }
    if (md.hasController() || s.hasActuator()) {
      line += "settings " + std::to_string(s.getActuator().getStrategy()) + "/" + std::to_string(md.getController().getMode()) +
              "/" + std::to_string(md.getEncoders().getOutputEncoderSelection()) + "/" +
              std::to_string(md.getEncoders().getMotorEncoderSelection()) + "\n";
    }
  }
  if (m.hasRemoteServices()) {
    const auto& c = m.getRemoteServices().getCalibrate();
    switch (c.getCalibrationAction()) {
      case 1: line += "clear\n"; break;
      case 2: line += "read-sector " + std::to_string(c.getCalibrationSector()) + "\n"; break;
      case 3: line += "write-sector " + std::to_string(c.getCalibrationSector()) + "\n"; break;
      default: break;
    }
  }
  if (m.hasCommand()) line += m.getCommand().hasActuatorCommand() ? "command\n" : "stop\n";
  if (m.getRequestFeedback() && !m.getRequestMotorDriverSettings() && !m.hasCommand()) line += "poll\n";
  return line;
}

}  // namespace

void SimulatedMotorDriver::answer(const RootMessage& request, std::vector<std::vector<std::byte>>& replies) {
  journal_ += journalLine(request);
  // Taken before this frame is counted: with silenceAfter 2, two settings messages are answered
  // and every later frame, of whatever kind, gets no reply; 0 is mute from the start.
  const bool silenced = knobs_.silence || (knobs_.silenceAfter >= 0 && settingsAnswered_ >= knobs_.silenceAfter);
  // Comes before the command, so a frame with both a controller mode and a command is judged by
  // the new mode. With configFailure the state stays as it was.
  if (request.hasSettings() && !knobs_.configFailure) applySettings(request);
  const auto& mode = state_.getSettings().getMotorDriver().getController();
  if (request.hasCommand()) {
    const auto& command = request.getCommand();
    const bool energised = command.getMotorDriverCommand().hasFocId() && command.getMotorDriverCommand().getFocId() > 0 &&
                           mode.hasMode() && mode.getMode() == kFoc;
    const double target = command.hasActuatorCommand() ? commandedPosition(command.getActuatorCommand())
                                                       : std::numeric_limits<double>::quiet_NaN();
    if (command.hasActuatorCommand()) ++commands_;
    // In lockstep the rotor moves by a bounded step: from 0 towards 1.0 with maxRotorStep 0.1 it
    // goes to 0.1. A position command that is not energised sets the step to 0, and with it the
    // velocity. Otherwise the rotor jumps to the target and the time is kept for velocity().
    if (knobs_.secondsPerCommand > 0) {
      if (command.hasActuatorCommand()) {
        lastStep_ = energised && std::isfinite(target)
                        ? std::clamp(target - rotor_, -knobs_.maxRotorStep, knobs_.maxRotorStep)
                        : 0.0;
        rotor_ += lastStep_;
      }
    } else if (energised && std::isfinite(target)) {
      rotor_ = target;
      const double now = seconds();
      history_.emplace_back(now, rotor_);
      while (history_.size() > 2 && history_.front().first < now - 0.1) history_.erase(history_.begin());
    }
  }
  // Placed after the state changes: a silenced module still journals, applies settings and moves,
  // it only does not reply.
  if (silenced) return;
  if (request.hasSettings()) ++settingsAnswered_;
  RootMessage& reply = reply_;
  reply.clear();
  if (request.hasEcho()) reply.getMutableEcho().copyFrom(request.getEcho());
  if (request.hasSettings()) {
    auto& md = reply.getMutableSettings().getMutableMotorDriver();
    md.setConfigSuccess(!knobs_.configFailure);
    if (knobs_.configFailure) md.getMutableConfigErrors().add(knobs_.configError);
  }
  if (request.getRequestMotorDriverSettings() || request.getRequestSettings()) fillSettings(reply);
  const bool lockstepCommand =
      knobs_.secondsPerCommand > 0 && request.hasCommand() && request.getCommand().hasActuatorCommand();
  if (request.getRequestFeedback() || lockstepCommand) fillFeedback(reply);
  if (request.hasRemoteServices() && request.getRemoteServices().getCalibrate().hasCalibrationAction()) {
    const auto& c = request.getRemoteServices().getCalibrate();
    std::vector<float>* table = tableOf(c.getCalibrationTarget());
    // Sectors count from 1 on the wire: 1 covers floats 0 to 7 and 32 covers 248 to 255. The
    // signed type turns sector 0 into -1, which the range check refuses; the reply then goes out
    // without sector or data.
    const std::int64_t sector = static_cast<std::int64_t>(c.getCalibrationSector()) - 1;
    const bool inTable = table && sector >= 0 && sector < 32;
    auto& out = reply.getMutableRemoteServices().getMutableCalibrate();
    switch (c.getCalibrationAction()) {
      case 1:  // CLEAR
        if (table) table->assign(256, 0.0f);
        break;
      case 2:  // READ_SECTOR
        if (inTable) {
          const float* e = table->data() + sector * 8;
          out.setCalibrationSector(static_cast<std::uint32_t>(sector + 1 + (knobs_.badSector ? 1 : 0)));
          out.setCalibrationData1(e[0]).setCalibrationData2(e[1]).setCalibrationData3(e[2]).setCalibrationData4(e[3]);
          out.setCalibrationData5(e[4]).setCalibrationData6(e[5]).setCalibrationData7(e[6]).setCalibrationData8(e[7]);
        }
        break;
      case 3:  // WRITE_SECTOR
        if (inTable) {
          float* e = table->data() + sector * 8;
          e[0] = c.getCalibrationData1(), e[1] = c.getCalibrationData2(), e[2] = c.getCalibrationData3();
          e[3] = c.getCalibrationData4(), e[4] = c.getCalibrationData5(), e[5] = c.getCalibrationData6();
          e[6] = c.getCalibrationData7(), e[7] = c.getCalibrationData8();
          out.setCalibrationSector(static_cast<std::uint32_t>(sector + 1));
        }
        break;
      default:
        break;
    }
    // The order matters: with both knobs set, the echo is cleared and then made again with 999.
    if (knobs_.noEcho) reply.clearEcho();
    if (knobs_.echo999) reply.getMutableEcho().setSequenceNumber(999);
    if (knobs_.numErrors > 0) reply.setNumErrors(knobs_.numErrors);
  }
  // Written before the drop decision below, so a pair is journalled even when its reply is then
  // dropped.
  if (reply.getSettings().getMotorDriver().hasBoardCalibration() && reply.hasFeedback()) {
    const auto& bc = reply.getSettings().getMotorDriver().getBoardCalibration();
    const auto& f = reply.getFeedback();
    journal_ += "pair " + full(bc.getOffsetIA()) + " " + full(bc.getOffsetIB()) + " " + full(bc.getOffsetIC()) + " " +
                full(bc.getOffsetIBus()) + " " + full(f.getMotorDriverFeedback().getPhaseCurrentA()) + " " +
                full(f.getMotorDriverFeedback().getPhaseCurrentB()) + " " +
                full(f.getMotorDriverFeedback().getPhaseCurrentC()) + " " + full(f.getActuatorFeedback().getMotorCurrent()) +
                "\n";
  }
  // A xorshift step, which needs a state other than zero because zero would map to itself. The
  // fixed seed makes the draws repeat for the same sequence of frames and knobs.
  random_ ^= random_ << 13, random_ ^= random_ >> 7, random_ ^= random_ << 17;
  // Streamed: position commands, polls and table sectors; settings, info
  // requests and the stop command are waited for by their senders.
  const bool awaited = request.hasSettings() || request.getRequestHardwareInfo() ||
                       request.getRequestEthernetInfo() != 0 ||
                       (request.hasCommand() && !request.getCommand().hasActuatorCommand());
  const bool droppable = !knobs_.dropStreamedOnly || !awaited;
  // With dropPercent 30 the remainders 0 to 29 drop the reply, and 100 drops all that are
  // droppable. A dropped reply has no duplicate either, and its frame has still taken effect.
  if (droppable && knobs_.dropPercent > 0 && static_cast<int>(random_ % 100) < knobs_.dropPercent) return;
  replies.push_back(core::ipc::network::CliComms::encodeDelimitedMessage(reply, 0));
  if (knobs_.duplicates) replies.push_back(replies.back());
}

// Merges field by field: only what the request carries is overwritten, so a message with one
// offset leaves the other three as they were.
void SimulatedMotorDriver::applySettings(const RootMessage& request) {
  const auto& in = request.getSettings();
  auto& out = state_.getMutableSettings();
  if (in.hasActuator() && in.getActuator().hasStrategy()) out.getMutableActuator().setStrategy(in.getActuator().getStrategy());
  if (!in.hasMotorDriver()) return;
  const auto& md = in.getMotorDriver();
  auto& state = out.getMutableMotorDriver();
  if (md.hasController() && md.getController().hasMode()) state.getMutableController().setMode(md.getController().getMode());
  if (md.hasBoardCalibration()) {
    const auto& bc = md.getBoardCalibration();
    auto& s = state.getMutableBoardCalibration();
    if (bc.hasOffsetIA()) s.setOffsetIA(bc.getOffsetIA());
    if (bc.hasOffsetIB()) s.setOffsetIB(bc.getOffsetIB());
    if (bc.hasOffsetIC()) s.setOffsetIC(bc.getOffsetIC());
    if (bc.hasOffsetIBus()) s.setOffsetIBus(bc.getOffsetIBus());
  }
  if (md.hasEncoders()) {
    const auto& e = md.getEncoders();
    auto& s = state.getMutableEncoders();
    if (e.hasMotorEncoderSelection()) s.setMotorEncoderSelection(e.getMotorEncoderSelection());
    if (e.hasOutputEncoderSelection()) s.setOutputEncoderSelection(e.getOutputEncoderSelection());
    const auto apply = [](const auto& from, auto& to) {
      if (from.hasCalibrationType()) to.setCalibrationType(from.getCalibrationType());
      if (from.hasOffset()) to.setOffset(from.getOffset());
    };
    if (e.hasEncoderA1Config()) apply(e.getEncoderA1Config(), s.getMutableEncoderA1Config());
    if (e.hasEncoderA2Config()) apply(e.getEncoderA2Config(), s.getMutableEncoderA2Config());
    if (e.hasEncoderB1Config()) apply(e.getEncoderB1Config(), s.getMutableEncoderB1Config());
    if (e.hasEncoderB2Config()) apply(e.getEncoderB2Config(), s.getMutableEncoderB2Config());
  }
}

// The copy replaces the reply's settings, so the config_success that answer() may have set is
// saved first and put back.
void SimulatedMotorDriver::fillSettings(RootMessage& reply) const {
  const bool success = reply.getSettings().getMotorDriver().hasConfigSuccess();
  const bool value = reply.getSettings().getMotorDriver().getConfigSuccess();
  reply.getMutableSettings().copyFrom(state_.getSettings());
  if (success) reply.getMutableSettings().getMutableMotorDriver().setConfigSuccess(value);
}

// Looks back for the newest entry at least 20 ms older than the last one. With commands at 0, 15
// and 30 ms and the rotor at 0, 0.03 and 0.06, it skips 15 ms and gives 0.06 / 0.03 = 2 rad/s.
// Once the last move is over 50 ms old the rotor counts as standing still.
double SimulatedMotorDriver::velocity() const {
  if (knobs_.secondsPerCommand > 0) return lastStep_ / knobs_.secondsPerCommand;
  if (history_.size() < 2) return 0.0;
  const auto& last = history_.back();
  if (seconds() - last.first > 0.05) return 0.0;
  for (auto it = history_.rbegin(); it != history_.rend(); ++it) {
    if (last.first - it->first >= 0.02) return (last.second - it->second) / (last.first - it->first);
  }
  return 0.0;
}

void SimulatedMotorDriver::fillFeedback(RootMessage& reply) {
  auto& feedback = reply.getMutableFeedback();
  const auto& bc = state_.getSettings().getMotorDriver().getBoardCalibration();
  const float offsets[4] = {bc.getOffsetIA(), bc.getOffsetIB(), bc.getOffsetIC(), bc.getOffsetIBus()};
  float currents[4];
  for (int i = 0; i < 4; ++i) {
    random_ ^= random_ << 13, random_ ^= random_ >> 7, random_ ^= random_ << 17;
    // The shift leaves 53 bits and the divisor is 2^53, so uniform lies in [-0.5, 0.5) and the
    // noise term within truth_.noise of zero. With the default truth, an offset 0.01 above the
    // true one reads about 0.5, give or take 0.02.
    const double uniform = static_cast<double>(random_ >> 11) / 9007199254740992.0 - 0.5;
    currents[i] = knobs_.nanCurrents ? std::numeric_limits<float>::quiet_NaN()
                                     : static_cast<float>(truth_.gain * (offsets[i] - truth_.offsets[i]) +
                                                          2.0 * truth_.noise * uniform);
  }
  auto& md = feedback.getMutableMotorDriverFeedback();
  md.setPhaseCurrentA(currents[0]).setPhaseCurrentB(currents[1]).setPhaseCurrentC(currents[2]);
  auto& actuator = feedback.getMutableActuatorFeedback();
  actuator.setMotorCurrent(currents[3]);
  // The output side differs from the rotor by a constant and a small ripple of eleven periods per
  // turn, so at rotor 0 it reads encoderOffset alone.
  setHighRes(actuator.getMutablePosition(), rotor_ + truth_.encoderOffset + 0.01 * std::sin(11.0 * rotor_));
  setHighRes(actuator.getMutableMotorPosition(), rotor_);
  actuator.setVelocity(static_cast<float>(velocity()));
}

}  // namespace vaxo::testing
