#include "pages/params/page_backup_restore.h"

CPageBackupRestore::CPageBackupRestore(QWidget *parent, platform::WindowHandle parentWindow)
    : CPropPage(IDD, parent, parentWindow)
{
}

CPageBackupRestore::~CPageBackupRestore() = default;
