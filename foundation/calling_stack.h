#pragma once

#include <QByteArray>

#include <cstdint>

// A narrow text kept together with its bytewise complement, so that a stage of a writing
// exchange can check that the stages before it ran, in order, and that the trace itself is
// not corrupted.
class CCallingStack {
public:
    static constexpr std::uint8_t LengthMismatch = 0xFD;
    static constexpr std::uint8_t ComplementBroken = 0xFE;
    static constexpr std::uint8_t TextDiffers = 0xFF;

    CCallingStack() = default;
    virtual ~CCallingStack() = default;

    void AppendByte(std::uint8_t b);
    // The text ends at its first zero byte, the complement covers the whole input: an input
    // with a zero byte therefore leaves the two of different length, which Verify reports.
    void Assign(const QByteArray &text);
    void Clear();
    // 0 when consistent and equal to expected (or expected is empty), else one of the codes.
    std::uint8_t Verify(const QByteArray &expected) const;

    const QByteArray &Text() const { return m_text; }

private:
    QByteArray m_text;
    QByteArray m_complement;
};
