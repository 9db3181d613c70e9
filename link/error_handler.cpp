/*
 * Stands between callers' windows and the link: ReqData and SendData register each request in the
 * call stack and submit it under the process-wide LinkLock, and the link's completion messages
 * return through windowProc to OnCompletion. OnCompletion checks the job's error record, forwards
 * the completion to the caller with sendMessage and removes the item. Errors classed critical post
 * WM_SEQABORT to pending callers and send the error text to the main frame, and a link found
 * closed after a call aborts every pending request. The main frame also answers whether the
 * program is closing and receives connection state and log lines.
 */
#include "link/error_handler.h"

#include "link/job_kinds.h"
#include "link/seq_log.h"

#include "foundation/window_messages.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

using hul::Format;
using platform::WindowHandle;

namespace hul {

// One function-local static lock shared by every handler, created on its first use.
platform::CriticalSection &LinkLock()
{
    static platform::CriticalSection lock;
    return lock;
}

// The program's own link; defined with ZilCom.
std::unique_ptr<IZilCom> CreateProgramLink(const LinkSettings &settings);

} // namespace hul

namespace {

using Guard = std::lock_guard<platform::CriticalSection>;

// Each key is followed by a comma: keys 7 and 1 give "7,1,".
QByteArray KeyList(const std::vector<std::uint32_t> &keys)
{
    QByteArray list;
    for (const std::uint32_t key : keys)
        list += Format("%d,", static_cast<int>(key));
    return list;
}

} // namespace

CErrorHandler::CErrorHandler(LinkFactory factory, hul::LinkSettings settings)
    : m_Factory(std::move(factory))
    , m_Settings(settings)
    , m_nPeriod(settings.periodicPassword)
    , m_nRequestTimeout(settings.requestTimeout)
{
    // Without a factory the handler builds the program's own link from a copy of the settings
    // captured in the lambda.
    if (!m_Factory)
        m_Factory = [t = m_Settings] { return hul::CreateProgramLink(t); };
}

CErrorHandler::~CErrorHandler()
{
    // The parked-read listener is replaced by an empty one before the link is closed and released;
    // the remaining stack items are then deleted without notifying their callers.
    Guard lock(hul::LinkLock());
    if (m_pZilCom) {
        m_pZilCom->SetParkedReadListener({});
        m_pZilCom->Close();
        m_pZilCom.reset();
    }
    m_CallStack.RemoveAll();
    // The password bytes and their complements are overwritten with zeros before the arrays go
    // away.
    m_Pwd.fill(0);
    m_PwdInv.fill(0);
}

// ---------------------------------------------------------------------------------------------
// Caller API

int CErrorHandler::ReqData(int typ, std::uint32_t *key, int para1, int para2, WindowHandle caller,
                           platform::MessageId msg, std::uint8_t bKey, int nPriority, int tsammel, int nOff,
                           int nLen, int nNode)
{
    Guard lock(hul::LinkLock());
    // Receives MayRegister's answer: 0 while closing, -1 for a dead caller window or a null key,
    // -9 without a link.
    int refusal = 0;
    if (!MayRegister("ReqData", caller, key, refusal))
        return refusal;

    auto item = NewItem(typ, para1, para2, caller, msg, WM_EH_REQDATA);
    CZilComData &d = item->data;
    d.bKey = bKey;
    d.nPriority = nPriority;
    d.tsammel = tsammel;
    d.nOff = nOff;
    d.nLen = nLen;
    d.nNode = nNode;

    // d refers into the item that the stack now owns or, on refusal, has deleted, so it is not
    // used after this call.
    const int result = m_CallStack.AddCall(CCallStack::Read, *m_pZilCom, std::move(item), key);
    // The request timer is restarted on every submission, refused or not; OnCompletion stops it.
    StartTimer(TimerRequest, m_nRequestTimeout);
    Log(Format("ReqData: AddCall returned %d for Task %u. (P%d.%d)", result, *key, para1, para2));
    return Registered(result, *key, para1, para2, 0,
                      Format("ERROR: CallStack: AddCall invalid return \ntyp=%d, para1=%d, para2=%d, bKy=%d, "
                             "nPriority=%d, tsammel=%d, nOff=%d, nLen=%d, nNode=%d",
                             typ, para1, para2, bKey, nPriority, tsammel, nOff, nLen, nNode));
}

