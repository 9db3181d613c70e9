/*
 * Runs CDeviceStateRegister::Apply through scripted steps on a fresh register and compares each
 * reply. The cases show that operation 1 sets a whole word, 4 reads its high byte and 6 its low
 * byte, 3 and 5 set one of those bytes, and 7 answers readiness. The setting operations and the
 * unknown ones reply 0xFFFF.
 */
#include "app/device_state_register.h"

#include <gtest/gtest.h>

namespace {

struct Step {
    platform::WParam value;
    platform::LParam operation;
    platform::LResult reply;
};

struct RegisterCase {
    const char *name;
    std::vector<Step> steps;
};

void PrintTo(const RegisterCase &c, std::ostream *out)
{
    *out << c.name;
}

class DeviceStateRegisterTest : public ::testing::TestWithParam<RegisterCase> {};

TEST_P(DeviceStateRegisterTest, AnswersEachOperation)
{
    CDeviceStateRegister reg;
    for (const Step &step : GetParam().steps)
        EXPECT_EQ(reg.Apply(step.value, step.operation), step.reply) << "operation " << step.operation;
}

INSTANTIATE_TEST_SUITE_P(
    Operations, DeviceStateRegisterTest,
    ::testing::Values(
        RegisterCase{"ResetGivesNone", {{0, 0, 0xFFFF}, {0, 4, 0xFF}, {0, 6, 0xFF}, {0, 2, 0xFFFF}, {0, 7, 1}}},
        RegisterCase{"BothFromOneWord", {{0x0401, 1, 0xFFFF}, {0, 4, 4}, {0, 6, 1}, {0, 2, 0x0401}, {0, 7, 1}}},
        RegisterCase{"StatusDecidesReadiness", {{0x0401, 1, 0xFFFF}, {4, 5, 0xFFFF}, {0, 7, 0}, {2, 5, 0xFFFF}, {0, 7, 1}}},
        RegisterCase{"SettersTakeTheLowByte", {{0x1263, 3, 0xFFFF}, {0x0100, 5, 0xFFFF}, {0, 2, 99 * 256}}},
        RegisterCase{"UnknownOperationChangesNothing",
                     {{0x0401, 1, 0xFFFF}, {0x0203, 8, 0xFFFF}, {0x0203, -1, 0xFFFF}, {0, 2, 0x0401}}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
