#pragma once
// A named group of channels that belong to one piece of machinery (a device
// lookup, a polling connection, a gateway): registered in data-flow order,
// started together once, and drained and stopped together once, in
// registration order, so that each ring is empty before the next one is
// drained.
//
// Channels made through newChannel are owned by the aggregator and named
// "<aggregator>-<suffix>"; channels built elsewhere and registered are
// borrowed and keep their names. Registration and the two lifecycle calls
// belong to the thread that builds the machinery; startAll and shutdownAll
// guard themselves, so of two concurrent calls exactly one is accepted.
// An aggregator that is destroyed while started halts and joins the
// consumers of its channels in registration order first.
//
//   auto channels = Channels::newAggregator("lookup");
//   auto& requests = channels->newChannel<Request>("requests", 1024, ProducerType::MULTI, makeRequest);
//   requests.addSubscriber(connection);
//   channels->startAll();
//   ...
//   channels->shutdownAll();

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/ipc/channel.hpp"
#include "core/ipc/wait_strategies.hpp"

namespace vaxo::core::ipc {

class Channels {
 public:
  static std::unique_ptr<Channels> newAggregator(std::string_view name);

  explicit Channels(std::string_view name);
  Channels(const Channels&) = delete;
  Channels& operator=(const Channels&) = delete;
  ~Channels();

  // The aggregator's name followed by "-".
  const std::string& getNamePrefix() const { return namePrefix_; }
  const WaitStrategies::WaitStrategyFactory& getWaitStrategyFactory() const { return *waitStrategyFactory_; }

  // Appends a channel the caller keeps alive for as long as this aggregator
  // may start, stop or halt it. Accepts any channel at any time.
  template <typename C>
  C& registerChannel(C& channel) {
    channels_.push_back(&channel);
    return channel;
  }

  // Builds a channel named prefix + suffix with a new wait strategy of this
  // aggregator, owns it and registers it.
  template <typename T>
  Channel<T>& newChannel(std::string_view suffix, std::int32_t ringSize, ProducerType producerType,
                         typename Channel<T>::EventFactory factory) {
    auto channel = typename Channel<T>::Builder()
                       .name(namePrefix_ + std::string(suffix))
                       .ringSize(ringSize)
                       .producerType(producerType)
                       .eventFactory(std::move(factory))
                       .waitStrategy(waitStrategyFactory_->newWaitStrategy())
                       .build();
    Channel<T>& made = *channel;
    owned_.push_back(std::move(channel));
    return registerChannel(made);
  }

  // Starts every channel in registration order. IllegalArgumentError
  // "Channels can not be started more than once." on a second call. A
  // channel that fails to start stops the walk; the ones before it run.
  void startAll();

  // Drains and halts every channel in registration order, joining their
  // consumer threads. IllegalArgumentError "Channels have not been started
  // yet." before startAll, "Channels have already been shutdown." on a
  // second call.
  void shutdownAll();

  const std::vector<ChannelBase*>& getChannels() const { return channels_; }

 private:
  const std::string namePrefix_;
  const WaitStrategies::WaitStrategyFactory* waitStrategyFactory_;
  std::vector<ChannelBase*> channels_;                // registration order
  std::vector<std::unique_ptr<ChannelBase>> owned_;   // the ones newChannel made
  std::atomic<bool> started_{false};
  std::atomic<bool> shutDown_{false};
};

}  // namespace vaxo::core::ipc
