/*
 * Exercises CAutomatQad against a fake serial port, with notify windows collecting the messages it
 * sends. SetUp installs link options whose port factory returns a FakePort, with an hour-long link
 * period and 5 ms event slices. identifyFromFile writes an unload file from the simulator image
 * and the fast-data packet, then identifies the unit offline from it. After that, names, values,
 * the tree, history and subscriptions all come from that data. Most replies are posted, so tests
 * pump events with processEventsUntil before reading a window's messages.
 */
#include "device/qad/automat_qad.h"

#include "device/qad/live_link.h"
#include "device/qad/qad_exports.h"
#include "device/tag_file.h"
#include "tests/common/frame_double.h"
#include "tests/common/wait.h"
#include "tests/device/qad/qad_fixture.h"
#include "tests/link/fake_port.h"
#include "tests/sim/memory_layout.h"
#include "tests/sim/unit_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qad_testing;
using namespace std::chrono_literals;
using testing_support::FrameDouble;
using testing_support::processEventsUntil;

namespace {

constexpr platform::MessageId ReplyMessage = 0x6D1;

// A 30-byte frame whose bytes 2 to 26 count up from 0x30: the fast-data packet of the tests.
Bytes packet()
{
    Bytes filler;
    for (int i = 0; i < 25; ++i)
        filler.push_back(static_cast<std::uint8_t>(0x30 + i));
    // The 25 filler bytes land at frame bytes 2 to 26. Byte 2 + n is therefore the packet byte a
    // later test expects for index n.
    return qadFrame(15, 0x01, 0x02, filler);
}

class AutomatQadTest : public ::testing::Test {
protected:
    void SetUp() override { qad::SetLinkOptions(linkOptions()); }
    void TearDown() override
    {
        // The device object is destroyed before the serial link is torn down. Default options are
        // restored last, so the next test starts from them.
        automat.reset();
        _DestroySerialIO();
        qad::SetLinkOptions(qad::DefaultLinkOptions());
    }

    qad::LinkOptions linkOptions()
    {
        qad::LinkOptions o;
        o.serial.openPort = [](int, QString &) -> std::unique_ptr<platform::Port> {
            return std::make_unique<link_testing::FakePort>();
        };
        // With a one-hour period the link timer never fires during a test. Tests that need a
        // silent line call OnLinkTimer by hand.
        o.serial.linkPeriod = std::chrono::hours(1);
        o.serial.eventSlice = 5ms;
        return o;
    }

    // An unload file of the simulator's Qad unit, and the unit identified offline from it.
    void identifyFromFile(std::string_view name = "Qad SIM")
    {
        file = QFile::encodeName(dir.filePath(QStringLiteral("unit.unl")));
        CTagFile tags;
        // The file does not exist yet in the fresh temp dir, but Load still has to succeed so the
        // tags can be set and saved.
        ASSERT_TRUE(tags.Load(dir.filePath(QStringLiteral("unit.unl"))));
        ASSERT_TRUE(tags.SetValue("<SlowData>", text(sim::buildImage(sim::qen78ImageBlocks(name), 13, 10))));
        ASSERT_TRUE(tags.SetValue("<FastData>", text(packet())));
        ASSERT_TRUE(tags.Save());
        // Identify returns 0 on success. The file path makes it take the unit from the unload file
        // rather than the line.
        ASSERT_EQ(automat->Identify(0, parent.handle(), frame.handle(), true, file, parent.handle(), 0), 0);
    }

    QTemporaryDir dir;
    CStringB file;
    FrameDouble frame;
    NotifyWindow parent;
    NotifyWindow page;
    std::unique_ptr<CAutomatQad> automat = std::make_unique<CAutomatQad>();
};

// A login level, the text typed in the dialog, and the expected Login result.
struct LoginCase {
    std::uint16_t level;
    const char *typed;
    int result;
};

} // namespace

