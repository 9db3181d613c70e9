/*
 * Runs the unlock exchange with the device as a modal dialog, driven by timers and WM_UNLOCKSTEP
 * answers. Yes sends the begin step and arms a first-answer timer. A confirm answer opens a
 * confirm window, no sooner than minPrompt after Yes; if Confirm is not pressed before the ticks
 * reach kConfirmTicks, the exchange is cancelled. Confirm sends the step back, makes the dialog
 * transparent and waits for the end answer, which reports the lock state and then closes the
 * dialog or offers a retry. Every exit passes once through PostNcDestroy, which stops the timers
 * and restores the broker's settings.
 */
#include "app/dlg_unlock1.h"

#include "device/automat.h"
#include "foundation/log.h"
#include "foundation/message_box_style.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "link/error_handler.h"
#include "ui/butt.h"
#include "ui/stat.h"
#include "ui/wait_for_end.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QProgressBar>

namespace {

constexpr unsigned kUck3 = 272;
constexpr unsigned kUck4 = 273;
constexpr unsigned kUck8 = 277;
constexpr unsigned kUck9 = 278;
constexpr unsigned kUck10 = 279;
constexpr unsigned kUck11 = 280;
constexpr unsigned kUck13 = 282;
constexpr unsigned kUck14 = 283;
constexpr unsigned kUnlocking = 395;
constexpr unsigned kAlreadyUnlocked = 484;

} // namespace

CDlgUnlock1::CDlgUnlock1(tServices services, QWidget *parent)
    : CChildDialog(IDD, parent)
    , m_services(std::move(services))
    , m_pProgress(new QProgressBar(this))
{
    setWindowTitle(QStringLiteral("Unlock"));
    auto *grid = new QGridLayout(this);
    auto *question = new CStat(this, handle(), 1273, QStringLiteral("ST_UCK1"));
    auto *hint = new CStat(this, handle(), 1274, QStringLiteral("ST_UCK2"));
    question->setWordWrap(true);
    hint->setWordWrap(true);
    grid->addWidget(question, 0, 0, 1, 3);
    m_pYes = new CButt(this, handle(), IDC_YES, QStringLiteral("&Yes"));
    m_pCancel = new CButt(this, handle(), IDCANCEL, QStringLiteral("&Cancel"));
    auto *answers = new QHBoxLayout;
    answers->addStretch();
    answers->addWidget(m_pYes);
    answers->addWidget(m_pCancel);
    grid->addLayout(answers, 1, 0, 1, 3);
    grid->addWidget(hint, 2, 0, 1, 3);
    m_pProgress->setObjectName(QString::number(IDC_PROGRESS));
    m_pProgress->setTextVisible(false);
    // The bar stays disabled; it only shows the ticks that OnTimer counts.
    m_pProgress->setEnabled(false);
    grid->addWidget(m_pProgress, 3, 0);
    grid->addWidget(new CStat(this, handle(), 1277, QStringLiteral("5s")), 3, 1);
    m_pConfirm = new CButt(this, handle(), IDOK, QStringLiteral("Confir&m"));
    // Confirm is enabled only once the device's confirm answer has been prompted.
    m_pConfirm->setEnabled(false);
    grid->addWidget(m_pConfirm, 3, 2);
    grid->setColumnMinimumWidth(0, 200);
    m_pYes->setDefault(true);

    connect(m_pYes, &QPushButton::clicked, this, &CDlgUnlock1::OnBnClickedYes);
    connect(m_pConfirm, &QPushButton::clicked, this, &CDlgUnlock1::OnBnClickedOk);
    connect(m_pCancel, &QPushButton::clicked, this, &CDlgUnlock1::OnBnClickedCancel);
}

CDlgUnlock1::~CDlgUnlock1()
{
    // Cleanup also runs when the dialog is destroyed without done; m_bEnded turns the second call
    // into a no-op.
    PostNcDestroy();
}

