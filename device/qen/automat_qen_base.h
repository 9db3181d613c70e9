#pragma once

#include "device/automat_hul.h"
#include "device/block_data.h"
#include "device/device_export.h"
#include "foundation/device_keys.h"
#include "foundation/restore_status.h"
#include "platform/message_window.h"

#include <array>
#include <memory>
#include <set>
#include <cstdint>
#include <vector>

class CSequence;
class CRParamSeq;
class CPeriodTTSeq;
class CPgSeq;
class CPeriodPagesSeq;
class CAllPgSeq;
class CLoginSeq;
class CWParamSeq;
class CUnLockSeq;

// What the device objects of the two Qen families, CAutomatQen78 and CAutomatQen, share:
// the device image model, the answers from it and from the unload file, the read of one value
// through the bus, the end points of their sequences, the unload and the periodic and trend
// data. A family says where it differs through the hooks at the end.
//
// Sequences started here end themselves; the pointers kept to the polling ones are cleared
// when those sequences go. UI thread only.
class DEVICE_EXPORT CAutomatQenBase : public CAutomatHul {
public:
    // blockFamily is the family code of the image model (2 Qen, 4 Qen78).
    explicit CAutomatQenBase(std::uint8_t blockFamily);
    ~CAutomatQenBase() override;

    using CAutomatHul::IsOutOfRange;

    void DefineStatus() override;
    int Login(Window window, MessageId msg) override;
    int GetAllPages(Window window) override;
    bool GetParamTree(Window window) override;
    bool GetParamInfo(int nParNr, CParamInfo *info, int nIx) override;
    bool GetParamValue(Window window, MessageId msg, int nParNr, int nParNrInv, int nIx, int nIxInv) override;
    using CAutomat::SetParamValue;
    bool SetParamValue(Window window, MessageId msg, const CStringB &value, const CStringB &valueInv, int nParNr,
                       int nParNrInv, int nIx, int nIxInv, int warm, int warmInv) override;
    int SavePassword(Window window, MessageId msg, std::uint16_t level, std::uint16_t levelInv,
                     const CStringB &password, const CStringB &passwordInv) override;
    int Unlock(bool unlock, bool unlockInv, int type, int typeInv, Window window, MessageId msg) override;
    bool StartBkpRst(Window window, MessageId msg, bool backup, bool restore, const CStringB &file,
                     const CStringB &fileInv, const CStringB &text) override;
    int GetAutomatName(CStringB *name) override;
    int GetAutomatNumber(CStringB *number) override;
    int StartParamData(Window window, MessageId msg, bool trend, const std::vector<std::uint32_t> &keys,
                       int elapse) override;
    int StopParamData(Window window, MessageId msg, bool trend) override;
    void UnloadData(const CStringB &file, Window window, int arg) override;
    int StartPeriodicData(Window window, MessageId msg, unsigned period) override;
    bool IsLocked(std::uint8_t state) override;
    int GetErrorHistory(Window window, MessageId msg) override;
    bool GetHWInfoParams(std::vector<std::uint16_t> &list) override;
    int IsBurnerIdValid(std::uint32_t burnerId, const CStringB &text) override;
    bool RefreshCurrentPhase(Window window, MessageId msg) override;
    std::int32_t GetCalcValue(std::int32_t value, std::uint8_t unit) override;
    void InitUnLockSeqPtr() override;
    void PostInitSeq() override;

    // End points of the sequences.
    //
    // A value for a page (or for the running unload): value and valueInv are the bytes as the
    // device sent them, the echoed index first. A value whose index or complement check fails
    // is reported and delivered as the element's "no value" (the running unload is given up);
    // an empty one is reported and delivered empty. 0, -1 empty, -2 index differs, -3
    // complement broken.
    int OnValueReady(CSequence *seq, long msg, unsigned long key, const CStringB &value, const CStringB &valueInv,
                     Window caller, int nParNr, int nIx);
    // The end of a load of the whole image: keeps value, sets the device-state register to
    // stateWord and posts msg (wParam, lParam) to the parent window.
    int OnSeqDone(CSequence *seq, long msg, unsigned long wParam, unsigned long value, int lParam,
                  unsigned short stateWord, bool keep);
    // A value of the trend cycle; the cycle goes on with the next key.
    int OnValueTT(CSequence *seq, const CStringB &value, int nParNr, int nIx);
    void ProcessTT();
    // Keys of the cycle are left, or its last value is still being read.
    bool IsTrendCycleRunning() const { return !m_PendingTT.empty() || m_bTTReading; }
    // A fast-data packet (two 0x00 bytes, then the page) into the model; tells the main frame
    // the phase and state it shows.
    void AddPacketParams(CStringB *packet);
    // Reads, one after the other, the values that the unload file needs beyond the image.
    virtual void BackupParams() = 0;
    virtual void InitializeCurveTypes();

