#pragma once
// A frame that a command sent to a fake module, decoded.

#include <cstdint>
#include <vector>

#include "protocol/proto_decoder.hpp"
#include "protocol/sub_header.hpp"
#include "wirelet/proto_source.hpp"

namespace vaxo::gui::tools::config::util::frames {

struct Frame {
  std::int32_t destination = -1;  // -1: no header
  protocol::protos::core::RootMessage message;
};

inline Frame decode(const std::vector<std::byte>& bytes) {
  Frame frame;
  protocol::SubHeader header;
  wirelet::ProtoSource source(bytes);
  protocol::ProtoDecoder::mergeDelimitedFrom(source, header, frame.message);
  if (header.hasDestSubAddress()) frame.destination = header.getDestSubAddress();
  return frame;
}

}  // namespace vaxo::gui::tools::config::util::frames
