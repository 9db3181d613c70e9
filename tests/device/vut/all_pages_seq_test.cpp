// The Vut all-pages read, for the start-up and for an unload, end to end through the link
// against the simulated unit.

#include "device/tag_file.h"
#include "device/vut/all_pages_seq_vut.h"
#include "foundation/ansi_text.h"

#include "tests/device/vut/vut_rig.h"

namespace {

using namespace vut_testing;

// Drives CAllPgSeqVut against the simulated unit through PagesRig, whose transcript lists each
// link request as text such as "read-node 1/1 +2 2". Constructed with false, the sequence is the
// start-up read: it posts WM_ALLPGLNG progress to the parent, ends with wParam 0xFFFE, and fills
// the device's m_tPageData and m_PageDir. Constructed with true, it is an unload: the device's
// unload file, caller and reply message are set first, the pages the start-up read holds are not
// read again, and the page is answered with UnloadReply. Injected faults check that a failed
// directory, page or link posts WM_ERROR and no end message.
constexpr platform::MessageId UnloadReply = WM_PARAMVALUE;

struct PagesRig : VutRig {
    using VutRig::VutRig;

    // The start-up read; true once its end message came.
    bool ReadStartUpPages()
    {
        auto *seq = new CAllPgSeqVut(device.get(), false);
        // Start answers 0 once the sequence has begun; any other value fails the read without
        // waiting.
        if (seq->Start(parent.handle(), 8) != 0)
            return false;
        // The wait also ends on the first WM_ERROR, so a failing read returns false early instead
        // of waiting for an end message.
        return processEventsUntil([&] {
            for (const auto &g : parent.of(WM_ALLPGLNG))
                if (g.wParam == 0xFFFE)
                    return true;
            return parent.count(WM_ERROR) > 0;
        }) && parent.count(WM_ERROR) == 0;
    }
    std::vector<platform::LParam> Progress() const
    {
        std::vector<platform::LParam> lParams;
        for (const auto &g : parent.of(WM_ALLPGLNG))
            lParams.push_back(g.lParam);
        return lParams;
    }
    // An unload as the device object runs it, into a file of the rig's folder.
    QString StartUnload(int lastPage)
    {
        const QString file = QString::fromStdString(folder) + "/unit.unl";
        // The unload is written to m_sUnloadFile and answered to m_hUnloadCaller with the
        // m_nUnloadArg message, so all three are set before Start.
        device->m_sUnloadFile = WideToAnsi(file);
        device->m_hUnloadCaller = page.handle();
        device->m_nUnloadArg = UnloadReply;
        auto *seq = new CAllPgSeqVut(device.get(), true);
        EXPECT_EQ(seq->Start(page.handle(), lastPage), 0);
        return file;
    }
};

TEST(VutAllPages, TheStartUpReadTakesThePagesThatDescribeTheUnit)
{
    PagesRig rig;
    ASSERT_TRUE(rig.ReadStartUpPages());
    const auto wire = rig.WireOnce();
    ASSERT_GE(wire.size(), 3u);
    // The directory is node 1: first two bytes at offset 2, then the 28 bytes it reports, read
    // from offset 0.
    EXPECT_EQ(wire[0], "read-node 1/1 +2 2") << "the directory's length first";
    EXPECT_EQ(wire[1], "read-node 1/1 +0 28");
    EXPECT_EQ(rig.WireWith("read-node 2/").size(), 3u) << "500 bytes in three chunks";
    EXPECT_TRUE(rig.WireWith("read-node 4/").empty()) << "an empty page takes no request";
    EXPECT_TRUE(rig.WireWith("read-node 9/").empty()) << "nothing beyond page 8";

    const sim::UnitModel unit = rig.sim.unit();
    ASSERT_EQ(rig.device->m_tPageData.size(), 9u);
    for (int page = 1; page <= 8; ++page)
        EXPECT_EQ(rig.device->m_tPageData[std::size_t(page)], ToBytes(unit.pageAsRead(page))) << page;
    // There is one entry per two directory bytes: 28 bytes give 14 entries, and the 12 bytes of
    // the next test give 6.
    ASSERT_EQ(rig.device->m_PageDir.size(), 14u);
    EXPECT_EQ(rig.device->m_PageDir[1], 28);
    EXPECT_EQ(rig.device->m_PageDir[2], 500);

    const auto progress = rig.Progress();
    ASSERT_GE(progress.size(), 5u);
    // The high byte follows the page: 1, then 2 three times, then 3. The low byte steps through
    // page 2's three chunks as 1, 2 and 0.
    EXPECT_EQ(std::vector<platform::LParam>(progress.begin(), progress.begin() + 5),
              (std::vector<platform::LParam>{1 * 256, 2 * 256 + 1, 2 * 256 + 2, 2 * 256, 3 * 256}));
    EXPECT_EQ(rig.WireWith("read-node 1/").size(), 2u) << "the directory is read once";
    EXPECT_EQ(rig.parent.of(WM_ALLPGLNG).back().lParam, 8) << "the last page read";
    // With the pages held, the parameter table builds and reference 1 maps to parameter 911.
    EXPECT_TRUE(rig.device->GenerateParamInfo());
    EXPECT_EQ(rig.device->GetParaNrRef(1), 911);
}

TEST(VutAllPages, ADirectoryOfFewerPagesEndsTheReadAtItsLastPage)
{
    sim::UnitModel unit = sim::vutUnit();
    // Removing pages 6 to 13 and shrinking the directory to 12 bytes leaves six entries, so the
    // read stops at page 5 although Start asked for 8.
    for (int page = 6; page <= 13; ++page)
        unit.vut.pageLengths.erase(page);
    unit.vut.pageLengths[1] = 2 * 6;
    PagesRig rig(unit);
    ASSERT_TRUE(rig.ReadStartUpPages());
    EXPECT_EQ(rig.device->m_PageDir.size(), 6u);
    EXPECT_EQ(rig.parent.of(WM_ALLPGLNG).back().lParam, 5);
    EXPECT_TRUE(rig.WireWith("read-node 6/").empty());
}

TEST(VutAllPages, AnUnloadReadsThePagesAfterThemAndHandsOverToTheUnload)
{
    PagesRig rig;
    rig.LogInAt(4);
    ASSERT_TRUE(rig.ReadStartUpPages());
    ASSERT_TRUE(rig.device->GenerateParamInfo());
    // Clearing the transcript here leaves only the unload's requests on the wire.
    rig.sim.clearTranscript();
    const QString file = rig.StartUnload(13);
    const auto done = VutRig::WaitFor(rig.page, UnloadReply);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->lParam, 1);
    EXPECT_TRUE(rig.WireWith("read-node 8/").empty()) << "the start-up pages are held";
    for (int page = 9; page <= 13; ++page)
        EXPECT_FALSE(rig.WireWith("read-node " + std::to_string(page) + "/").empty()) << page;

