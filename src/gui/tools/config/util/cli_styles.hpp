#pragma once
// The one look of the commands' console tables: box-drawn, dim bright-black
// borders, padding 2, left-aligned cells, green bold headers, "N/A" for a
// cell without text. Tables are built here and rendered by the caller.
//
// Cell and header texts are bracket markup for the styling library. Texts
// that come from outside (a module's name, a log's fields) are data: pass
// them through escape() so that "[red]" or an escape sequence in them shows
// as written instead of restyling the table or the terminal.
// createPopulatedTable does so for every header and cell.
//
//   auto table = CliStyles::createPopulatedTable(columns, devices);
//   table->render();
//
// Stateless; every function may be called from any thread.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "clique/components/abstract_table.hpp"
#include "clique/configuration/table_configuration.hpp"
#include "gui/tools/config/util/table_column.hpp"

namespace vaxo::gui::tools::config::util {

class CliStyles {
 public:
  CliStyles() = delete;

  // "[bold]" + text + "[/]"
  static std::string bold(std::string_view text);
  // "[green, bold]" + text + "[/]"
  static std::string withHeaderStyle(std::string_view text);
  static std::vector<std::string> withHeaderStyle(std::span<const std::string> texts);

  // The markup text that shows text literally: every "[" escaped, every
  // control character (C0, DEL, C1) and every byte that is not well-formed
  // UTF-8 replaced by U+FFFD.
  static std::string escape(std::string_view text);
  // The plain text that shows text literally on a terminal: escape()
  // without the markup, for lines that are not parsed as markup.
  static std::string printable(std::string_view text);

  // A new configuration of the look above.
  static clique::configuration::TableConfiguration tableConfiguration();

  // A new, empty box-drawn table in this look, still without headers (set
  // them with clique::components::TableHeaderBuilder).
  static std::unique_ptr<clique::components::AbstractTable> createTable();
  // A new table with these headers in header style, without rows.
  // IllegalArgumentError "Headers cannot be null or empty" for none.
  static std::unique_ptr<clique::components::AbstractTable> createTable(std::span<const std::string> headers);

  // One header per column (its name), one row per element of rows, in
  // order; every text escaped. Errors of a value function pass through.
  template <class T, class Rows>
  static std::unique_ptr<clique::components::AbstractTable> createPopulatedTable(
      const std::vector<std::shared_ptr<const TableColumn<T>>>& columns, const Rows& rows) {
    // One text array serves the header and every row: the table copies it at each call.
    std::vector<std::string> cells(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) cells[i] = escape(columns[i]->getName());
    auto table = createTable(cells);
    for (const T& row : rows) {
      for (std::size_t i = 0; i < columns.size(); ++i) cells[i] = escape(columns[i]->getStringValue(row));
      table->row(std::span<const std::string>(cells));
    }
    return table;
  }
};

}  // namespace vaxo::gui::tools::config::util
