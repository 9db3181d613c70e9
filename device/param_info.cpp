/*
 * Implements the descriptor's copy rules and guarded bounds. Copy construction and assignment both
 * go through CopyFrom, which never touches the target's main window or children. Bounds are read
 * through CheckedBound, which answers the stored value when its complement matches. On a mismatch
 * it posts WM_ERRORINVERS with the parameter number and answers the fallback bound instead.
 */
#include "device/param_info.h"

#include "device/app_main_window.h"
#include "device/string_b.h"
#include "foundation/window_messages.h"
#include "platform/message_window.h"

CParamInfo::CParamInfo()
    : m_hMainWnd(AppMainWindow())
{
}

CParamInfo::CParamInfo(const CParamInfo &other)
    : m_hMainWnd(AppMainWindow())
{
    CopyFrom(other);
}

CParamInfo &CParamInfo::operator=(const CParamInfo &other)
{
    CopyFrom(other);
    return *this;
}

CParamInfo::~CParamInfo() = default;

bool CParamInfo::CopyFrom(const CParamInfo &other)
{
    // Copying onto itself changes nothing and still answers true.
    if (&other == this)
        return true;
    nParNr = other.nParNr;
    nParIdx = other.nParIdx;
    cType = other.cType;
    cResolution = other.cResolution;
    cUnit = other.cUnit;
    cEdit = other.cEdit;
    cPassWr = other.cPassWr;
    cPassRd = other.cPassRd;
    cAvail = other.cAvail;
    // Only the low four state bits come from other. For example, this 0x30 and other 0x05 give
    // 0x35.
    cState = static_cast<std::uint8_t>((cState & ~StateCopiedMask) | (other.cState & StateCopiedMask));
    nReserved = other.nReserved;
    cElements = other.cElements;
    nPage = other.nPage;
    nOffset = other.nOffset;
    nRecord = other.nRecord;
    cElement = other.cElement;
    cSum = other.cSum;
    nMin = other.nMin;
    nMax = other.nMax;
    nMinInv = other.nMinInv;
    nMaxInv = other.nMaxInv;
    return true;
}

void CParamInfo::AppendItems(const CParamInfo &other)
{
    if (&other == this) {
        // The children are copied first because inserting a vector's own range into itself may
        // reallocate and invalidate the source iterators.
        const std::vector<CParamInfo> copies = other.m_Children;
        m_Children.insert(m_Children.end(), copies.begin(), copies.end());
        return;
    }
    m_Children.insert(m_Children.end(), other.m_Children.begin(), other.m_Children.end());
}

int CParamInfo::CheckedBound(std::int32_t value, std::int32_t complement, int broken) const
{
    if (IsInverse(value, complement))
        return value;
    // Posted: the reader may hold the data model's lock, which the UI thread may be waiting for.
    if (nParNr > 0 && m_hMainWnd != platform::WindowHandle::None)
        platform::postMessage(m_hMainWnd, WM_ERRORINVERS, static_cast<platform::WParam>(nParNr));
    return broken;
}

int CParamInfo::GetMin() const
{
    return CheckedBound(nMin, nMinInv, INT_MAX);
}

int CParamInfo::GetMax() const
{
    return CheckedBound(nMax, nMaxInv, INT_MIN);
}

void CParamInfo::SetMin(int value)
{
    nMin = value;
    // The complement is written together with the value so that GetMin's check holds.
    nMinInv = ~value;
}

void CParamInfo::SetMax(int value)
{
    nMax = value;
    nMaxInv = ~value;
}
