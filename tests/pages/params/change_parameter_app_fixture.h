#pragma once

// The change-parameter page in the whole program against a simulated unit, logged in through the
// program's own login dialog, and the user's steps on it.

#include "pages/params/page_change_parameter.h"
#include "tests/app/harness/app_harness.h"

#include "app/dialog_sheet.h"
#include "app/login_dlg.h"
#include "app/main_frame.h"
#include "foundation/message_box_style.h"
#include "tests/sim/device_secrets.h"
#include "tests/sim/unit_fixtures.h"
#include "ui/child_dialog.h"
#include "ui/child_property_sheet.h"
#include "ui/list_ctrl_cb.h"
#include "ui/slider.h"
#include "ui/tree_ctrl_in.h"
#include "ui/wait_for_end.h"

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace params_app_testing {

// Adds the parameter as ">" on its tree item does and waits until its row has its value.
inline bool AddToList(app_testing::AppHarness &h, CPageChangeParameter *page, int number, int index = 0)
{
    QTreeWidgetItem *item = page->Tree()->FindItem(number, index);
    if (!item)
        return false;
    page->Tree()->setCurrentItem(item);
    page->OnBnClickedBtAdd();
    return h.waitFor([&] { return page->FindListRow(number, index, page->List()) >= 0 && !page->IsReading(); });
}

class ChangeParameterLoginApp : public ::testing::Test {
protected:
    // The unit, the level the user logs in at, and whether the passwords are a Vut unit's.
    ChangeParameterLoginApp(sim::UnitModel unit, int level, bool vut)
        : m_unit(std::move(unit))
        , m_level(level)
        , m_vut(vut)
    {
    }

    void SetUp() override
    {
        app_testing::AppHarness::Options options;
        options.unit = m_unit;
        options.realLogin = true;
        options.modal = [this](CChildDialog &dialog) { return m_modal ? m_modal(dialog) : IDOK; };
        QString name = QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name());
        options.runName = name.replace(u'/', u'-');
        m_h = std::make_unique<app_testing::AppHarness>(options);
        ASSERT_TRUE(m_h->start());
        ASSERT_TRUE(m_h->waitFor([&] { return Login() && Login()->isVisible(); }));
    }

    CLoginDlg *Login() { return m_h->realLoginDialog(); }
    CMainFrame &Frame() { return m_h->frame(); }
    CPageChangeParameter *Page() { return Frame().DialogSheet()->PageAs<CPageChangeParameter>(1); }
    int Row(int number, int index = 0) { return Page()->FindListRow(number, index, Page()->List()); }
    int State(int number)
    {
        return CPropPage::GetBaseState(Page()->GetCellState(Row(number), CPageChangeParameter::ColumnRequested));
    }
    QString Cell(int number, int column) { return Page()->List()->GetItemText(Row(number), column).trimmed(); }
    // The frame's busy indicator is up.
    bool Busy() { return Frame().WaitDlg() && Frame().WaitDlg()->isVisible(); }
    // The page takes clicks and nothing of a save is left.
    bool Free()
    {
        return Page()->IsReady() && !Page()->IsReading() && Page()->PendingWrites() == 0 && !Busy()
            && !Frame().m_bLocked;
    }

    // The user logs in at the level and shows the page with its tree.
    bool Connect()
    {
        auto *users = Login()->findChild<QComboBox *>(QString::number(CLoginDlg::IDC_USER));
        const int index = users->findData(m_level);
        users->setCurrentIndex(index);
        emit users->activated(index);
        const sim::DeviceSecrets &secrets = sim::fixtureSecrets();
        const std::string password = (m_vut ? secrets.vutPasswords : secrets.passwords).at(m_level);
        if (!app_testing::AppHarness::enterPassword(Login(), CLoginDlg::IDC_PASSWORD, QString::fromStdString(password)))
            return false;
        m_h->click(Login(), IDOK);
        if (!m_h->waitFor([&] { return m_h->logContains(QStringLiteral("Startup process ended")) && Frame().m_bDataReady; }))
            return false;
        Frame().DialogSheet()->Sheet()->SetCurFocus(CPageChangeParameter::PageIndex);
        return m_h->waitFor([&] {
            const QTreeWidgetItem *root = Page()->Tree()->topLevelItem(0);
            return Page()->isVisible() && root && root->childCount() > 0 && Free();
        });
    }
    bool Add(int number, int index = 0) { return AddToList(*m_h, Page(), number, index); }
    // The user picks the row and moves the slider to the value.
    bool Slide(int number, int value)
    {
        CPageChangeParameter *page = Page();
        page->List()->clearSelection();
        page->List()->selectRow(Row(number));
        page->SelectRow(0);
        if (!page->Slider()->isEnabled())
            return false;
        page->Slider()->SetValue(value);
        page->UpdateCellFromSlider();
        return State(number) == CPageChangeParameter::Changed;
    }
    // The unit's writes and reads of the parameter since the transcript was cleared.
    std::vector<std::string> WireOf(int number)
    {
        const std::string write = "write " + std::to_string(number) + "[";
        const std::string read = "read " + std::to_string(number) + "[";
        std::vector<std::string> calls;
        for (const std::string &call : m_h->simulator()->callLog())
            if (call.starts_with(write) || call.starts_with(read))
                calls.push_back(call);
        return calls;
    }

    sim::UnitModel m_unit;
    int m_level;
    bool m_vut;
    // The user's answer to the program's modal dialogs; OK without one.
    std::function<int(CChildDialog &)> m_modal;
    std::unique_ptr<app_testing::AppHarness> m_h;
};

} // namespace params_app_testing
