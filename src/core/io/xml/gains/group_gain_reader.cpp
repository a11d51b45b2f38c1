/*
 * A gains document is turned into columns of numbers, one column per field element, and read out
 * again across the columns as one command per module. The constructor does all parsing; the first
 * vector it meets fixes the module count, and each later one must match it. getCommand then takes
 * entry i of the strategies and of every column, and getAsCommand caches the results. After
 * construction nothing refers to the document any more.
 */
#include "core/io/xml/gains/group_gain_reader.hpp"

#include <cmath>
#include <string>

#include "core/io/xml/util/text_formats.hpp"
#include "core/messages/enum_operations.hpp"
#include "util/errors.hpp"

namespace vaxo::core::io::xml::gains {
namespace {

using vaxo::util::IllegalArgumentError;

// Folds only the letters A to Z, so the result doesn't depend on the locale.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool isVectorSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Trims the ends, then splits at runs of separators, so " 1  2 " gives 1 and 2 and no empty token
// between them.
std::vector<double> parseMultiDoubleString(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::vector<double> values;
  std::size_t at = 0;
  // The body runs at least once: a blank text hands parseDouble an empty token instead of
  // returning an empty vector, and a returned vector has at least one entry.
  do {
    std::size_t end = at;
    while (end < text.size() && !isVectorSeparator(text[end])) ++end;
    values.push_back(util::TextFormats::parseDouble(text.substr(at, end - at)));
    at = end;
    while (at < text.size() && isVectorSeparator(text[at])) ++at;
  } while (at < text.size());
  return values;
}

// The vector of a strategy or field element: the text of its first child,
// which must be text, CDATA or a comment.
std::vector<double> parseMultiDoubleNodeContent(const XmlNode& element, std::string_view tag) {
  // Only the first child counts; text after a comment or a nested element is not read.
  if (element.children.empty() || (element.children.front().type != XmlNodeType::Text &&
                                   element.children.front().type != XmlNodeType::CData &&
                                   element.children.front().type != XmlNodeType::Comment)) {
    throw IllegalArgumentError("Expected a vector of numbers in <" + std::string(tag) + ">");
  }
  return parseMultiDoubleString(element.children.front().text);
}

}  // namespace

GroupGainReader::GroupGainReader(XmlDocument& document) {
  // Must come before any vector is read: whitespace standing before a CDATA section would
  // otherwise be the first child and be taken for the vector.
  XmlDocumentUtils::removeEmptyTextNodes(document);
  parseControlStrategy(document);
  for (auto category : GainUtils::kCategories) parseGainCategory(document, category);
  // counted_ is still false only if no vector was read, for example when the categories hold
  // nothing but unknown elements.
  if (!counted_) {
    throw IllegalArgumentError("The gains file holds no control_strategy and no gain field with values");
  }
}

GroupGainReader::Commands GroupGainReader::readFile(const std::filesystem::path& file) {
  XmlDocument document = XmlDocumentUtils::createDocumentBuilder().parse(file);
  return GroupGainReader(document).getAsCommand();
}

std::shared_ptr<messages::nano::NanoCommand> GroupGainReader::getCommand(std::size_t module) const {
  if (module >= modules_) {
    throw vaxo::util::IndexOutOfBoundsError("Module " + std::to_string(module) + " of " + std::to_string(modules_));
  }
  auto command = std::make_shared<messages::nano::NanoCommand>();
  // strategies_ is empty without a control_strategy element, so the size is tested before
  // indexing. A module without a strategy gets none set.
  if (!strategies_.empty() && strategies_[module]) command->getGains().setControlStrategy(*strategies_[module]);
  // Columns are applied in reading order. When a field is repeated the later number wins, but a
  // later NaN leaves the earlier number in place, since setValue skips it.
  for (const Column& column : columns_) {
    GainUtils::setValue(command->getGains(), column.category, column.field, column.values[module]);
  }
  return command;
}

GroupGainReader::Commands GroupGainReader::getAsCommand() const {
  // modules_ is at least 1 after construction, so an unfilled cache always differs in size.
  // Clearing first discards a partial list left by a getCommand that threw.
  if (commands_.size() != modules_) {
    commands_.clear();
    commands_.reserve(modules_);
    for (std::size_t i = 0; i < modules_; ++i) commands_.push_back(getCommand(i));
  }
  return commands_;
}

// Names are compared as written, a namespace prefix included: a gains file
// knows no namespaces, so g:position is not position.
XmlNode* GroupGainReader::getNodeByUniqueTag(XmlDocument& document, std::string_view tag) {
  // Searches the whole tree, root included, with its own stack, so deep nesting uses no call
  // stack. The walk goes on after a match because a second one at any depth is an error.
  XmlNode* found = nullptr;
  std::vector<XmlNode*> pending{document.documentElement()};
  while (!pending.empty()) {
    XmlNode* node = pending.back();
    pending.pop_back();
    if (node->name == tag) {
      if (found != nullptr) throw IllegalArgumentError("Expected tag " + std::string(tag) + " no more than once");
      found = node;
    }
    // Children pushed last first, so they come off in document order.
    for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) {
      if (child->type == XmlNodeType::Element) pending.push_back(&*child);
    }
  }
  return found;
}

// The first call fixes the count and succeeds. If control_strategy holds "3 3" the count is 2, and
// a kp of "1 2 3" then fails.
bool GroupGainReader::hasCorrectLength(const std::vector<double>& values) {
  if (!counted_) {
    counted_ = true;
    modules_ = values.size();
  }
  return values.size() == modules_;
}

void GroupGainReader::parseControlStrategy(XmlDocument& document) {
  const XmlNode* element = getNodeByUniqueTag(document, "control_strategy");
  if (element == nullptr) return;
  std::vector<double> values = parseMultiDoubleNodeContent(*element, "control_strategy");
  if (!hasCorrectLength(values)) throw IllegalArgumentError("Unexpected vector length in <control_strategy>");
  strategies_.resize(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    // NaN and the infinities leave the module without a strategy; finite numbers go through the
    // conversion, which rejects unknown codes.
    if (!std::isfinite(values[i])) continue;
    strategies_[i] = messages::controlStrategyFromNumber(values[i]);
  }
}

// Only direct children of the category are looked at, and unknown ones are ignored. Field tags
// match in any case, category tags only as written: <KP> is read, <Position> is not found.
void GroupGainReader::parseGainCategory(XmlDocument& document, GainUtils::GainCategory category) {
  const XmlNode* element = getNodeByUniqueTag(document, GainUtils::tag(category));
  if (element == nullptr) return;
  for (const XmlNode& child : element->children) {
    if (child.type != XmlNodeType::Element) continue;
    for (auto field : GainUtils::kFields) {
      if (equalsIgnoringCase(child.name, GainUtils::tag(field))) {
        storePidFieldValues(category, field, child);
        break;
      }
    }
  }
}

void GroupGainReader::storePidFieldValues(GainUtils::GainCategory category, GainUtils::GainField field,
                                          const XmlNode& element) {
  std::vector<double> values = parseMultiDoubleNodeContent(element, GainUtils::tag(field));
  if (!hasCorrectLength(values)) {
    throw IllegalArgumentError("Unexpected vector length in <" + std::string(GainUtils::tag(field)) + ">");
  }
  columns_.push_back(Column{category, field, std::move(values)});
}

}  // namespace vaxo::core::io::xml::gains
