#pragma once

// The triggering page on its own, as the trending page will hold it: a device object whose
// parameter tree the test writes, a main frame that answers the page's value reads by message
// as the device would, the login's online flag, the log with its message boxes answered by the
// test, and a working folder of its own for the profiles and records.

#include "pages/common/page_frame.h"
#include "pages/monitoring/triggering_dlg.h"

#include "device/automat.h"
#include "device/param_data.h"
#include "device/param_info.h"
#include "foundation/window_messages.h"
#include "tests/common/frame_double.h"
#include "tests/common/recording_log_host.h"
#include "tests/common/temporary_settings.h"
#include "tests/common/wait.h"
#include "tests/pages/monitoring/trigger_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/child_dialog.h"
#include "ui/frame_objects.h"
#include "ui/list_ctrl_cb.h"
#include "ui/main_window.h"
#include "ui/tree_ctrl_in.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace triggering_testing {

using testing_support::processEventsUntil;

// What the test's device knows of a parameter: its descriptor and current value.
struct tParam {
    std::uint8_t type = 3;
    std::uint8_t resolution = 0;
    int min = -1000;
    int max = 1000;
    int value = 0;
    // The raw bytes of a text value; empty: the encoded value.
    QByteArray raw;
};

// The frame's services as the page uses them: a read is answered by a posted WM_PARAMVALUE
// with the parameter's current value; descriptors come from the test's table.
class PageFrame : public IPageFrame {
public:
    bool GetParamValue(platform::WindowHandle caller, int nParNr, int nIndex) override
    {
        const auto found = params.find(nParNr);
        if (found == params.end())
            return false;
        auto data = std::make_unique<CParamData>();
        data->nParNr = nParNr;
        data->nParIdx = nIndex;
        data->sValue = found->second.raw.isEmpty() ? CAutomat::EncodeValue(found->second.value, found->second.type)
                                                   : CStringB(found->second.raw);
        data->MakeInverse();
        return platform::postMessage(caller, WM_PARAMVALUE, 0, 0, platform::Payload::owned(std::move(data)));
    }
    bool GetParamInfo(int nParNr, CParamInfo *info, int nIndex) override
    {
        const auto found = params.find(nParNr);
        if (found == params.end())
            return false;
        info->nParNr = nParNr;
        info->nParIdx = nIndex;
        info->cType = found->second.type;
        info->cResolution = found->second.resolution;
        info->SetMin(found->second.min);
        info->SetMax(found->second.max);
        return true;
    }
    void LockNavigation(bool, int) override {}
    bool IsLinkActivity() const override { return false; }
    std::uint8_t CurrentPhase() const override { return 255; }
    void SetLinkActivity(bool, int) override {}
    void ShowWait(const QString &text, bool show) override { waitTexts.push_back(show ? text : QString()); }
    bool IsTrendRunning() const override { return false; }
    platform::WindowHandle PageHandle(int) const override { return platform::WindowHandle::None; }
    bool IsClosing() const override { return false; }
    void ResendPassword() override {}
    void RunCommand(platform::WParam) override {}

    std::map<int, tParam> params;
    std::vector<QString> waitTexts;
};

inline CParamTree treeEntry(int number, int level, int index = 0)
{
    CParamTree e;
    e.nParNr = number;
    e.nParIdx = index;
    e.cLevel = static_cast<std::uint8_t>(level);
    e.bReadOnly = true;
    e.bIndexNode = level == 3;
    return e;
}

class TriggeringPageTest : public ::testing::Test {
protected:
    // Group 1 holds the trigger inputs 12, 20 and 30 (see the recorder's fixture), a 32-bit
    // value 7 and a value with one decimal; group 2 four parameters more.
    static constexpr int kInput = trigger_testing::kInput;
    static constexpr int kCounter = trigger_testing::kCounter;
    static constexpr int kFlags = trigger_testing::kFlags;
    static constexpr int kLong = 50;
    static constexpr int kTenths = 60;
    static constexpr int kText = 70;
    // Four elements, indexes 0 to 3.
    static constexpr int kIndexed = 44;