int CErrorHandler::SendData(int typ, const void *data, const void *dataInv, int length, std::uint32_t *key,
                            std::uint8_t bKey, int para1, int para2, WindowHandle caller, platform::MessageId msg,
                            int tsammel, int nOff, int nNode, std::uint8_t bRam, bool bSecret)
{
    // Cleared before the password step, which runs outside LinkLock.
    if (key)
        *key = 0;
    // A lowered password level goes back before anything else is written.
    if (m_nLevel != m_nLevelStart) {
        m_nLevel = m_nLevelStart;
        SendPasswordNow();
    }

    Guard lock(hul::LinkLock());
    int refusal = 0;
    if (!MayRegister("SendData", caller, key, refusal))
        return refusal;

    auto item = NewItem(typ, para1, para2, caller, msg, WM_EH_SENDDATA);
    CZilComData &d = item->data;
    d.bKey = bKey;
    d.tsammel = tsammel;
    d.nOff = nOff;
    d.nNode = nNode;
    d.data = data;
    d.dataInv = dataInv;
    d.length = length;
    d.bRam = bRam;
    // A secret payload is masked in the link's trace.
    d.bSecret = bSecret;

    const int result = m_CallStack.AddCall(CCallStack::Write, *m_pZilCom, std::move(item), key);
    StartTimer(TimerRequest, m_nRequestTimeout);
    Log(Format("SendData: AddCall returned %d for Task %u (P%d.%d)", result, *key, para1, para2));
    return Registered(result, *key, para1, para2, nNode,
                      Format("ERROR: CallStack: AddCall invalid return \ntyp=%d, para1=%d, para2=%d, bKy=%d, "
                             "tsammel=%d, nOff=%d, nNode=%d, bRam=%d",
                             typ, para1, para2, bKey, tsammel, nOff, nNode, bRam));
}

// Checks in order: closing (refusal 0), then caller window and key (-1), then the link (-9, also
// reporting connection state 0). key is set to 0 first, so a refused call always leaves 0 behind.
bool CErrorHandler::MayRegister(const char *name, WindowHandle caller, std::uint32_t *key, int &refusal)
{
    Log(" ");
    if (key)
        *key = 0;
    if (IsCloseRequest()) {
        Log(Format("%s: OnTimer not executed due CloseRequest.", name));
        refusal = 0;
        return false;
    }
    if (!platform::isWindow(caller) || !key) {
        Log("ERROR: Invalid Caller!");
        refusal = -1;
        return false;
    }
    if (!m_pZilCom) {
        m_bLinkError = true;
        SendConnState(0);
        Log(Format("ERROR: %s: no link.", name));
        refusal = -9;
        return false;
    }
    return true;
}

// The broker fields name this handler's window and WM_EH_REQDATA or WM_EH_SENDDATA, so the link's
// completion comes back through windowProc; the caller's window and message are kept apart for
// forwarding it.
std::unique_ptr<CCallStackItem> CErrorHandler::NewItem(int typ, int para1, int para2, WindowHandle caller,
                                                       platform::MessageId msg, platform::MessageId brokerMsg)
{
    auto item = std::make_unique<CCallStackItem>();
    item->typ = typ;
    item->hCaller = caller;
    item->nCallerMsg = msg;
    item->data.typ = typ;
    item->data.para1 = para1;
    item->data.para2 = para2;
    item->data.hWnd = handle();
    item->data.msg = brokerMsg;
    return item;
}

// Success clears the link error flag and reports state 1 with the node, which reads pass as 0; any
// other result sets the flag, reports state 0 and logs the failure text.
int CErrorHandler::Registered(int result, std::uint32_t key, int para1, int para2, int node,
                              const QByteArray &failure)
{
    if (result == 0) {
        m_bLinkError = false;
        Log(Format("ReqData: Task %u. (P%d.%d) added to stack.", key, para1, para2));
        SendConnState(1, node);
        return 0;
    }
    m_bLinkError = true;
    SendConnState(0);
    Log(failure);
    return result;
}

