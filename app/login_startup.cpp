// The start-up step machine of the login dialog: one connection's start-up from the login to
// WM_DATAREADY, step by step on WM_NEXTSTEP, for the bus families online and offline and for a
// Qad unit.
#include "app/login_dlg.h"

#include "app/dialog_sheet.h"
#include "app/main_frame.h"
#include "app/page_services.h"
#include "app/page_tabs.h"

#include "device/automat.h"
#include "device/device_state.h"
#include "device/param_data.h"
#include "device/qen/automat_qen78.h"
#include "device/vut/automat_status.h"
#include "foundation/configuration.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "link/error_handler.h"
#include "ui/edi.h"

#include <algorithm>

namespace {

// Any of these lParam values makes HulStartup start fresh: the counter goes back to 0 and a new
// reply window opens. OnTimer posts kStartOffline when the disconnect pause ends, whatever the
// mode.
constexpr platform::LParam kStartNow = 0xFFFD;
constexpr platform::LParam kRestart = 0xFFFE;
constexpr platform::LParam kStartOffline = 0xFFFF;
constexpr int kLastStep = 15;
// OnPing treats these results as a refused password and as no answer from the device; any other
// result accepts the login.
constexpr platform::LParam kRejected = 0xAAAA;
constexpr platform::LParam kNotConnected = 0xBBBB;
// The pause Step0 takes, by the delay timer, before a detected device's old object is removed.
constexpr std::chrono::milliseconds kDisconnectPause{3000};

// Ids of texts for TranslateText; the text of kEnterStep holds a %d that HulStartup replaces with
// the step number.
constexpr unsigned kEnterStep = 452;
constexpr unsigned kDisconnecting = 326;
constexpr unsigned kDisconnected = 327;
constexpr unsigned kNotIdentified = 437;
constexpr unsigned kQadDetected = 65119;
constexpr unsigned kNotConnectedError = 288;
constexpr unsigned kIncorrectPassword = 65128;
constexpr unsigned kAutomatNotConnected = 393;
constexpr unsigned kDetectedOnBus = 65132;
constexpr unsigned kPeriodicPwd = 65122;
constexpr unsigned kPeriodicPwdFailed = 208;
constexpr unsigned kLoadingData = 65135;
constexpr unsigned kLoadingFailed = 209;
constexpr unsigned kCommonFailed = 210;
constexpr unsigned kReadingVersion = 410;
constexpr unsigned kVersionNotCorrect = 411;
constexpr unsigned kLoadingAsn = 65118;
constexpr unsigned kStaticParams = 450;
constexpr unsigned kPeriodicParams = 451;
constexpr unsigned kRestoreUnfinished = 474;
constexpr unsigned kCheckingParams = 478;
// The mode text the frame shows when OnRestoreStatus finds a Qen78 restore unfinished.
constexpr int kRestoreMode = 8;

// Bytes 2 and 21 of Qen7..8's fast-data block 84 tell whether the parameter check is due.
constexpr int kCheckByteSetup = 2;
constexpr int kCheckByteDone = 21;

// Gives the identification code of the three bus families; any other family, Qad included, gets 0,
// and OnPing writes that into the device object's identity.
std::uint8_t deviceCode(std::uint8_t family)
{
    switch (family) {
    case device_state::FamilyVut:
    case device_state::FamilyQen:
    case device_state::FamilyQen78:
        return device_state::AutomatCode(family);
    default:
        return 0;
    }
}

} // namespace

// Each call asks the frame's device state through WM_DEVICESTATE; offline, SetAutomat has already
// set the family from the data file's header.
std::uint8_t CLoginDlg::Family() const
{
    return static_cast<std::uint8_t>(platform::sendMessage(m_frame.handle(), WM_DEVICESTATE, 0, device_state::GetFamily));
}

// With Step3's list {Vut, Qen78} and a Qen device, for example, GoOn posts the next WM_NEXTSTEP,
// the counter moves on and result is 0. With a matching family but no current object, ErrorEnd
// logs the not-identified text and result becomes -1.
CAutomatHolder::Ptr CLoginDlg::StepAutomat(std::initializer_list<std::uint8_t> families, const QString &busy,
                                            int &result)
{
    if (families.size() != 0 && std::find(families.begin(), families.end(), Family()) == families.end()) {
        result = GoOn(busy);
        return nullptr;
    }
    CAutomatHolder::Ptr automat = m_frame.CurrentAutomat();
    if (!automat)
        result = ErrorEnd(kNotIdentified);
    return automat;
}

