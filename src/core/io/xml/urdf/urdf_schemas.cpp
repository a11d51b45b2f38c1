/*
 * Binds the URDF model structs to XML: for each element a schema ties attribute and child names to
 * struct fields. Small templates turn a pointer to a field into the getter and setter that a
 * schema takes, and the Schemas constructor calls them for one element after another. Parents
 * receive their child schemas by address, so children are built first and then stay in place. The
 * whole set lives in one static object, made on the first call of any SCHEMA() method, and those
 * methods hand out references into it.
 */
#include <utility>

#include "core/io/xml/kinml/kinml_value_forms.hpp"
#include "core/io/xml/urdf/urdf_format.hpp"
#include "core/io/xml/util/xml_adapters.hpp"

namespace vaxo::core::io::xml::urdf {
namespace {

using U = UrdfFormat;
using util::Strictness;
using util::XmlAdapters;
using util::XSchema;
namespace forms = kinml::forms;

// The factory returns T{}, so a new object starts with the defaults written in the struct, such as
// 1 1 1 for the scale of a mesh. The tag is fixed here, which is why one struct used under two
// tags needs two schemas.
template <typename T>
XSchema<T> lenient(const char* tag) {
  return XSchema<T>(tag, [] { return T{}; }, Strictness::Lenient);
}

// T is deduced from both the schema and the field pointer, so a field of another struct does not
// compile. The lambdas capture the field pointer by value and therefore stay valid after this
// function returns.
template <typename T>
void text(XSchema<T>& schema, const char* name, std::optional<std::string> T::*field, bool required) {
  auto getter = [field](const T& o) { return o.*field; };
  // The value arrives by copy and is moved on. An absent value is stored as it comes, so passing
  // one here would clear a default.
  auto setter = [field](T& o, std::optional<std::string> v) { o.*field = std::move(v); };
  if (required) {
    // The word template is needed because the type of schema depends on T; without it the < after
    // the method name would be parsed as less-than.
    schema.template addRequiredAttribute<std::string>(name, getter, setter, XmlAdapters::STRING);
  } else {
    schema.template addAttribute<std::string>(name, getter, setter, XmlAdapters::STRING);
  }
}

// Works like text above, with doubles read through forms::number().
template <typename T>
void number(XSchema<T>& schema, const char* name, std::optional<double> T::*field, bool required) {
  auto getter = [field](const T& o) { return o.*field; };
  auto setter = [field](T& o, std::optional<double> v) { o.*field = v; };
  if (required) {
    schema.template addRequiredAttribute<double>(name, getter, setter, forms::number());
  } else {
    schema.template addAttribute<double>(name, getter, setter, forms::number());
  }
}

// A vector that is always there: the adapter never yields absent.
template <typename T>
void fixedVector(XSchema<T>& schema, const char* name, U::Vector T::*field, bool required) {
  // The field is a plain vector, but the schema works with optionals, so the value is wrapped and
  // the getter has no absent case.
  auto getter = [field](const T& o) { return std::optional<U::Vector>(o.*field); };
  auto setter = [field](T& o, std::optional<U::Vector> v) {
    // An absent value leaves the field as the factory made it, for instance 0 0 0 for xyz of an
    // origin, since a plain vector has no state for absent.
    if (v) o.*field = std::move(*v);
  };
  if (required) {
    schema.template addRequiredAttribute<U::Vector>(name, getter, setter, forms::vector());
  } else {
    schema.template addAttribute<U::Vector>(name, getter, setter, forms::vector());
  }
}

// The adapter is a parameter because the callers differ: rgba is read through
// XmlAdapters::NUMBER_VECTOR, box size and mesh scale through forms::vector().
template <typename T>
void vector(XSchema<T>& schema, const char* name, std::optional<U::Vector> T::*field, bool required,
            const util::AttributeAdapter<U::Vector>& adapter) {
  auto getter = [field](const T& o) { return o.*field; };
  auto setter = [field](T& o, std::optional<U::Vector> v) { o.*field = std::move(v); };
  if (required) {
    schema.template addRequiredAttribute<U::Vector>(name, getter, setter, adapter);
  } else {
    schema.template addAttribute<U::Vector>(name, getter, setter, adapter);
  }
}

// C is deduced from the field and from the child schema, so a schema for another type does not
// compile. The schema is passed on by address: it must already be built, and must stay where it is
// for as long as the parent uses it.
template <typename T, typename C>
void child(XSchema<T>& schema, const char* name, std::optional<C> T::*field, const XSchema<C>& childSchema) {
  // The getter gives a pointer into the parent object, or null when the child is absent. The
  // pointer holds only while that object lives and the field is not replaced.
  schema.template addElement<C>(
      name, [field](const T& o) { return (o.*field) ? &*(o.*field) : nullptr; },
      [field](T& o, C value) { o.*field = std::move(value); }, &childSchema);
}

// Boxed fields need this overload because std::optional in the one above does not match them; the
// steps are the same.
template <typename T, typename C>
void child(XSchema<T>& schema, const char* name, Boxed<C> T::*field, const XSchema<C>& childSchema) {
  schema.template addElement<C>(
      name, [field](const T& o) { return (o.*field) ? &*(o.*field) : nullptr; },
      [field](T& o, C value) { o.*field = std::move(value); }, &childSchema);
}

// There is no setter here: the schema gets a pointer to the vector itself and can work on it in
// place. That is why the lambda takes a non-const object. A list without items is an empty vector,
// not an absent one.
template <typename T, typename C>
void list(XSchema<T>& schema, const char* name, std::vector<C> T::*field, const XSchema<C>& childSchema) {
  schema.template addElementList<C>(name, [field](T& o) { return &(o.*field); }, &childSchema);
}

// The optionals start empty and are filled one by one in the constructor, which lets a schema
// refer to those before it. Children are declared ahead of the parents that point at them, and
// since members are destroyed in reverse order, a parent goes before its children.
struct Schemas {
  std::optional<XSchema<U::Origin>> origin;
  std::optional<XSchema<U::Inertial::Mass>> mass;
  std::optional<XSchema<U::Inertial::InertiaMatrix>> inertia;
  std::optional<XSchema<U::Inertial>> inertial;
  std::optional<XSchema<U::LimitElement>> limit;
  std::optional<XSchema<U::DynamicsElement>> dynamics;
  std::optional<XSchema<U::MaterialElement::ColorElement>> color;
  std::optional<XSchema<U::MaterialElement::TextureElement>> texture;
  std::optional<XSchema<U::MaterialElement>> material;
  std::optional<XSchema<U::Geometry::Box>> box;
  std::optional<XSchema<U::Geometry::Cylinder>> cylinder;
  std::optional<XSchema<U::Geometry::Sphere>> sphere;
  std::optional<XSchema<U::Geometry::Mesh>> mesh;
  std::optional<XSchema<U::Geometry>> geometry;
  std::optional<XSchema<U::Visual>> visual;
  std::optional<XSchema<U::Collision>> collision;
  std::optional<XSchema<U::LinkElement>> link;
  std::optional<XSchema<U::ParentChild>> parent;
  // A member named child would hide the function child inside the constructor, and the calls to it
  // would no longer compile. The same goes for text, number, vector, fixedVector and list.
  std::optional<XSchema<U::ParentChild>> childLink;
  std::optional<XSchema<U::AxisElement>> axis;
  std::optional<XSchema<U::JointElement>> joint;
  std::optional<XSchema<U::Robot>> robot;

