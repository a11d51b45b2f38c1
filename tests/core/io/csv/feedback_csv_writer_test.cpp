/*
 * Checks the lines FeedbackCsvWriter produces field by field, against records built from protocol
 * messages. A test fills a RootMessage, recordOf turns it into a SimpleFeedback, the writer makes
 * a line of that record, and fieldsOf cuts the line back into fields. Position is what ties the
 * parts together: field i of a line, entry i of the header and row i of fullColumns mean the same
 * column. Expected reals are formatted by CsvWriter itself, while state codes and LED channels are
 * compared with literal texts. A writer used for a further line gets startLine first, so that
 * toString holds the current line alone.
 */
#include "core/io/csv/feedback_csv_writer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/messages/nano/nano_info.hpp"
#include "protocol/protos/core/root_message.hpp"
#include "util/errors.hpp"

namespace vaxo::core::io::csv {
namespace {

using messages::simple::SimpleFeedback;
using protocol::protos::core::RootMessage;


// Takes the route message, view, record, so a test states its input in protocol terms and the copy
// into the record is tested along with the writer. The message and the view end with this call;
// callers work on the returned record only.
SimpleFeedback recordOf(const std::function<void(RootMessage&)>& fill) {
  RootMessage root;
  fill(root);
  // The view is made after fill has run, so it is built over the finished message.
  messages::nano::NanoInfo view(root);
  SimpleFeedback record;
  record.copyFrom(view);
  return record;
}

// A module that sent a value in every part the columns read, each value
// different from the others.
void everyPart(RootMessage& r) {
  // These two times come back as the hardware receive and transmit times (hwRxTime, hwTxTime), not
  // as the pcRxTime and pcTxTime columns.
  r.setRxTime(111).setTxTime(222);
  r.getMutableEcho().setSequenceNumber(77);
  auto& feedback = r.getMutableFeedback();
  feedback.setVoltage(24.5f).setAmbientTemperature(21.75f).setProcessorTemperature(45.5f);
  feedback.getMutableAccel().setX(0.1f).setY(-0.2f).setZ(9.75f);
  feedback.getMutableGyro().setX(1.125f).setY(-1.25f).setZ(1.375f);
  feedback.getMutableOrientation().setW(0.5f).setX(-0.5f).setY(0.25f).setZ(-0.25f);
  feedback.getMutableExtended().setPressure(101.325f);
  feedback.getMutableWrench().getMutableForce().setX(3.5f).setY(-3.5f).setZ(4.5f);
  feedback.getMutableWrench().getMutableTorque().setX(5.5f).setY(-5.5f).setZ(6.5f);
  // Measured values differ from the commanded ones set further down, for example velocity 1.5 here
  // and 2 there, so a column that read the wrong side would show another number.
  feedback.getMutableActuatorFeedback()
      .setLegacyPosition(0.75f)
      .setVelocity(1.5f)
      .setEffort(-2.25f)
      .setMotorCurrent(0.125f)
      .setWindingCurrent(3.75f)
      .setWindingTemperature(40.5f)
      .setDeflection(0.0625f)
      .setDeflectionVelocity(-0.875f)
      .setMotorVelocity(12.75f)
      .setMotorTemperature(55.25f)
      .setActuatorTemperature(33.5f);
  feedback.getMutableMotorDriverFeedback()
      .setFocId(7.25f)
      .setFocIq(7.5f)
      .setFocVd(7.75f)
      .setFocVq(8.25f)
      .setHallState(5)
      .setPhaseCurrentA(8.5f)
      .setPhaseCurrentB(8.75f)
      .setPhaseCurrentC(9.25f)
      .setPhaseVoltageA(9.5f)
      .setPhaseVoltageB(10.25f)
      .setPhaseVoltageC(10.5f)
      .setPhaseDutyCycleA(0.3125f)
      .setPhaseDutyCycleB(0.4375f)
      .setPhaseDutyCycleC(0.5625f);
  // Alpha is left unset on purpose of the table: ledA is expected empty while the blue channel,
  // sent as 0, is expected as "0".
  feedback.getMutableLed().setR(255).setG(128).setB(0);
  auto& command = r.getMutableCommand();
  command.getMutableActuatorCommand()
      .setLegacyPosition(0.3f)
      .setVelocity(2.0f)
      .setEffort(-1.0f)
      .setPwm(0.5f)
      .setInnerEffort(0.25f);
  // The commanded wrench starts at 11.5 and the measured one at 3.5, which keeps forceX and
  // forceXCmd apart.
  command.getMutableWrench().getMutableForce().setX(11.5f).setY(-11.5f).setZ(12.5f);
  command.getMutableWrench().getMutableTorque().setX(13.5f).setY(-13.5f).setZ(14.5f);
  command.getMutableMotorDriverCommand()
      .setFocId(1.0f)
      .setFocIq(2.0f)
      .setFocVd(3.0f)
      .setFocVq(4.0f)
      .setInnerFocId(5.0f)
      .setInnerFocIq(6.0f)
      .setInnerFocVd(7.0f)
      .setInnerFocVq(8.0f);
  // Protocol numbers, not the codes of the CSV file. StateCodes lists the codes with Unknown
  // first, so number n stands at index n + 1: velocity limits 5 is index 6, code "10", and effort
  // limits 3 is index 4, code "1". Changing a number here means changing the matching fixed text
  // in fullColumns.
  r.getMutableModuleState()
      .setResetButtonPressed(true)
      .setMStop(1)
      .setCommandLifetime(0)
      .setTemperature(2)
      .setPositionLimits(0)
      .setVelocityLimits(5)
      .setEffortLimits(3);
}

using Text = std::function<std::string(std::int64_t time, const SimpleFeedback&)>;

// Formats a real through a CsvWriter line of one field. The tests that use it therefore check
// which value stands in a column; how a real is rounded is not their subject.
std::string number(double value) {
  CsvWriter one;
  one.addValue(value).finishLine();
  // Cuts off the line feed that finishLine added, leaving the bare field.
  return std::string(one.toString().substr(0, one.toString().size() - 1));
}
// Uses the standard library and not CsvWriter, so the expected text of times and sequence numbers
// is independent of the writer.
std::string integer(std::int64_t value) { return std::to_string(value); }

// Binds a getter, not a value: the record is read when the returned function is called, so one
// table serves whatever record a test passes.
Text actuator(double (messages::simple::SimpleActuatorFeedback::*get)() const) {
  return [get](std::int64_t, const SimpleFeedback& f) { return number((f.getActuator().*get)()); };
}
// The hall state also goes through here, since its getter yields a double: 5.0 is expected as "5".
Text driver(double (messages::simple::SimpleMotorDriverFeedback::*get)() const) {
  return [get](std::int64_t, const SimpleFeedback& f) { return number((f.getMotorDriver().*get)()); };
}
// For the 64-bit integer getters, whose values are written without a detour through double.
Text record(std::int64_t (SimpleFeedback::*get)() const) {
  return [get](std::int64_t, const SimpleFeedback& f) { return integer((f.*get)()); };
}
// Keeps the pointer and not the characters, so the text has to outlive the returned function, as
// string literals do.
Text fixed(const char* text) {
  return [text](std::int64_t, const SimpleFeedback&) { return std::string(text); };
}

using A = messages::simple::SimpleActuatorFeedback;
using D = messages::simple::SimpleMotorDriverFeedback;

// One expected column: its header name, and a function giving its field for a line time and a
// record.
struct Column {
  const char* name;
  Text text;
};

// Every column of the Full view with what it holds for the record of
// everyPart(); the Simple view is the first 18.
std::vector<Column> fullColumns() {
  // The order of the rows is the order expected in the file. The test indexes this table by field
  // number without checking its size, so a column added to the writer needs its row here, at the
  // same place, and new counts in the tests.
  return {
      {"time", [](std::int64_t time, const SimpleFeedback&) { return integer(time); }},
      {"positionCmd", actuator(&A::getPositionCommand)},
      {"velocityCmd", actuator(&A::getVelocityCommand)},
      {"effortCmd", actuator(&A::getEffortCommand)},
      {"position", actuator(&A::getPosition)},
      {"velocity", actuator(&A::getVelocity)},
      {"effort", actuator(&A::getEffort)},
      {"accelX", actuator(&A::getAccelerometerX)},
      {"accelY", actuator(&A::getAccelerometerY)},
      {"accelZ", actuator(&A::getAccelerometerZ)},
      {"gyroX", actuator(&A::getGyroX)},
      {"gyroY", actuator(&A::getGyroY)},
      {"gyroZ", actuator(&A::getGyroZ)},
      {"motorCurrent", actuator(&A::getMotorCurrent)},
      {"windingCurrent", actuator(&A::getWindingCurrent)},
      {"ambientTemperature", actuator(&A::getAmbientTemperature)},
      {"windingTemperature", actuator(&A::getWindingTemperature)},
      {"voltage", actuator(&A::getVoltage)},
      {"pcRxTime", record(&SimpleFeedback::getReceiveTime)},
      {"pcTxTime", record(&SimpleFeedback::getTransmitTime)},
      {"hwRxTime", record(&SimpleFeedback::getHardwareReceiveTime)},
      {"hwTxTime", record(&SimpleFeedback::getHardwareTransmitTime)},
      {"sequence", record(&SimpleFeedback::getSequenceNumber)},
      {"rxSequence", record(&SimpleFeedback::getReceiveSequenceNumber)},
      {"pwmCmd", actuator(&A::getPwmCommand)},
      {"innerEffortCmd", actuator(&A::getInnerEffortCommand)},
      {"deflection", actuator(&A::getDeflection)},
      {"motorPosition", actuator(&A::getMotorPosition)},
      {"motorVelocity", actuator(&A::getMotorVelocity)},
      {"deflectionVelocity", actuator(&A::getDeflectionVelocity)},
      {"orientationW", actuator(&A::getOrientationW)},
      {"orientationX", actuator(&A::getOrientationX)},
      {"orientationY", actuator(&A::getOrientationY)},
      {"orientationZ", actuator(&A::getOrientationZ)},
      {"motorTemperature", actuator(&A::getMotorTemperature)},
      {"processorTemperature", actuator(&A::getProcessorTemperature)},
      {"actuatorTemperature", actuator(&A::getActuatorTemperature)},
      {"pressure", actuator(&A::getPressure)},
      {"forceXCmd", actuator(&A::getForceXCommand)},
      {"forceYCmd", actuator(&A::getForceYCommand)},
      {"forceZCmd", actuator(&A::getForceZCommand)},
      {"torqueXCmd", actuator(&A::getTorqueXCommand)},
      {"torqueYCmd", actuator(&A::getTorqueYCommand)},
      {"torqueZCmd", actuator(&A::getTorqueZCommand)},
      {"forceX", actuator(&A::getForceX)},
      {"forceY", actuator(&A::getForceY)},
      {"forceZ", actuator(&A::getForceZ)},
      {"torqueX", actuator(&A::getTorqueX)},
      {"torqueY", actuator(&A::getTorqueY)},
      {"torqueZ", actuator(&A::getTorqueZ)},
      {"focIdCmd", driver(&D::getFocIdCommand)},
      {"focIqCmd", driver(&D::getFocIqCommand)},
      {"focVdCmd", driver(&D::getFocVdCommand)},
      {"focVqCmd", driver(&D::getFocVqCommand)},
      {"innerFocIdCmd", driver(&D::getInnerFocIdCommand)},
      {"innerFocIqCmd", driver(&D::getInnerFocIqCommand)},
      {"innerFocVdCmd", driver(&D::getInnerFocVdCommand)},
      {"innerFocVqCmd", driver(&D::getInnerFocVqCommand)},
      {"focId", driver(&D::getFocId)},
      {"focIq", driver(&D::getFocIq)},
      {"focVd", driver(&D::getFocVd)},
      {"focVq", driver(&D::getFocVq)},
      {"phaseCurrentA", driver(&D::getPhaseCurrentA)},
      {"phaseCurrentB", driver(&D::getPhaseCurrentB)},
      {"phaseCurrentC", driver(&D::getPhaseCurrentC)},
      {"phaseVoltageA", driver(&D::getPhaseVoltageA)},
      {"phaseVoltageB", driver(&D::getPhaseVoltageB)},
      {"phaseVoltageC", driver(&D::getPhaseVoltageC)},
      {"phaseDutyCycleA", driver(&D::getPhaseDutyCycleA)},
      {"phaseDutyCycleB", driver(&D::getPhaseDutyCycleB)},
      {"phaseDutyCycleC", driver(&D::getPhaseDutyCycleC)},
      {"hallState", driver(&D::getHallState)},
      // Reset button pressed, motion stop NotTriggered, lock Unlocked,
      // temperature ExceedMaxMotor, limits Below, Uninitialized, AtUpper.
      {"resetButtonState", fixed("1")},
      {"mStopState", fixed("0")},
      {"commandLockState", fixed("-1")},
      {"temperatureState", fixed("2")},
      {"positionLimitState", fixed("-2")},
      {"velocityLimitState", fixed("10")},
      {"effortLimitState", fixed("1")},
      {"ledR", fixed("1")},
      {"ledG", fixed("0.502")},
      {"ledB", fixed("0")},
      {"ledA", fixed("")},
  };
}

// Splits a finished line at its commas, keeping empty fields, also the last one: "a,,\n" gives
// "a", "" and "". The text must not be empty, since its last character is read. Quoting is not
// handled; the fields here are names and numbers. The result owns its strings, so it stays valid
// when the writer goes on to another line.
std::vector<std::string> fieldsOf(std::string_view text) {
  std::string line(text);
  EXPECT_EQ(line.back(), '\n');
  line.pop_back();
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const auto comma = line.find(',', start);
    // At the last field comma is npos; the count is then larger than what remains and substr stops
    // at the end of the line.
    fields.push_back(line.substr(start, comma - start));
    if (comma == std::string::npos) return fields;
    start = comma + 1;
  }
}

// The time passed in is negative and beyond 32 bits, so a lost sign or a cut to a narrower integer
// would show in column 0.
TEST(FeedbackCsvWriterTest, EachViewWritesItsColumnsInOrder) {
  const SimpleFeedback feedback = recordOf(everyPart);
  const std::vector<Column> columns = fullColumns();
  for (const auto view : {util::FeedbackView::Simple, util::FeedbackView::Full}) {
    // Written as numbers and not taken from the writer, so a column that appears or disappears
    // fails the test.
    const std::size_t count = view == util::FeedbackView::Full ? 83 : 18;
    SCOPED_TRACE(count);
    FeedbackCsvWriter writer(view);
    const auto header = fieldsOf(writer.addFeedbackHeader().finishLine().toString());
    const auto values = fieldsOf(writer.startLine().addFeedback(-1234567890123, feedback).finishLine().toString());
    // Both sizes are asserted, not just expected, because the loop below indexes by count.
    ASSERT_EQ(header.size(), count);
    ASSERT_EQ(values.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_EQ(header[i], columns[i].name);
      EXPECT_EQ(values[i], columns[i].text(-1234567890123, feedback)) << columns[i].name;
    }
  }
  // Values that reached the record unchanged, so the columns above hold
  // what the module sent.
  EXPECT_EQ(feedback.getActuator().getVelocity(), 1.5);
  // Sent as the integer 5, read back as a double.
  EXPECT_EQ(feedback.getMotorDriver().getHallState(), 5.0);
  // Shows which time of the message ends up where: its receive time is the record's hardware
  // receive time.
  EXPECT_EQ(feedback.getHardwareReceiveTime(), 111);
  // The sequence number comes from the echo part of the message.
  EXPECT_EQ(feedback.getSequenceNumber(), 77);
}

// A module that sent nothing: integer columns are written, everything else
// is empty. One that sent only its hall state ends its line in eleven empty
// state and LED fields before the line feed.
TEST(FeedbackCsvWriterTest, AModuleThatSentNothingLeavesItsRealsEmpty) {
  FeedbackCsvWriter writer(util::FeedbackView::Full);
  // Copied into a string because the same writer is used again below for the second line.
  const std::string line(writer.addFeedback(5, SimpleFeedback()).finishLine().toString());
  const auto values = fieldsOf(line);
  ASSERT_EQ(values.size(), 83u);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Column 0 is the time; 18 to 23 are the four receive and transmit times and the two sequence
    // numbers.
    const bool integerColumn = i == 0 || (i >= 18 && i < 24);
    // Each field has to be empty exactly when its column is not an integer one, so a "0" written
    // for a missing real fails as well.
    EXPECT_EQ(values[i].empty(), !integerColumn) << FeedbackCsvWriter::kColumnNames[i];
  }
  EXPECT_EQ(values[0], "5");

