#pragma once
// The robot description format kinml: the in-memory robot (KinmlFormat::Robot
// and its seven element kinds) and the schemas that bind it to XML. One
// document is a root "robot" holding an ordered chain of elements; a
// rigid-body element branches into outputs, each holding a chain of its own,
// so a document is a tree. Read and write it with the binding:
//
//   Robot robot = XSchemaBase::readXml(KinmlFormat::SCHEMA(), stream);
//   KinmlFormat::checkNesting(robot);   // before writing a tree built in code
//   XSchemaBase::writeXml(KinmlFormat::SCHEMA(), robot, path);
//
// Model objects are plain mutable values, owned by whoever holds them, one
// thread at a time; a list owns its elements and never holds a null entry.
// Equality compares a class's own fields (inherited ones take no part),
// doubles by their canonical bits (NaN equals NaN, 0.0 differs from -0.0);
// hashCode follows the same fields (start 1, times 59 plus the field's hash,
// 43 for an unset field, 0 for an unset array); toString is the diagnostic
// "KinmlFormat.Robot(version=..., ...)". Those three walk the tree, so they
// refuse (NestingError) a tree nested deeper than the reader's cap, as
// checkNesting does, instead of recursing without bound.
//
// The schemas are built once, on first use, under the thread-safe
// initialisation of function-local statics, leaves first, and are read-only
// afterwards: any thread may read or write documents with them.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/io/xml/util/x_schema.hpp"
#include "math/kinematics/bodies/actuator.hpp"
#include "math/kinematics/bodies/bracket.hpp"
#include "math/kinematics/bodies/link.hpp"

namespace vaxo::core::io::xml::kinml {

// A tree deeper than the documents the reader accepts.
class NestingError : public std::length_error {
 public:
  using std::length_error::length_error;
};

class KinmlFormat {
 public:
  KinmlFormat() = delete;

  using Rotation = std::vector<double>;  // nine values, row by row
  using Vector = std::vector<double>;    // x, y, z
  using OptionalRotation = std::optional<Rotation>;
  using OptionalVector = std::optional<Vector>;

  // The base of the seven kinds: the optional free "tag".
  class RobotElement {
   public:
    RobotElement() = default;
    RobotElement(const RobotElement&) = default;
    RobotElement& operator=(const RobotElement&) = default;
    RobotElement(RobotElement&&) = default;
    RobotElement& operator=(RobotElement&&) = default;
    virtual ~RobotElement() = default;

    const std::optional<std::string>& getTag() const { return tag_; }
    void setTag(std::optional<std::string> tag) { tag_ = std::move(tag); }

    // Same class and equal own fields.
    virtual bool equals(const RobotElement& other) const;
    virtual std::int32_t hashCode() const;
    virtual std::string toString() const;

    static const util::XSchema<RobotElement>& SCHEMA();

   private:
    std::optional<std::string> tag_;
  };

  using ElementList = std::vector<std::unique_ptr<RobotElement>>;

  // One branch frame of a rigid body with the chain mounted on it; a plain
  // record, not a robot element.
  class RigidBodyOutput {
   public:
    RigidBodyOutput() = default;
    RigidBodyOutput(RigidBodyOutput&&) = default;
    RigidBodyOutput& operator=(RigidBodyOutput&&) = default;

    const OptionalRotation& getOutputRot() const { return outputRot_; }
    void setOutputRot(OptionalRotation v) { outputRot_ = std::move(v); }
    const OptionalVector& getOutputTrans() const { return outputTrans_; }
    void setOutputTrans(OptionalVector v) { outputTrans_ = std::move(v); }
    ElementList& getElements() { return elements_; }
    const ElementList& getElements() const { return elements_; }

    bool operator==(const RigidBodyOutput& other) const;
    std::int32_t hashCode() const;
    std::string toString() const;
    static const util::XSchema<RigidBodyOutput>& SCHEMA();

   private:
    OptionalRotation outputRot_;
    OptionalVector outputTrans_;
    ElementList elements_;
  };

  // The base of the catalogue-typed bodies: optional mass properties.
  class OverrideableElement : public RobotElement {
   public:
    const std::optional<double>& getMass() const { return mass_; }
    void setMass(std::optional<double> v) { mass_ = v; }
    const OptionalRotation& getComRot() const { return comRot_; }
    void setComRot(OptionalRotation v) { comRot_ = std::move(v); }
    const OptionalVector& getComTrans() const { return comTrans_; }
    void setComTrans(OptionalVector v) { comTrans_ = std::move(v); }
    const std::optional<double>& getMassOffset() const { return massOffset_; }
    void setMassOffset(std::optional<double> v) { massOffset_ = v; }
    const OptionalVector& getComTransOffset() const { return comTransOffset_; }
    void setComTransOffset(OptionalVector v) { comTransOffset_ = std::move(v); }
    const std::optional<double>& getIxx() const { return ixx_; }
    void setIxx(std::optional<double> v) { ixx_ = v; }
    const std::optional<double>& getIyy() const { return iyy_; }
    void setIyy(std::optional<double> v) { iyy_ = v; }
    const std::optional<double>& getIzz() const { return izz_; }
    void setIzz(std::optional<double> v) { izz_ = v; }
    const std::optional<double>& getIxy() const { return ixy_; }
    void setIxy(std::optional<double> v) { ixy_ = v; }
    const std::optional<double>& getIxz() const { return ixz_; }
    void setIxz(std::optional<double> v) { ixz_ = v; }
    const std::optional<double>& getIyz() const { return iyz_; }
    void setIyz(std::optional<double> v) { iyz_ = v; }

