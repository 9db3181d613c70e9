#include "device/param_records.h"

namespace {

// Fresh copies: assigning element by element would keep what the old elements held.
std::vector<CParamInfo> CopiesOf(const std::vector<CParamInfo> &children)
{
    return std::vector<CParamInfo>(children.begin(), children.end());
}

} // namespace

CParamInfoValue::CParamInfoValue(const CParamInfoValue &other)
    : info(other.info)
    , data(other.data)
    , cFlag(other.cFlag)
{
    info.Children() = CopiesOf(other.info.Children());
}

CParamInfoValue &CParamInfoValue::operator=(const CParamInfoValue &other)
{
    if (&other == this)
        return *this;
    cFlag = other.cFlag;
    info.CopyFrom(other.info);
    data = other.data;
    info.Children() = CopiesOf(other.info.Children());
    return *this;
}