    static int DecToBCD(int value);

    void InitFastDataSeqPtr();
    void InitPeriodPagesSeqPtr();
    void SetNullUnlockSeq();

    // For the sequences.
    CBlockData &BlockData() { return m_BlockData; }
    // The restore-status bytes a Qen78 restore waits for; the main frame hands over its settings.
    const tRestoreStatus &RestoreStatus() const { return m_RestoreStatus; }
    void SetRestoreStatus(const tRestoreStatus &status) { m_RestoreStatus = status; }
    // The range check of both families' sequences: true when the value (the program's byte
    // order) is out of range; an unset value (the type's marker) always passes. v, min and max
    // are written back.
    bool CheckValueRange(int nParNr, int nIx, const CStringB &value, std::int32_t &v, std::int32_t &min,
                         std::int32_t &max);
    // Values of types 6 and 7 travel between the unit and the program most significant byte
    // first; everywhere in the program (pages, the image model, files, range checks) a value
    // is low byte first. Turns a value of that element and its complement from the one order
    // into the other (each is the reverse of the other); the first head bytes (the echoed
    // index of a reply) stay where they are.
    void TurnUnitOrder(int nParNr, int nIx, CStringB &value, CStringB &valueInv, qsizetype head = 0);
    // The element's bytes that stand for "no value", with the echoed index in front: what a
    // read that failed delivers in place of a value.
    CStringB InvalidValue(int nParNr, int nIx);
    // Ends a running unload that cannot go on: logs, tells the unload caller (WM_ERROR 5, 1).
    void AbortUnload(const char *source, const CStringB &why);
    bool IsUnloadMessage(long msg) const { return m_nUnloadArg > 0 && msg == m_nUnloadArg; }
    // The phase and state the model shows: false when the fast-data packet is too short.
    virtual bool GetPhaseAndState(int &phase, int &state) = 0;
    // The unit's own checks of a value to write: a descriptor, the element's size and the
    // range. Empty when the value fits, else the log line of the refusal (who names the writer).
    CStringB WriteRefusal(const char *who, int nParNr, int nIx, const CParamInfo *info, const CStringB &value);

    CPgSeq *FastDataSeq() const { return m_pFastDataSeq; }
    CPeriodPagesSeq *PeriodPagesSeq() const { return m_pPeriodPagesSeq; }

    // A sequence that goes tells the device, which forgets it.
    void SequenceEnded(CSequence *seq) override;

protected:
    // Where the two Qen families differ.
    virtual const char *ClassName() const = 0;
    virtual CLoginSeq *NewLoginSeq() = 0;
    virtual CRParamSeq *NewReadSeq() = 0;
    virtual CPeriodTTSeq *NewTrendSeq() = 0;
    virtual CPgSeq *NewPageSeq() = 0;
    virtual CPeriodPagesSeq *NewPeriodPagesSeq() = 0;
    virtual CAllPgSeq *NewAllPagesSeq(int controlId) = 0;
    virtual int FastDataPage() const = 0;
    // The all-pages modes of the family: load with a window, load without one.
    virtual int LoadMode(bool withWindow) const = 0;
    // Model index of an element for a lookup.
    virtual int LookupIndex(int nIx) const = 0;
    // Elements that the family answers at once with an empty value.
    virtual bool AnswersEmpty(int nParNr, int nIx);
    virtual bool IndexMatches(const CStringB &value, int nIx) const = 0;
    virtual bool PeriodicBlocksPresent() = 0;
    virtual int GetAllPagesOffline(Window window) = 0;
    virtual void UnloadFromModel(CTagFile &file) = 0;
    // The item that ends an unload file, or null when the family writes none.
    virtual const char *UnloadEndTag() const = 0;
    virtual int FamilyId() const = 0;
    // The write and unlock exchanges of the family.
    virtual CWParamSeq *NewWriteSeq(int controlId) = 0;
    virtual CUnLockSeq *NewUnlockSeq() = 0;
    // The family hands the caller's warm flag on to its write exchange.
    virtual bool PassesWarmFlag() const = 0;

