// The program-module page: its controls and the refresh of the module's state.
#include "pages/params/pm_dlg.h"

#include "device/automat.h"
#include "device/param_data.h"
#include "foundation/configuration.h"
#include "foundation/log.h"
#include "foundation/message_box_style.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "pages/params/pm_module.h"
#include "ui/butt.h"
#include "ui/edi.h"
#include "ui/frame_objects.h"
#include "ui/list_ctrl_cb.h"
#include "ui/main_frame_services.h"
#include "ui/stat.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <array>
#include <chrono>
#include <exception>

namespace {

constexpr std::uint16_t kSendToDescendantsFailed = 65010;
constexpr unsigned kClosing = 65430;
// Parameters polled for the module state, in read order; OnParamRefresh and ShowParamText act on
// 60, 101 and 119 by their numbers.
constexpr std::array<int, 4> kPMParams = {60, 101, 119, 120};

} // namespace

CPMDlg::CPMDlg(QWidget *parent, platform::WindowHandle parentWindow, IPageFrame &frame)
    : CPropPage(IDD, parent, parentWindow)
    , m_frame(frame)
{
    // The page host's tab caption; run as a dialog of its own the page has the dialog's title.
    setWindowTitle(QStringLiteral("PM Backup / Restore"));
    auto *grid = new QGridLayout(this);
    // Puts a label and a read-only box on the given grid row and returns both.
    const auto box = [&](int row, int labelId, const QString &label, int id) {
        auto *stat = new CStat(this, handle(), labelId, label);
        grid->addWidget(stat, row, 0);
        auto *edit = new CEdi(this, handle(), id);
        edit->setReadOnly(true);
        grid->addWidget(edit, row, 1);
        return std::pair{stat, edit};
    };
    std::tie(m_pStatusLabel, m_pStatus) = box(0, IDC_STATUS_LABEL, QStringLiteral("Status Dev.:"), IDC_STATUS);
    m_pAsn = box(1, IDC_ASN_LABEL, QStringLiteral("Dev: ASN GG Block1:"), IDC_ASN).second;
    m_pVersion = box(2, IDC_VERSION_LABEL, QStringLiteral("GG EE-Str. Version:"), IDC_VERSION).second;
    m_pIdent = box(3, IDC_IDENT_LABEL, QStringLiteral("Actual affected PM (Dev: Id. Nr. PM):"), IDC_IDENT).second;
    // Unlike the boxes above, the description is an editable multi-line text.
    grid->addWidget(new CStat(this, handle(), IDC_DESC_LABEL, QStringLiteral("Description:")), 4, 0, Qt::AlignTop);
    m_pDescription = new QPlainTextEdit(this);
    m_pDescription->setObjectName(QString::number(IDC_DESC));
    m_pDescription->setProperty("controlId", IDC_DESC);
    m_pDescription->setTabChangesFocus(true);
    m_pDescription->setMaximumHeight(80);
    grid->addWidget(m_pDescription, 4, 1);
    grid->addWidget(new CStat(this, handle(), IDC_FILE_LABEL, QStringLiteral("History file:")), 5, 0);
    auto *file = new QHBoxLayout;
    m_pFile = new QComboBox(this);
    m_pFile->setObjectName(QString::number(IDC_FILE));
    m_pFile->setProperty("controlId", IDC_FILE);
    // The file box is editable and adds typed names in sorted order.
    m_pFile->setEditable(true);
    m_pFile->setInsertPolicy(QComboBox::InsertAlphabetically);
    file->addWidget(m_pFile, 1);
    m_pBrowse = new CButt(this, handle(), IDC_BROWSE, QStringLiteral("..."));
    file->addWidget(m_pBrowse);
    grid->addLayout(file, 5, 1);
    m_pListLabel = new CStat(this, handle(), IDC_LIST_LABEL, QStringLiteral("History of actions:"));
    grid->addWidget(m_pListLabel, 6, 0, 1, 2);
    m_pList = new CListCtrlCB(this, handle(), IDC_LIST);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pList->setShowGrid(true);
    m_pList->verticalHeader()->hide();
    m_pList->horizontalHeader()->setStretchLastSection(false);
    // The columns follow the list's own width, which the layout sets after the page's.
    m_pList->viewport()->installEventFilter(this);
    grid->addWidget(m_pList, 7, 0, 1, 3);

    // The buttons form a column right of the boxes, spanning rows 0 to 5.
    auto *buttons = new QVBoxLayout;
    const auto button = [&](int id, const QString &text) {
        auto *b = new CButt(this, handle(), id, text);
        buttons->addWidget(b);
        return b;
    };
    m_pRestore = button(IDC_RESTORE, QStringLiteral("Restore"));
    m_pBackup = button(IDC_BACKUP, QStringLiteral("&Backup"));
    m_pOemBackup = button(IDC_OEM_BACKUP, QStringLiteral("OEM Backup"));
    m_pPrint = button(IDC_PRINT, QStringLiteral("Print"));
    m_pPreview = button(IDC_PREVIEW, QStringLiteral("Print Preview"));
    m_pClose = button(IDC_CLOSE, QStringLiteral("Close"));
    buttons->addStretch();
    // Hidden: the frame's print commands print the page, and hiding the page closes it.
    m_pPrint->hide();
    m_pPreview->hide();
    m_pClose->hide();
    m_pClose->setDefault(true);
    grid->addLayout(buttons, 0, 2, 6, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(7, 1);

    connect(m_pRestore, &QPushButton::clicked, this, &CPMDlg::OnBnClickedBtnRestore);
    connect(m_pBackup, &QPushButton::clicked, this, &CPMDlg::OnBnClickedBtnBackup);
    connect(m_pOemBackup, &QPushButton::clicked, this, &CPMDlg::OnBnClickedBtnOemb);
    connect(m_pClose, &QPushButton::clicked, this, &CPMDlg::OnBnClickedClose);
    connect(m_pPrint, &QPushButton::clicked, this, &CPMDlg::OnBnClickedPrint);
    connect(m_pPreview, &QPushButton::clicked, this, &CPMDlg::OnBnClickedPrintPreview);
    connect(m_pBrowse, &QPushButton::clicked, this, &CPMDlg::OnBrowseHistoryFile);
    connect(m_pFile, &QComboBox::textActivated, this, &CPMDlg::OnHistoryFileChanged);
    // A typed name is read when the entry ends: on its way it names folders, not files.
    connect(m_pFile->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        // Only a name that differs from the current file is loaded, so leaving the box unchanged
        // does nothing.
        if (m_pFile->currentText() != m_strHistoryFile)
            OnHistoryFileChanged(m_pFile->currentText());
    });

    // The buttons stay disabled until an online state update or a status reply enables them;
    // InitOnce may do nothing yet, and OnShowWindow calls it again.
    InitHistoryColumns();
    EnableActionButtons(false);
    InitOnce();
}

