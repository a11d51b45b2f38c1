/*
 * Binds the group_safety document to records of optional vectors and gives those records a device
 * count, equality, a hash and text. Each schema is assembled once and asks for the schemas it
 * contains or extends, so the first request for the root builds the whole tree. Two sets of
 * file-local helpers, one for vectors and one for groups, keep absent apart from empty when
 * hashing and printing. The root record combines the results of its groups, which in turn combine
 * those of their vectors.
 */
#include "core/io/xml/safety/safety_params_format.hpp"

#include "core/io/xml/util/record_values.hpp"
#include "core/io/xml/util/xml_adapters.hpp"
#include "core/messages/model_enum.hpp"

#include <algorithm>

namespace vaxo::core::io::xml::safety {
namespace {

namespace enums = core::messages::enums;
using util::XmlAdapters;
using util::XSchema;
using F = SafetyParamsFormat;

// Builds the adapter from the whole constant list of E, paired with getXmlName, so a constant
// added to the enum is accepted in files without a change here.
template <typename E>
std::shared_ptr<const util::EnumArrayAdapter<E>> labels() {
  const auto constants = enums::values<E>();
  return XmlAdapters::forEnumArray<E>(std::vector<E>(constants.begin(), constants.end()),
                                      [](E constant) { return std::string(enums::getXmlName(constant)); });
}

// T is deduced from both the schema and the member pointer, so the field must be declared in T
// itself. A pointer to an inherited field has the base's type and would not compile, which is why
// PositionLimits takes its numeric limits through extend.
template <typename T, typename V, typename Adapter>
void vector(XSchema<T>& schema, const char* name, std::optional<std::vector<V>> T::*field, Adapter&& adapter) {
  // The lambdas hold the member pointer by value, as they outlive this call inside the schema. The
  // setter assigns the optional whole, so an absent value clears the field.
  schema.template addElement<std::vector<V>>(
      name, [field](const T& record) { return record.*field; },
      [field](T& record, std::optional<std::vector<V>> value) { record.*field = std::move(value); },
      std::forward<Adapter>(adapter));
}

template <typename V>
std::int32_t countOf(const std::optional<std::vector<V>>& values) {
  // The size is capped before the cast, so a huge vector cannot wrap to a negative count and pass
  // for the absent -1.
  return values ? static_cast<std::int32_t>(std::min<std::size_t>(values->size(), INT32_MAX)) : -1;
}

// A vector hashes from 1, times 31 plus each entry's hash; absent is 0.
template <typename V, typename H>
std::uint32_t vectorHash(const std::optional<std::vector<V>>& values, H&& entryHash) {
  if (!values) return 0;
  std::uint32_t hash = 1;
  // Unsigned arithmetic lets the hash wrap, where signed overflow would be undefined. Entry hashes
  // 2 and 3 give 1 * 31 + 2 = 33, then 33 * 31 + 3 = 1026; an empty vector stays at 1.
  for (const V& value : *values) hash = hash * 31u + static_cast<std::uint32_t>(entryHash(value));
  return hash;
}

std::uint32_t numbersHash(const std::optional<std::vector<double>>& values) {
  return vectorHash(values, [](double v) { return util::hashValue(v); });
}

template <typename E>
std::uint32_t constantsHash(const std::optional<std::vector<E>>& values) {
  // Hashes rest on ordinals, so reordering the enum's constants changes them.
  return vectorHash(values, [](E v) { return static_cast<std::int32_t>(enums::ordinal(v)); });
}

std::string numbersText(const std::optional<std::vector<double>>& values) {
  if (!values) return "null";
  std::string text = "[";
  for (std::size_t i = 0; i < values->size(); ++i) text += (i > 0 ? ", " : "") + util::doubleText((*values)[i]);
  return text + "]";
}

template <typename E>
std::string constantsText(const std::optional<std::vector<E>>& values) {
  if (!values) return "null";
  std::string text = "[";
  for (std::size_t i = 0; i < values->size(); ++i) {
    text += (i > 0 ? ", " : "");
    text += enums::toString((*values)[i]);
  }
  return text + "]";
}

template <typename E>
bool sameConstants(const std::optional<std::vector<E>>& a, const std::optional<std::vector<E>>& b) {
  // Once the presence flags agree, a missing a means both are missing, so neither optional is
  // dereferenced while empty.
  return a.has_value() == b.has_value() && (!a || *a == *b);
}

}  // namespace

const XSchema<F::Mstop>& F::Mstop::schema() {
  // A function-local static is initialised once even when several threads make the first call; the
  // others wait for it.
  static const XSchema<Mstop> schema = [] {
    XSchema<Mstop> s("mstop");
    vector(s, "strategy", &Mstop::strategy, labels<MotionStopStrategy>());
    return s;
  }();
  return schema;
}

std::int32_t F::Mstop::getNumDevices() const { return countOf(strategy); }
bool F::Mstop::equals(const Mstop& o) const { return sameConstants(strategy, o.strategy); }
std::int32_t F::Mstop::hashCode() const { return util::RecordHash().mix(constantsHash(strategy)).value(); }
std::string F::Mstop::toString() const {
  return util::RecordText("SafetyParamsFormat.Mstop").addText("strategy", constantsText(strategy)).done();
}

const XSchema<F::Limits>& F::Limits::schema() {
  static const XSchema<Limits> schema = [] {
    XSchema<Limits> s("limit");
    vector(s, "min_limit", &Limits::minLimit, XmlAdapters::NUMBER_VECTOR);
    vector(s, "max_limit", &Limits::maxLimit, XmlAdapters::NUMBER_VECTOR);
    return s;
  }();
  return schema;
}

// Absent counts as -1, so it never hides a present vector: six minimums without maximums give 6,
// and an empty vector beside an absent one gives 0.
std::int32_t F::Limits::getNumDevices() const { return std::max(countOf(minLimit), countOf(maxLimit)); }
bool F::Limits::equals(const Limits& o) const {
  return util::sameFields(minLimit, o.minLimit) && util::sameFields(maxLimit, o.maxLimit);
}
std::int32_t F::Limits::hashCode() const {
  return util::RecordHash().mix(numbersHash(minLimit)).mix(numbersHash(maxLimit)).value();
}
std::string F::Limits::toString() const {
  return util::RecordText("SafetyParamsFormat.Limits")
      .addText("minLimit", numbersText(minLimit))
      .addText("maxLimit", numbersText(maxLimit))
      .done();
}

const XSchema<F::PositionLimits>& F::PositionLimits::schema() {
  static const XSchema<PositionLimits> schema = [] {
    // Starts from the elements of Limits, whose setters work on the base part of the record, and
    // adds the strategy to them.
    XSchema<PositionLimits> s = Limits::schema().extend<PositionLimits>("position");
    vector(s, "limit_strategy", &PositionLimits::strategy, labels<PositionLimitStrategy>());
    return s;
  }();
  return schema;
}

// The qualified name is needed: this method hides the base's, and an unqualified call would
// recurse without end.
std::int32_t F::PositionLimits::getNumDevices() const { return std::max(Limits::getNumDevices(), countOf(strategy)); }
bool F::PositionLimits::equals(const PositionLimits& o) const { return sameConstants(strategy, o.strategy); }
// Covers the same field as equals, so that equal records hash alike.
std::int32_t F::PositionLimits::hashCode() const { return util::RecordHash().mix(constantsHash(strategy)).value(); }
std::string F::PositionLimits::toString() const {
  return util::RecordText("SafetyParamsFormat.PositionLimits").addText("strategy", constantsText(strategy)).done();
}

const XSchema<F::GroupSafetyParams>& F::GroupSafetyParams::schema() {
  static const XSchema<GroupSafetyParams> schema = [] {
    XSchema<GroupSafetyParams> s("group_safety");
    s.addAttribute<std::string>(
        "version", [](const GroupSafetyParams& p) { return std::optional(p.version); },
        [](GroupSafetyParams& p, std::optional<std::string> v) {
          // An absent attribute leaves the record's default version in place.
          if (v) p.version = std::move(*v);
        }, XmlAdapters::STRING);
    // The getters of the child elements return a pointer into the record, or null for an absent
    // group, so the pointer is valid only while the record lives and the group is not reset.
    s.addElement<Mstop>(
        "mstop", [](const GroupSafetyParams& p) { return p.mStop ? &*p.mStop : nullptr; },
        [](GroupSafetyParams& p, Mstop v) { p.mStop = std::move(v); }, &Mstop::schema());
    s.addElement<PositionLimits>(
        "position", [](const GroupSafetyParams& p) { return p.position ? &*p.position : nullptr; },
        [](GroupSafetyParams& p, PositionLimits v) { p.position = std::move(v); }, &PositionLimits::schema());
    s.addElement<Limits>(
        "velocity", [](const GroupSafetyParams& p) { return p.velocity ? &*p.velocity : nullptr; },
        [](GroupSafetyParams& p, Limits v) { p.velocity = std::move(v); }, &Limits::schema());
    s.addElement<Limits>(
        "effort", [](const GroupSafetyParams& p) { return p.effort ? &*p.effort : nullptr; },
        [](GroupSafetyParams& p, Limits v) { p.effort = std::move(v); }, &Limits::schema());
    return s;
  }();
  return schema;
}

// An absent group counts, hashes and prints as the record's null does.
namespace {

template <typename G>
std::int32_t groupCount(const std::optional<G>& group) {
  // A present group without vectors also gives -1, so the count alone cannot tell it from an
  // absent group.
  return group ? group->getNumDevices() : -1;
}

template <typename G>
bool sameGroup(const std::optional<G>& a, const std::optional<G>& b) {
  return a.has_value() == b.has_value() && (!a || a->equals(*b));
}

template <typename G>
std::uint32_t groupHash(const std::optional<G>& group) {
  return group ? static_cast<std::uint32_t>(group->hashCode()) : 0u;
}

template <typename G>
std::string groupText(const std::optional<G>& group) {
  return group ? group->toString() : "null";
}

}  // namespace

std::int32_t F::GroupSafetyParams::getNumDevices() const {
  // Takes the longest over the groups: position with 6 entries and velocity with 4 gives 6, with
  // no sign of the mismatch.
  return std::max({-1, groupCount(position), groupCount(velocity), groupCount(effort), groupCount(mStop)});
}

bool F::GroupSafetyParams::equals(const GroupSafetyParams& o) const {
  // Position is compared through its own equals, so two sets that differ only in the numbers of
  // their position limits are equal here, while such a difference in velocity or effort counts.
  return version == o.version && sameGroup(mStop, o.mStop) && sameGroup(position, o.position) &&
         sameGroup(velocity, o.velocity) && sameGroup(effort, o.effort);
}

std::int32_t F::GroupSafetyParams::hashCode() const {
  return util::RecordHash()
      .mix(static_cast<std::uint32_t>(util::hashValue(version)))
      .mix(groupHash(mStop))
      .mix(groupHash(position))
      .mix(groupHash(velocity))
      .mix(groupHash(effort))
      .value();
}

std::string F::GroupSafetyParams::toString() const {
  return util::RecordText("SafetyParamsFormat.GroupSafetyParams")
      .addText("version", version)
      .addText("mStop", groupText(mStop))
      .addText("position", groupText(position))
      .addText("velocity", groupText(velocity))
      .addText("effort", groupText(effort))
      .done();
}

}  // namespace vaxo::core::io::xml::safety
