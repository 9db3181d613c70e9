/*
 * Builds a printable sheet for the page widget shown on a given tab. Each sheet class wraps the
 * page's lists in CItemViewPrintList adapters and hands them, with captions and texts read from
 * the page, to a shared sheet type that does the printing. The adapters are members declared
 * before the sheet, so they exist when the sheet takes them and outlive its use. Pages with a
 * matching tab but the wrong widget type, and unknown tabs, give no sheet.
 */
#include "reports/page_sheet_makers.h"

#include "foundation/translation.h"
#include "pages/coupling/page_coupling.h"
#include "pages/monitoring/page_status.h"
#include "pages/monitoring/page_trending.h"
#include "pages/params/page_backup_restore.h"
#include "pages/params/page_change_parameter.h"
#include "pages/params/page_info.h"
#include "pages/params/pm_dlg.h"
#include "reports/item_view_print_list.h"
#include "reports/page_sheets.h"
#include "ui/edi.h"
#include "ui/list_ctrl_cb.h"
#include "ui/stat.h"

#include <QHeaderView>

#include <array>

// Each page's case reads the page through its public accessors; pages without a case print
// their page frame only.

namespace {

// One list of a page under its caption; the sheet keeps the list's adapter for as long as it
// prints.
class CPageListSheet : public IPageSheet {
public:
    // m_list is declared before m_sheet, so the adapter exists when the sheet is given it.
    CPageListSheet(QTableWidget &list, const QString &caption)
        : m_list(list, *list.horizontalHeader())
        , m_sheet(m_list, caption)
    {
    }
    void Print(CPrintView &view, CPrintDC &dc, const PrintInfo &info) override { m_sheet.Print(view, dc, info); }

private:
    CItemViewPrintList m_list;
    CListSheet m_sheet;
};

// The information page: its parameter list and its error history, each under its label.
class CInfoPageSheet : public IPageSheet {
public:
    // Both captions are copied from the labels when the sheet is made.
    explicit CInfoPageSheet(CPageInfo &page)
        : m_params(*page.ParamList(), *page.ParamList()->horizontalHeader())
        , m_history(*page.HistoryList(), *page.HistoryList()->horizontalHeader())
        , m_sheet({{&m_params, page.ParamLabel()->text()}, {&m_history, page.HistoryLabel()->text()}})
    {
    }
    void Print(CPrintView &view, CPrintDC &dc, const PrintInfo &info) override { m_sheet.Print(view, dc, info); }

private:
    CItemViewPrintList m_params;
    CItemViewPrintList m_history;
    CSectionsSheet m_sheet;
};

// The status page's state, input and output lists, each under its group box's caption and
// without the lamp column.
class CStatusSheet : public IPageSheet {
public:
    // m_lists is declared before m_sheet, so section() can take addresses of adapters that are
    // already built.
    explicit CStatusSheet(CPageStatus &page)
        : m_lists{adapter(page, status_rows::StateList), adapter(page, status_rows::InputList),
                  adapter(page, status_rows::OutputList)}
        , m_sheet({section(page, status_rows::StateList), section(page, status_rows::InputList),
                   section(page, status_rows::OutputList)})
    {
    }
    void Print(CPrintView &view, CPrintDC &dc, const PrintInfo &info) override { m_sheet.Print(view, dc, info); }

private:
    static constexpr int LampColumn = 2;

    // The adapter is returned by value into the array, so it refers to the page's list, not to any
    // temporary.
    static CItemViewPrintList adapter(CPageStatus &page, status_rows::List which)
    {
        CListCtrlCB &list = *page.StatusList(which);
        return CItemViewPrintList(list, *list.horizontalHeader());
    }
    // Takes the caption of the page's list and the address of the array element for the same list,
    // with LampColumn as the lamp column.
    CSectionsSheet::Section section(CPageStatus &page, status_rows::List which)
    {
        return {&m_lists[which], page.ListCaption(which), true, LampColumn};
    }

