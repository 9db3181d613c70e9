/*
 * The "Change step LOAD" dialog and its test for stepped operation. Both use stageInfo, which
 * reads the parameter's available fuels from its CParamInfo, and the current fuel and each fuel's
 * stage count from the device's status store. FillChoices offers "0" and "P0" only when the
 * parameter's minimum allows them, always offers "P1", and offers "P2" and "P3" only when the
 * stage count allows them. It selects the caller's text only when all stages are offered.
 */
#include "pages/params/edit_st_load.h"

#include "device/automat.h"
#include "device/param_info.h"
#include "device/vut/automat_status.h"
#include "foundation/translation.h"
#include "ui/frame_objects.h"

#include <QComboBox>

namespace {

enum class Fuels { None, Fuel0, Fuel1, Both };

// The stage count and the fuels of the parameter, by the device's status store; none without a
// device or status store.
struct tStageInfo {
    Fuels fuels = Fuels::None;
    std::uint16_t fuel = 0;
    std::uint16_t stages0 = 0;
    std::uint16_t stages1 = 0;
    bool known = false;
};

tStageInfo stageInfo(int nParNr, CParamInfo *infoOut)
{
    tStageInfo s;
    const std::shared_ptr<CAutomat> automat = FrameAutomat();
    if (!automat)
        return s;
    CParamInfo info;
    automat->GetParamInfo(nParNr, &info, 0);
    const bool fuel0 = (info.cAvail & CParamInfo::AvailFuel0) != 0;
    const bool fuel1 = (info.cAvail & CParamInfo::AvailFuel1) != 0;
    // Both flags give Both, one flag gives that fuel, and neither flag gives None.
    s.fuels = fuel0 && fuel1 ? Fuels::Both : fuel0 ? Fuels::Fuel0 : fuel1 ? Fuels::Fuel1 : Fuels::None;
    // Without a status store, known stays false and all stage counts stay 0.
    if (CAutomatStatus *status = automat->m_pCouplData) {
        s.fuel = status->GetValue(CAutomatStatus::CurrentFuel);
        s.stages0 = status->GetValue(CAutomatStatus::CurveTypeFuel0);
        s.stages1 = status->GetValue(CAutomatStatus::CurveTypeFuel1);
        s.known = true;
    }
    // The info is copied out only when a device exists; otherwise the caller's default CParamInfo
    // stays as it was.
    if (infoOut)
        *infoOut = info;
    return s;
}

} // namespace

CEditStLoad::CEditStLoad(QWidget *parent)
    : CEditChoiceDlg(IDD, QStringLiteral("Change step LOAD"), parent)
{
}

CEditStLoad::~CEditStLoad() = default;

bool CEditStLoad::IsStepMode(int nParNr)
{
    const tStageInfo s = stageInfo(nParNr, nullptr);
    if (!s.known)
        return false;
    switch (s.fuels) {
    case Fuels::Fuel0:
        return s.stages0 > 0;
    case Fuels::Both:
        // A parameter available for both fuels never counts as stepped here.
        return false;
    case Fuels::Fuel1:
        return s.stages1 != 0;
    case Fuels::None:
        break;
    }
    // A parameter with no fuel flag follows the current fuel: fuel 0 uses the fuel-0 stage count,
    // and any other fuel uses the fuel-1 count.
    return s.fuel == 0 ? s.stages0 > 0 : s.stages1 != 0;
}

void CEditStLoad::FillChoices()
{
    QComboBox *combo = Combo();
    combo->clear();
    CParamInfo info;
    const tStageInfo s = stageInfo(m_nParNr, &info);
    int stages = 0;
    switch (s.fuels) {
    case Fuels::Fuel0:
        stages = s.stages0;
        break;
    case Fuels::Fuel1:
    case Fuels::Both:
        stages = s.stages1;
        break;
    case Fuels::None:
        // This uses the same current-fuel choice as IsStepMode. The Both case above uses the
        // fuel-1 count.
        stages = s.fuel == 0 ? s.stages0 : s.stages1;
        break;
    }
    // A broken minimum is reported (which ends the program); the stages below P1 stay out.
    if (IsInverse(info.nMin, info.nMinInv)) {
        // "0" and "P0" are offered only when the minimum is valid and below 2000.
        if (info.nMin < 2000) {
            combo->addItem(QStringLiteral("0"), 0);
            combo->addItem(TranslateString(QStringLiteral("P0")), StageP0);
        }
    } else {
        info.GetMin();
    }
    combo->addItem(TranslateString(QStringLiteral("P1")), StageP1);
    // A count of 1 gives P1 only, and a count of 2 gives P1 and P2. Every other count, including
    // 0, gives P1 through P3.
    if (stages != 1)
        combo->addItem(TranslateString(QStringLiteral("P2")), StageP2);
    if (stages != 1 && stages != 2) {
        combo->addItem(TranslateString(QStringLiteral("P3")), StageP3);
        // The caller's text is selected by exact, case-sensitive match, and only when a current
        // value is set.
        if (m_nCurrentValue >= 0)
            combo->setCurrentIndex(combo->findText(m_sText, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    } else {
        combo->setCurrentIndex(-1);
    }
    // With no entry selected, the caller's text stays in the edit field, so OK can still find an
    // entry by it.
    if (combo->currentIndex() < 0)
        combo->setEditText(m_sText);
}
