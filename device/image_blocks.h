#pragma once

#include "device/string_b.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// The decoded blocks of a device image. A block in the image is one id byte followed by its
// block text, whose byte 0 is the text's own length; "data byte i" is byte i of that text.
// Every record starts all zero and keeps its contents until a later image carries the same
// block kind again.

struct CBlockHeader {
    std::uint8_t cLength = 0;
    std::uint8_t cId = 0;
    std::uint8_t cPresent = 0;
    // Image offset of the block text the first time and the latest time it was decoded.
    std::uint32_t nFirstOffset = 0;
    std::uint32_t nSecondOffset = 0;
};

// Block 1.
struct CBlock01 : CBlockHeader {
    CStringB sName;
    std::uint8_t cInternalKey = 0;
    std::uint8_t cToolFamily = 0;
};

// Block 2.
struct CBlock02 : CBlockHeader {
    std::uint8_t cYear = 0;
    std::uint8_t cMonth = 0;
    std::uint8_t cDay = 0;
    std::uint16_t nProductNumber = 0;
};

// Where a status element sits in the periodic packets.
struct CStatusDescriptor {
    std::uint8_t cRaw = 0;
    // The value byte is normally packet byte position + 2.
    std::uint8_t cPosition = 0;
    // Bit mask of an indicator; the value kind of an analog value (2 unsigned, 4 signed).
    std::uint8_t cMask = 0;
    // 0: the indicator is on while the masked bits are all 0.
    std::uint8_t cPolarity = 0;
    std::uint8_t cPresent = 0;
};

// An output element is on only while every descriptor of its list is on.
struct COutputElement {
    std::uint8_t cPresent = 0;
    std::vector<CStatusDescriptor> Descriptors;
};

// Block 3: which of the 255 status elements exist. Elements 1 to 32 have a value descriptor
// and an indicator descriptor, 33 to 127 one indicator descriptor, 128 to 255 are outputs.
// Arrays are indexed by element number.
struct CBlock03 : CBlockHeader {
    std::array<CStatusDescriptor, 256> First{};  // 1..127
    std::array<CStatusDescriptor, 33> Second{};  // 1..32
    std::array<COutputElement, 256> Outputs{};   // 128..255

    // Elements 1 to 32: the first descriptor is the analog value, the second the indicator.
    const CStatusDescriptor &ValueOf(int element) const { return First[element]; }
    const CStatusDescriptor &IndicatorOf(int element) const
    {
        return element <= 32 ? Second[element] : First[element];
    }
};

// Block 4.
struct CBlock04 : CBlockHeader {
    std::array<std::uint8_t, 3> ReleaseCounter{};
    std::array<std::uint8_t, 3> ServiceCounterState{};
    std::uint8_t ServiceCounterInterrupt = 0;
    // Only in the long form of the block (length 29).
    std::array<std::uint32_t, 5> Words{};
    std::uint8_t cByte28 = 0;
};

// Block 5.
struct CBlock05Entry {
    std::uint16_t nWord = 0;
    std::uint8_t cValue = 0;
};
struct CBlock05 : CBlockHeader {
    std::vector<CBlock05Entry> Entries;
};

// Block 6: offset (signed) and factor (unsigned) of the analog values, by element.
struct CAnalogScaling {
    std::uint8_t cOffset = 0xFF;
    std::uint8_t cFactor = 1;
    std::uint8_t cPresent = 0;
};
struct CBlock06 : CBlockHeader {
    CBlock06();
    std::array<CAnalogScaling, 256> Scaling;
};

// Block 7: the measured values.
struct CBlock07 : CBlockHeader {
    CStringB sText;
    CStringB Values;
};

// Block 8: timers 1 to 255, each with slot words. A slot's low byte is its flag, its high
// byte an index into the measured values of block 7.
struct CBlock08TimerSlot {
    std::uint16_t nWord = 0;
    std::uint8_t Flag() const { return static_cast<std::uint8_t>(nWord & 0xFF); }
    std::uint8_t Index() const { return static_cast<std::uint8_t>(nWord >> 8); }
};
struct CBlock08Timer {
    std::uint8_t cSlots = 0;
    std::vector<CBlock08TimerSlot> Slots;
};
struct CBlock08 : CBlockHeader {
    std::array<CBlock08Timer, 256> Timers{};
};

// The thirteen state bytes that blocks 9 and 24 share.
struct CStateBytes {
    std::uint8_t InterruptCodeB = 0;
    std::uint8_t InterruptPhaseB = 0;
    std::uint8_t DiagnoseCodeB = 0;
    std::uint8_t InterruptCodeA = 0;
    std::uint8_t InterruptPhaseA = 0;
    std::uint8_t DiagnoseCodeA = 0;
    std::uint8_t CounterStatus = 0;
    std::uint8_t Port0 = 0;
    std::uint8_t Port6 = 0;
    std::uint8_t PortE = 0;
    std::uint8_t BlinkingInformation = 0;
    std::uint8_t InterrupuMode = 0;
    std::uint8_t cByte13 = 0;
};

// Block 9.
struct CBlock09 : CBlockHeader {
    CStringB sText;
    CStateBytes State;
};

// Block 10: a ring of six-byte history entries.
struct CBlock10 : CBlockHeader {
    CStringB sText;
    std::int8_t cCount = 0;
    std::uint8_t cWritePos = 0;
    std::vector<std::array<std::uint8_t, 6>> Entries;
};

// Block 11: where the program byte sits in the fast-data packet, and the program ranges.
struct CProgramRange {
    std::uint8_t cLow = 0;
    std::uint8_t cHigh = 0;
    std::uint8_t cPresent = 0;
};
struct CBlock11 : CBlockHeader {
    std::uint8_t cFastDataPos = 0;
    std::array<CProgramRange, 256> Ranges{};
};

// Block 18: a ring of eighteen-byte history entries.
struct CBlock18 : CBlockHeader {
    CStringB sText;
    std::uint8_t cCount = 0;
    std::uint8_t cWritePos = 0;
    std::uint8_t cEntrySize = 0;
    std::vector<std::array<std::uint8_t, 18>> Entries;
};

// Block 24.
struct CBlock24 : CBlockHeader {
    CStringB sText;
    CStateBytes State;
    std::uint8_t PerformanceValue = 0;
    std::uint8_t PhaseMMI = 0;
};

// All block records of one device image.
struct CImageBlocks {
    CBlock01 b01;
    CBlock02 b02;
    CBlock03 b03;
    CBlock04 b04;
    CBlock05 b05;
    CBlock06 b06;
    CBlock07 b07;
    CBlock08 b08;
    CBlock09 b09;
    CBlock10 b10;
    CBlock11 b11;
    CBlock18 b18;
    CBlock24 b24;
};

namespace image_blocks {

using LogFn = std::function<void(const QByteArray &line)>;

enum class DecodeResult {
    Decoded,
    Unknown, // no decoder for the id: the block is skipped
    Damaged, // the block text is too short for what its kind holds
};

// Decodes one block text (length byte first, exactly `length` bytes) into its record. A
// damaged block leaves the record in an unspecified but valid state; the caller throws it
// away. Log lines of the block kinds that write them go to log.
DecodeResult DecodeBlock(CImageBlocks &blocks, std::uint8_t id, const std::uint8_t *text, int length,
                         std::uint32_t offset, const LogFn &log);

} // namespace image_blocks
