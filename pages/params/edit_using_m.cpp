/*
 * Fills the using-mode combo box. It reads the allowed-mode mask of the parameter's fuel from the
 * device's status store, then leaves the entries to the owner page's FillEnumCombo. Without a
 * device or status store, the mask is 0.
 */
#include "pages/params/edit_using_m.h"

#include "device/automat.h"
#include "device/vut/automat_status.h"
#include "ui/frame_objects.h"
#include "ui/prop_page.h"

#include <QComboBox>

namespace {

// Status words of the allowed-mode masks: low and high word, for the using-mode parameter of
// fuel 0 and of fuel 1.
constexpr int kMaskFuel0Low = 22;
constexpr int kMaskFuel0High = 23;
constexpr int kMaskFuel1Low = 24;
constexpr int kMaskFuel1High = 25;
constexpr int kRefUsingModeFuel0 = 32;

} // namespace

CEditUsingM::CEditUsingM(QWidget *parent)
    : CEditChoiceDlg(IDD, QStringLiteral("Change Using Mode"), parent)
{
}

CEditUsingM::~CEditUsingM() = default;

void CEditUsingM::FillChoices()
{
    const std::shared_ptr<CAutomat> automat = FrameAutomat();
    int mask = 0;
    if (automat && automat->m_pCouplData) {
        CAutomatStatus &status = *automat->m_pCouplData;
        // The parameter counts as fuel 0 only when it equals the device's reference number 32; any
        // other parameter uses fuel 1's mask words.
        const bool fuel0 = m_nParNr == automat->GetParaNrRef(kRefUsingModeFuel0);
        const std::uint16_t high = status.GetValue(fuel0 ? kMaskFuel0High : kMaskFuel1High);
        const std::uint16_t low = status.GetValue(fuel0 ? kMaskFuel0Low : kMaskFuel1Low);
        // The high word goes above the low word: high 0x0001 and low 0x0002 give 0x00010002.
        mask = static_cast<int>((static_cast<std::uint32_t>(high) << 16) | low);
    }
    // Without an owner page, the combo box is left empty.
    if (m_pOwner)
        m_pOwner->FillEnumCombo(Combo(), m_nParNr, mask, m_nCurrentValue);
    else
        Combo()->clear();
}
