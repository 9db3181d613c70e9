/*
 * Builds the change-parameter page over a started rig whose device object talks to the simulated
 * unit. PageFrameDouble stands in for the main frame and DialogAnswers answers every modal dialog.
 * SetUp starts the rig at the login level, waits for the parameter tree, and only then creates the
 * frame double and the page; TearDown drops the page before the frame's device pointer is cleared.
 * The helpers drive the page as its controls would (Add, Select, Slide, Save) and wait on the
 * event loop until the page, the rig and the unit are idle. Writes and WireOf filter the rig's
 * transcript of bus calls.
 */
#pragma once

// The change-parameter page against a real device object on the link to the simulated unit,
// with a double of the main frame's services that forwards to that device as the program's
// frame does and notes what the page asks of the frame.

#include "pages/params/change_par_info_dlg.h"
#include "pages/params/page_change_parameter.h"
#include "pages/params/param_page_frame.h"

#include "device/device_state.h"
#include "device/param_info.h"
#include "foundation/configuration.h"
#include "foundation/window_messages.h"
#include "ui/frame_objects.h"
#include "ui/list_ctrl_cb.h"
#include "ui/tree_ctrl_in.h"
#include "ui/slider.h"
#include "ui/tree_item_data.h"

#include "tests/common/qt_printers.h"
#include "tests/common/recording_log_host.h"
#include "tests/device/qen/qen_rig.h"
#include "tests/ui/ui_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace params_testing {

using testing_support::processEventsUntil;

class PageFrameDouble : public IParamPageFrame {
public:
    // The device is shared with a no-op deleter, so the rig keeps ownership and deletes it.
    PageFrameDouble(platform::WindowHandle frame, CAutomat *automat)
        : m_frame(frame)
        , m_automat(automat, [](CAutomat *) {})
    {
    }

    platform::WindowHandle Handle() const override { return m_frame; }
    std::shared_ptr<CAutomat> Automat() const override { return m_automat; }
    CConfiguration *Configuration() const override { return const_cast<CConfiguration *>(&configuration); }

    bool GetParamInfo(int nParNr, CParamInfo *info, int nIx) override
    {
        return m_automat && m_automat->GetParamInfo(nParNr, info, nIx);
    }
    bool GetParamValue(platform::WindowHandle caller, int nParNr, int nIx) override
    {
        ++reads;
        // Number and index go out each with its bitwise complement, and the answer comes back to
        // caller as WM_PARAMVALUE.
        return m_automat && m_automat->GetParamValue(caller, WM_PARAMVALUE, nParNr, ~nParNr, nIx, ~nIx);
    }
    bool SetParamValue(platform::WindowHandle caller, const CStringB &value, const CStringB &valueInv, int nParNr,
                       int nParNrInv, int nIx, int nIxInv, int warm, int warmInv) override
    {
        // Noted before refuseWrites is checked, so a refused write still shows in handedOver while
        // nothing reaches the wire.
        handedOver.push_back({nParNr, nIx, value, warm});
        if (refuseWrites)
            return false;
        return m_automat
            && m_automat->SetParamValue(caller, WM_PARAMUPDATE, value, valueInv, nParNr, nParNrInv, nIx, nIxInv, warm,
                                        warmInv);
    }
    // Batch writes and the lock are always refused.
    bool SetParamValues(platform::WindowHandle, const std::vector<CParamData> &) override { return false; }

    bool StartLock(int) override { return false; }
    void LockNavigation(bool lock, int page) override { locks.emplace_back(lock, page); }
    void EnableLoginMenu(bool) override {}

    bool IsLinkActivity() const override { return linkActivity; }
    bool IsLoginOnline() const override { return true; }
    std::uint8_t CurrentPhase() const override { return 100; }
    bool IsTrendRunning() const override { return trendRunning; }
    void SetLinkActivity(bool on, int) override { linkActivity = on; }
    bool IsClosing() const override { return false; }
    void ResendPassword() override {}
    void RunCommand(platform::WParam) override {}

    // Hiding the wait text records an empty string, so an empty last entry means the text was
    // taken down.
    void ShowWait(const QString &text, bool show) override { waitTexts.push_back(show ? text : QString()); }
    void SetErrorMode(int mode) override { errorModes.push_back(mode); }
    void SetPageMode(int mode) override { pageModes.push_back(mode); }
    platform::WindowHandle PageHandle(int tab) const override
    {
        // Only tab 0 has a window, the recorder infoPage; every other tab gives None.
        return tab == 0 ? infoPage.handle() : platform::WindowHandle::None;
    }

    struct Write {
        int nParNr;
        int nIx;
        CStringB value;
        int warm;
    };

    CConfiguration configuration;
    bool linkActivity = false;
    bool trendRunning = false;
    bool refuseWrites = false;
    int reads = 0;
    std::vector<Write> handedOver;
    std::vector<std::pair<bool, int>> locks;
    std::vector<QString> waitTexts;
    std::vector<int> errorModes;
    std::vector<int> pageModes;
    ui_testing::MessageRecorder infoPage;

private:
    platform::WindowHandle m_frame;
    std::shared_ptr<CAutomat> m_automat;
};

