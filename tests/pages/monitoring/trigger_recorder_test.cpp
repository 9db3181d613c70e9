#include "tests/pages/monitoring/trigger_fixture.h"

#include <QFileInfo>

using namespace trigger_testing;

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

} // namespace

TEST_F(TriggerTest, AFiredTriggerRecordsItsWindowBeforeAndAfterTheEvent)
{
    // Before 2 s, after 1 s, one recorded event.
    ASSERT_EQ(recorder.Start({row(QString(), kInput, QStringLiteral(">"), 5)}, {0, 1, 2, 1}), 1);
    EXPECT_EQ(frame.streamTo, page.handle());
    EXPECT_THAT(frame.indicator, ElementsAre(true));

    // The input rises above 5 at packet 10 (10 + 5 s) only.
    packets({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0});
    deliver();

    // From 2 s before the event to 1 s after it, framed by zero lines; the window closes
    // 1.4 s after the event, and that packet is not recorded.
    std::vector<DataLine> expected;
    for (int k = 6; k <= 12; ++k)
        expected.push_back(sample(k, k == 10 ? 10 : 0, k == 10 ? QStringLiteral("1,") : QString()));
    expected.insert(expected.begin(), zeroLine(expected.front()));
    expected.push_back(zeroLine(expected.back()));
    EXPECT_THAT(dataLines(), ElementsAreArray(expected));
    EXPECT_EQ(endDate(), CPropPage::FormatTimestamp(kStart + 6.0));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0], std::make_pair(QStringLiteral("1"), kStart + 5.0));

    EXPECT_TRUE(log.contains("Trigger fired."));
    EXPECT_EQ(page.stopsPosted, 1);
    EXPECT_EQ(frame.stops, 1);
    EXPECT_THAT(frame.indicator, ElementsAre(true, false));
    EXPECT_FALSE(recorder.IsRunning());
    ASSERT_EQ(frame.automat->unloads.size(), 1u);
    EXPECT_EQ(frame.automat->unloads[0], QStringLiteral("tn/trip.unl"));
}
