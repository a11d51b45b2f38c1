#pragma once
// What every table style shares: the header row and the data rows of cells,
// one column list per header holding the same cells (the column's width is
// its widest cell, header included), the configuration, and the rendering
// kept until the next row. Styles supply get() and their glyphs.
//
// A table owns its row and column lists, so two tables are equal only while
// neither has headers (and their configurations, classes and glyphs match).
// One thread at a time; failures (a negative pad from a negative padding)
// leave no rendering stored.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clique/components/table.hpp"
#include "clique/configuration/table_configuration.hpp"
#include "clique/internal/cell.hpp"
#include "clique/internal/width_aware_list.hpp"

namespace vaxo::clique::components {

class TableHeaderBuilder;

class AbstractTable : public Table {
 public:
  explicit AbstractTable(configuration::TableConfiguration configuration);
  AbstractTable(const AbstractTable&) = delete;
  AbstractTable& operator=(const AbstractTable&) = delete;

  AbstractTable& row(const CellTexts& cells) override;
  AbstractTable& row(std::span<const std::string> cells) override;

  const configuration::TableConfiguration& getTableConfiguration() const { return tableConfiguration_; }
  // Entry 0 is the header row.
  std::size_t rowCount() const { return rows_.size(); }
  const internal::WidthAwareList& getRow(std::size_t index) const { return *rows_.at(index); }
  std::size_t columnCount() const { return columns_.size(); }
  const internal::WidthAwareList& getColumn(std::size_t index) const { return *columns_.at(index); }

  // Same class, the very same rows and columns, equal configurations and glyphs.
  virtual bool equals(const AbstractTable& other) const;
  virtual std::int32_t hashCode() const;
  virtual std::string toString() const = 0;
  friend bool operator==(const AbstractTable& a, const AbstractTable& b) { return a.equals(b); }

 protected:
  using Lists = std::vector<std::unique_ptr<internal::WidthAwareList>>;

  // A cell from a header or cell text (none: the null replacement).
  internal::Cell parseToCell(std::optional<std::string_view> text) const;
  // The column's entry in the per-column alignment, else the default.
  configuration::CellAlign chooseColAlignment(std::size_t column) const;
  // The widest cell of the column.
  std::int32_t columnWidth(std::size_t column) const { return columns_[column]->getMaxWidth(); }
  static void clearStringBuilder(std::string& buffer) { buffer.clear(); }
  // "[WidthAwareList@..., ...]"
  static std::string listText(const Lists& lists);
  // A glyph framed by the border colour (plain while colour output is off).
  std::string colorGlyph(std::string& buffer, std::string_view glyph) const;

  Lists columns_;
  Lists rows_;
  configuration::TableConfiguration tableConfiguration_;
  std::optional<std::string> cachedRender_;

 private:
  friend class TableHeaderBuilder;
  template <class Texts>
  void setHeaders(const Texts& headers);
  template <class Texts>
  void addRow(const Texts& cells);
};

// The stage of a table that waits for its headers; used once.
class TableHeaderBuilder final : public PendingTable {
 public:
  explicit TableHeaderBuilder(AbstractTable& table) : table_(table) {}

  // A second call on the same table fails with IllegalStateError
  // "Headers have already been set".
  AbstractTable& headers(const CellTexts& headers) override;
  AbstractTable& headers(std::span<const std::string> headers) override;

 private:
  AbstractTable& table_;
};

}  // namespace vaxo::clique::components
