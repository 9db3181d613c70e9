#pragma once

#include "link/com_error.h"

#include "platform/message.h"

#include <QString>

#include <cstdint>
#include <functional>

// What the request broker needs of the job interface below it. ZilCom is the link the
// program runs on; broker tests put an in-memory link here.
//
// Completions: every job that was accepted ends with its completion message posted to the
// window named in the request, wParam the job number, unless the link closes first (Close
// deletes the jobs it holds, without completions).
class IZilCom {
public:
    // A read parked behind a serialised read in flight is known by a ticket until it starts;
    // the listener hears the job number it then gets, or 0 when it was dropped unstarted.
    using ParkedReadListener = std::function<void(std::uint32_t ticket, std::uint32_t key)>;

    virtual ~IZilCom() = default;

    virtual bool Open(int port) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual int GetComNumber() const = 0;

    // 0 when the job was queued (the job number is written to key), -9 when it was refused.
    // A parked serialised read writes the placeholder 1 to key and its ticket to parkedTicket.
    virtual int ReqDataJob(int typ, std::uint32_t *key, int para1, int para2, platform::WindowHandle wnd,
                           platform::MessageId msg, std::uint8_t bKey, int nPriority, int tsammel, int nOff,
                           int nLen, int nNode, std::uint32_t *parkedTicket) = 0;
    // bSecret: the data is a code or key of the unit, which the link's trace masks.
    virtual int SendDataJob(int typ, const void *data, const void *dataInv, int length, std::uint32_t *key,
                            std::uint8_t bKey, int para1, int para2, platform::WindowHandle wnd,
                            platform::MessageId msg, int tsammel, int nOff, int nNode, std::uint8_t bRam,
                            bool bSecret) = 0;

    // True when the job is done and ended with an error; GetError then holds its words.
    virtual bool TestFehler(int labelKind, std::uint32_t key, std::uint32_t keyInv, int nNode) = 0;
    // 0 when the job is done without error, else -9; the job is deleted once done. GetError
    // then holds the words of its failure (none when it was not done).
    virtual int CheckSendQuit(int kind, std::uint32_t key) = 0;
    // The number of bytes copied, -9 on any failure; the job is deleted once done.
    virtual int GetData(int kind, void *data, void *dataInv, int length, std::uint32_t key, int spare,
                        int nNode) = 0;
    virtual int DeleteJob(std::uint32_t key) = 0;

    // The error words of the job the last TestFehler examined, and their text.
    virtual CComError GetError() const = 0;
    virtual QString GetErrorText() const = 0;

    virtual void SetParkedReadListener(ParkedReadListener listener) = 0;
    // The exchange that holds the serialised read in flight ends without its keyed write:
    // the next parked read starts (nothing when none is in flight).
    virtual void ReleaseSerialisedRead() = 0;
};
