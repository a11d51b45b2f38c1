/*
 * Gives robot descriptions value equality, hashing and text, holds the label tables of their
 * enums, and refuses trees that nest too deep. A Robot lists elements, a rigid body holds outputs,
 * and an output lists elements again, so equality, hash and text recurse through these types in
 * turn. Those walks share the per-thread walkDepth counter through Level. checkNesting applies the
 * same limit, kMaxDepth, with an explicit stack instead of recursion, so the depth of the tree
 * does not load the call stack.
 */
#include <typeinfo>
#include <utility>

#include "core/io/xml/kinml/kinml_format.hpp"
#include "core/io/xml/kinml/model_values.hpp"

namespace vaxo::core::io::xml::kinml {
namespace {

using K = KinmlFormat;
using values::Hash;

[[noreturn]] void tooDeep() {
  throw NestingError("Robot description nests deeper than " + std::to_string(KinmlFormat::kMaxDepth) + " elements");
}

// Counts the levels of the tree that equality, hash and text are inside on
// this thread, so they refuse a tree deeper than a document may be instead
// of exhausting the stack.
thread_local int walkDepth = 0;

// Holds one level of walkDepth while a walk is inside a robot, body or output. The destructor
// gives the level back on a return and on an exception alike, so a refused walk leaves the counter
// where it started.
class Level {
 public:
  Level() {
    if (++walkDepth > KinmlFormat::kMaxDepth) {
      // A constructor that throws gets no destructor call, so the level just taken must be given
      // back here; otherwise a refused walk would lower this thread's limit for later ones.
      --walkDepth;
      tooDeep();
    }
  }
  ~Level() { --walkDepth; }
  Level(const Level&) = delete;
  Level& operator=(const Level&) = delete;
};

// Compares by position and by content, not by pointer, so separately built lists can be equal. Two
// nulls at the same index match; a null and an element do not.
bool sameList(const K::ElementList& a, const K::ElementList& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!a[i] || !b[i]) {
      if (a[i] || b[i]) return false;
      continue;
    }
    if (!a[i]->equals(*b[i])) return false;
  }
  return true;
}

// Depends on order and starts at 1: an empty list gives 1, one null gives 31 * 1 + 0 = 31.
std::int32_t hashList(const K::ElementList& list) {
  std::int32_t h = 1;
  // The sum is formed in 64 bits because 31 * h can leave the 32-bit range, where signed overflow
  // is undefined.
  for (const auto& item : list) h = values::wrap(std::int64_t{31} * h + (item ? item->hashCode() : 0));
  return h;
}

std::string textList(const K::ElementList& list) {
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ", ";
    out += list[i] ? list[i]->toString() : "null";
  }
  return out + "]";
}

// A missing constant hashes to 43, a present one to its ordinal plus one. This agrees with
// equality, which compares pointers: the same pointer gives the same ordinal.
template <typename C>
std::int32_t hashRef(const C* constant) {
  return constant == nullptr ? 43 : constant->ordinal() + 1;
}

template <typename C>
std::string nameOf(const C* constant) {
  return constant == nullptr ? "null" : std::string(constant->name());
}

const char* connectorName(const std::optional<K::LinkElement::EndConnectorType>& v) {
  return v ? K::label(*v) : "null";
}

}  // namespace

// Indexed by the enum's numeric value, so the order must follow the enumerators, and a value above
// 11 would read past the table. Value 6 gives "-rx" here and "neg_rx" in constantName.
const char* KinmlFormat::label(JointElement::Axis axis) {
  static constexpr const char* kLabels[] = {"rx", "ry", "rz", "tx", "ty", "tz", "-rx", "-ry", "-rz", "-tx", "-ty", "-tz"};
  return kLabels[static_cast<std::size_t>(axis)];
}

const char* KinmlFormat::constantName(JointElement::Axis axis) {
  static constexpr const char* kNames[] = {"rx",     "ry",     "rz",     "tx",     "ty",     "tz",
                                           "neg_rx", "neg_ry", "neg_rz", "neg_tx", "neg_ty", "neg_tz"};
  return kNames[static_cast<std::size_t>(axis)];
}

