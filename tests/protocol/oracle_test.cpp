// Every message of the root envelope against Google's protobuf over the same
// schemas, both ways, in binary and in JSON. The root's check covers its
// whole tree, so it also runs every part's messages.

#include <gtest/gtest.h>

#include "protocol/protos/core/ethernet_info.hpp"
#include "protocol/protos/core/local_user_state.hpp"
#include "protocol/protos/core/module_state.hpp"
#include "protocol/protos/core/motor_driver_faults.hpp"
#include "protocol/protos/core/root_message.hpp"
#include "protocol/support/proto_oracle.hpp"

namespace vaxo::protocol::protos::core {
namespace {

using testing::checkAgainstOracle;
using testing::oracle;

TEST(CoreMessagesOracle, RootMessage) { checkAgainstOracle<RootMessage>(oracle(), "vaxo.protocol.protos.core.RootMessage", 200); }

TEST(CoreMessagesOracle, ModuleState) {
  checkAgainstOracle<ModuleState>(oracle(), "vaxo.protocol.protos.core.ModuleState");
}

TEST(CoreMessagesOracle, MotorDriverFaults) {
  checkAgainstOracle<MotorDriverFaults>(oracle(), "vaxo.protocol.protos.core.MotorDriverFaults");
}

TEST(CoreMessagesOracle, LocalUserState) {
  checkAgainstOracle<LocalUserState>(oracle(), "vaxo.protocol.protos.core.LocalUserState");
}

TEST(CoreMessagesOracle, MacAddressList) {
  checkAgainstOracle<MacAddressList>(oracle(), "vaxo.protocol.protos.core.MacAddressList");
}

}  // namespace
}  // namespace vaxo::protocol::protos::core
