// The login dialog: its controls, the user list and access levels, OK and Cancel, and the
// messages it relays.
#include "app/login_dlg.h"

#include "app/dialog_sheet.h"
#include "app/dlg_caution.h"
#include "app/login_record.h"
#include "app/main_frame.h"
#include "app/page_services.h"
#include "app/page_tabs.h"
#include "app/pwd_keys_dlg.h"

#include "device/automat.h"
#include "device/device_state.h"
#include "device/param_info.h"
#include "device/vut/coupling_point.h"
#include "foundation/configuration.h"
#include "foundation/log.h"
#include "foundation/message_box_style.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "link/ping_hul.h"
#include "ui/butt.h"
#include "ui/edi.h"
#include "ui/stat.h"
#include "ui/wait_for_end.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include <climits>
#include <exception>

namespace {

// Each of these numbers is a text id handed to TranslateText; kCaption is the base title, to which
// SetFamilyCaption may append the device family.
constexpr unsigned kCaption = 407;
// Indexed by access level 0 to 4; an entry of 0 marks a level with no name, so GetUserLevelName
// gives an empty string for level 1.
constexpr unsigned kLevelNames[] = {129, 0, 131, 132, 133};
// SetOkCaption, OnBnClickedOnline and OnBnClickedOffline choose between these two, so the OK text
// always follows the mode radio.
constexpr unsigned kOkOffline = 65049;
constexpr unsigned kOkOnline = 65050;
constexpr unsigned kConnecting = 65120;
constexpr unsigned kSearchContinued = 284;
constexpr unsigned kIncorrectPassword = 65128;
constexpr unsigned kTrendRunning = 413;
constexpr unsigned kUnloadNotValid = 530;

// Controls whose text the dialog translates itself keep their untranslated text here.
const char *const kUntranslated = "untranslated";

// Stores the original text in the kUntranslated property, so OnLanguage can always translate from
// the original and never from text that is already translated. It returns the control so it can be
// used inside the constructor's member initialisers.
template<class T>
T *withText(T *control, int id, const QString &text)
{
    control->setObjectName(QString::number(id));
    control->setText(text);
    control->setProperty(kUntranslated, text);
    return control;
}

} // namespace

// The window to which the device operations of one start-up answer; it hands every message on
// to the dialog while it lives.
class CLoginDlg::CReplies : public platform::MessageWindow {
public:
    // The dialog owns every CReplies through unique_ptr members, so the reference stays valid for
    // as long as the window does.
    explicit CReplies(CLoginDlg &dialog)
        : m_dialog(dialog)
    {
    }
    // A retired window keeps its handle alive, so answers that are already addressed to it still
    // arrive somewhere, but they are dropped.
    void Retire() { m_bRetired = true; }

protected:
    platform::LResult windowProc(platform::Message &message) override
    {
        // Once retired, every message is answered with 0 and never reaches OnReply.
        return m_bRetired ? 0 : m_dialog.OnReply(message);
    }

private:
    CLoginDlg &m_dialog;
    bool m_bRetired = false;
};

