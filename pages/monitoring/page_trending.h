#pragma once

#include "ui/prop_page.h"

// The trending page: the trend chart, its record files and the triggering.
// Its controls and work come with the page itself; until then the page host shows it empty.
class CPageTrending : public CPropPage {
public:
    static constexpr int IDD = 135;

    explicit CPageTrending(QWidget *parent = nullptr, platform::WindowHandle parentWindow = platform::WindowHandle::None);
    ~CPageTrending() override;
};
