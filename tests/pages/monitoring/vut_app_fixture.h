#pragma once

// The monitoring pages in the whole program against the simulated Vut unit with a test clock:
// the unit online at level 2, its parameter tree in the pages, and the program's modal dialogs
// answered by the test.

#include "tests/app/harness/app_harness.h"
#include "tests/app/harness/vut_online.h"

#include "app/dialog_sheet.h"
#include "app/main_frame.h"
#include "device/vut/automat_vut.h"
#include "foundation/message_box_style.h"
#include "link/error_handler.h"
#include "pages/monitoring/page_trending.h"
#include "pages/params/edit_choice_dlg.h"
#include "ui/child_dialog.h"
#include "ui/child_property_sheet.h"
#include "ui/list_ctrl_cb.h"
#include "ui/tree_ctrl_in.h"
#include "ui/trend.h"
#include "ui/wait_for_end.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace monitoring_testing {

// The Vut unit's load 912 and its first fuel's using mode 932 (one stage): the load stands at
// the first stage, 10002, far above its maximum of 1000.
class VutApp : public ::testing::Test {
protected:
    static constexpr int kLoad = 912;
    static constexpr int kOther = 902;
    static constexpr int kUsingModeFuel0 = 932;

    void SetUp() override
    {
        app_testing::AppHarness::Options options = app_testing::VutOnlineOptions(
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        options.unit->parameters[kUsingModeFuel0].elements[0] = {1};
        options.unit->vut.usingMode[0] = 1;
        options.unit->parameters[kLoad].elements[0] = {0x12, 0x27};
        options.modal = [this](CChildDialog &dialog) { return m_modal ? m_modal(dialog) : IDOK; };
        m_h = std::make_unique<app_testing::AppHarness>(options);
        CPageTrending::SetClock([this] { return m_now; });
        ASSERT_TRUE(m_h->start());
        ASSERT_TRUE(m_h->waitFor([&] { return m_h->loginDialog() != nullptr; }));
        m_unit = app_testing::ConnectVut(*m_h, m_parent);
        ASSERT_NE(m_unit, nullptr) << m_h->logText().toStdString();
        ASSERT_TRUE(m_unit->GetParamTree(m_h->frame().handle()));
        ASSERT_TRUE(m_h->waitFor([&] { return Page()->Tree()->FindItem(kLoad, 0) != nullptr; }));
        m_h->simulator()->clearTranscript();
    }
    void TearDown() override { CPageTrending::SetClock({}); }

    // The choice dialogs' answer: their entries are noted, the text typed and OK pressed.
    void Choose(const QString &text)
    {
        m_modal = [this, text](CChildDialog &dialog) {
            auto *choice = dynamic_cast<CEditChoiceDlg *>(&dialog);
            if (!choice)
                return IDCANCEL;
            choice->show();
            m_offered.clear();
            for (int i = 0; i < choice->Combo()->count(); ++i)
                m_offered << choice->Combo()->itemText(i);
            choice->Combo()->setEditText(text);
            QTest::mouseClick(choice->findChild<QPushButton *>(QString::number(IDOK)), Qt::LeftButton);
            choice->hide();
            return choice->result();
        };
    }

    CPageTrending *Page() { return m_h->frame().DialogSheet()->PageAs<CPageTrending>(CPageTrending::PageIndex); }
    void ShowTab(int page) { m_h->frame().DialogSheet()->Sheet()->SetCurFocus(page); }
    // The page has its operation mode: the tabs free again and the busy indicator gone.
    bool Settled()
    {
        return m_h->waitFor([&] { return !m_h->frame().m_bLocked && !m_h->frame().WaitDlg()->isVisible(); });
    }
    bool Add(int number, int rowsAfter)
    {
        CPageTrending *page = Page();
        page->Tree()->setCurrentItem(page->Tree()->FindItem(number, 0));
        page->OnBnClickedButtonAdd();
        return m_h->waitFor([&] { return page->List()->rowCount() == rowsAfter; });
    }
    std::size_t Points(int curve) { return Page()->Chart()->CurvePoints(curve).Size(); }
    int PasswordLevel() { return m_h->frame().ErrorHandler()->GetPasswordLevel(); }
    bool Called(const std::string &job)
    {
        const std::vector<std::string> calls = m_h->simulator()->callLog();
        return std::find(calls.begin(), calls.end(), job) != calls.end();
    }

    std::unique_ptr<app_testing::AppHarness> m_h;
    app_testing::ReplyCounter m_parent;
    CAutomatVut *m_unit = nullptr;
    double m_now = 1'800'000'000.0;
    std::function<int(CChildDialog &)> m_modal;
    QStringList m_offered;
};

} // namespace monitoring_testing
