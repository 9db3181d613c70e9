#include "device/parameters.h"
#include "foundation/window_messages.h"
#include "platform/message_window.h"

#include <cstdio>

namespace {

constexpr int Text = 11;

} // namespace

void CParameters::LogTree(const QByteArray &text) const
{
    if (m_hNotify != platform::WindowHandle::None)
        platform::sendMessage(m_hNotify, WM_SEQLOG, 0, 1, platform::Payload::borrowed(&text));
}

bool CParameters::GenerateParamTree(CParamTreeArray &list, platform::WindowHandle notify)
{
    m_hNotify = notify;
    list.clear();
    bool result = true;
    for (const auto &[key, entry] : m_Map) {
        const CParamInfo &info = entry.info;
        // The error history and its series have pages of their own.
        if (info.nParNr / 100 * 100 == 700)
            continue;
        if (info.cElements <= 1) {
            result = GenerateParamTreeInternal(list, info);
        } else {
            GenerateParamTreeInternal(list, info);
            for (const CParamInfo &copy : info.Children())
                GenerateParamTreeInternal(list, copy);
        }
    }
    return result;
}

bool CParameters::GenerateParamTreeInternal(CParamTreeArray &list, const CParamInfo &entry)
{
    const int u = m_Login.nUsr;
    const int number = entry.nParNr;
    if (entry.cPassRd > u)
        return true;
    char text[160];
    if (m_cSubKind == 4 && u < 4 && (number == 60 || number == 105 || number == 107 || number == 112)) {
        std::snprintf(text, sizeof text, "GenerateParamTreeInternal: Parameter=%d[%d] NOT ADDED - LogLevel<VLT",
                      number, entry.nParIdx);
        LogTree(text);
        return true;
    }
    AddParamTreeElem(list, {number / 100 * 100, 0, 1, true, false});
    std::snprintf(text, sizeof text, "GenerateParamTreeInternal: Parameter=%d[%d], R=%d, W=%d ADDED, Dev=%d, Usr=%d",
                  number, entry.nParIdx, entry.cPassRd, entry.cPassWr, m_cSubKind, u);
    LogTree(text);

    const bool locked = !(entry.cEdit != 0 && entry.cPassWr <= u);
    const bool readOnly = !m_bOnline || locked;
    const bool indexed = entry.cElements > 1 && entry.cType != Text;
    AddParamTreeElem(list, {number, indexed ? -1 : 0, 2, indexed || readOnly, false});
    if (!indexed)
        return true;
    if (m_cFamily == block_family::Qen || m_cFamily == block_family::Qen78 || m_cFamily == block_family::Qad) {
        // The entry and its expanded copies each bring their own index.
        AddParamTreeElem(list, {number, entry.nParIdx, 3, readOnly, true});
    } else {
        for (int index = 0; index < entry.cElements; ++index)
            AddParamTreeElem(list, {number, index, 3, readOnly, true});
    }
    return true;
}
