/*
 * Ties the XML attributes and child elements of a robot description to the getters and setters of
 * its classes. Small templates bind one attribute by its value type, and the Schemas constructor
 * applies them in dependency order: the bases first, then the kinds that extend them, then the
 * lists of mixed elements, which need all the kinds to exist. One shared instance is built on
 * first use, and the SCHEMA() accessors hand out references into it. Enum values take their XML
 * text from the label functions.
 */
#include <stdexcept>
#include <utility>

#include "core/io/xml/kinml/kinml_format.hpp"
#include "core/io/xml/kinml/kinml_value_forms.hpp"
#include "core/io/xml/util/xml_adapters.hpp"

namespace vaxo::core::io::xml::kinml {
namespace {

using K = KinmlFormat;
using util::Strictness;
using util::XmlAdapters;
using util::XSchema;

// Stands in as the factory of the two base schemas, which only carry shared attributes. The return
// type is spelled out because a body that just throws would deduce void.
template <typename T>
std::function<T()> noFactory() {
  return []() -> T { throw std::logic_error("A base schema makes no objects"); };
}

// Binds an optional number field through its getter and setter.
template <typename T>
void addNumber(XSchema<T>& schema, const char* name, const std::optional<double>& (T::*get)() const,
               void (T::*set)(std::optional<double>), bool required = false) {
  // The lambda's deduced return type drops the reference, so the schema receives a copy of the
  // optional.
  auto getter = [get](const T& o) { return (o.*get)(); };
  auto setter = [set](T& o, std::optional<double> v) { (o.*set)(v); };
  if (required) {
    schema.template addRequiredAttribute<double>(name, getter, setter, forms::number());
  } else {
    schema.template addAttribute<double>(name, getter, setter, forms::number());
  }
}

// Serves rotations and vectors alike. Both are plain lists of doubles, so the adapter passed in is
// the sole difference, and a mix-up between the two would still compile.
template <typename T>
void addArray(XSchema<T>& schema, const char* name, const std::optional<std::vector<double>>& (T::*get)() const,
              void (T::*set)(std::optional<std::vector<double>>), const util::AttributeAdapter<std::vector<double>>& adapter) {
  schema.template addAttribute<std::vector<double>>(
      name, [get](const T& o) { return (o.*get)(); }, [set](T& o, std::optional<std::vector<double>> v) { (o.*set)(std::move(v)); },
      adapter);
}

template <typename T>
void addText(XSchema<T>& schema, const char* name, const std::optional<std::string>& (T::*get)() const,
             void (T::*set)(std::optional<std::string>), bool required = false) {
  auto getter = [get](const T& o) { return (o.*get)(); };
  auto setter = [set](T& o, std::optional<std::string> v) { (o.*set)(std::move(v)); };
  if (required) {
    schema.template addRequiredAttribute<std::string>(name, getter, setter, XmlAdapters::STRING);
  } else {
    schema.template addAttribute<std::string>(name, getter, setter, XmlAdapters::STRING);
  }
}

// The object holds a plain bool, so the getter gives a value even for false, and an empty optional
// coming in is stored as false.
template <typename T>
void addFlag(XSchema<T>& schema, const char* name, bool (T::*get)() const, void (T::*set)(bool)) {
  schema.template addAttribute<bool>(
      name, [get](const T& o) { return std::optional<bool>((o.*get)()); },
      [set](T& o, std::optional<bool> v) { (o.*set)(v.value_or(false)); }, XmlAdapters::BOOLEAN);
}

// A required catalogue reference looked up by its label.
template <typename T, typename C>
void addCatalogueType(XSchema<T>& schema, std::string (*label)(const C*)) {
  // Turns a null type pointer into an empty optional and an empty optional back into null.
  // C::values() supplies the constants to choose from, and label their text.
  schema.template addRequiredAttribute<const C*>(
      "type",
      [](const T& o) { return o.getType() == nullptr ? std::nullopt : std::optional<const C*>(o.getType()); },
      [](T& o, std::optional<const C*> v) { o.setType(v ? *v : nullptr); }, XmlAdapters::forEnum(C::values(), label));
}

template <typename E>
std::vector<E> allOf(std::initializer_list<E> values) {
  return std::vector<E>(values);
}

// The optionals let the constructor body build the schemas one at a time, in the order they depend
// on each other. Some are passed the addresses of others, so an instance has to stay where it was
// built.
struct Schemas {
  std::optional<XSchema<K::RobotElement>> robotElement;
  std::optional<XSchema<K::OverrideableElement>> overrideable;
  std::optional<XSchema<K::IncludeElement>> include;
  std::optional<XSchema<K::ActuatorElement>> actuator;
  std::optional<XSchema<K::BracketElement>> bracket;
  std::optional<XSchema<K::LinkElement>> link;
  std::optional<XSchema<K::EndEffectorElement>> endEffector;
  std::optional<XSchema<K::JointElement>> joint;
  std::optional<XSchema<K::RigidBodyOutput>> output;
  std::optional<XSchema<K::RigidBodyElement>> rigidBody;
  std::optional<XSchema<K::Robot>> robot;

