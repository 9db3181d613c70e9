/*
 * Keeps each text byte beside its complement; Verify checks the pairs before it compares the text,
 * so a trace whose halves disagree is reported apart from one that merely differs.
 */
#include "foundation/calling_stack.h"

void CCallingStack::AppendByte(std::uint8_t b)
{
    m_text.append(static_cast<char>(b));
    m_complement.append(static_cast<char>(~b));
}

void CCallingStack::Assign(const QByteArray &text)
{
    const qsizetype zero = text.indexOf('\0');
    m_text = zero < 0 ? text : text.left(zero);
    m_complement.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        m_complement[i] = static_cast<char>(~static_cast<unsigned char>(text[i]));
}

void CCallingStack::Clear()
{
    m_text.clear();
    m_complement.clear();
}

std::uint8_t CCallingStack::Verify(const QByteArray &expected) const
{
    // An empty expectation passes without looking at the trace at all.
    if (expected.isEmpty())
        return 0;
    if (m_text.size() != m_complement.size())
        return LengthMismatch;
    for (qsizetype i = 0; i < m_text.size(); ++i) {
        // Each byte and its complement must XOR to 0xFF, for example 0x41 and 0xBE.
        if (static_cast<unsigned char>(m_text[i] ^ m_complement[i]) != 0xFF)
            return ComplementBroken;
    }
    return expected == m_text ? 0 : TextDiffers;
}
