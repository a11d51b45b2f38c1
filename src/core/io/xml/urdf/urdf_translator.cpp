#include "core/io/xml/urdf/urdf_translator.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/util/configuration.hpp"
#include "core/util/fd_libm_trig.hpp"
#include "core/util/report.hpp"

namespace vaxo::core::io::xml::urdf {
namespace {

using K = kinml::KinmlFormat;
using U = UrdfFormat;
using core::util::FdLibmTrig;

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

// The elements the walk from the root would make (a body per link and two
// per child joint), counted over the links once each and capped just above
// the bound, so that a model over it fails before anything is built. A
// cycle leaves the count to the walk, which refuses it: nullopt.
std::optional<std::size_t> elementsBelow(const Tables& tables, const U::LinkElement& root, std::size_t cap) {
  struct Open {
    const U::LinkElement* link;
    std::size_t next;   // of its child joints
    std::size_t total;  // elements so far
  };
  const auto own = [&](const U::LinkElement& link) { return std::min(cap, 1 + 2 * jointsOf(tables, link).size()); };
  std::unordered_map<const U::LinkElement*, std::size_t> counted;
  std::unordered_set<const U::LinkElement*> open{&root};
  std::vector<Open> stack{{&root, 0, own(root)}};
  for (;;) {
    Open& top = stack.back();
    const std::vector<U::JointElement*>& joints = jointsOf(tables, *top.link);
    if (top.next < joints.size()) {
      const U::JointElement& joint = *joints[top.next++];
      const auto child = tables.linksByName.find(nameOrNull(joint.child->linkName));
      if (child == tables.linksByName.end()) continue;
      const U::LinkElement* link = child->second;
      if (const auto done = counted.find(link); done != counted.end()) {
        top.total = std::min(cap, top.total + done->second);
        continue;
      }
      if (!open.insert(link).second) return std::nullopt;
      stack.push_back({link, 0, own(*link)});
      continue;
    }
    const Open finished = top;
    stack.pop_back();
    open.erase(finished.link);
    counted.emplace(finished.link, finished.total);
    if (stack.empty()) return finished.total;
    stack.back().total = std::min(cap, stack.back().total + finished.total);
  }
}

[[noreturn]] void tooManyElements(std::size_t bound) {
  throw UrdfTranslationError(fmt::format("The robot description would hold more than {} elements: "
                                         "links reached by several joints repeat their subtrees too often",
                                         bound));
}

}  // namespace

UrdfTranslator::UrdfTranslator() = default;

UrdfTranslator::UrdfTranslator(std::optional<std::string> meshPattern, std::optional<std::string> meshReplacement,
                               bool reportRewrites, std::size_t maxElements)
    : meshPattern_(std::move(meshPattern)),
      meshReplacement_(std::move(meshReplacement)),
      reportRewrites_(reportRewrites),
      maxElements_(maxElements) {}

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

std::string UrdfTranslator::rewrite(const std::string& path, std::unique_ptr<MeshPathRewriter>& rewriter) const {
  if (!meshPattern_ || meshPattern_->empty()) return path;
  if (!rewriter) rewriter = std::make_unique<MeshPathRewriter>(*meshPattern_, meshReplacement_.value_or(""));
  std::string result = rewriter->apply(path);
  if (reportRewrites_ || core::util::Configuration::debug()) {
    core::util::report::out(path + " => " + result + "\n");
  }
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
  core::util::report::err(fmt::format("Warning: joint {} has the axis ({}), which is along no axis of its frame: "
                                      "written as rz\n",
                                      nameOrNull(joint.name), fmt::join(xyz, ", ")));
  return A::rz;
}

std::unique_ptr<K::RobotElement> convertJoint(const U::JointElement& joint) {
  using T = U::JointElement::JointType;
  if (!joint.type) throw UrdfTranslationError("Joint " + nameOrNull(joint.name) + " has no type");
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
      throw UrdfTranslationError("Duplicate key " + name + " (attempted merging values " + found->second->toString() +
                                 " and " + link.toString() + ")");
    }
  }
  for (U::JointElement& joint : robot.joints) {
    if (!joint.parent) throw UrdfTranslationError("Joint " + nameOrNull(joint.name) + " has no parent element");
    tables.jointsByParent[nameOrNull(joint.parent->linkName)].push_back(&joint);
  }
  std::unordered_set<std::string> childNames;
  for (const U::JointElement& joint : robot.joints) {
    if (!joint.child) throw UrdfTranslationError("Joint " + nameOrNull(joint.name) + " has no child element");
    childNames.insert(nameOrNull(joint.child->linkName));
  }
  if (robot.links.empty()) throw UrdfTranslationError("The URDF robot " + nameOrNull(robot.name) + " has no links");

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
  const std::optional<std::size_t> total = elementsBelow(tables, *root, maxElements_ + 1);
  if (total && *total > maxElements_) tooManyElements(maxElements_);
  std::unordered_set<const U::LinkElement*> onPath;
  // Counted again as they are made: with a cycle the count above stopped.
  std::size_t made = 0;
  const auto count = [&made, this](std::size_t more) {
    made += more;
    if (made > maxElements_) tooManyElements(maxElements_);
  };
  std::unique_ptr<MeshPathRewriter> rewriter;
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
      throw UrdfTranslationError("The joints lead back to link " + nameOrNull(link.name) + ": the links form a cycle");
    }
    stack.push_back({&link, nullptr, 0, true});
    count(1);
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
    if (link.visual && link.visual->geometry && link.visual->geometry->mesh) {
      body->setMeshPath(rewrite(link.visual->geometry->mesh->filename.value_or("null"), rewriter));
      if (link.visual->origin) {
        Frame mesh = frameOf(link.visual->origin);
        body->setMeshTrans(std::move(mesh.translation));
        body->setMeshRot(std::move(mesh.rotation));
      }
    }
    K::RigidBodyElement* bodyView = body.get();
    task.list->push_back(std::move(body));

    const auto children = tables.jointsByParent.find(nameOrNull(link.name));
    const std::size_t joints = children == tables.jointsByParent.end() ? 0 : children->second.size();
    if (joints == 1) {
      count(2);
      U::JointElement& joint = *children->second.front();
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
    count(2 * joints);
    if (task.depth + 2 > K::kMaxDepth) {
      throw kinml::NestingError("Robot description nests deeper than " + std::to_string(K::kMaxDepth) + " elements");
    }
    std::vector<K::RigidBodyOutput>& outputs = bodyView->getOutputs();
    outputs.reserve(joints);
    std::vector<Task> branches;
    for (U::JointElement* joint : children->second) {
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