const char* KinmlFormat::label(LinkElement::EndConnectorType type) {
  return type == LinkElement::EndConnectorType::RightAngle ? "RightAngle" : "Inline";
}

// The spelling used in the XML attribute; toString uses constantName instead. Value 1 is
// K4Parallel here and ParallelK4 there.
const char* KinmlFormat::label(EndEffectorElement::EndEffectorType type) {
  static constexpr const char* kLabels[] = {"Custom", "K4Parallel", "M7Parallel"};
  return kLabels[static_cast<std::size_t>(type)];
}

const char* KinmlFormat::constantName(EndEffectorElement::EndEffectorType type) {
  static constexpr const char* kNames[] = {"Custom", "ParallelK4", "ParallelM7"};
  return kNames[static_cast<std::size_t>(type)];
}

// The base defines no fields of its own to compare.
bool KinmlFormat::RobotElement::equals(const RobotElement& other) const { return typeid(*this) == typeid(other); }
std::int32_t KinmlFormat::RobotElement::hashCode() const { return 1; }
std::string KinmlFormat::RobotElement::toString() const { return "KinmlFormat.RobotElement()"; }

// typeid requires exactly the same class, which the static_cast below relies on. A field added to
// this comparison or to hashCode belongs in both, or equal elements could hash differently.
bool KinmlFormat::ActuatorElement::equals(const RobotElement& other) const {
  if (typeid(*this) != typeid(other)) return false;
  const auto& o = static_cast<const ActuatorElement&>(other);
  return reversed_ == o.reversed_ && type_ == o.type_;
}
std::int32_t KinmlFormat::ActuatorElement::hashCode() const {
  return Hash().addFlag(reversed_).add(hashRef(type_)).value();
}
std::string KinmlFormat::ActuatorElement::toString() const {
  return "KinmlFormat.ActuatorElement(type=" + nameOf(type_) + ", reversed=" + values::text(reversed_) + ")";
}

bool KinmlFormat::BracketElement::equals(const RobotElement& other) const {
  if (typeid(*this) != typeid(other)) return false;
  const auto& o = static_cast<const BracketElement&>(other);
  return reversed_ == o.reversed_ && type_ == o.type_;
}
std::int32_t KinmlFormat::BracketElement::hashCode() const {
  return Hash().addFlag(reversed_).add(hashRef(type_)).value();
}
std::string KinmlFormat::BracketElement::toString() const {
  return "KinmlFormat.BracketElement(type=" + nameOf(type_) + ", reversed=" + values::text(reversed_) + ")";
}

// An unset connector is an empty optional, so it equals another unset one but differs from an
// explicit Inline.
bool KinmlFormat::LinkElement::equals(const RobotElement& other) const {
  if (typeid(*this) != typeid(other)) return false;
  const auto& o = static_cast<const LinkElement&>(other);
  return inputReversed_ == o.inputReversed_ && outputReversed_ == o.outputReversed_ &&
         values::same(extension_, o.extension_) && values::same(twist_, o.twist_) && type_ == o.type_ &&
         input_ == o.input_ && output_ == o.output_;
}
std::int32_t KinmlFormat::LinkElement::hashCode() const {
  return Hash()
      .addFlag(inputReversed_)
      .addFlag(outputReversed_)
      .add(extension_)
      .add(twist_)
      .add(hashRef(type_))
      .addEnum(input_)
      .addEnum(output_)
      .value();
}
std::string KinmlFormat::LinkElement::toString() const {
  return "KinmlFormat.LinkElement(type=" + nameOf(type_) + ", extension=" + values::text(extension_) +
         ", twist=" + values::text(twist_) + ", input=" + connectorName(input_) + ", output=" + connectorName(output_) +
         ", inputReversed=" + values::text(inputReversed_) + ", outputReversed=" + values::text(outputReversed_) + ")";
}