// The frame keeps a replaced device object a while before it deletes it: the object that goes
// takes its own link along, never the one of the object that replaced it.
TEST_F(AutomatQadTest, AReplacedObjectLeavesTheLinkOfItsSuccessor)
{
    identifyFromFile("Qad old");
    auto successor = std::make_unique<CAutomatQad>();
    // The successor is identified from the same file, so both objects exist while the live link is
    // checked.
    ASSERT_EQ(successor->Identify(0, parent.handle(), frame.handle(), true, file, parent.handle(), 0), 0);
    const CSerialIO *link = qad::LiveLink();
    ASSERT_NE(link, nullptr);
    // Destroying the replaced object leaves the live link in place. The link goes away only when
    // the successor is destroyed.
    automat.reset();
    EXPECT_EQ(qad::LiveLink(), link);
    CStringB name;
    EXPECT_EQ(successor->GetAutomatName(&name), 0);
    EXPECT_EQ(name.left(7), "Qad old");
    successor.reset();
    EXPECT_EQ(qad::LiveLink(), nullptr);
}

TEST_F(AutomatQadTest, LoginChecksTheLevelsPasswordAsTheDialogPadsIt)
{
    automat->Init(parent.handle(), frame.handle(), true, {});
    // Level 0 passes with any text, and levels 1 and 5 always fail. Levels 2 and 3 take the first
    // password, level 4 the second, and the comparison is case-sensitive. The first setting is
    // padded to eight characters, so typed text longer than that passes once cut to eight.
    const LoginCase cases[] = {
        {0, "", 0},
        {0, "anything", 0},
        {2, "kRuM4", 0},
        {3, "kRuM4", 0},
        {3, "kRuM4___longer", 0}, // the dialog keeps eight characters
        {3, "ZORBA7", -1},
        {4, "ZORBA7", 0},
        {4, "kRuM4", -1},
        {2, "krum4", -1},
        {1, "kRuM4", -1},
        {5, "ZORBA7", -1},
    };
    for (const LoginCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " " + c.typed);
        // Both passwords are set again for every case, so each case starts from the same settings.
        automat->SetLoginPasswords("kRuM4___", "ZORBA7");
        enterLogin(automat->m_Login, c.level, c.typed);
        // The three counters start at 7 so that a refusal can be seen resetting them to 0.
        automat->m_nE1 = automat->m_nE2 = automat->m_nE3 = 7;
        parent.clear();
        EXPECT_EQ(automat->Login(parent.handle(), WM_PING), c.result);
        if (c.result == 0) {
            EXPECT_EQ(parent.count(WM_PING), 0u);
            EXPECT_TRUE(std::equal(automat->m_Login.Pwd.begin(), automat->m_Login.Pwd.end(),
                                   automat->m_Login.NewPwd.begin()));
            EXPECT_TRUE(automat->m_Login.IsPwdConsistent());
        } else {
            // A refusal sends WM_PING once, with wParam 0 and lParam LoginRefused. On success no
            // WM_PING arrives, NewPwd matches Pwd, and the record's complements hold.
            const auto refused = parent.of(WM_PING);
            ASSERT_EQ(refused.size(), 1u) << "sent, so it is there when Login returns";
            EXPECT_EQ(refused[0].wParam, 0u);
            EXPECT_EQ(refused[0].lParam, CAutomatQad::LoginRefused);
            EXPECT_EQ(automat->m_nE1 + automat->m_nE2 + automat->m_nE3, 0u);
        }
    }
}

TEST_F(AutomatQadTest, WithoutConfiguredPasswordsOrWithABrokenRecordNoLevelAboveZeroPasses)
{
    automat->Init(parent.handle(), frame.handle(), true, {});
    enterLogin(automat->m_Login, 3, "kRuM4");
    // Before SetLoginPasswords, level 3 is refused whatever is typed.
    EXPECT_EQ(automat->Login(parent.handle(), WM_PING), -1) << "nothing configured yet";

    // A first setting given without padding still matches the same typed text.
    automat->SetLoginPasswords("kRuM4", "");
    EXPECT_EQ(automat->Login(parent.handle(), WM_PING), 0) << "a setting without its padding";
    enterLogin(automat->m_Login, 4, "");
    EXPECT_EQ(automat->Login(parent.handle(), WM_PING), -1) << "an empty setting opens nothing";

    enterLogin(automat->m_Login, 3, "kRuM4");
    // Flipping one bit of the new password's complement breaks the record, so the login fails
    // although the text matches.
    automat->m_Login.NewPwdInv[2] ^= 0x10;
    EXPECT_EQ(automat->Login(parent.handle(), WM_PING), -1) << "a broken complement";
}

