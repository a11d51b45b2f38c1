#include "core/ipc/priority.hpp"

#include "core/ipc/current_thread.hpp"

namespace vaxo::core::ipc {

void Priority::setCurrentThreadPriority() const { CurrentThread::setPriority(priority_); }

}  // namespace vaxo::core::ipc
