/*
 * Gives the URDF model structs their value behaviour: equality, a 32-bit hash and a diagnostic
 * text. The three methods of a struct go through its fields in the same order, and nested structs
 * are reached by recursion, so a call on a robot walks its whole tree. Leaf values go to the
 * helpers in kinml::values; nested optional, boxed and listed structs go through the local hashOf,
 * textOf, hashList and textList. Nothing is cached. A field added to a struct belongs in its
 * equality, hash and text together, or equal objects could end up with different hashes.
 */
#include "core/io/xml/kinml/model_values.hpp"
#include "core/io/xml/urdf/urdf_format.hpp"

namespace vaxo::core::io::xml::urdf {
namespace {

namespace values = kinml::values;
using values::Hash;
using U = UrdfFormat;

// An absent nested value hashes to 43, so callers need no test of their own. A present value whose
// hash happens to be 43 collides with it, which costs nothing but a comparison, because equality
// still tells the two apart.
template <typename T>
std::int32_t hashOf(const std::optional<T>& nested) {
  return nested ? nested->hashCode() : 43;
}

// Absent prints as the bare word null; a present value prints through its own toString, which may
// come back here for its nested fields.
template <typename T>
std::string textOf(const std::optional<T>& nested) {
  return nested ? nested->toString() : "null";
}

// Boxed fields need their own overload, since template deduction for std::optional does not match
// Boxed. Absent has to give 43 here too, so that moving a field from one holder to the other
// leaves its hash alone.
template <typename T>
std::int32_t hashOf(const Boxed<T>& nested) {
  return nested ? nested->hashCode() : 43;
}

template <typename T>
std::string textOf(const Boxed<T>& nested) {
  return nested ? nested->toString() : "null";
}

// Polynomial hash over the items in order, starting from 1, so an empty list gives 1. Item hashes
// 5 and 7 give 31 * 1 + 5 = 36, then 31 * 36 + 7 = 1123; in the order 7, 5 the result is 1183.
template <typename T>
std::int32_t hashList(const std::vector<T>& list) {
  std::int32_t h = 1;
  // The step is computed in 64 bits because 31 * h can leave the 32-bit range, where signed
  // overflow is undefined; wrap brings the sum back to 32 bits before the next round.
  for (const T& item : list) h = values::wrap(std::int64_t{31} * h + item.hashCode());
  return h;
}

template <typename T>
std::string textList(const std::vector<T>& list) {
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The separator goes before each item but the first, so two items give [a, b] and an empty
    // list gives [].
    if (i > 0) out += ", ";
    out += list[i].toString();
  }
  return out + "]";
}

using values::same;
using values::text;

}  // namespace

// Doubles are compared through same, not with ==: a NaN is unequal to itself under ==, and an
// origin holding one would then differ from its own copy.
bool U::Origin::operator==(const Origin& o) const { return same(xyz, o.xyz) && same(rpy, o.rpy); }
// values::hashOf is named in full because the unqualified hashOf here takes only optional and
// boxed values, and a plain vector is neither.
std::int32_t U::Origin::hashCode() const { return Hash().add(values::hashOf(xyz)).add(values::hashOf(rpy)).value(); }
std::string U::Origin::toString() const { return "UrdfFormat.Origin(xyz=" + text(xyz) + ", rpy=" + text(rpy) + ")"; }

bool U::Inertial::Mass::operator==(const Mass& o) const { return same(value, o.value); }
std::int32_t U::Inertial::Mass::hashCode() const { return Hash().add(value).value(); }
std::string U::Inertial::Mass::toString() const { return "UrdfFormat.Inertial.Mass(value=" + text(value) + ")"; }

bool U::Inertial::InertiaMatrix::operator==(const InertiaMatrix& o) const {
  return same(ixx, o.ixx) && same(ixy, o.ixy) && same(ixz, o.ixz) && same(iyy, o.iyy) && same(iyz, o.iyz) &&
         same(izz, o.izz);
}
std::int32_t U::Inertial::InertiaMatrix::hashCode() const {
  return Hash().add(ixx).add(ixy).add(ixz).add(iyy).add(iyz).add(izz).value();
}
std::string U::Inertial::InertiaMatrix::toString() const {
  return "UrdfFormat.Inertial.InertiaMatrix(ixx=" + text(ixx) + ", ixy=" + text(ixy) + ", ixz=" + text(ixz) +
         ", iyy=" + text(iyy) + ", iyz=" + text(iyz) + ", izz=" + text(izz) + ")";
}

// std::optional decides first: two absent parts are equal, an absent and a present one are not,
// and two present ones go on to the nested operator==. So an inertial without an origin differs
// from one whose origin is all zeros.
bool U::Inertial::operator==(const Inertial& o) const {
  return origin == o.origin && mass == o.mass && inertia == o.inertia;
}
// Nested parts are reduced to integers before they join the chain, so a missing mass enters it as
// 43 in the place of mass.
std::int32_t U::Inertial::hashCode() const { return Hash().add(hashOf(origin)).add(hashOf(mass)).add(hashOf(inertia)).value(); }
std::string U::Inertial::toString() const {
  return "UrdfFormat.Inertial(origin=" + textOf(origin) + ", mass=" + textOf(mass) + ", inertia=" + textOf(inertia) + ")";
}

