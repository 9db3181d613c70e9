// The triggering page: its controls, the trigger rows and how parameters come into the list and
// leave it, the numeric fields, the file names, the language and the enable rules.
#include "pages/monitoring/triggering_dlg.h"

#include "device/automat.h"
#include "device/device_state.h"
#include "device/param_info.h"
#include "foundation/configuration.h"
#include "foundation/log.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "pages/common/page_frame.h"
#include "pages/monitoring/page_trending.h"
#include "ui/auto_repeat_button.h"
#include "ui/butt.h"
#include "ui/edi.h"
#include "ui/frame_objects.h"
#include "ui/list_ctrl_cb.h"
#include "ui/main_frame_services.h"
#include "ui/main_window.h"
#include "ui/slider.h"
#include "ui/stat.h"
#include "ui/tree_ctrl_in.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include <algorithm>
#include <exception>

namespace {

// Passed to the log's WriteResEntry: the first by OnLanguageChange when its rebuild throws, the
// other two by ValidateNumber when an entry is refused.
constexpr std::uint16_t kSendToDescendantsFailed = 65010;
constexpr std::uint16_t kPleaseEnterValue = 65163;
constexpr std::uint16_t kValueRequired = 65152;
// Passed to GetCouplStatusFocus in OnShowWindow together with WM_FOCUSSTAT as the reply message.
constexpr unsigned kFocusAll = 3;

// The event column's choices, in the order of the cEvent codes of tDlgTriggEvent; the row shown
// "1/0" compiles to '1' and "0/1" to '0'. The list is a function-local static, built on the first
// call, so SetChoices gets the same object on every click.
const QStringList &eventChoices()
{
    static const QStringList choices{QStringLiteral(">"),   QStringLiteral("<"),   QStringLiteral("="),
                                     QStringLiteral("1/0"), QStringLiteral("0/1"), QStringLiteral("&"),
                                     QStringLiteral("!")};
    return choices;
}

// The connective column offers only '&' and '|'; the 0 connective of a compiled row has no choice
// here.
const QStringList &connectiveChoices()
{
    static const QStringList choices{QStringLiteral("&"), QStringLiteral("|")};
    return choices;
}

// The edits' rules: the smallest and largest value, the text for a refused and an empty entry.
struct tNumberRule {
    // Also serves as the edit's objectName in decimal text, because eventFilter and ValidateNumber
    // find both the rule and the CEdi through that name.
    int controlId;
    int minimum;
    int maximum;
    // Method name that is logged after "CTriggeringDlg::" when an entry is refused.
    const char *source;
    // When true, an empty edit logs kValueRequired instead of the range hint. Only the
    // activate-after rule sets it.
    bool emptyIsRequired;
};

// Before and after accept 0..MaxSeconds, record count 1..MaxCount and activate after 0..MaxCount.
// For example, a record count of 0 fails its minimum of 1 and is refused with the hint ">0".
constexpr tNumberRule kNumberRules[] = {
    {CTriggeringDlg::IDC_BEFORE, 0, CTriggeringDlg::MaxSeconds, "OnEnKillfocusTrigActionEdBefor", false},
    {CTriggeringDlg::IDC_AFTER, 0, CTriggeringDlg::MaxSeconds, "OnEnKillfocusTrigActionEdDuring", false},
    {CTriggeringDlg::IDC_RECORD_COUNT, 1, CTriggeringDlg::MaxCount, "OnEnKillfocusTrigActionEdEvent", false},
    {CTriggeringDlg::IDC_ACTIVATE_AFTER, 0, CTriggeringDlg::MaxCount, "OnEnKillfocusTrigActionEdTrig", true},
};

} // namespace