// Sends each message of the current run's reply window to its handler. The Qad message is
// registered at run time and has no constant id, so the default branch tests it; any other message
// goes to the ordinary window procedure.
platform::LResult CLoginDlg::OnReply(platform::Message &message)
{
    switch (message.id) {
    case WM_NEXTSTEP:
        return HulStartup(message.wParam, message.lParam);
    case WM_PING:
        return OnPing(message.lParam);
    case WM_ALLPGLNG:
        return OnAllPgLng(message.wParam, message.lParam);
    case WM_PARAM112:
        return OnParam112(message);
    case WM_ASNREADY:
        return OnASNReady(message);
    case WM_PARAMVALUE:
        return OnParamValue();
    case WM_RESTORESTATUS:
        return OnRestoreStatus(message);
    default:
        if (message.id == QadIdentifiedMessage())
            return OnQadIdentified(message.wParam);
        return windowProc(message);
    }
}

// Posted to the dialog's own window, not the reply window. m_bDelayTimer is still set, so Step0
// then skips the pause and removes the old object.
void CLoginDlg::OnTimer(std::uintptr_t id)
{
    if (id == kDelayTimer)
        platform::postMessage(handle(), WM_NEXTSTEP, 0, kStartOffline);
}

// Callers use this only online, so the level of an offline file never becomes the configured user.
// The configuration is written out at once.
void CLoginDlg::StoreUserLevel()
{
    const CAutomatHolder::Ptr automat = m_frame.CurrentAutomat();
    if (!automat)
        return;
    CConfiguration &configuration = *m_frame.Configuration();
    configuration.SetUser(automat->m_Login.nUsr);
    configuration.WriteRegistry();
    Log(2, "HulStartup", __LINE__, QStringLiteral("User = %1").arg(automat->m_Login.nUsr));
}

// A step that waits for a reply ends here. The counter moves on, so the handler's next WM_NEXTSTEP
// runs the following step. An empty busy text leaves the wait display as it is.
int CLoginDlg::CommonEnd(const QString &busy)
{
    if (!busy.isEmpty())
        ShowWait(busy);
    ++m_nStep;
    return 0;
}

// Used by a step with nothing to wait for: it posts the next WM_NEXTSTEP itself, so the following
// step runs once this message has returned.
int CLoginDlg::GoOn(const QString &busy)
{
    platform::postMessage(Replies(), WM_NEXTSTEP, 0, 0);
    return CommonEnd(busy);
}

// Ends the run with a shown and logged error and gives back the login menu and the dialog. The
// step counter is left as it is.
int CLoginDlg::ErrorEnd(unsigned textId)
{
    Log(1, "HulStartup", __LINE__, TranslateText(textId), true);
    m_frame.EnableLoginMenu(true);
    SetLocked(false);
    return -1;
}

// Reached from Step4 when the device needs a newer program and the level is below 4: the frame is
// asked to close.
int CLoginDlg::FatalEnd()
{
    HideWait();
    platform::postMessage(m_frame.handle(), WM_CLOSE, 0, 0);
    return -1;
}

// Each WM_NEXTSTEP runs one step. A step either waits for a reply whose handler posts the next
// WM_NEXTSTEP, or posts it itself through GoOn. Nothing runs while the frame is closing. The menu
// is disabled and the dialog locked on entry; endings such as ErrorEnd and Step15 give them back.
int CLoginDlg::HulStartup(platform::WParam wParam, platform::LParam lParam)
{
    if (m_frame.m_bClosing)
        return -1;
    m_frame.EnableLoginMenu(false);
    SetLocked(true);
    if (lParam == kStartNow || lParam == kRestart || lParam == kStartOffline) {
        m_nStep = 0;
        // A new start-up: whatever the earlier one still awaits is no longer heard.
        NewRun();
    }
    // At step 3, for example, the translated text is shown with 3 in place of %d.
    QString busy = TranslateText(kEnterStep).replace(QStringLiteral("%d"), QString::number(m_nStep));
    ShowWait(busy);
    Log(4, "HulStartup", __LINE__, busy);

    switch (m_nStep) {
    case 0:
        return Step0(busy);
    case 1:
        return Step1(busy);
    case 2:
        return Step2(busy);
    case 3:
        return Step3(busy, lParam);
    case 4:
        return Step4(busy);
    case 5:
        return Step5(busy, lParam);
    case 6:
        return Step6(busy);
    case 7:
        return Step7(busy);
    case 9:
        return Step9(busy);
    case 10:
        return Step10(busy);
    case 11:
        return Step11(busy);
    case 12:
        // Step12 returns 0 on every path, so this always goes on to step 13.
        return Step12(wParam) == 0 ? GoOn(busy) : -1;
    case kLastStep:
        return Step15(busy);
    // These steps have no work and only pass on, for example from step 7's GoOn through step 8 to
    // step 9.
    case 8:
    case 13:
    case 14:
        return GoOn(busy);
    default:
        // No step of its own (an ended start-up, a counter past the last step): just the end.
        return CommonEnd(busy);
    }
}

