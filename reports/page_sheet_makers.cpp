#include "reports/page_sheet_makers.h"

#include "pages/params/page_backup_restore.h"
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

} // namespace

std::unique_ptr<IPageSheet> MakePageSheet(int tab, QWidget *page)
{
    switch (tab) {
    case CPageBackupRestore::PageIndex:
        if (auto *backup = dynamic_cast<CPageBackupRestore *>(page))
            return std::make_unique<CPageListSheet>(*backup->List(), backup->BackupLabel()->text());
        return nullptr;
    default:
        return nullptr;
    }
}

std::unique_ptr<IPrintList> MakeErrorHistoryList(QWidget *)
{
    return nullptr;
}
