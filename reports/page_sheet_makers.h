#pragma once

#include "reports/print_list.h"
#include "reports/print_view.h"

#include <memory>

class QWidget;

// What the pages of the page host print. Each page's own sheet is made here from the page
// widget when a print starts, with the lists, labels and chart the page shows then.

// The sheet of the page of a tab (0..6); null for a page that has no sheet of its own yet,
// which prints its page frame only.
std::unique_ptr<IPageSheet> MakePageSheet(int tab, QWidget *page);
// The information page's error-history list as a report prints it; null when there is none.
std::unique_ptr<IPrintList> MakeErrorHistoryList(QWidget *infoPage);
