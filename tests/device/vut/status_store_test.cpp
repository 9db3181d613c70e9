// The Vut status store: words kept with their complements, broken pairs refused and reported,
// and the report that closes the program held back while a writing exchange runs.
#include "tests/device/vut/vut_fixture.h"

#include "foundation/window_messages.h"

namespace vut_testing {
namespace {

using S = CAutomatStatus;

TEST_F(VutTest, ANewStoreKnowsNoWordAndNoCurveForEitherFuel)
{
    CAutomatStatus &status = device->Status();
    for (int i = 0; i < S::Count; ++i) {
        const std::uint16_t expected = (i == S::CurveStatusFuel0 || i == S::CurveStatusFuel1) ? 255 : 0xFFFF;
        EXPECT_EQ(status.GetValue(i), expected) << i;
    }
    EXPECT_TRUE(frame.errorInvers.empty());
    EXPECT_EQ(device->m_pCouplData, &status);
}

TEST_F(VutTest, AWordWhoseComplementIsWrongIsRefusedAndReported)
{
    ASSERT_TRUE(Set(S::CurrentFuel, 1));
    EXPECT_FALSE(device->Status().SetValue(S::CurrentFuel, 0, 0xFFFE));
    EXPECT_EQ(device->Status().GetValue(S::CurrentFuel), 1);
    ASSERT_EQ(frame.errorInvers.size(), 1u);
    EXPECT_EQ(frame.errorInvers[0], static_cast<platform::WParam>(S::CurrentFuel));
}

// A broken pair must not close the program in the middle of a write or a restore: the value is
// refused and logged at once, and the report goes out once the writing exchange has ended.
TEST_F(VutTest, ABrokenPairDuringAWriteIsReportedOnlyOnceTheWriteHasEnded)
{
    frame.exclusive = true;
    EXPECT_FALSE(device->Status().SetValue(S::Phase, 60, 0x1234));
    EXPECT_FALSE(device->Status().SetValue(S::Phase, 60, 0x1234));
    EXPECT_EQ(device->Status().GetValue(S::Phase), 0xFFFF);
    EXPECT_TRUE(frame.errorInvers.empty());
    EXPECT_TRUE(frame.logContains("Complement broken during a write"));

    frame.exclusive = false;
    device->Status().GetValue(S::CurrentFuel);
    ASSERT_EQ(frame.errorInvers.size(), 1u);
    EXPECT_EQ(frame.errorInvers[0], static_cast<platform::WParam>(S::Phase));
    EXPECT_FALSE(device->Status().HasDeferredReports());
}

TEST_F(VutTest, AnUnfilledChannelFailsItsComplementCheckWithTheEmptyRange)
{
    EXPECT_EQ(device->Status().ChannelMin(S::ChannelAir), INT_MAX);
    EXPECT_EQ(device->Status().ChannelMax(S::ChannelAir), INT_MIN);
    EXPECT_EQ(frame.errorInvers.size(), 2u);
}

TEST_F(VutTest, AnIndexOutsideTheStoreIsLoggedNotReportedAsABrokenPair)
{
    EXPECT_EQ(device->Status().GetValue(S::Count), 0xFFFF);
    EXPECT_FALSE(Set(-1, 5));
    EXPECT_TRUE(frame.errorInvers.empty());
    EXPECT_TRUE(frame.logContains("No status value at this index"));
}

} // namespace
} // namespace vut_testing
