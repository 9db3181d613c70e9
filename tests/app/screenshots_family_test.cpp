// For each family the simulator offers: the program logged in through its own dialog, each tab
// of the main window at the window's smallest size once its data are in, and the settings sheet's
// pages. For a person to look at (tools/screenshots.sh): without TORVA_SCREENSHOTS the run is
// skipped, as the pages' own tests hold what it shows.
#include "tests/app/login_startup.h"

#include "app/dialog_sheet.h"
#include "app/main_frame.h"
#include "device/param_info.h"
#include "foundation/configuration.h"
#include "pages/coupling/page_coupling.h"
#include "pages/monitoring/page_status.h"
#include "pages/monitoring/page_trending.h"
#include "pages/params/page_backup_restore.h"
#include "pages/params/page_change_parameter.h"
#include "pages/params/page_info.h"
#include "pages/params/pm_dlg.h"
#include "tests/sim/unit_fixtures.h"
#include "ui/child_property_sheet.h"
#include "ui/list_ctrl_cb.h"
#include "ui/settings_sheet.h"
#include "ui/tree_ctrl_in.h"
#include "ui/tree_item_data.h"
#include "ui/trend.h"

#include <QLineEdit>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using app_testing::LoginStartup;

struct FamilyShots {
    const char *family;
    sim::UnitModel (*unit)();
    int level;
    bool vut;
    // A Qad unit's line is no adapter's.
    bool adapter;
    const char *end;
};

// The first leaves of the tree, depth first: parameters (or their indexes) to choose.
std::vector<QTreeWidgetItem *> leaves(QTreeWidget &tree, std::size_t count)
{
    std::vector<QTreeWidgetItem *> found;
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) {
        if (found.size() >= count)
            return;
        if (item->childCount() == 0)
            found.push_back(item);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        walk(tree.topLevelItem(i));
    return found;
}

// Whether every parameter row of the list has its value.
bool valuesIn(const CListCtrlCB &list, int valueColumn)
{
    for (int r = 0; r < list.rowCount(); ++r)
        if (list.GetItemText(r, valueColumn).isEmpty())
            return false;
    return list.rowCount() > 0;
}

class ScreenshotsOfAFamily : public ::testing::TestWithParam<FamilyShots> {};