TEST_F(AutomatQadTest, TheLoginSwitchesTheLinkWatchAndOfflineNeedsNoPassword)
{
    identifyFromFile();
    enterLogin(automat->m_Login, 4, "wrong");
    // A unit identified from a file logs in with no password check, and the link receiver is left
    // active.
    EXPECT_EQ(automat->Login(parent.handle(), WM_PING), 0) << "offline: no comparison";
    EXPECT_TRUE(qad::LiveLink()->Receiver().IsActive());

    automat = std::make_unique<CAutomatQad>();
    // With a real link over the fake port, a refused login stops the receiver and the right
    // password starts it again.
    ASSERT_TRUE(_InitSerialIO(1, frame.handle()));
    automat->Init(parent.handle(), frame.handle(), true, {});
    automat->SetLoginPasswords("kRuM4", "ZORBA7");
    enterLogin(automat->m_Login, 4, "wrong");
    EXPECT_EQ(automat->Login(parent.handle(), WM_PING), -1);
    EXPECT_FALSE(qad::LiveLink()->Receiver().IsActive());
    enterLogin(automat->m_Login, 4, "ZORBA7");
    EXPECT_EQ(automat->Login(parent.handle(), WM_PING), 0);
    EXPECT_TRUE(qad::LiveLink()->Receiver().IsActive());
}

TEST_F(AutomatQadTest, ParameterValuesComeFromTheDataModelCutToTheirIndex)
{
    identifyFromFile();
    CStringB name;
    EXPECT_EQ(automat->GetAutomatName(&name), 0);
    EXPECT_EQ(name, CStringB("Qad SIM"));

    // The arguments are the number, its complement, the index and its complement. For 978 at index
    // 3 the reply holds one packet byte, packet()[5], with number, index and complements set.
    ASSERT_TRUE(automat->GetParamValue(page.handle(), ReplyMessage, 978, ~978, 3, ~3));
    ASSERT_TRUE(automat->GetParamValue(page.handle(), ReplyMessage, 101, ~101, 0, ~0));
    ASSERT_TRUE(processEventsUntil([&] { return page.count(ReplyMessage) == 2; }));
    const auto values = page.of(ReplyMessage);
    EXPECT_EQ(values[0].lParam, 4);
    ASSERT_TRUE(values[0].value);
    EXPECT_EQ(values[0].value->nParNr, 978);
    EXPECT_EQ(values[0].value->nParIdx, 3);
    EXPECT_EQ(values[0].value->sValue, CStringB(1, static_cast<char>(packet()[2 + 3])))
        << "one byte of the packet after its first two";
    EXPECT_TRUE(values[0].value->IsConsistent());
    ASSERT_TRUE(values[1].value);
    EXPECT_EQ(values[1].value->sValue, CStringB("Qad SIM")) << "a text stays whole";

    EXPECT_FALSE(automat->GetParamValue(page.handle(), ReplyMessage, 4242, ~4242, 0, ~0));
    // Passing 101 where its complement belongs makes the call fail like an unknown number. Each
    // failure posts one WM_ERROR to the parent and no reply to the page.
    EXPECT_FALSE(automat->GetParamValue(page.handle(), ReplyMessage, 101, 101, 0, ~0));
    ASSERT_TRUE(processEventsUntil([&] { return parent.count(WM_ERROR) == 2; }));
    const auto errors = parent.of(WM_ERROR);
    EXPECT_EQ(errors[0].wParam, 65148u);
    EXPECT_EQ(errors[0].lParam, 4242);
    EXPECT_EQ(errors[1].wParam, 268u) << "a number that fails its complement is refused";
    EXPECT_EQ(page.count(ReplyMessage), 2u);

    CParamInfo info;
    // GetParamInfo answers from the identified data model, and fails for a number the model lacks.
    EXPECT_TRUE(automat->GetParamInfo(102, &info, 0));
    EXPECT_EQ(info.cType, 12);
    EXPECT_FALSE(automat->GetParamInfo(4242, &info, 0));
}

