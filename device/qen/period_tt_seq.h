#pragma once

#include "device/qen/qen_sequence.h"

#include <cstdint>

class CTagFile;

// Reads one value of the trend and trigger recording and hands it to the device's
// OnValueTT, which files it and goes on with the cycle. A read that brings no value hands on
// the type's invalid-value marker; a refused request drops the cycle, so that the next timer
// tick starts a new one.
class CPeriodTTSeq : public CQenSequence {
public:
    explicit CPeriodTTSeq(CAutomatQenBase *automat);

    int Start(platform::WindowHandle caller, platform::MessageId msg, int nr, int ix, bool online,
              CTagFile *unloadFile);

protected:
    platform::LResult OnMessage(platform::Message &message) override;
    void OnAbort() override;
    const char *ClassName() const override { return "CPeriodTTSeq"; }

    int OnPing(std::uint32_t key);

private:
    void Hand(const CStringB &value);

    std::int32_t m_nParNr = 0;
    std::int32_t m_nIx = 0;
};

class CPeriodTTSeqQen : public CPeriodTTSeq {
public:
    using CPeriodTTSeq::CPeriodTTSeq;

protected:
    const char *ClassName() const override { return "CPeriodTTSeqQen"; }
};
