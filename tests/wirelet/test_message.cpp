/*
 * Implements a message holding a repeated field of its own type and an int32. Presence bit 0
 * stands for children_ and bit 1 for depth_; the bits decide what is measured, written and
 * compared. computeSerializedSize() and writeMeasuredTo() must count and write the same bytes, so
 * a change to one needs the same change in the other.
 */
#include "test_message.hpp"

#include <typeinfo>

namespace vaxo::wirelet::test {

std::unique_ptr<ProtoMessage> Deep::clone() const {
  auto copy = std::make_unique<Deep>();
  copy->copyFrom(*this);
  return copy;
}

bool Deep::equals(const ProtoMessage& other) const {
  if (&other == this) return true;
  if (typeid(other) != typeid(Deep)) return false;
  const auto& o = static_cast<const Deep&>(other);
  return presenceBits_ == o.presenceBits_ && (!(presenceBits_ & 1) || children_ == o.children_) &&
         (!(presenceBits_ & 2) || depth_ == o.depth_);
}

Deep& Deep::clear() {
  if (presenceBits_ == 0) return *this;
  cachedSize_ = -1;
  presenceBits_ = 0;
  children_.clear();
  depth_ = 0;
  return *this;
}

std::int32_t Deep::computeSerializedSize() const {
  std::int32_t size = 0;
  // length() adds one tag byte per child, since tag 10 fits in a single byte.
  if (presenceBits_ & 1) size += children_.length() + ProtoSink::computeRepeatedMessageSizeNoTag(children_);
  if (presenceBits_ & 2) size += 1 + ProtoSink::computeInt32SizeNoTag(depth_);
  return size;
}

Deep& Deep::copyFrom(const ProtoMessage& other) {
  // Throws std::bad_cast for another message type, before any field has changed.
  const auto& o = dynamic_cast<const Deep&>(other);
  cachedSize_ = o.cachedSize_;
  if ((presenceBits_ | o.presenceBits_) == 0) return *this;
  presenceBits_ = o.presenceBits_;
  children_.copyFrom(o.children_);
  depth_ = o.depth_;
  return *this;
}

Deep& Deep::mergeFrom(ProtoSource& input) {
  std::int32_t tag = input.readTag();
  while (true) {
    switch (tag) {
      case 0:
        return *this;
      // 10 is field 1 with wire type 2 (1 << 3 | 2); 16 below is field 2 with wire type 0.
      case 10:
        // This call already returns the following tag, so no readTag() comes after it.
        tag = input.readRepeatedMessage(children_, tag);
        presenceBits_ |= 1;
        break;
      case 16:
        depth_ = input.readInt32();
        presenceBits_ |= 2;
        tag = input.readTag();
        break;
      default:
        if (!input.skipField(tag)) return *this;
        tag = input.readTag();
        break;
    }
  }
}

void Deep::writeMeasuredTo(ProtoSink& output) const {
  if (presenceBits_ & 1) {
    for (const Deep& child : children_) {
      output.writeRawByte(10);
      output.writeMessageNoTag(child);
    }
  }
  if (presenceBits_ & 2) {
    output.writeRawByte(16);
    output.writeInt32NoTag(depth_);
  }
}

}  // namespace vaxo::wirelet::test
