#pragma once
// Closing resources while ignoring their failures, for clean-up paths where
// a failed close must not hide the result. A resource is anything with a
// close() member, held by pointer (a null pointer is skipped). Ordinary
// errors (std::exception) are swallowed; std::bad_alloc passes through.

#include <chrono>
#include <exception>
#include <new>
#include <thread>

namespace vaxo::util {

class Silencer {
 public:
  template <typename Resource>
  static void closeResourceSilently(Resource* resource) noexcept(false) {
    if (resource == nullptr) return;
    try {
      resource->close();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      // ignored: the caller's result matters more than the close
    }
  }

  // Closes each present resource in argument order.
  template <typename... Resources>
  static void close(Resources*... resources) {
    (closeResourceSilently(resources), ...);
  }

  // Sleeps for the duration; zero or less returns at once.
  template <typename Rep, typename Period>
  static void sleep(std::chrono::duration<Rep, Period> amount) {
    if (amount <= amount.zero()) return;
    std::this_thread::sleep_for(amount);
  }
};

}  // namespace vaxo::util
