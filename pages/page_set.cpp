/*
 * Turns a tab number into a new page widget. Each number from 0 to 6 builds one page class,
 * passing the same parent and parent window, and any other number gives null.
 */
#include "pages/page_set.h"

#include "pages/coupling/page_coupling.h"
#include "pages/monitoring/page_status.h"
#include "pages/monitoring/page_trending.h"
#include "pages/params/page_backup_restore.h"
#include "pages/params/page_change_parameter.h"
#include "pages/params/page_info.h"
#include "pages/params/pm_dlg.h"

QWidget *MakePage(int tab, QWidget *parent, platform::WindowHandle parentWindow)
{
    switch (tab) {
    case 0:
        return new CPageInfo(parent, parentWindow);
    case 1:
        return new CPageChangeParameter(parent, parentWindow);
    case 2:
        return new CPageCoupling(parent, parentWindow);
    case 3:
        return new CPageStatus(parent, parentWindow);
    case 4:
        return new CPageTrending(parent, parentWindow);
    case 5:
        return new CPageBackupRestore(parent, parentWindow);
    case 6:
        return new CPMDlg(parent, parentWindow);
    // Any number outside 0 to 6, negative ones included, creates nothing and returns null.
    default:
        return nullptr;
    }
}