bool KinmlFormat::EndEffectorElement::equals(const RobotElement& other) const {
  if (typeid(*this) != typeid(other)) return false;
  const auto& o = static_cast<const EndEffectorElement&>(other);
  return type_ == o.type_ && values::same(outputRot_, o.outputRot_) && values::same(outputTrans_, o.outputTrans_);
}
std::int32_t KinmlFormat::EndEffectorElement::hashCode() const {
  return Hash().addEnum(type_).add(outputRot_).add(outputTrans_).value();
}
std::string KinmlFormat::EndEffectorElement::toString() const {
  // The first operand must be a std::string, because two const char pointers cannot be added.
  return std::string("KinmlFormat.EndEffectorElement(type=") + (type_ ? constantName(*type_) : "null") +
         ", outputRot=" + values::text(outputRot_) + ", outputTrans=" + values::text(outputTrans_) + ")";
}

bool KinmlFormat::JointElement::equals(const RobotElement& other) const {
  if (typeid(*this) != typeid(other)) return false;
  const auto& o = static_cast<const JointElement&>(other);
  return axis_ == o.axis_ && values::same(gearRatio_, o.gearRatio_);
}
std::int32_t KinmlFormat::JointElement::hashCode() const { return Hash().addEnum(axis_).add(gearRatio_).value(); }
std::string KinmlFormat::JointElement::toString() const {
  return std::string("KinmlFormat.JointElement(axis=") + (axis_ ? constantName(*axis_) : "null") +
         ", gearRatio=" + values::text(gearRatio_) + ")";
}

// Recurses through the outputs into sameList and the nested elements' equals, taking its level
// before it goes down. Starting from a robot at level 1, its body is 2, that body's output 3 and a
// body inside that output 4.
bool KinmlFormat::RigidBodyElement::equals(const RobotElement& other) const {
  const Level level;
  if (typeid(*this) != typeid(other)) return false;
  const auto& o = static_cast<const RigidBodyElement&>(other);
  return values::same(mass_, o.mass_) && values::same(comRot_, o.comRot_) && values::same(comTrans_, o.comTrans_) &&
         values::same(outputRot_, o.outputRot_) && values::same(outputTrans_, o.outputTrans_) &&
         meshPath_ == o.meshPath_ && values::same(meshRot_, o.meshRot_) && values::same(meshTrans_, o.meshTrans_) &&
         outputs_ == o.outputs_;
}
std::int32_t KinmlFormat::RigidBodyElement::hashCode() const {
  const Level level;
  // Same rule as hashList, written out because outputs are held as values and have no null case.
  std::int32_t outputsHash = 1;
  for (const RigidBodyOutput& output : outputs_) outputsHash = values::wrap(std::int64_t{31} * outputsHash + output.hashCode());
  return Hash()
      .add(mass_)
      .add(comRot_)
      .add(comTrans_)
      .add(outputRot_)
      .add(outputTrans_)
      .add(meshPath_)
      .add(meshRot_)
      .add(meshTrans_)
      .add(outputsHash)
      .value();
}
std::string KinmlFormat::RigidBodyElement::toString() const {
  const Level level;
  std::string outputs = "[";
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    if (i > 0) outputs += ", ";
    outputs += outputs_[i].toString();
  }
  outputs += "]";
  return "KinmlFormat.RigidBodyElement(mass=" + values::text(mass_) + ", comRot=" + values::text(comRot_) +
         ", comTrans=" + values::text(comTrans_) + ", outputRot=" + values::text(outputRot_) +
         ", outputTrans=" + values::text(outputTrans_) + ", meshPath=" + values::text(meshPath_) +
         ", meshRot=" + values::text(meshRot_) + ", meshTrans=" + values::text(meshTrans_) + ", outputs=" + outputs + ")";
}

// Compares the stored path text as it stands, without resolving it; two includes with no path are
// equal.
bool KinmlFormat::IncludeElement::equals(const RobotElement& other) const {
  if (typeid(*this) != typeid(other)) return false;
  return path_ == static_cast<const IncludeElement&>(other).path_;
}
std::int32_t KinmlFormat::IncludeElement::hashCode() const { return Hash().add(path_).value(); }
std::string KinmlFormat::IncludeElement::toString() const {
  return "KinmlFormat.IncludeElement(path=" + values::text(path_) + ")";
}

