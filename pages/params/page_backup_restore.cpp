/*
 * Builds the backup and restore page's widgets and handles its general behavior: the layout, the
 * backup folder, button states and the dispatch of window messages. Button states follow three
 * conditions: whether a login dialog exists, whether it is online, and whether the link is busy.
 * The page also reads the burner ID when shown online for a Vut unit, browses for a folder, runs
 * the report command, and handles progress and language changes. Device answers arrive as window
 * messages in windowProc, which routes each one to its handler.
 */
#include "pages/params/page_backup_restore.h"

#include "app/command_ids.h"
#include "device/automat.h"
#include "device/device_state.h"
#include "device/param_data.h"
#include "device/param_info.h"
#include "foundation/configuration.h"
#include "foundation/local_path.h"
#include "foundation/log.h"
#include "foundation/message_box_style.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "pages/params/pm_modal_dlg.h"
#include "pages/params/pm_module.h"
#include "ui/butt.h"
#include "ui/edi.h"
#include "ui/frame_objects.h"
#include "ui/list_ctrl_cb.h"
#include "ui/main_frame_services.h"
#include "ui/main_window.h"
#include "ui/stat.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <array>
#include <exception>

namespace {

// Tab index passed to PageHandle to reach the change-parameter page for WM_PARAMINFOPAGE.
constexpr int kChangeParameterTab = 1;
// Reference index passed to GetParaNrRef to find the parameter number of the burner ID.
constexpr int kBurnerIdReference = 5;
// Resource text id written to the log when sending the language change to the child windows
// throws.
constexpr std::uint16_t kSendToDescendantsFailed = 65010;

// A function-local static, so every page shares one hook. An empty hook means the real folder
// dialog is shown.
CPageBackupRestore::FolderHook &folderHook()
{
    static CPageBackupRestore::FolderHook hook;
    return hook;
}

} // namespace