  const SimpleFeedback hallOnly =
      recordOf([](RootMessage& r) { r.getMutableFeedback().getMutableMotorDriverFeedback().setHallState(3); });
  // The hall state is column 71 of 0 to 82, followed by seven state and four LED columns, hence
  // eleven commas. The comma before the 3 makes sure the field is "3" and not, say, "13".
  EXPECT_TRUE(writer.startLine().addFeedback(5, hallOnly).finishLine().toString().ends_with(",3,,,,,,,,,,,\n"));
}

// Sends each state with every protocol number listed for it, and once not at all, and compares the
// code in its column. Leaving a state out must give an empty field, which differs from sending
// number 0: for temperatureState that is "" against "0".
TEST(FeedbackCsvWriterTest, StateCodes) {
  struct Case {
    const char* column;
    std::function<void(RootMessage&, int)> send;  // sends the state with that protocol number
    std::vector<const char*> codes;               // by the model enum's order, Unknown first
  };
  const Case cases[] = {
      {"mStopState", [](RootMessage& r, int n) { r.getMutableModuleState().setMStop(n); }, {"", "1", "0"}},
      {"commandLockState",
       [](RootMessage& r, int n) { r.getMutableModuleState().setCommandLifetime(n); },
       {"", "-1", "1", "0"}},
      {"temperatureState",
       [](RootMessage& r, int n) { r.getMutableModuleState().setTemperature(n); },
       {"", "0", "1", "2", "3"}},
      {"positionLimitState",
       [](RootMessage& r, int n) { r.getMutableModuleState().setPositionLimits(n); },
       {"", "-2", "-1", "0", "1", "2", "10"}},
      {"velocityLimitState",
       [](RootMessage& r, int n) { r.getMutableModuleState().setVelocityLimits(n); },
       {"", "-2", "-1", "0", "1", "2", "10"}},
      {"effortLimitState",
       [](RootMessage& r, int n) { r.getMutableModuleState().setEffortLimits(n); },
       {"", "-2", "-1", "0", "1", "2", "10"}},
      {"resetButtonState",
       [](RootMessage& r, int n) { r.getMutableModuleState().setResetButtonPressed(n == 0); },
       {"", "1", "0"}},
  };
  const auto& names = FeedbackCsvWriter::kColumnNames;
  for (const Case& c : cases) {
    // The column is looked up by name, so this test does not depend on its position. A name that
    // is not found gives names.size(), which the assertion below catches before values is indexed.
    const auto column = static_cast<std::size_t>(std::find(names.begin(), names.end(), c.column) - names.begin());
    ASSERT_LT(column, names.size()) << c.column;
    for (std::size_t ordinal = 0; ordinal < c.codes.size(); ++ordinal) {
      const SimpleFeedback feedback = recordOf([&](RootMessage& r) {
        // A voltage is always sent, so the message carries feedback even in the round that leaves
        // the state out.
        r.getMutableFeedback().setVoltage(1.0f);
        // Index 0 is the unsent state; index k sends number k - 1. For positionLimitState index 1
        // sends 0 and expects "-2". The reset button takes a bool, so its number 0 means pressed,
        // code "1", and 1 means released, code "0".
        if (ordinal > 0) c.send(r, static_cast<int>(ordinal) - 1);
      });
      FeedbackCsvWriter writer(util::FeedbackView::Full);
      const auto values = fieldsOf(writer.addFeedback(0, feedback).finishLine().toString());
      EXPECT_EQ(values[column], c.codes[ordinal]) << c.column << " " << ordinal;
    }
  }
}

