// A Vut unit unloaded into a file through the device object, and the file opened offline in
// place of the unit: the same answers as the unit gave.
#include "tests/device/vut/vut_rig.h"

#include <QFile>

namespace {

using namespace vut_testing;

// Unloads a started-up unit into a tag file, opens that file offline in a second device object,
// and compares its answers with the online ones: values of each kind, the identity, the start-up
// pages, page 9, the descriptor count and the error history. Unload waits for either the reply or
// WM_ERROR. Offline builds the second object from the file path with the online login copied
// across. Further cases cover an offline write, which changes only the loaded data and not the
// file on disk. They also cover unloads refused while another runs or while the unit is not ready,
// and an offline unload that writes no file.
constexpr platform::MessageId UnloadReply = WM_BACKUPOK;

struct UnloadRig : VutRig {
    UnloadRig()
    {
        EXPECT_TRUE(StartUp(2));
        device->m_Ident.sAutomatName = "Vut 27 SIM";
        path = QString::fromStdString((folder / "unit.unl").string());
    }

    bool Unload()
    {
        device->UnloadData(path.toLocal8Bit(), page.handle(), static_cast<int>(UnloadReply));
        // Waits for whichever comes first, the reply or an error, and succeeds only on the reply.
        // A timeout in processEventsUntil also gives false.
        return processEventsUntil([&] { return page.count(UnloadReply) > 0 || page.count(WM_ERROR) > 0; })
            && page.count(UnloadReply) > 0;
    }

    // The file opened as the login dialog opens a data file offline, with its pages loaded.
    std::unique_ptr<CAutomatVut> Offline()
    {
        auto offline = std::make_unique<CAutomatVut>();
        // Init is given the file path, and the offline reads below are answered from that file.
        offline->Init(parent.handle(), frame.handle(), false, path.toLocal8Bit(), nullptr);
        // The online login is copied across, and every offline read is made under it.
        offline->m_Login = device->m_Login;
        // Offline, GetAllPages returns 0. Its progress only shows once posted messages are
        // delivered, as the page test does.
        EXPECT_EQ(offline->GetAllPages(page.handle()), 0);
        return offline;
    }

    static std::optional<CParamData> ReadFrom(CAutomatVut &device, const Recorder &window, int nParNr, int nIx)
    {
        // Counting beforehand lets the wait react only to this call's answer, even on a window
        // that already holds earlier ones.
        const std::size_t before = window.count(WM_PARAMVALUE);
        // Number and index go with their complements. A false return means nothing was started.
        if (!device.GetParamValue(window.handle(), WM_PARAMVALUE, nParNr, ~nParNr, nIx, ~nIx))
            return std::nullopt;
        if (!processEventsUntil([&] { return window.count(WM_PARAMVALUE) > before; }))
            return std::nullopt;
        // The newest WM_PARAMVALUE is this call's answer, and its value may be empty.
        return window.of(WM_PARAMVALUE).back().value;
    }

