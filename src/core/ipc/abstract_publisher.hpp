#pragma once
// Base of everything that publishes events of one type into one channel:
// it binds the output channel once, claims a slot and hands out its event
// for filling, then stamps the event with the event clock and publishes it.
// It remembers the claimed slot between the two calls, so one publisher
// object is driven by one thread at a time; several publisher objects may
// feed one MULTI channel concurrently.
//
//   publisher.publishOn(channel);
//   Tick& tick = publisher.loadNextEvent();
//   tick.value = 42;
//   publisher.publishNextEvent();

#include <cstdint>
#include <type_traits>

#include "core/ipc/channel.hpp"
#include "core/ipc/event_subscriber.hpp"
#include "core/ipc/timestamp.hpp"
#include "util/errors.hpp"

namespace vaxo::core::ipc {

template <typename T>
class AbstractPublisher : public virtual EventPublisher<T> {
  static_assert(std::is_base_of_v<TimestampedEvent, T>, "published events carry an event time");

 public:
  // IllegalStateError "Output channel is already set." when bound already;
  // the first binding stays.
  void publishOn(Channel<T>& channel) override {
    if (output_ != nullptr) throw util::IllegalStateError("Output channel is already set.");
    output_ = &channel;
  }

  // Claims the next slot, waiting while the ring is full. IllegalStateError
  // "Output channel is not set." before publishOn.
  T& loadNextEvent() {
    Channel<T>& channel = output();
    sequence_ = channel.next();
    event_ = &channel.get(sequence_);
    return *event_;
  }

  // Stamps and publishes the slot claimed by the last loadNextEvent.
  // IllegalStateError "No event has been loaded." when there is none.
  void publishNextEvent() {
    if (event_ == nullptr) throw util::IllegalStateError("No event has been loaded.");
    event_->setTimestamp(Timestamp::now());
    event_ = nullptr;
    output_->publish(sequence_);
  }

  bool hasOutput() const { return output_ != nullptr; }

 protected:
  AbstractPublisher() = default;

  Channel<T>& output() const {
    if (output_ == nullptr) throw util::IllegalStateError("Output channel is not set.");
    return *output_;
  }

 private:
  Channel<T>* output_ = nullptr;   // bound once by publishOn
  T* event_ = nullptr;             // the event of the slot claimed last, until published
  std::int64_t sequence_ = -1;     // that slot's sequence
};

// Consumes S events from one channel and publishes T events into another.
template <typename S, typename T>
class AbstractTransformer : public AbstractPublisher<T>, public EventTransformer<S, T> {
};

}  // namespace vaxo::core::ipc