// Without a trigger frame the recorder falls back to the program's frame. An empty clock is passed
// on unchanged, which leaves the recorder on the program clock.
CTriggeringDlg::CTriggeringDlg(CPageTrending *owner, IPageFrame *frame, ITriggerFrame *triggerFrame,
                               CTriggerRecorder::Clock clock)
    : CPropPage(IDD, owner)
    , m_pOwner(owner)
    , m_pFrameOverride(frame)
    , m_recorder(*this, triggerFrame ? *triggerFrame : ProgramTriggerFrame(), std::move(clock))
{
    // A window of its own above the trending page, shown by it when the user asks.
    setWindowFlags(Qt::Window);
    // The English title stays only until OnInitDialog's OnLanguageChange sets the translated one.
    setWindowTitle(QStringLiteral("Triggering"));
    // Each recorded event is marked on the trend's chart.
    if (owner)
        m_recorder.SetTriggerPointSink([owner](const QString &rows, double time) { owner->AddTriggerPoint(rows, time); });
    // OnInitDialog lays out, fills and translates these controls, so they have to exist before it
    // runs.
    CreateControls();
    OnInitDialog();
}

CTriggeringDlg::~CTriggeringDlg()
{
    // The rows point at the tree's items.
    if (m_pList)
        m_pList->setRowCount(0);
    // The tree is emptied only after the list, so that no row is left pointing at an item the tree
    // has already freed.
    if (m_pTree)
        m_pTree->DeleteAll();
}

// Each CEdi, CStat and CButt gets the page's window handle and its control id. The id later
// identifies it in WM_COMMAND's wParam and, as its objectName, to ValidateNumber and eventFilter.
void CTriggeringDlg::CreateControls()
{
    const platform::WindowHandle me = handle();
    // Group boxes first: they stay behind the controls drawn over them.
    m_pProfileGroup = new QGroupBox(QStringLiteral("Triggering profile"), this);
    m_pProfileGroup->setObjectName(QString::number(IDC_PROFILE_GROUP));
    m_pRecordGroup = new QGroupBox(QStringLiteral(" "), this);
    m_pRecordGroup->setObjectName(QString::number(IDC_RECORD_GROUP));
    m_pRowsGroup = new QGroupBox(this);
    m_pRowsGroup->setObjectName(QString::number(IDC_ROWS_GROUP));

    m_pProfileName = new CEdi(this, me, IDC_PROFILE_NAME);
    m_pDescriptionLabel = new CStat(this, me, IDC_DESCRIPTION_LABEL, QStringLiteral("Description:"));
    m_pDescription = new QPlainTextEdit(this);
    m_pDescription->setObjectName(QString::number(IDC_DESCRIPTION));
    m_pLoad = new CButt(this, me, IDC_PROFILE_LOAD, QStringLiteral("&Load"));
    m_pSave = new CButt(this, me, IDC_PROFILE_SAVE, QStringLiteral("&Save"));

    m_pRecordLabel = new CStat(this, me, IDC_RECORD_LABEL, QStringLiteral("Record file"));
    m_pRecordName = new CEdi(this, me, IDC_RECORD_NAME);
    m_pActivateLabel = new CStat(this, me, IDC_ACTIVATE_LABEL, QStringLiteral("Activate after:"));
    m_pActivateAfterEdit = new CEdi(this, me, IDC_ACTIVATE_AFTER);
    m_pEventsLabel = new CStat(this, me, IDC_EVENTS_LABEL, QStringLiteral("events occurrences"));
    m_pRecordCountCheck = new QCheckBox(QStringLiteral("Record count of events:"), this);
    m_pRecordCountCheck->setObjectName(QString::number(IDC_RECORD_COUNT_CHECK));
    m_pRecordCountEdit = new CEdi(this, me, IDC_RECORD_COUNT);
    m_pBeforeLabel = new CStat(this, me, IDC_BEFORE_LABEL, QStringLiteral("before:"));
    m_pBeforeEdit = new CEdi(this, me, IDC_BEFORE);
    m_pBeforeUnit = new CStat(this, me, IDC_BEFORE_UNIT, QStringLiteral("[s]"));
    m_pAfterLabel = new CStat(this, me, IDC_AFTER_LABEL, QStringLiteral("after:"));
    m_pAfterEdit = new CEdi(this, me, IDC_AFTER);
    m_pAfterUnit = new CStat(this, me, IDC_AFTER_UNIT, QStringLiteral("[s]"));
    m_pMailCheck = new QCheckBox(QStringLiteral("Send e-mail:"), this);
    m_pMailCheck->setObjectName(QString::number(IDC_MAIL_CHECK));
    m_pRecipients = new CEdi(this, me, IDC_RECIPIENTS);
    m_pTest = new CButt(this, me, IDC_MAIL_TEST, QStringLiteral("&Test"));
    m_pDefault = new CButt(this, me, IDC_MAIL_DEFAULT, QStringLiteral("&Default"));

    m_pTree = new CTreeCtrlIn(this, IDC_TREE);
    // The same parameter may stand in several rows.
    m_pTree->SetMarkKind(0);
    m_pAdd = new CButt(this, me, IDC_ADD, QStringLiteral(">"));
    m_pDel = new CButt(this, me, IDC_DEL, QStringLiteral("<"));
    m_pRemAll = new CButt(this, me, IDC_REMALL, QStringLiteral("<<"));
    m_pList = new CListCtrlCB(this, me, IDC_LIST);
    m_pSlider = new CSlider(this, IDC_SLIDER);
    m_pPlus = new CAutoRepeatButton(this, me, IDC_PLUS, QStringLiteral("+"));
    m_pMinus = new CAutoRepeatButton(this, me, IDC_MINUS, QStringLiteral("-"));
    m_pMaxText = new CStat(this, me, IDC_MAX_TEXT);
    m_pMinText = new CStat(this, me, IDC_MIN_TEXT);
    m_pMaxText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pMinText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pOk = new CButt(this, me, IDC_OK, QStringLiteral("&OK"));
    m_pOk->setDefault(true);

    // lower() moves each group to the bottom of the stacking order, so the frames never cover the
    // controls drawn inside them.
    for (QGroupBox *group : {m_pProfileGroup, m_pRecordGroup, m_pRowsGroup})
        group->lower();
    // Connecting comes last because the slots reach every control built above.
    ConnectControls();
}