// Answers every modal dialog at once: the test's answer for the dialog, OK when it has none.
class DialogAnswers {
public:
    using Answer = std::function<int(CChildDialog &)>;
    DialogAnswers()
    {
        // Replaces any hook set before; the hook is process-wide, hence the destructor clears it
        // and copying is deleted.
        CChildDialog::SetModalHook([this](CChildDialog &dialog) {
            shown.push_back(dialog.TemplateId());
            if (auto *changes = dynamic_cast<CChangeParInfoDlg *>(&dialog))
                confirmed = changes->m_aRows;
            return answer ? answer(dialog) : IDOK;
        });
    }
    ~DialogAnswers() { CChildDialog::SetModalHook({}); }
    DialogAnswers(const DialogAnswers &) = delete;
    DialogAnswers &operator=(const DialogAnswers &) = delete;

    Answer answer;
    std::vector<int> shown;
    std::vector<tChangedParam> confirmed;
};

// A logged-in unit on its rig (a bus rig of the family's device object), its parameter tree, and
// the page over it.
template<class Rig>
class PageTest : public ::testing::Test {
protected:
    explicit PageTest(sim::UnitModel unit)
        : rig(std::move(unit))
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(rig.Start(level));
        ASSERT_TRUE(rig.device->GetParamTree(rig.parent.handle()));
        // The device answers the tree request asynchronously; the page needs the tree to find
        // items.
        ASSERT_TRUE(processEventsUntil([&] { return rig.parent.count(WM_PARAMTREE) > 0; }));
        // As the login gives it.
        rig.device->m_Ident.cAutomatType = device_state::AutomatCode(rig.frame.family);
        SetFrameAutomat(rig.device.get());
        frame = std::make_unique<PageFrameDouble>(rig.frame.handle(), rig.device.get());
        frame->configuration.SetUser(level);
        // Created only after the frame double and its user level exist, since the page reads them
        // from the frame.
        page = std::make_unique<CPageChangeParameter>(nullptr, platform::WindowHandle::None, frame.get());
        // The second time is the save time-out: a write with no answer ends the save after it (one
        // test shortens it to 100 ms).
        page->SetTimes({std::chrono::milliseconds(50), std::chrono::milliseconds(3000)});
        // Cleared so each test's transcript starts after the set-up's reads.
        rig.sim.clearTranscript();
    }
    void TearDown() override
    {
        // The page goes first, while the frame double and the device it points to still exist.
        page.reset();
        SetFrameAutomat(nullptr);
    }

    // Adds the parameters below the tree item as ">" does and waits until their values are in.
    bool Add(int number, int index = 0)
    {
        QTreeWidgetItem *item = page->Tree()->FindItem(number, index);
        // No click when the number and index are not in the tree.
        if (!item)
            return false;
        page->Tree()->setCurrentItem(item);
        page->OnBnClickedBtAdd();
        return Settled();
    }
    bool Settled()
    {
        // Idle means no read in progress and no tree items still being collected for adding.
        return processEventsUntil([&] { return !page->IsReading() && page->Tree()->CollectedCount() == 0; });
    }
    int Row(int number, int index = 0) { return page->FindListRow(number, index, page->List()); }
    tTreeItemData *Record(int number, int index = 0) { return page->GetParamInfo(Row(number, index), page->List()); }
    int State(int number, int index = 0)
    {
        return CPropPage::GetBaseState(page->GetCellState(Row(number, index), CPageChangeParameter::ColumnRequested));
    }
    QString Requested(int number, int index = 0)
    {
        return page->List()->GetItemText(Row(number, index), CPageChangeParameter::ColumnRequested);
    }
    void Select(int number, int index = 0)
    {
        page->List()->clearSelection();
        page->List()->selectRow(Row(number, index));
        page->SelectRow(0);
    }
    // Sets the requested value as the slider does.
    void Slide(int number, int value, int index = 0)
    {
        Select(number, index);
        page->Slider()->SetValue(value);
        // Pushes the slider's value into the requested cell, as moving the slider does.
        page->UpdateCellFromSlider();
    }
    // Saves and waits until every answer is in and the page is idle again.
    bool Save()
    {
        page->OnBnClickedCbtnSave();
        // False when the wait times out; otherwise no write is pending, the rig holds no exclusive
        // access, no key is pending at the broker and the unit has no write open.
        return processEventsUntil([&] {
            return page->PendingWrites() == 0 && !rig.frame.exclusive && rig.broker->PendingKeys().empty()
                && !rig.sim.unit().state.writeOpen;
        });
    }
    std::vector<std::string> Writes() const
    {
        std::vector<std::string> calls;
        for (const std::string &call : rig.Wire())
            if (call.rfind("write ", 0) == 0)
                calls.push_back(call);
        return calls;
    }
    std::vector<std::string> WireOf(int number) const
    {
        std::vector<std::string> calls;
        // The "[" right after the number keeps WireOf(28) from taking the calls of 283.
        const std::string write = "write " + std::to_string(number) + "[";
        const std::string read = "read " + std::to_string(number) + "[";
        for (const std::string &call : rig.Wire())
            if (call.rfind(write, 0) == 0 || call.rfind(read, 0) == 0)
                calls.push_back(call);
        return calls;
    }

    // The access level the user logs in at.
    int level = 2;
    ui_testing::TestLog log;
    testing_support::RecordingLogHost boxes;
    DialogAnswers dialogs;
    // Declared before frame and page, so it is destroyed after both.
    Rig rig;
    std::unique_ptr<PageFrameDouble> frame;
    std::unique_ptr<CPageChangeParameter> page;
};

} // namespace params_testing
