/*
 * Turns a parameter's raw value into the text or whole number that the information page uses. Both
 * functions first fetch the device's descriptor for the number and index. When there is no device
 * or no descriptor, they fall back to type and resolution 0xFF. They decode the raw text by that
 * type and hand the number to CPropPage's formatting.
 */
#include "ui/param_value_text.h"

#include "device/automat.h"
#include "device/param_data.h"
#include "device/param_info.h"
#include "ui/prop_page.h"

#include <cstdlib>

namespace {

CParamInfo Descriptor(CAutomat *device, int number, int index)
{
    CParamInfo info;
    if (!device || !device->GetParamInfo(number, &info, index)) {
        info.cType = 0xFF;
        info.cResolution = 0xFF;
    }
    return info;
}

} // namespace

QString ParamValueText(CAutomat *device, int number, int index, const CStringB &raw)
{
    const CParamInfo info = Descriptor(device, number, index);
    CParamData data;
    data.nParNr = number;
    data.nParIdx = index;
    data.sValue = raw;
    data.MakeInverse();
    QString text;
    CPropPage::FormatCheckedValue(CAutomat::DecodeValue(raw, info.cType), &data, &info, &text, true);
    return text;
}

int ParamValueInt(CAutomat *device, int number, int index, const CStringB &raw)
{
    const CParamInfo info = Descriptor(device, number, index);
    // Only type and resolution matter here: FormatValue checks no limits and adds no unit, unlike
    // the text built by ParamValueText.
    const QByteArray text = CPropPage::FormatValue(CAutomat::DecodeValue(raw, info.cType),
                                                   static_cast<signed char>(info.cType),
                                                   static_cast<signed char>(info.cResolution));
    // The leading whole number, as a C conversion reads it.
    return static_cast<int>(std::strtol(text.constData(), nullptr, 10));
}
