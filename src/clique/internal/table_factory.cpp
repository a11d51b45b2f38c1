/*
 * Maps a table type to a newly allocated table of the matching class and hands ownership to the
 * caller. The configuration is taken by value and moved into the constructor of the chosen table,
 * so it is used up by one call.
 */
#include "clique/internal/table_factory.hpp"

#include "clique/components/ascii_table.hpp"
#include "clique/components/box_draw_table.hpp"
#include "clique/components/compact_table.hpp"
#include "clique/components/markdown_table.hpp"

namespace vaxo::clique::internal {

std::unique_ptr<components::AbstractTable> TableFactory::create(configuration::TableType type,
                                                                configuration::TableConfiguration config) {
  using configuration::TableType;
  switch (type) {
    case TableType::ASCII:
      return std::make_unique<components::AsciiTable>(std::move(config));
    case TableType::COMPACT:
      return std::make_unique<components::CompactTable>(std::move(config));
    case TableType::BOX_DRAW:
      return std::make_unique<components::BoxDrawTable>(std::move(config));
    case TableType::ROUNDED_BOX_DRAW:
      return std::make_unique<components::RoundedBoxDrawTable>(std::move(config));
    // Leaves the switch for the return below it, which also catches a value outside the
    // enumeration, so no path ends without a table.
    case TableType::MARKDOWN:
      break;
  }
  return std::make_unique<components::MarkdownTable>(std::move(config));
}

}  // namespace vaxo::clique::internal
