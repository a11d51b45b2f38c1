#pragma once
// The URDF robot model as the system reads it: robot, links, joints and the
// elements below them (origin, inertial, limit, dynamics, visual, collision,
// geometry and its shapes, material), bound to XML by lenient schemas:
// undeclared attributes and elements (simulator extensions, transmissions,
// xacro macros, namespace declarations) are skipped, with a debug line each
// while the debug flag is on. Names match ignoring letter case; joint type
// labels match exactly. The reader loads nothing outside the document. URDF
// is only read.
//
//   UrdfFormat::Robot robot = XSchemaBase::readXml(UrdfFormat::SCHEMA(), stream);
//
// Model objects are plain mutable values forming a tree; links and joints
// refer to each other by name only, which the reader never resolves. Value
// equality over all fields (doubles by canonical bits), a matching hash and
// a diagnostic text ("UrdfFormat.Origin(xyz=[0.0, 0.0, 0.0], rpy=...)").
// The schemas are built once on first use, leaves first, and are read-only
// afterwards, so any thread may read documents.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/io/xml/urdf/boxed.hpp"
#include "core/io/xml/util/x_schema.hpp"

namespace vaxo::core::io::xml::urdf {

class UrdfFormat {
 public:
  UrdfFormat() = delete;

  using Vector = std::vector<double>;

  struct Origin {
    Vector xyz{0.0, 0.0, 0.0};
    Vector rpy{0.0, 0.0, 0.0};
    bool operator==(const Origin& other) const;
    std::int32_t hashCode() const;
    std::string toString() const;
    static const util::XSchema<Origin>& SCHEMA();
  };

  struct Inertial {
    struct Mass {
      std::optional<double> value;
      bool operator==(const Mass& other) const;
      std::int32_t hashCode() const;
      std::string toString() const;
      static const util::XSchema<Mass>& SCHEMA();
    };
    struct InertiaMatrix {
      std::optional<double> ixx, ixy, ixz, iyy, iyz, izz;
      bool operator==(const InertiaMatrix& other) const;
      std::int32_t hashCode() const;
      std::string toString() const;
      static const util::XSchema<InertiaMatrix>& SCHEMA();
    };
    std::optional<Origin> origin;
    std::optional<Mass> mass;
    std::optional<InertiaMatrix> inertia;
    bool operator==(const Inertial& other) const;
    std::int32_t hashCode() const;
    std::string toString() const;
    static const util::XSchema<Inertial>& SCHEMA();
  };

  struct LimitElement {
    std::optional<double> effort;
    std::optional<double> velocity;
    std::optional<double> lower = 0.0;
    std::optional<double> upper = 0.0;
    bool operator==(const LimitElement& other) const;
    std::int32_t hashCode() const;
    std::string toString() const;
    static const util::XSchema<LimitElement>& SCHEMA();
  };

  struct DynamicsElement {
    std::optional<double> damping = 0.0;
    std::optional<double> friction = 0.0;
    bool operator==(const DynamicsElement& other) const;
    std::int32_t hashCode() const;
    std::string toString() const;
    static const util::XSchema<DynamicsElement>& SCHEMA();
  };

  struct MaterialElement {
    struct ColorElement {
      std::optional<Vector> rgba;
      bool operator==(const ColorElement& other) const;
      std::int32_t hashCode() const;
      std::string toString() const;
      static const util::XSchema<ColorElement>& SCHEMA();
    };
    struct TextureElement {
      std::optional<std::string> filename;
      bool operator==(const TextureElement& other) const;
      std::int32_t hashCode() const;
      std::string toString() const;
      static const util::XSchema<TextureElement>& SCHEMA();
    };
    std::optional<std::string> name;
    std::optional<ColorElement> color;
    std::optional<TextureElement> texture;
    bool operator==(const MaterialElement& other) const;
    std::int32_t hashCode() const;
    std::string toString() const;
    static const util::XSchema<MaterialElement>& SCHEMA();
  };