// Prepares the device object and sends the login. An offline start or a mode change forces a new
// object. If a detected device's old object must go, the first pass only starts the pause and
// returns, and the timer starts a fresh run.
int CLoginDlg::Step0(QString &busy)
{
    if (auto *info = m_frame.DialogSheet() ? m_frame.DialogSheet()->PageAs<IInfoPageServices>(kInfoTab) : nullptr)
        info->ClearPageInfoLists();
    if (!m_bOnlineMode || m_bModeTouched)
        m_bDeleteAutomat = true;
    m_bRestorePending = false;
    if (m_bDeleteAutomat) {
        if (m_frame.m_bDetected && !m_bDelayTimer) {
            // The old device object gets time to end its exchanges before it goes.
            Log(2, "HulStartup", __LINE__, TranslateText(kDisconnecting));
            busy = TranslateText(kDisconnecting);
            ShowWait(busy);
            // Offline, the bus device no longer counts as detected from here on.
            if (!m_bOnlineMode)
                m_frame.m_bDetected = false;
            // m_bDelayTimer records whether the timer was set; while it holds, the next pass skips
            // the pause and goes on to remove the object.
            m_bDelayTimer = platform::setWindowTimer(handle(), kDelayTimer, kDisconnectPause);
            m_frame.EnableLoginMenu(true);
            SetLocked(false);
            return 0;
        }
        // The failure and offline paths of this file send WM_CONNSTATE with 255; the online
        // connections send 1.
        platform::sendMessage(m_frame.handle(), WM_CONNSTATE, 255, 0);
        Log(1, "HulStartup", __LINE__, TranslateText(kDisconnected));
        platform::killWindowTimer(handle(), kDelayTimer);
        m_bDelayTimer = false;
    }
    m_frame.m_bDisconnecting = false;
    m_frame.m_nLastErrorCode = 0xFF;
    // Whether this run removed the old object; the pages read it through IsNewAutomat.
    m_bNewAutomat = m_bDeleteAutomat;
    if (m_bNewAutomat) {
        Log(4, "HulStartup", __LINE__, QStringLiteral("CheckPoint: before pFrame->DeleteAutomat()"));
        m_frame.DeleteAutomat();
        m_bDeleteAutomat = false;
    }
    m_bPrevOnlineMode = m_bOnlineMode;
    m_bOfflineStart = !m_bOnlineMode;
    Log(4, "HulStartup", __LINE__, QStringLiteral("CheckPoint: before pFrame->IsDeviceDetected()"));
    if (m_bOnlineMode && !m_frame.m_bDetected) {
        Log(1, "HulStartup", __LINE__, QStringLiteral("Online but Device not detected."));
        m_frame.EnableLoginMenu(true);
        platform::postMessage(m_frame.handle(), WM_LOGINDLG, 1, 0);
        return -1;
    }
    Log(4, "HulStartup", __LINE__, QStringLiteral("CheckPoint: before SetAutomat()"));
    // SetAutomat fails when the family has no object kind (-3) or when the frame holds none after
    // setting it (-2). With m_nStep at -1, a WM_NEXTSTEP runs no step; the default branch only
    // moves the counter to 0.
    if (SetAutomat() < 0) {
        Log(1, "HulStartup", __LINE__, QStringLiteral("Automat not identified"), true);
        m_frame.EnableLoginMenu(true);
        SetLocked(false);
        m_nStep = -1;
        return -1;
    }
    Log(4, "HulStartup", __LINE__, QStringLiteral("CheckPoint: before AllInit()"));
    AllInit();
    // A negative level means none is chosen yet, so the user list is set up before the login
    // record takes its level.
    if (m_nAccessLevel < 0) {
        Log(4, "HulStartup", __LINE__, QStringLiteral("CheckPoint: before InitUser(true)"));
        InitUser(true);
    }
    Log(4, "HulStartup", __LINE__, QStringLiteral("CheckPoint: before SetPwdEbene()"));
    // The record must hold the password and the level before Login sends them; the answer comes to
    // OnPing as WM_PING on this run's reply window.
    SetPwdEbene();

    const CAutomatHolder::Ptr automat = m_frame.CurrentAutomat();
    if (!automat || automat->Login(Replies(), WM_PING) != 0) {
        m_frame.EnableLoginMenu(true);
        SetLocked(false);
        // If the login cannot be sent, the object is marked for deletion, so the next start-up
        // builds a new one.
        m_bDeleteAutomat = true;
        platform::sendMessage(m_frame.handle(), WM_CONNSTATE, 255, 0);
        return -1;
    }
    // The bus families and any unknown family now wait for OnPing, which posts step 1.
    switch (Family()) {
    case device_state::FamilyVut:
    case device_state::FamilyQen:
    case device_state::FamilyQen78:
        Log(2, "HulStartup", __LINE__, QStringLiteral("Hul startup begin ..."));
        return CommonEnd(busy);
    case device_state::FamilyQad:
        break;
    default:
        return CommonEnd(busy);
    }

    // A Qad unit is opened at once and completes its start-up with its first data set.
    m_frame.m_bTimeout = false;
    // At -1 the Qad run leaves the step sequence: a later WM_NEXTSTEP finds no step of its own.
    m_nStep = -1;
    platform::sendMessage(m_frame.handle(), WM_CONNSTATE, m_bOnlineMode ? 1 : 255, 0);
    Log(2, "HulStartup", __LINE__, QStringLiteral("Qad device connected"));
    // The level of an offline file is the file's: it never becomes the user's.
    if (m_bOnlineMode)
        StoreUserLevel();
    busy = TranslateText(kQadDetected);
    const QByteArray file = m_strDataFile.toLocal8Bit();
    // Online, whether the unit's frames come is answered later (OnQadIdentified): the program
    // answers its user while it listens.
    if (automat->Identify(m_frame.Configuration()->GetComPort(), m_frame.handle(), m_frame.handle(), !m_bOnlineMode,
                          file, Replies(), QadIdentifiedMessage())
        != 0)
        return QadNotConnected();
    // Offline, the file's pages are announced at once, with OfflinePageMode's 2 for trending and 3
    // otherwise, and the wait text is cleared.
    if (!m_bOnlineMode) {
        platform::postMessage(m_frame.handle(), WM_DATAREADY, static_cast<platform::WParam>(OfflinePageMode()), 0);
        Log(2, "HulStartup", __LINE__, QStringLiteral("Startup process ended."));
        HideWait();
        busy.clear();
    }
    return CommonEnd(busy);
}