    static const util::XSchema<OverrideableElement>& SCHEMA();

   private:
    std::optional<double> mass_;
    OptionalRotation comRot_;
    OptionalVector comTrans_;
    std::optional<double> massOffset_;
    OptionalVector comTransOffset_;
    std::optional<double> ixx_, iyy_, izz_, ixy_, ixz_, iyz_;
  };

  class ActuatorElement : public OverrideableElement {
   public:
    using Type = math::kinematics::bodies::Actuator;
    const Type* getType() const { return type_; }
    void setType(const Type* type) { type_ = type; }
    bool isReversed() const { return reversed_; }
    void setReversed(bool v) { reversed_ = v; }

    bool equals(const RobotElement& other) const override;
    std::int32_t hashCode() const override;
    std::string toString() const override;
    static const util::XSchema<ActuatorElement>& SCHEMA();

   private:
    const Type* type_ = nullptr;  // a catalogue constant; nullptr while unset
    bool reversed_ = false;
  };

  class BracketElement : public OverrideableElement {
   public:
    using Type = math::kinematics::bodies::Bracket;
    const Type* getType() const { return type_; }
    void setType(const Type* type) { type_ = type; }
    bool isReversed() const { return reversed_; }
    void setReversed(bool v) { reversed_ = v; }

    bool equals(const RobotElement& other) const override;
    std::int32_t hashCode() const override;
    std::string toString() const override;
    static const util::XSchema<BracketElement>& SCHEMA();

   private:
    const Type* type_ = nullptr;
    bool reversed_ = false;
  };

  class LinkElement : public OverrideableElement {
   public:
    using Type = math::kinematics::bodies::Link;
    enum class EndConnectorType { RightAngle, Inline };

    const Type* getType() const { return type_; }
    void setType(const Type* type) { type_ = type; }
    const std::optional<double>& getExtension() const { return extension_; }
    void setExtension(std::optional<double> v) { extension_ = v; }
    const std::optional<double>& getTwist() const { return twist_; }
    void setTwist(std::optional<double> v) { twist_ = v; }
    const std::optional<EndConnectorType>& getInput() const { return input_; }
    void setInput(std::optional<EndConnectorType> v) { input_ = v; }
    const std::optional<EndConnectorType>& getOutput() const { return output_; }
    void setOutput(std::optional<EndConnectorType> v) { output_ = v; }
    bool isInputReversed() const { return inputReversed_; }
    void setInputReversed(bool v) { inputReversed_ = v; }
    bool isOutputReversed() const { return outputReversed_; }
    void setOutputReversed(bool v) { outputReversed_ = v; }

    bool equals(const RobotElement& other) const override;
    std::int32_t hashCode() const override;
    std::string toString() const override;
    static const util::XSchema<LinkElement>& SCHEMA();

   private:
    const Type* type_ = nullptr;
    std::optional<double> extension_;
    std::optional<double> twist_;
    std::optional<EndConnectorType> input_;
    std::optional<EndConnectorType> output_;
    bool inputReversed_ = false;
    bool outputReversed_ = false;
  };

  class EndEffectorElement : public OverrideableElement {
   public:
    enum class EndEffectorType { Custom, ParallelK4, ParallelM7 };

    const std::optional<EndEffectorType>& getType() const { return type_; }
    void setType(std::optional<EndEffectorType> v) { type_ = v; }
    const OptionalRotation& getOutputRot() const { return outputRot_; }
    void setOutputRot(OptionalRotation v) { outputRot_ = std::move(v); }
    const OptionalVector& getOutputTrans() const { return outputTrans_; }
    void setOutputTrans(OptionalVector v) { outputTrans_ = std::move(v); }

    bool equals(const RobotElement& other) const override;
    std::int32_t hashCode() const override;
    std::string toString() const override;
    static const util::XSchema<EndEffectorElement>& SCHEMA();

   private:
    std::optional<EndEffectorType> type_ = EndEffectorType::Custom;
    OptionalRotation outputRot_;
    OptionalVector outputTrans_;
  };

  class JointElement : public RobotElement {
   public:
    enum class Axis { rx, ry, rz, tx, ty, tz, neg_rx, neg_ry, neg_rz, neg_tx, neg_ty, neg_tz };

    const std::optional<Axis>& getAxis() const { return axis_; }
    void setAxis(std::optional<Axis> v) { axis_ = v; }
    const std::optional<double>& getGearRatio() const { return gearRatio_; }
    void setGearRatio(std::optional<double> v) { gearRatio_ = v; }