TEST_F(AutomatQadTest, DecodeParamValueTakesTheElementOfTheIndex)
{
    struct Case {
        std::uint8_t type;
        int ix;
        CStringB raw;
        bool ok;
        CStringB value;
    };
    // The type picks the element width: 2 bytes for type 2 (index 1 of 01 02 03 04 gives 03 04), 4
    // for type 4, 1 for type 5. An index past the end gives an empty value but still succeeds.
    // Type 11 keeps the whole text. Type 30 fails and leaves the value untouched. nParIdx is set
    // to the index in every case.
    const Case cases[] = {
        {2, 1, "\x01\x02\x03\x04", true, "\x03\x04"},
        {4, 0, "\x01\x02\x03\x04\x05", true, "\x01\x02\x03\x04"},
        {5, 2, "abc", true, "c"},
        {5, 9, "abc", true, ""},
        {11, 3, "a text", true, "a text"},
        {30, 1, "abcd", false, "abcd"},
    };
    for (const Case &c : cases) {
        CParamData data;
        data.sValue = c.raw;
        EXPECT_EQ(CAutomatQad::DecodeParamValue(&data, c.ix, c.type), c.ok) << int(c.type);
        EXPECT_EQ(data.sValue, c.value) << int(c.type);
        EXPECT_EQ(data.nParIdx, c.ix);
    }
}

TEST_F(AutomatQadTest, TheTreeTheStatusLinesAndTheHistoryComeFromTheLink)
{
    automat->Init(parent.handle(), frame.handle(), true, {});
    // Without a link, GetParamTree fails and posts a single WM_ERROR to the parent.
    EXPECT_FALSE(automat->GetParamTree(frame.handle())) << "no link";
    ASSERT_TRUE(processEventsUntil([&] { return parent.count(WM_ERROR) == 1; }));
    EXPECT_EQ(parent.of(WM_ERROR)[0].wParam, 65149u);

    identifyFromFile();
    // The user level set here comes back as the lParam of WM_PARAMTREE.
    automat->m_Login.nUsr = 4;
    ASSERT_TRUE(automat->GetParamTree(page.handle()));
    EXPECT_FALSE(automat->m_ParamTree.empty());
    EXPECT_FALSE(automat->m_StatusLines.isEmpty());
    ASSERT_TRUE(processEventsUntil([&] { return page.count(WM_PARAMTREE) && page.count(WM_PERIODICDATA); }));
    EXPECT_EQ(page.of(WM_PARAMTREE)[0].tree, automat->m_ParamTree);
    EXPECT_EQ(page.of(WM_PARAMTREE)[0].lParam, 4);
    int value = 0;
    int phase = 0;
    // The posted periodic data must equal what _GetPeriodicData reports at the time of reading.
    ASSERT_TRUE(_GetPeriodicData(&value, &phase));
    EXPECT_EQ(page.of(WM_PERIODICDATA)[0].wParam, static_cast<platform::WParam>(value));
    EXPECT_EQ(page.of(WM_PERIODICDATA)[0].lParam, phase);

    EXPECT_EQ(automat->GetErrorHistory(page.handle(), ReplyMessage), 0);
    ASSERT_TRUE(processEventsUntil([&] { return page.count(ReplyMessage) == 1; }));
    ASSERT_TRUE(page.of(ReplyMessage)[0].history);
    EXPECT_FALSE(page.of(ReplyMessage)[0].history->Infos.empty());
    EXPECT_EQ(page.of(ReplyMessage)[0].lParam, 4);
}