// The CEdi and CButt controls are given the dialog's handle and their ids. OnInitDialog runs last
// because it reads these controls and the frame's flags.
CLoginDlg::CLoginDlg(CMainFrame &frame)
    : CChildDialog(IDD, &frame)
    , m_frame(frame)
    , m_pOnline(withText(new QRadioButton(this), IDC_ONLINE, QStringLiteral("O&nline")))
    , m_pOffline(withText(new QRadioButton(this), IDC_OFFLINE, QStringLiteral("O&ffline")))
    , m_pBackupRestore(withText(new QRadioButton(this), IDC_BACKUP_RESTORE, QStringLiteral("&Backup - Restore")))
    , m_pTrending(withText(new QRadioButton(this), IDC_TRENDING, QStringLiteral("&Trending")))
    , m_pUser(new QComboBox(this))
    , m_pPassword(new CEdi(this, handle(), IDC_PASSWORD))
    , m_pKeys(new CButt(this, handle(), IDC_KEYS, QStringLiteral("#")))
    , m_pAutoBackup(withText(new QCheckBox(this), IDC_AUTO_BACKUP, QStringLiteral("C&reate backup")))
    , m_pOk(new CButt(this, handle(), IDOK, QStringLiteral("&OK")))
    , m_pCancel(new CButt(this, handle(), IDCANCEL, QStringLiteral("&Cancel")))
    , m_pReplies(std::make_unique<CReplies>(*this))
{
    setWindowTitle(QStringLiteral("Login"));
    // The dialog is non-modal and lives for the whole run; ShowDialog and HideDialog only show and
    // hide it.
    setModal(false);
    m_pUser->setObjectName(QString::number(IDC_USER));
    m_pPassword->setEchoMode(QLineEdit::Password);
    // The keypad's keys are the only characters a device password can hold.
    m_pPassword->SetFilter(CPwdKeysDlg::AllowedCharacters(), 0);
    // With this off, giving the keypad button focus does not make it the default, so Enter still
    // presses OK.
    m_pKeys->setAutoDefault(false);

    // The two modes are one choice; the two regimes another.
    auto *modes = new QButtonGroup(this);
    modes->addButton(m_pOnline);
    modes->addButton(m_pOffline);
    auto *regimes = new QButtonGroup(this);
    regimes->addButton(m_pBackupRestore);
    regimes->addButton(m_pTrending);

    auto *online = new QGroupBox(this);
    auto *onlineGrid = new QGridLayout(online);
    onlineGrid->addWidget(new CStat(online, handle(), 1171, QStringLiteral("User:")), 0, 0);
    onlineGrid->addWidget(m_pUser, 0, 1, 1, 2);
    onlineGrid->addWidget(new CStat(online, handle(), 1172, QStringLiteral("Password:")), 1, 0);
    onlineGrid->addWidget(m_pPassword, 1, 1);
    onlineGrid->addWidget(m_pKeys, 1, 2);
    onlineGrid->addWidget(m_pAutoBackup, 2, 1, 1, 2);
    // The keypad button is made 1.5 times as wide as it is tall; a height of 24 gives a width of
    // 36.
    m_pKeys->setFixedWidth(m_pKeys->sizeHint().height() * 3 / 2);

    auto *offline = new QGroupBox(this);
    auto *offlineBox = new QVBoxLayout(offline);
    offlineBox->addWidget(m_pBackupRestore);
    offlineBox->addWidget(m_pTrending);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pCancel);
    m_pOk->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pOnline);
    layout->addWidget(online);
    layout->addWidget(m_pOffline);
    layout->addWidget(offline);
    layout->addLayout(buttons);
    connect(m_pOk, &QPushButton::clicked, this, &CLoginDlg::OnBnClickedOk);
    connect(m_pCancel, &QPushButton::clicked, this, &CLoginDlg::OnBnClickedCancel);
    connect(m_pOnline, &QRadioButton::clicked, this, &CLoginDlg::OnBnClickedOnline);
    connect(m_pOffline, &QRadioButton::clicked, this, &CLoginDlg::OnBnClickedOffline);
    connect(m_pBackupRestore, &QRadioButton::clicked, this, &CLoginDlg::OnBnClickedBackupRestore);
    connect(m_pTrending, &QRadioButton::clicked, this, &CLoginDlg::OnBnClickedTrending);
    // activated fires only on a choice the user makes, so InitUser's and OnLanguage's
    // setCurrentIndex calls do not run OnCbnSelchangeUser.
    connect(m_pUser, &QComboBox::activated, this, &CLoginDlg::OnCbnSelchangeUser);
    connect(m_pKeys, &QPushButton::clicked, this, &CLoginDlg::OnBnClickedKeys);

    // Sets the mode, regime, user list and translated texts from the frame's state.
    OnInitDialog();
}

CLoginDlg::~CLoginDlg()
{
    // The stored password is wiped before the dialog goes away.
    ForgetPassword();
}

void CLoginDlg::ForgetPassword()
{
    // Overwrites the held bytes with zeros and then empties the array.
    m_baPassword.fill('\0');
    m_baPassword.clear();
}

