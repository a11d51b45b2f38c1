/*
 * Maps the XML of a motor driver configuration to records of optional fields and writes those
 * records into protocol messages. Each record type has a schema, built once on first use, that
 * ties attribute and element names to field pointers; the document schema links the schemas of its
 * parts. The toProtocol methods then convert the values that are set and hand them to the
 * message's setters. Equality, hash code and text work on the stored values, before that
 * conversion. Nothing derives one of these field lists from another, so a new field has to be
 * entered in every one by hand.
 */
#include "core/io/xml/motordriver/motor_driver_format.hpp"

#include "core/io/xml/kinml/formula_adapters.hpp"
#include "core/io/xml/motordriver/value_conversions.hpp"
#include "core/io/xml/util/record_values.hpp"
#include "core/io/xml/util/xml_adapters.hpp"
#include "protocol/protos/motordriver/motor_driver.hpp"
#include "protocol/protos/motordriver/motor_driver_enums.hpp"
#include "protocol/protos/settings/settings.hpp"
#include "protocol/protos/types/values.hpp"

namespace vaxo::core::io::xml::motordriver {
namespace {

namespace md = protocol::protos::motordriver;
using util::RecordHash;
using util::RecordText;
using util::sameFields;
using util::XmlAdapters;
using util::XSchema;
using F = MotorDriverFormat;

// The number-or-formula adapter that every double attribute of the format takes.
const util::AttributeAdapter<double>& number() { return kinml::FormulaAdapters::FLOATING_POINT; }

// Ties one attribute name to one optional field. V is deduced from both the field pointer and the
// adapter, so a mismatch, such as an optional int32 field with number(), does not compile. This
// overload takes adapters by reference and serves shared ones such as XmlAdapters::INTEGER.
template <typename T, typename V>
void attribute(XSchema<T>& schema, const char* name, std::optional<V> T::*field, const util::AttributeAdapter<V>& adapter) {
  // The lambdas hold the member pointer by value, so they stay usable after this call returns. The
  // getter gives back a copy of the optional; the setter overwrites the whole optional, so an
  // empty value clears the field. The template keyword is needed because the type of schema
  // depends on T.
  schema.template addAttribute<V>(
      name, [field](const T& record) { return record.*field; },
      [field](T& record, std::optional<V> value) { record.*field = std::move(value); }, adapter);
}

// Overload for adapters held by shared pointer, as protoEnum returns them. The argument has to be
// exactly a shared_ptr to a const AttributeAdapter, because deduction of V does not consider the
// conversion from a pointer to a derived adapter.
template <typename T, typename V>
void attribute(XSchema<T>& schema, const char* name, std::optional<V> T::*field,
               std::shared_ptr<const util::AttributeAdapter<V>> adapter) {
  // This function's share of the adapter is moved onward, so adapter must not be used after this
  // statement.
  schema.template addAttribute<V>(
      name, [field](const T& record) { return record.*field; },
      [field](T& record, std::optional<V> value) { record.*field = std::move(value); }, std::move(adapter));
}

// Ties a child element to an optional record field. The child schema comes as a plain pointer
// without ownership; callers pass the function-local statics that the schema methods return, which
// last until program exit.
template <typename T, typename C>
void child(XSchema<T>& schema, const char* name, std::optional<C> T::*field, const XSchema<C>* childSchema) {
  // An unset child reads as a null pointer, a set one as a pointer into the optional itself, so no
  // record is copied; that pointer ends with the field's value or the record. The setter replaces
  // the whole child: a second call for the same field drops the first value and merges nothing.
  schema.template addElement<C>(
      name, [field](const T& record) { return (record.*field) ? &*(record.*field) : nullptr; },
      [field](T& record, C value) { record.*field = std::move(value); }, childSchema);
}

// Fields of every enum share the static type F::Enum, so the compiler would accept the HallOrder
// converter for winding_order. The converter passed here is what binds an attribute to its own set
// of values and has to be matched by hand.
std::shared_ptr<const util::AttributeAdapter<F::Enum>> protoEnum(const wirelet::EnumConverter& converter) {
  return XmlAdapters::forProtoEnum(converter);
}

// Stores a present value through the message's setter, converted.
template <typename V, typename Set>
void copy(const std::optional<V>& value, Set&& set) {
  // An unset value makes no call at all, which is not the same as writing a default: a speed
  // constant of 100 already in the message stays 100. The callable runs at once and at most once,
  // so the lambdas can capture the message by reference.
  if (value) set(*value);
}

}  // namespace

// --- motor ---

const XSchema<F::MotorXml>& F::MotorXml::schema() {
  // The lambda runs once, on the first call; C++ guards the initialization of a local static, so
  // concurrent first callers wait for it. Later calls return the same object at the same address,
  // which a parent schema can therefore point to.
  static const XSchema<MotorXml> schema = [] {
    XSchema<MotorXml> s("motor");
    // The quoted names are the file format: changing one changes which documents can be read,
    // while renaming the C++ field does not. pole_pairs is the one integer of this record; the
    // other ten attributes take what number() takes, formulas included.
    attribute(s, "pole_pairs", &MotorXml::polePairs, XmlAdapters::INTEGER);
    attribute(s, "speed_constant", &MotorXml::speedConstant, number());
    attribute(s, "torque_constant", &MotorXml::torqueConstant, number());
    attribute(s, "max_motor_speed", &MotorXml::maxMotorSpeed, number());
    attribute(s, "winding_resistance", &MotorXml::windingResistance, number());
    attribute(s, "winding_inductance", &MotorXml::windingInductance, number());
    attribute(s, "max_winding_current", &MotorXml::maxWindingCurrent, number());
    attribute(s, "max_winding_temperature", &MotorXml::maxWindingTemperature, number());
    attribute(s, "torque_temp_constant", &MotorXml::torqueTempConstant, number());
    attribute(s, "velocity_temp_constant", &MotorXml::velocityTempConstant, number());
    attribute(s, "rotor_inertia", &MotorXml::rotorInertia, number());
    return s;
  }();
  return schema;
}

// Overlays the message instead of rebuilding it: nothing is cleared first, so two records written
// one after the other combine field by field. With polePairs 7 and the other ten fields unset,
// setPolePairs is the only setter that runs.
void F::MotorXml::toProtocol(md::Motor& motor) const {
  copy(polePairs, [&](std::int32_t v) { motor.setPolePairs(twosComplementBits(v)); });
  // toFloat is applied here, at the last step; the record itself keeps the double it was given.
  copy(speedConstant, [&](double v) { motor.setSpeedConstant(toFloat(v)); });
  copy(torqueConstant, [&](double v) { motor.setTorqueConstant(toFloat(v)); });
  copy(maxMotorSpeed, [&](double v) { motor.setMaxMotorSpeed(toFloat(v)); });
  copy(windingResistance, [&](double v) { motor.setWindingResistance(toFloat(v)); });
  copy(windingInductance, [&](double v) { motor.setWindingInductance(toFloat(v)); });
  copy(maxWindingCurrent, [&](double v) { motor.setMaxWindingCurrent(toFloat(v)); });
  copy(maxWindingTemperature, [&](double v) { motor.setMaxWindingTemperature(toFloat(v)); });
  copy(torqueTempConstant, [&](double v) { motor.setTorqueTempConstant(toFloat(v)); });
  copy(velocityTempConstant, [&](double v) { motor.setVelocityTempConstant(toFloat(v)); });
  copy(rotorInertia, [&](double v) { motor.setRotorInertia(toFloat(v)); });
}

// Goes through sameFields and not ==, so the rule for unset fields and for doubles lies in that
// helper. The chain stops at the first difference.
bool F::MotorXml::equals(const MotorXml& o) const {
  return sameFields(polePairs, o.polePairs) && sameFields(speedConstant, o.speedConstant) &&
         sameFields(torqueConstant, o.torqueConstant) && sameFields(maxMotorSpeed, o.maxMotorSpeed) &&
         sameFields(windingResistance, o.windingResistance) && sameFields(windingInductance, o.windingInductance) &&
         sameFields(maxWindingCurrent, o.maxWindingCurrent) &&
         sameFields(maxWindingTemperature, o.maxWindingTemperature) &&
         sameFields(torqueTempConstant, o.torqueTempConstant) &&
         sameFields(velocityTempConstant, o.velocityTempConstant) && sameFields(rotorInertia, o.rotorInertia);
}

// Feeds the same eleven fields that equals compares, so that equal records get equal codes. A
// field left out here would only cause more collisions, whereas one hashed but not compared would
// break that rule.
std::int32_t F::MotorXml::hashCode() const {
  return RecordHash()
      .add(polePairs).add(speedConstant).add(torqueConstant).add(maxMotorSpeed).add(windingResistance)
      .add(windingInductance).add(maxWindingCurrent).add(maxWindingTemperature).add(torqueTempConstant)
      .add(velocityTempConstant).add(rotorInertia)
      .value();
}

// The labels are the C++ field names, not the XML names: polePairs here, pole_pairs in the schema.
std::string F::MotorXml::toString() const {
  return RecordText("MotorDriverFormat.MotorXml")
      .add("polePairs", polePairs).add("speedConstant", speedConstant).add("torqueConstant", torqueConstant)
      .add("maxMotorSpeed", maxMotorSpeed).add("windingResistance", windingResistance)
      .add("windingInductance", windingInductance).add("maxWindingCurrent", maxWindingCurrent)
      .add("maxWindingTemperature", maxWindingTemperature).add("torqueTempConstant", torqueTempConstant)
      .add("velocityTempConstant", velocityTempConstant).add("rotorInertia", rotorInertia)
      .done();
}

// --- gear train ---

const XSchema<F::GearTrainXml>& F::GearTrainXml::schema() {
  // The setup statements work on a local object inside the lambda; its result then initializes the
  // static, which can so be const from the start.
  static const XSchema<GearTrainXml> schema = [] {
    XSchema<GearTrainXml> s("gear_train");
    // Two integer terms hold a ratio such as 50/3 exactly, which a single double could not.
    attribute(s, "gear_ratio_numerator", &GearTrainXml::gearRatioNumerator, XmlAdapters::INTEGER);
    attribute(s, "gear_ratio_denominator", &GearTrainXml::gearRatioDenominator, XmlAdapters::INTEGER);
    attribute(s, "efficiency", &GearTrainXml::efficiency, number());
    attribute(s, "max_output_torque", &GearTrainXml::maxOutputTorque, number());
    return s;
  }();
  return schema;
}

// The target type belongs to the settings messages and not to the motor driver ones;
// MotorDriverXml::toProtocol supplies it from the actuator part of the settings.
void F::GearTrainXml::toProtocol(protocol::protos::settings::GearTrain& gearTrain) const {
  // Each term is written alone, so a record with only a numerator leaves the message's denominator
  // as it was.
  copy(gearRatioNumerator, [&](std::int32_t v) { gearTrain.setGearRatioNumerator(twosComplementBits(v)); });
  copy(gearRatioDenominator, [&](std::int32_t v) { gearTrain.setGearRatioDenominator(twosComplementBits(v)); });
  copy(efficiency, [&](double v) { gearTrain.setEfficiency(toFloat(v)); });
  copy(maxOutputTorque, [&](double v) { gearTrain.setMaxOutputTorque(toFloat(v)); });
}

// The terms are compared one by one and not as a ratio: 6 over 1 and 12 over 2 are unequal.
bool F::GearTrainXml::equals(const GearTrainXml& o) const {
  return sameFields(gearRatioNumerator, o.gearRatioNumerator) &&
         sameFields(gearRatioDenominator, o.gearRatioDenominator) && sameFields(efficiency, o.efficiency) &&
         sameFields(maxOutputTorque, o.maxOutputTorque);
}

std::int32_t F::GearTrainXml::hashCode() const {
  return RecordHash().add(gearRatioNumerator).add(gearRatioDenominator).add(efficiency).add(maxOutputTorque).value();
}

// Unset fields are passed along as well; there is no test for presence here, so RecordText decides
// how they are shown.
std::string F::GearTrainXml::toString() const {
  return RecordText("MotorDriverFormat.GearTrainXml")
      .add("gearRatioNumerator", gearRatioNumerator).add("gearRatioDenominator", gearRatioDenominator)
      .add("efficiency", efficiency).add("maxOutputTorque", maxOutputTorque)
      .done();
}

// --- thermal model ---

const XSchema<F::ThermalModelXml>& F::ThermalModelXml::schema() {
  static const XSchema<ThermalModelXml> schema = [] {
    XSchema<ThermalModelXml> s("thermal_model");
    attribute(s, "housing_thermal_resistance", &ThermalModelXml::housingThermalResistance, number());
    attribute(s, "winding_thermal_resistance", &ThermalModelXml::windingThermalResistance, number());
    attribute(s, "housing_thermal_time_const", &ThermalModelXml::housingThermalTimeConst, number());
    attribute(s, "winding_thermal_time_const", &ThermalModelXml::windingThermalTimeConst, number());
    attribute(s, "temperature_source", &ThermalModelXml::temperatureSource,
              protoEnum(md::ThermalModelTemperatureSources::ThermalModelTemperatureSource::converter()));
    // Read on its own, whatever temperature_source holds: no rule here ties the two attributes
    // together.
    attribute(s, "user_value", &ThermalModelXml::userValue, number());
    attribute(s, "model_start_percentage", &ThermalModelXml::modelStartPercentage, number());
    return s;
  }();
  return schema;
}

void F::ThermalModelXml::toProtocol(md::ThermalModel& model) const {
  copy(housingThermalResistance, [&](double v) { model.setHousingThermalResistance(toFloat(v)); });
  copy(windingThermalResistance, [&](double v) { model.setWindingThermalResistance(toFloat(v)); });
  copy(housingThermalTimeConst, [&](double v) { model.setHousingThermalTimeConst(toFloat(v)); });
  copy(windingThermalTimeConst, [&](double v) { model.setWindingThermalTimeConst(toFloat(v)); });
  // The message takes the enum's number, not the Enum itself. The names change here too:
  // temperatureSource becomes the actuator temperature source, and userValue the actuator
  // temperature value.
  copy(temperatureSource, [&](Enum v) { model.setActuatorTemperatureSource(v->getNumber()); });
  copy(userValue, [&](double v) { model.setActuatorTemperatureValue(toFloat(v)); });
  copy(modelStartPercentage, [&](double v) { model.setModelStartPercentage(toFloat(v)); });
}

// userValue counts whatever temperatureSource holds, so two records that differ only there are
// unequal.
bool F::ThermalModelXml::equals(const ThermalModelXml& o) const {
  return sameFields(housingThermalResistance, o.housingThermalResistance) &&
         sameFields(windingThermalResistance, o.windingThermalResistance) &&
         sameFields(housingThermalTimeConst, o.housingThermalTimeConst) &&
         sameFields(windingThermalTimeConst, o.windingThermalTimeConst) &&
         sameFields(temperatureSource, o.temperatureSource) && sameFields(userValue, o.userValue) &&
         sameFields(modelStartPercentage, o.modelStartPercentage);
}

// temperatureSource is fed last, though it stands fifth in the schema, in equals and in toString.
// Equality gives the same answer in either order, but a chained hash does not, so moving the call
// to match the others can change the codes.
std::int32_t F::ThermalModelXml::hashCode() const {
  return RecordHash()
      .add(housingThermalResistance).add(windingThermalResistance).add(housingThermalTimeConst)
      .add(windingThermalTimeConst).add(userValue).add(modelStartPercentage).add(temperatureSource)
      .value();
}

std::string F::ThermalModelXml::toString() const {
  return RecordText("MotorDriverFormat.ThermalModelXml")
      .add("housingThermalResistance", housingThermalResistance)
      .add("windingThermalResistance", windingThermalResistance)
      .add("housingThermalTimeConst", housingThermalTimeConst).add("windingThermalTimeConst", windingThermalTimeConst)
      .add("temperatureSource", temperatureSource).add("userValue", userValue)
      .add("modelStartPercentage", modelStartPercentage)
      .done();
}

// --- board calibration ---

const XSchema<F::BoardCalibrationXml>& F::BoardCalibrationXml::schema() {
  static const XSchema<BoardCalibrationXml> schema = [] {
    XSchema<BoardCalibrationXml> s("board_calibration");
    // All seven offsets have the same field type and adapter, so the compiler cannot catch a
    // swapped pair. Check each name against its field, for example offset_i_bus with offsetIBus
    // and offset_v_a with offsetVa.
    attribute(s, "offset_i_a", &BoardCalibrationXml::offsetIa, number());
    attribute(s, "offset_i_b", &BoardCalibrationXml::offsetIb, number());
    attribute(s, "offset_i_c", &BoardCalibrationXml::offsetIc, number());
    attribute(s, "offset_i_bus", &BoardCalibrationXml::offsetIBus, number());
    attribute(s, "offset_v_a", &BoardCalibrationXml::offsetVa, number());
    attribute(s, "offset_v_b", &BoardCalibrationXml::offsetVb, number());
    attribute(s, "offset_v_c", &BoardCalibrationXml::offsetVc, number());
    return s;
  }();
  return schema;
}

// An offset of 0 in the record is a present value and is written, replacing an earlier offset in
// the message; only an unset field leaves the old one in place.
void F::BoardCalibrationXml::toProtocol(md::BoardCalibration& calibration) const {
  // Apart from toFloat the value goes over unchanged: no sign flip or scaling is applied to the
  // offsets here.
  copy(offsetIa, [&](double v) { calibration.setOffsetIA(toFloat(v)); });
  copy(offsetIb, [&](double v) { calibration.setOffsetIB(toFloat(v)); });
  copy(offsetIc, [&](double v) { calibration.setOffsetIC(toFloat(v)); });
  copy(offsetIBus, [&](double v) { calibration.setOffsetIBus(toFloat(v)); });
  copy(offsetVa, [&](double v) { calibration.setOffsetVA(toFloat(v)); });
  copy(offsetVb, [&](double v) { calibration.setOffsetVB(toFloat(v)); });
  copy(offsetVc, [&](double v) { calibration.setOffsetVC(toFloat(v)); });
}

bool F::BoardCalibrationXml::equals(const BoardCalibrationXml& o) const {
  return sameFields(offsetIa, o.offsetIa) && sameFields(offsetIb, o.offsetIb) && sameFields(offsetIc, o.offsetIc) &&
         sameFields(offsetIBus, o.offsetIBus) && sameFields(offsetVa, o.offsetVa) &&
         sameFields(offsetVb, o.offsetVb) && sameFields(offsetVc, o.offsetVc);
}

std::int32_t F::BoardCalibrationXml::hashCode() const {
  return RecordHash().add(offsetIa).add(offsetIb).add(offsetIc).add(offsetIBus).add(offsetVa).add(offsetVb)
      .add(offsetVc).value();
}

// The type name is a literal, so renaming the class does not change this text by itself.
std::string F::BoardCalibrationXml::toString() const {
  return RecordText("MotorDriverFormat.BoardCalibrationXml")
      .add("offsetIa", offsetIa).add("offsetIb", offsetIb).add("offsetIc", offsetIc).add("offsetIBus", offsetIBus)
      .add("offsetVa", offsetVa).add("offsetVb", offsetVb).add("offsetVc", offsetVc)
      .done();
}

// --- board ---

const XSchema<F::BoardXml>& F::BoardXml::schema() {
  static const XSchema<BoardXml> schema = [] {
    XSchema<BoardXml> s("board");
    attribute(s, "min_duty_cycle", &BoardXml::minDutyCycle, number());
    attribute(s, "max_duty_cycle", &BoardXml::maxDutyCycle, number());
    attribute(s, "max_board_current", &BoardXml::maxBoardCurrent, number());
    // The hz suffix exists only in the attribute name. No factor is applied on the way: a value of
    // 40000 is stored as 40000 in switchingFrequency and goes through toFloat to the setter.
    attribute(s, "switching_frequency_hz", &BoardXml::switchingFrequency, number());
    attribute(s, "current_sense_threshold_vds", &BoardXml::currentSenseThresholdVds, number());
    attribute(s, "current_sense_threshold_winding", &BoardXml::currentSenseThresholdWinding, number());
    attribute(s, "current_sense_gain", &BoardXml::currentSenseGain, number());
    // Sent as an integer later, yet held as a double like the two thresholds and the gain above,
    // because number() yields doubles. control_divider is an int32 from the start and uses INTEGER
    // instead.
    attribute(s, "current_filter_size", &BoardXml::currentFilterSize, number());
    attribute(s, "control_divider", &BoardXml::controlDivider, XmlAdapters::INTEGER);
    attribute(s, "winding_order", &BoardXml::windingOrder, protoEnum(md::WindingOrders::WindingOrder::converter()));
    attribute(s, "hall_order", &BoardXml::hallOrder, protoEnum(md::HallOrders::HallOrder::converter()));
    attribute(s, "hall_offset", &BoardXml::hallOffset, protoEnum(md::HallOffsets::HallOffset::converter()));
    return s;
  }();
  return schema;
}

// Pick the conversion by what the setter takes: toFloat for the duty cycles, the current limit and
// the frequency, truncateToInt32 for settings held as doubles but sent as integers, and
// twosComplementBits as a last step for the filter size and the divider.
void F::BoardXml::toProtocol(md::BoardConfig& board) const {
  copy(minDutyCycle, [&](double v) { board.setMinDutyCycle(toFloat(v)); });
  copy(maxDutyCycle, [&](double v) { board.setMaxDutyCycle(toFloat(v)); });
  copy(maxBoardCurrent, [&](double v) { board.setMaxBoardCurrent(toFloat(v)); });
  copy(switchingFrequency, [&](double v) { board.setSwitchingFrequency(toFloat(v)); });
  // The double stays whole in the record and becomes an integer only here, so equals can tell two
  // records apart although both reach the message as the same number.
  copy(currentSenseThresholdVds, [&](double v) { board.setCurrentSenseThresholdVds(truncateToInt32(v)); });
  copy(currentSenseThresholdWinding, [&](double v) { board.setCurrentSenseThresholdWinding(truncateToInt32(v)); });
  copy(currentSenseGain, [&](double v) { board.setCurrentSenseGain(truncateToInt32(v)); });
  // The inner call comes first because twosComplementBits is given an int32 throughout this code,
  // as with controlDivider, which needs no inner call.
  copy(currentFilterSize, [&](double v) { board.setCurrentFilterSize(twosComplementBits(truncateToInt32(v))); });
  copy(controlDivider, [&](std::int32_t v) { board.setControlDivider(twosComplementBits(v)); });
  // The setter gets a bare number, so sending windingOrder to setHallOrder would compile as well;
  // only the names keep each field with its setter.
  copy(windingOrder, [&](Enum v) { board.setWindingOrder(v->getNumber()); });
  copy(hallOrder, [&](Enum v) { board.setHallOrder(v->getNumber()); });
  copy(hallOffset, [&](Enum v) { board.setHallOffset(v->getNumber()); });
}

bool F::BoardXml::equals(const BoardXml& o) const {
  return sameFields(minDutyCycle, o.minDutyCycle) && sameFields(maxDutyCycle, o.maxDutyCycle) &&
         sameFields(maxBoardCurrent, o.maxBoardCurrent) && sameFields(switchingFrequency, o.switchingFrequency) &&
         sameFields(currentSenseThresholdVds, o.currentSenseThresholdVds) &&
         sameFields(currentSenseThresholdWinding, o.currentSenseThresholdWinding) &&
         sameFields(currentSenseGain, o.currentSenseGain) && sameFields(currentFilterSize, o.currentFilterSize) &&
         sameFields(controlDivider, o.controlDivider) && sameFields(windingOrder, o.windingOrder) &&
         sameFields(hallOrder, o.hallOrder) && sameFields(hallOffset, o.hallOffset);
}

// The add calls follow the schema's order with the enums at the end, where the schema has them
// too. In ThermalModelXml and EncoderConfigXml the two orders differ, so do not copy the schema
// order there.
std::int32_t F::BoardXml::hashCode() const {
  return RecordHash()
      .add(minDutyCycle).add(maxDutyCycle).add(maxBoardCurrent).add(switchingFrequency).add(currentSenseThresholdVds)
      .add(currentSenseThresholdWinding).add(currentSenseGain).add(currentFilterSize).add(controlDivider)
      .add(windingOrder).add(hallOrder).add(hallOffset)
      .value();
}

std::string F::BoardXml::toString() const {
  return RecordText("MotorDriverFormat.BoardXml")
      .add("minDutyCycle", minDutyCycle).add("maxDutyCycle", maxDutyCycle).add("maxBoardCurrent", maxBoardCurrent)
      .add("switchingFrequency", switchingFrequency).add("currentSenseThresholdVds", currentSenseThresholdVds)
      .add("currentSenseThresholdWinding", currentSenseThresholdWinding).add("currentSenseGain", currentSenseGain)
      .add("currentFilterSize", currentFilterSize).add("controlDivider", controlDivider)
      .add("windingOrder", windingOrder).add("hallOrder", hallOrder).add("hallOffset", hallOffset)
      .done();
}

// --- controller ---

const XSchema<F::FocGainsXml>& F::FocGainsXml::schema() {
  static const XSchema<FocGainsXml> schema = [] {
    // foc_iq_gains and foc_id_gains share this schema, so its own name is neither of theirs;
    // ControllerXml supplies the element names. The values are written to the message by
    // copyGains, not by a method of this record.
    XSchema<FocGainsXml> s("controller_gains");
    attribute(s, "k", &FocGainsXml::k, number());
    attribute(s, "ki", &FocGainsXml::ki, number());
    attribute(s, "i_clamp", &FocGainsXml::iClamp, number());
    return s;
  }();
  return schema;
}

bool F::FocGainsXml::equals(const FocGainsXml& o) const {
  return sameFields(k, o.k) && sameFields(ki, o.ki) && sameFields(iClamp, o.iClamp);
}

std::int32_t F::FocGainsXml::hashCode() const { return RecordHash().add(k).add(ki).add(iClamp).value(); }

std::string F::FocGainsXml::toString() const {
  return RecordText("MotorDriverFormat.FocGainsXml").add("k", k).add("ki", ki).add("iClamp", iClamp).done();
}

const XSchema<F::ControllerXml>& F::ControllerXml::schema() {
  // FocGainsXml::schema() is called while this static is being built, so the child schema is
  // finished first and, since statics are destroyed in reverse order, outlives this one. A schema
  // that led back to itself through its children would re-enter its own initialization, which is
  // undefined behaviour.
  static const XSchema<ControllerXml> schema = [] {
    XSchema<ControllerXml> s("controller");
    attribute(s, "overmodulation", &ControllerXml::overmodulation, number());
    attribute(s, "slew_rate_v", &ControllerXml::slewRateVoltage, number());
    attribute(s, "slew_rate_a", &ControllerXml::slewRateCurrent, number());
    attribute(s, "motor_electrical_power_limit_w", &ControllerXml::motorElectricalPowerLimit, number());
    attribute(s, "motor_mechanical_power_limit_w", &ControllerXml::motorMechanicalPowerLimit, number());
    // Accepted with any text and kept nowhere: the control mode is not sent from this file.
    s.addAttribute<std::string>(
        "mode", [](const ControllerXml&) { return std::optional<std::string>(); },
        [](ControllerXml&, std::optional<std::string>) {}, XmlAdapters::STRING);
    // Both children point to the same schema object but store into separate fields. The mode
    // attribute above has no field for the attribute helper to point to, so it goes to
    // addAttribute directly, with a getter that yields an empty optional.
    child(s, "foc_iq_gains", &ControllerXml::iqGains, &FocGainsXml::schema());
    child(s, "foc_id_gains", &ControllerXml::idGains, &FocGainsXml::schema());
    return s;
  }();
  return schema;
}

namespace {

// Writes one gain set into the part of the controller that the accessor selects. With the accessor
// passed as a member function pointer, one body serves both the iq and the id gains.
void copyGains(const std::optional<F::FocGainsXml>& gains, protocol::protos::types::Pid& (md::Controller::*part)(),
               md::Controller& controller) {
  // Leaves before the accessor runs, so a missing element does not touch the mutable part at all.
  // A gain set that is present with no field set passes this test, reaches the accessor and then
  // sets nothing.
  if (!gains) return;
  // The parentheses around controller.*part are required, because a function call binds tighter
  // than the .* operator.
  protocol::protos::types::Pid& pid = (controller.*part)();
  // The name changes on the way to the message: k of the record is Kp there, while ki and iClamp
  // keep theirs.
  copy(gains->k, [&](double v) { pid.setKp(toFloat(v)); });
  copy(gains->ki, [&](double v) { pid.setKi(toFloat(v)); });
  copy(gains->iClamp, [&](double v) { pid.setIClamp(toFloat(v)); });
}

}  // namespace

// Five numbers go straight to the controller and the two gain sets through copyGains. There is no
// call for mode, because the record holds nothing of it to send.
void F::ControllerXml::toProtocol(md::Controller& controller) const {
  copy(overmodulation, [&](double v) { controller.setOvermodulation(toFloat(v)); });
  copy(slewRateVoltage, [&](double v) { controller.setSlewRateV(toFloat(v)); });
  copy(slewRateCurrent, [&](double v) { controller.setSlewRateA(toFloat(v)); });
  copy(motorElectricalPowerLimit, [&](double v) { controller.setMotorElectricalPowerLimit(toFloat(v)); });
  copy(motorMechanicalPowerLimit, [&](double v) { controller.setMotorMechanicalPowerLimit(toFloat(v)); });
  // Field and accessor have to match within each call; crossing iq and id would compile, since
  // both pairs have the same types.
  copyGains(iqGains, &md::Controller::getMutableFocIqGains, controller);
  copyGains(idGains, &md::Controller::getMutableFocIdGains, controller);
}

// Two documents that differ only in mode give equal records, as that attribute leaves no trace in
// the fields compared here.
bool F::ControllerXml::equals(const ControllerXml& o) const {
  return sameFields(overmodulation, o.overmodulation) && sameFields(slewRateVoltage, o.slewRateVoltage) &&
         sameFields(slewRateCurrent, o.slewRateCurrent) &&
         sameFields(motorElectricalPowerLimit, o.motorElectricalPowerLimit) &&
         sameFields(motorMechanicalPowerLimit, o.motorMechanicalPowerLimit) && sameFields(iqGains, o.iqGains) &&
         sameFields(idGains, o.idGains);
}

std::int32_t F::ControllerXml::hashCode() const {
  return RecordHash()
      .add(overmodulation).add(slewRateVoltage).add(slewRateCurrent).add(motorElectricalPowerLimit)
      .add(motorMechanicalPowerLimit).add(iqGains).add(idGains)
      .value();
}

// The gain sets come first here but last in equals and hashCode. This order affects the text alone
// and can be changed without touching the other two.
std::string F::ControllerXml::toString() const {
  return RecordText("MotorDriverFormat.ControllerXml")
      .add("iqGains", iqGains).add("idGains", idGains).add("overmodulation", overmodulation)
      .add("slewRateVoltage", slewRateVoltage).add("slewRateCurrent", slewRateCurrent)
      .add("motorElectricalPowerLimit", motorElectricalPowerLimit)
      .add("motorMechanicalPowerLimit", motorMechanicalPowerLimit)
      .done();
}

// --- encoders ---

const XSchema<F::EncoderConfigXml>& F::EncoderConfigXml::schema() {
  static const XSchema<EncoderConfigXml> schema = [] {
    // Shared by hall_switches and the four encoder elements of EncodersXml, so an attribute added
    // here becomes available to all five.
    XSchema<EncoderConfigXml> s("encoder");
    attribute(s, "type", &EncoderConfigXml::encoderType, protoEnum(md::EncoderTypes::EncoderType::converter()));
    attribute(s, "calibration_type", &EncoderConfigXml::calibrationType,
              protoEnum(md::EncoderCalibrationTypes::EncoderCalibrationType::converter()));
    attribute(s, "direction", &EncoderConfigXml::direction,
              protoEnum(md::EncoderDirections::EncoderDirection::converter()));
    // Unset and false are different states: either flag value reaches setIsAbsolute when present,
    // and an unset one makes no call.
    attribute(s, "absolute", &EncoderConfigXml::absolute, XmlAdapters::BOOLEAN);
    attribute(s, "ticks_per_revolution", &EncoderConfigXml::ticksPerRevolution, number());
    attribute(s, "position_filter_size", &EncoderConfigXml::positionFilterSize, number());
    attribute(s, "velocity_filter_size", &EncoderConfigXml::velocityFilterSize, number());
    attribute(s, "calibration_offset", &EncoderConfigXml::calibrationOffset, number());
    return s;
  }();
  return schema;
}

// Nothing in here knows which encoder is being filled: EncodersXml::toProtocol picks the target
// message, and this method serves all five.
void F::EncoderConfigXml::toProtocol(md::EncoderConfig& encoder) const {
  copy(encoderType, [&](Enum v) { encoder.setEncoderType(v->getNumber()); });
  copy(calibrationType, [&](Enum v) { encoder.setCalibrationType(v->getNumber()); });
  copy(direction, [&](Enum v) { encoder.setDirection(v->getNumber()); });
  copy(absolute, [&](bool v) { encoder.setIsAbsolute(v); });
  // This and the two filter sizes pass from double to int32 and then through twosComplementBits.
  // calibrationOffset takes toFloat instead, and is called plain offset in the message.
  copy(ticksPerRevolution, [&](double v) { encoder.setTicksPerRevolution(twosComplementBits(truncateToInt32(v))); });
  copy(positionFilterSize, [&](double v) { encoder.setPositionFilterSize(twosComplementBits(truncateToInt32(v))); });
  copy(velocityFilterSize, [&](double v) { encoder.setVelocityFilterSize(twosComplementBits(truncateToInt32(v))); });
  copy(calibrationOffset, [&](double v) { encoder.setOffset(toFloat(v)); });
}

bool F::EncoderConfigXml::equals(const EncoderConfigXml& o) const {
  return sameFields(encoderType, o.encoderType) && sameFields(calibrationType, o.calibrationType) &&
         sameFields(direction, o.direction) && sameFields(absolute, o.absolute) &&
         sameFields(ticksPerRevolution, o.ticksPerRevolution) && sameFields(positionFilterSize, o.positionFilterSize) &&
         sameFields(velocityFilterSize, o.velocityFilterSize) && sameFields(calibrationOffset, o.calibrationOffset);
}

// The three enums are fed last, though they come first in the schema, in equals and in toString.
// Keep this order if existing hash codes are to stay the same.
std::int32_t F::EncoderConfigXml::hashCode() const {
  return RecordHash()
      .add(absolute).add(ticksPerRevolution).add(positionFilterSize).add(velocityFilterSize).add(calibrationOffset)
      .add(encoderType).add(calibrationType).add(direction)
      .value();
}

std::string F::EncoderConfigXml::toString() const {
  return RecordText("MotorDriverFormat.EncoderConfigXml")
      .add("encoderType", encoderType).add("calibrationType", calibrationType).add("direction", direction)
      .add("absolute", absolute).add("ticksPerRevolution", ticksPerRevolution)
      .add("positionFilterSize", positionFilterSize).add("velocityFilterSize", velocityFilterSize)
      .add("calibrationOffset", calibrationOffset)
      .done();
}

const XSchema<F::EncodersXml>& F::EncodersXml::schema() {
  static const XSchema<EncodersXml> schema = [] {
    XSchema<EncodersXml> s("encoders");
    // One converter for three attributes: the motor, output and deflection encoders choose from
    // the same set of ports, each on its own.
    const auto& ports = md::EncoderPorts::EncoderPort::converter();
    attribute(s, "motor_encoder", &EncodersXml::motorEncoderPort, protoEnum(ports));
    attribute(s, "output_encoder", &EncodersXml::outputEncoderPort, protoEnum(ports));
    attribute(s, "deflection_encoder", &EncodersXml::deflectionEncoderPort, protoEnum(ports));
    attribute(s, "torque_source", &EncodersXml::torqueSource, protoEnum(md::TorqueSources::TorqueSource::converter()));
    // The port attributes above and these configurations are independent here: a record can hold a
    // selected port without any encoder configuration, and the reverse.
    child(s, "hall_switches", &EncodersXml::hallSwitches, &EncoderConfigXml::schema());
    child(s, "encoder_a1", &EncodersXml::encoderA1, &EncoderConfigXml::schema());
    child(s, "encoder_a2", &EncodersXml::encoderA2, &EncoderConfigXml::schema());
    child(s, "encoder_b1", &EncodersXml::encoderB1, &EncoderConfigXml::schema());
    child(s, "encoder_b2", &EncodersXml::encoderB2, &EncoderConfigXml::schema());
    return s;
  }();
  return schema;
}

// The selections are written directly as numbers, while the configurations are nested messages
// that are filled in place through the mutable accessors.
void F::EncodersXml::toProtocol(md::Encoders& encoders) const {
  copy(motorEncoderPort, [&](Enum v) { encoders.setMotorEncoderSelection(v->getNumber()); });
  copy(outputEncoderPort, [&](Enum v) { encoders.setOutputEncoderSelection(v->getNumber()); });
  copy(deflectionEncoderPort, [&](Enum v) { encoders.setDeflectionEncoderSelection(v->getNumber()); });
  copy(torqueSource, [&](Enum v) { encoders.setTorqueSource(v->getNumber()); });
  // The test guards the accessor as well as the write, so getMutableHallConfig runs only for a
  // present element. The field is hallSwitches, its target the hall config.
  if (hallSwitches) hallSwitches->toProtocol(encoders.getMutableHallConfig());
  // The four encoder accessors all fit the same toProtocol parameter, so a slip between A1 and B1
  // would compile; compare field and accessor on each line.
  if (encoderA1) encoderA1->toProtocol(encoders.getMutableEncoderA1Config());
  if (encoderA2) encoderA2->toProtocol(encoders.getMutableEncoderA2Config());
  if (encoderB1) encoderB1->toProtocol(encoders.getMutableEncoderB1Config());
  if (encoderB2) encoderB2->toProtocol(encoders.getMutableEncoderB2Config());
}

bool F::EncodersXml::equals(const EncodersXml& o) const {
  return sameFields(motorEncoderPort, o.motorEncoderPort) && sameFields(outputEncoderPort, o.outputEncoderPort) &&
         sameFields(deflectionEncoderPort, o.deflectionEncoderPort) && sameFields(torqueSource, o.torqueSource) &&
         sameFields(hallSwitches, o.hallSwitches) && sameFields(encoderA1, o.encoderA1) &&
         sameFields(encoderA2, o.encoderA2) && sameFields(encoderB1, o.encoderB1) && sameFields(encoderB2, o.encoderB2);
}

std::int32_t F::EncodersXml::hashCode() const {
  return RecordHash()
      .add(motorEncoderPort).add(outputEncoderPort).add(deflectionEncoderPort).add(torqueSource).add(hallSwitches)
      .add(encoderA1).add(encoderA2).add(encoderB1).add(encoderB2)
      .value();
}

std::string F::EncodersXml::toString() const {
  return RecordText("MotorDriverFormat.EncodersXml")
      .add("motorEncoderPort", motorEncoderPort).add("outputEncoderPort", outputEncoderPort)
      .add("deflectionEncoderPort", deflectionEncoderPort).add("torqueSource", torqueSource)
      .add("hallSwitches", hallSwitches).add("encoderA1", encoderA1).add("encoderA2", encoderA2)
      .add("encoderB1", encoderB1).add("encoderB2", encoderB2)
      .done();
}

// --- the document ---

const XSchema<F::MotorDriverXml>& F::MotorDriverXml::schema() {
  // The first use builds the whole tree: every child call below initializes that record's own
  // static, and through the controller and encoders also the gain and encoder schemas. Once this
  // is done, the nine other schemas exist as well.
  static const XSchema<MotorDriverXml> schema = [] {
    XSchema<MotorDriverXml> s("motor_driver");
    child(s, "motor", &MotorDriverXml::motor, &MotorXml::schema());
    child(s, "thermal_model", &MotorDriverXml::thermalModel, &ThermalModelXml::schema());
    child(s, "controller", &MotorDriverXml::controller, &ControllerXml::schema());
    child(s, "encoders", &MotorDriverXml::encoders, &EncodersXml::schema());
    child(s, "board", &MotorDriverXml::board, &BoardXml::schema());
    child(s, "board_calibration", &MotorDriverXml::boardCalibration, &BoardCalibrationXml::schema());
    child(s, "gear_train", &MotorDriverXml::gearTrain, &GearTrainXml::schema());
    return s;
  }();
  return schema;
}

// Fills the caller's message and returns that same object, not a copy, so the call can be used
// inside a larger expression.
protocol::protos::core::RootMessage& F::MotorDriverXml::toProtocol(protocol::protos::core::RootMessage& message) const {
  // Runs without any test, so the motor driver settings are reached in mutable form even when
  // every part of the record is unset.
  md::MotorDriver& driver = message.getMutableSettings().getMutableMotorDriver();
  if (motor) motor->toProtocol(driver.getMutableMotor());
  if (thermalModel) thermalModel->toProtocol(driver.getMutableThermalModel());
  if (controller) controller->toProtocol(driver.getMutableController());
  if (encoders) encoders->toProtocol(driver.getMutableEncoders());
  if (board) board->toProtocol(driver.getMutableBoard());
  if (boardCalibration) boardCalibration->toProtocol(driver.getMutableBoardCalibration());
  // The gear train leaves the motor driver branch and goes to the actuator settings, which is why
  // this line starts from message again and not from driver. A record with only a gear train sets
  // values there and none in driver.
  if (gearTrain) gearTrain->toProtocol(message.getMutableSettings().getMutableActuator().getMutableGearTrain());
  return message;
}

// Compares values, not documents: the record keeps nothing of the file's layout or attribute
// order.
bool F::MotorDriverXml::equals(const MotorDriverXml& o) const {
  return sameFields(motor, o.motor) && sameFields(thermalModel, o.thermalModel) &&
         sameFields(controller, o.controller) && sameFields(encoders, o.encoders) && sameFields(board, o.board) &&
         sameFields(boardCalibration, o.boardCalibration) && sameFields(gearTrain, o.gearTrain);
}

// Covers the seven parts that equals compares, in the same order. A new part belongs in both
// methods.
std::int32_t F::MotorDriverXml::hashCode() const {
  return RecordHash()
      .add(motor).add(thermalModel).add(controller).add(encoders).add(board).add(boardCalibration).add(gearTrain)
      .value();
}

// Lists the parts in schema order and ends with gearTrain, although toProtocol sends that one to
// another branch of the message.
std::string F::MotorDriverXml::toString() const {
  return RecordText("MotorDriverFormat.MotorDriverXml")
      .add("motor", motor).add("thermalModel", thermalModel).add("controller", controller).add("encoders", encoders)
      .add("board", board).add("boardCalibration", boardCalibration).add("gearTrain", gearTrain)
      .done();
}

}  // namespace vaxo::core::io::xml::motordriver