    bool equals(const RobotElement& other) const override;
    std::int32_t hashCode() const override;
    std::string toString() const override;
    static const util::XSchema<JointElement>& SCHEMA();

   private:
    std::optional<Axis> axis_;
    std::optional<double> gearRatio_;
  };

  class RigidBodyElement : public RobotElement {
   public:
    const std::optional<double>& getMass() const { return mass_; }
    void setMass(std::optional<double> v) { mass_ = v; }
    const OptionalRotation& getComRot() const { return comRot_; }
    void setComRot(OptionalRotation v) { comRot_ = std::move(v); }
    const OptionalVector& getComTrans() const { return comTrans_; }
    void setComTrans(OptionalVector v) { comTrans_ = std::move(v); }
    const OptionalRotation& getOutputRot() const { return outputRot_; }
    void setOutputRot(OptionalRotation v) { outputRot_ = std::move(v); }
    const OptionalVector& getOutputTrans() const { return outputTrans_; }
    void setOutputTrans(OptionalVector v) { outputTrans_ = std::move(v); }
    const std::optional<std::string>& getMeshPath() const { return meshPath_; }
    void setMeshPath(std::optional<std::string> v) { meshPath_ = std::move(v); }
    const OptionalRotation& getMeshRot() const { return meshRot_; }
    void setMeshRot(OptionalRotation v) { meshRot_ = std::move(v); }
    const OptionalVector& getMeshTrans() const { return meshTrans_; }
    void setMeshTrans(OptionalVector v) { meshTrans_ = std::move(v); }
    // The live list of branch frames.
    std::vector<RigidBodyOutput>& getOutputs() { return outputs_; }
    const std::vector<RigidBodyOutput>& getOutputs() const { return outputs_; }

    bool equals(const RobotElement& other) const override;
    std::int32_t hashCode() const override;
    std::string toString() const override;
    static const util::XSchema<RigidBodyElement>& SCHEMA();

   private:
    std::optional<double> mass_;
    OptionalRotation comRot_;
    OptionalVector comTrans_;
    OptionalRotation outputRot_;
    OptionalVector outputTrans_;
    std::optional<std::string> meshPath_;
    OptionalRotation meshRot_;
    OptionalVector meshTrans_;
    std::vector<RigidBodyOutput> outputs_;
  };

  class IncludeElement : public RobotElement {
   public:
    const std::optional<std::string>& getPath() const { return path_; }
    void setPath(std::optional<std::string> v) { path_ = std::move(v); }

    bool equals(const RobotElement& other) const override;
    std::int32_t hashCode() const override;
    std::string toString() const override;
    static const util::XSchema<IncludeElement>& SCHEMA();

   private:
    std::optional<std::string> path_;
  };

  class Robot {
   public:
    Robot() = default;
    Robot(std::optional<std::string> version, std::optional<std::string> description, OptionalRotation rot,
          OptionalVector trans, ElementList elements);
    Robot(Robot&&) = default;
    Robot& operator=(Robot&&) = default;

    const std::optional<std::string>& getVersion() const { return version_; }
    void setVersion(std::optional<std::string> v) { version_ = std::move(v); }
    const std::optional<std::string>& getDescription() const { return description_; }
    void setDescription(std::optional<std::string> v) { description_ = std::move(v); }
    const OptionalRotation& getRot() const { return rot_; }
    void setRot(OptionalRotation v) { rot_ = std::move(v); }
    const OptionalVector& getTrans() const { return trans_; }
    void setTrans(OptionalVector v) { trans_ = std::move(v); }
    ElementList& getElements() { return elements_; }
    const ElementList& getElements() const { return elements_; }

    bool operator==(const Robot& other) const;
    std::int32_t hashCode() const;
    std::string toString() const;
    static const util::XSchema<Robot>& SCHEMA();

   private:
    std::optional<std::string> version_ = "1.0.0";
    std::optional<std::string> description_;
    OptionalRotation rot_;
    OptionalVector trans_;
    ElementList elements_;
  };

  // The root schema, the same object as Robot::SCHEMA().
  static const util::XSchema<Robot>& SCHEMA();

  // The deepest element nesting a document may have: the reader's cap, so
  // whatever is written can be read back.
  static constexpr int kMaxDepth = util::XmlPullReader::kMaxDepth;
  // NestingError "Robot description nests deeper than 256 elements" when the
  // tree, written out, would nest elements deeper than kMaxDepth. Iterative.
  static void checkNesting(const Robot& robot);
  static void checkNesting(const RigidBodyElement& body, int depth);

  // Labels of the enumerations, as the XML carries them.
  static const char* label(JointElement::Axis axis);
  static const char* constantName(JointElement::Axis axis);
  static const char* label(LinkElement::EndConnectorType type);
  static const char* label(EndEffectorElement::EndEffectorType type);
  static const char* constantName(EndEffectorElement::EndEffectorType type);
};

}  // namespace vaxo::core::io::xml::kinml
