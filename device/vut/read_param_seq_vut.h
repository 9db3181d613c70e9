#pragma once

#include "device/vut/vut_sequence.h"

// Reads one parameter value of a Vut unit and hands what came to the device object, which
// gives the caller the value or, where none came or it failed its checks, its message with
// wParam 0 and lParam the index. A value outside its limits is still delivered as read.
class CRParamSeqVut : public CVutSequence {
public:
    explicit CRParamSeqVut(CAutomatVut *automat);

    // The broker's result; -1 when number or index fail their complement check (reported,
    // nothing read).
    int Start(platform::WindowHandle caller, platform::MessageId msg, int nParNr, int nParNrInv, int nIx, int nIxInv);

protected:
    void OnAnswer(platform::MessageId id, std::uint32_t key) override;
    const char *ClassName() const override { return "CRParamSeqVut"; }
    void OnFailure(int code, int nParNr, int nIx) override;

private:
    bool m_bStarted = false;
};