  // The order matters: *origin and the like read an optional that must already be filled, and
  // using an empty one is undefined. Each schema is emplaced once and not replaced later, so the
  // addresses given to parents stay good.
  Schemas() {
    // This one schema serves inertial, visual, collision and joint, so a change to it reaches all
    // four.
    origin.emplace(lenient<U::Origin>("origin"));
    fixedVector(*origin, "xyz", &U::Origin::xyz, false);
    fixedVector(*origin, "rpy", &U::Origin::rpy, false);

    mass.emplace(lenient<U::Inertial::Mass>("mass"));
    number(*mass, "value", &U::Inertial::Mass::value, true);
    using I = U::Inertial::InertiaMatrix;
    inertia.emplace(lenient<I>("inertia"));
    // None of the six components is required. One that is left out stays absent and does not turn
    // into 0.0, so a user of the matrix has to test each before reading it.
    number(*inertia, "ixx", &I::ixx, false);
    number(*inertia, "ixy", &I::ixy, false);
    number(*inertia, "ixz", &I::ixz, false);
    number(*inertia, "iyy", &I::iyy, false);
    number(*inertia, "iyz", &I::iyz, false);
    number(*inertia, "izz", &I::izz, false);
    inertial.emplace(lenient<U::Inertial>("inertial"));
    child(*inertial, "origin", &U::Inertial::origin, *origin);
    child(*inertial, "mass", &U::Inertial::mass, *mass);
    child(*inertial, "inertia", &U::Inertial::inertia, *inertia);

    limit.emplace(lenient<U::LimitElement>("limit"));
    // effort and velocity are required, while lower and upper are not and start at 0.0 in the
    // struct.
    number(*limit, "effort", &U::LimitElement::effort, true);
    number(*limit, "velocity", &U::LimitElement::velocity, true);
    number(*limit, "lower", &U::LimitElement::lower, false);
    number(*limit, "upper", &U::LimitElement::upper, false);
    dynamics.emplace(lenient<U::DynamicsElement>("dynamics"));
    number(*dynamics, "damping", &U::DynamicsElement::damping, false);
    number(*dynamics, "friction", &U::DynamicsElement::friction, false);

    using M = U::MaterialElement;
    color.emplace(lenient<M::ColorElement>("color"));
    vector(*color, "rgba", &M::ColorElement::rgba, true, XmlAdapters::NUMBER_VECTOR);
    texture.emplace(lenient<M::TextureElement>("texture"));
    text(*texture, "filename", &M::TextureElement::filename, false);
    material.emplace(lenient<M>("material"));
    // The name is required both for a material inside a visual and for one directly under robot,
    // because the two places share this schema.
    text(*material, "name", &M::name, true);
    child(*material, "color", &M::color, *color);
    child(*material, "texture", &M::texture, *texture);

    using G = U::Geometry;
    box.emplace(lenient<G::Box>("box"));
    vector(*box, "size", &G::Box::size, true, forms::vector());
    cylinder.emplace(lenient<G::Cylinder>("cylinder"));
    number(*cylinder, "radius", &G::Cylinder::radius, true);
    number(*cylinder, "length", &G::Cylinder::length, true);
    sphere.emplace(lenient<G::Sphere>("sphere"));
    number(*sphere, "radius", &G::Sphere::radius, true);
    mesh.emplace(lenient<G::Mesh>("mesh"));
    text(*mesh, "filename", &G::Mesh::filename, true);
    vector(*mesh, "scale", &G::Mesh::scale, false, forms::vector());
    // The shapes are registered as four independent children, and nothing here ties them together
    // as alternatives.
    geometry.emplace(lenient<G>("geometry"));
    child(*geometry, "box", &G::box, *box);
    child(*geometry, "cylinder", &G::cylinder, *cylinder);
    child(*geometry, "sphere", &G::sphere, *sphere);
    child(*geometry, "mesh", &G::mesh, *mesh);

    visual.emplace(lenient<U::Visual>("visual"));
    text(*visual, "name", &U::Visual::name, false);
    child(*visual, "origin", &U::Visual::origin, *origin);
    child(*visual, "geometry", &U::Visual::geometry, *geometry);
    child(*visual, "material", &U::Visual::material, *material);
    // Unlike visual, collision declares no material, so such an element inside it counts as
    // undeclared and is skipped.
    collision.emplace(lenient<U::Collision>("collision"));
    text(*collision, "name", &U::Collision::name, false);
    child(*collision, "origin", &U::Collision::origin, *origin);
    child(*collision, "geometry", &U::Collision::geometry, *geometry);

    link.emplace(lenient<U::LinkElement>("link"));
    text(*link, "name", &U::LinkElement::name, true);
    // These three fields are Boxed, so the calls go to the second overload of child.
    child(*link, "inertial", &U::LinkElement::inertial, *inertial);
    child(*link, "visual", &U::LinkElement::visual, *visual);
    child(*link, "collision", &U::LinkElement::collision, *collision);

    // Two schemas fill the same struct, as the tags differ. In both, the XML attribute link goes
    // to the field linkName: link="base" gives linkName "base".
    parent.emplace(lenient<U::ParentChild>("parent"));
    text(*parent, "link", &U::ParentChild::linkName, true);
    childLink.emplace(lenient<U::ParentChild>("child"));
    text(*childLink, "link", &U::ParentChild::linkName, true);
    axis.emplace(lenient<U::AxisElement>("axis"));
    // xyz is required once an axis element is there, in contrast to xyz and rpy of an origin. A
    // joint without the element keeps an empty axis field.
    fixedVector(*axis, "xyz", &U::AxisElement::xyz, true);

    using J = U::JointElement;
    joint.emplace(lenient<J>("joint"));
    text(*joint, "name", &J::name, true);
    std::vector<J::JointType> types;
    // Relies on the enumerators having the values 0 to 5 without gaps. A new joint type needs a
    // higher bound here as well as an entry in the tables behind label and constantName; otherwise
    // it is missing from the list given to the adapter.
    for (int i = 0; i < 6; ++i) types.push_back(static_cast<J::JointType>(i));
    // Written out because the helpers above cover only strings, numbers and vectors. The adapter
    // gets its texts from label, so the document says "revolute", not REVOLUTE.
    joint->addRequiredAttribute<J::JointType>(
        "type", [](const J& o) { return o.type; }, [](J& o, std::optional<J::JointType> v) { o.type = v; },
        XmlAdapters::forEnum(types, [](J::JointType t) { return std::string(J::label(t)); }));
    // parent and childLink have the same type, so the compiler would accept them swapped; each has
    // to go with the element name its tag was made for.
    child(*joint, "parent", &J::parent, *parent);
    child(*joint, "child", &J::child, *childLink);
    child(*joint, "origin", &J::origin, *origin);
    child(*joint, "axis", &J::axis, *axis);
    child(*joint, "limit", &J::limit, *limit);
    child(*joint, "dynamics", &J::dynamics, *dynamics);

    robot.emplace(lenient<U::Robot>("robot"));
    text(*robot, "name", &U::Robot::name, true);
    // The link and joint schemas are complete by now and already carry their own children, so
    // robot only adds the three lists on top.
    list(*robot, "link", &U::Robot::links, *link);
    list(*robot, "joint", &U::Robot::joints, *joint);
    list(*robot, "material", &U::Robot::materials, *material);
  }
};

// A local static is built once, on the first call, and the language makes other threads wait until
// it is done. If the constructor throws, the next call tries again.
const Schemas& schemas() {
  static const Schemas kSchemas;
  return kSchemas;
}

}  // namespace

// The first call of any of these accessors builds the whole set, not just its own schema. The
// references stay valid until the static object is destroyed at program exit.
const XSchema<U::Origin>& U::Origin::SCHEMA() { return *schemas().origin; }
const XSchema<U::Inertial::Mass>& U::Inertial::Mass::SCHEMA() { return *schemas().mass; }
const XSchema<U::Inertial::InertiaMatrix>& U::Inertial::InertiaMatrix::SCHEMA() { return *schemas().inertia; }
const XSchema<U::Inertial>& U::Inertial::SCHEMA() { return *schemas().inertial; }
const XSchema<U::LimitElement>& U::LimitElement::SCHEMA() { return *schemas().limit; }
const XSchema<U::DynamicsElement>& U::DynamicsElement::SCHEMA() { return *schemas().dynamics; }
const XSchema<U::MaterialElement::ColorElement>& U::MaterialElement::ColorElement::SCHEMA() { return *schemas().color; }
const XSchema<U::MaterialElement::TextureElement>& U::MaterialElement::TextureElement::SCHEMA() {
  return *schemas().texture;
}
const XSchema<U::MaterialElement>& U::MaterialElement::SCHEMA() { return *schemas().material; }
const XSchema<U::Geometry::Box>& U::Geometry::Box::SCHEMA() { return *schemas().box; }
const XSchema<U::Geometry::Cylinder>& U::Geometry::Cylinder::SCHEMA() { return *schemas().cylinder; }
const XSchema<U::Geometry::Sphere>& U::Geometry::Sphere::SCHEMA() { return *schemas().sphere; }
const XSchema<U::Geometry::Mesh>& U::Geometry::Mesh::SCHEMA() { return *schemas().mesh; }
const XSchema<U::Geometry>& U::Geometry::SCHEMA() { return *schemas().geometry; }
const XSchema<U::Visual>& U::Visual::SCHEMA() { return *schemas().visual; }
const XSchema<U::Collision>& U::Collision::SCHEMA() { return *schemas().collision; }
const XSchema<U::LinkElement>& U::LinkElement::SCHEMA() { return *schemas().link; }
// The two accessors return different objects of one type, so a caller has to pick the one that
// fits the tag being read.
const XSchema<U::ParentChild>& U::ParentChild::PARENT_SCHEMA() { return *schemas().parent; }
const XSchema<U::ParentChild>& U::ParentChild::CHILD_SCHEMA() { return *schemas().childLink; }
const XSchema<U::AxisElement>& U::AxisElement::SCHEMA() { return *schemas().axis; }
const XSchema<U::JointElement>& U::JointElement::SCHEMA() { return *schemas().joint; }
const XSchema<U::Robot>& U::Robot::SCHEMA() { return *schemas().robot; }
const XSchema<U::Robot>& UrdfFormat::SCHEMA() { return *schemas().robot; }

}  // namespace vaxo::core::io::xml::urdf