platform::WindowHandle CLoginDlg::Replies() const
{
    // This handle changes at each NewRun, so it has to be fetched after NewRun for the answers to
    // reach the current run.
    return m_pReplies->handle();
}

void CLoginDlg::NewRun()
{
    // The earlier run's window may be the one handling the message that restarts: it stays
    // until the next run, deaf.
    m_pRetiredReplies = std::move(m_pReplies);
    // The old window is kept until the next NewRun replaces it, so the handler that is running on
    // it can still return.
    m_pRetiredReplies->Retire();
    m_pReplies = std::make_unique<CReplies>(*this);
}

QString CLoginDlg::FamilyText(int family)
{
    // Maps a device-family code to the title suffix. Any other family gives an empty string, and
    // SetFamilyCaption then shows the plain caption.
    switch (family) {
    case device_state::FamilyVut:
        return QStringLiteral("Vut27/37, Vut26/36");
    case device_state::FamilyQen:
        return QStringLiteral("Qen1..6");
    case device_state::FamilyQen78:
        return QStringLiteral("Qen7..8");
    case device_state::FamilyQad:
        return QStringLiteral("Kyx - Qad");
    default:
        return {};
    }
}

QString CLoginDlg::GetUserLevelName(int level)
{
    // Example: level 3 gives the translated third-level name. Level 1 (entry 0), level -1 and
    // level 5 all give an empty string.
    if (level < 0 || level > 4 || kLevelNames[level] == 0)
        return {};
    return TranslateText(kLevelNames[level]);
}

int CLoginDlg::Log(int level, const char *function, int line, const QString &text, bool show, unsigned style,
                   bool keepBusy)
{
    // Returns what the log's WriteEntry returns, which OnBnClickedOk compares with IDYES for an
    // MB_YESNO entry. Without a log it returns 0, which is never IDYES, so a question then counts
    // as No.
    CLog *log = m_frame.Log();
    if (!log)
        return 0;
    return log->WriteEntry(show, style, level, QStringLiteral("CLoginDlg::") + QLatin1String(function), line, text,
                           keepBusy);
}

void CLoginDlg::ShowWait(const QString &text)
{
    // Does nothing when the frame has no wait dialog; the same holds for HideWait.
    if (CWaitForEnd *wait = m_frame.WaitDlg())
        wait->ShowWait(text, true);
}

void CLoginDlg::HideWait()
{
    if (CWaitForEnd *wait = m_frame.WaitDlg())
        wait->ShowWait(QString(), false);
}

void CLoginDlg::SetLocked(bool locked)
{
    m_frame.m_bLocked = locked;
}

void CLoginDlg::OnInitDialog()
{
    // The user list is filled before the mode handlers run, because OnBnClickedOnline calls
    // OnCbnSelchangeUser, which reads the selected level.
    m_bDeleteAutomat = false;
    m_pAutoBackup->setChecked(false);
    InitUser(false);
    // The first mode follows whether the frame has detected a device.
    m_bOnlineMode = m_frame.m_bDetected;
    if (m_bOnlineMode) {
        m_pOnline->setChecked(true);
        OnBnClickedOnline();
    } else {
        m_pOffline->setChecked(true);
        OnBnClickedOffline();
    }
    (m_bRegime ? m_pTrending : m_pBackupRestore)->setChecked(true);
    m_pAutoBackup->setChecked(m_bAutoBackup);
    // After an inactivity time-out, neither the user nor the backup can be changed, and the backup
    // is unchecked.
    if (m_bOnlineMode) {
        m_pUser->setEnabled(!m_frame.m_bTimeout);
        m_pAutoBackup->setEnabled(!m_frame.m_bTimeout);
        if (m_frame.m_bTimeout)
            m_pAutoBackup->setChecked(false);
    }
    // An lParam of 0 means translate, so this applies the current language to every control and to
    // the caption.
    OnLanguage(0, 0);
}

int CLoginDlg::SelectedLevel() const
{
    // The level is each item's data, not its index; with no selection the level is 0.
    return m_pUser->currentIndex() < 0 ? 0 : m_pUser->currentData().toInt();
}

