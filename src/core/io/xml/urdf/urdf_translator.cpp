#include "core/io/xml/urdf/urdf_translator.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "util/configuration.hpp"
#include "util/fd_libm_trig.hpp"
#include "util/report.hpp"
#include "util/shown.hpp"

namespace vaxo::core::io::xml::urdf {
namespace {

using K = kinml::KinmlFormat;
using U = UrdfFormat;
using vaxo::util::FdLibmTrig;

std::string nameOrNull(const std::optional<std::string>& name) { return name ? *name : "null"; }

struct Frame {
  K::OptionalVector translation;
  K::OptionalRotation rotation;
};

// Everything one translation works on, dropped at its end.
struct Tables {
  std::unordered_map<std::string, U::LinkElement*> linksByName;
  std::unordered_map<std::string, std::vector<U::JointElement*>> jointsByParent;
};

const std::vector<U::JointElement*>& jointsOf(const Tables& tables, const U::LinkElement& link) {
  static const std::vector<U::JointElement*> kNone;
  const auto found = tables.jointsByParent.find(nameOrNull(link.name));
  return found == tables.jointsByParent.end() ? kNone : found->second;
}

// What the elements made for a part of the tree hold: how many there are
// and the bytes of text in them (tags and mesh paths). Sums stop just above
// their bounds, so that no count can wrap.
struct Size {
  std::size_t elements = 0;
  std::size_t bytes = 0;
};

std::size_t capped(std::size_t a, std::size_t b, std::size_t cap) { return a >= cap || b >= cap - a ? cap : a + b; }

Size plus(Size a, Size b, Size cap) {
  return {capped(a.elements, b.elements, cap.elements), capped(a.bytes, b.bytes, cap.bytes)};
}

// The mesh file a link's visual names ("null" when its mesh names none),
// nothing when it has no mesh.
std::optional<std::string_view> meshFileOf(const U::LinkElement& link) {
  if (!link.visual || !link.visual->geometry || !link.visual->geometry->mesh) return std::nullopt;
  const std::optional<std::string>& file = link.visual->geometry->mesh->filename;
  return file ? std::string_view(*file) : std::string_view("null");
}

// The tag of the element a joint becomes (convertJoint).
std::size_t jointTagBytes(const U::JointElement& joint) {
  using T = U::JointElement::JointType;
  const bool unsupported = joint.type && (*joint.type == T::FLOATING || *joint.type == T::PLANAR);
  if (!unsupported) return joint.name ? joint.name->size() : 0;
  return nameOrNull(joint.name).size() + std::string_view("_unsupported").size();
}

// The elements one visit of a link makes, its subtrees left out: its body
// (tag, mesh path of meshPathBytes), and per child joint a connector or an
// output and the joint's element.
Size ownSize(const U::LinkElement& link, const std::vector<U::JointElement*>& joints, std::size_t meshPathBytes,
             Size cap) {
  Size size{1 + 2 * joints.size(), link.name ? link.name->size() : 0};
  size = plus(size, {0, meshPathBytes}, cap);
  for (const U::JointElement* joint : joints) size = plus(size, {0, jointTagBytes(*joint)}, cap);
  return plus(size, {}, cap);
}

// The sizes of a translation: of all it makes, and of the links reached
// taken once each, which tells whether the copies passed a bound.
struct Sizes {
  Size made;
  Size distinct;
};

// The size of what the walk from the root would make, counted over the
// links once each (a link's subtree is as large under every joint that
// reaches it), so that a model over a bound fails before anything is
// built, in time and memory that follow the URDF, not its expansion. A
// cycle leaves the count to the walk, which refuses it: nullopt.
template <typename MeshPathBytes>
std::optional<Sizes> sizeBelow(const Tables& tables, const U::LinkElement& root, Size cap, MeshPathBytes&& meshPathBytes) {
  struct Open {
    const U::LinkElement* link;
    std::size_t next;  // of its child joints
    Size total;        // so far
  };
  const auto own = [&](const U::LinkElement& link) {
    return ownSize(link, jointsOf(tables, link), meshPathBytes(link), cap);
  };
  std::unordered_map<const U::LinkElement*, Size> counted;
  std::unordered_set<const U::LinkElement*> open{&root};
  std::vector<Open> stack{{&root, 0, own(root)}};
  Size distinct = stack.back().total;
  for (;;) {
    Open& top = stack.back();
    const std::vector<U::JointElement*>& joints = jointsOf(tables, *top.link);
    if (top.next < joints.size()) {
      const U::JointElement& joint = *joints[top.next++];
      const auto child = tables.linksByName.find(nameOrNull(joint.child->linkName));
      if (child == tables.linksByName.end()) continue;
      const U::LinkElement* link = child->second;
      if (const auto done = counted.find(link); done != counted.end()) {
        top.total = plus(top.total, done->second, cap);
        continue;
      }
      if (!open.insert(link).second) return std::nullopt;
      stack.push_back({link, 0, own(*link)});
      distinct = plus(distinct, stack.back().total, cap);
      continue;
    }
    const Open finished = top;
    stack.pop_back();
    open.erase(finished.link);
    counted.emplace(finished.link, finished.total);
    if (stack.empty()) return Sizes{finished.total, distinct};
    stack.back().total = plus(stack.back().total, finished.total, cap);
  }
}

bool exceeds(Size size, Size bound) { return size.elements > bound.elements || size.bytes > bound.bytes; }

// Either bound passed: the elements' first, as the one that came first. The
// repeated subtrees are to blame only when the links alone stay in bounds.
[[noreturn]] void tooLarge(Sizes sizes, Size bound) {
  const bool repeats = !exceeds(sizes.distinct, bound);
  const Size passed = repeats ? sizes.made : sizes.distinct;
  const std::string_view why = repeats ? ": links reached by several joints repeat their subtrees too often" : "";
  if (passed.elements > bound.elements) {
    throw UrdfTranslationError(
        fmt::format("The robot description would hold more than {} elements{}", bound.elements, why));
  }
  throw UrdfTranslationError(fmt::format("The robot description would hold more than {} bytes{}", bound.bytes, why));
}

}  // namespace

UrdfTranslator::UrdfTranslator() = default;

UrdfTranslator::UrdfTranslator(std::optional<std::string> meshPattern, std::optional<std::string> meshReplacement,
                               bool reportRewrites, std::size_t maxElements, std::size_t maxBytes)
    : meshPattern_(std::move(meshPattern)),
      meshReplacement_(std::move(meshReplacement)),
      reportRewrites_(reportRewrites),
      maxElements_(maxElements),
      maxBytes_(maxBytes) {}

UrdfTranslator::~UrdfTranslator() = default;

std::vector<double>& UrdfTranslator::cleanZeros(std::vector<double>& values) {
  for (double& v : values) {
    if (std::fabs(v) < kZeroThreshold) v = 0.0;
  }
  return values;
}

std::optional<std::vector<double>> UrdfTranslator::rpyToRot(const std::optional<std::vector<double>>& rpy) {
  if (!rpy || rpy->size() != 3) return std::nullopt;
  const double r = (*rpy)[0];
  const double p = (*rpy)[1];
  const double y = (*rpy)[2];
  if (std::fabs(r) < kZeroThreshold && std::fabs(p) < kZeroThreshold && std::fabs(y) < kZeroThreshold) {
    return std::nullopt;
  }
  const double cr = FdLibmTrig::Cos::compute(r);
  const double sr = FdLibmTrig::Sin::compute(r);
  const double cp = FdLibmTrig::Cos::compute(p);
  const double sp = FdLibmTrig::Sin::compute(p);
  const double cy = FdLibmTrig::Cos::compute(y);
  const double sy = FdLibmTrig::Sin::compute(y);
  // Rz(yaw) * Ry(pitch) * Rx(roll), the parenthesised products first.
  return std::vector<double>{
      cy * cp, (cy * sp) * sr - sy * cr, (cy * sp) * cr + sy * sr,
      sy * cp, (sy * sp) * sr + cy * cr, (sy * sp) * cr - cy * sr,
      -sp,     cp * sr,                  cp * cr,
  };
}

std::optional<std::string> UrdfTranslator::rewritten(std::string_view path, std::unique_ptr<MeshPathRewriter>& rewriter,
                                                     std::size_t maxBytes) const {
  if (!meshPattern_ || meshPattern_->empty()) return std::string(path);
  if (!rewriter) rewriter = std::make_unique<MeshPathRewriter>(*meshPattern_, meshReplacement_.value_or(""));
  return rewriter->applyWithin(path, maxBytes);
}

void UrdfTranslator::reportRewrite(std::string_view path, std::string_view result) const {
  if (reportRewrites_ || vaxo::util::Configuration::debug()) {
    vaxo::util::report::out(fmt::format("{} => {}\n", vaxo::util::shown(path), vaxo::util::shown(result)));
  }
}

std::string UrdfTranslator::rewrite(const std::string& path, std::unique_ptr<MeshPathRewriter>& rewriter) const {
  std::string result = *rewritten(path, rewriter, std::string::npos);
  if (meshPattern_ && !meshPattern_->empty()) reportRewrite(path, result);
  return result;
}

std::string UrdfTranslator::translateMeshPath(const std::string& path) const {
  std::unique_ptr<MeshPathRewriter> rewriter;
  return rewrite(path, rewriter);
}

namespace {

Frame frameOf(std::optional<U::Origin>& origin) {
  Frame frame;
  if (!origin) return frame;
  frame.translation = UrdfTranslator::cleanZeros(origin->xyz);
  // The angles go in as read: cleaning a tiny one would change the others' products.
  auto rotation = UrdfTranslator::rpyToRot(origin->rpy);
  if (rotation) frame.rotation = std::move(UrdfTranslator::cleanZeros(*rotation));
  return frame;
}

K::JointElement::Axis selectAxis(const U::JointElement& joint, bool translation) {
  using A = K::JointElement::Axis;
  if (!joint.axis) return A::rz;
  const std::vector<double>& xyz = joint.axis->xyz;
  constexpr A kRotations[3][2] = {{A::rx, A::neg_rx}, {A::ry, A::neg_ry}, {A::rz, A::neg_rz}};
  constexpr A kTranslations[3][2] = {{A::tx, A::neg_tx}, {A::ty, A::neg_ty}, {A::tz, A::neg_tz}};
  for (std::size_t i = 0; i < 3 && i < xyz.size(); ++i) {
    // Strictly beyond the threshold; a NaN never decides.
    if (xyz[i] > UrdfTranslator::kAxisThreshold) return translation ? kTranslations[i][0] : kRotations[i][0];
    if (xyz[i] < -UrdfTranslator::kAxisThreshold) return translation ? kTranslations[i][1] : kRotations[i][1];
  }
  // The model now turns (or slides) about another axis than the URDF's:
  // the user has to know.
  vaxo::util::report::err(fmt::format("Warning: joint {} has the axis ({}), which is along no axis of its frame: "
                                      "written as rz\n",
                                      vaxo::util::shown(nameOrNull(joint.name)), fmt::join(xyz, ", ")));
  return A::rz;
}

std::unique_ptr<K::RobotElement> convertJoint(const U::JointElement& joint) {
  using T = U::JointElement::JointType;
  if (!joint.type) throw UrdfTranslationError("Joint " + vaxo::util::shown(nameOrNull(joint.name)) + " has no type");
  switch (*joint.type) {
    case T::REVOLUTE:
    case T::CONTINUOUS:
    case T::PRISMATIC: {
      auto element = std::make_unique<K::JointElement>();
      element->setTag(joint.name);
      element->setAxis(selectAxis(joint, *joint.type == T::PRISMATIC));
      return element;
    }
    case T::FIXED: {
      auto body = std::make_unique<K::RigidBodyElement>();
      body->setTag(joint.name);
      body->setMass(0.0);
      return body;
    }
    case T::FLOATING:
    case T::PLANAR:
      break;
  }
  // No mass: a kinml document cannot hold it, and writing one fails.
  auto body = std::make_unique<K::RigidBodyElement>();
  body->setTag(nameOrNull(joint.name) + "_unsupported");
  return body;
}

}  // namespace

K::Robot UrdfTranslator::translateUrdf(U::Robot& robot) const {
  const std::string description = "Translated from URDF: " + nameOrNull(robot.name);

  Tables tables;
  for (U::LinkElement& link : robot.links) {
    const std::string name = nameOrNull(link.name);
    const auto [found, inserted] = tables.linksByName.emplace(name, &link);
    if (!inserted) {
      throw UrdfTranslationError("Duplicate key " + vaxo::util::shown(name) + " (attempted merging values " +
                                 vaxo::util::shown(found->second->toString()) + " and " +
                                 vaxo::util::shown(link.toString()) + ")");
    }
  }
  for (U::JointElement& joint : robot.joints) {
    if (!joint.parent) throw UrdfTranslationError("Joint " + vaxo::util::shown(nameOrNull(joint.name)) + " has no parent element");
    tables.jointsByParent[nameOrNull(joint.parent->linkName)].push_back(&joint);
  }
  std::unordered_set<std::string> childNames;
  for (const U::JointElement& joint : robot.joints) {
    if (!joint.child) throw UrdfTranslationError("Joint " + vaxo::util::shown(nameOrNull(joint.name)) + " has no child element");
    childNames.insert(nameOrNull(joint.child->linkName));
  }
  if (robot.links.empty()) throw UrdfTranslationError("The URDF robot " + vaxo::util::shown(nameOrNull(robot.name)) + " has no links");

  U::LinkElement* root = &robot.links.front();
  for (U::LinkElement& link : robot.links) {
    if (!childNames.contains(nameOrNull(link.name))) {
      root = &link;
      break;
    }
  }

  // Depth first with an explicit stack; children are pushed in reverse so
  // they are walked, and their mesh paths reported, in document order. A
  // link reached by several joints is translated under each of them; one
  // that is its own ancestor is a cycle. The links on the path from the root
  // are marked, each unmarked by a task below its subtree's tasks.
  struct Task {
    U::LinkElement* link;
    K::ElementList* list;
    int depth;  // element depth of the list's entries in the written document
    bool leave;  // the link's subtree is done: it leaves the path
  };
  K::ElementList elements;
  const Size bound{maxElements_, maxBytes_};
  const Size cap{maxElements_ + 1, maxBytes_ + 1};
  // With a pattern, each link's mesh path is rewritten once, for the count,
  // and its copies take that; without one, the path is the URDF's. The
  // rewritten paths together stay within the bytes' bound as they are
  // made: past it the description is too large whatever the rest holds.
  const bool rewriting = meshPattern_ && !meshPattern_->empty();
  std::unique_ptr<MeshPathRewriter> rewriter;
  std::unordered_map<const U::LinkElement*, std::string> rewrittenPaths;  // its values stay where they are
  std::size_t rewrittenBytes = 0;
  const auto meshPathOf = [&](const U::LinkElement& link, std::string_view file) -> std::string_view {
    if (!rewriting) return file;
    const auto [path, inserted] = rewrittenPaths.try_emplace(&link);
    if (inserted) {
      std::optional<std::string> made = rewritten(file, rewriter, maxBytes_ - std::min(rewrittenBytes, maxBytes_));
      if (!made) {
        throw UrdfTranslationError(fmt::format("The robot description would hold more than {} bytes", maxBytes_));
      }
      rewrittenBytes += made->size();
      path->second = std::move(*made);
    }
    return path->second;
  };
  const auto meshPathBytes = [&](const U::LinkElement& link) -> std::size_t {
    const std::optional<std::string_view> file = meshFileOf(link);
    return file ? meshPathOf(link, *file).size() : 0;
  };
  const std::optional<Sizes> total = sizeBelow(tables, *root, cap, meshPathBytes);
  if (total && exceeds(total->made, bound)) tooLarge(*total, bound);
  std::unordered_set<const U::LinkElement*> onPath;
  // Counted again as they are made: with a cycle the count above stopped.
  Sizes counted;
  std::unordered_set<const U::LinkElement*> visited;
  std::vector<Task> stack{{root, &elements, 2, false}};
  while (!stack.empty()) {
    const Task task = stack.back();
    stack.pop_back();
    U::LinkElement& link = *task.link;
    if (task.leave) {
      onPath.erase(&link);
      continue;
    }
    if (!onPath.insert(&link).second) {
      throw UrdfTranslationError("The joints lead back to link " + vaxo::util::shown(nameOrNull(link.name)) + ": the links form a cycle");
    }
    stack.push_back({&link, nullptr, 0, true});
    const std::vector<U::JointElement*>& childJoints = jointsOf(tables, link);
    const std::size_t joints = childJoints.size();
    const std::optional<std::string_view> meshFile = meshFileOf(link);
    std::optional<std::string_view> meshPath;
    if (meshFile) meshPath = meshPathOf(link, *meshFile);
    const Size own = ownSize(link, childJoints, meshPath ? meshPath->size() : 0, cap);
    counted.made = plus(counted.made, own, cap);
    if (visited.insert(&link).second) counted.distinct = plus(counted.distinct, own, cap);
    if (exceeds(counted.made, bound)) tooLarge(counted, bound);
    if (task.depth > K::kMaxDepth) {
      throw kinml::NestingError("Robot description nests deeper than " + std::to_string(K::kMaxDepth) + " elements");
    }

    auto body = std::make_unique<K::RigidBodyElement>();
    body->setTag(link.name);
    body->setMass(link.inertial && link.inertial->mass && link.inertial->mass->value ? *link.inertial->mass->value
                                                                                       : 0.0);
    if (link.inertial && link.inertial->origin) {
      Frame com = frameOf(link.inertial->origin);
      body->setComTrans(std::move(com.translation));
      body->setComRot(std::move(com.rotation));
    }
    if (meshPath) {
      if (rewriting) reportRewrite(*meshFile, *meshPath);
      body->setMeshPath(std::string(*meshPath));
      if (link.visual->origin) {
        Frame mesh = frameOf(link.visual->origin);
        body->setMeshTrans(std::move(mesh.translation));
        body->setMeshRot(std::move(mesh.rotation));
      }
    }
    K::RigidBodyElement* bodyView = body.get();
    task.list->push_back(std::move(body));

    if (joints == 1) {
      U::JointElement& joint = *childJoints.front();
      Frame frame = frameOf(joint.origin);
      auto connector = std::make_unique<K::RigidBodyElement>();
      connector->setMass(0.0);
      connector->setOutputTrans(std::move(frame.translation));
      connector->setOutputRot(std::move(frame.rotation));
      task.list->push_back(std::move(connector));
      task.list->push_back(convertJoint(joint));
      const auto child = tables.linksByName.find(nameOrNull(joint.child->linkName));
      if (child != tables.linksByName.end()) stack.push_back({child->second, task.list, task.depth, false});
      continue;
    }
    if (joints == 0) continue;
    if (task.depth + 2 > K::kMaxDepth) {
      throw kinml::NestingError("Robot description nests deeper than " + std::to_string(K::kMaxDepth) + " elements");
    }
    std::vector<K::RigidBodyOutput>& outputs = bodyView->getOutputs();
    outputs.reserve(joints);
    std::vector<Task> branches;
    for (U::JointElement* joint : childJoints) {
      Frame frame = frameOf(joint->origin);
      K::RigidBodyOutput& output = outputs.emplace_back();
      output.setOutputTrans(std::move(frame.translation));
      output.setOutputRot(std::move(frame.rotation));
      output.getElements().push_back(convertJoint(*joint));
      const auto child = tables.linksByName.find(nameOrNull(joint->child->linkName));
      if (child != tables.linksByName.end()) branches.push_back({child->second, &output.getElements(), task.depth + 2, false});
    }
    stack.insert(stack.end(), branches.rbegin(), branches.rend());
  }

  return K::Robot("1.6.0", description, std::nullopt, std::nullopt, std::move(elements));
}

}  // namespace vaxo::core::io::xml::urdf
