#pragma once
// The reader of gains files: control-loop gains and control strategies of
// one module or a group of modules, every value a vector with one entry per
// module, module 0 first.
//
//   <gains>
//     <control_strategy>3 3</control_strategy>
//     <position><kp>1 2</kp><d_on_error>0 1</d_on_error></position>
//   </gains>
//
// The reader does all its work in its constructor: it prepares the document
// (whitespace-only text removed, which changes the borrowed document), reads
// control_strategy, then position, velocity and effort wherever they stand,
// and builds one module command per module, each owning a root message whose
// settings hold that module's gains and strategy and nothing else. Any error
// ends the construction and nothing read is handed out:
// core::util::IllegalArgumentError for a repeated category or strategy
// element, a vector of another length than the first, a strategy code that
// is no strategy, a field element without text, or a file without any
// vector; core::util::NumberFormatError for a token that is not a number.
//
//   auto commands = GroupGainReader::readFile(path);  // or, in steps:
//   XmlDocument document = XmlDocumentUtils::createDocumentBuilder().parse(path);
//   GroupGainReader reader(document);
//   auto commands = reader.getAsCommand();

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "core/io/xml/gains/gain_utils.hpp"
#include "core/io/xml/gains/xml_document_utils.hpp"
#include "core/messages/nano/nano_command.hpp"

namespace vaxo::core::io::xml::gains {

class GroupGainReader {
 public:
  using Commands = std::vector<std::shared_ptr<messages::nano::NanoCommand>>;

  explicit GroupGainReader(XmlDocument& document);

  // A new list of the module commands in module order; the commands are
  // shared with the reader, not copied.
  Commands getAsCommand() const { return commands_; }

  // Parses the file and reads it: XmlParseError, core::util::IoError and the
  // reader's own errors.
  static Commands readFile(const std::filesystem::path& file);

 private:
  _xmlNode* getNodeByUniqueTag(std::string_view tag) const;
  bool hasCorrectLength(const std::vector<double>& values);
  void parseControlStrategy();
  void parseGainCategory(GainUtils::GainCategory category);
  void storePidFieldValues(GainUtils::GainCategory category, GainUtils::GainField field, _xmlNode* element);

  XmlDocument& document_;  // borrowed for the construction only
  Commands commands_;      // empty until the first vector fixes the module count
  bool counted_ = false;   // whether the module count is fixed
};

}  // namespace vaxo::core::io::xml::gains