platform::MessageId CLoginDlg::QadIdentifiedMessage()
{
    // The id is registered on the first call and kept in a function-local static.
    static const platform::MessageId id = platform::registerMessage("QadIdentified");
    return id;
}

// A nonzero answer needs nothing more here.
platform::LResult CLoginDlg::OnQadIdentified(platform::WParam identified)
{
    // With its frames the unit completes its start-up itself, at its first data set.
    if (identified == 0)
        QadNotConnected();
    return 0;
}

// Called both when Identify fails and when a negative answer comes later. It marks the object for
// deletion and shows the dialog again.
int CLoginDlg::QadNotConnected()
{
    m_frame.EnableLoginMenu(true);
    SetLocked(false);
    m_bDeleteAutomat = true;
    m_nStep = -1;
    platform::sendMessage(m_frame.handle(), WM_CONNSTATE, 255, 0);
    Log(1, "HulStartup", __LINE__, QStringLiteral("Error2172: Automat is not connected!"), true);
    ShowDialog();
    return -1;
}

// A refusal or no answer drops the stored password and reopens the dialog with the focus on the
// password. After a refusal the frame's data stays usable if the device state's status is 1. No
// answer also marks the device undetected. Any other result accepts the login, writes the family
// code into the identity and posts step 1.
platform::LResult CLoginDlg::OnPing(platform::LParam result)
{
    if (result == kRejected || result == kNotConnected) {
        ForgetPassword();
        if (result == kRejected) {
            if (CErrorHandler *broker = m_frame.ErrorHandler())
                broker->StopPeriodicPwd();
            Log(1, "OnPing", __LINE__, TranslateText(kIncorrectPassword), true);
            if (platform::sendMessage(m_frame.handle(), WM_DEVICESTATE, 0, device_state::GetStatus) == 1)
                m_frame.m_bDataReady = true;
        } else {
            Log(1, "OnPing", __LINE__, TranslateText(kAutomatNotConnected), true);
            m_bDeleteAutomat = true;
            m_frame.m_bDetected = false;
        }
        m_pPassword->setFocus();
        ShowDialog();
        m_bLoginAccepted = false;
        return -1;
    }
    m_bLoginAccepted = true;
    const std::uint8_t family = Family();
    const auto status = platform::sendMessage(m_frame.handle(), WM_DEVICESTATE, 0, device_state::GetStatus);
    if (const CAutomatHolder::Ptr automat = m_frame.CurrentAutomat())
        automat->m_Ident.cAutomatType = deviceCode(family);
    const QString name = FamilyText(family);
    // An unnamed family 7 with status 1, for example, gives "Other device", then the detected
    // text, then "Kennung=7, Status=1".
    const QString text = (name.isEmpty() ? QStringLiteral("Other device") : name) + TranslateText(kDetectedOnBus)
                         + QStringLiteral("Kennung=%1, Status=%2").arg(family).arg(status);
    ShowWait(text);
    Log(1, "OnPing", __LINE__, text);
    platform::postMessage(Replies(), WM_NEXTSTEP, 0, 0);
    return 0;
}