    CTagFile unload(file);
    CStringB text;
    // The unload file holds each page read as a VutPageNumber item and parameter values as
    // ParameterNumber items, here 953 at index 2.
    ASSERT_TRUE(unload.GetValue("<VutPageNumber9>", text));
    EXPECT_EQ(text, ToBytes(rig.sim.unit().pageAsRead(9)));
    ASSERT_TRUE(unload.GetValue("<ParameterNumber953Index2>", text));
    EXPECT_EQ(text, Word(30));
}

TEST(VutAllPages, APageThatCannotBeReadFailsTheStartUpRead)
{
    PagesRig rig;
    rig.sim.addFault(sim::namedFault("refused-error-bit")->onPage(5).always());
    auto *seq = new CAllPgSeqVut(rig.device.get(), false);
    ASSERT_EQ(seq->Start(rig.parent.handle(), 8), 0);
    ASSERT_TRUE(processEventsUntil([&] { return rig.HasError(5); }));
    // A refused page posts both error codes, 5 and 65129, to the caller.
    EXPECT_TRUE(rig.HasError(65129));
    for (const auto &g : rig.parent.of(WM_ALLPGLNG))
        EXPECT_NE(g.wParam, 0xFFFEu) << "no end message";
    // Page 5 is either never reached in the table or left empty, so a failed page is not stored
    // half filled.
    EXPECT_TRUE(rig.device->m_tPageData.size() <= 5 || rig.device->m_tPageData[5].isEmpty()) << "no page with holes";
}

// Wherever the read fails, the directory included and also when the link itself goes, the
// caller hears it and no end message passes the pages off as read.
TEST(VutAllPages, AFailureAnywhereFailsTheStartUpRead)
{
    struct Case {
        const char *what;
        sim::Fault fault;
    };
    // after(1) lets the first request on page 1, the directory's length, pass and fails the ones
    // that follow; port-vanish drops the link at page 3.
    const Case cases[] = {
        {"directory length", sim::namedFault("refused-error-bit")->onPage(1).always()},
        {"directory", sim::namedFault("refused-error-bit")->onPage(1).after(1).always()},
        {"silent directory", sim::namedFault("silence")->onPage(1).after(1).always()},
        {"port gone", sim::namedFault("port-vanish")->onPage(3)},
    };
    for (const Case &c : cases) {
        PagesRig rig;
        rig.sim.addFault(c.fault);
        auto *seq = new CAllPgSeqVut(rig.device.get(), false);
        ASSERT_EQ(seq->Start(rig.parent.handle(), 8), 0) << c.what;
        ASSERT_TRUE(rig.HasError(5)) << c.what << ": the caller is told";
        ASSERT_TRUE(testing_support::deliverPosted());
        for (const auto &g : rig.parent.of(WM_ALLPGLNG))
            EXPECT_NE(g.wParam, 0xFFFEu) << c.what << ": no end message";
    }
}

TEST(VutAllPages, APageThatCannotBeReadFailsTheUnloadAndWritesNothing)
{
    PagesRig rig;
    ASSERT_TRUE(rig.ReadStartUpPages());
    rig.sim.addFault(sim::namedFault("refused-error-bit")->onPage(11).always());
    const QString file = rig.StartUnload(13);
    ASSERT_TRUE(VutRig::WaitFor(rig.page, WM_ERROR));
    EXPECT_EQ(rig.page.of(WM_ERROR).front().wParam, 5u);
    EXPECT_EQ(rig.page.count(UnloadReply), 0u);
    EXPECT_FALSE(QFile::exists(file) && QFile(file).size() > 0);
}

TEST(VutAllPages, ADirectoryWithoutPagesIsReported)
{
    sim::UnitModel unit = sim::vutUnit();
    // A directory holding only its own two-byte entry names no page: the read posts 65130 after
    // the length request alone.
    unit.vut.pageLengths = {{1, 2}};
    PagesRig rig(unit);
    auto *seq = new CAllPgSeqVut(rig.device.get(), false);
    ASSERT_EQ(seq->Start(rig.parent.handle(), 8), 0);
    ASSERT_TRUE(processEventsUntil([&] { return rig.HasError(65130); }));
    EXPECT_EQ(rig.WireOnce(), std::vector<std::string>{"read-node 1/1 +2 2"});
}

} // namespace
