#pragma once

#include "device/qen/qen_sequence.h"

#include <cstdint>

class CParamInfo;

// Reads one parameter value of a Qen78 device for a page and hands it to the device's
// OnValueReady, which posts it and ends the sequence. A parameter described as a sum is read
// element by element and delivered as the 4-byte total of index 0.
//
// A read that brings no value (the device refused it, the link failed, the job was lost)
// delivers the type's invalid-value marker, which the pages show as no value and an unload
// file keeps as such, never a plausible 0.
class CRParamSeq : public CQenSequence {
public:
    explicit CRParamSeq(CAutomatQenBase *automat);

    // 0 when the request is queued; -1 when a complement check fails; else the broker's result.
    int Start(platform::WindowHandle caller, platform::MessageId msg, int nr, int nrInv, int ix, int ixInv);

protected:
    platform::LResult OnMessage(platform::Message &message) override;
    void OnAbort() override;
    const char *ClassName() const override { return "CRParamSeq"; }

    int OnData(std::uint32_t key);
    int OnNextData();

    // The sum read of the family: whether a read of the requested index is one, and where it
    // starts (sets the index and the element counter).
    virtual bool StartsSum(const CParamInfo &info);
    // After an element: true when another element is to be read (the index is set to it);
    // false when the total is complete (the index is set to the one delivered).
    virtual bool NextElement();
    // The index the total of a sum goes out with.
    virtual int TotalIndex() const { return 0; }

    void SetIndex(int ix);
    int Request();
    void DeliverFailed(const char *method);

    std::int32_t m_nParNr = 0;
    std::int32_t m_nParNrInv = 0;
    std::int32_t m_nIx = 0;
    std::int32_t m_nIxInv = 0;
    bool m_bSum = false;
    std::int32_t m_nCounter = 0;
    std::int32_t m_nSum = 0;
    std::uint8_t m_cSumType = 0;
};

// The Qen twin: a sum read is asked for at index 1 and reads the elements from the last one
// down to index 2; the total goes out with index 1.
class CRParamSeqQen : public CRParamSeq {
public:
    using CRParamSeq::CRParamSeq;

protected:
    const char *ClassName() const override { return "CRParamSeqQen"; }
    bool StartsSum(const CParamInfo &info) override;
    bool NextElement() override;
    int TotalIndex() const override { return 1; }
};