// Hides the dialog and takes the tab mask from the object. Offline, it stops the periodic password
// and passes on. Online, it reports the connection, stores the level and starts the periodic
// password with the record's password, its complement, the length and the level word. The step
// then waits without posting the next step itself.
int CLoginDlg::Step1(QString &busy)
{
    hide();
    m_frame.m_bTimeout = false;
    int result = 0;
    const CAutomatHolder::Ptr automat = StepAutomat({}, busy, result);
    if (!automat)
        return result;
    m_frame.m_nTabMask = automat->GetTabMask();
    CErrorHandler *broker = m_frame.ErrorHandler();
    if (!m_bOnlineMode) {
        if (broker)
            broker->StopPeriodicPwd();
        Log(3, "HulStartup", __LINE__, QStringLiteral("Periodic PWD stopped."));
        platform::sendMessage(m_frame.handle(), WM_CONNSTATE, 255, 0);
        return GoOn(busy);
    }
    platform::sendMessage(m_frame.handle(), WM_CONNSTATE, 1, 0);
    Log(2, "HulStartup", __LINE__, QStringLiteral("Hul device connected"));
    StoreUserLevel();
    Log(3, "HulStartup", __LINE__, TranslateText(kPeriodicPwd));
    busy = TranslateString(QStringLiteral("Periodic PWD in progress ..."));
    const tLogin &login = automat->m_Login;
    const int period = m_frame.Configuration()->GetPingPeriod();
    if (!broker
        || broker->StartPeriodicPwd(Replies(), period, login.Pwd.data(), login.PwdInv.data(), login.nLen,
                                    static_cast<int>(login.nEbene))
               != 0) {
        // Before the run ends, the device state's status is set with wParam 0.
        platform::sendMessage(m_frame.handle(), WM_DEVICESTATE, 0, device_state::SetStatus);
        return ErrorEnd(kPeriodicPwdFailed);
    }
    Log(3, "HulStartup", __LINE__, QStringLiteral("Starting periodic PWD with Period = %1").arg(period));
    return CommonEnd(busy);
}

// Pages already loaded are read again only after a mode change. GetAllPages reports its progress
// and its end through OnAllPgLng.
int CLoginDlg::Step2(QString &busy)
{
    if (m_bPagesLoaded && !m_bModeTouched)
        return GoOn(busy);
    Log(2, "HulStartup", __LINE__, TranslateText(kLoadingData));
    busy = TranslateText(kLoadingData);
    const CAutomatHolder::Ptr automat = m_frame.CurrentAutomat();
    if (!automat || automat->GetAllPages(Replies()) != 0)
        return ErrorEnd(kLoadingFailed);
    Log(3, "HulStartup", __LINE__, QStringLiteral("Starting loadig datapages ..."));
    return CommonEnd(busy);
}

// Code 0 is progress: the high byte of value is the page and the low byte the segment, so 0x0305
// shows 3/5. 0xFFFC is passed on to the frame. 0xFFFE and 0xFFFF post the next step with value as
// lParam, which Step3 logs for Vut as the page count.
platform::LResult CLoginDlg::OnAllPgLng(platform::WParam code, platform::LParam value)
{
    switch (code) {
    case 0: {
        const QString text = TranslateString(QStringLiteral("Reading Page/Segment: "))
                             + QStringLiteral("%1/%2").arg(value >> 8).arg(value & 0xFF);
        ShowWait(text);
        Log(2, "OnAllPgLng", __LINE__, QStringLiteral("Read Page/Segment: ") + text);
        break;
    }
    case 0xFFFC:
        platform::postMessage(m_frame.handle(), WM_ALLPGLNG, 0, 0);
        break;
    case 0xFFFE:
    case 0xFFFF:
        platform::postMessage(Replies(), WM_NEXTSTEP, 0, value);
        break;
    default:
        break;
    }
    return 0;
}