// Almost every edit, tick and selection change reruns EnableControls, so the enabled states follow
// the fields as they change.
void CTriggeringDlg::ConnectControls()
{
    connect(m_pAdd, &QPushButton::clicked, this, [this] { OnBnClickedAdd(); });
    connect(m_pDel, &QPushButton::clicked, this, [this] { OnBnClickedDel(); });
    connect(m_pRemAll, &QPushButton::clicked, this, [this] { OnBnClickedRemAll(); });
    connect(m_pSave, &QPushButton::clicked, this, [this] { OnBnClickedProfileSave(); });
    connect(m_pLoad, &QPushButton::clicked, this, [this] { OnBnClickedProfileLoad(); });
    connect(m_pDefault, &QPushButton::clicked, this, [this] { OnBnClickedMailDefault(); });
    // OK only hides the window; the page, and a run of its recorder, stay alive.
    connect(m_pOk, &QPushButton::clicked, this, [this] { hide(); });
    // A double-click on a tree item adds it as a row, the same as the '>' button.
    connect(m_pTree, &QTreeWidget::itemDoubleClicked, this, [this] { OnBnClickedAdd(); });
    connect(m_pRecordCountCheck, &QCheckBox::clicked, this, [this] { EnableControls(true); });
    connect(m_pMailCheck, &QCheckBox::clicked, this, [this] { OnBnClickedMailCheck(); });
    connect(m_pTest, &QPushButton::clicked, this, [this] { OnBnClickedMailTest(); });
    connect(m_pDescription, &QPlainTextEdit::textChanged, this, [this] { EnableControls(true); });
    for (CEdi *edit : {m_pRecipients, m_pRecordCountEdit, m_pBeforeEdit, m_pAfterEdit, m_pActivateAfterEdit})
        connect(edit, &QLineEdit::textChanged, this, [this] { EnableControls(true); });
    // Each change first strips the characters that FilterFileName refuses, and only then do the
    // enable rules test whether the names are empty.
    for (CEdi *edit : {m_pRecordName, m_pProfileName})
        connect(edit, &QLineEdit::textChanged, this, [this, edit] {
            FilterFileName(edit);
            EnableControls(true);
        });
    for (CEdi *edit : {m_pRecordCountEdit, m_pBeforeEdit, m_pAfterEdit, m_pActivateAfterEdit})
        edit->installEventFilter(this);
    connect(m_pSlider, &QSlider::actionTriggered, this, [this] {
        // The position the action leads to is set after this signal.
        QMetaObject::invokeMethod(this, [this] { ApplySliderValue(); }, Qt::QueuedConnection);
    });
    connect(m_pList, &QTableWidget::itemSelectionChanged, this, [this] { EnableControls(true); });
    // Key presses arrive at the list itself and mouse presses at its viewport; eventFilter tells
    // the two apart by the watched object.
    m_pList->installEventFilter(this);
    m_pList->viewport()->installEventFilter(this);
}

