// The unload file of a Vut unit: its pages, the values the user may read and the curve status
// words, written into a tagged text file that stands in for the unit offline.
#include "device/vut/automat_vut.h"

#include "device/device_state.h"
#include "device/vut/all_pages_seq_vut.h"
#include "foundation/ansi_text.h"
#include "foundation/window_messages.h"
#include "link/seq_log.h"
#include "platform/message_window.h"

namespace {

using S = CAutomatStatus;

// A parameter of this type is decoded once, over all its elements, and stored at index 0 instead
// of element by element.
constexpr int TypeText = 11;
// The error-history fields lie side by side in the entries of the ring.
constexpr int FirstHistoryField = 701;
// Inclusive bound: parameters 701 to 799 take the spaced layout.
constexpr int LastHistoryField = 799;
// Element i of a history field starts i * 13 bytes after the field's offset: with offset 40,
// element 2 starts at 66.
constexpr int HistoryEntrySize = 13;

// Little-endian, low byte first: 0x1234 gives the bytes 0x34, 0x12.
CStringB Word(std::uint16_t value)
{
    CStringB bytes;
    bytes.append(static_cast<char>(value & 0xFF));
    bytes.append(static_cast<char>(value >> 8));
    return bytes;
}

} // namespace

// ParameterTag(945, 1) gives "<ParameterNumber945Index1>".
CStringB CAutomatVut::ParameterTag(int nParNr, int nIx)
{
    return hul::Format("<ParameterNumber%dIndex%d>", nParNr, nIx);
}

// PageTag(3) gives "<VutPageNumber3>".
CStringB CAutomatVut::PageTag(int page)
{
    return hul::Format("<VutPageNumber%d>", page);
}

// Both callers turn -1 into a failed unload.
int CAutomatVut::LastUnloadPage() const
{
    // Entry 1 of the directory is the directory's own length: one word per page.
    if (m_PageDir.size() < 2)
        return -1;
    // A directory length of 20 means ten words, so pages 0 to 9, and the last page is 9.
    return m_PageDir[1] / 2 - 1;
}

// Clears m_bUnloading so that a later UnloadData is accepted again. The caller gets WM_ERROR (5,
// 1) at the window stored by UnloadData.
void CAutomatVut::FailUnload(const CStringB &why)
{
    LogLine("OnUnloadPagesDone", __LINE__, "Unload given up: " + why);
    platform::postMessage(m_hUnloadCaller, WM_ERROR, 5, 1);
    m_bUnloading = false;
}

// Unreadable parameters and values lying beyond their page are skipped, and the skip is logged.
// False comes only from a failed SetValue, and the caller then reports the file's last error.
bool CAutomatVut::WriteUnloadValues(CTagFile &file, int lastPage)
{
    const int user = m_Login.nUsr;
    const auto put = [&](int nParNr, int nIx, const CStringB &value) {
        return file.SetValue(ParameterTag(nParNr, nIx), value);
    };
    const int outputs = GetParaNrRef(RefActiveOutputs);
    for (const auto &[number, info] : m_ParamInfos) {
        // What the user may not read stays out of the file.
        if (info.cPassRd > user)
            continue;
        // Parameters of pages beyond the last unload page have no page data. Only the active
        // outputs are written from them, as three elements taken from the status store.
        if (info.nPage > lastPage) {
            // The active outputs live in the status store, not in a page.
            if (number == outputs
                && !(put(number, 0, Word(m_pStatus->GetValue(S::FuelActive)))
                     && put(number, 1, Word(m_pStatus->GetValue(S::AirActive)))
                     && put(number, 2, Word(m_pStatus->GetValue(S::VsdActive)))))
                return false;
            continue;
        }
        // Page 0 is no page; a page the unit did not list holds nothing.
        if (info.nPage == 0 || info.nPage >= m_tPageData.size())
            continue;
        const CStringB &page = m_tPageData[info.nPage];
        std::uint16_t position = info.nOffset;
        CStringB value;
        // A text value is read once from the descriptor's offset and put at index 0.
        if (info.cType == TypeText) {
            if (!DecodeRAWValue(page, position, info.cElements, value, info.cType)) {
                LogLine("OnUnloadPagesDone", __LINE__, hul::Format("Parameter %d lies beyond its page.", number));
                continue;
            }
            if (!put(number, 0, value))
                return false;
            continue;
        }
        // A history field's elements are spaced by the entry size. Any other parameter reads each
        // element from the position the previous decode left.
        const bool history = number >= FirstHistoryField && number <= LastHistoryField;
        for (int i = 0; i < info.cElements; ++i) {
            if (history)
                position = static_cast<std::uint16_t>(info.nOffset + HistoryEntrySize * i);
            if (!DecodeRAWValue(page, position, info.cElements, value, info.cType)) {
                LogLine("OnUnloadPagesDone", __LINE__,
                        hul::Format("Parameter %d[%d] lies beyond its page.", number, i));
                // The elements already written stay in the file, the remaining ones are dropped,
                // and the loop goes on with the next parameter.
                break;
            }
            if (!put(number, i, value))
                return false;
        }
    }
    // Each pair is a reference and element index, mapped to the status store value written there.
    const std::pair<std::pair<int, int>, int> statusItems[] = {
        {{RefCurrentFuel, 0}, S::CurrentFuel}, {{RefCurveWords, 0}, S::CurveStatusWord3},
        {{RefCurveWords, 1}, S::CurveStatusWord2}, {{RefCurveWord6, 0}, S::CurveStatusWord6},
        {{RefLoadPosition, 0}, S::LoadPosition}, {{RefPhase, 0}, S::Phase},
    };
    for (const auto &[item, index] : statusItems) {
        const int number = GetParaNrRef(item.first);
        const auto info = m_ParamInfos.find(number);
        // A reference without a descriptor is still written; only a higher read level keeps it
        // out.
        if (info != m_ParamInfos.end() && info->second.cPassRd > user)
            continue;
        if (!put(number, item.second, Word(m_pStatus->GetValue(index))))
            return false;
    }
    return true;
}

