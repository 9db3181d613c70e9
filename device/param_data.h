#pragma once

#include "device/device_export.h"
#include "device/string_b.h"
#include "platform/message.h"

#include <cstdint>

// One parameter value in transit between a device object and a page. Number, index and value
// travel with their complements; IsConsistent tells whether all three pairs hold.
class DEVICE_EXPORT CParamData {
public:
    CParamData();
    // Takes the current main window; copies the six other fields.
    CParamData(const CParamData &other);
    CParamData &operator=(const CParamData &other);
    ~CParamData();

    // Fills the complements of number and index, and of the value when there is one. Answers the
    // value's length, or -1 for an empty value (its complement is then left as it was).
    int MakeInverse();
    bool IsConsistent() const;

    platform::WindowHandle MainWindow() const { return m_hMainWnd; }

    std::int32_t nParNr = 0;
    std::int32_t nParNrInv = -1;
    std::int32_t nParIdx = 0;
    std::int32_t nParIdxInv = -1;
    CStringB sValue;
    CStringB sValueInv;

private:
    platform::WindowHandle m_hMainWnd;
};