CPageBackupRestore::CPageBackupRestore(QWidget *parent, platform::WindowHandle parentWindow, IPageFrame &frame)
    : CPropPage(IDD, parent, parentWindow)
    , m_frame(frame)
{
    setWindowTitle(QStringLiteral("Backup / Restore"));
    auto *page = new QGridLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new CStat(this, handle(), IDC_DEFAULT_DIR_LABEL, QStringLiteral("Default directory:")));
    m_pDefaultDir = new CEdi(this, handle(), IDC_DEFAULT_DIR);
    m_pDefaultDir->setReadOnly(true);
    top->addWidget(m_pDefaultDir, 1);
    m_pBrowse = new CButt(this, handle(), IDC_BROWSE, QStringLiteral("..."));
    top->addWidget(m_pBrowse);
    page->addLayout(top, 0, 0, 1, 2);

    m_pBackupLabel = new CStat(this, handle(), IDC_BACKUP_LABEL, QStringLiteral("Backup:"));
    page->addWidget(m_pBackupLabel, 1, 0);
    m_pList = new CListCtrlCB(this, handle(), IDC_LIST);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pList->setShowGrid(true);
    m_pList->verticalHeader()->hide();
    page->addWidget(m_pList, 2, 0, 2, 1);

    auto *details = new QVBoxLayout;
    details->addWidget(new CStat(this, handle(), IDC_DESC_LABEL, QStringLiteral("Description:")));
    m_pDescription = new QPlainTextEdit(this);
    m_pDescription->setObjectName(QString::number(IDC_DESC));
    m_pDescription->setProperty("controlId", IDC_DESC);
    m_pDescription->setReadOnly(true);
    details->addWidget(m_pDescription, 1);
    // The three free fields get labels "Field2:" to "Field4:". For example, i = 0 yields arg(2),
    // giving "Field2:" over IDC_FIELD2.
    const std::array<int, 3> labels = {IDC_FIELD2_LABEL, IDC_FIELD3_LABEL, IDC_FIELD4_LABEL};
    const std::array<int, 3> boxes = {IDC_FIELD2, IDC_FIELD3, IDC_FIELD4};
    std::array<CEdi *, 3> fields{};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        details->addWidget(new CStat(this, handle(), labels[i], QStringLiteral("Field%1:").arg(i + 2)));
        fields[i] = new CEdi(this, handle(), boxes[i]);
        fields[i]->setReadOnly(true);
        details->addWidget(fields[i]);
    }
    m_pField2 = fields[0];
    m_pField3 = fields[1];
    m_pField4 = fields[2];
    page->addLayout(details, 1, 1, 2, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    const auto button = [&](int id, const QString &text) {
        auto *b = new CButt(this, handle(), id, text);
        buttons->addWidget(b);
        return b;
    };
    m_pBackup = button(IDC_BACKUP, QStringLiteral("&Backup"));
    m_pLoad = button(IDC_LOAD, QStringLiteral("&Load"));
    m_pRestore = button(IDC_RESTORE, QStringLiteral("&Restore"));
    m_pPM = button(IDC_PM, QStringLiteral("&PM"));
    m_pReport = button(IDC_REPORT, QStringLiteral("Repor&t ..."));
    m_pDelete = button(IDC_DELETE, QStringLiteral("&Delete"));
    // Restore starts disabled and is enabled only through UpdateRowButtons or EnableBackupButtons
    // once a row allows it. The report button stays hidden, and OnShowWindow only changes whether
    // it is enabled.
    m_pRestore->setEnabled(false);
    m_pReport->hide();
    m_pReport->setEnabled(false);
    page->addLayout(buttons, 3, 1);
    page->setColumnStretch(0, 3);
    page->setColumnStretch(1, 1);
    page->setRowStretch(2, 1);

    connect(m_pBackup, &QPushButton::clicked, this, &CPageBackupRestore::OnBnClickedButtonBackup);
    connect(m_pLoad, &QPushButton::clicked, this, &CPageBackupRestore::OnBnClickedButtonLoad);
    connect(m_pRestore, &QPushButton::clicked, this, &CPageBackupRestore::OnBnClickedButtonRestore);
    connect(m_pDelete, &QPushButton::clicked, this, &CPageBackupRestore::OnBnClickedButtonDelete);
    connect(m_pBrowse, &QPushButton::clicked, this, &CPageBackupRestore::OnBnClickedButtonBrowse);
    connect(m_pReport, &QPushButton::clicked, this, &CPageBackupRestore::OnBnClickedButtonPrint);
    connect(m_pPM, &QPushButton::clicked, this, &CPageBackupRestore::OnBnClickedButtonPM);
    // Uses the current row, not the whole selection, so an extended selection shows the details of
    // the row that has focus.
    connect(m_pList, &QTableWidget::itemSelectionChanged, this, [this] {
        const int row = m_pList->currentRow();
        ShowRowDetails(row);
    });
    // A double click loads the backup only while a login dialog exists and the page is offline.
    // Online, the click does nothing.
    connect(m_pList, &QTableWidget::cellDoubleClicked, this, [this] {
        if (HasLoginDialog() && !IsOnline())
            OnBnClickedButtonLoad();
    });

    // The backup folder, made when missing.
    if (const CConfiguration *configuration = FrameConfiguration()) {
        // The configured default folder wins. When it is empty, the folder of the configured
        // backup file base is used instead.
        m_strDefaultDir = configuration->GetBackupDefaultDir();
        if (m_strDefaultDir.isEmpty())
            m_strDefaultDir = backup_files::FolderOf(ToLocalPath(configuration->GetBackupFileBase()));
    }
    const QString folder = ToLocalPath(m_strDefaultDir);
    // A failure to create the folder is only logged, and the page still builds with that folder
    // shown.
    if (!folder.isEmpty() && !QDir(folder).exists() && !QDir().mkpath(folder))
        Log(1, "CPageBackupRestore::OnInitDialog", __LINE__, QStringLiteral("Cannot create the folder ") + folder);
    // The columns must exist before OnUpdateState fills the list.
    SetupListColumns();
    OnUpdateState();
    m_pDefaultDir->setText(m_strDefaultDir);
}

CPageBackupRestore::~CPageBackupRestore() = default;

void CPageBackupRestore::SetFolderHook(FolderHook hook)
{
    folderHook() = std::move(hook);
}

// Returns the unload file first, then the backup file, and only while a backup of this page holds
// the device.
QStringList CPageBackupRestore::CurrentBackupFiles() const
{
    // Only a backup still being made is incomplete; one that ended is never handed out.
    if (m_nOperation != ActivityBackup)
        return {};
    return {m_strUnloadFile, m_strBackupFile};
}

CButt *CPageBackupRestore::Button(int id) const
{
    // Returns null for any id that is not one of these seven buttons, such as IDC_LIST.
    for (CButt *b : {m_pBackup, m_pLoad, m_pRestore, m_pPM, m_pReport, m_pDelete, m_pBrowse}) {
        if (b->ControlId() == id)
            return b;
    }
    return nullptr;
}

QString CPageBackupRestore::DescriptionText() const
{
    return m_pDescription->toPlainText();
}

