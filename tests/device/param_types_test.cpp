/*
 * Tests the parameter descriptor (CParamInfo), the map value (CParamInfoValue), the data record
 * (CParamData) and the byte-inversion helpers. ParamTypesTest points the process-wide main window
 * at a frame double before each test. Descriptors and records capture whichever window is current
 * when they are built or copied, and a broken bound pair is reported to that window. Those reports
 * reach m_frame.errorInvers only after QCoreApplication::sendPostedEvents runs, so tests flush
 * before they count. Parameterised suites break one complement pair at a time and check that each
 * break is caught.
 */
#include "device/app_main_window.h"
#include "device/param_data.h"
#include "device/param_info.h"
#include "device/param_records.h"
#include "device/string_b.h"

#include "tests/common/frame_double.h"
#include "tests/common/qt_printers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <climits>

namespace {

using testing_support::FrameDouble;

// Builds a descriptor numbered 700 with count children, also numbered 700 and indexed 1 to count.
// Tests can then tell whose children survived a copy from the list length and the last index:
// count 3 gives indices 1, 2 and 3.
CParamInfo WithChildren(int count)
{
    CParamInfo info;
    info.nParNr = 700;
    for (int i = 0; i < count; ++i) {
        CParamInfo child;
        child.nParNr = 700;
        child.nParIdx = i + 1;
        info.Children().push_back(child);
    }
    return info;
}

// The main window is process-wide; each test sets it and takes it back.
class ParamTypesTest : public ::testing::Test {
protected:
    void SetUp() override { SetAppMainWindow(m_frame.handle()); }
    // Setting None here keeps the handle of this fixture's frame double, which is destroyed with
    // the fixture, from leaking into the next test.
    void TearDown() override { SetAppMainWindow(platform::WindowHandle::None); }

