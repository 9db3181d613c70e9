#pragma once

#include "ui/prop_page.h"

// The backup and restore page: the backup files of the unit and their restore.
// Its controls and work come with the page itself; until then the page host shows it empty.
class CPageBackupRestore : public CPropPage {
public:
    static constexpr int IDD = 137;

    explicit CPageBackupRestore(QWidget *parent = nullptr, platform::WindowHandle parentWindow = platform::WindowHandle::None);
    ~CPageBackupRestore() override;
};
