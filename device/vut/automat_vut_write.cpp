// The write side of a Vut device object: parameter values, the passwords of the access
// levels, the device functions, the operating-mode reset and the parameter-access unlock.
#include "device/vut/automat_vut.h"

#include "device/vut/write_param_seq_vut.h"
#include "foundation/ansi_text.h"
#include "foundation/window_messages.h"
#include "link/seq_log.h"
#include "platform/message_window.h"


namespace {

// Control id for SetParamValue's writes.
constexpr int WriteControlId = 15;
// Control id for SavePassword's writes.
constexpr int PasswordControlId = 31;
// A password travels as seven characters, filled up with '_'.
constexpr int PasswordCharacters = 7;
constexpr char PasswordFill = '_';

} // namespace

bool CAutomatVut::SetParamValue(Window window, MessageId msg, const CStringB &value, const CStringB &valueInv,
                                int nParNr, int nParNrInv, int nIx, int nIxInv, int, int)
{
    // Same rule as GetParamValue: index 0 with complement 0 is taken as index 0 with complement
    // -1.
    if (nIx == 0 && nIxInv == 0)
        nIxInv = -1;
    if (!m_bModeOnline) {
        // Offline the loaded file stands in for the unit, in memory only.
        if (!m_UnloadFile.SetValue(ParameterTag(nParNr, nIx), value)) {
            LogLine("SetParamValue", __LINE__, "Value not kept: " + WideToAnsi(m_UnloadFile.LastError()));
            return false;
        }
        // The caller is answered through OnValueReady, which reads back offline the item just set.
        OnValueReady(nullptr, msg, 0, CStringB(), CStringB(), window, nParNr, nIx);
        return true;
    }
    if (IsCloseRequest() || !IsDeviceConnected())
        return false;
    return (new CWParamSeqVut(this, WriteControlId))
               ->Start(window, msg, nParNr, nParNrInv, nIx, nIxInv, value, valueInv, false, false)
        == 0;
}

// Results: -1 closing, -2 broken level pair, -4 unknown level or a level above the user's own, -3
// wrong length, -5 disconnected or the write did not start. Levels 2, 3 and 4 map to parameters
// 41, 42 and 43 with lengths 4, 5 and 6.
int CAutomatVut::SavePassword(Window window, MessageId msg, std::uint16_t level, std::uint16_t levelInv,
                              const CStringB &password, const CStringB &passwordInv)
{
    if (IsCloseRequest())
        return -1;
    if (!IsInverse(level, levelInv))
        return -2;
    int number = 0;
    int length = 0;
    switch (level) {
    case 2: number = 41; length = 4; break;
    case 3: number = 42; length = 5; break;
    case 4: number = 43; length = 6; break;
    default: return -4;
    }
    // Nobody sets the password of a level above his own.
    if (level > m_Login.nUsr) {
        LogLine("SavePassword", __LINE__,
                hul::Format("Password of level %d refused for a user of level %d.", level, m_Login.nUsr));
        return -4;
    }
    if (password.size() != length)
        return -3;
    // Example: level 3 and "abcde" give "abcde__". The complement is padded with the complement of
    // '_' so the pair still agrees.
    const CStringB padded = password + CStringB(PasswordCharacters - length, PasswordFill);
    const CStringB paddedInv = passwordInv + CStringB(PasswordCharacters - length, static_cast<char>(~PasswordFill));
    if (!IsDeviceConnected())
        return -5;
    // own is set when the user changes the password of his own level.
    const bool own = level == m_Login.nUsr;
    return (new CWParamSeqVut(this, PasswordControlId))
                   ->Start(window, msg, number, ~number, 0, -1, padded, paddedInv, true, own)
            == 0
        ? 0
        : -5;
}

int CAutomatVut::ResetOpMode(Window window, MessageId msg)
{
    const bool fuel1 = m_pStatus->GetValue(CAutomatStatus::CurrentFuel) != 0;
    const int number = GetParaNrRef(fuel1 ? RefOpModeFuel1 : RefOpModeFuel0);
    // Writes 0xFF with complement 0 to the current fuel's operating-mode parameter;
    // SetParamValue's result is dropped and 0 is always returned.
    SetParamValue(window, msg, CStringB(1, '\xFF'), CStringB(1, '\0'), number, ~number, 0, -1, 0, 0);
    return 0;
}

bool CAutomatVut::IsLocked(std::uint8_t state)
{
    // State 0 counts as locked; any other value as unlocked.
    return state == 0;
}