void CDlgUnlock1::showEvent(QShowEvent *event)
{
    CChildDialog::showEvent(event);
    if (!m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
    }
}

void CDlgUnlock1::OnInitDialog()
{
    OnLanguage(0, 0);
    // The texts are laid out as their language keys; translated they need more room.
    adjustSize();
    // The range equals the tick count that closes the confirm window, so the bar is full when the
    // window runs out.
    m_pProgress->setRange(0, kConfirmTicks);
    m_nProgress = 0;
    m_pProgress->setValue(0);
}

std::chrono::steady_clock::time_point CDlgUnlock1::Now() const
{
    // Uses the services' clock when one is set, otherwise the steady clock.
    return m_services.clock ? m_services.clock() : std::chrono::steady_clock::now();
}

void CDlgUnlock1::LogShow(int level, int line, const QString &function, const QString &text, bool show)
{
    if (CLog *log = AppLog())
        log->WriteEntry(show, 0, level, QStringLiteral("CDlgUnlock1::") + function, line, text);
}

void CDlgUnlock1::ShowWait(const QString &text, bool show)
{
    if (m_services.wait)
        m_services.wait->ShowWait(text, show);
}

void CDlgUnlock1::OnBnClickedYes()
{
    CAutomat &automat = *m_services.automat;
    // While the password counter reads 1 it is set to 0 for the exchange; PostNcDestroy sets it
    // back to 1.
    if (m_services.pwdCounter && m_services.pwdCounter() == 1)
        m_services.broker->SetPwdCounter(0);
    // An exclusive device is not sent a new unlock, and the dialog stays open.
    if (automat.IsExclusive()) {
        LogShow(1, __LINE__, QStringLiteral("OnBnClickedYes"), TranslateText(kUck14), true);
        return;
    }
    m_nType = StepBegin;
    // Each step is sent together with its bitwise complement.
    m_nTypeInv = ~StepBegin;
    m_services.broker->SetRequestTimeout(m_services.times.requestTimeoutMs);
    // A negative result means the begin step could not be sent, and the dialog closes as
    // cancelled.
    if (automat.Unlock(true, false, m_nType, m_nTypeInv, handle(), WM_UNLOCKSTEP) < 0) {
        LogShow(1, __LINE__, QStringLiteral("OnBnClickedYes"), TranslateText(kUck8), true);
        done(IDCANCEL);
        return;
    }
    // From here only an answer or this timer moves the exchange on; Yes and Cancel stay disabled
    // until then.
    platform::setWindowTimer(handle(), TimerStep, m_services.times.firstAnswer);
    m_bFirstStep = true;
    m_pCancel->setEnabled(false);
    m_pYes->setEnabled(false);
    // Marks the start of the pause the confirm prompt must wait out.
    m_tStart = Now();
}

void CDlgUnlock1::OnTimer(std::uintptr_t id)
{
    if (id == TimerPrompt) {
        platform::killWindowTimer(handle(), TimerPrompt);
        ShowConfirmPrompt();
        return;
    }
    if (id != TimerStep)
        return;
    // Every tick, in either phase, advances the bar by one.
    m_pProgress->setValue(++m_nProgress);
    // If the type is still the begin step when the timer fires, no answer came.
    if (m_nType == StepBegin) {
        // No answer in time: the device had nothing to unlock.
        platform::killWindowTimer(handle(), TimerStep);
        m_bFirstStep = false;
        m_services.automat->SetExclusive(false);
        LogShow(1, __LINE__, QStringLiteral("OnTimer"), TranslateText(kAlreadyUnlocked), true);
        done(IDCANCEL);
        return;
    }
    // When the ticks reach kConfirmTicks without Confirm, the exchange is cancelled, and the end
    // answer is then handled as a timeout.
    if (m_nProgress >= kConfirmTicks) {
        m_pCancel->setEnabled(false);
        m_pConfirm->setEnabled(false);
        platform::killWindowTimer(handle(), TimerStep);
        m_nType = StepCancel;
        m_nTypeInv = ~StepCancel;
        if (m_services.automat->Unlock(true, false, m_nType, m_nTypeInv, handle(), WM_UNLOCKSTEP) == 0)
            LogShow(3, __LINE__, QStringLiteral("OnTimer"), QStringLiteral("Unlock cancelled after timeout."), false);
        // Makes OnUck's end step offer a retry instead of closing with IDOK.
        m_bTimedOut = true;
    }
}