    QString path;
};

TEST(VutDeviceUnload, TheFileOpenedOfflineAnswersAsTheUnitDid)
{
    UnloadRig rig;
    ASSERT_TRUE(rig.Unload());
    // A successful unload answers with lParam 1.
    EXPECT_EQ(rig.page.of(UnloadReply).back().lParam, 1);
    // The unload reads each of pages 9 to 13 from the unit as a node, so each page leaves at least
    // one "read-node" line.
    for (int page = 9; page <= 13; ++page)
        EXPECT_FALSE(rig.WireWith("read-node " + std::to_string(page) + "/").empty()) << page;

    Recorder offlinePage;
    const std::unique_ptr<CAutomatVut> offline = rig.Offline();
    // A round trip of values of every kind: words, indexed, 32-bit, a text, history fields.
    const std::vector<std::pair<int, int>> values = {{902, 0}, {922, 1}, {953, 2}, {955, 1}, {101, 0},
                                                     {701, 0}, {705, 9}, {709, 4}, {965, 12}, {936, 0}};
    // The same number and index are read both ways, online over the link and offline from the
    // file, and only the value bytes are compared.
    for (const auto &[number, index] : values) {
        SCOPED_TRACE(::testing::Message() << number << "[" << index << "]");
        const auto online = rig.Read(number, index);
        const auto fromFile = UnloadRig::ReadFrom(*offline, offlinePage, number, index);
        ASSERT_TRUE(online && fromFile);
        EXPECT_EQ(fromFile->sValue, online->sValue);
        EXPECT_TRUE(fromFile->IsConsistent());
    }
    // The identity as the unit gave it.
    CStringB number, name;
    // GetAutomatNumber gives the same identity from the file as from the unit.
    offline->GetAutomatNumber(&number);
    rig.device->GetAutomatNumber(&name);
    EXPECT_EQ(number, name);
    // A value the user may not read stays out of the file.
    const auto hidden = UnloadRig::ReadFrom(*offline, offlinePage, 105, 0);
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(hidden->sValue.isEmpty());
}

TEST(VutDeviceUnload, OfflineThePagesTreeAndErrorHistoryComeFromTheFile)
{
    UnloadRig rig;
    // The newest error is set on both objects, here and again on the offline one below, so both
    // histories start from entry 3.
    rig.device->Status().SetValue(CAutomatStatus::NewestError, 3, static_cast<std::uint16_t>(~3));
    ASSERT_TRUE(rig.Unload());
    const std::unique_ptr<CAutomatVut> offline = rig.Offline();
    ASSERT_TRUE(testing_support::deliverPosted());
    // Offline, the start-up progress ends with wParam 0xFFFF instead of the online 0xFFFE, still
    // with lParam 8.
    EXPECT_EQ(rig.page.of(WM_ALLPGLNG).back().wParam, 0xFFFFu);
    EXPECT_EQ(rig.page.of(WM_ALLPGLNG).back().lParam, 8);
    for (int page = 1; page <= 8; ++page)
        EXPECT_EQ(offline->m_tPageData[std::size_t(page)], rig.device->m_tPageData[std::size_t(page)]) << page;
    EXPECT_EQ(offline->ParamInfos().size(), rig.device->ParamInfos().size());

    // Offline, GetPage answers page 9 from the file and fills m_tPageData[9] with the same bytes
    // the unit gives.
    EXPECT_EQ(offline->GetPage(rig.page.handle(), WM_PAGEDATA, 9), 0);
    EXPECT_EQ(offline->m_tPageData[9], ToBytes(rig.sim.unit().pageAsRead(9)));

    ASSERT_EQ(rig.device->GetErrorHistory(rig.page.handle(), WM_LOCK), 0);
    const auto online = VutRig::WaitFor(rig.page, WM_LOCK);
    offline->Status().SetValue(CAutomatStatus::NewestError, 3, static_cast<std::uint16_t>(~3));
    ASSERT_EQ(offline->GetErrorHistory(rig.page.handle(), WM_LOCK), 0);
    // The offline answer is the second WM_LOCK on the same window, hence the count of 2.
    const auto fromFile = VutRig::WaitFor(rig.page, WM_LOCK, 2);
    ASSERT_TRUE(online && online->history && fromFile && fromFile->history);
    ASSERT_EQ(fromFile->history->Values.size(), online->history->Values.size());
    for (std::size_t i = 0; i < online->history->Values.size(); ++i)
        EXPECT_EQ(fromFile->history->Values[i].sValue, online->history->Values[i].sValue) << i;
}

TEST(VutDeviceUnload, OfflineAWriteGoesIntoTheLoadedFileAndIsAnsweredFromIt)
{
    UnloadRig rig;
    ASSERT_TRUE(rig.Unload());
    const std::unique_ptr<CAutomatVut> offline = rig.Offline();
    rig.sim.clearTranscript();
    // An offline write still takes the value, number and index with their complements and answers
    // with WM_PARAMVALUE.
    ASSERT_TRUE(offline->SetParamValue(rig.page.handle(), WM_PARAMVALUE, Word(123), InvertBytes(Word(123)), 902, ~902,
                                       0, ~0, 0, 0));
    const auto answer = VutRig::WaitFor(rig.page, WM_PARAMVALUE);
    ASSERT_TRUE(answer && answer->value);
    EXPECT_EQ(answer->value->sValue, Word(123));
    Recorder other;
    // A separate window keeps this read's answer apart from the write's answer.
    EXPECT_EQ(UnloadRig::ReadFrom(*offline, other, 902, 0)->sValue, Word(123));
    // Nothing reaches the link, so the offline write and read are served from the loaded data
    // alone.
    EXPECT_TRUE(rig.WireOnce().empty());
    // The file on disk is left as the unload wrote it.
    CTagFile file(rig.path);
    CStringB onDisk;
    ASSERT_TRUE(file.GetValue("<ParameterNumber902Index0>", onDisk));
    EXPECT_EQ(onDisk, ToBytes(rig.Value(902, 0)));
}

TEST(VutDeviceUnload, AnUnloadWhileOneRunsOrOfAnUnreadyUnitIsRefusedAndTold)
{
    UnloadRig rig;
    rig.device->UnloadData(rig.path.toLocal8Bit(), rig.page.handle(), static_cast<int>(UnloadReply));
    Recorder second;
    // A second unload while the first is running is refused on its own window with WM_ERROR wParam
    // 5, and the first still completes.
    rig.device->UnloadData("other.unl", second.handle(), static_cast<int>(UnloadReply));
    ASSERT_TRUE(VutRig::WaitFor(second, WM_ERROR));
    EXPECT_EQ(second.of(WM_ERROR)[0].wParam, 5u);
    ASSERT_TRUE(VutRig::WaitFor(rig.page, UnloadReply)) << "the first one completes";

    rig.frame.status = 0;
    Recorder third;
    // A unit that is not ready gives the same wParam 5 with lParam 1, and no reply at all.
    rig.device->UnloadData(rig.path.toLocal8Bit(), third.handle(), static_cast<int>(UnloadReply));
    ASSERT_TRUE(VutRig::WaitFor(third, WM_ERROR));
    EXPECT_EQ(std::make_pair(third.of(WM_ERROR)[0].wParam, third.of(WM_ERROR)[0].lParam),
              std::make_pair(platform::WParam{5}, platform::LParam{1}));
    EXPECT_EQ(third.count(UnloadReply), 0u);
}

TEST(VutDeviceUnload, OfflineAnUnloadWritesNothingAndOfflineFunctionsAnswerAtOnce)
{
    UnloadRig rig;
    ASSERT_TRUE(rig.Unload());
    const std::unique_ptr<CAutomatVut> offline = rig.Offline();
    const QString other = QString::fromStdString((rig.folder / "other.unl").string());
    // Offline, an unload creates no file but still answers with exactly one reply once posted
    // messages are delivered.
    offline->UnloadData(other.toLocal8Bit(), rig.page.handle(), static_cast<int>(UnloadReply));
    testing_support::deliverPosted();
    EXPECT_FALSE(QFile::exists(other));
    EXPECT_EQ(rig.page.count(UnloadReply), 1u);
}

} // namespace
