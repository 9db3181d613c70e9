/*
 * Holds CParamData's copy rules and complement handling. Copies take the six value fields, but
 * each object keeps the main window it got at construction. MakeInverse sets the bitwise
 * complements through InvertBytes, and IsConsistent checks all three pairs through IsInverse.
 */
#include "device/param_data.h"

#include "device/app_main_window.h"

CParamData::CParamData()
    : m_hMainWnd(AppMainWindow())
{
}

CParamData::CParamData(const CParamData &other)
    : nParNr(other.nParNr)
    , nParNrInv(other.nParNrInv)
    , nParIdx(other.nParIdx)
    , nParIdxInv(other.nParIdxInv)
    , sValue(other.sValue)
    , sValueInv(other.sValueInv)
    , m_hMainWnd(AppMainWindow())
{
}

CParamData &CParamData::operator=(const CParamData &other)
{
    // The main window is not copied; this object keeps its own.
    nParNr = other.nParNr;
    nParNrInv = other.nParNrInv;
    nParIdx = other.nParIdx;
    nParIdxInv = other.nParIdxInv;
    sValue = other.sValue;
    sValueInv = other.sValueInv;
    return *this;
}

CParamData::~CParamData() = default;

int CParamData::MakeInverse()
{
    // For example, number 5 gets the complement -6.
    nParNrInv = ~nParNr;
    nParIdxInv = ~nParIdx;
    if (sValue.isEmpty())
        return -1;
    sValueInv = InvertBytes(sValue);
    return static_cast<int>(sValue.size());
}

bool CParamData::IsConsistent() const
{
    return IsInverse(nParNr, nParNrInv) && IsInverse(nParIdx, nParIdxInv) && IsInverse(sValue, sValueInv);
}