int CLoginDlg::GetLevel() const
{
    // Online, the level comes from the user list; offline, it is m_nFileLevel.
    return m_bOnlineMode ? m_nAccessLevel : m_nFileLevel;
}

void CLoginDlg::InitUser(bool keepSelection)
{
    // The list is always rebuilt as levels 0, 2 and 3 at indexes 0, 1 and 2. keepSelection
    // restores the old index, not the old level, and an index of -1 becomes 0.
    const int selected = m_pUser->currentIndex();
    m_pUser->clear();
    for (const int level : {0, 2, 3})
        m_pUser->addItem(GetUserLevelName(level), level);
    if (keepSelection) {
        m_pUser->setCurrentIndex(selected < 0 ? 0 : selected);
        m_nAccessLevel = SelectedLevel();
        return;
    }
    // The last online user; a level the list does not offer starts at the lowest.
    m_nAccessLevel = m_frame.Configuration()->GetUser();
    // Example: a configured user of 4 is not in the list, so findData gives -1, the index becomes
    // 0 and the access level 0.
    const int index = m_pUser->findData(m_nAccessLevel);
    m_pUser->setCurrentIndex(index < 0 ? 0 : index);
    m_nAccessLevel = SelectedLevel();
}

void CLoginDlg::AllInit()
{
    // Clears the loaded and touched flags. The frame refreshes its state later, when it handles
    // the posted WM_UPDATESTATE.
    m_bPagesLoaded = false;
    m_bModeTouched = false;
    platform::postMessage(m_frame.handle(), WM_UPDATESTATE, 0, 0);
}

void CLoginDlg::SetAutoBackup(bool on)
{
    // Keeps the checkbox and the stored choice in step; OnBnClickedOk reads the checkbox again
    // when the login is online.
    m_pAutoBackup->setChecked(on);
    m_bAutoBackup = on;
}

void CLoginDlg::SetPassword(const QString &password)
{
    // The device now holds this one: a reconnect after a lost line logs in with it.
    ForgetPassword();
    m_baPassword = password.toLatin1();
}

void CLoginDlg::ShowCautionOnce()
{
    // The dialog lives for the whole run: its flag is the run's.
    if (m_bCautionShown)
        return;
    // The flag is set before the modal loop, so a second call made while the notice is open shows
    // nothing. The caution dialog is given a callback that hides the frame's wait dialog.
    m_bCautionShown = true;
    CDlgCaution caution([this] { HideWait(); });
    caution.DoModal();
}

void CLoginDlg::SetOkCaption()
{
    m_pOk->setText(TranslateText(m_pOnline->isChecked() ? kOkOnline : kOkOffline));
}

void CLoginDlg::OnBnClickedOnline()
{
    // OnCbnSelchangeUser first sets the password, keypad and backup state from the level. The
    // time-out branch comes after it so that it overrides any backup enabling.
    m_bModeTouched = true;
    m_pOk->setText(TranslateText(kOkOnline));
    m_pBackupRestore->setEnabled(false);
    m_pTrending->setEnabled(false);
    OnCbnSelchangeUser();
    if (m_frame.m_bTimeout) {
        m_pAutoBackup->setChecked(false);
        m_pAutoBackup->setEnabled(false);
        m_pUser->setEnabled(false);
    } else {
        m_pUser->setEnabled(true);
    }
}

void CLoginDlg::OnBnClickedOffline()
{
    // Offline needs no user or password. The password text is left in place here; OnBnClickedOk
    // clears it.
    m_bModeTouched = true;
    m_pOk->setText(TranslateText(kOkOffline));
    m_pPassword->setEnabled(false);
    m_pKeys->setEnabled(false);
    m_pAutoBackup->setEnabled(false);
    m_pUser->setEnabled(false);
    m_pBackupRestore->setEnabled(true);
    m_pTrending->setEnabled(true);
}

void CLoginDlg::OnBnClickedBackupRestore()
{
    // false means backup/restore and true means trending; OnInitDialog and OnBnClickedOk read this
    // flag.
    m_bRegime = false;
}

void CLoginDlg::OnBnClickedTrending()
{
    m_bRegime = true;
}

