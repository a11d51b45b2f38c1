#pragma once
// Whether this test binary runs under AddressSanitizer or ThreadSanitizer,
// whose allocators keep freed memory, reserve terabytes of shadow memory and
// run slower: bounds of memory and time hold for plain builds only. GCC names
// the sanitizers with macros, clang through __has_feature.

namespace vaxo::testing {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace vaxo::testing
