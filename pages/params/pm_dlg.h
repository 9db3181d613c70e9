#pragma once

#include "ui/prop_page.h"

// The program-module page of Qen7..8 units: module actions and their history.
// Its controls and work come with the page itself; until then the page host shows it empty.
class CPMDlg : public CPropPage {
public:
    static constexpr int IDD = 370;

    explicit CPMDlg(QWidget *parent = nullptr, platform::WindowHandle parentWindow = platform::WindowHandle::None);
    ~CPMDlg() override;
};