void CLoginDlg::OnCbnSelchangeUser()
{
    const int level = SelectedLevel();
    // Levels 2 and 3 take a password. Below 2, the password field is disabled and emptied, and the
    // first entry is selected even if no entry was selected.
    if (level >= 2) {
        m_pKeys->setEnabled(true);
        m_pPassword->setEnabled(true);
    } else {
        m_pKeys->setEnabled(false);
        m_pUser->setCurrentIndex(0);
        m_pPassword->setEnabled(false);
        m_pPassword->clear();
    }
    // The backup checkbox is offered only when the frame's backup rights for this level allow
    // creating one.
    if (m_frame.GetBackupRights(level).createBackup) {
        m_pAutoBackup->setEnabled(true);
    } else {
        m_pAutoBackup->setEnabled(false);
        m_pAutoBackup->setChecked(false);
    }
}

void CLoginDlg::OnBnClickedKeys()
{
    // The keypad writes into the password field while it runs modally.
    CPwdKeysDlg keypad(m_pPassword, this);
    keypad.DoModal();
}

void CLoginDlg::OnBnClickedOk()
{
    CConfiguration &configuration = *m_frame.Configuration();
    // Back after the inactivity time-out: only the password of the device's login counts.
    if (m_bOnlineMode && m_frame.m_bTimeout) {
        // In the time-out case there is no new connection. A match lifts the time-out lock, sets
        // page mode 0 and hides the dialog; a mismatch logs the error, clears the field and keeps
        // the dialog open.
        const CAutomatHolder::Ptr automat = m_frame.CurrentAutomat();
        const QByteArray typed = m_pPassword->text().toLatin1();
        if (automat && IsCurrentPassword(automat->m_Login, typed)) {
            m_frame.SetTimeoutLock(false);
            if (CDialogSheet *sheet = m_frame.DialogSheet())
                sheet->SetPageMode(0);
            hide();
        } else {
            Log(1, "OnBnClickedOk", __LINE__, TranslateText(kIncorrectPassword), true);
            m_pPassword->clear();
            m_pPassword->setFocus();
        }
        return;
    }

    if (auto *trending = m_frame.DialogSheet() ? m_frame.DialogSheet()->PageAs<ITrendingPageServices>(kTrendingTab) : nullptr;
        trending && trending->IsTrendRunning()) {
        // Answering No leaves the dialog open with nothing changed; Yes stops the trend and clears
        // its parameter lists before the login goes on.
        if (Log(1, "OnBnClickedOk", __LINE__, TranslateText(kTrendRunning), true, MB_YESNO) != IDYES)
            return;
        trending->StopTrend(false, true);
        trending->ClearParamLists();
    }

    // From here on the login goes ahead: the frame is locked and the login menu stays disabled
    // until the connection outcome.
    hide();
    SetLocked(true);
    m_frame.EnableLoginMenu(false);
    // Until this point m_bOnlineMode held the previous login's mode; OnBnClickedOk needs it as the
    // previous mode only in the time-out check above.
    m_bOnlineMode = m_pOnline->isChecked();
    // The field is emptied at once: the password stays in one place until the login needs it.
    ForgetPassword();
    if (m_bOnlineMode)
        m_baPassword = m_pPassword->text().toLatin1();
    m_pPassword->clear();
    if (!m_bOnlineMode)
        m_pAutoBackup->setChecked(false);
    if (m_bOnlineMode) {
        // Online, the frame is marked as not detected and disconnecting while the device is
        // queried again.
        ShowWait(TranslateText(kConnecting));
        m_frame.m_bDetected = false;
        m_frame.m_bDisconnecting = true;
        m_frame.m_bClosing = false;
    }
    if (CDialogSheet *sheet = m_frame.DialogSheet())
        sheet->SetPageMode(1);
    // The offline file's level stays with the file: online, the user list decides.
    m_nAccessLevel = SelectedLevel();

    // The first OK always counts as a port change, since no port has been stored yet. Example: a
    // stored 3 and a configured 4 also count as a change.
    const int port = configuration.GetComPort();
    m_bComPortChanged = !m_nLastComPort || *m_nLastComPort != port;
    m_nLastComPort = port;

    // The device object is kept only when both the previous and the current login are online at
    // the same level. Online 2 then online 2 keeps it; online 2 then online 3, or offline then
    // online, replaces it.
    m_bDeleteAutomat = !(m_bPrevOnlineMode && m_bOnlineMode && m_nPrevAccessLevel == m_nAccessLevel);
    m_bPrevOnlineMode = m_bOnlineMode;
    m_nPrevAccessLevel = m_nAccessLevel;

    if (m_bOnlineMode) {
        // Setting the previous level to -1, which the list never holds, makes the next online OK
        // replace the device object as well.
        if (m_bComPortChanged) {
            m_bDeleteAutomat = true;
            m_nPrevAccessLevel = -1;
        }
        m_bAutoBackup = m_pAutoBackup->isChecked();
        // When PingHul returns false, a device query is posted to the frame. Otherwise the user is
        // told the search goes on, the menu and the lock are given back, and nothing is posted.
        if (!m_frame.PingHul()) {
            platform::postMessage(m_frame.handle(), WM_QUERYDEVICE, platform::toWParam(m_frame.handle()), WM_PINGHUL);
        } else {
            Log(1, "OnBnClickedOk", __LINE__, TranslateText(kSearchContinued), true);
            m_frame.EnableLoginMenu(true);
            SetLocked(false);
        }
        return;
    }

    // Offline: an existing device object marks the frame as disconnecting. Page mode 5 is used for
    // trending and 4 for backup/restore, and the frame handles WM_CONNSTATE before the time-out
    // flag is cleared.
    if (m_frame.CurrentAutomat())
        m_frame.m_bDisconnecting = true;
    AllInit();
    Log(2, "OnBnClickedOk", __LINE__,
        m_bRegime ? QStringLiteral("Regime Trending started") : QStringLiteral("Regime Backup/Restor started"));
    if (CDialogSheet *sheet = m_frame.DialogSheet())
        sheet->SetPageMode(m_bRegime ? 5 : 4);
    platform::sendMessage(m_frame.handle(), WM_CONNSTATE, 255, 0);
    m_frame.m_bTimeout = false;
    m_frame.EnableLoginMenu(true);
}

