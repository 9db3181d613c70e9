#pragma once

#include "ui/prop_page.h"

// The status page: states, inputs and outputs of the unit.
// Its controls and work come with the page itself; until then the page host shows it empty.
class CPageStatus : public CPropPage {
public:
    static constexpr int IDD = 134;

    explicit CPageStatus(QWidget *parent = nullptr, platform::WindowHandle parentWindow = platform::WindowHandle::None);
    ~CPageStatus() override;
};
