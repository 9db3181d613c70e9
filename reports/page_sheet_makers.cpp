#include "reports/page_sheet_makers.h"

// The pages of the page host are still empty pages of their class: none has lists to print
// yet. Each page's issue adds its case here, reading the page through its public accessors.

std::unique_ptr<IPageSheet> MakePageSheet(int, QWidget *)
{
    return nullptr;
}

std::unique_ptr<IPrintList> MakeErrorHistoryList(QWidget *)
{
    return nullptr;
}