void CLoginDlg::OnBnClickedCancel()
{
    HideWait();
    // Only the online mode lifts the lock; the offline path in OnBnClickedOk has already released
    // the menu without touching it.
    if (m_bOnlineMode)
        SetLocked(false);
    hide();
}

void CLoginDlg::reject()
{
    // Escape is the Cancel button; the dialog is never closed otherwise.
    OnBnClickedCancel();
}

void CLoginDlg::ShowDialog()
{
    show();
    // Raising it brings the already-created dialog in front of the frame's other windows.
    raise();
}

void CLoginDlg::HideDialog()
{
    hide();
}

void CLoginDlg::showEvent(QShowEvent *event)
{
    CChildDialog::showEvent(event);
    // m_bShown makes OnShowWindow run once for each real change between hidden and shown, even if
    // showEvent or hideEvent arrive more than once.
    if (!m_bShown) {
        m_bShown = true;
        OnShowWindow(true);
    }
}

void CLoginDlg::hideEvent(QHideEvent *event)
{
    CChildDialog::hideEvent(event);
    if (m_bShown && !isVisible()) {
        m_bShown = false;
        OnShowWindow(false);
    }
}

void CLoginDlg::OnShowWindow(bool show)
{
    // Hiding, for whatever reason, gives the login menu back.
    if (!show) {
        m_frame.EnableLoginMenu(true);
        return;
    }
    // The field is empty whenever the dialog opens: a password is never kept in it.
    m_pPassword->clear();
    m_pPassword->setFocus();
    // Offline, the device is not queried and the title stays the plain caption.
    if (!m_bOnlineMode) {
        setWindowTitle(m_strCaption);
        return;
    }
    m_frame.EnableLoginMenu(false);
    // A reply of 1 means the device is ready and the frame is unlocked; any other reply locks
    // navigation.
    if (platform::sendMessage(m_frame.handle(), WM_DEVICESTATE, 0, device_state::IsReady) == 1)
        SetLocked(false);
    else
        m_frame.LockNavigation(true, -1);
    HideWait();
    if (m_pOnline->isChecked()) {
        // After a time-out, all four radios, the user list and the backup are disabled, so only
        // the password can be typed; the mode is forced to online.
        const bool timeout = m_frame.m_bTimeout;
        m_pUser->setEnabled(!timeout);
        m_pAutoBackup->setEnabled(!timeout);
        for (QRadioButton *radio : {m_pOnline, m_pOffline, m_pBackupRestore, m_pTrending})
            radio->setEnabled(!timeout);
        if (timeout) {
            m_pAutoBackup->setChecked(false);
            m_pOnline->setChecked(true);
        } else {
            OnCbnSelchangeUser();
            OnBnClickedOnline();
        }
    }
    SetFamilyCaption();
}

