// Where the sequences hand their results to the Vut device object: values, pages, histories and
// the status words of the curve status reads and the periodic data.
#include "tests/device/vut/vut_fixture.h"

#include "foundation/window_messages.h"
#include "tests/common/wait.h"

#include <QTemporaryDir>

namespace vut_testing {
namespace {

using S = CAutomatStatus;
using testing_support::deliverPosted;

// Each int is cut to one char, so 200 is stored as the byte 0xC8. This lets the cases write echoed
// indexes and raw value bytes as plain numbers.
CStringB Bytes(std::initializer_list<int> values)
{
    CStringB bytes;
    for (const int v : values)
        bytes.append(static_cast<char>(v));
    return bytes;
}

TEST_F(VutTest, AValueReadReachesTheCallerWithoutItsEchoedIndex)
{
    // The leading 2 is the index the unit echoes. It matches the index 2 passed last to
    // OnValueReady, and the caller must get only the two bytes after it.
    const CStringB value = Bytes({2, 0x34, 0x12});
    EXPECT_EQ(device->OnValueReady(nullptr, WM_PARAMVALUE, 7, value, InvertBytes(value), caller.handle(), 945, 2), 0);
    // The answer to the caller is posted, so nothing is counted until the posted messages are
    // delivered.
    ASSERT_TRUE(deliverPosted());
    ASSERT_EQ(caller.count(WM_PARAMVALUE), 1u);
    const Recorder::Got got = caller.of(WM_PARAMVALUE)[0];
    EXPECT_EQ(got.lParam, 4);
    ASSERT_TRUE(got.value);
    EXPECT_EQ(got.value->nParNr, 945);
    EXPECT_EQ(got.value->nParIdx, 2);
    EXPECT_EQ(got.value->sValue, Bytes({0x34, 0x12}));
    EXPECT_TRUE(got.value->IsConsistent());
}

TEST_F(VutTest, AValueThatFailsItsChecksReachesTheCallerAsNoValue)
{
    const CStringB good = Bytes({200, 0x34, 0x12});
    // The complement is first made right, then its third byte is zeroed so that it no longer
    // matches the value at that one place.
    CStringB broken = InvertBytes(good);
    broken[2] = 0;
    struct Case {
        const char *name;
        CStringB value;
        CStringB valueInv;
        int index;
        int result;
    };
    // Each failure has its own return: -1 for an empty value, -2 when the echoed index 3 differs
    // from the requested 4, and -3 for a complement that is wrong or shorter than the value. In
    // all of them the caller still gets exactly one message, with wParam 0, no value and the
    // requested index in lParam.
    const std::vector<Case> cases = {
        {"empty", {}, {}, 200, -1},
        {"other index", Bytes({3, 1}), InvertBytes(Bytes({3, 1})), 4, -2},
        {"broken complement", good, broken, 200, -3},
        {"complement too short", good, InvertBytes(good).left(2), 200, -3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the count checks only the message this case caused.
        caller.got.clear();
        EXPECT_EQ(device->OnValueReady(nullptr, WM_PARAMVALUE, 7, c.value, c.valueInv, caller.handle(), 945, c.index),
                  c.result);
        ASSERT_TRUE(deliverPosted());
        ASSERT_EQ(caller.count(WM_PARAMVALUE), 1u);
        EXPECT_EQ(caller.got[0].wParam, 0u);
        EXPECT_EQ(caller.got[0].lParam, c.index);
        EXPECT_FALSE(caller.got[0].value);
    }
    // An index above 127 compares as the byte the unit echoes.
    caller.got.clear();
    // The same good value with its intact complement returns 0, which shows that the -3 cases
    // failed only on their complements.
    EXPECT_EQ(device->OnValueReady(nullptr, WM_PARAMVALUE, 7, good, InvertBytes(good), caller.handle(), 945, 200), 0);
}

// Offline, the value is looked up in the unload file given to Init. Here that file holds only
// parameter 945 at index 1.
TEST_F(VutTest, OfflineAValueComesFromTheLoadedUnloadFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("unit.unl"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<ParameterNumber945Index1>\x01\x02</ParameterNumber945Index1>\r\n");
    }
    CAutomatVut offline;
    offline.Init(parent.handle(), frame.handle(), false, path.toLocal8Bit(), nullptr);
    // Offline no bytes come from a unit, so the value and its complement are passed empty.
    EXPECT_EQ(offline.OnValueReady(nullptr, WM_PARAMVALUE, 0, {}, {}, caller.handle(), 945, 1), 0);
    EXPECT_EQ(offline.OnValueReady(nullptr, WM_PARAMVALUE, 0, {}, {}, caller.handle(), 945, 2), 0);
    ASSERT_TRUE(deliverPosted());
    ASSERT_EQ(caller.count(WM_PARAMVALUE), 2u);
    EXPECT_EQ(caller.got[0].value->sValue, Bytes({1, 2}));
    EXPECT_TRUE(caller.got[0].value->IsConsistent());
    // Index 2 has no item in the file: the call still returns 0 and the caller gets a value with
    // empty bytes.
    EXPECT_TRUE(caller.got[1].value->sValue.isEmpty());
}

// Each word's bitwise complement, as the unit sends next to the word: 1 becomes 0xFFFE.
std::vector<std::uint16_t> Inverse(const std::vector<std::uint16_t> &values)
{
    std::vector<std::uint16_t> inverse;
    for (const std::uint16_t v : values)
        inverse.push_back(static_cast<std::uint16_t>(~v));
    return inverse;
}

TEST_F(VutTest, EachKindOfStatusWordsLandsAtItsIndexes)
{
    struct Case {
        std::uint8_t kind;
        std::vector<std::uint16_t> words;
        std::vector<std::pair<int, std::uint16_t>> stored;
    };
    // The kind chooses the status indexes the words are stored at, and each stored pair gives an
    // index and the value expected there. The two kind 2 cases show that a three-word packet fills
    // only the first three of those indexes.
    const std::vector<Case> cases = {
        {0, {1, 0, 1, 1, 0, 4, 0x301, 8, 1, 22, 23, 24, 25, 0x5678, 0x0012},
         {{7, 1}, {0, 0}, {11, 1}, {1, 1}, {15, 0}, {18, 4}, {21, 0x301}, {8, 8}, {16, 1}, {22, 22}, {25, 25}}},
        {1, {110, 3, 2, 6, 40, 60, 30}, {{12, 110}, {3, 3}, {2, 2}, {6, 6}, {4, 40}, {5, 60}, {30, 30}}},
        {2, {1, 0, 2}, {{0, 1}, {13, 0}, {14, 2}}},
        {2, {0, 1, 0, 100, 101, 110, 1, 0, 1, 26, 27, 28, 29, 17, 44},
         {{0, 0}, {13, 1}, {14, 0}, {9, 100}, {10, 101}, {12, 110}, {11, 1}, {1, 0}, {15, 1}, {26, 26}, {29, 29},
          {17, 17}, {4, 44}}},
        {4, {0, 60, 3, 19}, {{0, 0}, {5, 60}, {18, 3}, {19, 19}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        caller.got.clear();
        ASSERT_EQ(device->GetParamsFromArray(nullptr, caller.handle(), WM_PERIODSTAT, c.kind, c.words,
                                             Inverse(c.words), false),
                  0);
        for (const auto &[index, value] : c.stored)
            EXPECT_EQ(device->Status().GetValue(index), value) << index;
        // Every kind answers the caller with exactly one WM_PERIODSTAT.
        ASSERT_TRUE(deliverPosted());
        ASSERT_EQ(caller.count(WM_PERIODSTAT), 1u);
    }
    // The static read also brings the device number and the burner ID.
    EXPECT_EQ(device->m_Ident.nAutomatNumber, 0x301);
    // From the kind 0 packet, 0x0012 is the high word and 0x5678 the low word: 0x0012 << 16 |
    // 0x5678 = 0x125678, shown below in decimal as 1201784.
    EXPECT_EQ(device->m_Ident.nBurnerID, 0x125678u);
    CStringB text;
    device->GetAutomatNumber(&text);
    // The device number is shown as hex with four digits.
    EXPECT_EQ(text, CStringB("0x0301"));
    device->GetBurnerID(&text);
    EXPECT_EQ(text, CStringB("1201784"));
    // All the complements matched, so no broken pair was reported.
    EXPECT_TRUE(frame.errorInvers.empty());
}

// Kind 3 words go to the curve status and curve type of whichever fuel the store holds as current:
// with fuel 0 the value 104 lands in the fuel 0 slots, and with fuel 1 the value 105 lands in the
// fuel 1 slots.
TEST_F(VutTest, TheUsingModeWordsGoToTheCurrentFuel)
{
    for (const std::uint16_t fuel : {0, 1}) {
        Set(S::CurrentFuel, fuel);
        const std::vector<std::uint16_t> words = {static_cast<std::uint16_t>(104 + fuel), 2};
        ASSERT_EQ(device->GetParamsFromArray(nullptr, caller.handle(), WM_PERIODSTAT, 3, words, Inverse(words), false),
                  0);
        EXPECT_EQ(device->Status().GetValue(fuel ? S::CurveStatusFuel1 : S::CurveStatusFuel0), 104 + fuel);
        EXPECT_EQ(device->Status().GetValue(fuel ? S::CurveTypeFuel1 : S::CurveTypeFuel0), 2);
    }
}

TEST_F(VutTest, PeriodicDataTellsTheFrameOfAFuelChangeAndThePhase)
{
    const auto packet = [&](std::uint16_t fuel) {
        const std::vector<std::uint16_t> words = {fuel, 60, 3, 2};
        // The true flag marks periodic data. Its first word is the fuel, and the frame is told of
        // a fuel change when it differs from the last one.
        return device->GetParamsFromArray(nullptr, caller.handle(), WM_PERIODICDATA, 4, words, Inverse(words), true);
    };
    // Counts the WM_ACTFUELCHNG messages the frame has had so far.
    const auto fuelChanges = [&] {
        std::size_t n = 0;
        for (const auto &r : frame.received)
            n += r.id == WM_ACTFUELCHNG ? 1 : 0;
        return n;
    };
    // The first packet always is a change: nothing was known before.
    ASSERT_EQ(packet(0), 0);
    EXPECT_EQ(fuelChanges(), 1u);
    ASSERT_EQ(packet(0), 0);
    EXPECT_EQ(fuelChanges(), 1u);
    ASSERT_EQ(packet(1), 0);
    EXPECT_EQ(fuelChanges(), 2u);
    ASSERT_TRUE(deliverPosted());
    // Each of the three packets is answered, whether or not the fuel changed.
    ASSERT_EQ(caller.count(WM_PERIODICDATA), 3u);
    EXPECT_EQ(caller.got[0].wParam, 60u);
    // wParam is the second word, 60, and lParam combines the third and fourth words: 3 + 100 * 2 =
    // 203.
    EXPECT_EQ(caller.got[0].lParam, 3 + 100 * 2);
}

TEST_F(VutTest, ABrokenWordIsRefusedAndTheOthersStillStored)
{
    const std::vector<std::uint16_t> words = {110, 3, 2, 6, 40, 60, 30};
    std::vector<std::uint16_t> inverse = Inverse(words);
    // Only the fifth word, 40, gets a wrong complement.
    inverse[4] = 0;
    ASSERT_EQ(device->GetParamsFromArray(nullptr, caller.handle(), WM_PERIODSTAT, 1, words, inverse, false), 0);
    // The refused word leaves its slot unknown (0xFFFF), while the words after it are still stored
    // and only that one index is reported.
    EXPECT_EQ(device->Status().GetValue(S::LoadPosition), 0xFFFF);
    EXPECT_EQ(device->Status().GetValue(S::Phase), 60);
    ASSERT_EQ(frame.errorInvers.size(), 1u);
    EXPECT_EQ(frame.errorInvers[0], static_cast<platform::WParam>(S::LoadPosition));
}

TEST_F(VutTest, TooFewWordsKeepWhatCameAndReportTheErrorInsteadOfAnAnswer)
{
    const std::vector<std::uint16_t> words = {110, 3, 2};
    // Three words are too few for kind 1. The call returns -2 but keeps the words that came, and
    // an empty packet returns -1.
    EXPECT_EQ(device->GetParamsFromArray(nullptr, caller.handle(), WM_PERIODSTAT, 1, words, Inverse(words), false),
              -2);
    EXPECT_EQ(device->Status().GetValue(S::UsingMode), 110);
    EXPECT_EQ(device->GetParamsFromArray(nullptr, caller.handle(), WM_PERIODSTAT, 1, {}, {}, false), -1);
    ASSERT_TRUE(deliverPosted());
    // Neither short packet is answered. Instead the parent gets a single WM_ERROR.
    EXPECT_EQ(caller.count(WM_PERIODSTAT), 0u);
    ASSERT_EQ(parent.count(WM_ERROR), 1u);
    EXPECT_EQ(parent.of(WM_ERROR)[0].wParam, 268u);
}

TEST_F(VutTest, BurnerIdAndDeviceNumberTexts)
{
    // A burner ID of 100000000 or more is shown as the text "burnErId", and one below that is
    // shown in decimal.
    const std::vector<std::pair<std::uint32_t, const char *>> ids = {
        {2147483647u, "burnErId"}, {100000000u, "burnErId"}, {99999999u, "99999999"}, {0u, "0"}};
    for (const auto &[id, text] : ids) {
        device->m_Ident.nBurnerID = id;
        CStringB out;
        device->GetBurnerID(&out);
        EXPECT_EQ(out, CStringB(text)) << id;
    }
    // IsBurnerIdValid tells the two large IDs apart with 1 and 2, and returns 0 for an ID in
    // range.
    EXPECT_EQ(device->IsBurnerIdValid(2147483647u, {}), 1);
    EXPECT_EQ(device->IsBurnerIdValid(100000000u, {}), 2);
    EXPECT_EQ(device->IsBurnerIdValid(12345u, {}), 0);
}

} // namespace
} // namespace vut_testing