    std::array<CItemViewPrintList, status_rows::ListCount> m_lists;
    CSectionsSheet m_sheet;
};

// The coupling page: its points, the live values it shows and its chart.
class CCouplingPageSheet : public IPageSheet {
public:
    // data() is called with m_points, which is constructed first by member order.
    explicit CCouplingPageSheet(CPageCoupling &page)
        : m_points(*page.List(), *page.List()->horizontalHeader())
        , m_sheet(data(page, m_points))
    {
    }
    void Print(CPrintView &view, CPrintDC &dc, const PrintInfo &info) override { m_sheet.Print(view, dc, info); }

private:
    // Gathers the page's chart, texts and the points adapter once, when the sheet is made.
    static CouplingSheetData data(CPageCoupling &page, IPrintList &points)
    {
        CouplingSheetData d;
        d.points = &points;
        d.chart = page.Chart();
        d.mode = page.FuelLegText();
        d.air = page.LiveText(CPageCoupling::IDC_AIR);
        d.fuel = page.LiveText(CPageCoupling::IDC_FUEL);
        d.load = page.LiveText(CPageCoupling::IDC_LOAD);
        d.phase = page.LiveText(CPageCoupling::IDC_PHASE);
        // A page without a VSD gives an empty VSD text.
        d.vsd = page.HasVsd() ? page.LiveText(CPageCoupling::IDC_VSD) : QString();
        d.state = page.LiveText(CPageCoupling::IDC_STATUS);
        return d;
    }

    CItemViewPrintList m_points;
    CCouplingSheet m_sheet;
};

// The program-module page's action history: the page's state on the first page, then the
// actions under the label above the list.
class CPMPageSheet : public IPageSheet {
public:
    // The label above the list becomes the list's caption; the status label and box texts are
    // copied for the first page.
    explicit CPMPageSheet(CPMDlg &page)
        : m_actions(*page.List(), page.ListLabel()->text())
        , m_sheet(m_actions, page.StatusLabel()->text(), page.Box(CPMDlg::IDC_STATUS)->text())
    {
    }
    void Print(CPrintView &view, CPrintDC &dc, const PrintInfo &info) override { m_sheet.Print(view, dc, info); }

private:
    // The list's caption is the label the user sees above it.
    class CaptionedList : public CItemViewPrintList {
    public:
        CaptionedList(QTableWidget &list, QString caption)
            : CItemViewPrintList(list, *list.horizontalHeader())
            , m_caption(std::move(caption))
        {
        }
        // Overrides the view's window title, which CItemViewPrintList would print, with the
        // label's text.
        QString WindowText() const override { return m_caption; }

    private:
        QString m_caption;
    };

    // Declared before m_sheet, since the sheet is built on it.
    CaptionedList m_actions;
    CProgramModuleSheet m_sheet;
};

} // namespace

// The tab number chooses the case and dynamic_cast confirms the widget type; a mismatch gives null
// rather than a wrong sheet.
std::unique_ptr<IPageSheet> MakePageSheet(int tab, QWidget *page)
{
    switch (tab) {
    case CPageInfo::PageIndex:
        if (auto *info = dynamic_cast<CPageInfo *>(page))
            return std::make_unique<CInfoPageSheet>(*info);
        return nullptr;
    case CPageChangeParameter::PageIndex:
        if (auto *parameters = dynamic_cast<CPageChangeParameter *>(page))
            return std::make_unique<CPageListSheet>(*parameters->List(), TranslateString(QStringLiteral("Parameters")));
        return nullptr;
    case CPageCoupling::PageIndex:
        if (auto *coupling = dynamic_cast<CPageCoupling *>(page))
            return std::make_unique<CCouplingPageSheet>(*coupling);
        return nullptr;
    case CPageStatus::PageIndex:
        if (auto *status = dynamic_cast<CPageStatus *>(page))
            return std::make_unique<CStatusSheet>(*status);
        return nullptr;
    case CPageTrending::PageIndex:
        if (auto *trending = dynamic_cast<CPageTrending *>(page))
            return std::make_unique<CTrendingSheet>(*trending->Chart());
        return nullptr;
    case CPageBackupRestore::PageIndex:
        if (auto *backup = dynamic_cast<CPageBackupRestore *>(page))
            return std::make_unique<CPageListSheet>(*backup->List(), backup->BackupLabel()->text());
        return nullptr;
    case CPMDlg::PageIndex:
        if (auto *module = dynamic_cast<CPMDlg *>(page))
            return std::make_unique<CPMPageSheet>(*module);
        return nullptr;
    default:
        return nullptr;
    }
}

// Gives the information page's error-history list as a printable list, or null for any other
// widget. The adapter refers to the page's list, so the page must outlive it.
std::unique_ptr<IPrintList> MakeErrorHistoryList(QWidget *infoPage)
{
    auto *info = dynamic_cast<CPageInfo *>(infoPage);
    if (!info)
        return nullptr;
    return std::make_unique<CItemViewPrintList>(*info->HistoryList(), *info->HistoryList()->horizontalHeader());
}