// Finishes the unload after the page read: identity tags, each page's raw bytes, then the values,
// saved into the loaded file.
void CAutomatVut::OnUnloadPagesDone(bool success)
{
    if (!success) {
        FailUnload("A page could not be read.");
        return;
    }
    const int lastPage = LastUnloadPage();
    if (lastPage < 0) {
        FailUnload("The page directory has fewer than two entries.");
        return;
    }
    CTagFile file;
    // A file that cannot be loaded fails the unload before anything is written.
    if (!file.Load(ConvertToWide(m_sUnloadFile))) {
        FailUnload("The unload file could not be read: " + WideToAnsi(file.LastError()));
        return;
    }
    CStringB name, number, burnerId;
    GetAutomatName(&name);
    GetAutomatNumber(&number);
    GetBurnerID(&burnerId);
    // The chain stops at the first failing SetValue, and written then skips the pages and values
    // too. AutomatID is always written as "0".
    bool written = file.SetValue(unload_tag::AutomatName, name) && file.SetValue(unload_tag::AutomatNumber, number)
        && file.SetValue(unload_tag::AutomatID, "0") && file.SetValue(unload_tag::BurnerID, burnerId)
        && file.SetValue(unload_tag::UserID, CStringB::number(m_Login.nUsr));
    // Page tags start at page 1; page 0 is not written.
    for (std::size_t page = 1; written && page < m_tPageData.size(); ++page)
        written = file.SetValue(PageTag(static_cast<int>(page)), m_tPageData[page]);
    written = written && WriteUnloadValues(file, lastPage) && file.Save();
    if (!written) {
        FailUnload("The unload file could not be written: " + WideToAnsi(file.LastError()));
        return;
    }
    m_bUnloading = false;
    // Success: the caller's own message, wParam 0, lParam 1.
    platform::postMessage(m_hUnloadCaller, static_cast<MessageId>(m_nUnloadArg), 0, 1);
}

// Finishes asynchronously: the page read ends in OnUnloadPagesDone, or an early failure ends in
// FailUnload.
void CAutomatVut::UnloadData(const CStringB &file, Window window, int msg)
{
    if (m_bUnloading) {
        // One unload at a time: the running one keeps its file and its caller.
        LogLine("UnloadData", __LINE__, "Unload of " + file + " refused: another unload is running.");
        platform::postMessage(window, WM_ERROR, 5, 1);
        return;
    }
    m_hUnloadCaller = window;
    m_nUnloadArg = msg;
    m_sUnloadFile = file;
    // Offline, the caller and file are remembered, but nothing is read or posted.
    if (!m_bModeOnline)
        return;
    // Set before the checks so that each failure path's FailUnload clears it again.
    m_bUnloading = true;
    if (!IsDeviceConnected()) {
        FailUnload("The unit is not ready.");
        return;
    }
    const int lastPage = LastUnloadPage();
    if (lastPage < 0) {
        FailUnload("The page directory has fewer than two entries.");
        return;
    }
    // A negative Start marks the device state as no answer before the unload fails.
    if ((new CAllPgSeqVut(this, true))->Start(window, lastPage) < 0) {
        SendToFrame(WM_DEVICESTATE, 0, device_state::SetStatus, device_state::NoAnswer);
        FailUnload("The page read did not start.");
    }
}
