// The parameters a unit wants set before it is used: listed at start-up in number order, kept
// from being removed, and let go one by one as each is written and read back.
#include "tests/pages/params/page_fixture.h"

#include "device/qen/automat_qen78.h"

namespace {

using namespace params_testing;

// Fixture for the first-init list on a Qen78 rig: entries are posted to the page as the frame
// posts them, then the list rows, the buttons, the log and the frame's mode calls are checked.
class Qen78FirstInit : public PageTest<qen_testing::QenRig<CAutomatQen78>> {
protected:
    Qen78FirstInit()
        : PageTest(sim::qen78Unit())
    {
    }
    // A negative index still reads index 0's data from the device but keeps -1 in nParIdx, so
    // Entry(283, -1) stands for 283 at any index, which the log prints as "#283[-1]".
    CParamInfo Entry(int number, int index)
    {
        CParamInfo info;
        EXPECT_TRUE(rig.device->GetParamInfo(number, &info, index < 0 ? 0 : index));
        info.nParIdx = index;
        return info;
    }
    // Returns the page's answer to the message: 0 when it takes the list, -1 when it refuses it.
    platform::LResult Post(std::vector<CParamInfo> entries)
    {
        const auto count = static_cast<platform::LParam>(entries.size());
        // The lParam carries the entry count, and the vector is moved into an owned payload, so
        // the caller's entries are gone after the call.
        const platform::LResult result =
            platform::sendMessage(page->handle(), WM_FIRSTINIT, 0, count,
                                  platform::Payload::owned(std::make_unique<std::vector<CParamInfo>>(std::move(entries))));
        // Waits for the reads the page starts for the listed entries, so the rows hold values
        // before the test checks them.
        EXPECT_TRUE(Settled());
        return result;
    }
    bool Enabled(int id)
    {
        // Controls are found by object name, which is their numeric id; a missing control counts
        // as disabled.
        QWidget *control = page->findChild<QWidget *>(QString::number(id));
        return control && control->isEnabled();
    }
    std::vector<int> Listed()
    {
        std::vector<int> numbers;
        // Parameter numbers of the rows, top to bottom.
        for (int row = 0; row < page->List()->rowCount(); ++row)
            numbers.push_back(page->GetParamInfo(row, page->List())->nParNr);
        return numbers;
    }
};

TEST_F(Qen78FirstInit, AreListedInNumberOrderAndCannotBeRemoved)
{
    EXPECT_EQ(Post({Entry(283, -1), Entry(280, 0)}), 0);
    // Posted as 283 then 280, but listed in number order.
    EXPECT_EQ(Listed(), (std::vector<int>{280, 283}));
    EXPECT_FALSE(Enabled(CPageChangeParameter::IDC_REMALL));
    EXPECT_FALSE(Enabled(CPageChangeParameter::IDC_TREE));
    Select(280);
    EXPECT_FALSE(Enabled(CPageChangeParameter::IDC_DEL));
    // Clicking delete and remove-all anyway must leave both rows.
    page->OnBnClickedBtDel();
    page->OnBnClickedBtRemall();
    EXPECT_EQ(Listed(), (std::vector<int>{280, 283}));
}

TEST_F(Qen78FirstInit, EachIsLetGoWhenWrittenAndTheLastReturnsToNormalMode)
{
    ASSERT_EQ(Post({Entry(283, -1), Entry(280, 0)}), 0);
    Slide(280, 450);
    ASSERT_TRUE(Save());
    ASSERT_NE(page->FirstInitList(), nullptr);
    ASSERT_EQ(page->FirstInitList()->size(), 1U);
    EXPECT_EQ(page->FirstInitList()->front().nParNr, 283);
    // Writing 280[0] lets go only the entry for 280, leaving one.
    EXPECT_TRUE(log.contains("Ersteinstell. Removing #280[0] Left:1"));
    // While entries remain, the frame is not asked to change its error mode.
    EXPECT_TRUE(frame->errorModes.empty());
    Select(280);
    EXPECT_TRUE(Enabled(CPageChangeParameter::IDC_DEL)) << "written, it may go";

    Slide(283, 77);
    ASSERT_TRUE(Save());
    EXPECT_EQ(page->FirstInitList(), nullptr);
    EXPECT_TRUE(log.contains("Ersteinstell. Removing #283[-1] Left:0"));
    // Once the last entry goes, the list pointer is null and the error mode and page mode are each
    // set to 0 exactly once.
    EXPECT_EQ(frame->errorModes, std::vector<int>{0});
    EXPECT_EQ(frame->pageModes, std::vector<int>{0});
    ASSERT_TRUE(processEventsUntil([&] { return !frame->infoPage.seen.empty(); }));
    // The info page, tab 0 of the frame double, is sent WM_LOCK.
    EXPECT_EQ(frame->infoPage.seen[0].id, WM_LOCK);
}

// An entry of every index is let go by the first write of any of its indexes, once.
TEST_F(Qen78FirstInit, AnEntryOfEveryIndexGoesWithTheFirstWrite)
{
    ASSERT_EQ(Post({Entry(280, -1), Entry(283, 0)}), 0);
    Slide(280, 5);
    ASSERT_TRUE(Save());
    ASSERT_NE(page->FirstInitList(), nullptr);
    EXPECT_EQ(page->FirstInitList()->size(), 1U);
    Slide(280, 6);
    // A second write of 280 removes nothing more: 283's entry stays.
    ASSERT_TRUE(Save());
    ASSERT_NE(page->FirstInitList(), nullptr);
    EXPECT_EQ(page->FirstInitList()->size(), 1U);
}

TEST_F(Qen78FirstInit, AUserBelowTheWriteLevelIsRefused)
{
    // User level 1 is below the level the page needs, so the post is refused with one message box
    // and no rows.
    frame->configuration.SetUser(1);
    EXPECT_EQ(Post({Entry(283, 0), Entry(280, 0)}), -1);
    ASSERT_EQ(boxes.boxes.size(), 1U);
    EXPECT_EQ(boxes.boxes[0].text,
              QStringLiteral("Error2301: You have not enough priviledge to update first-init parameters!"));
    EXPECT_TRUE(Listed().empty());
}

TEST_F(Qen78FirstInit, AParameterTheTreeDoesNotHoldStaysInTheList)
{
    CParamInfo unknown = Entry(283, 0);
    // 9999 is not in the tree: it gets no row but both entries stay in the first-init list.
    unknown.nParNr = 9999;
    EXPECT_EQ(Post({unknown, Entry(280, 0)}), 0);
    EXPECT_EQ(Listed(), std::vector<int>{280});
    ASSERT_NE(page->FirstInitList(), nullptr);
    EXPECT_EQ(page->FirstInitList()->size(), 2U);
}

} // namespace
