// Every message of the root envelope against Google's protobuf over the same
// schemas, both ways, in binary and in JSON. The root's check covers its
// whole tree, so it also runs every part's messages.

#include <gtest/gtest.h>

#include "proto_oracle.hpp"
#include "protocol/protos/core/ethernet_info.hpp"
#include "protocol/protos/core/local_user_state.hpp"
#include "protocol/protos/core/module_state.hpp"
#include "protocol/protos/core/motor_driver_faults.hpp"
#include "protocol/protos/core/root_message.hpp"

namespace vaxo::protocol::protos::core {
namespace {

using testing::checkAgainstOracle;
using testing::oracle;

TEST(CoreMessagesOracleTest, RootMessage) { checkAgainstOracle<RootMessage>(oracle(), "vaxo.protocol.protos.core.RootMessage", 200); }

TEST(CoreMessagesOracleTest, ModuleState) {
  checkAgainstOracle<ModuleState>(oracle(), "vaxo.protocol.protos.core.ModuleState");
}

TEST(CoreMessagesOracleTest, MotorDriverFaults) {
  checkAgainstOracle<MotorDriverFaults>(oracle(), "vaxo.protocol.protos.core.MotorDriverFaults");
}

TEST(CoreMessagesOracleTest, LocalUserState) {
  checkAgainstOracle<LocalUserState>(oracle(), "vaxo.protocol.protos.core.LocalUserState");
}

TEST(CoreMessagesOracleTest, MacAddressList) {
  checkAgainstOracle<MacAddressList>(oracle(), "vaxo.protocol.protos.core.MacAddressList");
}

}  // namespace
}  // namespace vaxo::protocol::protos::core