void CTriggeringDlg::OnInitDialog()
{
    PlaceDesignLayout();
    LayoutControls(true);
    LayoutControls(false);
    // Both boxes start ticked. OnShowWindow clears the mail tick when the recipients or the mail
    // settings are incomplete.
    m_pRecordCountCheck->setChecked(true);
    m_pMailCheck->setChecked(true);
    // The edits show the members' defaults. ValidateNumber writes each accepted value back into
    // these members and restores the edit from them after a refusal.
    m_pActivateAfterEdit->setText(QString::number(m_nActivateAfter));
    m_pRecordCountEdit->setText(QString::number(m_nRecordCount));
    m_pBeforeEdit->setText(QString::number(m_nBefore));
    m_pAfterEdit->setText(QString::number(m_nAfter));
    // Until a value cell is selected, the slider holds an empty range.
    m_dSliderStep = 0;
    m_dSliderMin = 0;
    m_dSliderMax = 0;
    m_nSliderType = -1;
    m_pSlider->SetRange(0, 0, 0, -1);
    // The language pass creates the tree contents, the columns and the translated texts before the
    // enable rules first run.
    OnLanguageChange(0, 0);
    EnableControls(true);
    // Switched off after EnableControls, which turns them on whenever the user is logged in.
    for (QWidget *control : std::initializer_list<QWidget *>{m_pSlider, m_pPlus, m_pMinus})
        control->setEnabled(false);
    m_pList->SetInfoColumn(ColumnParameter);
    m_pList->SetColumnRoles(ColumnConnective, ColumnEvent, -1, -1, -1, -1, -1);
    m_pList->SetEditLabels(true);
    if (CConfiguration *configuration = FrameConfiguration())
        m_sRecipients = configuration->GetEMail();
    m_pRecipients->setText(m_sRecipients);
    // The record and the profile start out with the same name.
    const QString name = GetRecordFileName(PageTriggering);
    m_pRecordName->setText(name);
    m_pProfileName->setText(name);
}

// The frame given at construction takes precedence; otherwise the program's frame is used.
IPageFrame *CTriggeringDlg::Frame() const
{
    return m_pFrameOverride ? m_pFrameOverride : &ProgramPageFrame();
}

std::shared_ptr<CAutomat> CTriggeringDlg::Automat() const
{
    return FrameAutomat();
}

bool CTriggeringDlg::IsVutDeviceObject() const
{
    const std::shared_ptr<CAutomat> automat = Automat();
    // False without a device object; otherwise it compares the device's type code with the code of
    // the Vut family.
    return automat && automat->m_Ident.cAutomatType == device_state::AutomatCode(device_state::FamilyVut);
}

int CTriggeringDlg::Log(bool show, unsigned style, int level, const char *method, int line, const QString &text)
{
    // Without an application log nothing is written and 0 is returned.
    CLog *log = AppLog();
    if (!log)
        return 0;
    return log->WriteEntry(show, style, level, QStringLiteral("CTriggeringDlg::") + QLatin1String(method), line, text);
}

