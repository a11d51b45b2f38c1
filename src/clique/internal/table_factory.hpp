#pragma once
// Makes a new, header-less table of the style a table type names.

#include <memory>

#include "clique/components/abstract_table.hpp"
#include "clique/configuration/table_type.hpp"

namespace vaxo::clique::internal {

class TableFactory {
 public:
  TableFactory() = delete;
  static std::unique_ptr<components::AbstractTable> create(configuration::TableType type,
                                                           configuration::TableConfiguration configuration);
};

}  // namespace vaxo::clique::internal
