// The trending page's controls, lifecycle, messages and enable rules.
#include "pages/monitoring/page_trending.h"

#include "device/automat.h"
#include "device/device_state.h"
#include "foundation/log.h"
#include "foundation/message_box_style.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "link/error_handler.h"
#include "link/ping_hul.h"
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
#include "ui/trend.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace {

// Resource entry id written to the log when a language change throws; the next two are text ids
// handed to TranslateText for the chart's language and its first axis title.
constexpr unsigned kSendToDescendantsFailed = 65010;
constexpr unsigned kLanguageId = 226;
constexpr unsigned kReferentialScale = 414;
// Parameter number asked for when the page is shown on the Qen, Qen78 and Qad families;
// GetParamValue gets it together with its bitwise complement.
constexpr int kPhaseParameter = 962;

// A function-local static, so the factory exists on first use whatever the order of static
// initialisation; while it holds no target, OnInitDialog falls back to MakeTriggeringPage.
CPageTrending::TriggerFactory &triggerFactory()
{
    static CPageTrending::TriggerFactory factory;
    return factory;
}

// Gives a plain widget its control id as object name and as the "controlId" property; Control(id)
// looks widgets up by that object name.
template <typename W>
W *named(W *widget, int id)
{
    widget->setObjectName(QString::number(id));
    widget->setProperty("controlId", id);
    return widget;
}

// Names of files are typed without folder and extension.
void RemoveFileNameChars(QLineEdit *edit)
{
    QString text = edit->text();
    // Every one of these characters is dropped, not rejected: typing "a.b" leaves "ab", and "c:\x"
    // leaves "cx".
    static const QString forbidden = QStringLiteral("\\/?*:|<>.");
    text.removeIf([](QChar c) { return forbidden.contains(c); });
    // Writing back only on a change keeps the caret where it was on ordinary keystrokes; setText
    // does not emit textEdited, so the edit handler does not run again.
    if (text != edit->text())
        edit->setText(text);
}

} // namespace

// Only pages built afterwards see the new factory: OnInitDialog reads it once, and only while
// m_pTrigger is still null.
void CPageTrending::SetTriggerFactory(TriggerFactory factory)
{
    triggerFactory() = std::move(factory);
}

CPageTrending::CPageTrending(QWidget *parent, platform::WindowHandle parentWindow, IPageFrame &frame)
    : CPropPage(IDD, parent, parentWindow)
    , m_frame(frame)
{
    // NoValue in every slot marks each curve as having no earlier sample.
    m_prevValue.fill(NoValue);
    setWindowTitle(QStringLiteral("Trending"));
    // The order matters: ConnectControls needs the widgets CreateControls made, and OnInitDialog's
    // state update and language pass work on both.
    CreateControls();
    ConnectControls();
    OnInitDialog();
}

CPageTrending::~CPageTrending()
{
    // The trigger page goes first: it may still ask this page for its lists.
    m_pTrigger.reset();
    // The page owns the probe through a raw pointer; it is null whenever no probe is under way,
    // and deleting null does nothing.
    delete m_pPing;
}

QWidget *CPageTrending::Control(int id) const
{
    // Searches all descendants by object name, so controls inside the group boxes are found too;
    // null when no widget carries the id.
    return findChild<QWidget *>(QString::number(id));
}