tTreeItemData *CTriggeringDlg::GetParamInfo(int row, QAbstractItemView *list)
{
    // The record writers ask for the rows of the trending page's list, which heads the record.
    if (list != m_pList)
        return list && m_pOwner ? static_cast<CPropPage *>(m_pOwner)->GetParamInfo(row, list) : nullptr;
    // An out-of-range row yields nullptr instead of reaching into the list.
    if (row < 0 || row >= m_pList->rowCount())
        return nullptr;
    // Each row's item data holds the pointer of the tree item it was added from, so the tree's
    // data for that item is returned.
    auto *item = reinterpret_cast<QTreeWidgetItem *>(m_pList->GetItemData(row));
    return item ? CTreeCtrlIn::GetItemData(item) : nullptr;
}

QAbstractItemView *CTriggeringDlg::GetMainList()
{
    return m_pList;
}

// The trigger record is headed by the trend's parameters.
QAbstractItemView *CTriggeringDlg::GetRecordList()
{
    // Without an owning trending page there is no record list, and nullptr is returned.
    return m_pOwner ? static_cast<CPropPage *>(m_pOwner)->GetRecordList() : nullptr;
}

int CTriggeringDlg::GetNameColumn()
{
    // The name column of the record list, which belongs to the owner; 0 when there is no owner.
    return m_pOwner ? static_cast<CPropPage *>(m_pOwner)->GetNameColumn() : 0;
}

int CTriggeringDlg::GetNameColumnOwn()
{
    return ColumnParameter;
}

QString CTriggeringDlg::GetRecordPath()
{
    // Read live from the edit, with no check beyond the characters that FilterFileName removes.
    return m_pRecordName->text();
}

QString CTriggeringDlg::GetProfilePath()
{
    return m_pProfileName->text();
}

int CTriggeringDlg::RowCount() const
{
    return m_pList->rowCount();
}

bool CTriggeringDlg::IsRecordCountChecked() const
{
    return m_pRecordCountCheck->isChecked();
}

bool CTriggeringDlg::IsMailChecked() const
{
    return m_pMailCheck->isChecked();
}

QString CTriggeringDlg::Recipients() const
{
    return m_pRecipients->text();
}

platform::LResult CTriggeringDlg::windowProc(platform::Message &message)
{
    switch (message.id) {
    case WM_PARAMVALUE:
        return OnParamValue(message);
    case WM_LANGUAGE:
        return OnLanguageChange(message.wParam, message.lParam);
    case WM_UPDATESTATE:
        return OnUpdateState();
    case WM_FOCUSSTAT:
        return OnFocusStat();
    case WM_COMMAND:
        // Only the auto-repeat buttons' commands are acted on. Every WM_COMMAND is answered with 0
        // and is not passed to the base class.
        if (message.wParam == IDC_PLUS)
            OnBnClickedPlus();
        else if (message.wParam == IDC_MINUS)
            OnBnClickedMinus();
        return 0;
    case WM_TRENDSELECT:
        SelectValueCell(0);
        return 0;
    case WM_STARTTRIGG:
        return OnStartTrigg();
    case WM_STOPTRIGG:
        return OnStopTrigg();
    case WM_PARAMDATA:
        // A message whose payload is not a packet vector is answered with 0 and never reaches the
        // recorder.
        if (const auto *packet = message.payload.get<std::vector<CParamData>>())
            return m_recorder.OnParamData(*packet, message.lParam);
        return 0;
    case WM_TIMER:
        if (message.wParam == CTriggerRecorder::UnloadTimerId)
            m_recorder.OnUnloadTimer();
        return 0;
    case WM_PARAMVALUEINFO:
        // Only the unload's completion re-enables the controls and, if the mail box is ticked,
        // mails the record under the name it had when the run started, not the edit's current
        // text.
        if (m_recorder.OnParamValueInfo(message.lParam)) {
            EnableControls(true);
            if (m_pMailCheck->isChecked())
                SendEmail(m_recorder.RecordPath());
        }
        return 0;
    case WM_ERROR:
        // The device gave the unload up.
        if (m_recorder.IsUnloading()) {
            m_recorder.OnUnloadFailed();
            EnableControls(true);
        }
        return 0;
    default:
        return CPropPage::windowProc(message);
    }
}

