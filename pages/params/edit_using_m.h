#pragma once

#include "pages/params/edit_choice_dlg.h"

#include <cstdint>

class CPropPage;

// "Change Using Mode": the using modes the device allows for the fuel of the using-mode
// parameter, by the enumeration of the parameter's description.
class CEditUsingM : public CEditChoiceDlg {
    Q_OBJECT

public:
    static constexpr int IDD = 450;

    explicit CEditUsingM(QWidget *parent = nullptr);
    ~CEditUsingM() override;

    // The page whose enumeration lookup fills the combo box.
    CPropPage *m_pOwner = nullptr;
    std::uint16_t m_nParNr = 0;

protected:
    void FillChoices() override;
};