QString CPageBackupRestore::FieldText(int id) const
{
    switch (id) {
    case IDC_FIELD2:
        return m_pField2->text();
    case IDC_FIELD3:
        return m_pField3->text();
    case IDC_FIELD4:
        return m_pField4->text();
    default:
        return {};
    }
}

bool CPageBackupRestore::IsOnline() const
{
    IMainFrameServices *services = MainFrameServices();
    // Without main-frame services the page counts as offline.
    return services && services->IsLoginOnline();
}

bool CPageBackupRestore::HasLoginDialog() const
{
    IMainFrameServices *services = MainFrameServices();
    // Without main-frame services, or with no login dialog window, this is false. UpdateButtons
    // then enables only Load, Browse and Delete.
    return services && services->LoginDialog() != platform::WindowHandle::None;
}

// Asks the main window synchronously for the device family and keeps the low 8 bits of the answer.
std::uint8_t CPageBackupRestore::Family() const
{
    return static_cast<std::uint8_t>(
        platform::sendMessage(MainWindowHandle(), WM_DEVICESTATE, 0, device_state::GetFamily));
}

int CPageBackupRestore::UserLevel() const
{
    const CConfiguration *configuration = FrameConfiguration();
    // Without a configuration the level is 0. Backup is then enabled only for a Qad unit.
    return configuration ? configuration->GetUser() : 0;
}

void CPageBackupRestore::Log(int level, const char *source, int line, const QString &text) const
{
    // Writes the entry without a message box. Nothing is written when there is no application log.
    if (CLog *log = AppLog())
        log->WriteEntry(false, 0, level, QString::fromLatin1(source), line, text);
}