bool CTriggeringDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pList->viewport() && event->type() == QEvent::MouseButtonPress) {
        // The list opens its choices on this press: give it those of the clicked column first.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        int column = -1;
        const int row = m_pList->CellHitTest(mouse->position().toPoint(), &column);
        // A press with any button other than the left one selects the row and acts as a click. A
        // left press only swaps in the clicked column's choices and leaves selection and editing
        // to the list.
        if (row >= 0 && mouse->button() != Qt::LeftButton) {
            m_pList->selectRow(row);
            OnListClick(row, column);
        } else if (row >= 0) {
            m_pList->SetChoices(column == ColumnConnective ? connectiveChoices() : eventChoices());
        }
    } else if (watched == m_pList && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Up:
            // Up and Down move the value-cell selection with arguments 1 and 2, while the click
            // path uses 0.
            SelectValueCell(1);
            break;
        case Qt::Key_Down:
            SelectValueCell(2);
            break;
        default:
            break;
        }
    } else if (event->type() == QEvent::FocusOut && isVisible()) {
        for (const tNumberRule &rule : kNumberRules) {
            // The rule is found by the objectName that CEdi carries for its control id.
            if (watched->objectName() == QString::number(rule.controlId)) {
                ValidateNumber(rule.controlId);
                break;
            }
        }
    }
    return CPropPage::eventFilter(watched, event);
}

void CTriggeringDlg::closeEvent(QCloseEvent *event)
{
    // The page lives as long as the trending page: closing only hides it.
    event->ignore();
    hide();
}

void CTriggeringDlg::OnListClick(int row, int column)
{
    // The choices are set for every click, even on no row, so the next open list always matches
    // the column that was clicked.
    m_pList->SetChoices(column == ColumnConnective ? connectiveChoices() : eventChoices());
    if (row >= 0)
        SelectValueCell(0);
}

void CTriggeringDlg::BuildColumns()
{
    // Updates are suspended so the list is not redrawn at each step of the rebuild.
    m_pList->setUpdatesEnabled(false);
    m_pList->clear();
    m_pList->setRowCount(0);
    ResetCellStates();
    // Four columns: connective, parameter, event and value.
    m_pList->setColumnCount(4);
    m_pList->setHorizontalHeaderLabels({TranslateString(QStringLiteral("&/|")),
                                        TranslateString(QStringLiteral("Parameter")),
                                        TranslateString(QStringLiteral("Event")),
                                        TranslateString(QStringLiteral("Value"))});
    m_pList->setShowGrid(true);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    SetColumnWidths();
    m_pList->setUpdatesEnabled(true);
}

platform::LResult CTriggeringDlg::OnLanguageChange(platform::WParam wParam, platform::LParam mode)
{
    try {
        platform::sendToDescendants(handle(), WM_LANGUAGE, wParam, mode);
        setWindowTitle(TranslateString(QStringLiteral("Triggering")));
        m_pProfileGroup->setTitle(TranslateString(QStringLiteral("Triggering profile")));
        m_pRecordCountCheck->setText(TranslateString(QStringLiteral("Record count of events:")));
        m_pMailCheck->setText(TranslateString(QStringLiteral("Send e-mail:")));
        // The tree and the rows are rebuilt from scratch, so rows picked before a language change
        // are dropped.
        m_pTree->DeleteAll();
        m_pTree->Fill(false);
        DeleteAllRows();
        BuildColumns();
        m_pTree->RefreshTexts();
        // Rewrites the headers that BuildColumns set. A column beyond the sixth would get an empty
        // heading.
        static const char *const headings[] = {"&/|", "Parameter", "Event", "Value", "Min", "Max"};
        for (int column = 0; column < m_pList->columnCount(); ++column) {
            const QString text
                = column < 6 ? TranslateString(QString::fromLatin1(headings[column])) : QString();
            m_pList->setHorizontalHeaderItem(column, new QTableWidgetItem(text));
        }
        RefreshListValues(ColumnParameter, ColumnValue, m_pList, false);
    } catch (const std::exception &) {
        if (CLog *log = AppLog())
            log->WriteResEntry(false, 0, 1, QStringLiteral("CTriggeringDlg::OnLanguage"), __LINE__,
                               kSendToDescendantsFailed, QString());
    }
    return 0;
}