int CErrorHandler::GetData(int typ, void *data, void *dataInv, int length, std::uint32_t key, int spare, int nNode)
{
    Guard lock(hul::LinkLock());
    if (IsCloseRequest()) {
        Log("ReqData: OnTimer not executed due CloseRequest.");
        return 0;
    }
    if (!m_pZilCom) {
        m_bLinkError = true;
        return -9;
    }
    // Taken before the call so CheckLinkClosed can tell whether this call closed the link.
    const bool wasOpen = m_pZilCom->IsOpen();
    // A recorded job error means no data is fetched: a critical error number aborts the callers
    // and removes the item, an uncritical one just answers -1.
    if (m_pZilCom->TestFehler(RCV_INFO, key, ~key, 1)) {
        m_bLinkError = true;
        const int number = DeriveErrorNumber();
        int result = -1;
        if (IsCriticalHulError(static_cast<short>(number)))
            result = ExitRegisterError(6, m_sErrorList, 0, key, m_CallStack.Remove(key));
        CheckLinkClosed(wasOpen);
        return result;
    }
    const int result = m_pZilCom->GetData(typ, data, dataInv, length, key, spare, nNode);
    if (result < 0)
        m_bLinkError = true;
    CheckLinkClosed(wasOpen);
    return result;
}

int CErrorHandler::CheckSendQuit(int typ, std::uint32_t key)
{
    Guard lock(hul::LinkLock());
    if (IsCloseRequest()) {
        Log("ReqData: OnTimer not executed due CloseRequest.");
        return 0;
    }
    if (!m_pZilCom)
        return -9;
    const bool wasOpen = m_pZilCom->IsOpen();
    // Any nonzero answer of the link becomes -9.
    const int result = m_pZilCom->CheckSendQuit(typ, key) == 0 ? 0 : -9;
    CheckLinkClosed(wasOpen);
    return result;
}

// The error record is copied into err only when the job failed and err is not null; without a link
// the job counts as not failed.
bool CErrorHandler::TestFehler(CComError *err, int typ, std::uint32_t key, std::uint32_t keyInv, int nNode)
{
    Guard lock(hul::LinkLock());
    if (!m_pZilCom)
        return false;
    const bool wasOpen = m_pZilCom->IsOpen();
    const bool failed = m_pZilCom->TestFehler(typ, key, keyInv, nNode);
    if (failed && err)
        *err = m_pZilCom->GetError();
    CheckLinkClosed(wasOpen);
    return failed;
}

int CErrorHandler::DeleteJob(std::uint32_t key)
{
    Guard lock(hul::LinkLock());
    return m_pZilCom ? m_pZilCom->DeleteJob(key) : 0;
}

// Forgetting the holder first means RemoveFromStack no longer waits for that exchange's keyed
// write; nothing happens while the link is closed.
void CErrorHandler::ReleaseSerialisedRead()
{
    Guard lock(hul::LinkLock());
    if (m_pZilCom && m_pZilCom->IsOpen()) {
        m_CallStack.KeyReleased();
        m_pZilCom->ReleaseSerialisedRead();
    }
}

void CErrorHandler::SetRequestTimeout(int ms)
{
    Log(Format("SetRequestTimeout: Timeout set to %d.", ms));
    m_nRequestTimeout = ms;
    // The raised timeout stays until the reset timer runs; ResetRequestTimeout stops that timer
    // and restores the settings' value.
    StartTimer(TimerRequestReset, m_Settings.requestTimeoutReset);
}

void CErrorHandler::ResetRequestTimeout()
{
    StopTimer(TimerRequestReset);
    m_nRequestTimeout = m_Settings.requestTimeout;
    Log(Format("ResetRequestTimeout: Timeout set to %d.", m_nRequestTimeout));
}

// ---------------------------------------------------------------------------------------------
// Port

