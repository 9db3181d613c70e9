#pragma once

#include "ui/prop_page.h"

// The coupling page of Vut units: the fuel/air curves.
// Its controls and work come with the page itself; until then the page host shows it empty.
class CPageCoupling : public CPropPage {
public:
    static constexpr int IDD = 138;

    explicit CPageCoupling(QWidget *parent = nullptr, platform::WindowHandle parentWindow = platform::WindowHandle::None);
    ~CPageCoupling() override;
};
