/*
 * Checks and extends the step trace against the stage letters the sequence set, and ends the
 * exchange through FailCheck when a check fails.
 */
#include "device/qen/traced_seq.h"

#include "link/seq_log.h"

bool CTracedSeq::Verify(int count, const char *method, int line)
{
    // Zero from the trace's Verify means a match.
    if (m_Trace.Verify(m_Letters.left(count)) == 0)
        return true;
    Log(method, line,
        hul::Format("******** ERROR: Step trace '%s' where '%s' was expected", m_Trace.Text().constData(),
                    m_Letters.left(count).constData()));
    FailCheck(method, line, TextFunctionCall);
    return false;
}

bool CTracedSeq::StepIntact(const char *method, int line)
{
    if (IsStepIntact())
        return true;
    FailCheck(method, line, TextInverse);
    return false;
}

void CTracedSeq::Append(int position)
{
    // A position outside 1 to the letter count appends nothing, so the next Verify fails.
    if (position >= 1 && position <= m_Letters.size())
        m_Trace.AppendByte(static_cast<std::uint8_t>(m_Letters[position - 1]));
}

void CTracedSeq::AssignTrace(int count)
{
    m_Trace.Assign(m_Letters.left(count));
}