    TriggeringPageTest()
        : zone("UTC")
        , previousFolder(QDir::currentPath())
    {
        // The profile folder "tn" is not looked for in a working folder whose path holds it.
        do
            folder = std::make_unique<QTemporaryDir>();
        while (folder->path().toUpper().contains(QLatin1String("TN")));
        QDir::setCurrent(folder->path());
        SetMainWindow(&mainWidget, register_.handle());
        register_.family = 1;
        services.online = true;
        services.loginDialog = register_.handle();
        triggerFrame.automat->m_Ident.cAutomatType = 2;
        triggerFrame.automat->m_ParamTree = {treeEntry(1, 1),  treeEntry(kInput, 2), treeEntry(kCounter, 2),
                                             treeEntry(kFlags, 2), treeEntry(kLong, 2), treeEntry(kTenths, 2), treeEntry(kText, 2),
                                             treeEntry(2, 1),  treeEntry(kIndexed, 2, -1),
                                             treeEntry(kIndexed, 3, 0), treeEntry(kIndexed, 3, 1),
                                             treeEntry(kIndexed, 3, 2), treeEntry(kIndexed, 3, 3)};
        SetFrameAutomat(triggerFrame.automat.get());
        frame.params = {{kInput, {}},
                        {kCounter, {}},
                        {kFlags, {4, 0, 0, 0xFFFF, 5, {}}},
                        {kLong, {7, 0, 0, 99999, 100, {}}},
                        {kTenths, {3, 1, -500, 500, 200, {}}},
                        {kText, {11, 0, 0, 0, 0, QByteArray("AB\0\0", 4)}},
                        {kIndexed, {}}};
        CChildDialog::SetModalHook([this](CChildDialog &dialog) { return dialogAnswer ? dialogAnswer(dialog) : IDCANCEL; });
        page = std::make_unique<CTriggeringDlg>(nullptr, &frame, &triggerFrame, [this] { return now; });
    }
    ~TriggeringPageTest() override
    {
        page.reset();
        CChildDialog::SetModalHook({});
        SetFrameAutomat(nullptr);
        SetMainWindow(nullptr, platform::WindowHandle::None);
        QDir::setCurrent(previousFolder);
    }

    // Adds the parameters at and below the tree item as ">" does and waits for their values.
    bool Add(int number, int index = 0)
    {
        QTreeWidgetItem *item = page->Tree()->FindItem(number, index);
        if (!item)
            return false;
        page->Tree()->setCurrentItem(item);
        page->OnBnClickedAdd();
        return processEventsUntil([&] { return page->Tree()->CollectedCount() == 0; })
               && testing_support::deliverPosted();
    }
    // All elements of an indexed parameter at once.
    bool AddElements(int number) { return Add(number, -1); }
    QString Cell(int row, int column) const { return page->List()->GetItemText(row, column); }
    QStringList Column(int column) const
    {
        QStringList cells;
        for (int row = 0; row < page->List()->rowCount(); ++row)
            cells << Cell(row, column);
        return cells;
    }
    void Select(int row)
    {
        page->List()->clearSelection();
        page->List()->selectRow(row);
        page->SelectValueCell(0);
    }
    // A choice of the row's connective or event, as the in-place list leaves it.
    void Choose(int row, int column, const QString &text) { page->List()->OnEndLabelEdit(row, column, text); }
    QStringList BoxTexts() const
    {
        QStringList texts;
        for (const auto &box : boxes.boxes)
            texts << box.text;
        return texts;
    }

    testing_support::TemporarySettings settings;
    ui_testing::TimeZone zone;
    ui_testing::TestLog log;
    testing_support::RecordingLogHost boxes;
    ui_testing::FrameDouble services;
    QString previousFolder;
    std::unique_ptr<QTemporaryDir> folder;
    QWidget mainWidget;
    testing_support::FrameDouble register_;
    PageFrame frame;
    trigger_testing::TriggerFrameDouble triggerFrame;
    std::function<int(CChildDialog &)> dialogAnswer;
    double now = trigger_testing::kStart;
    std::unique_ptr<CTriggeringDlg> page;
};

} // namespace triggering_testing