// An output takes a level of its own, between its body and its elements, as checkNesting also
// counts it.
bool KinmlFormat::RigidBodyOutput::operator==(const RigidBodyOutput& other) const {
  const Level level;
  return values::same(outputRot_, other.outputRot_) && values::same(outputTrans_, other.outputTrans_) &&
         sameList(elements_, other.elements_);
}
std::int32_t KinmlFormat::RigidBodyOutput::hashCode() const {
  const Level level;
  return Hash().add(outputRot_).add(outputTrans_).add(hashList(elements_)).value();
}
std::string KinmlFormat::RigidBodyOutput::toString() const {
  const Level level;
  return "KinmlFormat.RigidBodyOutput(outputRot=" + values::text(outputRot_) +
         ", outputTrans=" + values::text(outputTrans_) + ", elements=" + textList(elements_) + ")";
}

// Moves its arguments in, so a caller can hand over its list without copying it. Depth is not
// tested here but by checkNesting.
KinmlFormat::Robot::Robot(std::optional<std::string> version, std::optional<std::string> description,
                          OptionalRotation rot, OptionalVector trans, ElementList elements)
    : version_(std::move(version)),
      description_(std::move(description)),
      rot_(std::move(rot)),
      trans_(std::move(trans)),
      elements_(std::move(elements)) {}

// Version and description compare as optionals, so a missing one differs from an empty one.
bool KinmlFormat::Robot::operator==(const Robot& other) const {
  const Level level;
  return version_ == other.version_ && description_ == other.description_ && values::same(rot_, other.rot_) &&
         values::same(trans_, other.trans_) && sameList(elements_, other.elements_);
}
std::int32_t KinmlFormat::Robot::hashCode() const {
  const Level level;
  return Hash().add(version_).add(description_).add(rot_).add(trans_).add(hashList(elements_)).value();
}
std::string KinmlFormat::Robot::toString() const {
  const Level level;
  return "KinmlFormat.Robot(version=" + values::text(version_) + ", description=" + values::text(description_) +
         ", rot=" + values::text(rot_) + ", trans=" + values::text(trans_) + ", elements=" + textList(elements_) + ")";
}

namespace {

// The deepest element level below a list standing at the given level
// (the list's elements are at depth + 1), walked with an explicit stack.
void checkListNesting(const KinmlFormat::ElementList& root, int depth) {
  struct Pending {
    const KinmlFormat::ElementList* list;
    int depth;  // of the list's elements
  };
  std::vector<Pending> stack{{&root, depth + 1}};
  while (!stack.empty()) {
    // Copied out first, since pop_back ends the stored item and the pushes below may move the
    // stack's storage.
    const Pending pending = stack.back();
    stack.pop_back();
    // An empty list puts nothing at its level, so it passes even when that level is beyond the
    // limit.
    if (pending.list->empty()) continue;
    if (pending.depth > KinmlFormat::kMaxDepth) tooDeep();
    for (const auto& element : *pending.list) {
      // dynamic_cast turns a null pointer into null, so null elements are skipped along with the
      // kinds that have no outputs.
      const auto* body = dynamic_cast<const KinmlFormat::RigidBodyElement*>(element.get());
      if (body == nullptr) continue;
      for (const KinmlFormat::RigidBodyOutput& output : body->getOutputs()) {
        // A body at level 2 has outputs at 3 and their elements at 4. The output needs its own
        // test because an empty list would be skipped above without one.
        if (pending.depth + 1 > KinmlFormat::kMaxDepth) tooDeep();
        stack.push_back({&output.getElements(), pending.depth + 2});
      }
    }
  }
}

}  // namespace

// The robot itself is level 1, so its elements start at level 2.
void KinmlFormat::checkNesting(const Robot& robot) { checkListNesting(robot.getElements(), 1); }

// Here depth is the level of the body itself, so a body can be tested for a given place in a tree.
// With depth 3 its outputs are at 4 and their elements at 5.
void KinmlFormat::checkNesting(const RigidBodyElement& body, int depth) {
  if (depth > kMaxDepth) tooDeep();
  for (const RigidBodyOutput& output : body.getOutputs()) {
    if (depth + 1 > kMaxDepth) tooDeep();
    checkListNesting(output.getElements(), depth + 1);
  }
}

}  // namespace vaxo::core::io::xml::kinml
