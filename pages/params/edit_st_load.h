#pragma once

#include "pages/params/edit_choice_dlg.h"

// "Change step LOAD": the load stage of a fuel in stepped operation ("0", "P0" to "P3"), as far
// as the fuel's stage count and the parameter's minimum allow.
class CEditStLoad : public CEditChoiceDlg {
    Q_OBJECT

public:
    static constexpr int IDD = 467;
    // Item data of the stages.
    static constexpr int StageP0 = 10001;
    static constexpr int StageP1 = 10002;
    static constexpr int StageP2 = 10005;
    static constexpr int StageP3 = 10008;

    explicit CEditStLoad(QWidget *parent = nullptr);
    ~CEditStLoad() override;

    int m_nParNr = 0;

    // Whether the parameter's fuel runs in stepped operation, by the current device's status.
    bool IsStepMode() const { return IsStepMode(m_nParNr); }
    static bool IsStepMode(int nParNr);

protected:
    void FillChoices() override;
};