bool CErrorHandler::ComInit(WindowHandle mainFrame, int port)
{
    Guard lock(hul::LinkLock());
    // Passing None keeps the main frame given earlier; with none ever given the port is not
    // opened.
    if (mainFrame != WindowHandle::None) {
        m_hMainFrame = mainFrame;
        m_CallStack.SetLogWindow(mainFrame);
    }
    if (m_hMainFrame == WindowHandle::None)
        return false;

    // Pending requests cannot outlive a reopen, so their callers are aborted first.
    if (!m_CallStack.IsEmpty()) {
        Log("ComInit: Removed Stack Items: " + KeyList(m_CallStack.Keys()));
        AbortAll();
    }
    // The link is created once and reused by later calls; the listener routes parked-read starts
    // back to this handler.
    if (!m_pZilCom) {
        m_pZilCom = m_Factory();
        if (m_pZilCom)
            m_pZilCom->SetParkedReadListener(
                [this](std::uint32_t ticket, std::uint32_t key) { OnParkedRead(ticket, key); });
    }
    // A negative port reopens the last port that opened successfully; m_nComPort changes only on
    // success.
    if (port < 0)
        port = m_nComPort;
    if (!m_pZilCom) {
        Log(Format("Failed to initialize ZilCom. COM Port=%d", port));
        return false;
    }
    ComClose();
    m_bTrendList = false;
    if (m_pZilCom->Open(port)) {
        m_nComPort = port;
        Log(Format("ZilCom initialized. COM Port=%d is open.", port));
        return true;
    }
    Log(Format("Failed to initialize ZilCom. COM Port=%d", port));
    return false;
}

void CErrorHandler::ComClose()
{
    Guard lock(hul::LinkLock());
    m_bTrendList = false;
    if (m_pZilCom && m_pZilCom->IsOpen()) {
        m_pZilCom->Close();
        // Their jobs are gone with the link.
        AbortAll();
        Log("ComClose");
    }
}

bool CErrorHandler::IsComOpen()
{
    Guard lock(hul::LinkLock());
    if (!m_pZilCom) {
        Log("Com not open");
        return false;
    }
    Log("Test Com open ...");
    return m_pZilCom->IsOpen();
}

int CErrorHandler::GetComNumber()
{
    Guard lock(hul::LinkLock());
    return m_pZilCom ? m_pZilCom->GetComNumber() : -1;
}

