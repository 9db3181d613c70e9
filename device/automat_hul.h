#pragma once

#include "device/automat.h"
#include "device/device_export.h"
#include "foundation/device_keys.h"

#include <chrono>
#include <cstdint>
#include <vector>

class CSequence;

// Bounds the wait with which a device that goes lets its sequences end (EndSequences); tests
// set it, the program never does. Zero gives back the program's bound, EndWait scaled as the
// sequence timers are.
DEVICE_EXPORT void SetDeviceEndWait(std::chrono::milliseconds wait);

// The base of the device families on the burner bus: the link to the request broker, the
// offline start from an unload file, the device-ready test, the range check of a value, and the
// two common ends of every sequence (the normal end and the error end).
class DEVICE_EXPORT CAutomatHul : public CAutomat {
public:
    CAutomatHul();
    // Ends every sequence of this device that still runs (EndSequences).
    ~CAutomatHul() override;

    using CAutomat::Init;
    void Init(Window parent, Window mainFrame, bool online, const CStringB &unloadFile, CErrorHandler *link) override;
    bool IsOutOfRange(int nParNr, int nIx, const CStringB &value, std::int32_t &v, std::int32_t &min,
                      std::int32_t &max, bool acceptInvalid) override;

    virtual int ResetOpMode(Window window, MessageId msg);
    virtual void InitUnLockSeqPtr();
    virtual void Reserved4();
    virtual void InitDriveSeqPtr();
    virtual void PostInitSeq();
    // A sequence of this device has ended: the device forgets it wherever it keeps it.
    virtual void SequenceEnded(CSequence *seq);

    // The status byte of the frame's device-state register has bit 0 or bit 1 set.
    bool IsDeviceConnected();

    // The keys of write access and the lock and release codes of the bus families; the main
    // frame hands over its settings. Keys of another length than the units' are refused and
    // the ones in use kept.
    const tDeviceKeys &DeviceKeys() const { return m_Keys; }
    bool SetDeviceKeys(const tDeviceKeys &keys);

    // The normal end of a sequence: posts the result to the caller by kind and, unless kept,
    // ends the sequence. Answers ResetOpMode's answer for kind 1, else 0.
    int OnSeqFinished(CSequence *seq, MessageId msg, Window caller, std::uint16_t kind, std::uint16_t value, bool keep,
                      std::uint16_t extra);
    // The error end: logs the link error words, posts WM_ERROR (code, parameter key) to the
    // parent window and ends exclusive mode, unless other exchanges hold it (ReleaseExclusive
    // of the sequence). -1 when the error is critical and the sequence has been ended, 0 when it
    // still runs and may go on or end itself.
    int OnError(const char *function, int line, CSequence *seq, int code, std::uint32_t e1, int e2, int e3,
                int nAuftrag, int nParNr, int nIx);

    // Exclusive mode on behalf of a holder (an exchange that writes, or reads the whole unit):
    // it stays on while any holder keeps it, so that the report of another exchange cannot let
    // the polls run into a write. A sequence that ends lets go of what it holds.
    void HoldExclusive(const void *holder);
    // Ends exclusive mode when no other holder keeps it; nothing while one does.
    void ReleaseExclusive(const void *holder);

    // Kinds of sequence end (OnSeqFinished).
    enum : std::uint16_t {
        EndDrive = 0,
        EndResetOpMode = 1,
        EndUnlock = 2,
        EndBackupRestore = 3,
        EndLogin = 4,
        EndReserved = 6,
        EndAllPages = 7,
    };
    static constexpr std::uint16_t PasswordRefused = 0xAAAA;

    std::int32_t m_nLastResult = 0;
    Window m_hUnloadCaller = Window::None;
    std::int32_t m_nUnloadArg = 0;
    CStringB m_sUnloadFile;
    std::uint32_t m_nPeriod = 0;
    CErrorHandler *m_pErrorHandler = nullptr;

protected:
    // Ends every sequence still running through its cancel path, so that an exchange that has
    // opened write access closes it first. Those exchanges go on, with the program's messages
    // handled meanwhile, for at most EndWait; one still running then is cut off and logged.
    // A family whose sequences need its own part calls this in its destructor; the base's
    // destructor calls it for the rest. Whoever deletes the device no longer hands it out.
    void EndSequences();
    static constexpr std::chrono::milliseconds EndWait{5000};

private:
    friend class CSequence;
    void AddSequence(CSequence *seq);
    void RemoveSequence(CSequence *seq);

    // The sequences this device started that have not yet deleted themselves.
    std::vector<CSequence *> m_Sequences;
    std::vector<const void *> m_ExclusiveHolders;
    tDeviceKeys m_Keys;
};
