// The backup of the Qen device objects into a ".bkp" file and its restore.
#include "device/qen/automat_qen.h"
#include "device/qen/automat_qen78.h"
#include "device/qen/backup_seq.h"
#include "device/qen/restore_seq.h"
#include "device/qen/restore_seq_qen.h"
#include "device/qen_backup_file.h"
#include "foundation/ansi_text.h"
#include "foundation/window_messages.h"

namespace {

// The text code that OnError gets when a start is refused, the same code the base file uses for
// failed checks.
constexpr int TextInverse = 268;
// The wParam codes of the WM_ERROR that the Qen restore posts: 3 for a file whose signature does
// not match its data, and 6 for an unreadable file or one from another unit.
constexpr platform::WParam CodeCorrupted = 3;
constexpr platform::WParam CodeOtherDevice = 6;

} // namespace

bool CAutomatQenBase::StartBkpRst(Window window, MessageId msg, bool backup, bool restore, const CStringB &file,
                                  const CStringB &fileInv, const CStringB &)
{
    // Offline there is no unit: the false answer is all the caller gets, never the message that
    // would tell it of a saved file or a finished restore.
    if (!m_bModeOnline) {
        LogLine("StartBkpRst", __LINE__, "Refused: no device online.");
        return false;
    }
    if (IsCloseRequest() || !IsDeviceConnected())
        return false;
    // Exactly one of backup and restore must be set; both or neither is reported and refused.
    if (backup == restore) {
        OnError(SourceOf("StartBkpRst").constData(), __LINE__, nullptr, TextInverse, 0, 0, 0, 0, 0, 0);
        return false;
    }
    if (!backup) {
        // A name that fails its check is never opened.
        if (!IsInverse(file, fileInv)) {
            OnError(SourceOf("StartBkpRst").constData(), __LINE__, nullptr, TextInverse, 0, 0, 0, 0, 0, 0);
            return false;
        }
        return StartRestore(window, msg, file, fileInv);
    }
    // A backup that is still running is ended and replaced, whereas a restore is refused while one
    // runs (see IsFree in StartRestore).
    EndSequence(m_pBackupSeq);
    m_pBackupSeq = StartBackup(window, msg, file, fileInv);
    return m_pBackupSeq != nullptr;
}

// The sequence's own start result is not checked, so StartBkpRst gets a non-null pointer and
// returns true.
CSequence *CAutomatQen78::StartBackup(Window window, MessageId msg, const CStringB &file, const CStringB &fileInv)
{
    auto *seq = new CBackupSeq(this);
    seq->Start(window, msg, file, fileInv);
    return seq;
}

CSequence *CAutomatQen::StartBackup(Window window, MessageId msg, const CStringB &file, const CStringB &fileInv)
{
    auto *seq = new CBackupSeqQen(this);
    seq->Start(window, msg, file, fileInv);
    return seq;
}

// The slot is set before Start, so SequenceEnded can clear it even if the sequence ends during
// Start. Returns true only when Start returns 0.
bool CAutomatQen78::StartRestore(Window window, MessageId msg, const CStringB &file, const CStringB &fileInv)
{
    if (!IsFree(m_pRestoreSeq, "StartBkpRst"))
        return false;
    auto *seq = new CRestoreSeq(this);
    m_pRestoreSeq = seq;
    return seq->Start(window, msg, file, fileInv) == 0;
}

// The file is read and checked here before any sequence starts. The name check comes before the
// signature check, so a file from another unit gets code 6 even if its signature is also wrong.
// fileInv is ignored, and the data block's complement is built with InvertBytes.
bool CAutomatQen::StartRestore(Window window, MessageId msg, const CStringB &file, const CStringB &)
{
    qen_backup::QenValues values;
    const qen_backup::Check check = qen_backup::ReadQen(ConvertToWide(file), values);
    CStringB name;
    GetAutomatName(&name);
    if (check == qen_backup::Check::Unreadable || name != values.AutomatName) {
        LogLine("StartBkpRst", __LINE__, "The backup file belongs to another device.");
        platform::postMessage(window, WM_ERROR, CodeOtherDevice, 0);
        return false;
    }
    if (check != qen_backup::Check::Valid) {
        LogLine("StartBkpRst", __LINE__, "The signature of the backup file does not match its data.");
        platform::postMessage(window, WM_ERROR, CodeCorrupted, 0);
        return false;
    }
    // The busy check comes after the file checks, so a bad file is still reported while another
    // restore runs.
    if (!IsFree(m_pRestoreSeq, "StartBkpRst"))
        return false;
    auto *seq = new CRestoreSeqQen(this);
    m_pRestoreSeq = seq;
    return seq->Start(window, msg, values.DataBlock07, InvertBytes(values.DataBlock07), values.BurnerID,
                      values.SWVersionEEPROM, values.SWVersionROM)
        == 0;
}