TEST_P(ScreenshotsOfAFamily, EveryTabWithItsDataAndTheSettingsPages)
{
    if (qEnvironmentVariableIsEmpty("TORVA_SCREENSHOTS"))
        GTEST_SKIP() << "only for screenshots";
    const FamilyShots &c = GetParam();
    app_testing::AppHarness::Options options;
    options.adapter = c.adapter;
    LoginStartup run(c.unit(), options);
    ASSERT_TRUE(run.started) << run.h->logText().toStdString();
    run.Connect(c.level, c.level >= 2 ? app_testing::unitPassword(c.level, c.vut) : QString());
    ASSERT_TRUE(run.Ended(c.end)) << run.h->logText().toStdString();
    app_testing::AppHarness &h = *run.h;
    CMainFrame &frame = run.frame();
    ASSERT_TRUE(h.waitFor([&] { return frame.m_bDataReady; }));
    frame.resize(frame.minimumSize());
    h.settle();
    CDialogSheet &host = *frame.DialogSheet();
    CChildPropertySheet &sheet = *frame.Sheet();
    // A tab opens once the start-up has ended and the page before has let go of the navigation
    // (the status page holds it through its first reads); a tab the unit has not stays shut.
    const auto show = [&](int tab) {
        if (!h.waitFor([&] { return sheet.IsTabEnabled(tab); }, 10s))
            return false;
        sheet.SetCurFocus(tab);
        h.settle();
        return sheet.GetActiveIndex() == tab;
    };
    const QString family = QString::fromLatin1(c.family);

    if (show(CPageInfo::PageIndex)) {
        CPageInfo &info = *host.PageAs<CPageInfo>(CPageInfo::PageIndex);
        // A group's title row keeps its value cell empty.
        h.waitFor([&] { return info.ReadQueue().empty() && valuesIn(*info.ParamList(), 1); }, 20s);
        h.waitFor([&] { return info.HistoryList()->rowCount() > 0; }, 20s);
        h.visit(&frame, family + QStringLiteral("-info"));
    }
    if (show(CPageChangeParameter::PageIndex)) {
        CPageChangeParameter &page = *host.PageAs<CPageChangeParameter>(CPageChangeParameter::PageIndex);
        for (QTreeWidgetItem *item : leaves(*page.Tree(), 4)) {
            page.Tree()->setCurrentItem(item);
            page.OnBnClickedBtAdd();
            h.waitFor([&] { return !page.IsReading(); });
        }
        EXPECT_GT(page.List()->rowCount(), 0);
        h.visit(&frame, family + QStringLiteral("-parameters"));
    }
    if (show(CPageStatus::PageIndex)) {
        CPageStatus &status = *host.PageAs<CPageStatus>(CPageStatus::PageIndex);
        h.waitFor([&] { return !status.Records().empty() && status.ReadQueue().empty(); }, 30s);
        h.visit(&frame, family + QStringLiteral("-status"));
    }
    if (show(CPageTrending::PageIndex)) {
        CPageTrending &trending = *host.PageAs<CPageTrending>(CPageTrending::PageIndex);
        // Two live values (the operating values from 900 up), as a technician trends them; a row
        // comes with its value.
        std::vector<QTreeWidgetItem *> live;
        for (QTreeWidgetItem *item : leaves(*trending.Tree(), 1000)) {
            const tTreeItemData *record = CTreeCtrlIn::GetItemData(item);
            CParamInfo info;
            if (record && record->nParNr >= 900 && frame.GetParamInfo(record->nParNr, &info, record->nParIdx)
                && info.cType != 11)
                live.push_back(item);
        }
        for (QTreeWidgetItem *item : live) {
            const int rows = trending.List()->rowCount();
            if (rows >= 2)
                break;
            trending.Tree()->setCurrentItem(item);
            trending.OnBnClickedButtonAdd();
            h.waitFor([&] { return trending.List()->rowCount() > rows; }, 3s);
        }
        h.settle();
        if (trending.List()->rowCount() > 0 && h.click(&trending, CPageTrending::IDC_START)) {
            h.waitFor([&] { return trending.Chart()->CurvePoints(1).Size() >= 8; }, 30s);
            h.visit(&frame, family + QStringLiteral("-trending"));
            h.click(&trending, CPageTrending::IDC_START);
            h.waitFor([&] { return !trending.IsProbing() && !trending.IsTrendRunning() && !trending.IsUnloadRunning(); });
        }
        h.visit(&frame, family + QStringLiteral("-trending-stopped"));
    }
    if (show(CPageBackupRestore::PageIndex)) {
        CPageBackupRestore &backup = *host.PageAs<CPageBackupRestore>(CPageBackupRestore::PageIndex);
        if (h.click(&backup, CPageBackupRestore::IDC_BACKUP))
            h.waitFor([&] { return !frame.m_bLinkActivity && backup.Operation() == 0 && backup.List()->rowCount() > 0; },
                      120s);
        h.visit(&frame, family + QStringLiteral("-backup"));
    }
    if (show(CPMDlg::PageIndex)) {
        CPMDlg &module = *host.PageAs<CPMDlg>(CPMDlg::PageIndex);
        // Once the module's state and the unit's ASN have been read.
        const auto filled = [&](int id) {
            const auto *field = module.findChild<QLineEdit *>(QString::number(id));
            return field && !field->text().isEmpty();
        };
        h.waitFor([&] { return filled(CPMDlg::IDC_STATUS) && filled(CPMDlg::IDC_ASN); }, 20s);
        h.visit(&frame, family + QStringLiteral("-program-module"));
    }
    if (show(CPageCoupling::PageIndex)) {
        CPageCoupling &coupling = *host.PageAs<CPageCoupling>(CPageCoupling::PageIndex);
        h.waitFor([&] { return coupling.List()->rowCount() > 0 && coupling.Chart()->CurvePoints(1).Size() > 0; }, 30s);
        h.visit(&frame, family + QStringLiteral("-coupling"));
    }

    CSettingsSheet settings(*frame.Configuration(), &frame);
    settings.show();
    h.settle();
    for (int tab = CSettingsSheet::TabLanguage; tab <= CSettingsSheet::TabEmail; ++tab) {
        settings.Sheet()->SetCurFocus(tab);
        h.settle();
        h.visit(&settings, family + QStringLiteral("-settings-%1").arg(tab));
    }
    settings.hide();
}

INSTANTIATE_TEST_SUITE_P(
    Families, ScreenshotsOfAFamily,
    ::testing::Values(FamilyShots{"Qen78", sim::qen78Unit, 2, false, true, "Startup process ended Ok."},
                      FamilyShots{"Qen", sim::qenUnit, 3, false, true, "Startup process ended."},
                      FamilyShots{"Vut", [] { return sim::vutUnit(); }, 2, true, true, "Startup process ended Ok."},
                      FamilyShots{"Qad", [] { return sim::qadUnit(); }, 0, false, false, "CMainFrame::OnDataReady"}),
    [](const auto &info) { return std::string(info.param.family); });

} // namespace