// Only Vut and Qen78 read a version: Vut finds the parameter number through GetParaNrRef(49),
// Qen78 uses 112. The request carries the number and its complement, and the answer comes to
// OnParam112.
int CLoginDlg::Step3(QString &busy, platform::LParam lParam)
{
    int result = 0;
    const CAutomatHolder::Ptr automat = StepAutomat({device_state::FamilyVut, device_state::FamilyQen78}, busy, result);
    if (!automat)
        return result;
    const std::uint8_t family = Family();
    if (family == device_state::FamilyVut)
        Log(2, "HulStartup", __LINE__, QStringLiteral("Read %1 pages").arg(lParam));
    Log(2, "HulStartup", __LINE__, TranslateText(kReadingVersion));
    busy = TranslateText(kReadingVersion);
    const int number = family == device_state::FamilyVut ? automat->GetParaNrRef(49) : 112;
    automat->GetParamValue(Replies(), WM_PARAM112, number, ~number, 0, -1);
    return CommonEnd(busy);
}

platform::LResult CLoginDlg::OnParam112(platform::Message &message)
{
    if (const std::unique_ptr<CParamData> value = message.payload.take<CParamData>()) {
        const std::uint8_t family = Family();
        // Vut and Qen78 values decode with type 7, every other family with 23.
        const std::uint8_t type =
            family == device_state::FamilyVut || family == device_state::FamilyQen78 ? 7 : 23;
        if (const CAutomatHolder::Ptr automat = m_frame.CurrentAutomat())
            automat->m_Ident.nSoftwareVersion = static_cast<std::uint32_t>(CAutomat::DecodeValue(value->sValue, type));
    }
    // The next step is posted even without a value, and the stored version then stays as it was.
    platform::postMessage(Replies(), WM_NEXTSTEP, 0, 0);
    return 0;
}

// Checks the reported version against the program's. Then it asks for the device name, by
// GetParaNrRef(50) for Vut and number 101 for Qen78; the answer comes to OnASNReady.
int CLoginDlg::Step4(QString &busy)
{
    int result = 0;
    const CAutomatHolder::Ptr automat = StepAutomat({device_state::FamilyVut, device_state::FamilyQen78}, busy, result);
    if (!automat)
        return result;
    const std::uint8_t family = Family();
    const std::uint32_t required = automat->m_Ident.nSoftwareVersion;
    Log(2, "HulStartup", __LINE__, QStringLiteral("Read Torva-Version: %1").arg(required));
    if (!m_frame.IsVersionAtLeast(required)) {
        // Below the maker's level the program must not work with a device that needs a newer one.
        if (GetLevel() < 4) {
            Log(1, "HulStartup", __LINE__, TranslateText(kVersionNotCorrect), true);
            return FatalEnd();
        }
        Log(1, "HulStartup", __LINE__,
            QStringLiteral("%1\n\nCurrent=%2, Required=%3")
                .arg(TranslateText(kVersionNotCorrect), CMainFrame::VersionToString(m_frame.GetProgramVersion()),
                     CMainFrame::VersionToString(required)),
            true);
    }
    Log(2, "HulStartup", __LINE__, TranslateText(kLoadingAsn));
    busy = TranslateText(kLoadingAsn);
    if (family == device_state::FamilyQen78)
        ShowWait(busy);
    const int number = family == device_state::FamilyVut ? automat->GetParaNrRef(50) : 101;
    automat->GetParamValue(Replies(), WM_ASNREADY, number, ~number, 0, -1);
    return CommonEnd(busy);
}

platform::LResult CLoginDlg::OnASNReady(platform::Message &message)
{
    if (const std::unique_ptr<CParamData> value = message.payload.take<CParamData>()) {
        if (const CAutomatHolder::Ptr automat = m_frame.CurrentAutomat())
            automat->m_Ident.sAutomatName = value->sValue;
        Log(1, "OnASNReady", __LINE__, QStringLiteral("ASN(AutomatName)=") + QString::fromLatin1(value->sValue));
    }
    platform::postMessage(Replies(), WM_NEXTSTEP, 0, 0);
    return 0;
}

