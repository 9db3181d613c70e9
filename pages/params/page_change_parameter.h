#pragma once

#include "ui/prop_page.h"

// The change-parameter page: the parameter tree, the list of chosen parameters and their saving.
// Its controls and work come with the page itself; until then the page host shows it empty.
class CPageChangeParameter : public CPropPage {
public:
    static constexpr int IDD = 4594;

    explicit CPageChangeParameter(QWidget *parent = nullptr, platform::WindowHandle parentWindow = platform::WindowHandle::None);
    ~CPageChangeParameter() override;
};
