#pragma once

#include "link/zil_com_interface.h"

#include "platform/message.h"

#include <QByteArray>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// One request as the broker hands it to the link.
struct CZilComData {
    int typ = 0;
    std::uint32_t nAuftrag = 0;
    int para1 = 0;
    int para2 = 0;
    platform::WindowHandle hWnd = platform::WindowHandle::None; // the broker
    platform::MessageId msg = 0;                                // the broker's completion message
    std::uint8_t bKey = 0;
    int nPriority = 0;
    int tsammel = 0;
    int nOff = 0;
    int nLen = 0;
    int nNode = 0;
    // The caller's bytes; valid only during the submission, null afterwards.
    const void *data = nullptr;
    const void *dataInv = nullptr;
    int length = 0;
    std::uint8_t bRam = 0;
    // The data is a code or key of the unit (the link's trace masks it).
    bool bSecret = false;
};

// One pending request: who asked, and with which message the answer goes back.
struct CCallStackItem {
    int typ = 0;
    platform::WindowHandle hCaller = platform::WindowHandle::None;
    platform::MessageId nCallerMsg = 0;
    std::uint32_t nAuftragInv = 0;
    CZilComData data;
};

// The broker's pending requests by job number. A read that the link parked behind a
// serialised read has no job number yet; it waits here under its ticket, counted as key 1,
// and takes its number when the link starts it.
class CCallStack {
public:
    static constexpr std::uint32_t ParkedKey = 1;
    enum { Read = 0, Write = 1 };

    explicit CCallStack(platform::WindowHandle logWindow = platform::WindowHandle::None);
    ~CCallStack();
    CCallStack(const CCallStack &) = delete;
    CCallStack &operator=(const CCallStack &) = delete;

    void SetLogWindow(platform::WindowHandle window) { m_hLogWindow = window; }

    // Submits the request to the link (read or write) and keeps the item under its job number,
    // which goes to key. Answers the link's result (0 or -9); a refused item is deleted.
    int AddCall(int nAuftTyp, IZilCom &link, std::unique_ptr<CCallStackItem> item, std::uint32_t *key);

    CCallStackItem *Lookup(std::uint32_t key) const;
    std::unique_ptr<CCallStackItem> Remove(std::uint32_t key);
    // Every item, numbered and parked; the stack is empty afterwards.
    std::vector<std::unique_ptr<CCallStackItem>> RemoveAll();
    // Parked items answer under key 1, once each.
    std::vector<std::uint32_t> Keys() const;
    bool IsEmpty() const { return m_items.empty() && m_parked.empty(); }
    // True while items are left and all of them are parked reads.
    bool OnlyParked() const { return m_items.empty() && !m_parked.empty(); }
    // True while the exchange whose serialised read the link let go last is still running and
    // has no request waiting here: its keyed write will start the parked reads.
    bool KeyHolderRunning() const;
    // The exchange holding the serialised read ends without its keyed write.
    void KeyReleased() { m_hKeyHolder = platform::WindowHandle::None; }
    std::vector<platform::WindowHandle> Callers() const;

    // The link started the parked read: it moves under its job number. Answers the item
    // that had to make room under that number (none normally).
    std::unique_ptr<CCallStackItem> StartParked(std::uint32_t ticket, std::uint32_t key);
    std::unique_ptr<CCallStackItem> RemoveParked(std::uint32_t ticket);

private:
    void Log(const QByteArray &text) const;

    platform::WindowHandle m_hLogWindow;
    std::map<std::uint32_t, std::unique_ptr<CCallStackItem>> m_items;
    std::map<std::uint32_t, std::unique_ptr<CCallStackItem>> m_parked; // by ticket
    platform::WindowHandle m_hKeyHolder = platform::WindowHandle::None; // caller of that serialised read
};