platform::LResult CTriggeringDlg::OnUpdateState()
{
    // Empties the tree and the rows; nothing is refilled here.
    m_pTree->DeleteAll();
    DeleteAllRows();
    return 0;
}

platform::LResult CTriggeringDlg::OnFocusStat()
{
    // The reply to the status request made in OnShowWindow, or the posted fallback: it runs the
    // enable rules again and hides the wait text.
    EnableControls(true);
    Frame()->ShowWait(QString(), false);
    return 0;
}

void CTriggeringDlg::OnShowWindow(bool show)
{
    CPropPage::OnShowWindow(show);
    if (!show)
        return;
    if (m_pMailCheck->isChecked()) {
        const CConfiguration *configuration = FrameConfiguration();
        // Mail counts as configured only with recipients, a configuration, a server and a subject
        // that are all non-blank after trimming.
        const bool missing = m_pRecipients->text().trimmed().isEmpty() || !configuration
                             || configuration->GetEMailServer().trimmed().isEmpty()
                             || configuration->GetEMailSubject().trimmed().isEmpty();
        if (missing) {
            m_pMailCheck->setChecked(false);
            for (QWidget *control : std::initializer_list<QWidget *>{m_pRecipients, m_pDefault, m_pTest})
                control->setEnabled(false);
        }
    }
    const platform::WindowHandle mainWindow = MainWindowHandle();
    // The rest runs only when the main window exists and the low byte of its WM_DEVICESTATE answer
    // names the Vut family.
    if (!platform::isWindow(mainWindow)
        || (platform::sendMessage(mainWindow, WM_DEVICESTATE, 0, device_state::GetFamily) & 0xFF)
               != device_state::FamilyVut)
        return;
    Frame()->ShowWait(TranslateString(QStringLiteral("loading Data ...")), true);
    EnableControls(false);
    const std::shared_ptr<CAutomat> automat = Automat();
    // Without a device, or when the request returns -1, WM_FOCUSSTAT is posted here instead, so
    // the wait text and the disabled controls are still undone.
    if (!automat || automat->GetCouplStatusFocus(handle(), WM_FOCUSSTAT, kFocusAll) == -1)
        platform::postMessage(handle(), WM_FOCUSSTAT);
}

void CTriggeringDlg::FilterFileName(CEdi *edit)
{
    static const QString refused = QStringLiteral("\\/?*:|<>.");
    QString text = edit->text();
    // For example, "re.c:o" becomes "reco". Dots are stripped too, so a user cannot type an
    // extension.
    text.removeIf([](QChar c) { return refused.contains(c); });
    // setText fires textChanged and reruns this filter; the second pass finds nothing to strip, so
    // the recursion stops after one round.
    if (text != edit->text())
        edit->setText(text);
}

