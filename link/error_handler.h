#pragma once

#include "link/call_stack.h"
#include "link/com_error.h"
#include "link/link_settings.h"
#include "link/zil_com_interface.h"

#include "platform/message_window.h"
#include "platform/sync.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>

namespace hul {
// The one lock around every call of the broker into the link.
platform::CriticalSection &LinkLock();
} // namespace hul

// The request broker: the one door through which the program talks to the burner bus. A
// hidden window on the user-interface thread that owns the link, keeps the pending requests
// by job number, answers each finished job with the caller's own message (sent, wParam the
// job number; the caller fetches the data with GetData inside its handler), keeps the device
// logged in with the periodic password, reconnects after link failures and reports to the
// main frame.
//
// What the broker sends or posts to the main frame (the window given to ComInit):
//   WM_SEQLOG         sent, its log lines: lParam the level, the narrow text a borrowed QByteArray
//   WM_ISCLOSEREQUEST sent, answered 1 while the program is closing
//   WM_CONNSTATE      sent, wParam 1 connected / 0 error, lParam the node of a write or 0
//   WM_PERIODICPWD    sent, wParam 3 while the password goes out, 1 when it has come back
//   WM_HULERROR       sent, wParam 0 with the text as an owned QString (or 255 for "General
//                     error"), lParam a byte; the bus probe posts it in the same form
//   WM_QUERYDEVICE    posted after a reconnection: wParam the frame, lParam WM_PINGHUL
//   WM_CLOSE          posted a moment after the log-out password
// Every caller window of a pending request gets WM_SEQABORT when the link is lost or its
// request is dropped with the link's jobs.
//
// Calls answer as follows unless noted: 0 queued / done, -1 the caller is not a window or a
// critical link error ended the request, -9 the link refused. While the program is closing
// they answer 0 and do nothing; a key they would have written is then 0, which is never a
// job number.
class CErrorHandler : public platform::MessageWindow {
public:
    using LinkFactory = std::function<std::unique_ptr<IZilCom>()>;

    // Timer ids.
    enum : std::uintptr_t {
        TimerPeriodicPwd = 1,
        TimerReconnect = 2,
        TimerRequest = 3,
        TimerRequestReset = 4,
        TimerSecondPwd = 5,
        TimerLogoutClose = 6,
    };
    static constexpr int LogoutLevelWord = 0x6300;
    static constexpr int MaxPasswordRecord = 9;

    // Without a factory the broker runs the program's link on the serial port. The frame
    // passes the configuration's password hash start in the settings.
    explicit CErrorHandler(LinkFactory factory = {}, hul::LinkSettings settings = {});
    ~CErrorHandler() override;

    // Caller API.
    int ReqData(int typ, std::uint32_t *key, int para1, int para2, platform::WindowHandle caller,
                platform::MessageId msg, std::uint8_t bKey, int nPriority, int tsammel, int nOff, int nLen,
                int nNode);
    int SendData(int typ, const void *data, const void *dataInv, int length, std::uint32_t *key, std::uint8_t bKey,
                 int para1, int para2, platform::WindowHandle caller, platform::MessageId msg, int tsammel, int nOff,
                 int nNode, std::uint8_t bRam, bool bSecret = false);
    // The number of bytes copied into data (complements into dataInv), -1 when the job ended
    // in error or a critical error ended it, -9 when nothing could be fetched.
    int GetData(int typ, void *data, void *dataInv, int length, std::uint32_t key, int spare, int nNode);
    int CheckSendQuit(int typ, std::uint32_t key);
    bool TestFehler(CComError *err, int typ, std::uint32_t key, std::uint32_t keyInv, int nNode);

    // Passwords: nine bytes at most; they go to the device and nowhere else.
    void SendPassword(bool bOffline);
    void SetPwdData(const std::uint8_t *pwd, const std::uint8_t *pwdInv, int length);
    void SetPwdCounter(int step);
    int StartPeriodicPwd(platform::WindowHandle notify, int nPeriod, const std::uint8_t *pwd,
                         const std::uint8_t *pwdInv, int length, int level);
    void StopPeriodicPwd();

    void SetRequestTimeout(int ms);
    void ResetRequestTimeout();

    bool ComInit(platform::WindowHandle mainFrame, int port);
    void ComClose();
    bool IsComOpen();
    bool IsCriticalHulError(short n);
    int GetComNumber();
    int DeleteJob(std::uint32_t key);
    // An exchange that opened a serialised read (a read with bKey 1) ends without the keyed
    // write that closes it: the next serialised read may go.
    void ReleaseSerialisedRead();