void CPageTrending::CreateControls()
{
    // The page's native handle becomes the parent window of the controls that take one, so their
    // messages reach this page's windowProc.
    const platform::WindowHandle page = handle();
    m_pChart = new CTrend(this, page, IDC_CHART);
    m_pXSlider = named(new CSlider(this, IDC_SLIDER_X, Qt::Horizontal), IDC_SLIDER_X);
    m_pYSlider = named(new CSlider(this, IDC_SLIDER_Y, Qt::Vertical), IDC_SLIDER_Y);
    m_pTree = new CTreeCtrlIn(this, IDC_TREE);
    m_pList = new CListCtrlCB(this, page, IDC_LIST);
    // The columns follow the list's own width, which the layout sets after the page's.
    m_pList->viewport()->installEventFilter(this);
    m_pAdd = new CButt(this, page, IDC_ADD, QStringLiteral(">"));
    m_pRemove = new CButt(this, page, IDC_REMOVE, QStringLiteral("<"));
    m_pRemoveAll = new CButt(this, page, IDC_REMOVE_ALL, QStringLiteral("<<"));
    m_pXPlus = new CAutoRepeatButton(this, page, IDC_X_PLUS, QStringLiteral("+"));
    m_pXMinus = new CAutoRepeatButton(this, page, IDC_X_MINUS, QStringLiteral("-"));
    m_pYPlus = new CAutoRepeatButton(this, page, IDC_Y_PLUS, QStringLiteral("+"));
    m_pYMinus = new CAutoRepeatButton(this, page, IDC_Y_MINUS, QStringLiteral("-"));
    m_pReset = new CButt(this, page, IDC_RESET, QStringLiteral("0"));
    m_pCursorGroup = named(new QGroupBox(this), IDC_CURSOR_GROUP);
    m_pCursor = named(new QCheckBox(QStringLiteral("&Cursor"), m_pCursorGroup), IDC_CURSOR);
    m_pCursorLeft = new CButt(m_pCursorGroup, page, IDC_CURSOR_LEFT, QStringLiteral("<-"));
    m_pCursorRight = new CButt(m_pCursorGroup, page, IDC_CURSOR_RIGHT, QStringLiteral("->"));
    m_pFollow = named(new QCheckBox(QStringLiteral("&Follow"), this), IDC_FOLLOW);
    m_pProfileGroup = named(new QGroupBox(QStringLiteral("Trending profile"), this), IDC_PROFILE_GROUP);
    m_pProfileName = new CEdi(m_pProfileGroup, page, IDC_PROFILE_NAME);
    m_pProfileLoad = new CButt(m_pProfileGroup, page, IDC_PROFILE_LOAD, QStringLiteral("&Load"));
    m_pProfileSave = new CButt(m_pProfileGroup, page, IDC_PROFILE_SAVE, QStringLiteral("&Save"));
    m_pDescriptionLabel = new CStat(m_pProfileGroup, page, IDC_DESCRIPTION_LABEL, QStringLiteral("Description:"));
    m_pDescription = named(new QPlainTextEdit(m_pProfileGroup), IDC_DESCRIPTION);
    m_pRecordGroup = named(new QGroupBox(QStringLiteral("Record file"), this), IDC_RECORD_GROUP);
    m_pRecordToFile = named(new QCheckBox(QStringLiteral("&Record to file"), m_pRecordGroup), IDC_RECORD_TO_FILE);
    m_pRecordName = new CEdi(m_pRecordGroup, page, IDC_RECORD_NAME);
    m_pRecordLoad = new CButt(m_pRecordGroup, page, IDC_RECORD_LOAD, QStringLiteral("Loa&d"));
    m_pFromLabel = new CStat(m_pRecordGroup, page, IDC_FROM_LABEL, QStringLiteral("from"));
    m_pToLabel = new CStat(m_pRecordGroup, page, IDC_TO_LABEL, QStringLiteral("to"));
    m_pFrom = named(new QLineEdit(m_pRecordGroup), IDC_FROM);
    m_pTo = named(new QLineEdit(m_pRecordGroup), IDC_TO);
    m_pTriggerGroup = named(new QGroupBox(QStringLiteral("Trigger"), this), IDC_TRIGGER_GROUP);
    m_pDefinition = new CButt(m_pTriggerGroup, page, IDC_DEFINITION, QStringLiteral("&Definition"));
    m_pTriggerOn = named(new QCheckBox(QStringLiteral("Trigger &on"), m_pTriggerGroup), IDC_TRIGGER_ON);
    // The checked state of this button is the run flag itself: IsTrendRunning and UpdateControls
    // read it directly.
    m_pStart = named(new QPushButton(this), IDC_START);
    m_pStart->setCheckable(true);

    // From and To are shown only; UpdateControls also keeps them disabled at all times.
    m_pFrom->setReadOnly(true);
    m_pTo->setReadOnly(true);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Extended selection lets Remove act on several rows at once; UpdateControls enables it only
    // while at least one whole row is selected.
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->setShowGrid(true);
    m_pList->verticalHeader()->hide();

    // The chart with its sliders and range buttons on the left, the parameters and the
    // profile, record and trigger groups on the right.
    auto *chartButtons = new QVBoxLayout;
    // The range buttons stack top-down as Y+, Y-, reset, X+, X-, with the cursor group and Follow
    // beneath them.
    for (QWidget *w : {static_cast<QWidget *>(m_pYPlus), static_cast<QWidget *>(m_pYMinus),
                       static_cast<QWidget *>(m_pReset), static_cast<QWidget *>(m_pXPlus),
                       static_cast<QWidget *>(m_pXMinus)})
        chartButtons->addWidget(w);
    auto *cursorLine = new QHBoxLayout(m_pCursorGroup);
    cursorLine->addWidget(m_pCursor);
    cursorLine->addWidget(m_pCursorLeft);
    cursorLine->addWidget(m_pCursorRight);
    chartButtons->addWidget(m_pCursorGroup);
    chartButtons->addWidget(m_pFollow);
    chartButtons->addStretch();

    auto *profile = new QGridLayout(m_pProfileGroup);
    profile->addWidget(m_pProfileName, 0, 0, 1, 2);
    profile->addWidget(m_pProfileLoad, 1, 0);
    profile->addWidget(m_pProfileSave, 1, 1);
    profile->addWidget(m_pDescriptionLabel, 2, 0, 1, 2);
    profile->addWidget(m_pDescription, 3, 0, 1, 2);
    m_pDescription->setMaximumHeight(60);

    auto *record = new QGridLayout(m_pRecordGroup);
    record->addWidget(m_pRecordToFile, 0, 0, 1, 2);
    record->addWidget(m_pRecordName, 1, 0);
    record->addWidget(m_pRecordLoad, 1, 1);
    record->addWidget(m_pFromLabel, 2, 0);
    record->addWidget(m_pFrom, 3, 0, 1, 2);
    record->addWidget(m_pToLabel, 4, 0);
    record->addWidget(m_pTo, 5, 0, 1, 2);

    auto *trigger = new QHBoxLayout(m_pTriggerGroup);
    trigger->addWidget(m_pDefinition);
    trigger->addWidget(m_pTriggerOn);

    auto *moveButtons = new QVBoxLayout;
    moveButtons->addStretch();
    moveButtons->addWidget(m_pAdd);
    moveButtons->addWidget(m_pRemove);
    moveButtons->addWidget(m_pRemoveAll);
    moveButtons->addStretch();

    // Row 0 holds the Y slider, chart and buttons, row 1 the X slider under the chart, and row 2
    // the tree, list and groups across all three columns; stretch 3:2 gives the chart three fifths
    // of any extra height.
    auto *grid = new QGridLayout(this);
    grid->addWidget(m_pYSlider, 0, 0);
    grid->addWidget(m_pChart, 0, 1);
    grid->addLayout(chartButtons, 0, 2);
    grid->addWidget(m_pXSlider, 1, 1);
    auto *bottom = new QHBoxLayout;
    // Tree and list share the bottom strip's spare width 2:3, with the move buttons centred
    // between them by the two stretches.
    bottom->addWidget(m_pTree, 2);
    bottom->addLayout(moveButtons);
    bottom->addWidget(m_pList, 3);
    auto *groups = new QVBoxLayout;
    groups->addWidget(m_pProfileGroup);
    groups->addWidget(m_pRecordGroup);
    groups->addWidget(m_pTriggerGroup);
    groups->addWidget(m_pStart);
    bottom->addLayout(groups);
    grid->addLayout(bottom, 2, 0, 1, 3);
    grid->setRowStretch(0, 3);
    grid->setRowStretch(2, 2);
    grid->setColumnStretch(1, 1);
}

