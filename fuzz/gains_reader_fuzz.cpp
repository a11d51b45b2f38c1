// Arbitrary bytes as a gains file, parsed and read as device send reads
// one. The invariants: no crash, no sanitizer report, nothing loaded from
// outside the bytes (a DOCTYPE is refused); in the tree no text follows a
// text and no CDATA section a CDATA section (adjacent ones are one node);
// every failure is a parse error, an argument error or a number error; a
// read that succeeds yields at least one module command, whose root message
// carries settings and nothing else.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/io/xml/gains/group_gain_reader.hpp"
#include "util/errors.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

void requireJoined(const vaxo::core::io::xml::gains::XmlNode& root) {
  using vaxo::core::io::xml::gains::XmlNode;
  using vaxo::core::io::xml::gains::XmlNodeType;
  std::vector<const XmlNode*> pending{&root};
  while (!pending.empty()) {
    const XmlNode* node = pending.back();
    pending.pop_back();
    for (std::size_t i = 0; i < node->children.size(); ++i) {
      const XmlNode& child = node->children[i];
      if (i > 0 && (child.type == XmlNodeType::Text || child.type == XmlNodeType::CData)) {
        require(node->children[i - 1].type != child.type);
      }
      if (child.type == XmlNodeType::Element) pending.push_back(&child);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vaxo::core::io::xml::gains;
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
  try {
    XmlDocument document = XmlDocumentUtils::createDocumentBuilder().parse(bytes);
    require(document.documentElement() != nullptr);
    requireJoined(*document.documentElement());
    GroupGainReader reader(document);
    const auto commands = reader.getAsCommand();
    require(!commands.empty());
    for (const auto& command : commands) {
      const auto& root = command->getRootMessage();
      require(!root.hasCommand());
      require(!root.getSettings().hasName());
    }
  } catch (const XmlParseError&) {
  } catch (const vaxo::util::IllegalArgumentError&) {
  } catch (...) {
    require(false);
  }
  return 0;
}