// Channels from 0 to 255 are written as fractions: 128 / 255 is 0.50196, written "0.502", and 51 /
// 255 is "0.2". Once one colour is sent, the unsent colours read "0", while an unsent alpha stays
// empty. Alpha alone gives no colour, so all four fields are empty, as they are without any LED
// part.
TEST(FeedbackCsvWriterTest, LedChannelsAreScaledWhileTheLedHasAColour) {
  struct Case {
    std::function<void(RootMessage&)> fill;
    std::vector<std::string> led;  // ledR, ledG, ledB, ledA
  };
  const Case cases[] = {
      {[](RootMessage& r) { r.getMutableFeedback().getMutableLed().setR(255).setG(128).setB(0); },
       {"1", "0.502", "0", ""}},
      {[](RootMessage& r) { r.getMutableFeedback().getMutableLed().setG(51).setA(255); }, {"0", "0.2", "0", "1"}},
      {[](RootMessage& r) { r.getMutableFeedback().getMutableLed().setA(51); }, {"", "", "", ""}},
      {[](RootMessage& r) { r.getMutableFeedback().setVoltage(1.0f); }, {"", "", "", ""}},
  };
  for (const Case& c : cases) {
    FeedbackCsvWriter writer(util::FeedbackView::Full);
    const auto values = fieldsOf(writer.addFeedback(0, recordOf(c.fill)).finishLine().toString());
    // The LED columns are the last four of the Full view, so they are taken from the end.
    EXPECT_EQ(std::vector<std::string>(values.end() - 4, values.end()), c.led);
  }
}