bool U::LimitElement::operator==(const LimitElement& o) const {
  return same(effort, o.effort) && same(velocity, o.velocity) && same(lower, o.lower) && same(upper, o.upper);
}
std::int32_t U::LimitElement::hashCode() const { return Hash().add(effort).add(velocity).add(lower).add(upper).value(); }
std::string U::LimitElement::toString() const {
  return "UrdfFormat.LimitElement(effort=" + text(effort) + ", velocity=" + text(velocity) + ", lower=" + text(lower) +
         ", upper=" + text(upper) + ")";
}

bool U::DynamicsElement::operator==(const DynamicsElement& o) const {
  return same(damping, o.damping) && same(friction, o.friction);
}
std::int32_t U::DynamicsElement::hashCode() const { return Hash().add(damping).add(friction).value(); }
std::string U::DynamicsElement::toString() const {
  return "UrdfFormat.DynamicsElement(damping=" + text(damping) + ", friction=" + text(friction) + ")";
}

bool U::MaterialElement::ColorElement::operator==(const ColorElement& o) const { return same(rgba, o.rgba); }
std::int32_t U::MaterialElement::ColorElement::hashCode() const { return Hash().add(rgba).value(); }
std::string U::MaterialElement::ColorElement::toString() const {
  return "UrdfFormat.MaterialElement.ColorElement(rgba=" + text(rgba) + ")";
}

bool U::MaterialElement::TextureElement::operator==(const TextureElement& o) const { return filename == o.filename; }
std::int32_t U::MaterialElement::TextureElement::hashCode() const { return Hash().add(filename).value(); }
std::string U::MaterialElement::TextureElement::toString() const {
  return "UrdfFormat.MaterialElement.TextureElement(filename=" + text(filename) + ")";
}

// Only what the element itself holds is compared. A material with just a name differs from one
// with the same name and a colour, because nothing here looks the name up.
bool U::MaterialElement::operator==(const MaterialElement& o) const {
  return name == o.name && color == o.color && texture == o.texture;
}
std::int32_t U::MaterialElement::hashCode() const {
  return Hash().add(name).add(hashOf(color)).add(hashOf(texture)).value();
}
std::string U::MaterialElement::toString() const {
  return "UrdfFormat.MaterialElement(name=" + text(name) + ", color=" + textOf(color) + ", texture=" + textOf(texture) +
         ")";
}

bool U::Geometry::Box::operator==(const Box& o) const { return same(size, o.size); }
std::int32_t U::Geometry::Box::hashCode() const { return Hash().add(size).value(); }
std::string U::Geometry::Box::toString() const { return "UrdfFormat.Geometry.Box(size=" + text(size) + ")"; }

bool U::Geometry::Cylinder::operator==(const Cylinder& o) const { return same(radius, o.radius) && same(length, o.length); }
std::int32_t U::Geometry::Cylinder::hashCode() const { return Hash().add(radius).add(length).value(); }
std::string U::Geometry::Cylinder::toString() const {
  return "UrdfFormat.Geometry.Cylinder(radius=" + text(radius) + ", length=" + text(length) + ")";
}

bool U::Geometry::Sphere::operator==(const Sphere& o) const { return same(radius, o.radius); }
std::int32_t U::Geometry::Sphere::hashCode() const { return Hash().add(radius).value(); }
std::string U::Geometry::Sphere::toString() const { return "UrdfFormat.Geometry.Sphere(radius=" + text(radius) + ")"; }

// The file name is compared as text, so two spellings of a path to one file make different meshes.
bool U::Geometry::Mesh::operator==(const Mesh& o) const { return filename == o.filename && same(scale, o.scale); }
std::int32_t U::Geometry::Mesh::hashCode() const { return Hash().add(filename).add(scale).value(); }
std::string U::Geometry::Mesh::toString() const {
  return "UrdfFormat.Geometry.Mesh(filename=" + text(filename) + ", scale=" + text(scale) + ")";
}

// The four shapes are separate optional fields, not a choice of one, so each takes part. A
// geometry with only a box prints null for the other three.
bool U::Geometry::operator==(const Geometry& o) const {
  return box == o.box && cylinder == o.cylinder && sphere == o.sphere && mesh == o.mesh;
}
std::int32_t U::Geometry::hashCode() const {
  return Hash().add(hashOf(box)).add(hashOf(cylinder)).add(hashOf(sphere)).add(hashOf(mesh)).value();
}
std::string U::Geometry::toString() const {
  return "UrdfFormat.Geometry(box=" + textOf(box) + ", cylinder=" + textOf(cylinder) + ", sphere=" + textOf(sphere) +
         ", mesh=" + textOf(mesh) + ")";
}