  struct Geometry {
    struct Box {
      std::optional<Vector> size;
      bool operator==(const Box& other) const;
      std::int32_t hashCode() const;
      std::string toString() const;
      static const util::XSchema<Box>& SCHEMA();
    };
    struct Cylinder {
      std::optional<double> radius;
      std::optional<double> length;
      bool operator==(const Cylinder& other) const;
      std::int32_t hashCode() const;
      std::string toString() const;
      static const util::XSchema<Cylinder>& SCHEMA();
    };
    struct Sphere {
      std::optional<double> radius;
      bool operator==(const Sphere& other) const;
      std::int32_t hashCode() const;
      std::string toString() const;
      static const util::XSchema<Sphere>& SCHEMA();
    };
    struct Mesh {
      std::optional<std::string> filename;
      std::optional<Vector> scale = Vector{1.0, 1.0, 1.0};
      bool operator==(const Mesh& other) const;
      std::int32_t hashCode() const;
      std::string toString() const;
      static const util::XSchema<Mesh>& SCHEMA();
    };
    std::optional<Box> box;
    std::optional<Cylinder> cylinder;
    std::optional<Sphere> sphere;
    std::optional<Mesh> mesh;
    bool operator==(const Geometry& other) const;
    std::int32_t hashCode() const;
    std::string toString() const;
    static const util::XSchema<Geometry>& SCHEMA();
  };

  struct Visual {
    std::optional<std::string> name;
    std::optional<Origin> origin;
    std::optional<Geometry> geometry;
    std::optional<MaterialElement> material;
    bool operator==(const Visual& other) const;
    std::int32_t hashCode() const;
    std::string toString() const;
    static const util::XSchema<Visual>& SCHEMA();
  };

  struct Collision {
    std::optional<std::string> name;
    std::optional<Origin> origin;
    std::optional<Geometry> geometry;
    bool operator==(const Collision& other) const;
    std::int32_t hashCode() const;
    std::string toString() const;
    static const util::XSchema<Collision>& SCHEMA();
  };

  // A link is mostly a name: what it may hold besides stays off the list.
  struct LinkElement {
    std::optional<std::string> name;
    Boxed<Inertial> inertial;
    Boxed<Visual> visual;
    Boxed<Collision> collision;
    bool operator==(const LinkElement& other) const;
    std::int32_t hashCode() const;
    std::string toString() const;
    static const util::XSchema<LinkElement>& SCHEMA();
  };

  struct ParentChild {
    std::optional<std::string> linkName;
    bool operator==(const ParentChild& other) const;
    std::int32_t hashCode() const;
    std::string toString() const;
    static const util::XSchema<ParentChild>& PARENT_SCHEMA();
    static const util::XSchema<ParentChild>& CHILD_SCHEMA();
  };

  struct AxisElement {
    Vector xyz{1.0, 0.0, 0.0};
    bool operator==(const AxisElement& other) const;
    std::int32_t hashCode() const;
    std::string toString() const;
    static const util::XSchema<AxisElement>& SCHEMA();
  };

  struct JointElement {
    enum class JointType { REVOLUTE, CONTINUOUS, PRISMATIC, FIXED, FLOATING, PLANAR };
    static const char* label(JointType type);
    static const char* constantName(JointType type);

    std::optional<std::string> name;
    std::optional<JointType> type;
    std::optional<ParentChild> parent;
    std::optional<ParentChild> child;
    std::optional<Origin> origin;
    std::optional<AxisElement> axis;
    std::optional<LimitElement> limit;
    std::optional<DynamicsElement> dynamics;
    bool operator==(const JointElement& other) const;
    std::int32_t hashCode() const;
    std::string toString() const;
    static const util::XSchema<JointElement>& SCHEMA();
  };

  struct Robot {
    std::optional<std::string> name;
    std::vector<LinkElement> links;
    std::vector<JointElement> joints;
    std::vector<MaterialElement> materials;
    bool operator==(const Robot& other) const;
    std::int32_t hashCode() const;
    std::string toString() const;
    static const util::XSchema<Robot>& SCHEMA();
  };

  // The root schema, the same object as Robot::SCHEMA().
  static const util::XSchema<Robot>& SCHEMA();
};

}  // namespace vaxo::core::io::xml::urdf
