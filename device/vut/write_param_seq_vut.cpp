/*
 * Writes one parameter value, or one access level's new password, as a step machine. Step 0 checks
 * the complements and, for a value, its fit, then opens the series. Step 1 sends the value or
 * password, and step 2 writes the confirmation. Step 3 ends exclusive mode, adopts the password if
 * asked, and queues a read-back. The read-back's reply reaches the caller through OnAnswer and the
 * device's OnValueReady; a failure reaches it as an empty value through OnFailure.
 */
#include "device/vut/write_param_seq_vut.h"

#include "device/vut/automat_vut.h"
#include "foundation/byte_strings.h"
#include "foundation/window_messages.h"
#include "link/error_handler.h"
#include "link/job_kinds.h"
#include "link/seq_log.h"

namespace {

constexpr int PasswordField = 8;

} // namespace

// WM_REQDATA is the reply of OpenSeries' confirmation read, handled by OnData.
CWParamSeqVut::CWParamSeqVut(CAutomatVut *automat, int controlId)
    : CVutSequence(automat, "WParamSeq", controlId)
{
    m_nReadReply = WM_REQDATA;
}

// Nothing is checked here; step 0 checks, so failures go through Abandon. A password run gets the
// letters "aBc".
int CWParamSeqVut::Start(platform::WindowHandle caller, platform::MessageId msg, int nParNr, int nParNrInv, int nIx,
                         int nIxInv, const CStringB &value, const CStringB &valueInv, bool password,
                         bool keepPasswordText)
{
    m_hCaller = caller;
    m_nMsg = msg;
    m_nCallerNr = nParNr;
    m_nCallerNrInv = nParNrInv;
    m_nCallerIx = nIx;
    m_nCallerIxInv = nIxInv;
    m_sValue = value;
    m_sValueInv = valueInv;
    m_bPassword = password;
    m_bKeepPasswordText = keepPasswordText;
    StartSteps(password ? "aBc" : "abc");
    return 0;
}

void CWParamSeqVut::OnSeqLoop(platform::WParam, platform::LParam)
{
    const char *method = "OnSeqLoop";
    if (!StepRuns(method, __LINE__))
        return;
    switch (m_nStep) {
    case 0:
        Request(m_nCallerNr, m_nCallerIx, 0);
        if (!IsInverse(m_nCallerNr, m_nCallerNrInv) || !IsInverse(m_nCallerIx, m_nCallerIxInv)) {
            Abandon(method, __LINE__, TextInverse, m_nCallerNr, m_nCallerIx);
            return;
        }
        // Nothing is sent for a value that does not fit: not even the confirmation read.
        if (!m_bPassword && !ValueFits(method, m_nCallerNr, m_nCallerIx, m_sValue))
            return;
        OpenSeries(method, WM_REQDATA);
        return;
    case 1:
        if (!Verify(1, method, __LINE__))
            return;
        // The password write's reply goes through OnAnswer to the generic write reply.
        Request(m_nCallerNr, m_nCallerIx, m_bPassword ? WM_PWDTEXT : WM_DATASENT);
        Pending();
        Issued(SendData(method, m_sValue, m_sValueInv, 0, false, m_bPassword ? TRM_SET_PASSWORT : TRM_PARA), 2, 2);
        return;
    case 2:
        if (Verify(2, method, __LINE__))
            CloseSeries(method, WM_DATASENT, 3, 3);
        return;
    case 3:
        // Runs before Verify, so exclusive mode ends even when step 3 fails.
        ReleaseExclusive();
        if (!Verify(3, method, __LINE__))
            return;
        if (m_bPassword && m_bKeepPasswordText)
            AdoptPassword();
        Request(m_nCallerNr, m_nCallerIx, WM_PARAMUPDATE);
        Pending();
        if (ReqData(method, 0, 0) == 0)
            SetStep(0);
        return;
    default:
        return;
    }
}

// With nLen 5 and a five-byte value, positions 0 to 4 take the typed bytes, and 5 to 7 take '_'
// with its complement. A shorter value pads earlier.
void CWParamSeqVut::AdoptPassword()
{
    // The unit has confirmed the new password of the user's own level: from now on the login
    // record and the periodic password carry it.
    tLogin &login = m_pAutomat->m_Login;
    Log("OnPwdText", __LINE__, "Passwd changing, sPass=***");
    login.Pwd.fill(0);
    login.PwdInv.fill(0xFF);
    for (int i = 0; i < PasswordField; ++i) {
        const bool typed = i < login.nLen && i < m_sValue.size();
        login.Pwd[i] = typed ? static_cast<std::uint8_t>(m_sValue[i]) : '_';
        login.PwdInv[i] = typed ? static_cast<std::uint8_t>(m_sValueInv[i]) : static_cast<std::uint8_t>(~'_');
    }
    if (m_pErrorHandler)
        m_pErrorHandler->SetPwdData(login.Pwd.data(), login.PwdInv.data(), login.nLen);
}

void CWParamSeqVut::OnAnswer(platform::MessageId id, std::uint32_t key)
{
    if (id == WM_PWDTEXT) {
        OnDataSent(key);
        return;
    }
    if (id != WM_PARAMUPDATE)
        return;
    m_nAuftrag = key;
    // Only a negative fetch fails; otherwise the n bytes and their inverse go to the caller.
    const int n = Fetch(RCV_PARA, key);
    if (n < 0) {
        Log("OnReadBack", __LINE__, hul::Format("******** ERROR: No read back of %d[%d]", m_nCallerNr, m_nCallerIx));
        Abandon("OnReadBack", __LINE__, TextLinkError, m_nCallerNr, m_nCallerIx);
        return;
    }
    Vut()->OnValueReady(this, m_nMsg, key, Received(n), ReceivedInv(n), m_hCaller, m_nCallerNr, m_nCallerIx);
}

// An empty value and inverse tell the caller the write failed; nothing is sent once the device has
// gone.
void CWParamSeqVut::OnFailure(int, int, int)
{
    if (CAutomatVut *device = Vut())
        device->OnValueReady(nullptr, m_nMsg, m_nAuftrag, {}, {}, m_hCaller, m_nCallerNr, m_nCallerIx);
}
