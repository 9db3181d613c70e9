// Unload files of the Qen families: written through the device or from the image model, and
// read back offline in place of the device.
#include "tests/device/qen/qen_rig.h"

#include "device/sequence.h"
#include "device/tag_file.h"
#include "device/unload_passwords.h"
#include "foundation/ansi_text.h"

#include <QFile>

namespace {

using namespace qen_testing;

CStringB Item(const QString &file, const char *tag)
{
    CTagFile unload;
    CStringB value;
    if (!unload.Load(file) || !unload.GetValue(tag, value))
        return "<missing>";
    return value;
}

// Unloads through the device and waits for the last value; the caller's messages.
template<class Device>
std::vector<Recorder::Got> Unload(QenRig<Device> &rig, Recorder &caller, const QString &file)
{
    rig.device->UnloadData(file.toLocal8Bit(), caller.handle(), WM_PARAMVALUEINFO);
    EXPECT_TRUE(processEventsUntil(
        [&] {
            const auto got = caller.of(WM_PARAMVALUEINFO);
            return (!got.empty() && got.back().lParam == 1) || caller.count(WM_ERROR) > 0;
        },
        std::chrono::seconds(30)));
    return caller.of(WM_PARAMVALUEINFO);
}

// The device object a login dialog creates offline from the file.
template<class Device>
std::unique_ptr<Device> Offline(QenRig<Device> &rig, const QString &file)
{
    auto device = std::make_unique<Device>();
    device->Init(rig.parent.handle(), rig.frame.handle(), false, file.toLocal8Bit(), nullptr);
    return device;
}

std::optional<CParamData> ReadOffline(CAutomat &device, Recorder &page, int nParNr, int nIx)
{
    const std::size_t before = page.count(WM_PARAMVALUE);
    if (!device.GetParamValue(page.handle(), WM_PARAMVALUE, nParNr, ~nParNr, nIx, ~nIx))
        return std::nullopt;
    if (!processEventsUntil([&] { return page.count(WM_PARAMVALUE) > before; }))
        return std::nullopt;
    return page.of(WM_PARAMVALUE).back().value;
}

class Qen78Unload : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.Start(4));
        ASSERT_TRUE(rig.device->GetParamTree(rig.page.handle()));
        file = QString::fromStdString((rig.folder / "device.unl").string());
    }
    QenRig<CAutomatQen78> rig{sim::qen78Unit()};
    Recorder backupPage;
    QString file;
};

TEST_F(Qen78Unload, ThroughTheDeviceWritesEveryPartAndEndsWithTheEndItem)
{
    rig.sim.clearTranscript();
    const auto got = Unload(rig, backupPage, file);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(backupPage.count(WM_ERROR), 0u);
    EXPECT_EQ(got.back().lParam, 1);
    for (std::size_t i = 0; i + 1 < got.size(); ++i)
        EXPECT_EQ(got[i].lParam, 0);
    EXPECT_GT(backupPage.count(WM_PAGEPROGRESS), 0u);
    // The image parts were read under exclusive mode, which has ended.
    EXPECT_EQ(rig.frame.exclusiveStarts, 1);
    EXPECT_FALSE(rig.frame.exclusive);

    CTagFile unload;
    ASSERT_TRUE(unload.Load(file));
    const CStringB text = unload.Text();
    // The items in the order they were first written.
    qsizetype at = 0;
    for (const char *tag : {"<AutomatName>", "<AutomatNumber>", "<AutomatID>", "<UserID>", "<FastData84>",
                            "<PageNumber1to11>", "<MinMaxTable>", "<PageNumber14>", "<PageNumber19>",
                            "<PageNumber20>", "<PageNumber21>", "<PageNumber22>", "<BurnerID>",
                            "<ParameterNumber701Index0>", "<ParameterNumber761Index0>", "<EndOfUnloadFile>"}) {
        const qsizetype next = text.indexOf(tag, at);
        ASSERT_GE(next, at) << tag;
        at = next;
    }
    EXPECT_EQ(Item(file, "<AutomatID>"), "4");
    EXPECT_EQ(Item(file, "<UserID>"), "4");
    EXPECT_EQ(Item(file, "<BurnerID>"), "1234AbCd");
    // The history values carry three more bytes.
    EXPECT_EQ(Item(file, "<ParameterNumber701Index2>"), Bytes({0x12, 0, 0, 0, 0}));
    // Every value read went to the caller in the order of the items.
    EXPECT_EQ(got.front().value->nParNr, 701);
    EXPECT_EQ(got.front().value->nParIdx, 0);
}