void CPageTrending::ConnectControls()
{
    connect(m_pAdd, &QPushButton::clicked, this, [this] { OnBnClickedButtonAdd(); });
    // Double-clicking a tree item does the same as pressing Add.
    connect(m_pTree, &QTreeWidget::itemDoubleClicked, this, [this] { OnBnClickedButtonAdd(); });
    connect(m_pRemove, &QPushButton::clicked, this, [this] { OnBnClickedButtonRemove(); });
    connect(m_pRemoveAll, &QPushButton::clicked, this, [this] { OnBnClickedButtonRemoveAll(); });
    connect(m_pReset, &QPushButton::clicked, this, [this] { OnReset(); });
    connect(m_pCursor, &QCheckBox::clicked, this, [this] { OnCursorCheck(); });
    // Each press moves the chart cursor 20 to the left or the right.
    connect(m_pCursorLeft, &QPushButton::clicked, this, [this] { OnCursorMove(-20); });
    connect(m_pCursorRight, &QPushButton::clicked, this, [this] { OnCursorMove(20); });
    connect(m_pFollow, &QCheckBox::clicked, this, [this] { OnFollow(); });
    connect(m_pProfileSave, &QPushButton::clicked, this, [this] { OnBnClickedButtonProfileSave(); });
    connect(m_pProfileLoad, &QPushButton::clicked, this, [this] { OnBnClickedButtonProfileLoad(); });
    connect(m_pRecordLoad, &QPushButton::clicked, this, [this] { OnBnClickedButtonRecordfileLoad(); });
    connect(m_pRecordToFile, &QCheckBox::clicked, this, [this] { OnRecordToFile(); });
    // The trigger page can be null when a test factory gives none, so Definition does nothing
    // then.
    connect(m_pDefinition, &QPushButton::clicked, this, [this] {
        if (m_pTrigger)
            m_pTrigger->ShowDefinition();
    });
    connect(m_pTriggerOn, &QCheckBox::clicked, this, [this] { UpdateControls(); });
    connect(m_pStart, &QPushButton::clicked, this, [this] { OnStartStop(); });
    connect(m_pDescription, &QPlainTextEdit::textChanged, this, [this] { UpdateControls(); });
    // textEdited fires only on user typing, so the names OnUpdateState sets with setText are not
    // filtered or re-checked here.
    connect(m_pRecordName, &QLineEdit::textEdited, this, [this] {
        RemoveFileNameChars(m_pRecordName);
        UpdateControls();
    });
    connect(m_pProfileName, &QLineEdit::textEdited, this, [this] {
        RemoveFileNameChars(m_pProfileName);
        UpdateControls();
    });
    // sliderMoved fires only while the user drags, not on programmatic setValue, so setting the
    // slider range does not scroll the chart.
    connect(m_pXSlider, &QSlider::sliderMoved, this, [this] { OnXSlider(m_pXSlider->GetValueFromMin()); });
    connect(m_pYSlider, &QSlider::sliderMoved, this, [this] { OnYSlider(m_pYSlider->GetValueFromMin()); });
    // Single and double clicks on a cell go to the same handler.
    connect(m_pList, &QTableWidget::cellClicked, this, [this](int row, int column) { OnListClick(row, column); });
    connect(m_pList, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) { OnListClick(row, column); });
    connect(m_pList, &QTableWidget::itemSelectionChanged, this, [this] { UpdateControls(); });
    // Only axis 0, the time axis, updates the time grid; a signal without both new bounds is
    // ignored.
    connect(m_pChart, &CTrend::XRangeChanged, this,
            [this](int axis, double, double, double *newMin, double *newMax) {
                if (axis == 0 && newMin && newMax)
                    UpdateTimeGrid(*newMin, *newMax);
            });
    connect(m_pChart, &CTrend::CursorChanged, this, [this] { OnCursorEvent(); });
    connect(m_pChart, &CTrend::ChartDrawn, this,
            [this](QPainter *painter, int left, int top, int right, int bottom) {
                OnChartDrawn(painter, left, top, right, bottom);
            });
}

