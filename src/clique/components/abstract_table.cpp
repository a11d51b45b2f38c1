/*
 * Builds the row and column lists a table style draws from. Header texts fix the column count and
 * create one column list each; every later row is fitted to that count. Each text becomes one
 * shared cell, held by both its row and its column, so a column's width follows whatever rows are
 * added. Setting headers and adding a row both drop the stored rendering. Equality and hashing go
 * by the identity of the lists, not by their texts.
 */
#include "clique/components/abstract_table.hpp"

#include <typeinfo>

#include "clique/errors.hpp"
#include "clique/internal/utils/char_width.hpp"
#include "clique/internal/utils/hashing.hpp"
#include "clique/internal/utils/string_utils.hpp"
#include "util/errors.hpp"

namespace vaxo::clique::components {
namespace {

using internal::Cell;
using internal::WidthAwareList;
using internal::utils::combineHash;

// The result views the caller's string, so it must be used while that string lives. A missing text
// stays missing and later becomes the null replacement, whereas an empty string counts as a text
// and stays empty.
std::optional<std::string_view> textOf(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}
std::optional<std::string_view> textOf(const std::string& text) { return std::string_view(text); }

// Hashes addresses, in step with sameLists, so values differ between runs. The upper half is
// folded into the lower before the cast: address 0x100000010 gives 0x11. No lists give 1.
std::int32_t listHash(const std::vector<std::unique_ptr<WidthAwareList>>& lists) {
  std::int32_t result = 1;
  for (const auto& list : lists) {
    const auto identity = reinterpret_cast<std::uintptr_t>(list.get());
    result = combineHash(result, static_cast<std::int32_t>(identity ^ (identity >> 32)));
  }
  return result;
}

bool sameLists(const std::vector<std::unique_ptr<WidthAwareList>>& a,
               const std::vector<std::unique_ptr<WidthAwareList>>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].get() != b[i].get()) return false;
  }
  return true;
}

}  // namespace

AbstractTable::AbstractTable(configuration::TableConfiguration configuration)
    : tableConfiguration_(std::move(configuration)) {}

// The width is measured on the parser's plain text rather than on the styled text, so what styling
// adds does not count towards the padding.
Cell AbstractTable::parseToCell(std::optional<std::string_view> text) const {
  const std::string_view s = text.value_or(std::string_view(tableConfiguration_.getNullReplacement()));
  const parser::MarkupParser& parser = tableConfiguration_.getParser();
  std::string plain = parser.getOriginalString(s);
  const std::int32_t width = internal::utils::CharWidth::of(plain);
  return Cell(parser.parse(s), std::move(plain), width);
}

// Overrides are keyed by zero-based column, so an entry under 2 aligns the third column, its
// header cell included.
configuration::CellAlign AbstractTable::chooseColAlignment(std::size_t column) const {
  const auto overrides = tableConfiguration_.getColumnAlignment();
  const auto it = overrides.find(static_cast<std::int32_t>(column));
  return it != overrides.end() ? it->second : tableConfiguration_.getAlignment();
}

template <class Texts>
void AbstractTable::setHeaders(const Texts& headers) {
  if (headers.empty()) throw vaxo::util::IllegalArgumentError("Headers cannot be null or empty");
  // A second header row would break the one-cell-per-column invariant.
  if (!rows_.empty()) throw vaxo::util::IllegalStateError("Headers have already been set");
  auto headerRow = std::make_unique<WidthAwareList>();
  Lists columns;
  for (const auto& header : headers) {
    auto cell = std::make_shared<const Cell>(parseToCell(textOf(header)));
    headerRow->add(cell);
    auto column = std::make_unique<WidthAwareList>();
    column->add(std::move(cell));
    columns.push_back(std::move(column));
  }
  // Everything is built in locals up to here, so a text that fails to parse leaves the table
  // without headers and they can still be set.
  rows_.push_back(std::move(headerRow));
  columns_ = std::move(columns);
  cachedRender_.reset();
}

template <class Texts>
void AbstractTable::addRow(const Texts& cells) {
  if (rows_.empty()) throw NoSuchElementError("Table has no headers");
  // The header row decides the length: with three headers, a row of two texts gets the null
  // replacement in its third cell, and the fourth text of a longer row is dropped.
  const std::size_t n = rows_.front()->size();
  // Cells are made before anything is added, so a failure changes nothing.
  std::vector<std::shared_ptr<const Cell>> made;
  made.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::optional<std::string_view> text = i < cells.size() ? textOf(cells[i]) : std::nullopt;
    made.push_back(std::make_shared<const Cell>(parseToCell(text)));
  }
  auto newRow = std::make_unique<WidthAwareList>();
  for (std::size_t i = 0; i < n; ++i) {
    newRow->add(made[i]);
    columns_[i]->add(made[i]);
  }
  rows_.push_back(std::move(newRow));
  cachedRender_.reset();
}

AbstractTable& AbstractTable::row(const CellTexts& cells) {
  addRow(cells);
  return *this;
}

AbstractTable& AbstractTable::row(std::span<const std::string> cells) {
  addRow(cells);
  return *this;
}

// The exact dynamic classes must match, which is what lets a style's override cast the other table
// to its own class after calling this.
bool AbstractTable::equals(const AbstractTable& other) const {
  return typeid(*this) == typeid(other) && sameLists(columns_, other.columns_) && sameLists(rows_, other.rows_) &&
         tableConfiguration_ == other.tableConfiguration_;
}

// Rows and columns feed the hash, so it is not stable while a table is still being filled.
std::int32_t AbstractTable::hashCode() const {
  std::int32_t result = 1;
  result = combineHash(result, listHash(columns_));
  result = combineHash(result, listHash(rows_));
  return combineHash(result, tableConfiguration_.hashCode());
}

std::string AbstractTable::listText(const Lists& lists) {
  std::string text = "[";
  for (std::size_t i = 0; i < lists.size(); ++i) {
    if (i > 0) text += ", ";
    text += lists[i]->toString();
  }
  text += ']';
  return text;
}

std::string AbstractTable::colorGlyph(std::string& buffer, std::string_view glyph) const {
  const std::vector<spi::AnsiCode> codes = tableConfiguration_.getBorderColor();
  return internal::utils::StringUtils::formatAndReset(buffer, glyph, codes);
}

// Returns the table itself so that rows can be chained on; the builder only refers to it, so the
// table must outlive the builder.
AbstractTable& TableHeaderBuilder::headers(const CellTexts& headers) {
  table_.setHeaders(headers);
  return table_;
}

AbstractTable& TableHeaderBuilder::headers(std::span<const std::string> headers) {
  table_.setHeaders(headers);
  return table_;
}

}  // namespace vaxo::clique::components