    // The backup and restore exchanges of the family.
    virtual CSequence *StartBackup(Window window, MessageId msg, const CStringB &file, const CStringB &fileInv) = 0;
    virtual bool StartRestore(Window window, MessageId msg, const CStringB &file, const CStringB &fileInv) = 0;

    // Offline the unload file stands in for the unit: a value that passes the unit's checks
    // goes into the file (in memory only) and is answered as its read-back; one that does not
    // is refused at once through the error end.
    bool WriteOffline(Window window, MessageId msg, const CStringB &value, const CStringB &valueInv, int nParNr,
                      int nParNrInv, int nIx, int nIxInv, int warm, int warmInv);
    // The end of an offline load: to the window as a start-up load, or without one to the
    // parent as the end of a reload, where an online reload ends.
    void PostOfflineLoaded(Window window);
    // Starts the write of one value (the online part of SetParamValue).
    bool StartWrite(Window window, MessageId msg, const CStringB &value, const CStringB &valueInv, int nParNr,
                    int nParNrInv, int nIx, int nIxInv, int warm, int warmInv);
    // Ends the exchange a slot points to, if it still runs (an exchange that writes closes
    // write access first).
    static void EndSequence(CSequence *&slot);
    // False, with the log line, while the exchange of that slot runs: an exchange that writes
    // is never cut off by the next of its kind.
    bool IsFree(CSequence *slot, const char *method);

    CStringB SourceOf(const char *method) const;
    void LogLine(const char *method, int line, const CStringB &text);
    // Reads the next pending value for the unload: false when none is left or the read could
    // not start (the unload is then given up).
    bool GetNextParamValue(Window window, int msg);
    void SendPeriodicData(Window window, int phase, int state);
    // Tells the main frame the phase and state of the latest packet, once the blocks that
    // give them are there.
    void ReportPeriodicData();
    // Queues a read for the running unload.
    void AddPendingRead(int nParNr, int nIx);
    // Queues the parameters of the tree that the image does not hold and the user may read.
    void AddTreeReads(bool allowNegativeIndex);
    // Starts the queued reads, or ends the unload at once when there are none.
    void StartUnloadReads();
    // Reads an element for the offline answers: the index byte, then the item's bytes (four
    // 0x00 bytes without an item).
    CStringB OfflineValue(int nParNr, int nIx);
    // The element of index nIx of an entry that holds its value.
    static CStringB ElementOf(const CParamInfoValue &entry, int nIx);
    // The image of the unload file into the model: false when the file holds none, or one the
    // model refuses (logged).
    bool LoadUnloadImage();
    // Patches the blocks that change while the device runs into the reference image.
    CStringB PatchedReference(const std::array<std::uint8_t, 3> &blocks);

    std::vector<CParamData> m_PendingReads;
    // Keys of the elements written offline: their reads answer from the file before the image,
    // which a reload takes from the file again.
    std::set<int> m_OfflineWritten;
    std::vector<std::uint32_t> m_PendingTT;
    // A trend value read is on its way: its key has left the pending keys, yet the cycle runs.
    bool m_bTTReading = false;
    std::unique_ptr<std::vector<CParamData>> m_pTrendPacket;
    std::unique_ptr<std::vector<CParamData>> m_pTriggerPacket;
    CPgSeq *m_pFastDataSeq = nullptr;
    CPeriodPagesSeq *m_pPeriodPagesSeq = nullptr;
    // The unlock exchange of the writing operations; cleared when it ends.
    CSequence *m_pUnLockSeq = nullptr;
    // The last exchange of each kind that one at a time runs; cleared when it ends.
    CSequence *m_pCheckSeq = nullptr;
    CSequence *m_pBackupSeq = nullptr;
    CSequence *m_pRestoreSeq = nullptr;
    CSequence *m_pPMSeq = nullptr;
    CSequence *m_pPMPgSeq = nullptr;
    CBlockData m_BlockData;
    // The timer of the trend cycle of this object (0: none).
    platform::ThreadTimerId m_nTrendTimer = 0;
    tRestoreStatus m_RestoreStatus;

private:
    void OnTrendTimer();
    void DropTrendCycle();
    // The unload mode of OnValueReady: writes the value to the file and goes on.
    void SaveUnloadValue(const CParamData &record, long msg);
};
