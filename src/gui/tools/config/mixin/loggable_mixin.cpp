/*
 * Gives derived groups the borrowed output levels; the pointer is private, so they must pass this
 * null check.
 */
#include "gui/tools/config/mixin/loggable_mixin.hpp"

#include "util/errors.hpp"

namespace vaxo::gui::tools::config::mixin {

LoggerMixin& LoggableMixin::logger() const {
  if (logger_ == nullptr) throw vaxo::util::IllegalStateError("[Mixin] logger not initialized - call setLogger() first");
  return *logger_;
}

}  // namespace vaxo::gui::tools::config::mixin
