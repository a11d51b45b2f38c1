#pragma once
// File locations as URI text (RFC 2396 syntax, "file:///robots/r1/a.yaml"):
// resolving a reference against a base, and turning file URLs into
// filesystem paths and back. Pure text work: nothing here touches the
// filesystem. Failures are IllegalArgumentError with the reason and the
// offending text ("Illegal character in path at index 1: a b").
//
//   resolveReference("file:///robots/r1/config.yaml", "../arm.kinml")
//       // "file:///robots/arm.kinml"

#include <string>
#include <string_view>

namespace vaxo::core::io::yaml {

// The reference resolved against base by the RFC 2396 rules: its own scheme
// keeps it unchanged, a leading "/" replaces the base's path, anything else
// replaces the base path's last segment; "." and ".." segments are removed
// (".." never climbs above the root).
std::string resolveReference(std::string_view base, std::string_view reference);

// IllegalArgumentError when text is not a URI reference.
void checkReference(std::string_view text);

// The absolute filesystem path of a file URL without authority (or with an
// empty one), query or fragment, percent-escapes decoded.
std::string filePathOf(std::string_view url);

// The file URL of an absolute path, "file://" + the path with every byte
// outside the URI path characters percent-escaped.
std::string fileUrlOf(std::string_view absolutePath);

}  // namespace vaxo::core::io::yaml