CPMDlg::~CPMDlg()
{
    // Tearing the box down ends its entry, when this page is only a widget any more.
    m_pFile->lineEdit()->disconnect(this);
}

bool CPMDlg::IsOnline() const
{
    IMainFrameServices *services = MainFrameServices();
    return services && services->IsLoginOnline();
}

// -1 without a configuration; this is the level pm_module is given.
int CPMDlg::UserLevel() const
{
    const CConfiguration *configuration = FrameConfiguration();
    return configuration ? configuration->GetUser() : -1;
}

int CPMDlg::MaxEntries() const
{
    const CConfiguration *configuration = FrameConfiguration();
    // Without a configuration the module's default limit applies.
    return configuration ? configuration->GetMaxHistoryEntries() : pm_history::DefaultMaxEntries;
}

void CPMDlg::LogEntry(int level, const char *source, int line, const QString &text) const
{
    if (CLog *log = AppLog())
        log->WriteEntry(false, 0, level, QString::fromLatin1(source), line, text);
}

// Passes the message-box style to the log and returns its answer.
int CPMDlg::Show(int level, const char *source, int line, const QString &text, unsigned style) const
{
    if (CLog *log = AppLog())
        return log->WriteEntry(true, style, level, QString::fromLatin1(source), line, text);
    // Without a log no one can answer a question: it counts as No.
    return (style & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
}

// Null for an id that none of these buttons has.
CButt *CPMDlg::Button(int id) const
{
    for (CButt *b : {m_pRestore, m_pBackup, m_pOemBackup, m_pPrint, m_pPreview, m_pClose, m_pBrowse}) {
        if (b->ControlId() == id)
            return b;
    }
    return nullptr;
}

// Null for an id that none of the four boxes has.
CEdi *CPMDlg::Box(int id) const
{
    for (CEdi *e : {m_pStatus, m_pAsn, m_pVersion, m_pIdent}) {
        if (e->ControlId() == id)
            return e;
    }
    return nullptr;
}

void CPMDlg::InitOnce()
{
    const CConfiguration *configuration = FrameConfiguration();
    // Runs only once, and only when both configuration and device object exist; an earlier call
    // without them leaves the work to a later call.
    if (m_bInitDone || !configuration || !FrameAutomat())
        return;
    m_bInitDone = true;
    QString name = configuration->GetLastHistFile();
    // With no remembered file, a default name is built from the log base and the current time and
    // saved to the configuration at once, and no history is read for it.
    if (name.isEmpty()) {
        name = pm_history::DefaultName(configuration->GetLogFileBase(), QDateTime::currentDateTime(), true);
        if (CConfiguration *writable = FrameConfiguration()) {
            writable->SetLastHistFile(name);
            writable->WriteRegistry();
        }
        m_strHistoryFile = name;
    } else {
        // A remembered file is read at once.
        m_strHistoryFile = name;
        ReadHistory();
    }
    {
        // The box's signals are blocked while the name is added and shown.
        const QSignalBlocker blocker(m_pFile);
        AddHistoryFileName(name);
        m_pFile->setEditText(name);
    }
    // The state update runs only online; focus goes to the file box with its text selected.
    OnUpdateState();
    m_pFile->setFocus();
    m_pFile->lineEdit()->selectAll();
}

platform::LResult CPMDlg::windowProc(platform::Message &message)
{
    // Value replies carry a mark in lParam, WM_PWD stores the login answer, and the close-retry
    // timer is told apart from the refresh timer by its id.
    switch (message.id) {
    case WM_PARAMVALUE: {
        const auto data = message.payload.take<CParamData>();
        return OnParamRefresh(data.get(), message.lParam);
    }
    case WM_PMPAGE:
        return OnPMPage(message.payload.get<const CStringB>(), message.lParam);
    case WM_ACTIONCOMPLETED: {
        const auto data = message.payload.take<CParamData>();
        return OnActionCompleted(data.get());
    }
    case WM_NEXTSTEP:
        return OnWaitForPMStatusUpdate(message.wParam);
    case WM_PWD:
        m_bLogin = message.wParam != 0;
        return 0;
    case WM_LOGINDLG:
        return OnActionHistory(message.wParam);
    case WM_LOCK: {
        const auto entry = message.payload.take<CPMActionItem>();
        return OnNewHistoryEntry(entry.get());
    }
    case WM_UPDATESTATE:
        OnUpdateState();
        return 0;
    case WM_LANGUAGE:
        return OnLanguage(message.lParam);
    case platform::msg::Timer:
        if (static_cast<std::uintptr_t>(message.wParam) == CloseTimer)
            OnCloseRetry();
        else
            OnTimer();
        return 0;
    default:
        return CPropPage::windowProc(message);
    }
}

// Online only: reloads the action history and texts, clears every action flag, restarts the
// device's module update and enables the buttons as level and status allow.
void CPMDlg::OnUpdateState()
{
    if (!IsOnline())
        return;
    OnActionHistory(1);
    OnLanguage(0);
    m_bAction = false;
    m_bResultPending = false;
    m_bSuccessFollowUp = false;
    m_bP119Received = false;
    m_bLogin = false;
    StartStatusUpdate();
    EnableActionButtons(true);
}

void CPMDlg::StartStatusUpdate()
{
    const auto automat = FrameAutomat();
    const CConfiguration *configuration = FrameConfiguration();
    // Needs both device object and configuration; the period comes from the configuration.
    if (automat && configuration)
        automat->StartPmUpdate(handle(), configuration->GetPMStatusRefreshPeriod());
}

platform::LResult CPMDlg::OnLanguage(platform::LParam mode)
{
    try {
        platform::sendToDescendants(handle(), WM_LANGUAGE, 0, mode);
        LogEntry(4, "CPMDlg::OnLanguage", __LINE__,
                 QString::asprintf("Sent message to descendants from PageInfo with %.6d", static_cast<int>(mode)));
    } catch (const std::exception &) {
        if (CLog *log = AppLog())
            log->WriteResEntry(false, 0, 1, QStringLiteral("CPMDlg::OnLanguage"), __LINE__, kSendToDescendantsFailed,
                               QString());
    }
    // Titles and parameter infos are refreshed even when the relay throws.
    SetColumnTitles();
    ReadPMParamInfos();
    return 0;
}

void CPMDlg::ReadPMParamInfos()
{
    // A parameter whose info the frame does not return is left out of polling; the queue is
    // refilled with all the rest, replacing any pending reads.
    m_aPMParams.clear();
    for (const int number : kPMParams) {
        CParamInfo info;
        if (m_frame.GetParamInfo(number, &info, 0))
            m_aPMParams.push_back(info);
    }
    m_aReadQueue.assign(m_aPMParams.begin(), m_aPMParams.end());
}

void CPMDlg::EnableActionButtons(bool enable)
{
    const int level = UserLevel();
    // A button is enabled only when enabling is asked and no action runs; the three actions also
    // need pm_module's consent for the user level and module status.
    const bool idle = enable && !m_bAction;
    m_pRestore->setEnabled(idle && pm_module::IsActionEnabled(pm_module::Restore, level, m_nPMStatus));
    m_pBackup->setEnabled(idle && pm_module::IsActionEnabled(pm_module::Backup, level, m_nPMStatus));
    m_pOemBackup->setEnabled(idle && pm_module::IsActionEnabled(pm_module::OemBackup, level, m_nPMStatus));
    for (CButt *b : {m_pPrint, m_pPreview, m_pBrowse, m_pClose})
        b->setEnabled(idle);
}

void CPMDlg::OnShowWindow(bool show)
{
    CPropPage::OnShowWindow(show);
    // Showing retries InitOnce and restarts the module update; both showing and hiding go on to
    // OnStartStopRefresh.
    if (show) {
        InitOnce();
        if (const CConfiguration *configuration = FrameConfiguration(); configuration && FrameAutomat())
            FrameAutomat()->StartPmUpdate(handle(), configuration->GetPMStatusRefreshPeriod());
    }
    OnStartStopRefresh(show);
}

bool CPMDlg::OnStartStopRefresh(bool show)
{
    if (show) {
        m_bRefresh = true;
        // Shown again before a hide had finished: that hide is over.
        platform::killWindowTimer(handle(), CloseTimer);
        m_nCloseRetries = 0;
        IMainFrameServices *services = MainFrameServices();
        // Polling needs a device object, a login dialog and an online login; the refresh timer is
        // started once, and a pass begins at once.
        if (FrameAutomat() && services && services->LoginDialog() != platform::WindowHandle::None && IsOnline()) {
            LogEntry(4, "CPMDlg::OnStartStopRefresh", __LINE__, QStringLiteral("PM Dialog got focus."));
            if (!m_bTimer)
                m_bTimer = platform::setWindowTimer(handle(), RefreshTimer, std::chrono::milliseconds(RefreshPeriodMs));
            OnTimer();
        }
        return false;
    }
    m_bRefresh = false;
    StopRefreshTimer();
    // An empty queue means no reply is awaited, so the busy text is removed and the hide can
    // finish.
    if (m_aReadQueue.empty()) {
        m_frame.ShowWait(QString(), false);
        return true;
    }
    m_frame.ShowWait(TranslateText(kClosing), true);
    platform::setWindowTimer(handle(), CloseTimer, std::chrono::milliseconds(CloseRetryMs));
    return false;
}

void CPMDlg::StopRefreshTimer()
{
    if (m_bTimer)
        platform::killWindowTimer(handle(), RefreshTimer);
    m_bTimer = false;
}

void CPMDlg::OnCloseRetry()
{
    // A reply that never comes must not keep the busy text up for good.
    if (++m_nCloseRetries >= CloseRetries) {
        LogEntry(1, "CPMDlg::OnCloseRetry", __LINE__, QStringLiteral("No reply to the last read; closing anyway."));
        m_aReadQueue.clear();
        m_Current.nParNr = -1;
    }
    // An empty queue stops the retry timer before the close is attempted.
    if (m_aReadQueue.empty()) {
        platform::killWindowTimer(handle(), CloseTimer);
        m_nCloseRetries = 0;
    }
    OnBnClickedClose();
}

void CPMDlg::OnBnClickedClose()
{
    // Closes only when no read is outstanding; then the retry state is reset and the device stops
    // its module update.
    if (!OnStartStopRefresh(false))
        return;
    platform::killWindowTimer(handle(), CloseTimer);
    m_nCloseRetries = 0;
    if (const auto automat = FrameAutomat())
        automat->StopPmUpdate();
}

void CPMDlg::OnTimer()
{
    // No polling while an action runs; otherwise a finished pass restarts from the first
    // parameter.
    if (m_bAction)
        return;
    if (m_aReadQueue.empty())
        m_aReadQueue.assign(m_aPMParams.begin(), m_aPMParams.end());
    RequestNextValue();
}

bool CPMDlg::RequestNextValue()
{
    const auto automat = FrameAutomat();
    // A busy link or an exclusive device drops the whole pass.
    if (m_frame.IsLinkActivity() || (automat && automat->IsExclusive()))
        m_aReadQueue.clear();
    // Hidden meanwhile: nothing is asked, so the queue must not wait for a reply.
    if (!m_bRefresh)
        m_aReadQueue.clear();
    while (!m_aReadQueue.empty()) {
        m_Current = m_aReadQueue.front();
        if (m_frame.GetParamValue(handle(), m_Current.nParNr, 0))
            return true;
        // No reply will come for it: the cycle goes on without it.
        LogEntry(2, "CPMDlg::RequestNextValue", __LINE__,
                 QStringLiteral("Parameter %1 could not be read.").arg(m_Current.nParNr));
        m_aReadQueue.pop_front();
    }
    m_Current.nParNr = -1;
    return false;
}

platform::LResult CPMDlg::OnParamRefresh(CParamData *data, platform::LParam mark)
{
    static const char source[] = "CPMDlg::OnParamRefresh";
    // The early returns give -1 for no data, 254 offline and 255 while the frame closes, and none
    // of them asks for the next value.
    if (!data)
        return -1;
    if (!IsOnline())
        return 254;
    // A reply marked ActionValue answers an action's own request, not the poll, so the poll's
    // front entry stays.
    if (!m_aReadQueue.empty() && mark != ActionValue)
        m_aReadQueue.pop_front();
    const CParamInfo *info = nullptr;
    for (const CParamInfo &candidate : m_aPMParams) {
        if (m_frame.IsClosing())
            return 255;
        if (candidate.nParNr == data->nParNr) {
            info = &candidate;
            break;
        }
    }
    if (!info) {
        LogEntry(1, source, __LINE__, QStringLiteral("Parameter not found in array."));
    } else {
        const std::int32_t value = CAutomat::DecodeValue(data->sValue, info->cType);
        // Parameter 60 is the module status that decides the allowed actions; while a result is
        // awaited, the next status also becomes the result code.
        if (data->nParNr == 60) {
            m_nPMStatus = value;
            if (m_bResultPending) {
                m_nResultCode = value;
                m_bResultPending = false;
            }
        }
        // During an action, parameter 101 posts the next step, and parameter 119 is noted for the
        // step that follows page 88.
        if (m_bAction && data->nParNr == 101)
            platform::postMessage(handle(), WM_NEXTSTEP, 0, 0);
        if (m_bAction && data->nParNr == 119)
            m_bP119Received = true;
        QString text;
        FormatCheckedValue(value, data, info, &text, false);
        ShowParamText(data->nParNr, text);
    }
    // An ActionValue reply, or a page no longer refreshing, ends the pass and empties the queue.
    if (mark != ActionValue && m_bRefresh)
        RequestNextValue();
    else
        m_aReadQueue.clear();
    return 0;
}

void CPMDlg::ShowParamText(int number, const QString &text)
{
    switch (number) {
    // Only the status re-enables the buttons, because it decides which actions are allowed.
    case 60:
        m_strStatusText = text;
        EnableActionButtons(true);
        break;
    case 101:
        m_strDeviceAsn = text;
        break;
    case 119:
        m_strPmDeviceAsn = text;
        break;
    default:
        break;
    }
    UpdateControls();
}

void CPMDlg::UpdateControls()
{
    // The version and ident boxes show the values taken from page 86.
    m_pStatus->setText(m_strStatusText);
    m_pAsn->setText(m_strDeviceAsn);
    m_pVersion->setText(m_strGgVersion);
    m_pIdent->setText(m_strGgIdent);
}

platform::LResult CPMDlg::OnPMPage(const CStringB *page, platform::LParam number)
{
    static const char source[] = "CPMDlg::OnPMPage";
    if (!page)
        return 0;
    const pm_module::Page fields = pm_module::ParsePage(*page);
    // Page 86 fills the ident, the version and a trimmed ASN; page 88 only stores and logs its
    // values; any other number just redraws.
    if (number == 86) {
        m_strGgIdent = fields.ident;
        m_strGgVersion = fields.version;
        QString asn = fields.asn;
        // Trailing spaces are cut, e.g. "AB12  " becomes "AB12".
        while (asn.endsWith(u' '))
            asn.chop(1);
        m_strGgModuleAsn = asn;
        LogEntry(1, source, __LINE__,
                 QString::asprintf("Page %d GGIdentPM=%s GGEEVer=%s GGPM=%s\n", 86, qPrintable(m_strGgIdent),
                                   qPrintable(m_strGgVersion), qPrintable(m_strGgModuleAsn)));
    } else if (number == 88) {
        m_strPmIdent = fields.ident;
        m_strPmVersion = fields.version;
        LogEntry(4, source, __LINE__,
                 QString::asprintf("Page %d PMIdentPM=%s PMEEVer=%s PMASN=%s\n", 88, qPrintable(m_strPmIdent),
                                   qPrintable(m_strPmVersion), qPrintable(fields.asn)));
    }
    UpdateControls();
    // After page 88, once 119 has arrived during a succeeding action, the next step is posted with
    // wParam 1.
    if (number == 88 && m_bP119Received && m_bSuccessFollowUp)
        platform::postMessage(handle(), WM_NEXTSTEP, 1, 0);
    return 0;
}

bool CPMDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Only the list's viewport resizes its columns; every event still goes on to the base filter.
    if (event->type() == QEvent::Resize && watched == m_pList->viewport())
        AdjustColumnWidths();
    return CPropPage::eventFilter(watched, event);
}