void CPageTrending::OnInitDialog()
{
    // The Y range starts at 0..100.
    m_yMin = 0;
    m_yMax = 100;
    if (!m_pTrigger)
        m_pTrigger = triggerFactory() ? triggerFactory()(*this) : MakeTriggeringPage(*this);
    OnUpdateState();
    // The time window opens at the current packet time and spans m_xSpan seconds: with Now() =
    // 1000 and the default span of 30, it runs 1000..1030.
    m_xStart = Now();
    m_xEnd = m_xStart + m_xSpan;
    SetXSliderRange();
    OnLanguageChange(0, 0);
    // Set last, so OnShowWindow calls that arrive during construction stop after the base class.
    m_initialised = true;
}

bool CPageTrending::IsOnline() const
{
    IMainFrameServices *services = MainFrameServices();
    // Without main-frame services the page counts as online.
    return !services || services->IsLoginOnline();
}

std::uint8_t CPageTrending::Family() const
{
    // The main window answers WM_DEVICESTATE with the device family; only the low 8 bits are kept.
    return static_cast<std::uint8_t>(platform::sendMessage(MainWindowHandle(), WM_DEVICESTATE, 0, device_state::GetFamily));
}

int CPageTrending::Log(bool show, unsigned style, int level, const char *method, int line, const QString &text) const
{
    // The method name gets the class prefix, so "StartRun" is logged as "CPageTrending::StartRun".
    if (CLog *log = AppLog())
        return log->WriteEntry(show, style, level, QStringLiteral("CPageTrending::") + QLatin1String(method), line,
                               text);
    // Without a log no one can answer a question: it counts as No.
    return (style & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
}

void CPageTrending::Beep() const
{
    QApplication::beep();
}

platform::LResult CPageTrending::windowProc(platform::Message &message)
{
    // Messages handled here return without reaching the base class; unhandled ones and other
    // commands fall through to CPropPage::windowProc.
    switch (message.id) {
    case WM_UPDATESTATE:
        return OnUpdateState();
    case WM_LANGUAGE:
        return OnLanguageChange(message.wParam, message.lParam);
    case WM_FOCUSSTAT:
        return OnFocusStat();
    case WM_PAGEPROGRESS:
        return OnPageProgress(message.wParam, message.lParam);
    case WM_PARAMVALUE:
        return OnParamValue(message);
    case WM_TRENDSELECT:
        return OnTrendSelect(message.wParam);
    case WM_PINGHUL:
        OnPingHul(static_cast<int>(message.wParam), static_cast<int>(message.lParam));
        return 0;
    case WM_PARAMDATA:
        return OnParamData(message);
    case WM_PARAMVALUEINFO:
        OnParamUnload(message.wParam, message.lParam);
        return 0;
    case WM_ERROR:
        OnUnloadError();
        return 0;
    // Every timer message ends here with 0, but only TimerRecord does any work.
    case platform::msg::Timer:
        if (message.wParam == TimerRecord)
            OnRecordTimer();
        return 0;
    case WM_COMMAND:
        // The low 16 bits of wParam carry the control id; only the four auto-repeat range buttons
        // are handled here, since ConnectControls gives them no clicked connection.
        switch (static_cast<int>(message.wParam & 0xFFFF)) {
        case IDC_X_PLUS:
            OnXPlus();
            return 0;
        case IDC_X_MINUS:
            OnXMinus();
            return 0;
        case IDC_Y_PLUS:
            OnYPlus();
            return 0;
        case IDC_Y_MINUS:
            OnYMinus();
            return 0;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return CPropPage::windowProc(message);
}

void CPageTrending::UpdateControls()
{
    const bool running = m_pStart->isChecked();
    const bool online = IsOnline();
    const bool rows = m_pList->rowCount() > 0;
    const bool record = m_pRecordToFile->isChecked();
    // Start stays enabled while running so that it can stop the run, but it needs rows, an online
    // login and no unload or start under way.
    m_pStart->setEnabled(rows && online && !m_unloadRunning && !m_startPending);

    // The loop disables the profile and trigger groups as a whole, which also disables everything
    // inside them.
    const bool editable = !running && online;
    for (QWidget *w : {static_cast<QWidget *>(m_pTree), static_cast<QWidget *>(m_pProfileGroup),
                       static_cast<QWidget *>(m_pDescriptionLabel), static_cast<QWidget *>(m_pDescription),
                       static_cast<QWidget *>(m_pRecordToFile), static_cast<QWidget *>(m_pDefinition),
                       static_cast<QWidget *>(m_pTriggerOn), static_cast<QWidget *>(m_pTriggerGroup),
                       static_cast<QWidget *>(m_pAdd)})
        w->setEnabled(editable);

    // The From and To labels are active when stopped and either offline, where a loaded record
    // fills them, or recording to file.
    const bool recordGroup = !running && (!online || record);
    m_pFromLabel->setEnabled(recordGroup);
    m_pToLabel->setEnabled(recordGroup);
    // Disabling the record group disables all its children, so while running the per-control rules
    // below cannot re-enable anything in it.
    m_pRecordGroup->setEnabled(!running);
    // The group's children follow the group; the rules below decide each of them.
    m_pRecordToFile->setEnabled(editable);
    m_pFrom->setEnabled(false);
    m_pTo->setEnabled(false);
    m_pRecordName->setEnabled(editable && record);
    // A record can be loaded only offline and while stopped.
    m_pRecordLoad->setEnabled(!running && !online);

    m_pProfileName->setEnabled(editable);
    m_pProfileLoad->setEnabled(editable);
    // Save also needs a profile name and at least one parameter row.
    m_pProfileSave->setEnabled(editable && !m_pProfileName->text().isEmpty() && rows);

    const bool selected = !m_pList->selectionModel()->selectedRows().isEmpty();
    m_pRemove->setEnabled(editable && selected);
    m_pRemoveAll->setEnabled(editable && rows);
}

platform::LResult CPageTrending::OnUpdateState()
{
    try {
        IMainFrameServices *services = MainFrameServices();
        const bool offlineStart = services && services->IsOfflineStart();
        // A page that already has a parameter tree and a ready chart keeps its setup, unless the
        // frame reports an offline start.
        if (m_pTree->Root() && m_pTree->Root()->childCount() > 0 && m_chartReady && !offlineStart)
            return 0;
        m_pFollow->setEnabled(true);
        // Follow is available online only; going offline also unchecks it.
        if (!IsOnline()) {
            m_pFollow->setChecked(false);
            m_pFollow->setEnabled(false);
        }
        // Clearing both flags lets UpdateControls enable Start again after a state change.
        m_startPending = false;
        m_unloadRunning = false;
        SetColumnRoles();
        m_pStart->setChecked(false);
        SetStartCaption();
        InitChart();
        ResetYSlider();
        // A typed record name survives offline; online, or when the field is empty, both names are
        // reset to the generated record file name.
        if (m_pRecordName->text().isEmpty() || IsOnline()) {
            const QString name = GetRecordFileName(PageTrending);
            m_pRecordName->setText(name);
            m_pProfileName->setText(name);
        }
        UpdateControls();
    } catch (const std::exception &) {
        // Any std::exception aborts the update part-way and is answered with -1.
        return -1;
    }
    return 0;
}

platform::LResult CPageTrending::OnLanguageChange(platform::WParam wParam, platform::LParam mode)
{
    try {
        m_pChart->SetLanguage(QStringLiteral("id") + TranslateText(kLanguageId));
        m_pChart->SetAxisTitle(0, TranslateText(kReferentialScale));
        CPropPage::OnLanguage(wParam, mode);
        platform::sendToChildren(handle(), WM_LANGUAGE, wParam, mode);
        for (QGroupBox *group : {m_pProfileGroup, m_pRecordGroup, m_pTriggerGroup}) {
            // The source text is saved on the first pass, so every later language translates the
            // source again rather than a translation: a title "Record file" is kept and translated
            // anew each time.
            if (!group->property("untranslated").isValid())
                group->setProperty("untranslated", group->title());
            group->setTitle(TranslateString(group->property("untranslated").toString()));
        }
        for (QCheckBox *box : {m_pCursor, m_pFollow, m_pRecordToFile, m_pTriggerOn}) {
            if (!box->property("untranslated").isValid())
                box->setProperty("untranslated", box->text());
            box->setText(TranslateString(box->property("untranslated").toString()));
        }
        SetStartCaption();
        if (m_pTrigger)
            platform::sendMessage(m_pTrigger->Window(), WM_LANGUAGE, wParam, mode);
        // A root without parameters was built before there was a device.
        if (m_pTree->Root() && m_pTree->Root()->childCount() > 0) {
            m_pTree->RefreshTexts();
            SetListColumnTitles();
            RefreshListValues(ColName, ColValue, m_pList, false);
            ApplyListToChart();
        } else {
            RebuildTree();
        }
    } catch (const std::exception &) {
        // Failures are only logged; the message is still answered with 0.
        if (CLog *log = AppLog())
            log->WriteResEntry(false, 0, 1, QStringLiteral("CPageTrending::OnLanguage"), __LINE__,
                               kSendToDescendantsFailed, QString());
    }
    return 0;
}

platform::LResult CPageTrending::OnFocusStat()
{
    // Ends the navigation lock and the wait text that OnShowWindow started while the operation
    // mode was read.
    m_frame.LockNavigation(false, PageIndex);
    m_frame.ShowWait(QString(), false);
    UpdateControls();
    return 0;
}

platform::LResult CPageTrending::OnPageProgress(platform::WParam textId, platform::LParam number)
{
    QString text = TranslateText(static_cast<unsigned>(textId));
    // A nonzero number makes the translated text a printf format for it, so "step %d" with 5 shows
    // "step 5"; with 0 the text is shown unchanged.
    if (number != 0)
        text = QString::asprintf(text.toLocal8Bit().constData(), static_cast<int>(number));
    m_frame.ShowWait(text, true);
    return 0;
}

void CPageTrending::OnShowWindow(bool show)
{
    CPropPage::OnShowWindow(show);
    // Before OnInitDialog ends, only the base class sees the show or hide.
    if (!m_initialised)
        return;
    const std::uint8_t family = Family();
    if (!show) {
        m_visible = false;
        // On hiding, the Vut family's password counter is reset through the frame's broker, if
        // there is one.
        if (family == device_state::FamilyVut)
            if (CErrorHandler *broker = m_frame.Broker())
                broker->SetPwdCounter(0);
        return;
    }
    m_visible = true;
    // Reads are asked for only when the main window reports the device ready (answer 1) and the
    // frame has an automat.
    const bool ready = platform::sendMessage(MainWindowHandle(), WM_DEVICESTATE, 0, device_state::IsReady) == 1;
    const std::shared_ptr<CAutomat> automat = FrameAutomat();
    if (ready && automat) {
        if (family == device_state::FamilyQen || family == device_state::FamilyQen78
            || family == device_state::FamilyQad) {
            const std::uint8_t phase = m_frame.CurrentPhase();
            // The phase parameter is read only at phase 0, or at phase 255 on the Qad family.
            if (phase == 0 || (phase == 255 && family == device_state::FamilyQad))
                automat->GetParamValue(MainWindowHandle(), WM_TESTPHASE, kPhaseParameter, ~kPhaseParameter, 0, ~0);
        } else {
            m_frame.LockNavigation(true, PageIndex);
            m_frame.ShowWait(TranslateString(QStringLiteral("reading operation mode ...")), true);
            // A negative answer means no WM_FOCUSSTAT reply will come, so the lock is ended here
            // at once.
            if (automat->GetCouplStatusFocus(handle(), WM_FOCUSSTAT, 0) < 0)
                OnFocusStat();
        }
    }
    // A run left checked while offline loses its record and unload files, its rows and its Start
    // check, and the start/stop handler then runs with Start unchecked.
    if (m_pStart->isChecked() && !IsOnline()) {
        if (m_pRecordToFile->isChecked()) {
            m_pRecordToFile->setChecked(false);
            const QString path = RecordFile();
            RemoveIfExists(path);
            RemoveIfExists(GetUnloadFilePath(path));
        }
        m_pStart->setChecked(false);
        RemoveAllRows();
        OnStartStop();
    }
    // Offline with no rows, the page opens the record load straight away.
    if (m_pList->rowCount() == 0 && !IsOnline())
        OnBnClickedButtonRecordfileLoad();
    if (family == device_state::FamilyVut)
        if (CErrorHandler *broker = m_frame.Broker())
            broker->SetPwdCounter(m_running ? 1 : 0);
}

void CPageTrending::hideEvent(QHideEvent *event)
{
    // Leaving the page takes the cursor away.
    if (m_pCursor->isChecked()) {
        // Unchecking goes through OnCursorCheck so the chart drops its cursor as if the user had
        // clicked.
        m_pCursor->setChecked(false);
        OnCursorCheck();
    }
    CPropPage::hideEvent(event);
}

bool CPageTrending::eventFilter(QObject *watched, QEvent *event)
{
    // Only viewport resizes matter: the viewport's width is the one the columns must fill.
    if (event->type() == QEvent::Resize && watched == m_pList->viewport())
        SetListColumnWidths();
    return CPropPage::eventFilter(watched, event);
}

void CPageTrending::ClearParamLists()
{
    // Rows go before the tree, while the tree they came from still exists.
    RemoveAllRows();
    m_pTree->DeleteAll();
}

bool CPageTrending::IsTrendRunning() const
{
    return m_pStart->isChecked();
}

bool CPageTrending::IsRecordToFile() const
{
    return m_pRecordToFile->isChecked();
}

bool CPageTrending::IsTriggerOn() const
{
    return m_pTriggerOn->isChecked();
}

void CPageTrending::SetStartCaption()
{
    // The caption follows the checked state and is translated again on each call, which is why a
    // language change calls this.
    m_pStart->setText(TranslateString(m_pStart->isChecked() ? QStringLiteral("S&top") : QStringLiteral("S&tart")));
}
