#pragma once

#include "device/param_data.h"
#include "device/param_info.h"
#include "device/string_b.h"

#include <QString>

#include <utility>
#include <vector>

// What a report needs of the connected device and of the program's value formatting. The
// print view's creator puts the device behind it; tests put a double.
class IReportSource {
public:
    virtual ~IReportSource() = default;

    // Fills the descriptor; false when the device does not describe the parameter.
    virtual bool GetParamInfo(int number, int index, CParamInfo &info) = 0;
    // The value of this number and index as the device gave it in time; an empty value when
    // none came. Never the value of another parameter.
    virtual CParamData FetchParamValue(int number, int index) = 0;
    // Reads the values (number, index) a report prints before its pages are laid out, so that
    // FetchParamValue has them however slow the line; a source with its values at hand reads
    // nothing.
    virtual void FetchAhead(const std::vector<std::pair<int, int>> &) {}
    // The display text of a raw value, and that text as a whole number.
    virtual QString GetParamValueText(int number, int index, const CStringB &raw) = 0;
    virtual int GetParamValueInt(int number, int index, const CStringB &raw) = 0;
    // The shared parameter text: number, ":", the index in square brackets, the description.
    virtual QString GetParamText(int number, int index) = 0;
    // Points of a fuel's curve (0 on families without curves) and a point's name.
    virtual int GetCouplCntPointsForFuel(int fuel) = 0;
    virtual QString GetCouplPointNameForFuel(int point, int fuel) = 0;
    // The family byte of the device-state register: 0 Vut, 1 Qen, 4 Qen78, 99 Qad.
    virtual int Family() = 0;
};
