#pragma once
// The base of option groups that print: they print through the output
// levels of the command that holds them, which hands them over with
// setLogger at the start of its body. Until then logger() throws
// IllegalStateError "[Mixin] logger not initialized - call setLogger() first".
// The group borrows the levels; the command owns them and outlives the group.

#include "gui/tools/cli/parser/command.hpp"
#include "gui/tools/config/mixin/logger_mixin.hpp"

namespace vaxo::gui::tools::config::mixin {

class LoggableMixin : public cli::parser::OptionGroup {
 public:
  // A second call replaces the levels stored.
  void setLogger(LoggerMixin& logger) { logger_ = &logger; }

 protected:
  LoggerMixin& logger() const;

 private:
  LoggerMixin* logger_ = nullptr;  // the owning command's levels
};

}  // namespace vaxo::gui::tools::config::mixin
