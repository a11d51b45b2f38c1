/*
 * Turns a file status into an identity that can be compared, reading nothing but that status.
 */
#include "util/file_identity.hpp"

namespace vaxo::util {

FileIdentity FileIdentity::of(const struct stat& status) noexcept {
  // The braces fill the struct by position, so this order must follow its fields; the two times
  // share a type and could swap unnoticed.
  return {static_cast<std::uint64_t>(status.st_dev),
          static_cast<std::uint64_t>(status.st_ino),
          static_cast<std::uint64_t>(status.st_size),
          {static_cast<std::int64_t>(status.st_mtim.tv_sec), static_cast<std::int64_t>(status.st_mtim.tv_nsec)},
          {static_cast<std::int64_t>(status.st_ctim.tv_sec), static_cast<std::int64_t>(status.st_ctim.tv_nsec)}};
}

}  // namespace vaxo::util
