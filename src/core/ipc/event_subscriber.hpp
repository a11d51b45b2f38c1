#pragma once
// The roles around a channel: a subscriber consumes every event of one
// channel on a consumer thread of its own; a publisher writes events into
// one channel; a transformer is both, consuming one event type and
// publishing another. The roles are virtual bases, so a class that takes
// a role twice (through AbstractTransformer) still has one of each.
//
// An event reference handed to onEvent is valid during that call only: the
// slot is refilled once the ring comes back to it, so what must live longer
// is copied out. onStart and onShutdown run once each on the same consumer
// thread, before the first and after the last event.
//
// A subscriber whose onEvent is short and never waits for long (a datagram
// sent, a reply decoded, a waiting caller told) may ask to take its events
// on the publishing threads instead (runsOnPublisher): the hop to its own
// thread, a wake-up of a parked thread, is then saved. Its events still
// come one call at a time, in sequence order, each exactly once, and
// onStart and onShutdown still run on its consumer thread; only the thread
// of each onEvent varies (a publisher's, or the consumer's for what was
// published before it started).

#include <cstdint>

namespace vaxo::core::ipc {

template <typename T>
class Channel;

template <typename T>
class EventSubscriber {
 public:
  virtual ~EventSubscriber() = default;
  virtual void onEvent(T& event, std::int64_t sequence, bool endOfBatch) = 0;
  virtual void onShutdown() {}
  virtual void onStart() {}
  // Read once, when the subscriber is added.
  virtual bool runsOnPublisher() const { return false; }
};

template <typename T>
class EventPublisher {
 public:
  virtual ~EventPublisher() = default;
  // Binds the channel to publish on, once.
  virtual void publishOn(Channel<T>& channel) = 0;
};

template <typename S, typename T>
class EventTransformer : public virtual EventSubscriber<S>, public virtual EventPublisher<T> {};

}  // namespace vaxo::core::ipc