// For Qen families it starts periodic data to the frame online, or sets the device status to 1
// offline, and passes on. For Vut it marks the pages loaded and reads the static common
// parameters, answered through WM_PARAMVALUE.
int CLoginDlg::Step5(QString &busy, platform::LParam lParam)
{
    int result = 0;
    const CAutomatHolder::Ptr automat = StepAutomat({}, busy, result);
    if (!automat)
        return result;
    const std::uint8_t family = Family();
    if (family == device_state::FamilyQen || family == device_state::FamilyQen78) {
        if (m_bOnlineMode) {
            Log(3, "HulStartup", __LINE__, QStringLiteral("Starting periodic data Qen"));
            automat->StartPeriodicData(m_frame.handle(), WM_PERIODICDATA,
                                       static_cast<unsigned>(m_frame.Configuration()->GetProcDatPeriod()));
        } else {
            platform::sendMessage(m_frame.handle(), WM_DEVICESTATE, 1, device_state::SetStatus);
            Log(2, "HulStartup", __LINE__, QStringLiteral("Qen connected"));
        }
        return GoOn(busy);
    }
    if (family != device_state::FamilyVut)
        return GoOn(busy);
    Log(2, "HulStartup", __LINE__, QStringLiteral("Read %1 pages").arg(lParam));
    // From here Step2 skips reloading the pages until the mode changes again.
    m_bPagesLoaded = true;
    m_bModeTouched = false;
    ShowWait(TranslateText(kStaticParams));
    if (automat->GetCouplStatusStat(Replies(), WM_PARAMVALUE) != 0) {
        HideWait();
        return ErrorEnd(kCommonFailed);
    }
    Log(3, "HulStartup", __LINE__, QStringLiteral("Starting reading static common parameter ..."));
    return CommonEnd(busy);
}

// Answers both the static and the periodic reads by posting the next step; Steps 6 and 7 read the
// values from the object's m_pCouplData.
platform::LResult CLoginDlg::OnParamValue()
{
    Log(3, "OnParamValue", __LINE__, QStringLiteral("M_PARAM_VALUE arrived"));
    platform::postMessage(Replies(), WM_NEXTSTEP, 0, 0);
    return 0;
}

// For Qen the run ends here with WM_DATAREADY, carrying 0 online or OfflinePageMode's value
// offline. The counter is set to -1, and CommonEnd brings it to 0. For Vut the step logs the
// static values and reads the periodic ones.
int CLoginDlg::Step6(QString &busy)
{
    const std::uint8_t family = Family();
    if (family == device_state::FamilyQen) {
        platform::postMessage(m_frame.handle(), WM_DATAREADY,
                              static_cast<platform::WParam>(m_bOnlineMode ? 0 : OfflinePageMode()), 0);
        Log(2, "HulStartup", __LINE__, QStringLiteral("Startup process ended."));
        HideWait();
        m_frame.EnableLoginMenu(true);
        SetLocked(false);
        m_nStep = -1;
        busy.clear();
        return CommonEnd(busy);
    }
    int result = 0;
    const CAutomatHolder::Ptr automat = StepAutomat({device_state::FamilyVut}, busy, result);
    if (!automat)
        return result;
    if (CAutomatStatus *status = automat->m_pCouplData) {
        Log(2, "HulStartup", __LINE__,
            QString::asprintf("___ Static: Customer=%i, ActualFuel=%i, FuelActive=%i, AirActive=%i, VSDActive=%i, "
                              "SWVersion=%i, CustomerCode=%i, VSDActiveTree=%i",
                              status->GetValue(8), status->GetValue(0), status->GetValue(11), status->GetValue(1),
                              status->GetValue(15), int(automat->m_Ident.nAutomatNumber), status->GetValue(8),
                              status->GetValue(16)));
    }
    ShowWait(TranslateText(kPeriodicParams));
    if (automat->GetCouplStatusPer(Replies(), WM_PARAMVALUE) != 0)
        return ErrorEnd(kCommonFailed);
    Log(3, "HulStartup", __LINE__, QStringLiteral("Starting reading periodic common parameter ..."));
    return CommonEnd(busy);
}

int CLoginDlg::Step7(QString &busy)
{
    int result = 0;
    const CAutomatHolder::Ptr automat = StepAutomat({device_state::FamilyVut}, busy, result);
    if (!automat)
        return result;
    if (CAutomatStatus *status = automat->m_pCouplData) {
        Log(2, "HulStartup", __LINE__,
            QString::asprintf("___ Periodic: FirstSetup=%i, ActualFuelPos=%i, ActualAirPos=%i, ActualVSDPos=%i, "
                              "ActualLoad=%i, ActualPhase=%i",
                              status->GetValue(12), status->GetValue(3), status->GetValue(2), status->GetValue(6),
                              status->GetValue(4), status->GetValue(5)));
    }
    // Vut's data is announced ready before its periodic data starts.
    platform::postMessage(m_frame.handle(), WM_DATAREADY,
                          static_cast<platform::WParam>(m_bOnlineMode ? 0 : OfflinePageMode()), 0);
    Log(3, "HulStartup", __LINE__, QStringLiteral("Starting periodic data"));
    if (automat->StartPeriodicData(m_frame.handle(), WM_PERIODICDATA,
                                   static_cast<unsigned>(m_frame.Configuration()->GetProcDatPeriod()))
        != 0)
        return ErrorEnd(kCommonFailed);
    Log(3, "HulStartup", __LINE__, QStringLiteral("Start reading periodic data ..."));
    return GoOn(busy);
}

