#pragma once

#include "device/vut/vut_sequence.h"

// Writes one value to a Vut unit inside its write confirmation and reads it back: the value is
// checked against its descriptor first, the confirmation parameter read, the value (or the new
// password of an access level) written, the confirmation written, and the parameter read back
// for the caller, who gets the read-back through the device object. A failure on the way is
// reported and the caller gets its message without a value (wParam 0, lParam the index); the
// series is then never confirmed, so the unit keeps what it had. A new own password becomes the
// login record's (and the periodic password's) once the unit has confirmed it.
class CWParamSeqVut : public CVutSequence {
public:
    // 15: a parameter value, 25: the curve status, 31: a password.
    CWParamSeqVut(CAutomatVut *automat, int controlId);

    int Start(platform::WindowHandle caller, platform::MessageId msg, int nParNr, int nParNrInv, int nIx, int nIxInv,
              const CStringB &value, const CStringB &valueInv, bool password, bool keepPasswordText);

protected:
    void OnSeqLoop(platform::WParam, platform::LParam) override;
    void OnAnswer(platform::MessageId id, std::uint32_t key) override;
    const char *ClassName() const override { return "CWParamSeqVut"; }
    void OnFailure(int code, int nParNr, int nIx) override;

private:
    void AdoptPassword();

    int m_nCallerNr = 0;
    int m_nCallerNrInv = 0;
    int m_nCallerIx = 0;
    int m_nCallerIxInv = 0;
    CStringB m_sValue;
    CStringB m_sValueInv;
    bool m_bPassword = false;
    bool m_bKeepPasswordText = false;
};