// A converter copies only the parts its view reads into records it reuses:
// the line must be the same as from a whole copy, whatever the other parts
// of the record held before.
TEST(FeedbackCsvWriterTest, ThePartsAViewReadsMakeTheWholeLine) {
  // The two messages and their views are declared ahead of the cases, which only point to the
  // views.
  RootMessage full;
  everyPart(full);
  const messages::nano::NanoInfo everything(full);
  RootMessage empty;
  const messages::nano::NanoInfo nothing(empty);
  struct Case {
    const char* name;
    // Null means the record is new and held nothing.
    const messages::nano::NanoInfo* before;  // what the reused record held
    const messages::nano::NanoInfo* source;
  };
  // The second case shows leftovers: the record held a voltage of 24.5 and the source has none, so
  // a part that was skipped instead of cleared would leave 24.5 in the line.
  const Case cases[] = {
      {"fresh record", nullptr, &everything},
      {"record of another module", &everything, &nothing},
      {"same module again", &everything, &everything},
  };
  for (const auto view : {util::FeedbackView::Simple, util::FeedbackView::Full}) {
    FeedbackCsvWriter writer(view);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (writer.isFull() ? " full" : " simple"));
      SimpleFeedback whole;
      whole.copyFrom(*c.source);
      SimpleFeedback reused;
      if (c.before != nullptr) reused.copyFrom(*c.before);
      // The partial copy under test: partsRead names the parts this writer's view needs. If a
      // column reads a part missing from it, the field keeps what the record held before and the
      // lines differ.
      reused.copyFrom(*c.source, writer.partsRead());
      // Held as a string of its own, because the next startLine reuses the writer.
      const std::string expected(writer.startLine().addFeedback(9, whole).finishLine().toString());
      EXPECT_EQ(writer.startLine().addFeedback(9, reused).finishLine().toString(), expected);
    }
  }
}

// The other views are refused on construction, before any line could be started.
TEST(FeedbackCsvWriterTest, OnlySimpleAndFullHaveColumns) {
  for (const auto view : {util::FeedbackView::Debug, util::FeedbackView::IO, util::FeedbackView::Mobile}) {
    EXPECT_THROW(FeedbackCsvWriter{view}, util::IllegalArgumentError);
  }
}

}  // namespace
}  // namespace vaxo::core::io::csv
