#pragma once

#include "device/device_export.h"
#include "platform/message.h"

#include <climits>
#include <cstdint>
#include <vector>

// The descriptor of one parameter. Minimum and maximum are kept with their complements: a
// reader that finds a pair broken reports it to the main window (WM_ERRORINVERS), which closes
// the program, and gets the empty range, so every value is out of range.
class DEVICE_EXPORT CParamInfo {
public:
    // Availability bits.
    static constexpr std::uint8_t AvailVSD = 0x01;
    static constexpr std::uint8_t AvailFuel0 = 0x02;
    static constexpr std::uint8_t AvailFuel1 = 0x04;
    static constexpr std::uint8_t AvailGroup4 = 0x08;
    static constexpr std::uint8_t AvailWH = 0x10;
    static constexpr std::uint8_t AvailVeltron = 0x20;
    // State bits; bits 2-3 hold the class code of the device's description record.
    static constexpr std::uint8_t StateWarm = 0x01;
    static constexpr std::uint8_t StateFirst = 0x02;
    static constexpr std::uint8_t StateClassMask = 0x0C;
    // The state bits that copies carry.
    static constexpr std::uint8_t StateCopiedMask = 0x0F;

    CParamInfo();
    // Takes the current main window and starts without children.
    CParamInfo(const CParamInfo &other);
    // Copies as CopyFrom does; this descriptor keeps its main window and its children.
    CParamInfo &operator=(const CParamInfo &other);
    // Moves carry everything, children included, so that containers keep them when they
    // relocate descriptors.
    CParamInfo(CParamInfo &&other) noexcept = default;
    CParamInfo &operator=(CParamInfo &&other) noexcept = default;
    ~CParamInfo();

    // Every field but the main window, the children and the state bits 4-7. Answers true.
    bool CopyFrom(const CParamInfo &other);
    // Appends copies of the children of other to this descriptor's children.
    void AppendItems(const CParamInfo &other);

    // The minimum, or INT_MAX after reporting a broken complement.
    int GetMin() const;
    // The maximum, or INT_MIN after reporting a broken complement.
    int GetMax() const;
    // Sets a bound together with its complement.
    void SetMin(int value);
    void SetMax(int value);

    platform::WindowHandle MainWindow() const { return m_hMainWnd; }
    void SetMainWindow(platform::WindowHandle window) { m_hMainWnd = window; }
    const std::vector<CParamInfo> &Children() const { return m_Children; }
    std::vector<CParamInfo> &Children() { return m_Children; }

    std::int32_t nParNr = -1;
    std::int32_t nParIdx = -1;
    std::uint8_t cType = 0;
    std::uint8_t cResolution = 0;
    std::uint8_t cUnit = 0;
    std::uint8_t cEdit = 4;
    std::uint8_t cPassWr = 0;
    std::uint8_t cPassRd = 0;
    std::uint8_t cAvail = 0x0F;
    std::uint8_t cState = 0;
    std::uint32_t nReserved = 0;
    // Number of elements (indexes) of the parameter; the text length for type 11.
    std::uint8_t cElements = 0;
    std::uint8_t nPage = 0xFF;
    // Offset of the value in its page; the Qen family keeps the parameter number here.
    std::uint16_t nOffset = 0;
    // A byte of the Qen78 description record kept with the descriptor.
    std::uint16_t nRecord = 0;
    // 1 for the second and later elements of a multi-element parameter.
    std::uint8_t cElement = 0;
    // 1 for a parameter whose value is assembled from several elements.
    std::uint8_t cSum = 0;
    std::int32_t nMin = INT_MIN;
    std::int32_t nMax = INT_MAX;
    std::int32_t nMinInv = ~INT_MIN;
    std::int32_t nMaxInv = ~INT_MAX;

private:
    int CheckedBound(std::int32_t value, std::int32_t complement, int broken) const;

    platform::WindowHandle m_hMainWnd;
    std::vector<CParamInfo> m_Children;
};