void CDlgUnlock1::ShowConfirmPrompt()
{
    LogShow(3, __LINE__, QStringLiteral("OnUck"), TranslateText(kUck11), false);
    m_pCancel->setEnabled(true);
    m_pConfirm->setEnabled(true);
    // Opens the confirm window; each tick period counts one step toward kConfirmTicks.
    platform::setWindowTimer(handle(), TimerStep, m_services.times.tick);
}

platform::LResult CDlgUnlock1::OnUck(platform::WParam lockByte, platform::LParam type)
{
    // The answered step becomes the current type, which Confirm sends back.
    m_nType = static_cast<int>(type);
    switch (m_nType) {
    case StepConfirm: {
        platform::killWindowTimer(handle(), TimerStep);
        // The prompt waits for the rest of the pause on a timer: the program stays responsive.
        const auto elapsed = Now() - m_tStart;
        // With minPrompt 3 s and 1.2 s elapsed since Yes, the prompt timer is set to 1800 ms. At 3
        // s or later, the prompt shows at once.
        if (elapsed < m_services.times.minPrompt) {
            // Rounded up, so the prompt never appears before the full pause has passed.
            const auto rest = std::chrono::ceil<std::chrono::milliseconds>(m_services.times.minPrompt - elapsed);
            platform::setWindowTimer(handle(), TimerPrompt, rest);
        } else {
            ShowConfirmPrompt();
        }
        break;
    }
    case StepEnd: {
        ShowWait(QString(), false);
        m_bFirstStep = false;
        LogShow(3, __LINE__, QStringLiteral("OnUck"), TranslateText(kUck13), false);
        CAutomat &automat = *m_services.automat;
        // lockByte is the device's lock state as carried by the end answer.
        if (automat.IsLocked(static_cast<std::uint8_t>(lockByte))) {
            // After a timeout the unit is expected to be still locked, so no error is shown.
            if (!m_bTimedOut)
                LogShow(1, __LINE__, QStringLiteral("OnUck"), TranslateText(kUck9), true);
        } else {
            LogShow(3, __LINE__, QStringLiteral("OnUck"), TranslateText(kUck4), true);
        }
        // Acknowledges the end step without a reply window or message.
        automat.Unlock(true, false, StepEnd, ~StepEnd, platform::WindowHandle::None, 0);
        if (!m_bTimedOut) {
            done(IDOK);
            break;
        }
        m_bTimedOut = false;
        m_nProgress = 0;
        m_pProgress->setValue(0);
        // Without a log the answer stays IDNO, and the dialog closes.
        int answer = IDNO;
        if (CLog *log = AppLog())
            answer = log->WriteEntry(true, MB_YESNO, 1, QStringLiteral("CDlgUnlock1::OnUck"), __LINE__, TranslateText(kUck3));
        // Yes returns the buttons to their state before the first Yes, so the exchange can start
        // over.
        if (answer == IDYES) {
            m_pCancel->setEnabled(true);
            m_pYes->setEnabled(true);
            m_pConfirm->setEnabled(false);
        } else {
            done(IDNO);
        }
        break;
    }
    default:
        LogShow(1, __LINE__, QStringLiteral("OnUck"), TranslateText(kUck10), true);
        // The user must be able to close the dialog, also after Confirm took it out of view.
        ShowWait(QString(), false);
        PutBackInView();
        m_pCancel->setEnabled(true);
        break;
    }
    return 0;
}

