#pragma once

#include "tests/sim/raw_port.h"
#include "tests/sim/simulator.h"
#include "tests/sim/unit_fixtures.h"

#include <gtest/gtest.h>

#include <memory>

namespace sim {

// A simulator of a Qen78 unit with the program's end of its port opened raw.
class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override { startWith(qen78Unit()); }

    void startWith(UnitModel unit, Simulator::Options options = {})
    {
        port.close();
        simulator = std::make_unique<Simulator>(std::move(unit), options);
        std::string error;
        ASSERT_TRUE(simulator->start(&error)) << error;
        ASSERT_TRUE(port.open(simulator->portPath(), &error)) << error;
    }

    // Sends one frame and answers the reply sub-telegrams of the frame that comes back.
    std::vector<SubReply> exchange(const Bytes &request, Frame *frame = nullptr)
    {
        EXPECT_TRUE(port.write(request));
        const auto reply = port.readFrame();
        if (!reply) {
            ADD_FAILURE() << "no reply";
            return {};
        }
        if (frame)
            *frame = *reply;
        const auto subs = decodeReplies(reply->payload);
        EXPECT_TRUE(subs);
        return subs.value_or(std::vector<SubReply>{});
    }

    std::unique_ptr<Simulator> simulator;
    RawPort port;
};


} // namespace sim
