// Backup and restore of a Vut unit, which the unit carries out itself into and from the file
// the caller chose, and the unload of its pages into an unload file.
#include "device/vut/automat_vut.h"

#include "device/vut/backup_restore_seq_vut.h"
#include "foundation/ansi_text.h"
#include "foundation/window_messages.h"
#include "link/seq_log.h"
#include "platform/message_window.h"

namespace {

constexpr int TextInverse = 268;
// The caller's answer that stops a restore into a unit without a valid burner ID ("No").
constexpr platform::LResult AnswerNo = 7;

} // namespace

bool CAutomatVut::StartBkpRst(Window window, MessageId msg, bool backup, bool restore, const CStringB &file,
                              const CStringB &fileInv, const CStringB &burnerIdFile)
{
    if (!m_bModeOnline) {
        platform::postMessage(window, msg, 0, 0);
        return true;
    }
    if (IsCloseRequest() || !IsDeviceConnected())
        return false;
    if (restore == backup || !IsInverse(file, fileInv)) {
        OnError("CAutomatVut::StartBkpRst", __LINE__, nullptr, TextInverse, 0, 0, 0, 0, 0, 0);
        return false;
    }
    const int own = IsBurnerIdValid(m_Ident.nBurnerID, CStringB());
    if (backup && own != 0) {
        platform::postMessage(window, WM_ERROR, 0, own);
        return false;
    }
    if (restore) {
        // Only read: the check leaves no file behind where there was none.
        tUnloadHeader header;
        CTagFile::ReadBackupHeader(ConvertToWide(burnerIdFile), &header);
        const CStringB fileBurnerId = header.BurnerID;
        if (fileBurnerId.isEmpty())
            LogLine("StartBkpRst", __LINE__, "The file to restore names no burner ID.");
        if (own != 0) {
            // A unit without a valid burner ID takes any file, if the user agrees.
            if (platform::sendMessage(window, WM_ERROR, 1, own) == AnswerNo)
                return true;
        } else if (fileBurnerId != hul::Format("%d", static_cast<int>(m_Ident.nBurnerID))) {
            platform::sendMessage(window, WM_ERROR, 1, 0);
            return true;
        }
    }
    // The sequence stays for the next backup or restore.
    if (!m_pBkpRstSeq)
        m_pBkpRstSeq = new CBkpRstSeqVut(this);
    if (IsExclusive()) {
        platform::postMessage(window, WM_ERROR, 4, 0);
        return false;
    }
    auto *seq = static_cast<CBkpRstSeqVut *>(m_pBkpRstSeq);
    Log("CAutomatVut::StartBkpRst", __LINE__, 0, "File: " + file);
    return seq->Start(window, msg, backup, restore, file, fileInv) == 0;
}