bool U::Visual::operator==(const Visual& o) const {
  return name == o.name && origin == o.origin && geometry == o.geometry && material == o.material;
}
std::int32_t U::Visual::hashCode() const {
  return Hash().add(name).add(hashOf(origin)).add(hashOf(geometry)).add(hashOf(material)).value();
}
std::string U::Visual::toString() const {
  return "UrdfFormat.Visual(name=" + text(name) + ", origin=" + textOf(origin) + ", geometry=" + textOf(geometry) +
         ", material=" + textOf(material) + ")";
}

bool U::Collision::operator==(const Collision& o) const {
  return name == o.name && origin == o.origin && geometry == o.geometry;
}
std::int32_t U::Collision::hashCode() const {
  return Hash().add(name).add(hashOf(origin)).add(hashOf(geometry)).value();
}
std::string U::Collision::toString() const {
  return "UrdfFormat.Collision(name=" + text(name) + ", origin=" + textOf(origin) + ", geometry=" + textOf(geometry) + ")";
}

bool U::LinkElement::operator==(const LinkElement& o) const {
  return name == o.name && inertial == o.inertial && visual == o.visual && collision == o.collision;
}
// The three parts are Boxed, unlike the nested fields of the other structs, so these calls pick
// the Boxed overload of hashOf.
std::int32_t U::LinkElement::hashCode() const {
  return Hash().add(name).add(hashOf(inertial)).add(hashOf(visual)).add(hashOf(collision)).value();
}
std::string U::LinkElement::toString() const {
  return "UrdfFormat.LinkElement(name=" + text(name) + ", inertial=" + textOf(inertial) + ", visual=" + textOf(visual) +
         ", collision=" + textOf(collision) + ")";
}

// The struct does not record which end of the joint it is: a parent and a child naming the same
// link are equal and print alike. The role is known only from the JointElement field that holds
// it.
bool U::ParentChild::operator==(const ParentChild& o) const { return linkName == o.linkName; }
std::int32_t U::ParentChild::hashCode() const { return Hash().add(linkName).value(); }
std::string U::ParentChild::toString() const { return "UrdfFormat.ParentChild(linkName=" + text(linkName) + ")"; }

bool U::AxisElement::operator==(const AxisElement& o) const { return same(xyz, o.xyz); }
std::int32_t U::AxisElement::hashCode() const { return Hash().add(values::hashOf(xyz)).value(); }
std::string U::AxisElement::toString() const { return "UrdfFormat.AxisElement(xyz=" + text(xyz) + ")"; }

// The enumerator's value is the index, so the table must keep the order in which JointType
// declares its constants: REVOLUTE is 0 and gives "revolute", PLANAR is 5 and gives "planar". The
// index is not checked, so type has to be one of the six. The joint schema uses these labels for
// the type attribute.
const char* U::JointElement::label(JointType type) {
  static constexpr const char* kLabels[] = {"revolute", "continuous", "prismatic", "fixed", "floating", "planar"};
  return kLabels[static_cast<std::size_t>(type)];
}
// Indexed like label, so both tables have to change along with the enum. toString prints these
// names, not the XML labels.
const char* U::JointElement::constantName(JointType type) {
  static constexpr const char* kNames[] = {"REVOLUTE", "CONTINUOUS", "PRISMATIC", "FIXED", "FLOATING", "PLANAR"};
  return kNames[static_cast<std::size_t>(type)];
}

// A joint without an axis is not equal to one holding the default axis 1 0 0: the first field is
// absent, the second is present.
bool U::JointElement::operator==(const JointElement& o) const {
  return name == o.name && type == o.type && parent == o.parent && child == o.child && origin == o.origin &&
         axis == o.axis && limit == o.limit && dynamics == o.dynamics;
}
std::int32_t U::JointElement::hashCode() const {
  return Hash()
      .add(name)
      .addEnum(type)
      .add(hashOf(parent))
      .add(hashOf(child))
      .add(hashOf(origin))
      .add(hashOf(axis))
      .add(hashOf(limit))
      .add(hashOf(dynamics))
      .value();
}
std::string U::JointElement::toString() const {
  // The parentheses around the choice are needed: + binds tighter than ?:, so without them the
  // text built so far would become the condition.
  return "UrdfFormat.JointElement(name=" + text(name) + ", type=" + (type ? constantName(*type) : "null") +
         ", parent=" + textOf(parent) + ", child=" + textOf(child) + ", origin=" + textOf(origin) +
         ", axis=" + textOf(axis) + ", limit=" + textOf(limit) + ", dynamics=" + textOf(dynamics) + ")";
}

// Lists compare by size and then by position: the same links in another order make a different
// robot.
bool U::Robot::operator==(const Robot& o) const {
  return name == o.name && links == o.links && joints == o.joints && materials == o.materials;
}
// Walks the whole tree on each call and can change with any field in it, so a robot used as a key
// in a hash container must not be modified while it is there.
std::int32_t U::Robot::hashCode() const {
  return Hash().add(name).add(hashList(links)).add(hashList(joints)).add(hashList(materials)).value();
}
std::string U::Robot::toString() const {
  return "UrdfFormat.Robot(name=" + text(name) + ", links=" + textList(links) + ", joints=" + textList(joints) +
         ", materials=" + textList(materials) + ")";
}

}  // namespace vaxo::core::io::xml::urdf
