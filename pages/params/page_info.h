#pragma once

#include "ui/prop_page.h"

// The information page: the unit's identity, a parameter list and the error history.
// Its controls and work come with the page itself; until then the page host shows it empty.
class CPageInfo : public CPropPage {
public:
    static constexpr int IDD = 131;

    explicit CPageInfo(QWidget *parent = nullptr, platform::WindowHandle parentWindow = platform::WindowHandle::None);
    ~CPageInfo() override;
};