  Schemas() {
    // The two bases, then include.
    robotElement.emplace("", noFactory<K::RobotElement>());
    // The seven element kinds extend this base, directly or through overrideable, while output and
    // robot do not.
    addText(*robotElement, "tag", &K::RobotElement::getTag, &K::RobotElement::setTag);

    overrideable.emplace(robotElement->extend<K::OverrideableElement>("", noFactory<K::OverrideableElement>()));
    using O = K::OverrideableElement;
    // The attributes of this base are all optional, unlike the mass of a rigid body, which is
    // required.
    addNumber(*overrideable, "mass", &O::getMass, &O::setMass);
    addArray(*overrideable, "com_rot", &O::getComRot, &O::setComRot, forms::rotation());
    addArray(*overrideable, "com_trans", &O::getComTrans, &O::setComTrans, forms::vector());
    addNumber(*overrideable, "mass_offset", &O::getMassOffset, &O::setMassOffset);
    addArray(*overrideable, "com_trans_offset", &O::getComTransOffset, &O::setComTransOffset, forms::vector());
    addNumber(*overrideable, "ixx", &O::getIxx, &O::setIxx);
    addNumber(*overrideable, "iyy", &O::getIyy, &O::setIyy);
    addNumber(*overrideable, "izz", &O::getIzz, &O::setIzz);
    addNumber(*overrideable, "ixy", &O::getIxy, &O::setIxy);
    addNumber(*overrideable, "ixz", &O::getIxz, &O::setIxz);
    addNumber(*overrideable, "iyz", &O::getIyz, &O::setIyz);

    // Extends the plain base, so an include gets none of the override attributes above.
    include.emplace(robotElement->extend<K::IncludeElement>("include"));
    addText(*include, "path", &K::IncludeElement::getPath, &K::IncludeElement::setPath, true);

    // The catalogue-typed bodies.
    actuator.emplace(overrideable->extend<K::ActuatorElement>("actuator"));
    // The template arguments are written out because C cannot be deduced from a lambda. The lambda
    // must stay free of captures to convert to the function pointer.
    addCatalogueType<K::ActuatorElement, K::ActuatorElement::Type>(
        *actuator, [](const K::ActuatorElement::Type* a) { return std::string(a->displayName()); });
    addFlag(*actuator, "reversed", &K::ActuatorElement::isReversed, &K::ActuatorElement::setReversed);

    bracket.emplace(overrideable->extend<K::BracketElement>("bracket"));
    addCatalogueType<K::BracketElement, K::BracketElement::Type>(
        *bracket, [](const K::BracketElement::Type* b) { return std::string(b->label()); });
    addFlag(*bracket, "reversed", &K::BracketElement::isReversed, &K::BracketElement::setReversed);

    using L = K::LinkElement;
    link.emplace(overrideable->extend<L>("link"));
    addCatalogueType<L, L::Type>(*link, [](const L::Type* l) { return std::string(l->label()); });
    addNumber(*link, "extension", &L::getExtension, &L::setExtension, true);
    addNumber(*link, "twist", &L::getTwist, &L::setTwist, true);
    // Input and output share this adapter and so accept the same two words, RightAngle and Inline.
    const auto connectors = XmlAdapters::forEnum(
        allOf({L::EndConnectorType::RightAngle, L::EndConnectorType::Inline}),
        [](L::EndConnectorType t) { return std::string(K::label(t)); });
    link->addAttribute<L::EndConnectorType>(
        "input", [](const L& o) { return o.getInput(); }, [](L& o, std::optional<L::EndConnectorType> v) { o.setInput(v); },
        connectors);
    link->addAttribute<L::EndConnectorType>(
        "output", [](const L& o) { return o.getOutput(); },
        [](L& o, std::optional<L::EndConnectorType> v) { o.setOutput(v); }, connectors);
    addFlag(*link, "input_reversed", &L::isInputReversed, &L::setInputReversed);
    addFlag(*link, "output_reversed", &L::isOutputReversed, &L::setOutputReversed);
    // Fills in connectors that were left out and keeps those given: a W27 link with input
    // RightAngle and no output ends up with RightAngle and Inline. The type is compared by address
    // with the catalogue constant, so it must be set before this runs.
    link->addPostConstructionAction([](L& o) {
      // A W27 link joins inline; every other link type at a right angle.
      const L::EndConnectorType fallback = o.getType() == &L::Type::of(L::Type::W27) ? L::EndConnectorType::Inline
                                                                                      : L::EndConnectorType::RightAngle;
      if (!o.getInput()) o.setInput(fallback);
      if (!o.getOutput()) o.setOutput(fallback);
    });

    using E = K::EndEffectorElement;
    endEffector.emplace(overrideable->extend<E>("end-effector"));
    // Optional, unlike the catalogue types. The text comes from label(), so the attribute says
    // K4Parallel for ParallelK4.
    endEffector->addAttribute<E::EndEffectorType>(
        "type", [](const E& o) { return o.getType(); }, [](E& o, std::optional<E::EndEffectorType> v) { o.setType(v); },
        XmlAdapters::forEnum(allOf({E::EndEffectorType::Custom, E::EndEffectorType::ParallelK4,
                                    E::EndEffectorType::ParallelM7}),
                             [](E::EndEffectorType t) { return std::string(K::label(t)); }));
    addArray(*endEffector, "output_rot", &E::getOutputRot, &E::setOutputRot, forms::rotation());
    addArray(*endEffector, "output_trans", &E::getOutputTrans, &E::setOutputTrans, forms::vector());

    // Joint, output and rigid body.
    using J = K::JointElement;
    joint.emplace(robotElement->extend<J>("joint"));
    std::vector<J::Axis> axes;
    // The bound must match the twelve entries of the axis label table, which the same numbers
    // index. Value 9, for example, is offered as "-tx".
    for (int i = 0; i < 12; ++i) axes.push_back(static_cast<J::Axis>(i));
    joint->addRequiredAttribute<J::Axis>(
        "axis", [](const J& o) { return o.getAxis(); }, [](J& o, std::optional<J::Axis> v) { o.setAxis(v); },
        XmlAdapters::forEnum(axes, [](J::Axis a) { return std::string(K::label(a)); }));
    addNumber(*joint, "gear_ratio", &J::getGearRatio, &J::setGearRatio);

    using Out = K::RigidBodyOutput;
    // An output is not a RobotElement, so it extends no base and has no tag attribute. Its child
    // list can't be added yet, because rigidBody does not exist at this point.
    output.emplace("output");
    addArray(*output, "rot", &Out::getOutputRot, &Out::setOutputRot, forms::rotation());
    addArray(*output, "trans", &Out::getOutputTrans, &Out::setOutputTrans, forms::vector());

    using R = K::RigidBodyElement;
    rigidBody.emplace(robotElement->extend<R>("rigid-body"));
    // A rigid body extends the plain base and declares its own mass and center attributes, so they
    // are separate from the overrides of the same names.
    addNumber(*rigidBody, "mass", &R::getMass, &R::setMass, true);
    addArray(*rigidBody, "com_rot", &R::getComRot, &R::setComRot, forms::rotation());
    addArray(*rigidBody, "com_trans", &R::getComTrans, &R::setComTrans, forms::vector());
    addArray(*rigidBody, "output_rot", &R::getOutputRot, &R::setOutputRot, forms::rotation());
    addArray(*rigidBody, "output_trans", &R::getOutputTrans, &R::setOutputTrans, forms::vector());
    addText(*rigidBody, "mesh_path", &R::getMeshPath, &R::setMeshPath);
    addArray(*rigidBody, "mesh_rot", &R::getMeshRot, &R::setMeshRot, forms::rotation());
    addArray(*rigidBody, "mesh_trans", &R::getMeshTrans, &R::setMeshTrans, forms::vector());
    // Passes the address of the output schema, which exists by now but gets its child list at the
    // end of this constructor.
    rigidBody->addElementList<Out>("output", [](R& o) { return &o.getOutputs(); }, &*output);

    // The root, then the shared list of the seven kinds under the root and
    // under every output.
    robot.emplace("robot", [] { return K::Robot(); });
    addText(*robot, "version", &K::Robot::getVersion, &K::Robot::setVersion);
    addText(*robot, "description", &K::Robot::getDescription, &K::Robot::setDescription);
    addArray(*robot, "rot", &K::Robot::getRot, &K::Robot::setRot, forms::rotation());
    addArray(*robot, "trans", &K::Robot::getTrans, &K::Robot::setTrans, forms::vector());
    // All seven optionals must be filled by now, since dereferencing an empty one is undefined.
    const std::vector<util::PolymorphicSchema<K::RobotElement>> kinds = {
        &*actuator, &*bracket, &*link, &*endEffector, &*rigidBody, &*joint, &*include};
    robot->addPolymorphicList<K::RobotElement>([](K::Robot& o) { return &o.getElements(); }, kinds);
    // Closes the loop: an output may hold a rigid body, which holds outputs again. This is what
    // lets descriptions nest, and why depth needs a limit.
    output->addPolymorphicList<K::RobotElement>([](Out& o) { return &o.getElements(); }, kinds);
  }
};

// A local static is initialized once even when several threads make the first call together. If
// building throws, the next call tries again.
const Schemas& schemas() {
  static const Schemas kSchemas;
  return kSchemas;
}

}  // namespace

// These accessors return references into the shared instance, so two calls give the same object
// and callers must not keep one beyond the static's life.
const util::XSchema<K::RobotElement>& K::RobotElement::SCHEMA() { return *schemas().robotElement; }
const util::XSchema<K::OverrideableElement>& K::OverrideableElement::SCHEMA() { return *schemas().overrideable; }
const util::XSchema<K::IncludeElement>& K::IncludeElement::SCHEMA() { return *schemas().include; }
const util::XSchema<K::ActuatorElement>& K::ActuatorElement::SCHEMA() { return *schemas().actuator; }
const util::XSchema<K::BracketElement>& K::BracketElement::SCHEMA() { return *schemas().bracket; }
const util::XSchema<K::LinkElement>& K::LinkElement::SCHEMA() { return *schemas().link; }
const util::XSchema<K::EndEffectorElement>& K::EndEffectorElement::SCHEMA() { return *schemas().endEffector; }
const util::XSchema<K::JointElement>& K::JointElement::SCHEMA() { return *schemas().joint; }
const util::XSchema<K::RigidBodyOutput>& K::RigidBodyOutput::SCHEMA() { return *schemas().output; }
const util::XSchema<K::RigidBodyElement>& K::RigidBodyElement::SCHEMA() { return *schemas().rigidBody; }
const util::XSchema<K::Robot>& K::Robot::SCHEMA() { return *schemas().robot; }
// The format's own schema is the root's, the same object that Robot::SCHEMA() returns.
const util::XSchema<K::Robot>& KinmlFormat::SCHEMA() { return *schemas().robot; }

}  // namespace vaxo::core::io::xml::kinml