TEST_F(AutomatQadTest, SubscriptionsGetPacketsOnTheDataTimer)
{
    identifyFromFile();
    automat->SetDataPeriod(5ms);
    NotifyWindow trend;
    NotifyWindow trigger;
    // A key is number × 255 + index. For example, 978 × 255 + 4 asks for index 4 of 978, and 101 ×
    // 255 asks for index 0.
    const std::vector<std::uint32_t> keys = {101u * 255, 978u * 255 + 4, 102u * 255};
    // true starts a trend subscription and false a trigger subscription. Both share one data
    // timer.
    EXPECT_EQ(automat->StartParamData(trend.handle(), WM_PARAMDATA, true, keys, 1000), 0);
    EXPECT_EQ(automat->StartParamData(trigger.handle(), WM_PARAMDATA, false, keys, 1000), 0);
    EXPECT_TRUE(automat->IsDataTimerRunning());
    ASSERT_TRUE(processEventsUntil([&] { return trend.count(WM_PARAMDATA) >= 2 && trigger.count(WM_PARAMDATA) >= 2; }));

    const auto t = trend.of(WM_PARAMDATA)[0];
    EXPECT_EQ(t.lParam, 0) << "the line is not down";
    ASSERT_TRUE(t.values);
    ASSERT_EQ(t.values->size(), 3u);
    EXPECT_EQ((*t.values)[0].sValue, CStringB("Qad SIM"));
    EXPECT_EQ((*t.values)[1].sValue, CStringB(1, static_cast<char>(packet()[2 + 4])));
    EXPECT_EQ((*t.values)[1].nParIdx, 4);
    EXPECT_EQ((*t.values)[2].sValue.size(), 3) << "a date";
    const auto g = trigger.of(WM_PARAMDATA)[0];
    ASSERT_TRUE(g.values);
    ASSERT_EQ(g.values->size(), 3u);
    EXPECT_EQ((*g.values)[1].sValue, (*t.values)[1].sValue);

    // Stopping the trend leaves the timer running for the trigger. Stopping the trigger as well
    // stops the timer, and a further stop returns -1.
    EXPECT_EQ(automat->StopParamData(trend.handle(), WM_PARAMDATA, true), 0);
    EXPECT_TRUE(automat->IsDataTimerRunning()) << "the trigger still runs";
    trend.clear();
    const std::size_t before = trigger.count(WM_PARAMDATA);
    ASSERT_TRUE(processEventsUntil([&] { return trigger.count(WM_PARAMDATA) > before + 1; }));
    EXPECT_EQ(trend.count(WM_PARAMDATA), 0u);
    EXPECT_EQ(automat->StopParamData(trigger.handle(), WM_PARAMDATA, false), 0);
    EXPECT_FALSE(automat->IsDataTimerRunning());
    EXPECT_EQ(automat->StopParamData(trigger.handle(), WM_PARAMDATA, false), -1) << "no timer to stop";
}

TEST_F(AutomatQadTest, ASilentLineMarksTrendPacketsAndHoldsTriggerPackets)
{
    ASSERT_TRUE(_InitSerialIO(1, frame.handle()));
    automat->Init(parent.handle(), frame.handle(), true, {});
    automat->SetDataPeriod(5ms);
    NotifyWindow trend;
    NotifyWindow trigger;
    automat->StartParamData(trend.handle(), WM_PARAMDATA, true, {101u * 255}, 1000);
    automat->StartParamData(trigger.handle(), WM_PARAMDATA, false, {101u * 255}, 1000);
    // One manual link tick with no reply counts one disconnected second. Trend packets then carry
    // lParam 1, and the trigger gets no packets at all.
    qad::LiveLink()->Receiver().OnLinkTimer();
    ASSERT_EQ(_GetDisconnectedSeconds(), 1);
    ASSERT_TRUE(processEventsUntil([&] { return trend.count(WM_PARAMDATA) >= 3; }));
    for (const auto &r : trend.of(WM_PARAMDATA))
        EXPECT_EQ(r.lParam, 1);
    EXPECT_EQ(trigger.count(WM_PARAMDATA), 0u);
}

TEST_F(AutomatQadTest, AnUnloadWithoutAReadyDeviceWritesTheTextsTheFrameHandedOver)
{
    automat->Init(parent.handle(), frame.handle(), true, {});
    // With the frame's status 0, the unload writes the slow and fast texts held on the object, not
    // data read from the unit.
    frame.status = 0; // not ready
    automat->m_Login.nUsr = 3;
    automat->m_sSlowData = "slow bytes";
    automat->m_sFastData = "fast bytes";
    const CStringB unload = QFile::encodeName(dir.filePath(QStringLiteral("out.unl")));
    automat->UnloadData(unload, page.handle(), ReplyMessage);
    ASSERT_TRUE(processEventsUntil([&] { return page.count(ReplyMessage) == 1; }));
    EXPECT_EQ(page.of(ReplyMessage)[0].wParam, 0u);
    EXPECT_EQ(page.of(ReplyMessage)[0].lParam, 1);

    CTagFile tags;
    ASSERT_TRUE(tags.Load(dir.filePath(QStringLiteral("out.unl"))));
    const std::pair<const char *, const char *> items[] = {
        {"<AutomatNumber>", "0x0"}, {"<AutomatID>", "99"}, {"<BurnerID>", ""}, {"<UserID>", "3"},
        {"<SlowData>", "slow bytes"}, {"<FastData>", "fast bytes"}};
    // Besides the two data texts, the file gets the number, the identifiers and the user level
    // (3), as tags read back by name.
    for (const auto &[tag, value] : items) {
        CStringB read;
        EXPECT_TRUE(tags.GetValue(tag, read)) << tag;
        EXPECT_EQ(read, CStringB(value)) << tag;
    }

    page.clear();
    // A path in a missing folder makes the reply carry UnloadFailed and logs "not written".
    automat->UnloadData("/nonexistent/folder/out.unl", page.handle(), ReplyMessage);
    ASSERT_TRUE(processEventsUntil([&] { return page.count(ReplyMessage) == 1; }));
    EXPECT_EQ(page.of(ReplyMessage)[0].wParam, CBlockData::UnloadFailed);
    EXPECT_TRUE(frame.logContains("not written"));
}