void CDlgUnlock1::OnBnClickedOk()
{
    platform::killWindowTimer(handle(), TimerStep);
    m_pConfirm->setEnabled(false);
    // Confirms the step the device last answered, sent with its complement.
    m_nTypeInv = ~m_nType;
    ShowWait(TranslateText(kUnlocking), true);
    // If the send fails, the dialog stays in view with Confirm disabled.
    if (m_services.automat->Unlock(true, false, m_nType, m_nTypeInv, handle(), WM_UNLOCKSTEP) < 0) {
        LogShow(1, __LINE__, QStringLiteral("OnBnClickedOk"), TranslateText(kUck9), true);
        return;
    }
    // The dialog is made transparent only after a successful send, while it waits for the end
    // answer.
    MoveOutOfView();
}

void CDlgUnlock1::OnBnClickedCancel()
{
    // Before Yes, or once the exchange has ended, Cancel simply closes the dialog.
    if (!m_bFirstStep) {
        done(IDCANCEL);
        return;
    }
    platform::killWindowTimer(handle(), TimerStep);
    platform::killWindowTimer(handle(), TimerPrompt);
    m_pCancel->setEnabled(false);
    m_pYes->setEnabled(false);
    m_pConfirm->setEnabled(false);
    m_nType = StepCancel;
    m_nTypeInv = ~StepCancel;
    // Any nonzero result closes the dialog. On 0 it stays open for the device's end answer, and
    // Cancel is enabled again.
    if (m_services.automat->Unlock(true, false, m_nType, m_nTypeInv, handle(), WM_UNLOCKSTEP) != 0) {
        done(IDCANCEL);
        return;
    }
    LogShow(3, __LINE__, QStringLiteral("OnBnClickedCancel"), QStringLiteral("Unlock cancelled after first step."), false);
    m_pCancel->setEnabled(true);
}

void CDlgUnlock1::reject()
{
    // Escape and the window's close box are the Cancel button, and only while it is enabled.
    if (m_pCancel->isEnabled())
        OnBnClickedCancel();
}

void CDlgUnlock1::EnableCancel()
{
    m_pCancel->setEnabled(true);
}

void CDlgUnlock1::MoveOutOfView()
{
    // Hiding would end the modal run: the dialog stays, transparent, while the end answer comes.
    m_rcScreen = geometry();
    // The flag makes PutBackInView undo only what MoveOutOfView changed.
    m_bOutOfView = true;
    setWindowOpacity(0.0);
}

void CDlgUnlock1::PutBackInView()
{
    if (!m_bOutOfView)
        return;
    m_bOutOfView = false;
    setWindowOpacity(1.0);
    // Restores the geometry saved when the dialog was made transparent.
    setGeometry(m_rcScreen);
}

void CDlgUnlock1::done(int result)
{
    // Cleanup runs before the base ends the modal run, so no timer fires on a closing dialog.
    PostNcDestroy();
    CChildDialog::done(result);
}

void CDlgUnlock1::PostNcDestroy()
{
    // Ensures a single run, since both done and the destructor call this.
    if (m_bEnded)
        return;
    m_bEnded = true;
    platform::killWindowTimer(handle(), TimerStep);
    platform::killWindowTimer(handle(), TimerPrompt);
    // Without a broker, only the timers are stopped.
    if (!m_services.broker)
        return;
    m_services.broker->ResetRequestTimeout();
    if (m_services.pwdCounter && m_services.pwdCounter() == 1)
        m_services.broker->SetPwdCounter(1);
}

platform::LResult CDlgUnlock1::windowProc(platform::Message &message)
{
    switch (message.id) {
    case WM_TIMER:
        // Timer ids go to OnTimer; unlock answers carry the lock byte in wParam and the step in
        // lParam.
        OnTimer(message.wParam);
        return 0;
    case WM_UNLOCKSTEP:
        return OnUck(message.wParam, message.lParam);
    default:
        return CChildDialog::windowProc(message);
    }
}
