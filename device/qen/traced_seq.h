#pragma once

#include "device/qen/qen_sequence.h"
#include "foundation/calling_stack.h"

#include <QByteArray>

// An exchange whose stages each leave a letter in a step trace (every byte kept with its
// complement) and first verify that the trace holds exactly the letters of the stages before
// them, so that a stage run out of order ends the exchange.
class CTracedSeq : public CQenSequence {
public:
    using CQenSequence::CQenSequence;

protected:
    static constexpr int TextFunctionCall = 65203;

    // The stage letters in order; the trace expected before a stage is its first letters.
    void SetLetters(const QByteArray &letters) { m_Letters = letters; }
    const QByteArray &Letters() const { return m_Letters; }
    // False, after failing with 65203, unless the trace holds exactly the first count letters.
    bool Verify(int count, const char *method, int line);
    // False, after failing with 268, when the step and its complement disagree.
    bool StepIntact(const char *method, int line);
    // Appends the letter of that position (1 is the first).
    void Append(int position);
    // The trace becomes the first count letters.
    void AssignTrace(int count);
    const QByteArray &Trace() const { return m_Trace.Text(); }

    // How the exchange ends when a check fails (code 268 or 65203).
    virtual void FailCheck(const char *method, int line, int code) = 0;

private:
    CCallingStack m_Trace;
    QByteArray m_Letters;
};