bool CErrorHandler::IsCriticalHulError(short n)
{
    // Numbers 0, 1, 2 and 5 through 10 are uncritical; 3, 4, negatives and anything above 10 are
    // critical. An error text that does not parse gives 0 and so counts as uncritical.
    if (n == 0 || n == 1 || n == 2 || (n >= 5 && n <= 10)) {
        Log(Format("IsCriticalHulError: uncritical error %d", n));
        return false;
    }
    Log(Format("IsCriticalHulError: critical error %d", n));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Completions

platform::LResult CErrorHandler::windowProc(platform::Message &message)
{
    switch (message.id) {
    case WM_EH_REQDATA:
        // The link's completion carries the job number in wParam.
        return OnReqData(static_cast<std::uint32_t>(message.wParam));
    case WM_EH_SENDDATA:
        return OnSendData(static_cast<std::uint32_t>(message.wParam));
    case WM_EH_PERPWD:
        OnPerPwd(static_cast<std::uint32_t>(message.wParam));
        return 0;
    case WM_TIMER:
        OnTimer(message.wParam);
        return 0;
    default:
        return MessageWindow::windowProc(message);
    }
}

int CErrorHandler::OnReqData(std::uint32_t k)
{
    return OnCompletion(k, false);
}

int CErrorHandler::OnSendData(std::uint32_t k)
{
    return OnCompletion(k, true);
}

int CErrorHandler::OnCompletion(std::uint32_t k, bool write)
{
    Guard lock(hul::LinkLock());
    const char *name = write ? "OnSendData" : "OnReqData";
    // Stopped for every completion, before the close and lookup checks.
    StopTimer(TimerRequest);
    if (IsCloseRequest()) {
        Log(Format("%s: Not executed due CloseRequest.", name));
        // While closing, the link's job is deleted but the stack item stays.
        if (m_pZilCom)
            m_pZilCom->DeleteJob(k);
        return 0;
    }
    CCallStackItem *item = m_CallStack.Lookup(k);
    if (!item) {
        Log(Format(write ? "ERROR: OnSendData: Current Task %u not found in Stack -> Ignored."
                         : "ERROR:  OnReqData: Current Task %u not found in Stack -> Ignored.",
                   k));
        if (m_pZilCom)
            m_pZilCom->DeleteJob(k);
        return 0;
    }
    // Job 5 needs nAuftragInv equal to ~5; any mismatch is treated as a corrupt record and aborts
    // every caller.
    if (k != ~item->nAuftragInv) {
        Log(Format("ERROR: %s: Invers Auftrag not equal %d != ~%d", name, static_cast<int>(k),
                   static_cast<int>(item->nAuftragInv)));
        // The request record is gone with this; nothing of it may be used any more.
        return ExitRegisterError(write ? 3 : 1, m_sErrorList, 0, k, m_CallStack.Remove(k));
    }
    Log(Format("%s: Key %u found in Stack. (P%d.%d)", name, k, item->data.para1, item->data.para2));

    const WindowHandle caller = item->hCaller;
    const platform::MessageId msg = item->nCallerMsg;
    if (!m_pZilCom)
        return RemoveFromStack(k);

    const bool wasOpen = m_pZilCom->IsOpen();
    // An uncritical job error still forwards the completion, so the caller can read the error
    // itself; the link error flag stays set.
    if (m_pZilCom->TestFehler(RCV_INFO, k, ~k, 1)) {
        m_bLinkError = true;
        const int number = DeriveErrorNumber();
        if (IsCriticalHulError(static_cast<short>(number))) {
            SendConnState(0);
            ExitRegisterError(write ? 4 : 2, m_sErrorList, 0, k, m_CallStack.Remove(k));
            CheckLinkClosed(wasOpen);
            return 0;
        }
    } else {
        m_bLinkError = false;
        SendConnState(1);
    }

    // The caller fetches its data inside this send; it may end the request itself.
    if (platform::isWindow(caller))
        platform::sendMessage(caller, msg, k, 0);
    else
        Log("ERROR: OnSendData: Invalid caller handle - no mesage sent!");

    if (write)
        LogBufferLists();
    // Reads answer 0 to windowProc; writes answer what RemoveFromStack returned.
    const int left = RemoveFromStack(k);
    CheckLinkClosed(wasOpen);
    return write ? left : 0;
}

// Answers -1 for an unknown key, 0 when the stack empties or the link restarts, otherwise the key
// count, which includes one per parked read.
int CErrorHandler::RemoveFromStack(std::uint32_t k)
{
    auto item = m_CallStack.Remove(k);
    if (!item) {
        Log(Format("ERROR: RemoveFromStack: Failed to remove Task %u", k));
        return -1;
    }
    item.reset();
    Log(Format("RemoveFromStack: Key %u removed from Stack, StackItem deleted.", k));
    if (m_pZilCom && m_pZilCom->DeleteJob(k) == 1)
        Log(Format("RemoveFromStack: Key %u deleted from ZilCom.", k));

    const std::vector<std::uint32_t> keys = m_CallStack.Keys();
    if (keys.empty()) {
        Log("CallStack is empty.");
        return 0;
    }
    Log("CallStack keys: " + KeyList(keys));
    if (m_CallStack.OnlyParked() && m_CallStack.KeyHolderRunning()) {
        // Between its value writes and its keyed write an exchange has no job here.
        Log("Parked reads wait for the keyed write of the running exchange.");
    } else if (m_CallStack.OnlyParked()) {
        // Parked reads wait for a start that nothing will give them any more.
        Log("ERROR: P5 is hanging ====================================================================");
        // A parked read is no job of the link yet, so there is no job 1 to delete.
        AbortAll();
        // Reopens the last port under the kept main frame; the stack is already empty.
        ComInit(WindowHandle::None, m_nComPort);
        return 0;
    }
    return static_cast<int>(keys.size());
}

// Every pending caller and the given item's caller get WM_SEQABORT, but only the given item leaves
// the stack. The main frame receives the text by sendMessage with byte as lParam. Always answers
// -1.
int CErrorHandler::ExitRegisterError(int caller, const QString &text, int byte, std::uint32_t k,
                                     std::unique_ptr<CCallStackItem> item)
{
    StopTimer(TimerPeriodicPwd);
    m_bTrendList = false;
    for (const WindowHandle window : m_CallStack.Callers())
        if (platform::isWindow(window))
            platform::postMessage(window, WM_SEQABORT, 0, 0);
    if (item && platform::isWindow(item->hCaller))
        platform::postMessage(item->hCaller, WM_SEQABORT, 0, 0);
    Log(Format("ExitRegisterError: Caller=%d, Err=%s", caller, text.toLocal8Bit().constData()));
    if (m_hMainFrame != WindowHandle::None)
        platform::sendMessage(m_hMainFrame, WM_HULERROR, 0, byte,
                              platform::Payload::owned(std::make_unique<QString>(text)));
    item.reset();
    if (m_pZilCom)
        m_pZilCom->DeleteJob(k);
    return -1;
}

int CErrorHandler::DeriveErrorNumber()
{
    // Keeps the link's error record, drops one trailing newline and parses the rest after removing
    // the prefix: "Transfer_Error_7\n" gives 7, text that does not parse gives 0.
    m_LastError = m_pZilCom->GetError();
    QString text = m_LastError.m_sText;
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    m_LastError.m_sText = text;
    m_sErrorList = text;
    Log(text.toLocal8Bit());
    text.remove(QStringLiteral("Transfer_Error_"));
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok ? number : 0;
}

void CErrorHandler::LogBufferLists()
{
    // No request of this program enters the request buffer; the lists stay empty.
    Log("Buffer locked: ");
    Log("Buffer released: ");
}

// ---------------------------------------------------------------------------------------------
// Helpers

bool CErrorHandler::IsCloseRequest()
{
    // Without a main frame nothing but m_bClosing can report closing; the main frame signals it by
    // answering 1.
    if (m_bClosing)
        return true;
    if (m_hMainFrame == WindowHandle::None)
        return false;
    return platform::sendMessage(m_hMainFrame, WM_ISCLOSEREQUEST, 0, 0) == 1;
}

void CErrorHandler::Log(const QByteArray &text)
{
    hul::SendSeqLog(m_hMainFrame, text);
}

void CErrorHandler::SendConnState(int state, int node)
{
    if (m_hMainFrame != WindowHandle::None)
        platform::sendMessage(m_hMainFrame, WM_CONNSTATE, static_cast<platform::WParam>(state), node);
}

void CErrorHandler::OnParkedRead(std::uint32_t ticket, std::uint32_t key)
{
    // Key 0 means the link dropped the parked read: it leaves the stack and its caller is aborted.
    // Otherwise the read moves under its job number and the caller of any displaced item is
    // aborted.
    if (key == 0) {
        AbortItem(m_CallStack.RemoveParked(ticket));
        return;
    }
    AbortItem(m_CallStack.StartParked(ticket, key));
    Log(Format("Parked read started as Task %u.", key));
}

void CErrorHandler::AbortAll()
{
    for (auto &item : m_CallStack.RemoveAll())
        AbortItem(std::move(item));
}

void CErrorHandler::AbortItem(std::unique_ptr<CCallStackItem> item)
{
    // The item is deleted when it goes out of scope here, whether or not its window still exists.
    if (item && platform::isWindow(item->hCaller))
        platform::postMessage(item->hCaller, WM_SEQABORT, 0, 0);
}

void CErrorHandler::CheckLinkClosed(bool wasOpen)
{
    // Only a change from open to closed during the call aborts the stack; a link closed beforehand
    // is left alone.
    if (wasOpen && m_pZilCom && !m_pZilCom->IsOpen() && !m_CallStack.IsEmpty()) {
        Log("Link closed: Removed Stack Items: " + KeyList(m_CallStack.Keys()));
        AbortAll();
    }
}

bool CErrorHandler::StartTimer(std::uintptr_t id, int ms)
{
    // Delays below 1 ms become 1 ms; the id is recorded only when the timer was set.
    if (!platform::setWindowTimer(handle(), id, std::chrono::milliseconds(std::max(ms, 1))))
        return false;
    m_Timers.insert(id);
    return true;
}

void CErrorHandler::StopTimer(std::uintptr_t id)
{
    platform::killWindowTimer(handle(), id);
    m_Timers.erase(id);
    // Stopping the second-password timer also ends the second try.
    if (id == TimerSecondPwd)
        m_bSecondPwdTry = false;
}

bool CErrorHandler::IsTimerRunning(std::uintptr_t id) const
{
    // The second password try counts as running while its flag is set, even with no timer
    // recorded.
    if (id == TimerSecondPwd && m_bSecondPwdTry)
        return true;
    return m_Timers.count(id) != 0;
}
