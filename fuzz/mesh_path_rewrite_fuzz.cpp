// Arbitrary bytes as the mesh options of `kinml from-urdf`: a pattern, a
// replacement and paths, separated by NUL bytes (as no argument holds one).
// The rewriter is made from the first two and applied to every path, then
// the same is done by a translator made as the command makes it. The
// invariants: no crash, no sanitizer report, no hang (matching is bounded);
// every failure is MeshPatternError; a rewrite gives the same path every
// time, the same within a bound it keeps and none past it, and the
// translator's rewrite is the rewriter's; without a match (the
// pattern made to fail wherever it matches) nothing changes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/io/xml/urdf/mesh_path_rewriter.hpp"
#include "core/io/xml/urdf/urdf_translator.hpp"

namespace {

using vaxo::core::io::xml::urdf::MeshPathRewriter;
using vaxo::core::io::xml::urdf::MeshPatternError;
using vaxo::core::io::xml::urdf::UrdfTranslator;

void require(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::string_view> fields(std::string_view input) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t nul = input.find('\0');
    parts.push_back(input.substr(0, nul));
    if (nul == std::string_view::npos) return parts;
    input.remove_prefix(nul + 1);
  }
}

std::optional<std::string> rewrite(const MeshPathRewriter& rewriter, std::string_view path) {
  try {
    return rewriter.apply(path);
  } catch (const MeshPatternError&) {
    return std::nullopt;  // the match or depth limit
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> parts = fields(std::string_view(reinterpret_cast<const char*>(data), size));
  if (parts.size() < 2) return 0;
  const std::string pattern(parts[0]);
  const std::string replacement(parts[1]);
  std::optional<MeshPathRewriter> rewriter;
  try {
    rewriter.emplace(pattern, replacement);
  } catch (const MeshPatternError&) {
    // The translator refuses the same options, at its first mesh path.
    bool refused = false;
    try {
      UrdfTranslator(pattern, replacement, false).translateMeshPath("m.stl");
    } catch (const MeshPatternError&) {
      refused = true;
    }
    require(refused || pattern.empty());
    return 0;
  }
  const UrdfTranslator translator(pattern, replacement, false);
  // The pattern made to fail wherever it matched; a verb of its own such as
  // (*ACCEPT) could end the match before, and a quote or a comment could
  // take in the closing parenthesis, which leaves it no pattern at all.
  std::optional<MeshPathRewriter> unmatched;
  if (!pattern.empty() && pattern.find("(*") == std::string::npos) {
    try {
      unmatched.emplace("(?:" + pattern + ")(*FAIL)", replacement);
    } catch (const MeshPatternError&) {
    }
  }
  for (std::size_t i = 2; i < parts.size(); ++i) {
    const std::string path(parts[i]);
    const std::optional<std::string> once = rewrite(*rewriter, path);
    require(rewrite(*rewriter, path) == once);
    if (once) {
      // Bounded, the rewrite is the same up to the bound and nothing past it.
      for (const std::size_t bound : {once->size(), once->size() / 2}) {
        const std::optional<std::string> within = rewriter->applyWithin(path, bound);
        require(within == (once->size() <= bound ? once : std::nullopt));
      }
    }
    std::optional<std::string> translated;
    try {
      translated = translator.translateMeshPath(path);
    } catch (const MeshPatternError&) {
    }
    require(translated == (pattern.empty() ? std::optional<std::string>(path) : once));
    if (unmatched) {
      const std::optional<std::string> same = rewrite(*unmatched, path);
      require(!same || *same == path);
    }
  }
  return 0;
}
