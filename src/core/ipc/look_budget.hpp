#pragma once
// How long a caught-up subscriber keeps looking for its next event before
// it blocks in the kernel. Blocking costs the wake-up of a sleeping thread,
// which on a busy or virtual machine takes tens of microseconds per hop;
// looking costs a processor, but only for as long as the wait lasts. So the
// look shrinks only when a wait outlasted it: halved after each wait longer
// than the longest look (a thread fed rarely ends up blocking almost at
// once). A wait caught while looking never shrinks it, only lengthens it to
// twice that wait: the nanoseconds between two events of a stream say
// nothing about its next pause, and a look cut down to them would park the
// thread at the publisher's first hiccup, after which every hand-over of the
// stream costs a wake-up.
//
// A wait that blocked still counts with its full length: the wake-up that
// ended it is part of what the next look saves, so a thread whose waits
// only just outgrew a look comes back to looking instead of blocking for
// good. One budget per waiting thread; not shared.
//
// Socket receive threads do not look: they block in the kernel as a bare
// recvfrom does. A thread that yields while it looks loses its processor
// for a whole time slice on an oversubscribed machine, where a blocked one
// is woken ahead of the threads that ran; measured there, looking made the
// request and reply exchange several times slower instead of faster.

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace vaxo::core::ipc {

class LookBudget {
 public:
  // The bounds of the system's waiting threads. The longest is a round trip
  // through a busy machine's loopback and three channels, so an exchange
  // that once blocked comes back to looking; a thread fed every millisecond
  // blocks.
  static constexpr std::chrono::microseconds kShortestLook{2};
  static constexpr std::chrono::microseconds kLongestLook{250};

  // The look of a thread that has not waited yet is the longest.
  constexpr LookBudget(std::chrono::nanoseconds shortest = kShortestLook, std::chrono::nanoseconds longest = kLongestLook)
      : shortest_(std::min(shortest.count(), longest.count())), longest_(longest.count()), look_(longest_) {}

  std::chrono::nanoseconds look() const { return std::chrono::nanoseconds(look_); }

  // After a wait that ended while the thread was still looking.
  void recordCaught(std::chrono::nanoseconds waited) {
    look_ = std::max(look_, std::clamp(2 * waited.count(), shortest_, longest_));
  }

  // After a wait of `waited` in all that outlasted the look and blocked (or
  // of any wait, for a thread that does not tell the two apart).
  void record(std::chrono::nanoseconds waited) {
    const std::int64_t w = waited.count();
    look_ = w < longest_ ? std::clamp(2 * w, shortest_, longest_) : std::max(look_ / 2, shortest_);
  }

 private:
  std::int64_t shortest_;
  std::int64_t longest_;
  std::int64_t look_;
};

}  // namespace vaxo::core::ipc