int CPageBackupRestore::Show(int level, const char *source, int line, const QString &text, unsigned style) const
{
    // The first argument true makes the log entry also a message box whose pressed button is
    // returned.
    if (CLog *log = AppLog())
        return log->WriteEntry(true, style, level, QString::fromLatin1(source), line, text);
    // Without a log no one can answer a question: it counts as No.
    m_frame.ShowWait(QString(), false);
    // The style is masked first. MB_YESNO | MB_ICONQUESTION masks to MB_YESNO and answers IDNO, so
    // ConfirmOverwrite refuses and a restore question is not confirmed. Any other style answers
    // IDOK.
    return (style & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
}

platform::LResult CPageBackupRestore::windowProc(platform::Message &message)
{
    switch (message.id) {
    case WM_ERROR:
        // The device's error reports and questions: wParam is the kind and lParam the detail.
        return OnBackupRestoreError(message.wParam, message.lParam);
    case WM_BACKUPOK:
        return OnBackupOk(message.lParam);
    case WM_PARAMVALUEINFO:
        return OnParamValueInfo(message.lParam);
    case WM_EEPROMADDR:
        // WM_EEPROMADDR carries the end of a restore, because OnBnClickedButtonRestore names it as
        // the answer message.
        return OnRestoreOk(message.lParam);
    case WM_EEPROMLEN: {
        // WM_EEPROMLEN carries the burner-ID value requested by ReadBurnerId. The page takes the
        // payload out of the message, and OnBurnerIdValue checks it for null.
        const auto data = message.payload.take<CParamData>();
        return OnBurnerIdValue(data.get());
    }
    case WM_STARTAUTOMATICBACKUP:
        return OnStartAutomaticBackup();
    case WM_UPDATESTATE:
        OnUpdateState();
        return 0;
    case WM_ALLPGLNG:
        if (IMainFrameServices *services = MainFrameServices())
            return platform::sendMessage(services->LoginDialog(), WM_ALLPGLNG, message.wParam, message.lParam);
        return 0;
    case WM_PARAMINFOPAGE: {
        const platform::WindowHandle changePage = m_frame.PageHandle(kChangeParameterTab);
        // Only posted when the change-parameter page has a window. The posted wParam of 1 is what
        // that page receives.
        if (changePage != platform::WindowHandle::None)
            platform::postMessage(changePage, WM_PARAMINFOPAGE, 1, 0);
        return 0;
    }
    case WM_PAGEPROGRESS:
        return OnPageProgress(message.wParam, message.lParam);
    case WM_LANGUAGE:
        return OnLanguage(message.lParam);
    case platform::msg::Timer:
        OnTimer(static_cast<std::uintptr_t>(message.wParam));
        return 0;
    default:
        return CPropPage::windowProc(message);
    }
}

// With a login dialog the list is rebuilt fully when online or empty: old backups are removed,
// columns set up, items inserted and titles translated. Offline with rows already present, only
// the items are reinserted. Row 0's details are then shown. Without a login dialog the list is
// left as it is.
void CPageBackupRestore::OnUpdateState()
{
    if (HasLoginDialog()) {
        if (IsOnline() || m_pList->rowCount() == 0) {
            RemoveOldBackups();
            SetupListColumns();
            InsertItemsToList();
            TranslateColumnTitles();
        } else {
            InsertItemsToList();
        }
        ShowRowDetails(0);
    }
    UpdateButtons();
    DisableRowButtonsWhenEmpty();
}

void CPageBackupRestore::UpdateButtons()
{
    // No login dialog: only offline work on files is possible.
    if (!HasLoginDialog()) {
        m_pBackup->setEnabled(false);
        m_pRestore->setEnabled(false);
        m_pLoad->setEnabled(true);
        m_pPM->setEnabled(false);
        m_pBrowse->setEnabled(true);
        m_pDelete->setEnabled(true);
        return;
    }
    if (!IsOnline()) {
        m_pBackup->setEnabled(false);
        m_pRestore->setEnabled(false);
        m_pLoad->setEnabled(true);
        m_pReport->setEnabled(false);
        m_pPM->setEnabled(false);
        m_pBrowse->setEnabled(true);
        m_pDelete->setEnabled(true);
        return;
    }
    // While any link activity runs, including this page's own backup or restore, every button is
    // disabled.
    if (m_frame.IsLinkActivity()) {
        for (CButt *b : {m_pBackup, m_pRestore, m_pLoad, m_pReport, m_pPM, m_pBrowse, m_pDelete})
            b->setEnabled(false);
        return;
    }
    // Online there is no loaded backup, so the report stays unavailable until an offline load.
    m_bLoaded = false;
    const auto automat = FrameAutomat();
    const int kind = automat ? automat->m_Ident.cAutomatType : 0;
    const int level = UserLevel();
    // A user level of at least 2 enables Backup for any family. A Qad unit allows it at any level,
    // so level 1 with a Qad unit is enabled and level 1 with another family is not.
    m_pBackup->setEnabled(level >= 2 || kind == device_state::FamilyQad);
    m_pLoad->setEnabled(false);
    m_pReport->setEnabled(false);
    // PM needs an automat, level 2 or more, and a program module in that automat.
    m_pPM->setEnabled(automat && level >= 2 && pm_module::HasProgramModule(*automat));
    m_pBrowse->setEnabled(true);
    m_pDelete->setEnabled(true);
    // Restore and Load are set last by the rows and selection, overriding the states above.
    UpdateRowButtons();
}

void CPageBackupRestore::EnableBackupButtons(bool enable)
{
    m_pBackup->setEnabled(enable);
    // Restore is enabled only when there is exactly one selected row that the connected unit can
    // take.
    m_pRestore->setEnabled(enable && RestorableRow() >= 0);
}

// Each time the page is shown it refreshes its state. Online, a Vut unit also reads its burner ID:
// the wait shown here is hidden by OnBurnerIdValue when the answer arrives.
void CPageBackupRestore::OnShowWindow(bool show)
{
    CPropPage::OnShowWindow(show);
    if (!show)
        return;
    OnUpdateState();
    if (IsOnline()) {
        m_bLoaded = false;
        const auto automat = FrameAutomat();
        if (automat && Family() == device_state::FamilyVut) {
            m_frame.ShowWait(TranslateString(QStringLiteral("reading BurnerID ...")), true);
            if (!ReadBurnerId(automat->GetParaNrRef(kBurnerIdReference))) {
                Show(1, "CPageBackupRestore::OnShowWindow", __LINE__,
                     TranslateString(QStringLiteral("Error2187: Cannot read the BurnerID.")));
                return;
            }
        }
    }
    // Online this reflects the m_bLoaded reset above, so the report button is disabled.
    m_pReport->setEnabled(m_bLoaded);
}

bool CPageBackupRestore::ReadBurnerId(int nParNr)
{
    const auto automat = FrameAutomat();
    // Asks for the parameter, with its bitwise complement as the check value, and for the answer
    // as WM_EEPROMLEN. The reading flag is set only when the request was accepted, and
    // OnStartAutomaticBackup uses it to wait for the answer.
    m_bBurnerIdReading = automat && automat->GetParamValue(handle(), WM_EEPROMLEN, nParNr, ~nParNr, 0, -1);
    return m_bBurnerIdReading;
}

// Stores the value in the automat and on the page, decoded by the parameter's type. Returns 0 only
// when the value differs from that type's invalid value. It returns -1 without data, an automat or
// parameter info, or when the type has no invalid value.
platform::LResult CPageBackupRestore::OnBurnerIdValue(CParamData *data)
{
    m_bBurnerIdReading = false;
    m_frame.ShowWait(QString(), false);
    platform::LResult result = -1;
    CParamInfo info;
    const auto automat = FrameAutomat();
    if (data && automat && m_frame.GetParamInfo(data->nParNr, &info, 0)) {
        automat->m_sBurnerID = data->sValue;
        m_nBurnerId = CAutomat::DecodeValue(data->sValue, info.cType);
        automat->m_Ident.nBurnerID = static_cast<std::uint32_t>(m_nBurnerId);
        std::int32_t noValue = 0;
        // The invalid value is remembered so that Backup can refuse a unit whose burner ID is
        // still the default.
        if (CAutomat::GetInvalidVal(info.cType, info.cEdit, noValue)) {
            m_nBurnerIdNoValue = noValue;
            result = m_nBurnerId != noValue ? 0 : -1;
        }
    }
    // A start-up backup that waited for this read starts now whatever the result.
    // OnStartAutomaticBackup then judges m_nBurnerId itself.
    if (m_bAutoBackupPending) {
        m_bAutoBackupPending = false;
        OnStartAutomaticBackup();
    }
    return result;
}

void CPageBackupRestore::OnBnClickedButtonBrowse()
{
    QString start = ToLocalPath(m_strDefaultDir);
    // A relative folder starting with '.' or an empty one is replaced by the current directory as
    // the dialog's start.
    if (start.isEmpty() || m_strDefaultDir.startsWith(u'.'))
        start = QDir::currentPath();
    QString chosen;
    if (folderHook())
        chosen = folderHook()(start);
    else
        chosen = QFileDialog::getExistingDirectory(this, TranslateString(QStringLiteral("Select directory for data files")),
                                                   start);
    if (chosen.isEmpty())
        return;
    // A trailing slash is trimmed except on a root. For example, "/data/bk/" becomes "/data/bk"
    // while "/" stays.
    if (chosen.size() > 1 && chosen.endsWith(u'/'))
        chosen.chop(1);
    m_strDefaultDir = chosen;
    m_pDefaultDir->setText(m_strDefaultDir);
    // The chosen folder is saved in the configuration at once, and the list is refilled from it.
    if (CConfiguration *configuration = FrameConfiguration()) {
        configuration->SetBackupDefaultDir(m_strDefaultDir);
        configuration->WriteRegistry();
    }
    InsertItemsToList();
}

void CPageBackupRestore::OnBnClickedButtonPM()
{
    CPMModalDlg dialog(this);
    dialog.DoModal();
}

void CPageBackupRestore::OnBnClickedButtonPrint()
{
    // A report is only possible offline with an automat, that is for a loaded backup. Otherwise
    // the button is turned off.
    if (IsOnline() || !FrameAutomat()) {
        Log(3, "CPageBackupRestore::OnBnClickedButtonPrint", __LINE__, QStringLiteral("Error: Enabled print button."));
        m_pReport->setEnabled(false);
        return;
    }
    // The view's report command selects the coupling page first for a Vut unit and then
    // previews the report of the loaded backup.
    m_frame.RunCommand(cmd::PrintReport);
    m_frame.ShowWait(QString(), false);
}

// The translated text is used as a printf format when a number is given. For example, "page %d of
// 9" with 3 becomes "page 3 of 9". A number of 0 leaves the text unformatted.
platform::LResult CPageBackupRestore::OnPageProgress(platform::WParam textId, platform::LParam number)
{
    QString text = TranslateText(static_cast<unsigned>(textId));
    if (number != 0)
        text = QString::asprintf(text.toLocal8Bit().constData(), static_cast<int>(number));
    m_frame.ShowWait(text, true);
    return 0;
}

platform::LResult CPageBackupRestore::OnLanguage(platform::LParam mode)
{
    try {
        // An exception while passing the language to the child windows skips the title translation
        // and is only logged.
        platform::sendToDescendants(handle(), WM_LANGUAGE, 0, mode);
        TranslateColumnTitles();
    } catch (const std::exception &) {
        if (CLog *log = AppLog())
            log->WriteResEntry(false, 0, 1, QStringLiteral("CPageBackupRestore::OnLanguage"), __LINE__,
                               kSendToDescendantsFailed, QString());
    }
    return 0;
}
