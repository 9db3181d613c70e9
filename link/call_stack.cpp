/*
 * Keeps the broker's pending requests, each owned through a unique_ptr, in two maps: numbered
 * items under the link's job number and parked reads under the ticket the link gave them. AddCall
 * submits an item to the link and files it under whichever of the two the link returned.
 * StartParked later moves a parked item under its job number, while Remove, RemoveParked and
 * RemoveAll hand ownership back to the caller. Beside the maps it tracks the caller window of the
 * keyed read started last, which KeyHolderRunning uses to judge whether parked reads can still
 * expect a start.
 */
#include "link/call_stack.h"

#include "link/job_kinds.h"
#include "link/seq_log.h"

#include "platform/message_window.h"

#include <utility>

using hul::Format;

namespace {

using ItemMap = std::map<std::uint32_t, std::unique_ptr<CCallStackItem>>;

// Moves the item out of the map and erases its entry, so the caller owns it; an absent key answers
// null and leaves the map unchanged.
std::unique_ptr<CCallStackItem> take(ItemMap &items, std::uint32_t key)
{
    const auto it = items.find(key);
    if (it == items.end())
        return nullptr;
    auto item = std::move(it->second);
    items.erase(it);
    return item;
}

} // namespace

CCallStack::CCallStack(platform::WindowHandle logWindow)
    : m_hLogWindow(logWindow)
{
}

CCallStack::~CCallStack() = default;

void CCallStack::Log(const QByteArray &text) const
{
    hul::SendSeqLog(m_hLogWindow, text);
}

int CCallStack::AddCall(int nAuftTyp, IZilCom &link, std::unique_ptr<CCallStackItem> item, std::uint32_t *key)
{
    CZilComData &d = item->data;
    Log(Format("CCallStack::AddCall: nAuftTyp=%d, typ=%d, para1=%d, para2=%d, bKey=%d, nPriority=%d, nOff=%d, "
               "nLen=%d, nNode=%d, size=%d",
               nAuftTyp, d.typ, d.para1, d.para2, d.bKey, d.nPriority, d.nOff, d.nLen, d.nNode,
               static_cast<int>(m_items.size() + m_parked.size())));

    // A keyed read is any RCV_PARA read with a nonzero bKey, while a keyed write needs TRM_PARA
    // with bKey exactly 1, so a write with bKey 2 is not keyed.
    const bool keyedRead = nAuftTyp == Read && d.typ == RCV_PARA && d.bKey != 0;
    const bool keyedWrite = nAuftTyp == Write && d.typ == TRM_PARA && d.bKey == 1;
    // Saved so that a keyed write the link refuses can put the previous holder back.
    const platform::WindowHandle holder = m_hKeyHolder;
    // The keyed write starts the next parked read inside its submission, which names the new holder.
    if (keyedWrite)
        m_hKeyHolder = platform::WindowHandle::None;

    std::uint32_t number = 0;
    std::uint32_t ticket = 0;
    const int result = nAuftTyp == Read
        ? link.ReqDataJob(d.typ, &number, d.para1, d.para2, d.hWnd, d.msg, d.bKey, d.nPriority, d.tsammel, d.nOff,
                          d.nLen, d.nNode, &ticket)
        : link.SendDataJob(d.typ, d.data, d.dataInv, d.length, &number, d.bKey, d.para1, d.para2, d.hWnd, d.msg,
                           d.tsammel, d.nOff, d.nNode, d.bRam, d.bSecret);
    // The caller's buffers are valid only during the submission, so the pointers are cleared
    // before the item is stored, on refusal as well.
    d.data = nullptr;
    d.dataInv = nullptr;
    // On refusal the item goes out of scope at this return and is deleted, and *key is not
    // written.
    if (result != 0) {
        if (keyedWrite)
            m_hKeyHolder = holder;
        return result;
    }

    // Only a keyed read that got its job number at once becomes the holder; a parked one becomes
    // holder when StartParked runs.
    if (keyedRead && ticket == 0)
        m_hKeyHolder = item->hCaller;
    *key = number;
    d.nAuftrag = number;
    // The complement is stored so a completion can check its job number against it; the error
    // handler compares k with ~nAuftragInv.
    item->nAuftragInv = ~number;
    if (ticket != 0)
        m_parked[ticket] = std::move(item);
    else
        m_items[number] = std::move(item);
    return 0;
}

CCallStackItem *CCallStack::Lookup(std::uint32_t key) const
{
    const auto it = m_items.find(key);
    return it == m_items.end() ? nullptr : it->second.get();
}

std::unique_ptr<CCallStackItem> CCallStack::Remove(std::uint32_t key)
{
    return take(m_items, key);
}

// Numbered items come first in job-number order, then parked items in ticket order. The holder is
// cleared because no request is left to hold the key.
std::vector<std::unique_ptr<CCallStackItem>> CCallStack::RemoveAll()
{
    std::vector<std::unique_ptr<CCallStackItem>> all;
    for (auto &[key, item] : m_items)
        all.push_back(std::move(item));
    for (auto &[ticket, item] : m_parked)
        all.push_back(std::move(item));
    m_items.clear();
    m_parked.clear();
    m_hKeyHolder = platform::WindowHandle::None;
    return all;
}

std::vector<std::uint32_t> CCallStack::Keys() const
{
    std::vector<std::uint32_t> keys;
    for (const auto &entry : m_items)
        keys.push_back(entry.first);
    // Each parked item adds one ParkedKey; numbered jobs 7 and 9 with two parked reads give 7, 9,
    // 1, 1.
    keys.insert(keys.end(), m_parked.size(), ParkedKey);
    return keys;
}

std::vector<platform::WindowHandle> CCallStack::Callers() const
{
    std::vector<platform::WindowHandle> callers;
    for (const auto &entry : m_items)
        callers.push_back(entry.second->hCaller);
    for (const auto &entry : m_parked)
        callers.push_back(entry.second->hCaller);
    return callers;
}

// An unknown ticket answers null and changes nothing. Otherwise the item takes the job number and
// its complement, its caller becomes the key holder, and an item already filed under that number
// is removed and returned so the caller can abort it.
std::unique_ptr<CCallStackItem> CCallStack::StartParked(std::uint32_t ticket, std::uint32_t key)
{
    auto item = RemoveParked(ticket);
    if (!item)
        return nullptr;
    item->data.nAuftrag = key;
    item->nAuftragInv = ~key;
    m_hKeyHolder = item->hCaller;
    auto displaced = Remove(key);
    m_items[key] = std::move(item);
    return displaced;
}

std::unique_ptr<CCallStackItem> CCallStack::RemoveParked(std::uint32_t ticket)
{
    return take(m_parked, ticket);
}

bool CCallStack::KeyHolderRunning() const
{
    if (m_hKeyHolder == platform::WindowHandle::None || !platform::isWindow(m_hKeyHolder))
        return false;
    // An exchange waiting on a request of its own sends no keyed write meanwhile.
    for (const auto &items : {&m_items, &m_parked})
        for (const auto &entry : *items)
            if (entry.second->hCaller == m_hKeyHolder)
                return false;
    // Reached only when the holder's window exists and owns neither a numbered nor a parked item.
    return true;
}
