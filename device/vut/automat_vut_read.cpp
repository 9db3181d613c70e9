// The read side of a Vut device object: login, the pages, single values and the current
// phase; offline every answer comes from the loaded unload file.
#include "device/vut/automat_vut.h"

#include "device/vut/all_pages_seq_vut.h"
#include "device/vut/login_seq_vut.h"
#include "device/vut/page_seq_vut.h"
#include "device/vut/read_param_seq_vut.h"
#include "foundation/window_messages.h"
#include "link/seq_log.h"
#include "platform/message_window.h"

namespace {

// The pages the start-up reads: the ones the object decodes itself.
constexpr int StartUpLastPage = CAutomatVut::PARANRDEFPAGE;
constexpr std::size_t StartUpPages = StartUpLastPage + 1;

} // namespace

int CAutomatVut::Login(Window window, MessageId msg)
{
    return (new CLoginSeqVut(this))->Start(window, msg, m_bModeOnline, m_pUnloadFile);
}

int CAutomatVut::GetAllPages(Window window)
{
    if (m_bModeOnline) {
        if (!IsDeviceConnected())
            return -1;
        return (new CAllPgSeqVut(this, false))->Start(window, StartUpLastPage);
    }
    m_tPageData.resize(StartUpPages);
    for (int page = 1; page <= StartUpLastPage; ++page) {
        CStringB text;
        if (!m_UnloadFile.GetValue(PageTag(page), text))
            break;
        m_tPageData[static_cast<std::size_t>(page)] = text;
    }
    GenerateParamInfo();
    platform::postMessage(window, WM_ALLPGLNG, 0xFFFF, StartUpLastPage);
    return 0;
}

int CAutomatVut::GetPage(Window window, MessageId msg, int page)
{
    if (!m_bModeOnline) {
        if (page < 1) {
            LogLine("GetPage", __LINE__, hul::Format("There is no page %d.", page));
            return -9;
        }
        if (m_tPageData.size() <= std::max<std::size_t>(StartUpLastPage, static_cast<std::size_t>(page)))
            m_tPageData.resize(std::max(StartUpPages, static_cast<std::size_t>(page) + 1));
        CStringB text;
        if (m_UnloadFile.GetValue(PageTag(page), text))
            m_tPageData[static_cast<std::size_t>(page)] = text;
        return 0;
    }
    if (IsCloseRequest())
        return -1;
    if (!IsDeviceConnected())
        return -8;
    // A page the unit does not list is refused and reported by the read.
    return (new CPgSeqVut(this, false))->Start(window, msg, page);
}

bool CAutomatVut::GetParamValue(Window window, MessageId msg, int nParNr, int nParNrInv, int nIx, int nIxInv)
{
    // Callers that pass index 0 with complement 0 mean index 0.
    if (nIx == 0 && nIxInv == 0)
        nIxInv = -1;
    if (!m_bModeOnline) {
        OnValueReady(nullptr, msg, 0, CStringB(), CStringB(), window, nParNr, nIx);
        return true;
    }
    if (IsCloseRequest() || !IsDeviceConnected())
        return false;
    return (new CRParamSeqVut(this))->Start(window, msg, nParNr, nParNrInv, nIx, nIxInv) == 0;
}

bool CAutomatVut::RefreshCurrentPhase(Window window, MessageId msg)
{
    const int phase = GetParaNrRef(RefPhase);
    return GetParamValue(window, msg, phase, ~phase, 0, -1);
}
