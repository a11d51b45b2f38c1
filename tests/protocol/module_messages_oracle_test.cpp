// Every settings, motor-driver, remote-service and bootloader message against
// Google's protobuf over the same schemas, both ways, in binary and in JSON.

#include <gtest/gtest.h>

#include "proto_oracle.hpp"
#include "protocol/protos/bootloader/bootloader.hpp"
#include "protocol/protos/bootloader/erase.hpp"
#include "protocol/protos/bootloader/read.hpp"
#include "protocol/protos/bootloader/write.hpp"
#include "protocol/protos/motordriver/board_calibration.hpp"
#include "protocol/protos/motordriver/board_config.hpp"
#include "protocol/protos/motordriver/controller.hpp"
#include "protocol/protos/motordriver/encoders.hpp"
#include "protocol/protos/motordriver/motor.hpp"
#include "protocol/protos/motordriver/motor_driver.hpp"
#include "protocol/protos/motordriver/thermal_model.hpp"
#include "protocol/protos/services/calibrate.hpp"
#include "protocol/protos/services/data_capture.hpp"
#include "protocol/protos/services/remote_services.hpp"
#include "protocol/protos/services/safety.hpp"
#include "protocol/protos/settings/actuator.hpp"
#include "protocol/protos/settings/imu.hpp"
#include "protocol/protos/settings/io_config.hpp"
#include "protocol/protos/settings/mobile.hpp"
#include "protocol/protos/settings/name.hpp"
#include "protocol/protos/settings/runtime_data.hpp"
#include "protocol/protos/settings/settings.hpp"
#include "protocol/protos/settings/user_settings.hpp"

namespace vaxo::protocol::protos {
namespace {

using vaxo::testing::checkAgainstOracle;
using vaxo::testing::oracle;

TEST(ModuleMessagesOracleTest, Settings) {
  checkAgainstOracle<settings::Settings>(oracle(), "vaxo.protocol.protos.settings.Settings", 200);
  checkAgainstOracle<settings::Actuator>(oracle(), "vaxo.protocol.protos.settings.Actuator");
  checkAgainstOracle<settings::GearTrain>(oracle(), "vaxo.protocol.protos.settings.GearTrain");
  checkAgainstOracle<settings::IoConfig>(oracle(), "vaxo.protocol.protos.settings.IoConfig");
  checkAgainstOracle<settings::PinBankConfig>(oracle(), "vaxo.protocol.protos.settings.PinBankConfig");
  checkAgainstOracle<settings::Name>(oracle(), "vaxo.protocol.protos.settings.Name");
  checkAgainstOracle<settings::Imu>(oracle(), "vaxo.protocol.protos.settings.Imu");
  checkAgainstOracle<settings::Mobile>(oracle(), "vaxo.protocol.protos.settings.Mobile");
  checkAgainstOracle<settings::UserSettings>(oracle(), "vaxo.protocol.protos.settings.UserSettings");
  checkAgainstOracle<settings::RuntimeData>(oracle(), "vaxo.protocol.protos.settings.RuntimeData");
  checkAgainstOracle<settings::RuntimeDataArray>(oracle(), "vaxo.protocol.protos.settings.RuntimeDataArray");
  checkAgainstOracle<settings::RuntimeDataMatrix>(oracle(), "vaxo.protocol.protos.settings.RuntimeDataMatrix");
}

TEST(ModuleMessagesOracleTest, MotorDriver) {
  checkAgainstOracle<motordriver::MotorDriver>(oracle(), "vaxo.protocol.protos.motordriver.MotorDriver", 200);
  checkAgainstOracle<motordriver::Motor>(oracle(), "vaxo.protocol.protos.motordriver.Motor");
  checkAgainstOracle<motordriver::ThermalModel>(oracle(), "vaxo.protocol.protos.motordriver.ThermalModel");
  checkAgainstOracle<motordriver::BoardCalibration>(oracle(), "vaxo.protocol.protos.motordriver.BoardCalibration");
  checkAgainstOracle<motordriver::BoardConfig>(oracle(), "vaxo.protocol.protos.motordriver.BoardConfig");
  checkAgainstOracle<motordriver::Controller>(oracle(), "vaxo.protocol.protos.motordriver.Controller");
  checkAgainstOracle<motordriver::Encoders>(oracle(), "vaxo.protocol.protos.motordriver.Encoders");
  checkAgainstOracle<motordriver::EncoderConfig>(oracle(), "vaxo.protocol.protos.motordriver.EncoderConfig");
}

TEST(ModuleMessagesOracleTest, Services) {
  checkAgainstOracle<services::RemoteServices>(oracle(), "vaxo.protocol.protos.services.RemoteServices", 200);
  checkAgainstOracle<services::Calibrate>(oracle(), "vaxo.protocol.protos.services.Calibrate");
  checkAgainstOracle<services::DataCapture>(oracle(), "vaxo.protocol.protos.services.DataCapture");
  checkAgainstOracle<services::Safety>(oracle(), "vaxo.protocol.protos.services.Safety");
}

TEST(ModuleMessagesOracleTest, Bootloader) {
  checkAgainstOracle<bootloader::Bootloader>(oracle(), "vaxo.protocol.protos.bootloader.Bootloader", 200);
  checkAgainstOracle<bootloader::Write>(oracle(), "vaxo.protocol.protos.bootloader.Write");
  checkAgainstOracle<bootloader::Read>(oracle(), "vaxo.protocol.protos.bootloader.Read");
  checkAgainstOracle<bootloader::SetKey>(oracle(), "vaxo.protocol.protos.bootloader.SetKey");
  checkAgainstOracle<bootloader::Erase>(oracle(), "vaxo.protocol.protos.bootloader.Erase");
  checkAgainstOracle<bootloader::PartitionLengthRequest>(oracle(),
                                                         "vaxo.protocol.protos.bootloader.PartitionLengthRequest");
}

}  // namespace
}  // namespace vaxo::protocol::protos