void CLoginDlg::SetFamilyCaption()
{
    // The family is asked of the frame, and its text is translated before it is appended to the
    // caption.
    const auto family = static_cast<int>(platform::sendMessage(m_frame.handle(), WM_DEVICESTATE, 0, device_state::GetFamily));
    const QString text = FamilyText(family);
    setWindowTitle(text.isEmpty() ? m_strCaption : m_strCaption + QStringLiteral(" - ") + TranslateString(text));
}

platform::LResult CLoginDlg::OnLanguage(platform::WParam, platform::LParam lParam)
{
    // A translation failure is logged and shown, not passed on; the handler always returns 0.
    try {
        platform::sendToDescendants(handle(), WM_LANGUAGE, 0, lParam);
        for (QAbstractButton *control : findChildren<QAbstractButton *>()) {
            const QVariant untranslated = control->property(kUntranslated);
            // An lParam of 0 translates the stored original text; any other value puts the
            // original text back.
            if (untranslated.isValid())
                control->setText(lParam == 0 ? TranslateString(untranslated.toString()) : untranslated.toString());
        }
        // The item names are redone from each item's level data, and the index is then set back.
        const int level = m_pUser->currentIndex();
        for (int i = 0; i < m_pUser->count(); ++i)
            m_pUser->setItemText(i, GetUserLevelName(m_pUser->itemData(i).toInt()));
        m_pUser->setCurrentIndex(level);
        m_strCaption = TranslateText(kCaption);
        setWindowTitle(m_strCaption);
        SetOkCaption();
    } catch (const std::exception &e) {
        Log(1, "OnLanguage", __LINE__, QString::fromLocal8Bit(e.what()), true);
    }
    return 0;
}

platform::LResult CLoginDlg::OnError(platform::WParam wParam, platform::LParam lParam)
{
    // While the frame is closing, the error is not passed on and -1 is returned.
    if (m_frame.m_bClosing)
        return -1;
    platform::sendMessage(m_frame.handle(), WM_ERROR, wParam, lParam);
    // The frame handles the error first; the dialog hides only if the device reports itself ready
    // afterwards.
    if (platform::sendMessage(m_frame.handle(), WM_DEVICESTATE, 0, device_state::IsReady) == 1)
        hide();
    return 0;
}

platform::LResult CLoginDlg::OnPeriodicPwd(platform::WParam wParam, platform::LParam lParam)
{
    // Only wParam 7 is handled here: it marks the device object for replacement and opens the
    // dialog. Every other value goes to the frame, whose result is returned.
    if (wParam == 7) {
        m_bDeleteAutomat = true;
        ShowDialog();
        return 0;
    }
    return platform::sendMessage(m_frame.handle(), WM_PERIODICPWD, wParam, lParam);
}

platform::LResult CLoginDlg::OnRestoreOk()
{
    // WM_EEPROMADDR only logs and shows this text.
    Log(2, "OnRestoreOk", __LINE__, TranslateText(kUnloadNotValid), true);
    return 0;
}

