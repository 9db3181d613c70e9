/*
 * Tests CTrendPoints, a ring of points with a fixed capacity, each holding x, y and a flag for a
 * break before it. Once full, every append drops the oldest point, and position 0 is always the
 * oldest point kept. The tests check contents, minimum and maximum y over ranges, the next break
 * and the search by x against plain scans of what was appended. Newest and ExpectHolds model the
 * contents the ring should have.
 */
#include "ui/trend_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// One appended point as the tests expect to read it back.
struct Expected {
    double x;
    double y;
    bool breakBefore;
};

// The points a ring of this capacity holds after the appends, the plain way.
std::vector<Expected> Newest(const std::vector<Expected> &appended, std::size_t capacity)
{
    // Example: 12 appends into capacity 5 keep appends 7 through 11.
    const std::size_t kept = std::min(appended.size(), capacity);
    std::vector<Expected> newest(appended.end() - static_cast<std::ptrdiff_t>(kept), appended.end());
    if (!newest.empty())
        newest.front().breakBefore = false; // nothing before the oldest to break from
    return newest;
}

// The size is asserted first, so a wrong size stops the function before any index past the end is
// read.
void ExpectHolds(const CTrendPoints &points, const std::vector<Expected> &expected)
{
    ASSERT_EQ(points.Size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(points.X(i), expected[i].x) << "point " << i;
        EXPECT_EQ(points.Y(i), expected[i].y) << "point " << i;
        EXPECT_EQ(points.BreakBefore(i), expected[i].breakBefore) << "point " << i;
    }
}

} // namespace

TEST(TrendPointsTest, AFullRingDropsItsOldestPointsAndTheBreaksBeforeThem)
{
    CTrendPoints points;
    ASSERT_TRUE(points.SetCapacity(5));
    std::vector<Expected> appended;
    for (int i = 0; i < 12; ++i) {
        // Breaks come before points 2, 6 and 10.
        const Expected p{double(i), double(100 - i), i % 4 == 2};
        points.Append(p.x, p.y, p.breakBefore);
        appended.push_back(p);
        ExpectHolds(points, Newest(appended, 5));
    }
    // After 12 appends the ring holds points 7..11, and point 10 sits at position 3. The search
    // looks past its first argument, so starting at 3 finds nothing before the end, 5.
    EXPECT_EQ(points.NextBreak(0, 5), 3u); // point 10
    EXPECT_EQ(points.NextBreak(3, 5), 5u);
}

TEST(TrendPointsTest, ExtremesOfAnyRangeMatchAPlainScanBeforeAndAfterTheRingWraps)
{
    // Capacities on and off the block sizes, rings part filled, just full and wrapped often.
    const struct {
        std::size_t capacity;
        std::size_t appends;
    } cases[] = {{1, 3}, {17, 10}, {256, 256}, {300, 299}, {300, 1000}, {4096, 4096 + 4095}, {5000, 23456}};
    // A fixed seed makes the random ranges the same on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1000.0, 1000.0);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << ", appends " << c.appends);
        CTrendPoints points;
        ASSERT_TRUE(points.SetCapacity(c.capacity));
        std::vector<double> ys;
        for (std::size_t i = 0; i < c.appends; ++i) {
            ys.push_back(value(random));
            points.Append(double(i), ys.back(), false);
        }
        const std::size_t size = points.Size();
        ASSERT_EQ(size, std::min(c.capacity, c.appends));
        // The ring's position i corresponds to ys[oldest + i].
        const auto oldest = ys.end() - static_cast<std::ptrdiff_t>(size);
        std::uniform_int_distribution<std::size_t> position(0, size - 1);
        for (int k = 0; k < 300; ++k) {
            const std::size_t begin = k == 0 ? 0 : position(random);
            // The first range covers everything; the others end between begin + 1 and size.
            const std::size_t end = k == 0 ? size : begin + 1 + position(random) % (size - begin);
            const auto [low, high] = points.MinMaxY(begin, end);
            const auto [lowIt, highIt] = std::minmax_element(oldest + static_cast<std::ptrdiff_t>(begin),
                                                             oldest + static_cast<std::ptrdiff_t>(end));
            ASSERT_EQ(low, *lowIt) << "range " << begin << ".." << end;
            ASSERT_EQ(high, *highIt) << "range " << begin << ".." << end;
        }
    }
}

TEST(TrendPointsTest, ANewCapacityKeepsTheNewestPointsWithTheirBreaks)
{
    CTrendPoints points;
    ASSERT_TRUE(points.SetCapacity(8));
    std::vector<Expected> appended;
    for (int i = 0; i < 11; ++i) {
        appended.push_back({double(i), double(i * i), i == 5 || i == 9});
        points.Append(appended.back().x, appended.back().y, appended.back().breakBefore);
    }
    // Shrinking keeps the newest 4, points 7..10. Point 9's break survives, and point 7 as the
    // oldest has none.
    ASSERT_TRUE(points.SetCapacity(4));
    ExpectHolds(points, Newest(appended, 4));
    // Growing keeps the same four points.
    ASSERT_TRUE(points.SetCapacity(20));
    ExpectHolds(points, Newest(appended, 4));
    EXPECT_EQ(points.MinMaxY(0, 4), std::make_pair(49.0, 100.0));
    // The ring goes on from where the kept points end.
    points.Append(11.0, -1.0, false);
    EXPECT_EQ(points.MinMaxY(0, 5), std::make_pair(-1.0, 100.0));
    EXPECT_EQ(points.X(4), 11.0);
}

TEST(TrendPointsTest, SortedPointsAreSearchedByXAndAPointBackInTimeEndsThat)
{
    CTrendPoints points;
    ASSERT_TRUE(points.SetCapacity(6));
    // Seven appends into capacity 6 leave 2, 2, 4, 7, 9, 10.
    for (double x : {1.0, 2.0, 2.0, 4.0, 7.0, 9.0, 10.0})
        points.Append(x, 0.0, false);
    ASSERT_TRUE(points.IsSortedByX());
    const struct {
        double x;
        std::size_t position;
    } searches[] = {{0.5, 0}, {2.0, 0}, {2.5, 2}, {7.0, 3}, {9.5, 5}, {11.0, 6}};
    // Whatever the hint, before, at or after the answer.
    for (const auto &s : searches) {
        // Hints run from 0 to one past the end and must not change the answer.
        for (std::size_t hint = 0; hint <= points.Size() + 1; ++hint)
            EXPECT_EQ(points.LowerBound(s.x, 0, points.Size(), hint), s.position) << "x " << s.x << " hint " << hint;
    }
    // The answer stays inside the range 2..4: the end when every x in it is smaller, the start
    // when none is.
    EXPECT_EQ(points.LowerBound(9.5, 2, 4, 3), 4u);
    EXPECT_EQ(points.LowerBound(0.5, 2, 4, 3), 2u);

    // A smaller x after 10 ends the sorted order; Clear restores it.
    points.Append(3.0, 0.0, false);
    EXPECT_FALSE(points.IsSortedByX());
    points.Clear();
    EXPECT_TRUE(points.IsSortedByX());
    EXPECT_EQ(points.Size(), 0u);
}

TEST(TrendPointsTest, ARingWithoutCapacityKeepsNothing)
{
    CTrendPoints points;
    // The default capacity is 0, so appends are dropped.
    points.Append(1.0, 2.0, false);
    EXPECT_EQ(points.Size(), 0u);
    EXPECT_EQ(CTrendPoints::BytesFor(0), 0u);
    // More than 16 bytes for each of a million points.
    EXPECT_GT(CTrendPoints::BytesFor(1000000), 16000000u);
}
