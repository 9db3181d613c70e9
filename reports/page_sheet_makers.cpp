#include "reports/page_sheet_makers.h"

#include "pages/params/page_backup_restore.h"
#include "pages/params/page_info.h"
#include "reports/item_view_print_list.h"
#include "reports/page_sheets.h"
#include "ui/list_ctrl_cb.h"
#include "ui/stat.h"

#include <QHeaderView>

// Each page's case reads the page through its public accessors; pages without a case print
// their page frame only.

namespace {

// One list of a page under its caption; the sheet keeps the list's adapter for as long as it
// prints.
class CPageListSheet : public IPageSheet {
public:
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

} // namespace

std::unique_ptr<IPageSheet> MakePageSheet(int tab, QWidget *page)
{
    switch (tab) {
    case CPageInfo::PageIndex:
        if (auto *info = dynamic_cast<CPageInfo *>(page))
            return std::make_unique<CInfoPageSheet>(*info);
        return nullptr;
    case CPageBackupRestore::PageIndex:
        if (auto *backup = dynamic_cast<CPageBackupRestore *>(page))
            return std::make_unique<CPageListSheet>(*backup->List(), backup->BackupLabel()->text());
        return nullptr;
    default:
        return nullptr;
    }
}

std::unique_ptr<IPrintList> MakeErrorHistoryList(QWidget *infoPage)
{
    auto *info = dynamic_cast<CPageInfo *>(infoPage);
    if (!info)
        return nullptr;
    return std::make_unique<CItemViewPrintList>(*info->HistoryList(), *info->HistoryList()->horizontalHeader());
}
