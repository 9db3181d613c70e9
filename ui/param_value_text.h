#pragma once

#include "device/string_b.h"

#include <QString>

class CAutomat;

// The text of a parameter's raw value as the information page shows it: decoded by the
// parameter's data type and checked against its limits, with its unit. A parameter the device
// does not describe (or no device) is formatted with type and resolution 0xFF.
QString ParamValueText(CAutomat *device, int number, int index, const CStringB &raw);
// The value's plain formatted text (without limits or unit) as a whole number; 0 when that text
// does not start with one.
int ParamValueInt(CAutomat *device, int number, int index, const CStringB &raw);
