#pragma once
// The base of every zero-copy view over one root message. The message is
// either owned (allocated with the view, whole tree at once) or wrapped (the
// creator keeps it alive at least as long as the view). The reference never
// changes, and neither do the nested parts a view binds to: clearing and
// decoding change a message's parts in place.

#include <memory>

#include "protocol/protos/core/root_message.hpp"

namespace vaxo::core::messages::nano {

class RootMessageWrapper {
 public:
  using RootMessage = protocol::protos::core::RootMessage;

  RootMessageWrapper(const RootMessageWrapper&) = delete;
  RootMessageWrapper& operator=(const RootMessageWrapper&) = delete;
  virtual ~RootMessageWrapper() = default;

  RootMessage& getRootMessage() noexcept { return root_; }
  const RootMessage& getRootMessage() const noexcept { return root_; }
  // Every field back to its declared default, every part cleared.
  virtual void clear() { root_.clear(); }

 protected:
  // Wraps *root, or owns a new, empty root message when root is null.
  explicit RootMessageWrapper(RootMessage* root)
      : owned_(root == nullptr ? std::make_unique<RootMessage>() : nullptr), root_(root == nullptr ? *owned_ : *root) {}

  RootMessage& root() noexcept { return root_; }
  const RootMessage& root() const noexcept { return root_; }

 private:
  std::unique_ptr<RootMessage> owned_;  // null when wrapping the creator's message
  RootMessage& root_;
};

}  // namespace vaxo::core::messages::nano