// A second unload while one runs is refused: its caller hears so, its file is not touched,
// and the first ends as if alone.
TEST_F(Qen78Unload, ASecondUnloadWhileOneRunsIsRefused)
{
    const QString second = QString::fromStdString((rig.folder / "second.unl").string());
    Recorder recordPage;
    rig.device->UnloadData(file.toLocal8Bit(), backupPage.handle(), WM_PARAMVALUEINFO);
    ASSERT_TRUE(processEventsUntil([&] { return backupPage.count(WM_PAGEPROGRESS) > 0; }));
    rig.device->UnloadData(second.toLocal8Bit(), recordPage.handle(), WM_PARAMVALUEINFO);
    ASSERT_TRUE(processEventsUntil([&] { return recordPage.count(WM_ERROR) > 0; }));
    EXPECT_EQ(recordPage.of(WM_ERROR)[0].wParam, 5u);
    EXPECT_EQ(recordPage.of(WM_ERROR)[0].lParam, 1);
    EXPECT_FALSE(QFile::exists(second));

    ASSERT_TRUE(processEventsUntil(
        [&] {
            const auto got = backupPage.of(WM_PARAMVALUEINFO);
            return (!got.empty() && got.back().lParam == 1) || backupPage.count(WM_ERROR) > 0;
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(backupPage.count(WM_ERROR), 0u);
    EXPECT_EQ(recordPage.count(WM_PARAMVALUEINFO), 0u);
    EXPECT_NE(Item(file, "<EndOfUnloadFile>"), "<missing>");
    EXPECT_EQ(Item(file, "<BurnerID>"), "1234AbCd");
}

TEST_F(Qen78Unload, ReadsBackOfflineWithTheSameValues)
{
    ASSERT_EQ(Unload(rig, backupPage, file).back().lParam, 1);
    auto offline = Offline(rig, file);
    ASSERT_EQ(offline->GetAllPages(rig.parent.handle()), 0);
    ASSERT_TRUE(processEventsUntil([&] { return rig.parent.count(WM_ALLPGLNG) >= 2; }));
    EXPECT_EQ(rig.parent.of(WM_ALLPGLNG).back().wParam, 0xFFFFu);
    EXPECT_EQ(rig.parent.of(WM_ALLPGLNG).back().lParam, 8);
    EXPECT_EQ(rig.parent.count(WM_EEPROMADDR), 0u) << "the file is complete";

    // Online and offline answers agree, whether the value came from the image, the bus or
    // the file.
    Recorder offlinePage;
    for (const auto &[number, index] : std::vector<std::pair<int, int>>{
             {701, 2}, {761, 1}, {764, 2}, {978, 5}, {961, 0}, {280, 0}, {281, 0}, {113, 0}}) {
        const auto online = rig.Read(number, index);
        const auto fromFile = ReadOffline(*offline, offlinePage, number, index);
        ASSERT_TRUE(online && fromFile) << number << "[" << index << "]";
        EXPECT_EQ(fromFile->sValue, online->sValue) << number << "[" << index << "]";
    }
    CStringB id;
    offline->GetBurnerID(&id);
    EXPECT_EQ(id, "1234AbCd");
    // An element the file does not hold reads as four zero bytes.
    EXPECT_EQ(ReadOffline(*offline, offlinePage, 3999, 0)->sValue, Bytes({0, 0, 0, 0}));
}

// The copy beside a record has its passwords masked and still stands in for the unit.
TEST_F(Qen78Unload, AFileWithItsPasswordsMaskedLoadsOfflineWithTheMaskForThePassword)
{
    // A level that reads the passwords.
    rig.device->m_Login.nUsr = 5;
    ASSERT_EQ(Unload(rig, backupPage, file).back().lParam, 1);
    ASSERT_EQ(Item(file, "<ParameterNumber41Index0>"), "Er42bd__");
    ASSERT_EQ(MaskUnloadPasswords(file), QString());
    auto offline = Offline(rig, file);
    ASSERT_EQ(offline->GetAllPages(rig.parent.handle()), 0);
    ASSERT_TRUE(processEventsUntil([&] { return rig.parent.count(WM_ALLPGLNG) >= 2; }));
    EXPECT_EQ(rig.parent.count(WM_EEPROMADDR), 0u) << "the file is complete";
    Recorder offlinePage;
    EXPECT_EQ(ReadOffline(*offline, offlinePage, 41, 0)->sValue, CStringB(8, '*'));
    for (const auto &[number, index] : std::vector<std::pair<int, int>>{{701, 2}, {761, 1}, {280, 0}, {113, 0}})
        EXPECT_EQ(ReadOffline(*offline, offlinePage, number, index)->sValue, rig.Read(number, index)->sValue)
            << number << "[" << index << "]";
}

// Offline the file stands in for the unit: a write is answered at once with its read-back, as
// the unit answers, and later reads give the written value; the file on disk stays as it was.
TEST_F(Qen78Unload, AnOfflineWriteIsAnsweredAndChangesLaterReadsButNotTheFile)
{
    ASSERT_EQ(Unload(rig, backupPage, file).back().lParam, 1);
    auto offline = Offline(rig, file);
    ASSERT_EQ(offline->GetAllPages(rig.parent.handle()), 0);
    Recorder offlinePage;
    // 281 is read from the file, 961 from the image.
    for (const auto &[number, value] : std::vector<std::pair<int, CStringB>>{{281, Bytes({0x05})},
                                                                            {961, Bytes({0x2A})}}) {
        const std::size_t before = offlinePage.count(WM_PARAMUPDATE);
        EXPECT_TRUE(offline->SetParamValue(offlinePage.handle(), WM_PARAMUPDATE, value, InvertBytes(value), number,
                                           ~number, 0, ~0, 0, ~0));
        ASSERT_TRUE(processEventsUntil([&] { return offlinePage.count(WM_PARAMUPDATE) > before; })) << number;
        const auto answer = offlinePage.of(WM_PARAMUPDATE).back().value;
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->nParNr, number);
        EXPECT_EQ(answer->nParIdx, 0);
        EXPECT_EQ(answer->sValue, value) << number;
        EXPECT_TRUE(answer->IsConsistent());
        EXPECT_EQ(ReadOffline(*offline, offlinePage, number, 0)->sValue, value) << number;
    }
    EXPECT_EQ(Item(file, "<ParameterNumber281Index0>"), Bytes({0x07}));
    EXPECT_EQ(rig.parent.count(WM_ERROR), 0u);

    // A reload takes the image from the file again; the written values stay, and without a
    // window its end goes to the parent as the end of a reload.
    ASSERT_EQ(offline->GetAllPages(platform::WindowHandle::None), 0);
    ASSERT_TRUE(processEventsUntil([&] {
        const auto loads = rig.parent.of(WM_ALLPGLNG);
        return !loads.empty() && loads.back().wParam == 0xFFFCu;
    }));
    EXPECT_EQ(rig.parent.of(WM_ALLPGLNG).back().lParam, 8);
    EXPECT_EQ(ReadOffline(*offline, offlinePage, 961, 0)->sValue, Bytes({0x2A}));
    EXPECT_EQ(ReadOffline(*offline, offlinePage, 281, 0)->sValue, Bytes({0x05}));
}

struct OfflineRefusal {
    const char *name;
    int nParNr;
    int nParNrInv;
    CStringB value;
    CStringB valueInv;
    platform::WParam text;
    friend void PrintTo(const OfflineRefusal &r, std::ostream *os) { *os << r.name; }
};

class Qen78OfflineRefusal : public Qen78Unload, public ::testing::WithParamInterface<OfflineRefusal> {};

// A value the unit would refuse is refused offline at once, through the error end with its text
// and the parameter: nothing is taken and no answer is awaited.
TEST_P(Qen78OfflineRefusal, IsRefusedAtOnceAndTakesNothing)
{
    const OfflineRefusal &r = GetParam();
    ASSERT_EQ(Unload(rig, backupPage, file).back().lParam, 1);
    auto offline = Offline(rig, file);
    ASSERT_EQ(offline->GetAllPages(rig.parent.handle()), 0);
    Recorder offlinePage;
    const CStringB before = ReadOffline(*offline, offlinePage, 46, 0)->sValue;
    const std::size_t errors = rig.parent.count(WM_ERROR);
    EXPECT_FALSE(offline->SetParamValue(offlinePage.handle(), WM_PARAMUPDATE, r.value, r.valueInv, r.nParNr,
                                        r.nParNrInv, 0, ~0, 0, ~0));
    ASSERT_TRUE(processEventsUntil([&] { return rig.parent.count(WM_ERROR) > errors; }));
    const auto error = rig.parent.of(WM_ERROR).back();
    EXPECT_EQ(error.wParam, r.text);
    EXPECT_EQ(error.lParam, offline->GetParamKey(46, 0));
    EXPECT_EQ(ReadOffline(*offline, offlinePage, 46, 0)->sValue, before);
    EXPECT_EQ(offlinePage.count(WM_PARAMUPDATE), 0u);
}

// 46 takes one byte from 105 to 195.
INSTANTIATE_TEST_SUITE_P(
    Values, Qen78OfflineRefusal,
    ::testing::Values(
        OfflineRefusal{"BelowTheRange", 46, ~46, Bytes({0x10}), Bytes({0xEF}), CSequence::TextOutOfRange},
        OfflineRefusal{"TooLong", 46, ~46, Bytes({0x80, 0x00}), Bytes({0x7F, 0xFF}), CSequence::TextOutOfRange},
        OfflineRefusal{"ValueComplementBroken", 46, ~46, Bytes({0x80}), Bytes({0x80}), CSequence::TextInverse},
        OfflineRefusal{"NumberComplementBroken", 46, 46, Bytes({0x80}), Bytes({0x7F}), CSequence::TextInverse}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Qen78Unload, FromTheModelWhenTheDeviceIsNotReady)
{
    rig.frame.status = 0;
    rig.sim.clearTranscript();
    rig.device->UnloadData(file.toLocal8Bit(), backupPage.handle(), WM_PARAMVALUEINFO);
    ASSERT_TRUE(processEventsUntil([&] { return backupPage.count(WM_PARAMVALUEINFO) > 0; }));
    const auto done = backupPage.of(WM_PARAMVALUEINFO)[0];
    EXPECT_EQ(done.wParam, 0u);
    EXPECT_EQ(done.lParam, 1);
    EXPECT_TRUE(rig.WireOnce().empty());
    EXPECT_NE(Item(file, "<PageNumber1to11>"), "<missing>");
    EXPECT_NE(Item(file, "<ParameterNumber978Index0>"), "<missing>");
    EXPECT_EQ(Item(file, "<MinMaxTable>"), "<missing>");
    EXPECT_EQ(Item(file, "<EndOfUnloadFile>"), "<missing>");

    // It loads offline, with the warning that it may be incomplete.
    rig.frame.status = 2;
    auto offline = Offline(rig, file);
    ASSERT_EQ(offline->GetAllPages(rig.parent.handle()), 0);
    ASSERT_TRUE(processEventsUntil([&] { return rig.parent.count(WM_EEPROMADDR) > 0; }));
    EXPECT_EQ(rig.parent.of(WM_EEPROMADDR)[0].wParam, 9u);
}

TEST_F(Qen78Unload, OfflineItWritesTheHeaderOnly)
{
    auto offline = std::make_unique<CAutomatQen78>();
    offline->Init(rig.parent.handle(), rig.frame.handle(), false, CStringB(), nullptr);
    offline->UnloadData(file.toLocal8Bit(), backupPage.handle(), WM_PARAMVALUEINFO);
    EXPECT_EQ(Item(file, "<AutomatID>"), "4");
    EXPECT_EQ(Item(file, "<FastData84>"), "<missing>");
}

TEST_F(Qen78Unload, ALinkThatFailsDuringTheUnloadIsReported)
{
    rig.sim.addFault(sim::namedFault("silence")->onParameter(107).always());
    rig.device->UnloadData(file.toLocal8Bit(), backupPage.handle(), WM_PARAMVALUEINFO);
    ASSERT_TRUE(processEventsUntil([&] { return backupPage.count(WM_ERROR) > 0; }, std::chrono::seconds(20)));
    EXPECT_EQ(backupPage.of(WM_ERROR)[0].wParam, 5u);
    EXPECT_EQ(backupPage.of(WM_ERROR)[0].lParam, 1);
    EXPECT_FALSE(rig.frame.exclusive);
    EXPECT_GE(rig.parent.count(WM_ERROR), 1u);
}

TEST_F(Qen78Unload, OfflineWithoutImageOrBurnerIdTheLoadFails)
{
    CTagFile bare;
    ASSERT_TRUE(bare.Load(file));
    ASSERT_TRUE(bare.SetValue("<AutomatID>", "4"));
    ASSERT_TRUE(bare.Save());
    EXPECT_EQ(Offline(rig, file)->GetAllPages(rig.parent.handle()), -7);
    ASSERT_TRUE(bare.SetValue("<BurnerID>", "12"));
    ASSERT_TRUE(bare.Save());
    EXPECT_EQ(Offline(rig, file)->GetAllPages(rig.parent.handle()), -8);
    ASSERT_TRUE(bare.SetValue("<PageNumber1to11>", Bytes({0, 0, 9, 0, 1})));
    ASSERT_TRUE(bare.Save());
    EXPECT_EQ(Offline(rig, file)->GetAllPages(rig.parent.handle()), -8) << "a damaged image is refused";
}

TEST(QenUnload, RoundTripOfTheQenFamily)
{
    QenRig<CAutomatQen> rig(sim::qenUnit());
    ASSERT_TRUE(rig.Start(4));
    ASSERT_TRUE(rig.device->GetParamTree(rig.page.handle()));
    const QString file = QString::fromStdString((rig.folder / "qen.unl").string());
    Recorder caller;
    const auto got = Unload(rig, caller, file);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().lParam, 1);
    EXPECT_EQ(Item(file, "<AutomatID>"), "1");
    EXPECT_NE(Item(file, "<FastData80>"), "<missing>");
    EXPECT_EQ(Item(file, "<EndOfUnloadFile>"), "<missing>");
    EXPECT_EQ(rig.frame.exclusiveStarts, 0) << "the Qen unload holds no exclusive mode";

    auto offline = Offline(rig, file);
    ASSERT_EQ(offline->GetAllPages(rig.parent.handle()), 0);
    Recorder offlinePage;
    for (const auto &[number, index] : std::vector<std::pair<int, int>>{{961, 0}, {280, 0}, {701, 1}, {113, 0}}) {
        const auto online = rig.Read(number, index);
        const auto fromFile = ReadOffline(*offline, offlinePage, number, index);
        ASSERT_TRUE(online && fromFile) << number;
        EXPECT_EQ(fromFile->sValue, online->sValue) << number;
    }

    // A write into an element the image holds outlasts the reload that ends a save.
    const CStringB value = Bytes({0x21});
    EXPECT_TRUE(offline->SetParamValue(offlinePage.handle(), WM_PARAMUPDATE, value, InvertBytes(value), 50, ~50, 0,
                                       ~0, 0, ~0));
    ASSERT_TRUE(processEventsUntil([&] { return offlinePage.count(WM_PARAMUPDATE) > 0; }));
    EXPECT_EQ(offlinePage.of(WM_PARAMUPDATE)[0].value->sValue, value);
    ASSERT_EQ(offline->GetAllPages(platform::WindowHandle::None), 0);
    ASSERT_TRUE(processEventsUntil([&] {
        const auto loads = rig.parent.of(WM_ALLPGLNG);
        return !loads.empty() && loads.back().wParam == 0xFFFCu;
    }));
    EXPECT_EQ(ReadOffline(*offline, offlinePage, 50, 0)->sValue, value);
}

} // namespace
