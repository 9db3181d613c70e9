#pragma once

#include <QString>

#include <cstdint>

// The link's error record of one failed job: the job layer's error word and the two error
// words the device sent with its refusal, with the text the job interface made of them.
class CComError {
public:
    std::uint32_t m_nE1 = 0;
    std::uint16_t m_nE2 = 0;
    std::uint16_t m_nE3 = 0;
    QString m_sText;
};