bool CTriggeringDlg::ValidateNumber(int controlId)
{
    const tNumberRule *rule = std::find_if(std::begin(kNumberRules), std::end(kNumberRules),
                                           [controlId](const tNumberRule &r) { return r.controlId == controlId; });
    // An id without a rule returns false without touching any edit or member.
    if (rule == std::end(kNumberRules))
        return false;
    CEdi *edit = findChild<CEdi *>(QString::number(controlId), Qt::FindDirectChildrenOnly);
    // An unknown id has already returned above, so the last branch is reached only by
    // IDC_ACTIVATE_AFTER.
    int &member = controlId == IDC_BEFORE           ? m_nBefore
                  : controlId == IDC_AFTER          ? m_nAfter
                  : controlId == IDC_RECORD_COUNT   ? m_nRecordCount
                                                    : m_nActivateAfter;
    const QString text = edit->text();
    // Only the digits 0-9 count, so "-5" or "+5" is refused with the minimum's hint.
    bool digits = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    bool ok = false;
    // A digit string too long for a long long leaves ok false and falls through to the ">=0" or
    // ">0" hint, not the "<=" one.
    const qlonglong value = digits ? text.toLongLong(&ok) : 0;
    if (digits && ok && value >= rule->minimum && value <= rule->maximum) {
        member = static_cast<int>(value);
        return true;
    }
    QString limit;
    // For example, a value above the rule's maximum M gets "<=M", a record count of 0 gets ">0",
    // and an empty edit gets no hint text.
    if (digits && ok && value > rule->maximum)
        limit = QStringLiteral("<=%1").arg(rule->maximum);
    else if (!text.isEmpty())
        limit = rule->minimum > 0 ? QStringLiteral(">0") : QStringLiteral(">=0");
    const QString source = QStringLiteral("CTriggeringDlg::") + QLatin1String(rule->source);
    if (CLog *log = AppLog()) {
        if (text.isEmpty() && rule->emptyIsRequired)
            log->WriteResEntry(true, 0, 1, source, __LINE__, kValueRequired, QString());
        else
            log->WriteResEntry(true, 0, 1, source, __LINE__, kPleaseEnterValue, limit);
    }
    // Blocks signals so that restoring the last accepted value does not fire textChanged and the
    // enable rules.
    const QSignalBlocker blocker(edit);
    edit->setText(QString::number(member));
    edit->setFocus();
    // Shows the page, with focus on the refused field, so the user sees which entry failed.
    show();
    return false;
}

void CTriggeringDlg::OnBnClickedMailDefault()
{
    // Without a configuration, the last recipients kept in m_sRecipients are written back into the
    // edit.
    if (const CConfiguration *configuration = FrameConfiguration())
        m_sRecipients = configuration->GetEMail();
    m_pRecipients->setText(m_sRecipients);
}

void CTriggeringDlg::EnableControls(bool enable)
{
    // The page is made with the program, before the first login: until a login dialog exists
    // the controls stay as they are, or a page made then would stay disabled for good on units
    // whose showing does not run these rules again.
    IMainFrameServices *services = MainFrameServices();
    if (!services || services->LoginDialog() == platform::WindowHandle::None)
        return;
    // Everything is switched off when the caller asks for it or when no user is logged in online.
    const bool on = enable && services->IsLoginOnline();
    for (QWidget *control : std::initializer_list<QWidget *>{
             m_pTree, m_pProfileGroup, m_pProfileName, m_pDescriptionLabel, m_pDescription, m_pRecordCountCheck,
             m_pMailCheck, m_pActivateLabel, m_pActivateAfterEdit, m_pEventsLabel, m_pRecordGroup, m_pRecordLabel,
             m_pList, m_pLoad, m_pAdd})
        control->setEnabled(on);
    // The record writers read the record's name at every write.
    m_pRecordName->setEnabled(on && !m_recorder.IsRunning());
    // The count, before and after fields apply only while counting is ticked.
    const bool counting = on && m_pRecordCountCheck->isChecked();
    for (QWidget *control : std::initializer_list<QWidget *>{m_pRecordCountEdit, m_pBeforeEdit, m_pAfterEdit,
                                                            m_pBeforeLabel, m_pBeforeUnit, m_pAfterLabel,
                                                            m_pAfterUnit})
        control->setEnabled(counting);
    const bool mail = on && m_pMailCheck->isChecked();
    m_pRecipients->setEnabled(mail);
    m_pDefault->setEnabled(mail);
    // Test also needs at least one character in the recipients field.
    m_pTest->setEnabled(mail && !m_pRecipients->text().isEmpty());
    const bool rows = m_pList->rowCount() > 0;
    // A profile can be saved only with a name and at least one row.
    m_pSave->setEnabled(on && !m_pProfileName->text().isEmpty() && rows);
    m_pDel->setEnabled(on && m_pList->selectionModel()->hasSelection());
    m_pRemAll->setEnabled(on && rows);
    m_pSlider->setEnabled(on);
    // The slider's positions count down from its largest value.
    m_pPlus->setEnabled(on && !m_pSlider->IsAtRangeMin());
    m_pMinus->setEnabled(on && !m_pSlider->IsAtRangeMax());
}
