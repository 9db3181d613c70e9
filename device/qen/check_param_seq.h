#pragma once

#include "device/param_info.h"
#include "device/qen/qen_sequence.h"

#include <vector>

// After a login, tests the values of the parameters whose descriptors carry the First state
// bit: each is asked for through the device's GetParamValue and range-checked; the
// descriptors of the values out of range go to the caller with WM_FIRSTINIT (an owned copy
// of the list, lParam its length). Values the user may not read (read level 5) are never
// listed. Only the first element of a parameter is tested.
//
// The check walks a copy of the parameter map taken at its start, so the periodic exchanges
// may rebuild the map meanwhile. While exclusive mode is on it waits and goes on afterwards.
class CCheckParamSeq : public CQenSequence {
public:
    explicit CCheckParamSeq(CAutomatQenBase *automat);

    // Runs the first stage at once; 0.
    int Start(platform::WindowHandle caller);

protected:
    platform::LResult OnMessage(platform::Message &message) override;
    const char *ClassName() const override { return "CCheckParamSeq"; }

    void OnSeqLoop(platform::WParam outOfRange, int stage);
    void OnParamValue(platform::Message &message);
    // The next entry of the copy; false when the walk is over.
    bool SetUpNext();

    // How long the check waits for exclusive mode to end before it looks again.
    static constexpr int ExclusiveWaitMs = 500;

    std::vector<CParamInfo> m_Entries;
    std::size_t m_nNext = 0;
    CParamInfo m_Current;
    bool m_bHasCurrent = false;
    int m_nParNr = -1;
    int m_nIx = -1;
    std::vector<CParamInfo> m_Results;
};
