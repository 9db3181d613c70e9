#pragma once

#include "device/sequence.h"
#include "device/string_b.h"

#include <cstdint>

class CAutomatQenBase;

// What the sequences of the Qen families share beyond every sequence's services: the device
// they report to, a value read as it goes to a page, and the report of an exchange whose job
// the link has lost (WM_SEQABORT), which ends the sequence instead of leaving it waiting for
// ever.
class CQenSequence : public CSequence {
public:
    CQenSequence(CAutomatQenBase *automat, const CStringB &windowName, int controlId);

protected:
    // The device, or null once the device has gone.
    CAutomatQenBase *Qen() const;

    // A parameter value read as it goes to a page: the echoed index first, then the value in
    // the program's order. count is what the fetch gave; no value came unless it is 1 to 255.
    struct ReadBack {
        int count = 0;
        CStringB value;
        CStringB valueInv;
        bool fetched() const { return count >= 1 && count <= 255; }
    };
    ReadBack FetchValue(std::uint32_t key, int nParNr, int nIx);

    void OnAbort() override;
};