TEST_F(AutomatQadTest, TheFixedAnswersOfTheFamily)
{
    struct Calc {
        std::uint8_t family;
        std::int32_t value;
        std::uint8_t unit;
        std::int32_t result;
    };
    // Unit 21 has its own factor for a Qen78 image: 35897, every other 358970.
    for (const Calc &c : {Calc{99, 10, 21, 3589700}, Calc{4, 10, 21, 358970}, Calc{99, 10, 18, 1470},
                          Calc{99, 10, 19, 2940}, Calc{99, 10, 20, 48510}, Calc{99, 10, 7, 10}}) {
        automat->m_Ident.cAutomatType = c.family;
        EXPECT_EQ(automat->GetCalcValue(c.value, c.unit), c.result) << int(c.unit);
    }

    std::vector<std::uint16_t> list{1, 2};
    automat->m_Login.nUsr = 3;
    // The call replaces the list: the 1 and 2 put in beforehand are gone. Level 3 gets the short
    // list. Level 4 with sub type 4 adds more numbers and a second group starting at 11000.
    automat->GetParamPageInfoList(list);
    EXPECT_EQ(list, (std::vector<std::uint16_t>{10000, 101, 102, 103, 164, 166}));
    automat->m_Login.nUsr = 4;
    automat->m_Ident.cSubType = 4;
    automat->GetParamPageInfoList(list);
    EXPECT_EQ(list, (std::vector<std::uint16_t>{10000, 81, 82, 101, 102, 103, 164, 166, 170, 171, 11000, 981, 982}));

    EXPECT_TRUE(automat->IsLocked(0));
    EXPECT_TRUE(automat->IsLocked(1));
    EXPECT_FALSE(automat->IsLocked(2));
    EXPECT_EQ(automat->GetTabMask(), 0x3B);
    std::vector<std::uint16_t> hw;
    EXPECT_TRUE(automat->GetHWInfoParams(hw));
    EXPECT_EQ(hw, (std::vector<std::uint16_t>{101, 102, 103, 105, 107, 108}));
    CStringB text = "x";
    EXPECT_EQ(automat->GetAutomatNumber(&text), 0);
    EXPECT_EQ(text, CStringB("0x0"));
    EXPECT_EQ(automat->GetBurnerID(&text), 0);
    EXPECT_TRUE(text.isEmpty());
    // Without a link the name call returns 1, while number and burner ID still answer 0 with fixed
    // text.
    EXPECT_EQ(automat->GetAutomatName(&text), 1) << "no link, no name";

    // The file name travels with its inverted bytes. A backup starts and a restore is refused in
    // this state, and a single reply with lParam 0 follows.
    EXPECT_TRUE(automat->StartBkpRst(page.handle(), ReplyMessage, true, false, "f.bkp", InvertBytes("f.bkp"), {}));
    EXPECT_FALSE(automat->StartBkpRst(page.handle(), ReplyMessage, false, true, "f.bkp", InvertBytes("f.bkp"), {}));
    ASSERT_TRUE(processEventsUntil([&] { return page.count(ReplyMessage) == 1; }));
    EXPECT_EQ(page.of(ReplyMessage)[0].lParam, 0);
}