    FrameDouble m_frame;
};

TEST_F(ParamTypesTest, DefaultDescriptorIsAnUnlimitedValidRange)
{
    const CParamInfo info;
    EXPECT_EQ(info.nParNr, -1);
    EXPECT_EQ(info.nParIdx, -1);
    EXPECT_EQ(info.cEdit, 4);
    EXPECT_EQ(info.cAvail, 0x0F);
    EXPECT_EQ(info.nPage, 0xFF);
    EXPECT_EQ(info.GetMin(), INT_MIN);
    EXPECT_EQ(info.GetMax(), INT_MAX);
    EXPECT_EQ(info.MainWindow(), m_frame.handle());
    // Flushing shows that reading the default unlimited bounds posts no inverse error.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(m_frame.errorInvers.empty());
}

TEST_F(ParamTypesTest, DescriptorCopiesLeaveChildrenAndHighStateBitsBehind)
{
    CParamInfo source = WithChildren(3);
    source.cType = 7;
    source.nOffset = 0x1234;
    source.nRecord = 0x55;
    // Only the low four state bits travel with a copy: 0xF5 copies as 0x05. On assignment the
    // target keeps its own high bits, so 0xA0 with 0x05 gives 0xA5.
    source.cState = 0xF5;
    source.SetMin(-10);
    source.SetMax(10);

    const CParamInfo copy(source);
    EXPECT_TRUE(copy.Children().empty());
    EXPECT_EQ(copy.cType, 7);
    EXPECT_EQ(copy.nOffset, 0x1234);
    EXPECT_EQ(copy.nRecord, 0x55);
    EXPECT_EQ(copy.cState, 0x05);
    EXPECT_EQ(copy.GetMin(), -10);
    EXPECT_EQ(copy.GetMax(), 10);

    CParamInfo target = WithChildren(1);
    target.cState = 0xA0;
    // After the reset, a descriptor built now (orphan) gets None. The assigned target still
    // answers with the frame double's handle.
    SetAppMainWindow(platform::WindowHandle::None);
    const CParamInfo orphan;
    // Assignment copies the fields but keeps the target's single child instead of taking the
    // source's three.
    target = source;
    EXPECT_EQ(target.Children().size(), 1u);
    EXPECT_EQ(target.cState, 0xA5);
    EXPECT_EQ(target.MainWindow(), m_frame.handle());
    EXPECT_EQ(orphan.MainWindow(), platform::WindowHandle::None);

    // AppendItems adds the source's children after the target's own: 1 + 3 = 4, and the last one
    // carries the source's index 3.
    target.AppendItems(source);
    EXPECT_EQ(target.Children().size(), 4u);
    EXPECT_EQ(target.Children().back().nParIdx, 3);
    // Appending a descriptor to itself doubles its list from 4 to 8, even though the list being
    // read is the one that grows.
    target.AppendItems(target);
    EXPECT_EQ(target.Children().size(), 8u);
}

// Pushing 50 descriptors makes std::vector reallocate, and erasing the first moves the rest down.
// Each descriptor must still report its two children after being moved.
TEST_F(ParamTypesTest, DescriptorsKeepTheirChildrenWhenAContainerMovesThem)
{
    std::vector<CParamInfo> table;
    for (int i = 0; i < 50; ++i)
        table.push_back(WithChildren(2));
    table.erase(table.begin());
    for (const CParamInfo &info : table)
        EXPECT_EQ(info.Children().size(), 2u);
}

TEST_F(ParamTypesTest, MapValueCopiesTakeTheChildrenAlong)
{
    CParamInfoValue source;
    source.info = WithChildren(3);
    // Assigning WithChildren(3) to source.info keeps the target's empty child list, as descriptor
    // assignment does. The children are therefore set directly here.
    source.info.Children() = WithChildren(3).Children();
    source.data.nParNr = 700;
    source.data.sValue = QByteArray("\x01\x00", 2);
    // Filling the complements first makes the source consistent, so the copies can be checked with
    // IsConsistent.
    source.data.MakeInverse();
    source.cFlag = 2;

    const CParamInfoValue copy(source);
    EXPECT_EQ(copy.info.Children().size(), 3u);
    EXPECT_EQ(copy.info.nParNr, 700);
    EXPECT_EQ(copy.data.sValue, QByteArray("\x01\x00", 2));
    EXPECT_EQ(copy.cFlag, 2);

    CParamInfoValue target;
    target.info.Children() = WithChildren(5).Children();
    // Unlike descriptor assignment, assigning a whole map value replaces the target's five
    // children with the source's three.
    target = source;
    EXPECT_EQ(target.info.Children().size(), 3u);
    EXPECT_TRUE(target.data.IsConsistent());
}

// One case: which stored bound to corrupt, whether a main window is set, what the two bound reads
// should return, and how many reports should arrive.
struct BrokenBound {
    const char *name;
    int parNr;
    bool breakMin;
    bool breakMax;
    bool withMainWindow;
    int expectedMin;
    int expectedMax;
    std::size_t reports;
};

class BrokenBoundTest : public ParamTypesTest, public ::testing::WithParamInterface<BrokenBound> {};

TEST_P(BrokenBoundTest, BrokenPairGivesTheEmptyRangeAndIsReportedOncePerRead)
{
    const BrokenBound &c = GetParam();
    if (!c.withMainWindow)
        SetAppMainWindow(platform::WindowHandle::None);
    CParamInfo info;
    info.nParNr = c.parNr;
    info.SetMin(-5);
    info.SetMax(5);
    if (c.breakMin)
        info.nMinInv ^= 0x100;
    if (c.breakMax)
        info.nMax += 1;

    // A broken minimum reads INT_MAX and a broken maximum reads INT_MIN, so either break leaves
    // min above max, an empty range.
    EXPECT_EQ(info.GetMin(), c.expectedMin);
    EXPECT_EQ(info.GetMax(), c.expectedMax);
    QCoreApplication::sendPostedEvents();
    // Each broken bound sends one report carrying the parameter number as its WParam. Numbers 0
    // and -1 send nothing, and neither does a missing main window.
    ASSERT_EQ(m_frame.errorInvers.size(), c.reports);
    for (platform::WParam w : m_frame.errorInvers)
        EXPECT_EQ(w, static_cast<platform::WParam>(c.parNr));
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, BrokenBoundTest,
    ::testing::Values(BrokenBound{"intact", 12, false, false, true, -5, 5, 0},
                      BrokenBound{"minimum", 12, true, false, true, INT_MAX, 5, 1},
                      BrokenBound{"maximum", 12, false, true, true, -5, INT_MIN, 1},
                      BrokenBound{"both", 12, true, true, true, INT_MAX, INT_MIN, 2},
                      BrokenBound{"numberZeroNotReported", 0, true, true, true, INT_MAX, INT_MIN, 0},
                      BrokenBound{"negativeNumberNotReported", -1, true, false, true, INT_MAX, 5, 0},
                      BrokenBound{"noMainWindow", 12, true, true, false, INT_MAX, INT_MIN, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ParamTypesTest, MakeInverseFillsEveryComplement)
{
    CParamData data;
    data.nParNr = 113;
    data.nParIdx = 2;
    data.sValue = QByteArray("\x00\xFF", 2);
    // MakeInverse returns the value length (2 here) and complements the number, the index and
    // every value byte.
    EXPECT_EQ(data.MakeInverse(), 2);
    EXPECT_EQ(data.nParNrInv, ~113);
    EXPECT_EQ(data.nParIdxInv, ~2);
    EXPECT_EQ(data.sValueInv, QByteArray("\xFF\x00", 2));
    EXPECT_TRUE(data.IsConsistent());

    // With an empty value MakeInverse returns -1. It still complements the number but leaves the
    // stale value complement in place, so the record stays inconsistent.
    CParamData empty;
    empty.nParNr = 5;
    empty.sValueInv = "stale";
    EXPECT_EQ(empty.MakeInverse(), -1);
    EXPECT_EQ(empty.nParNrInv, ~5);
    EXPECT_EQ(empty.sValueInv, QByteArray("stale"));
    EXPECT_FALSE(empty.IsConsistent());
}

// A case name and a function that damages one field of a record whose complements were already
// filled.
struct BrokenData {
    const char *name;
    void (*breakIt)(CParamData &);
};

class BrokenDataTest : public ParamTypesTest, public ::testing::WithParamInterface<BrokenData> {};

TEST_P(BrokenDataTest, AnyBrokenPairMakesTheRecordInconsistent)
{
    CParamData data;
    data.nParNr = 101;
    data.nParIdx = 0;
    // The value holds a zero byte, which the valueByte case then changes. The check must therefore
    // compare bytes past a zero, not stop there.
    data.sValue = QByteArray("AB\0C", 4);
    data.MakeInverse();
    ASSERT_TRUE(data.IsConsistent());
    GetParam().breakIt(data);
    EXPECT_FALSE(data.IsConsistent());
}

// A length mismatch in either direction breaks consistency, as does any changed number, index or
// byte.
INSTANTIATE_TEST_SUITE_P(
    Pairs, BrokenDataTest,
    ::testing::Values(BrokenData{"number", [](CParamData &d) { d.nParNr = 102; }},
                      BrokenData{"numberComplement", [](CParamData &d) { d.nParNrInv = 0; }},
                      BrokenData{"index", [](CParamData &d) { d.nParIdx = 1; }},
                      BrokenData{"valueByte", [](CParamData &d) { d.sValue[2] = 'x'; }},
                      BrokenData{"complementByte", [](CParamData &d) { d.sValueInv[3] = 0; }},
                      BrokenData{"valueLonger", [](CParamData &d) { d.sValue.append('\0'); }},
                      BrokenData{"complementShorter", [](CParamData &d) { d.sValueInv.chop(1); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ParamTypesTest, CopiedValueTakesTheCurrentMainWindow)
{
    CParamData data;
    data.nParNr = 9;
    data.sValue = "x";
    data.MakeInverse();
    FrameDouble other;
    SetAppMainWindow(other.handle());
    // The copy takes the main window current at copy time, here other's. The original keeps the
    // frame double it was built under.
    const CParamData copy(data);
    EXPECT_EQ(copy.MainWindow(), other.handle());
    EXPECT_EQ(data.MainWindow(), m_frame.handle());
    EXPECT_TRUE(copy.IsConsistent());
    EXPECT_EQ(copy.sValue, QByteArray("x"));
}

TEST(StringBTest, InvertBytesKeepsLengthAndZeroBytes)
{
    // InvertBytes complements every byte and keeps the length, zero bytes included. The 70000-byte
    // case goes past a 16-bit length.
    EXPECT_TRUE(InvertBytes(CStringB()).isEmpty());
    EXPECT_EQ(InvertBytes(QByteArray("\x00\x5F\xFF", 3)), QByteArray("\xFF\xA0\x00", 3));
    const CStringB large(70000, '\x0F');
    EXPECT_EQ(InvertBytes(large), CStringB(70000, '\xF0'));
    EXPECT_TRUE(IsInverse(large, InvertBytes(large)));
    // IsInverse fails when the lengths differ and holds for two empty strings.
    EXPECT_FALSE(IsInverse(QByteArray("a"), QByteArray()));
    EXPECT_TRUE(IsInverse(CStringB(), CStringB()));
}

} // namespace