    // The exclusive-mode flag the main frame keeps here.
    void SetExclusive(bool on) { m_bExclusive = on; }
    bool IsExclusive() const { return m_bExclusive; }
    // Set while a Vut unit's trend list is being written: its periodic reads wait meanwhile.
    // A port that opens or closes and a request ended by a link error clear it, so a list
    // write that never finished cannot hold the periodic reads for good.
    void SetTrendList(bool on) { m_bTrendList = on; }
    bool IsTrendList() const { return m_bTrendList; }

    // State for the frame and for tests.
    bool IsConnected() const { return m_bConnected; }
    // The log-out password has gone out and the frame has been told to close.
    bool IsLogoutCompleted() const { return m_bClosing; }
    bool HasLinkError() const { return m_bLinkError; }
    const CComError &GetLastError() const { return m_LastError; }
    int GetRequestTimeout() const { return m_nRequestTimeout; }
    int GetPasswordLevel() const { return m_nLevel; }
    // How far the periodic password stands below its start level: 1 while SetPwdCounter(1)
    // holds it lowered, else 0.
    int GetPwdCounter() const { return m_nLevelStart - m_nLevel; }
    bool IsTimerRunning(std::uintptr_t id) const;
    std::vector<std::uint32_t> PendingKeys() const { return m_CallStack.Keys(); }
    const hul::LinkSettings &Settings() const { return m_Settings; }

protected:
    platform::LResult windowProc(platform::Message &message) override;

private:
    // The checks every request passes first; false with the answer in refusal.
    bool MayRegister(const char *name, platform::WindowHandle caller, std::uint32_t *key, int &refusal);
    std::unique_ptr<CCallStackItem> NewItem(int typ, int para1, int para2, platform::WindowHandle caller,
                                            platform::MessageId msg, platform::MessageId brokerMsg);
    int Registered(int result, std::uint32_t key, int para1, int para2, int node, const QByteArray &failure);

    int OnReqData(std::uint32_t k);
    int OnSendData(std::uint32_t k);
    int OnCompletion(std::uint32_t k, bool write);
    void OnPerPwd(std::uint32_t k);
    void OnTimer(std::uintptr_t id);

    void SendPasswordNow();
    void SetUpForNewLogin();
    int RemoveFromStack(std::uint32_t k);
    // Ends the request k: its caller's item (taken off the stack already) and every waiting
    // caller hear WM_SEQABORT, the frame the error.
    int ExitRegisterError(int caller, const QString &text, int byte, std::uint32_t k,
                          std::unique_ptr<CCallStackItem> item);
    int DeriveErrorNumber();
    void LogBufferLists();

    bool IsCloseRequest();
    void Log(const QByteArray &text);
    void SendConnState(int state, int node = 0);
    void OnParkedRead(std::uint32_t ticket, std::uint32_t key);
    // Tells every waiting caller that its request is gone and forgets them all.
    void AbortAll();
    void AbortItem(std::unique_ptr<CCallStackItem> item);
    // After a call that may have closed the link: its jobs are gone, so are the requests.
    void CheckLinkClosed(bool wasOpen);

    bool StartTimer(std::uintptr_t id, int ms);
    void StopTimer(std::uintptr_t id);

    LinkFactory m_Factory;
    const hul::LinkSettings m_Settings;

    platform::WindowHandle m_hMainFrame = platform::WindowHandle::None;
    std::unique_ptr<IZilCom> m_pZilCom;
    int m_nComPort = -1;

    CComError m_LastError;
    QString m_sErrorList;

    std::array<std::uint8_t, MaxPasswordRecord> m_Pwd{};
    std::array<std::uint8_t, MaxPasswordRecord> m_PwdInv{};
    int m_nPwdLen = 0;
    int m_nLevel = 0;
    int m_nLevelStart = 0;
    int m_nPeriod;
    int m_nRequestTimeout;

    std::uint32_t m_nPwdAuftrag = 0;
    std::uint32_t m_nPwdAuftragInv = ~0u;

    bool m_bConnected = false;
    bool m_bLogout = false;
    bool m_bClosing = false;
    bool m_bReconnect = false;
    bool m_bLinkError = false;
    bool m_bExclusive = false;
    bool m_bTrendList = false;
    // The second password try is pending or on its way; counts as its timer running.
    bool m_bSecondPwdTry = false;
    std::uint16_t m_nTryPwdCounter = 0;

    platform::WindowHandle m_hNotify = platform::WindowHandle::None;
    std::set<std::uintptr_t> m_Timers;

    CCallStack m_CallStack;
};
