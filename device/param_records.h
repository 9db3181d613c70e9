#pragma once

#include "device/device_export.h"
#include "device/param_data.h"
#include "device/param_info.h"

#include <cstdint>
#include <vector>

// The value type of the parameter maps: a descriptor with its value and a flag byte. Unlike a
// descriptor's own copies, copies of this record take the descriptor's children along.
class DEVICE_EXPORT CParamInfoValue {
public:
    CParamInfoValue() = default;
    CParamInfoValue(const CParamInfoValue &other);
    CParamInfoValue &operator=(const CParamInfoValue &other);
    CParamInfoValue(CParamInfoValue &&other) noexcept = default;
    CParamInfoValue &operator=(CParamInfoValue &&other) noexcept = default;
    ~CParamInfoValue() = default;

    CParamInfo info;
    CParamData data;
    std::uint8_t cFlag = 0;
};

// One entry of a device's parameter tree; copied as a plain value.
struct CParamTree {
    std::int32_t nParNr = 0;
    std::int32_t nParIdx = 0;
    // 1 group, 2 parameter, 3 element of an indexed parameter.
    std::uint8_t cLevel = 0;
    bool bReadOnly = false;
    // An element of an indexed parameter.
    bool bIndexNode = false;

    friend bool operator==(const CParamTree &, const CParamTree &) = default;
};

// One read-out of the error history: descriptors, their values and one word each, all three in
// the same order. Posted to the requesting window, which owns it afterwards.
struct tErrorHistory {
    std::vector<CParamInfo> Infos;
    std::vector<CParamData> Values;
    std::vector<std::uint32_t> Words;
};
