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
// The reader reads and checks the whole document in its constructor: it
// prepares the document (whitespace-only text removed, which changes the
// borrowed document), reads control_strategy, then position, velocity and
// effort wherever they stand. It keeps the numbers as they were read, one
// vector per element, and builds a module's command, a root message whose
// settings hold that module's gains and strategy and nothing else, only
// when it is asked for: the count of modules can be checked against the
// targets first, so a file of a million entries costs its numbers, not a
// million messages. Any error ends the construction and nothing read is
// handed out:
// vaxo::util::IllegalArgumentError for a repeated category or strategy
// element, a vector of another length than the first, a strategy code that
// is no strategy, a field element without text, or a file without any
// vector; vaxo::util::NumberFormatError for a token that is not a number.
//
//   auto commands = GroupGainReader::readFile(path);  // or, in steps:
//   XmlDocument document = XmlDocumentUtils::createDocumentBuilder().parse(path);
//   GroupGainReader reader(document);
//   auto commands = reader.getAsCommand();

#include <filesystem>
#include <memory>
#include <optional>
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

  // The number of modules, fixed by the first vector.
  std::size_t size() const noexcept { return modules_; }
  // A new command of module i (below size()), built from the numbers read.
  std::shared_ptr<messages::nano::NanoCommand> getCommand(std::size_t module) const;
  // A new list of the module commands in module order, built on the first
  // call; the commands are shared with the reader, not copied.
  Commands getAsCommand() const;

  // Parses the file and reads it: XmlParseError, vaxo::util::IoError and the
  // reader's own errors.
  static Commands readFile(const std::filesystem::path& file);

 private:
  // One field element's numbers, in document order: a later element of the
  // same field overwrites an earlier one, as the setters would.
  struct Column {
    GainUtils::GainCategory category;
    GainUtils::GainField field;
    std::vector<double> values;
  };

  static XmlNode* getNodeByUniqueTag(XmlDocument& document, std::string_view tag);
  bool hasCorrectLength(const std::vector<double>& values);
  void parseControlStrategy(XmlDocument& document);
  void parseGainCategory(XmlDocument& document, GainUtils::GainCategory category);
  void storePidFieldValues(GainUtils::GainCategory category, GainUtils::GainField field, const XmlNode& element);

  std::size_t modules_ = 0;
  bool counted_ = false;  // whether the module count is fixed
  // Module i's strategy, none for NaN; empty without control_strategy.
  std::vector<std::optional<messages::ControlStrategy>> strategies_;
  std::vector<Column> columns_;
  mutable Commands commands_;  // built on the first getAsCommand
};

}  // namespace vaxo::core::io::xml::gains
