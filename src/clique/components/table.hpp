#pragma once
// The two stages of a text table as callers hold them: a PendingTable still
// waits for its header texts, a Table has them and takes rows. A missing
// cell text (std::nullopt) shows as the configuration's null replacement.
//
//   auto table = internal::TableFactory::create(TableType::BOX_DRAW, config);
//   TableHeaderBuilder(*table).headers({"[green, bold]Name[/]", "[green, bold]Id[/]"});
//   table->row({"abc", "7"});
//   table->render();

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "clique/components/component.hpp"

namespace vaxo::clique::components {

using CellTexts = std::vector<std::optional<std::string>>;

class Table : public Component {
 public:
  // Adds one data row: one cell per column, missing ones from the null
  // replacement, extra texts ignored. NoSuchElementError before the headers.
  virtual Table& row(const CellTexts& cells) = 0;
  virtual Table& row(std::span<const std::string> cells) = 0;
};

class PendingTable {
 public:
  virtual ~PendingTable() = default;
  // Sets the header row, one column per text. IllegalArgumentError
  // "Headers cannot be null or empty" for no texts.
  virtual Table& headers(const CellTexts& headers) = 0;
  virtual Table& headers(std::span<const std::string> headers) = 0;
};

}  // namespace vaxo::clique::components
