/*
 * Turns the parameter map into the page tree: each readable entry, and each copy of a
 * multi-element entry, adds group, parameter and element nodes to a CParamTreeBuilder, whose Take
 * sorts them and drops repeats. GenerateParamTree stores the window that LogTree writes to, so it
 * must run before the Internal calls log anything.
 */
#include "device/parameters.h"
#include "foundation/window_messages.h"
#include "platform/message_window.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr int Text = 11;

} // namespace

void CParameters::LogTree(const char *format, ...) const
{
    // Without a notify window nothing is formatted or sent.
    if (m_hNotify == platform::WindowHandle::None)
        return;
    char text[160];
    va_list args;
    va_start(args, format);
    // Text longer than 159 characters is cut, and the buffer still ends with a terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    const QByteArray line(text);
    platform::sendMessage(m_hNotify, WM_SEQLOG, 0, 1, platform::Payload::borrowed(&line));
}

bool CParameters::GenerateParamTree(CParamTreeArray &list, platform::WindowHandle notify)
{
    m_hNotify = notify;
    CParamTreeBuilder tree;
    bool result = true;
    for (const auto &[key, entry] : m_Map) {
        const CParamInfo &info = entry.info;
        // The error history and its series have pages of their own.
        if (info.nParNr / 100 * 100 == 700)
            continue;
        // Only single-element entries set the result; the calls for a multi-element entry and its
        // copies are not checked.
        if (info.cElements <= 1) {
            result = GenerateParamTreeInternal(tree, info);
        } else {
            GenerateParamTreeInternal(tree, info);
            for (const CParamInfo &copy : info.Children())
                GenerateParamTreeInternal(tree, copy);
        }
    }
    list = tree.Take();
    return result;
}

bool CParameters::GenerateParamTreeInternal(CParamTreeBuilder &tree, const CParamInfo &entry)
{
    const int u = m_Login.nUsr;
    const int number = entry.nParNr;
    // An entry above the user's read level adds nothing, not even its group.
    if (entry.cPassRd > u)
        return true;
    if (m_cSubKind == 4 && u < 4 && (number == 60 || number == 105 || number == 107 || number == 112)) {
        LogTree("GenerateParamTreeInternal: Parameter=%d[%d] NOT ADDED - LogLevel<VLT", number, entry.nParIdx);
        return true;
    }
    // The group node is the number rounded down to hundreds (315 gives 300); each entry adds it
    // again and the builder keeps only the first.
    tree.Add({number / 100 * 100, 0, 1, true, false});
    LogTree("GenerateParamTreeInternal: Parameter=%d[%d], R=%d, W=%d ADDED, Dev=%d, Usr=%d", number, entry.nParIdx,
            entry.cPassRd, entry.cPassWr, m_cSubKind, u);

    // Locked unless the entry is editable and the user reaches its write level; offline,
    // everything is read-only.
    const bool locked = !(entry.cEdit != 0 && entry.cPassWr <= u);
    const bool readOnly = !m_bOnline || locked;
    // A Text entry stays one node; an indexed parameter node gets index -1 and is always
    // read-only.
    const bool indexed = entry.cElements > 1 && entry.cType != Text;
    tree.Add({number, indexed ? -1 : 0, 2, indexed || readOnly, false});
    if (!indexed)
        return true;
    if (m_cFamily == block_family::Qen || m_cFamily == block_family::Qen78 || m_cFamily == block_family::Qad) {
        // The entry and its expanded copies each bring their own index.
        tree.Add({number, entry.nParIdx, 3, readOnly, true});
    } else {
        // Example: 315 with 3 elements adds 315[0], 315[1] and 315[2]; each copy of the entry adds
        // them again and the builder drops the repeats.
        for (int index = 0; index < entry.cElements; ++index)
            tree.Add({number, index, 3, readOnly, true});
    }
    return true;
}
