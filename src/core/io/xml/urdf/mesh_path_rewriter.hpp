#pragma once
// The rewrite of mesh paths: every match of a regular expression (PCRE2, a
// common backtracking dialect: classes, anchors, quantifiers, groups),
// scanned left to right without overlap, is replaced by a replacement in
// which "$" followed by a group number (the longest number that names a
// group of the pattern) or "${name}" inserts that group of the match, and a
// backslash makes the next character literal. After an empty match the scan
// moves on by one character, so "x*" puts the replacement between all of
// them. A group that took no part in the match inserts nothing.
//
// The pattern and the replacement are checked together when the rewriter is
// made: an invalid pattern, a replacement naming a group the pattern lacks,
// a "$" without a group or a lone backslash at the end is MeshPatternError.
// Matching is bounded (a match limit, and a depth limit or a stack of
// 1 MiB), so a pattern that backtracks without end fails with
// MeshPatternError instead of hanging, and one match costs about the same
// however long the rest of the path is.
// Invalid UTF-8 in a path is matched as it is, never refused.
//
// An immutable rewriter may be used by any number of threads at once.
//
//   MeshPathRewriter rewrite("^package://arm/(.*)$", "meshes/$1");
//   rewrite.apply("package://arm/base.stl");   // "meshes/base.stl"

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vaxo::core::io::xml::urdf {

class MeshPatternError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

class MeshPathRewriter {
 public:
  MeshPathRewriter(std::string_view pattern, std::string_view replacement);
  ~MeshPathRewriter();
  MeshPathRewriter(const MeshPathRewriter&) = delete;
  MeshPathRewriter& operator=(const MeshPathRewriter&) = delete;

  std::string apply(std::string_view path) const;
  // The same, or nothing as soon as the result passes maxBytes: a short
  // path rewritten with a long replacement at every empty match grows by
  // that replacement per character, so a bound on the result holds only
  // when it stops the rewrite, not when the finished path is measured.
  std::optional<std::string> applyWithin(std::string_view path, std::size_t maxBytes) const;

 private:
  struct Compiled;
  // One piece of the replacement: text as it is, or a group number.
  struct Piece {
    std::string text;
    int group = -1;
  };

  std::string pattern_;
  std::unique_ptr<Compiled> compiled_;
  std::vector<Piece> pieces_;
};

}  // namespace vaxo::core::io::xml::urdf