platform::LResult CLoginDlg::OnLogParamInfo(platform::Message &message)
{
    const CParamInfo *info = message.payload.get<const CParamInfo>();
    // A message without a parameter descriptor is ignored.
    if (!info)
        return 0;
    // A broken bound is reported to the frame by the descriptor itself and read as no range.
    const int minimum = info->GetMin();
    const int maximum = info->GetMax();
    // Bit order of the flags: VSD is bit 0, Fuel0 bit 1, Fuel1 bit 2, Group4 bit 3, WH bit 4 and
    // Veltron bit 5. Example: 0x21 gives VSD=1 and Veltron=1, with the others 0.
    const unsigned avail = info->cAvail;
    static const char *const outcomes[] = {"Tree.bReadOnly=false->Added to tree", "Tree.bReadOnly=true->Added to tree",
                                           "Skipped due Customer/Fuel/VSD", "Skipped due User"};
    // lParam picks the outcome text. Example: 3 gives "Skipped due User"; 4 or more adds no text.
    // A negative index is printed as 0.
    const auto outcome = static_cast<std::size_t>(message.lParam);
    const QString text =
        QString::asprintf("ParNr=%u, Elem=%u, Page=%u, Offset=%u, Min=%d, Max=%d, Type=%u, Resl=%u, Unit=%u, Edit=%u, "
                          "PwdR=%u, PwdW=%u, Fuel0=%u, Fuel1=%u, Group4=%u, VSD=%u, Veltron=%u, WH=%u, ",
                          unsigned(info->nParNr), unsigned(info->nParIdx < 0 ? 0 : info->nParIdx), unsigned(info->nPage),
                          unsigned(info->nOffset), minimum, maximum, unsigned(info->cType), unsigned(info->cResolution),
                          unsigned(info->cUnit), unsigned(info->cEdit), unsigned(info->cPassRd),
                          unsigned(info->cPassWr), (avail >> 1) & 1u, (avail >> 2) & 1u, (avail >> 3) & 1u, avail & 1u,
                          (avail >> 5) & 1u, (avail >> 4) & 1u)
        + QLatin1String(outcome < std::size(outcomes) ? outcomes[outcome] : "");
    Log(3, "OnLogParamInfo", __LINE__, text);
    return 0;
}

platform::LResult CLoginDlg::OnLogCouplPoint(platform::Message &message)
{
    const tCouplingPoint *point = message.payload.get<const tCouplingPoint>();
    // A message without a coupling point is ignored.
    if (!point)
        return 0;
    Log(3, "OnLogCouplPoint", __LINE__,
        QString::asprintf("Point=%s, Fuel=%d, Air=%d, VSD=%d, XScale=%d, ReadOnly=%d, NoDrive=%d",
                          point->Name.constData(), int(point->Fuel), int(point->Air), int(point->VSD),
                          int(point->XScale), int(point->ReadOnly), int(point->NoDrive)));
    return 0;
}

platform::LResult CLoginDlg::windowProc(platform::Message &message)
{
    switch (message.id) {
    case WM_NEXTSTEP:
        // Each startup step comes back here through WM_NEXTSTEP. WM_STARTUP enters HulStartup with
        // fixed arguments.
        return HulStartup(message.wParam, message.lParam);
    case WM_STARTUP:
        return HulStartup(0, 0xFFFD);
    // Some families answer the device object's parent, which is this dialog, rather than the
    // window an operation was given.
    case WM_PING:
    case WM_ALLPGLNG:
    case WM_PARAM112:
    case WM_ASNREADY:
    case WM_PARAMVALUE:
    case WM_RESTORESTATUS:
        return OnReply(message);
    case WM_ERROR:
        return OnError(message.wParam, message.lParam);
    case WM_PERIODICPWD:
        return OnPeriodicPwd(message.wParam, message.lParam);
    case WM_EEPROMADDR:
        return OnRestoreOk();
    case WM_LOGPARAMINFO:
        return OnLogParamInfo(message);
    case WM_LOGCOUPLPOINT:
        return OnLogCouplPoint(message);
    case WM_LANGUAGE:
        return OnLanguage(message.wParam, message.lParam);
    case WM_TIMER:
        // wParam carries the timer id.
        OnTimer(message.wParam);
        return 0;
    default:
        // Anything not handled here goes to the base dialog.
        return CChildDialog::windowProc(message);
    }
}
