#pragma once
// The translation of a URDF robot into a kinml robot description: from the
// root link (the first link no joint names as its child, else the first
// link), depth first, every link becomes a rigid body with its mass, centre
// of mass and visual mesh, and every joint the frame the next body hangs
// from, followed by a kinml joint (revolute, continuous, prismatic) or a
// body standing in for a fixed or an unsupported (floating, planar) joint.
// A link with one child joint continues the same chain; a link with none or
// several ends it, with one output per child joint. Mesh paths can be
// rewritten by a regular expression (MeshPathRewriter), each rewrite
// reported as "old => new" while reporting or the debug flag is on.
//
// The walk keeps an explicit stack, never one call per link, so a chain of
// any length converts. A link that is the child of several joints is
// translated under each of them; as stacked ones double the output at every
// level, a translation stops at kMaxElements elements. What cannot be
// translated fails with UrdfTranslationError and returns nothing: no links,
// a joint without parent or child element, joints that lead from a link back
// to itself, more than kMaxElements elements; a tree that would nest deeper
// than a kinml document may is NestingError. Duplicate link names fail as
// the translation's first check. A joint axis along none of the frame's axes
// is written as rz with a warning report naming the joint.
//
// A translator keeps its three settings and nothing else; translateUrdf
// cleans tiny values (below 1e-12) of the origins it uses in place in the
// URDF model it is given. It holds no state of a translation, so any number
// of threads may translate with one translator at once.

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/io/xml/kinml/kinml_format.hpp"
#include "core/io/xml/urdf/mesh_path_rewriter.hpp"
#include "core/io/xml/urdf/urdf_format.hpp"

namespace vaxo::core::io::xml::urdf {

class UrdfTranslationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class UrdfTranslator {
 public:
  // Keeps every mesh path and prints nothing.
  UrdfTranslator();
  // maxElements, maxBytes: the bounds of one translation's elements and
  // text (smaller in tests and fuzzing, which would otherwise spend their
  // time on copies).
  UrdfTranslator(std::optional<std::string> meshPattern, std::optional<std::string> meshReplacement,
                 bool reportRewrites, std::size_t maxElements = kMaxElements, std::size_t maxBytes = kMaxBytes);
  ~UrdfTranslator();

  kinml::KinmlFormat::Robot translateUrdf(UrdfFormat::Robot& robot) const;

  // The steps, open for tests.
  static std::optional<std::vector<double>> rpyToRot(const std::optional<std::vector<double>>& rpy);
  static std::vector<double>& cleanZeros(std::vector<double>& values);
  std::string translateMeshPath(const std::string& path) const;

  static constexpr double kZeroThreshold = 1e-12;
  static constexpr double kAxisThreshold = 0.9;
  // Elements (bodies, connectors, joints, outputs) of one translation.
  static constexpr std::size_t kMaxElements = 1'000'000;
  // Bytes of text (tags, mesh paths as rewritten) in one translation's
  // elements: 64 MiB, where a real robot holds a few hundred KB.
  static constexpr std::size_t kMaxBytes = std::size_t{64} << 20;

 private:
  std::optional<std::string> meshPattern_;
  std::optional<std::string> meshReplacement_;
  bool reportRewrites_ = false;
  std::size_t maxElements_ = kMaxElements;
  std::size_t maxBytes_ = kMaxBytes;
  // The rewrite of one path with the translation's rewriter, made at its
  // first mesh path, so a bad pattern fails only there (the path as it is
  // without a pattern, nothing once it passes maxBytes); rewrite() also
  // reports it.
  std::optional<std::string> rewritten(std::string_view path, std::unique_ptr<MeshPathRewriter>& rewriter,
                                       std::size_t maxBytes) const;
  void reportRewrite(std::string_view path, std::string_view result) const;
  std::string rewrite(const std::string& path, std::unique_ptr<MeshPathRewriter>& rewriter) const;
};

}  // namespace vaxo::core::io::xml::urdf