// Qen78 only: reads parameter 46, whose value OnRestoreStatus checks.
int CLoginDlg::Step9(QString &busy)
{
    int result = 0;
    const CAutomatHolder::Ptr automat = StepAutomat({device_state::FamilyQen78}, busy, result);
    if (!automat)
        return result;
    Log(2, "HulStartup", __LINE__, QStringLiteral("Read restore status"));
    Log(2, "HulStartup", __LINE__, TranslateText(kReadingVersion));
    busy = TranslateText(kReadingVersion);
    automat->GetParamValue(Replies(), WM_RESTORESTATUS, 46, ~46, 0, -1);
    return CommonEnd(busy);
}

platform::LResult CLoginDlg::OnRestoreStatus(platform::Message &message)
{
    if (const std::unique_ptr<CParamData> value = message.payload.take<CParamData>()) {
        // A value that starts with 'i' marks a restore as unfinished; Step10 then stops the run.
        if (!value->sValue.isEmpty() && value->sValue.at(0) == 'i') {
            m_bRestorePending = true;
            m_frame.ShowModeText(kRestoreMode);
        }
    }
    platform::postMessage(Replies(), WM_NEXTSTEP, 0, 0);
    return 0;
}

// With a pending restore the run stops here without another step: the dialog unlocks and
// WM_DATAREADY is posted with 4.
int CLoginDlg::Step10(QString &busy)
{
    if (Family() != device_state::FamilyQen78 || !m_bRestorePending)
        return GoOn(busy);
    Log(1, "HulStartup", __LINE__, TranslateText(kRestoreUnfinished), true);
    SetLocked(false);
    platform::postMessage(m_frame.handle(), WM_DATAREADY, 4, 0);
    return -1;
}

bool CLoginDlg::IsParamCheckDue()
{
    const CAutomatHolder::Ptr automat = m_frame.CurrentAutomat();
    auto *qen78 = dynamic_cast<CAutomatQen78 *>(automat.get());
    if (!qen78)
        return false;
    const CStringB &block = qen78->BlockData().FastDataPacket();
    if (block.size() <= kCheckByteDone) {
        // Too short to tell: the check reads the device only, so it runs rather than be missed.
        Log(2, "HulStartup", __LINE__,
            QStringLiteral("Fast data block 84 holds %1 bytes: the parameter check runs").arg(block.size()));
        return true;
    }
    // A done byte of 100 or a setup byte of 0 makes the check due; any other pair of values skips
    // it.
    return static_cast<std::uint8_t>(block.at(kCheckByteDone)) == 100 || block.at(kCheckByteSetup) == 0;
}

// A Qen78 whose check is due starts it, and the check's end comes to the frame as WM_FIRSTINIT;
// otherwise the step passes on.
int CLoginDlg::Step11(QString &busy)
{
    if (Family() != device_state::FamilyQen78 || !IsParamCheckDue())
        return GoOn(busy);
    busy = TranslateText(kCheckingParams);
    const CAutomatHolder::Ptr automat = m_frame.CurrentAutomat();
    if (automat->StartParamCheck(m_frame.handle(), WM_FIRSTINIT, 0) != 0)
        return ErrorEnd(kCommonFailed);
    Log(3, "HulStartup", __LINE__, QStringLiteral("Start checking parameters ..."));
    return CommonEnd(busy);
}

// Qen78 only: online, the page mode is the wParam that came with this WM_NEXTSTEP; offline, it is
// OfflinePageMode's.
int CLoginDlg::Step12(platform::WParam wParam)
{
    if (Family() == device_state::FamilyQen78)
        platform::postMessage(m_frame.handle(), WM_DATAREADY,
                              m_bOnlineMode ? wParam : static_cast<platform::WParam>(OfflinePageMode()), 0);
    return 0;
}

// The normal end of the run: the menu and the dialog come back and the wait text goes. The counter
// is set to -1, and CommonEnd leaves it at 0.
int CLoginDlg::Step15(QString &busy)
{
    Log(2, "HulStartup", __LINE__, QStringLiteral("Startup process ended Ok."));
    m_frame.EnableLoginMenu(true);
    SetLocked(false);
    busy.clear();
    HideWait();
    m_nStep = -1;
    return CommonEnd(busy);
}
