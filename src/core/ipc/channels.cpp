/*
 * Walks one list of channel pointers in registration order, whether to start, drain or halt. Two
 * atomic flags gate those walks: shutdownAll needs started_ to be set, and a set shutDown_ makes
 * the destructor skip its halt. Neither flag is ever cleared, so an aggregator serves a single
 * run.
 */
#include "core/ipc/channels.hpp"

#include "util/errors.hpp"

namespace vaxo::core::ipc {

std::unique_ptr<Channels> Channels::newAggregator(std::string_view name) { return std::make_unique<Channels>(name); }

Channels::Channels(std::string_view name)
    : namePrefix_(std::string(name) + "-"), waitStrategyFactory_(&WaitStrategies::blocking()) {}

Channels::~Channels() {
  // Upstream channels first: their consumers may publish into later ones.
  if (started_.load() && !shutDown_.load()) {
    for (ChannelBase* channel : channels_) channel->halt();
  }
}

void Channels::startAll() {
  bool expected = false;
  // The flag flips before the walk, so it stays set even if a channel's start throws.
  if (!started_.compare_exchange_strong(expected, true)) {
    throw util::IllegalArgumentError("Channels can not be started more than once.");
  }
  for (ChannelBase* channel : channels_) channel->start();
}

void Channels::shutdownAll() {
  if (!started_.load()) throw util::IllegalArgumentError("Channels have not been started yet.");
  bool expected = false;
  if (!shutDown_.compare_exchange_strong(expected, true)) {
    throw util::IllegalArgumentError("Channels have already been shutdown.");
  }
  for (ChannelBase* channel : channels_) channel->shutdown();
}

}  // namespace vaxo::core::ipc
