// The change-parameter page: its controls, the list and how parameters come into it and leave
// it, the reading of their values, activation, the program's broadcasts and the enable rules.
#include "pages/params/page_change_parameter.h"

#include "device/automat.h"
#include "device/device_state.h"
#include "foundation/ansi_text.h"
#include "foundation/log.h"
#include "foundation/message_box_style.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "pages/params/main_frame_params.h"
#include "pages/params/param_page_frame.h"
#include "ui/auto_repeat_button.h"
#include "ui/butt.h"
#include "ui/list_ctrl_cb.h"
#include "ui/slider.h"
#include "ui/stat.h"
#include "ui/tree_ctrl_in.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <exception>

namespace {

// Resource id logged when the language broadcast to the child windows throws.
constexpr std::uint16_t kSendToDescendantsFailed = 65010;
// Parameter number asked for on activation of a Qen or Qad device. It is passed together with its
// bitwise complement.
constexpr int kPhaseParameter = 962;
// A Qen unit in this phase is not asked for its phase on activation.
constexpr std::uint8_t kQenPhaseNoCheck = 100;
// Passed to GetCouplStatusFocus when the operation mode of a Vut device is read.
constexpr unsigned kFocusAll = 3;
// Reference handed to GetParaNrRef to find which parameter number holds a Vut device's name.
constexpr int kRefDeviceName = 50;

// A read that did not start: the page goes on with the next one.
platform::MessageId readNotStarted()
{
    // Registered on the first call only, so the id posted by InsertItems is the same one
    // windowProc compares against.
    static const platform::MessageId id = platform::registerMessage("CPageChangeParameter.ReadNotStarted");
    return id;
}

} // namespace

// frame may be null, in which case Frame() falls back to the program's frame. The controls must
// exist before OnInitDialog, which uses them.
CPageChangeParameter::CPageChangeParameter(QWidget *parent, platform::WindowHandle parentWindow,
                                           IParamPageFrame *frame)
    : CPropPage(IDD, parent, parentWindow)
    , m_pFrameOverride(frame)
{
    setWindowTitle(QStringLiteral("Parameters"));
    CreateControls();
    OnInitDialog();
}

CPageChangeParameter::~CPageChangeParameter()
{
    // The list's rows point at the tree's items.
    if (m_pList)
        m_pList->setRowCount(0);
    if (m_pTree)
        m_pTree->DeleteAll();
}

// Builds the page from left to right: the tree, a column of move buttons, the selected-parameter
// list, and a grid of value controls (limits, plus/minus, slider, reset, save, refresh).
void CPageChangeParameter::CreateControls()
{
    const platform::WindowHandle me = handle();
    m_pParameterLabel = new CStat(this, me, IDC_PARAMETER_LABEL, QStringLiteral("Parameter:"));
    m_pDetailLabel = new CStat(this, me, IDC_DETAIL_LABEL, QStringLiteral("Detail:"));
    m_pTree = new CTreeCtrlIn(this, IDC_TREE);
    m_pList = new CListCtrlCB(this, me, IDC_LIST);
    m_pSlider = new CSlider(this, IDC_SLIDER);
    m_pPlus = new CAutoRepeatButton(this, me, IDC_PLUS, QStringLiteral("+"));
    m_pMinus = new CAutoRepeatButton(this, me, IDC_MINUS, QStringLiteral("-"));
    m_pReset = new CButt(this, me, IDC_RESET, QStringLiteral("&Reset"));
    m_pSave = new CButt(this, me, IDC_SAVE, QStringLiteral("&Save"));
    m_pRefresh = new CButt(this, me, IDC_REFRESH, QStringLiteral("Re&fresh"));
    m_pAdd = new CButt(this, me, IDC_ADD, QStringLiteral(">"));
    m_pDel = new CButt(this, me, IDC_DEL, QStringLiteral("<"));
    m_pRemAll = new CButt(this, me, IDC_REMALL, QStringLiteral("<<"));
    m_pMaxText = new CStat(this, me, IDC_MAX_TEXT);
    m_pMinText = new CStat(this, me, IDC_MIN_TEXT);
    m_pMaxText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pMinText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto *moves = new QVBoxLayout;
    moves->addStretch();
    for (CButt *button : {m_pAdd, m_pDel, m_pRemAll}) {
        button->setMaximumWidth(40);
        moves->addWidget(button);
    }
    moves->addStretch();

    auto *values = new QGridLayout;
    values->addWidget(m_pMaxText, 0, 0);
    values->addWidget(m_pPlus, 0, 1);
    values->addWidget(m_pSlider, 1, 1, Qt::AlignHCenter);
    values->addWidget(m_pMinText, 2, 0);
    values->addWidget(m_pMinus, 2, 1);
    values->addWidget(m_pReset, 3, 0, 1, 2);
    values->addWidget(m_pSave, 4, 0, 1, 2);
    values->addWidget(m_pRefresh, 5, 0, 1, 2);
    values->setRowStretch(1, 1);

    auto *layout = new QGridLayout(this);
    layout->addWidget(m_pParameterLabel, 0, 0);
    layout->addWidget(m_pDetailLabel, 0, 2);
    layout->addWidget(m_pTree, 1, 0);
    layout->addLayout(moves, 1, 1);
    layout->addWidget(m_pList, 1, 2);
    layout->addLayout(values, 1, 3);
    layout->setColumnStretch(0, 2);
    layout->setColumnStretch(2, 3);

    connect(m_pAdd, &QPushButton::clicked, this, [this] { OnBnClickedBtAdd(); });
    connect(m_pDel, &QPushButton::clicked, this, [this] { OnBnClickedBtDel(); });
    connect(m_pRemAll, &QPushButton::clicked, this, [this] { OnBnClickedBtRemall(); });
    connect(m_pRefresh, &QPushButton::clicked, this, [this] { OnBnClickedCbtnRefresh(); });
    connect(m_pSave, &QPushButton::clicked, this, [this] { OnBnClickedCbtnSave(); });
    connect(m_pReset, &QPushButton::clicked, this, [this] { OnBnClickedCbtnReset(); });
    connect(m_pTree, &QTreeWidget::itemDoubleClicked, this, [this] { OnBnClickedBtAdd(); });
    connect(m_pSlider, &QSlider::actionTriggered, this, [this] {
        // The position the action leads to is set after this signal.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The slider is snapped to a valid step first, so the requested cell receives a
                // value it can really take.
                m_pSlider->SnapToValid(true);
                UpdateCellFromSlider();
            },
            Qt::QueuedConnection);
    });
    // The list and its viewport are filtered so that key presses, right clicks and viewport
    // resizes reach eventFilter.
    m_pList->installEventFilter(this);
    m_pList->viewport()->installEventFilter(this);
}

void CPageChangeParameter::OnInitDialog()
{
    m_pList->SetInfoColumn(ColumnName);
    // Starts the slider with an empty range, since no value is chosen yet.
    m_pSlider->SetRange(0, 0, 0, -1);
    // Fills the tree and sets up the list through the same path a later language change takes.
    OnLanguageChange(0, 0);
    EnableControls(true);
    // The value group is disabled after EnableControls, which may have enabled parts of it.
    for (QWidget *control : std::initializer_list<QWidget *>{m_pSlider, m_pPlus, m_pMinus, m_pSave, m_pReset})
        control->setEnabled(false);
}

IParamPageFrame *CPageChangeParameter::Frame()
{
    return m_pFrameOverride ? m_pFrameOverride : ProgramParamPageFrame();
}

std::shared_ptr<CAutomat> CPageChangeParameter::Automat()
{
    IParamPageFrame *frame = Frame();
    return frame ? frame->Automat() : nullptr;
}

// Asks the frame window with WM_DEVICESTATE and keeps only the low byte of the reply; a reply of
// 0x0103 gives 3. Returns -1 without a frame.
int CPageChangeParameter::Family()
{
    IParamPageFrame *frame = Frame();
    if (!frame)
        return -1;
    return static_cast<int>(
        platform::sendMessage(frame->Handle(), WM_DEVICESTATE, 0, device_state::GetFamily) & 0xFF);
}

int CPageChangeParameter::AutomatCode()
{
    const std::shared_ptr<CAutomat> automat = Automat();
    return automat ? automat->m_Ident.cAutomatType : -1;
}

// Only a reply of exactly 1 counts as ready.
bool CPageChangeParameter::IsDeviceReady()
{
    IParamPageFrame *frame = Frame();
    return frame && platform::sendMessage(frame->Handle(), WM_DEVICESTATE, 0, device_state::IsReady) == 1;
}

// Prefixes the method with the class name. The return value is the log's answer, which callers
// compare with IDYES for MB_YESNO questions. Without a log it returns 0, so such a question counts
// as not answered yes.
int CPageChangeParameter::Log(bool show, unsigned style, int level, const char *method, int line, const QString &text)
{
    CLog *log = AppLog();
    if (!log)
        return 0;
    return log->WriteEntry(show, style, level, QStringLiteral("CPageChangeParameter::") + QLatin1String(method), line,
                           text);
}

// Each row's item data holds the tree item the row was made from. The record comes from that item,
// and only rows of this page's own list are looked up.
tTreeItemData *CPageChangeParameter::GetParamInfo(int row, QAbstractItemView *list)
{
    if (list != m_pList || row < 0 || row >= m_pList->rowCount())
        return nullptr;
    auto *item = reinterpret_cast<QTreeWidgetItem *>(m_pList->GetItemData(row));
    return item ? CTreeCtrlIn::GetItemData(item) : nullptr;
}

QAbstractItemView *CPageChangeParameter::GetMainList()
{
    return m_pList;
}

// The actual column maps to nValue and the requested column to nFirstValue. Any other column, or a
// null record, gives NoValue.
int CPageChangeParameter::GetColumnValue(int column, tTreeItemData *record)
{
    if (!record)
        return NoValue;
    if (column == ColumnActual)
        return record->nValue;
    if (column == ColumnRequested)
        return record->nFirstValue;
    return NoValue;
}

platform::LResult CPageChangeParameter::windowProc(platform::Message &message)
{
    switch (message.id) {
    case WM_PARAMVALUE:
        return OnParamValue(message);
    case WM_PARAMUPDATE:
        return OnParamUpdate(message);
    case WM_ERROR:
        return OnError(message.wParam, message.lParam);
    case WM_ALLPGLNG:
        return OnAllPagesRead();
    case WM_FIRSTINIT:
        return OnFirstInit(message);
    case WM_FOCUSSTAT:
        return OnFocusStat();
    case WM_UPDATESTATE:
        return OnUpdateState();
    case WM_PARAMINFOPAGE:
        return OnParamInfoPage(message.wParam);
    case WM_ACTFUELCHNG:
        SelectRow(-1);
        return 0;
    case WM_LANGUAGE:
        return OnLanguageChange(message.wParam, message.lParam);
    case WM_TIMER:
        OnTimer(message.wParam);
        return 0;
    case WM_COMMAND:
        if (message.wParam == IDC_PLUS)
            OnBnClickedPlus();
        else if (message.wParam == IDC_MINUS)
            OnBnClickedMinus();
        return 0;
    case WM_TRENDSELECT:
        // A click in the list.
        if (m_bReady)
            SelectRow(0);
        return 0;
    default:
        // A registered message id is not a compile-time constant, so it is checked here rather
        // than as a case label.
        if (message.id == readNotStarted()) {
            ContinueReading();
            return 0;
        }
        return CPropPage::windowProc(message);
    }
}

bool CPageChangeParameter::eventFilter(QObject *watched, QEvent *event)
{
    // Events are passed on to the base handler afterwards. The list therefore still moves its own
    // selection for Up and Down, while Delete is consumed.
    if (watched == m_pList && event->type() == QEvent::KeyPress) {
        // The list moves its own selection after the page has set up the row it moves to.
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Up:
            SelectRow(1);
            break;
        case Qt::Key_Down:
            SelectRow(2);
            break;
        case Qt::Key_Delete:
            OnBnClickedBtDel();
            return true;
        default:
            break;
        }
    } else if (watched == m_pList->viewport() && event->type() == QEvent::MouseButtonPress
               && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        // The row under the cursor is selected first, so the page's handling sees the clicked row.
        m_pList->selectRow(m_pList->rowAt(static_cast<QMouseEvent *>(event)->position().toPoint().y()));
        SelectRow(0);
    } else if (watched == m_pList->viewport() && event->type() == QEvent::Resize) {
        // The viewport's own size: it also narrows when the vertical scroll bar comes, which
        // would push the last column out of sight and scroll the names off their first letters.
        SetColumnWidths();
    }
    return CPropPage::eventFilter(watched, event);
}

// Example: at a width of 800 with a requested-column title hint of 80, actual gets 150, name gets
// min(500, 800 - 150 - 80) = 500 and requested gets 150. At a width of 300, actual gets 56, name
// gets min(187, 164) = 164 and requested gets 80.
void CPageChangeParameter::SetColumnWidths()
{
    const int width = m_pList->viewport()->width();
    const int actual = static_cast<int>(width * 0.1875);
    // The requested value takes the rest, at least its title's width, and the name gives way:
    // a last column wider than the rest scrolls the list sideways when its cell is chosen.
    const int title = m_pList->horizontalHeader()->sectionSizeHint(ColumnRequested);
    const int name = std::max(0, std::min(static_cast<int>(width * 0.625), width - actual - title));
    m_pList->setColumnWidth(ColumnName, name);
    m_pList->setColumnWidth(ColumnActual, actual);
    m_pList->setColumnWidth(ColumnRequested, std::max(0, width - name - actual));
}

void CPageChangeParameter::InitList()
{
    // The cell selection is dropped before the rows it could point at disappear.
    SelectCell(-1, -1);
    m_pList->setUpdatesEnabled(false);
    m_pList->clear();
    m_pList->setRowCount(0);
    ResetCellStates();
    m_pList->setColumnCount(3);
    m_pList->setHorizontalHeaderLabels({TranslateString(QStringLiteral("Parameter")),
                                        TranslateString(QStringLiteral("Act. value")),
                                        TranslateString(QStringLiteral("Req. value"))});
    SetColumnWidths();
    m_pList->setUpdatesEnabled(true);
}

QString CPageChangeParameter::ValueText(const tTreeItemData &record, int value, const QByteArray &raw) const
{
    QString text;
    // The final true is passed on to FormatCellValue together with the record that decides the
    // value's format.
    FormatCellValue(value, raw, &record, &text, true);
    return text;
}

void CPageChangeParameter::ShowRow(int row, const tTreeItemData &record)
{
    m_pList->SetItemText(row, ColumnName,
                         GetParamText(static_cast<unsigned>(record.nParNr), record.nParIdx, record.cIndexElement != 0,
                                      true, true, true));
    m_pList->SetItemText(row, ColumnActual, ValueText(record, record.nValue, record.sRawValue));
    m_pList->SetItemText(row, ColumnRequested,
                         record.cReadOnly == 1 ? QString()
                                               : ValueText(record, record.nFirstValue, record.sFirstRawValue));
}

// Broadcasts the language to the child windows, then either builds the tree anew or re-translates
// the existing tree, headers and rows. An exception is only logged, and the message always returns
// 0.
platform::LResult CPageChangeParameter::OnLanguageChange(platform::WParam wParam, platform::LParam mode)
{
    const char *method = "OnLanguage";
    Log(false, 0, 4, method, __LINE__, QStringLiteral("Message inside ChangeParameter"));
    try {
        platform::sendToDescendants(handle(), WM_LANGUAGE, wParam, mode);
        // A tree of another device object (or of none, filled before the login) is built anew.
        OnUpdateState();
        if (m_pTree->topLevelItemCount() == 0) {
            m_pTree->Fill(false);
            // The device object behind the filled tree is remembered so OnUpdateState can tell
            // when it changes.
            m_TreeAutomat = Automat();
            m_bTreeFilled = true;
            InitList();
        } else {
            m_pTree->RefreshTexts();
            m_pList->setUpdatesEnabled(false);
            m_pList->setHorizontalHeaderLabels({TranslateString(QStringLiteral("Parameter")),
                                                TranslateString(QStringLiteral("Act. value")),
                                                TranslateString(QStringLiteral("Req. value"))});
            m_pList->setUpdatesEnabled(true);
            for (int row = 0; row < m_pList->rowCount(); ++row) {
                if (const tTreeItemData *record = GetParamInfo(row, m_pList))
                    ShowRow(row, *record);
            }
        }
    } catch (const std::exception &) {
        if (CLog *log = AppLog())
            log->WriteResEntry(false, 0, 1, QStringLiteral("CPageChangeParameter::OnLanguage"), __LINE__,
                               kSendToDescendantsFailed, QString());
    }
    return 0;
}

void CPageChangeParameter::OnBnClickedBtAdd()
{
    // The checked items, starting from the current one, are collected. FlushSelection returns true
    // when it has started reading them, and until ContinueReading ends the run, Remove All stays
    // off.
    m_pTree->AddCheckedItems(this, m_pTree->currentItem(), true, true);
    if (m_pTree->FlushSelection(this)) {
        m_bReading = true;
        EnableRemoveAll(false);
    }
}

void CPageChangeParameter::InsertItems(int number, int index)
{
    // The row being read is highlighted; -1 clears the highlight when the parameter is not listed.
    const int row = FindListRow(number, index, m_pList);
    m_pList->SetHighlightRow(row);
    if (row >= 0)
        m_pList->SetItemText(row, ColumnActual, m_pList->GetItemText(row, ColumnActual));
    const std::shared_ptr<CAutomat> automat = Automat();
    // The name a Vut device shows is the value of one of its parameters.
    if (automat && row >= 0 && automat->m_Ident.cAutomatType == device_state::AutomatCode(device_state::FamilyVut)
        && number == automat->GetParaNrRef(kRefDeviceName))
        automat->m_Ident.sAutomatName = WideToAnsi(m_pList->GetItemText(row, ColumnActual));
    IParamPageFrame *frame = Frame();
    // When the value cannot be asked for, the read-not-started message is posted. The next read
    // then starts from the message loop after this call returns, instead of inside it.
    if (!frame || !frame->GetParamValue(handle(), number, index)) {
        Log(false, 0, 1, "InsertItems", __LINE__,
            QStringLiteral("The value of %1[%2] could not be asked for.").arg(number).arg(index));
        platform::postMessage(handle(), readNotStarted());
    }
}

// Takes ownership of the value in the payload. The parameter's info comes from the frame, and the
// tree is told whether the parameter is already listed. ContinueReading runs whether a value came
// or not, so one lost value does not stall the reading.
platform::LResult CPageChangeParameter::OnParamValue(platform::Message &message)
{
    m_pList->SetHighlightRow(-1);
    const std::unique_ptr<CParamData> data = message.payload.take<CParamData>();
    // A value that did not come is skipped: the next one is read all the same.
    if (data) {
        CParamInfo info;
        if (IParamPageFrame *frame = Frame())
            frame->GetParamInfo(data->nParNr, &info, data->nParIdx);
        const bool listed = FindListRow(data->nParNr, data->nParIdx, m_pList) >= 0;
        tTreeItemData *record = nullptr;
        if (QTreeWidgetItem *item = m_pTree->GetParamValue(&record, &info, data.get(), !listed)) {
            m_pTree->AddCheckedItems(this, item, false, false);
            InsertItem(item, record);
        }
    }
    ContinueReading();
    return 1;
}

void CPageChangeParameter::ContinueReading()
{
    m_pList->SetHighlightRow(-1);
    // Reading ends once the tree has no collected parameters left; then the remove buttons come
    // back and the row handling is rerun. FlushSelection still runs on every call to start the
    // next read, if any remain.
    if (m_bReading && m_pTree->CollectedCount() == 0) {
        m_bReading = false;
        EnableRemoveAll(true);
        EnableRemove(true);
        SelectRow(0);
    }
    m_pTree->FlushSelection(this);
}

// A parameter not yet listed is appended with its tree item as row data, and the first row added
// gets selection and focus. For a listed one, the item and name are renewed and the actual value
// is rewritten. The requested value is left alone while the user's change (Changed or
// ChangedBefore) is pending.
void CPageChangeParameter::InsertItem(QTreeWidgetItem *item, tTreeItemData *record)
{
    if (!Frame() || !item || !record)
        return;
    int row = FindListRow(record->nParNr, record->nParIdx, m_pList);
    if (row < 0) {
        row = m_pList->rowCount();
        m_pList->insertRow(row);
        m_pList->SetItemData(row, reinterpret_cast<quintptr>(item));
        ShowRow(row, *record);
        if (row == 0) {
            m_pList->selectRow(0);
            m_pList->setFocus();
        }
        return;
    }
    m_pList->SetItemData(row, reinterpret_cast<quintptr>(item));
    m_pList->SetItemText(row, ColumnName,
                         GetParamText(static_cast<unsigned>(record->nParNr), record->nParIdx,
                                      record->cIndexElement != 0, true, true, true));
    const int state = GetBaseState(GetCellState(row, ColumnRequested));
    if (state != Changed && state != ChangedBefore) {
        // An empty requested cell is seeded from the fresh reading, and the record's first value
        // is reset to it as well.
        if (m_pList->GetItemText(row, ColumnRequested).isEmpty()) {
            record->nFirstValue = record->nValue;
            record->sFirstRawValue = record->sRawValue;
            if (record->cReadOnly != 1)
                m_pList->SetItemText(row, ColumnRequested, ValueText(*record, record->nValue, record->sRawValue));
        }
        // The result of the last save goes with the new reading.
        if (state == Written || state == Failed)
            SetCellState(row, ColumnRequested, GetCellState(row, ColumnRequested) >= 10 ? -3 : -2);
    }
    m_pList->SetItemText(row, ColumnActual, ValueText(*record, record->nValue, record->sRawValue));
    EnableRemoveAll(true);
    // Frame() was checked for null at the top of the method.
    m_pRefresh->setEnabled(Frame()->IsLoginOnline());
}

void CPageChangeParameter::OnBnClickedBtDel()
{
    if (!Frame())
        return;
    const char *method = "OnBnClickedBtDel";
    QList<int> selected;
    for (const QModelIndex &index : m_pList->selectionModel()->selectedRows())
        selected.append(index.row());
    std::sort(selected.begin(), selected.end());
    // Walks the selected rows from the top down. A changed row marks the delete for a
    // confirmation. A first-init row met before any changed row ends the delete without removing
    // anything.
    bool changed = false;
    for (const int row : selected) {
        const int state = GetBaseState(GetCellState(row, ColumnRequested));
        if (state == Changed || state == ChangedBefore) {
            changed = true;
            continue;
        }
        const tTreeItemData *record = GetParamInfo(row, m_pList);
        if (!changed && record && IsFirstInit(record->nParNr, record->nParIdx))
            return;
    }
    if (changed
        && Log(true, MB_YESNO, 1, method, __LINE__, QStringLiteral("You are removing some changed values. Continue?"))
               != IDYES)
        return;

    SelectCell(-1, -1);
    int last = -1;
    // Removes the topmost selected row each time and reads the selection again, because every
    // removal shifts the rows below it. Example: with rows 2 and 5 selected, row 2 goes, row 5
    // becomes row 4, row 4 goes, and last is 4.
    for (;;) {
        const QModelIndexList rows = m_pList->selectionModel()->selectedRows();
        if (rows.isEmpty())
            break;
        int row = rows.first().row();
        for (const QModelIndex &index : rows)
            row = std::min(row, index.row());
        if (auto *item = reinterpret_cast<QTreeWidgetItem *>(m_pList->GetItemData(row)))
            m_pTree->SetItemCheck(item, 0);
        m_pList->removeRow(row);
        DeleteRowCellStates(row);
        last = row;
    }
    if (last >= 0 && m_pList->rowCount() > 0) {
        // The selection goes to the row that moved into the last removed position, or to the new
        // last row when that position is now past the end.
        const int next = std::min(last, m_pList->rowCount() - 1);
        m_pList->selectRow(next);
        m_pList->setCurrentCell(next, ColumnName);
        m_pList->setFocus();
    }
    EnableRemove(true);
    EnableRemoveAll(true);
    SelectRow(0);
    // Save stays on only while some row still holds an unsaved change.
    m_pSave->setEnabled(HasChangedCell() && FindChangedRow() >= 0);
}

void CPageChangeParameter::OnBnClickedBtRemall()
{
    // First-init parameters stay listed until they are written.
    if (!Frame() || HasFirstInit())
        return;
    if (FindChangedRow() >= 0
        && Log(true, MB_YESNO, 1, "OnBnClickedBtRemall", __LINE__,
               QStringLiteral("You are removing some changed values. Continue?"))
               != IDYES)
        return;
    if (m_pList->rowCount() > 0) {
        SelectCell(-1, -1);
        m_pList->setUpdatesEnabled(false);
        m_pList->setRowCount(0);
        ResetCellStates();
        // SetCheckRecursive is called with no item, which is how the tree's checks are cleared
        // here.
        m_pTree->SetCheckRecursive(nullptr, false);
        m_pList->setUpdatesEnabled(true);
    }
    EnableRemove(true);
    EnableRemoveAll(true);
    EnableSliderGroup(true);
    SelectRow(0);
    m_pSave->setEnabled(false);
}

void CPageChangeParameter::OnBnClickedCbtnRefresh()
{
    if (!Frame())
        return;
    Log(false, 0, 2, "OnBnClickedCbtnRefresh", __LINE__, QStringLiteral("PageChangeParameter::OnButtonRefresh fired."));
    Refresh();
}

// Collects every listed parameter in the tree and lets FlushSelection start reading them. While
// they are read, Save, Remove and Remove All stay off.
void CPageChangeParameter::Refresh()
{
    m_pSave->setEnabled(false);
    m_pTree->ClearSelection();
    for (int row = 0; row < m_pList->rowCount(); ++row) {
        if (const tTreeItemData *record = GetParamInfo(row, m_pList))
            m_pTree->Collect(record->nParNr, record->nParIdx);
    }
    if (m_pTree->CollectedCount() > 0) {
        m_bReading = true;
        EnableRemoveAll(false);
        m_pDel->setEnabled(false);
    }
    m_pTree->FlushSelection(this);
}

void CPageChangeParameter::OnShowWindow(bool show)
{
    CPropPage::OnShowWindow(show);
    if (!show)
        return;
    const char *method = "OnShowWindow";
    Log(false, 0, 3, method, __LINE__, QStringLiteral("CPageChangeParameter activated ..."));
    IParamPageFrame *frame = Frame();
    if (!frame || !IsDeviceReady()) {
        Log(false, 0, 3, method, __LINE__, QStringLiteral("CPageChangeParameter: Offline detected"));
        EnableControls(true);
        return;
    }
    // Qen, Qen78 and Qad units get controls at once and may be asked for their phase. Any other
    // family is handled as a Vut unit: navigation is locked and a wait is shown until OnFocusStat
    // runs.
    const int family = Family();
    const std::shared_ptr<CAutomat> automat = frame->Automat();
    if (family == device_state::FamilyQen || family == device_state::FamilyQen78
        || family == device_state::FamilyQad) {
        Log(false, 0, 3, method, __LINE__, QStringLiteral("CPageChangeParameter: Qen detected"));
        EnableControls(true);
        frame->EnableLoginMenu(true);
        const std::uint8_t phase = frame->CurrentPhase();
        // A Qad unit is asked only in phase 0 or 255, another Qen unit in any phase but
        // kQenPhaseNoCheck. So a Qen unit in phase 100 is not asked, while a Qad unit in phase 0
        // is.
        const bool ask = family == device_state::FamilyQad ? (phase == 0 || phase == 255) : phase != kQenPhaseNoCheck;
        if (automat && ask)
            automat->GetParamValue(frame->Handle(), WM_TESTPHASE, kPhaseParameter, ~kPhaseParameter, 0, ~0);
    } else {
        Log(false, 0, 3, method, __LINE__, QStringLiteral("CPageChangeParameter: Vut detected"));
        m_bReady = false;
        frame->LockNavigation(true, PageIndex);
        frame->EnableLoginMenu(false);
        EnableControls(false);
        frame->ShowWait(TranslateString(QStringLiteral("reading operation mode ...")), true);
        // Without the read the page would wait for ever: it goes on as if the state had come.
        if (!automat || automat->GetCouplStatusFocus(handle(), WM_FOCUSSTAT, kFocusAll) != 0) {
            Log(false, 0, 1, method, __LINE__, QStringLiteral("The operation mode could not be read."));
            OnFocusStat();
        }
    }
    // m_bSkipRefresh skips exactly one refresh and is then cleared. OnFocusStat honours it the
    // same way.
    if (!m_bReading && m_pRefresh->isEnabled()) {
        if (m_bSkipRefresh)
            m_bSkipRefresh = false;
        else
            Refresh();
    }
}

// Ends the Vut wait started in OnShowWindow: it tells the frame the focus changed, unlocks
// navigation and hides the wait. It then refreshes the values and marks the page ready.
platform::LResult CPageChangeParameter::OnFocusStat()
{
    Log(false, 0, 3, "OnFocusStat", __LINE__, QStringLiteral("CPageChangeParameter::OnFocusStat: entered"));
    if (IParamPageFrame *frame = Frame()) {
        platform::sendMessage(frame->Handle(), WM_FOCUSCHANGED, 0, 0);
        frame->EnableLoginMenu(true);
        frame->LockNavigation(false, 0);
        frame->ShowWait(QString(), false);
    }
    if (m_bSkipRefresh)
        m_bSkipRefresh = false;
    else
        Refresh();
    SelectRow(-1);
    // While first-init parameters are pending, the controls are left as they are.
    if (!HasFirstInit())
        EnableControls(true);
    m_bReady = true;
    return 0;
}

platform::LResult CPageChangeParameter::OnUpdateState()
{
    // Only a tree of another device object goes: a login to the same device keeps the list.
    if (!m_bTreeFilled || m_TreeAutomat.lock() == Automat())
        return 0;
    SelectCell(-1, -1);
    m_pList->setRowCount(0);
    m_pTree->DeleteAll();
    m_bTreeFilled = false;
    m_TreeAutomat.reset();
    ResetCellStates();
    // Pending writes and first-init entries belong to the old device and are dropped together with
    // its tree.
    m_aPending.clear();
    m_nPendingCount = 0;
    m_bInFlight = false;
    m_pFirstInit.reset();
    return 0;
}

// Steps of a parameter-information update: 0 shows a wait, 1 reloads the tree's information with
// list painting suspended, and 2 reads the listed values again.
platform::LResult CPageChangeParameter::OnParamInfoPage(platform::WParam wParam)
{
    switch (wParam) {
    case 0:
        if (IParamPageFrame *frame = Frame())
            frame->ShowWait(TranslateString(QStringLiteral("Updating parameter information...")), true);
        break;
    case 1:
        m_pList->setUpdatesEnabled(false);
        m_pTree->RefreshParamInfo();
        m_pList->setUpdatesEnabled(true);
        break;
    case 2:
        Refresh();
        break;
    default:
        break;
    }
    return 0;
}

int CPageChangeParameter::FindChangedRow()
{
    for (int row = 0; row < m_pList->rowCount(); ++row) {
        const int state = GetBaseState(GetCellState(row, ColumnRequested));
        // Saving counts here, so Save stays available during a write. HasChangedCell below leaves
        // Saving out.
        if (state == Changed || state == ChangedBefore || state == Saving)
            return row;
    }
    return -1;
}

bool CPageChangeParameter::HasChangedCell()
{
    for (int row = 0; row < m_pList->rowCount(); ++row) {
        const int state = GetBaseState(GetCellState(row, ColumnRequested));
        if (state == Changed || state == ChangedBefore)
            return true;
    }
    return false;
}

bool CPageChangeParameter::IsFirstInit(int nParNr, int nIx) const
{
    if (!m_pFirstInit)
        return false;
    for (const CParamInfo &entry : *m_pFirstInit) {
        // An entry with index -1 matches every index of its parameter number.
        if (entry.nParNr == nParNr && (entry.nParIdx == nIx || entry.nParIdx == -1))
            return true;
    }
    return false;
}

bool CPageChangeParameter::RemoveAllCondition()
{
    // Remove All needs rows, no pending writes, no reading in progress and no first-init
    // parameters.
    return m_pList->rowCount() > 0 && m_nPendingCount == 0 && !m_bReading && !HasFirstInit();
}

void CPageChangeParameter::EnableRemove(bool enable)
{
    const bool rowSelected = !m_pList->selectionModel()->selectedRows().isEmpty();
    m_pDel->setEnabled(enable && rowSelected && m_bRemovable && m_nPendingCount == 0 && !m_bReading);
}

void CPageChangeParameter::EnableRemoveAll(bool enable)
{
    m_pRemAll->setEnabled(enable && RemoveAllCondition());
}

void CPageChangeParameter::EnableSliderGroup(bool enable)
{
    // The slider moves only a value the device lets the user change, and only a numeric one.
    const bool slider = enable && m_bEditable && !m_bDialogKind;
    const bool buttons = enable && m_bEditable;
    m_pSlider->setEnabled(slider);
    // For a dialog-kind value, plus and minus do not depend on the slider position.
    m_pPlus->setEnabled(buttons && (m_bDialogKind || !m_pSlider->IsAtRangeMin()));
    m_pMinus->setEnabled(buttons && (m_bDialogKind || !m_pSlider->IsAtRangeMax()));
}

void CPageChangeParameter::EnableSave()
{
    m_pSave->setEnabled(FindChangedRow() >= 0);
}

void CPageChangeParameter::EnableControls(bool enable)
{
    if (!m_pList)
        return;
    // These controls follow enable directly, with no further condition.
    for (QWidget *control : std::initializer_list<QWidget *>{m_pParameterLabel, m_pDetailLabel, m_pTree, m_pAdd})
        control->setEnabled(enable);
    m_pReset->setEnabled(enable && m_bResettable);
    EnableRemove(enable);
    EnableRemoveAll(enable);
    IParamPageFrame *frame = Frame();
    m_pRefresh->setEnabled(enable && frame && frame->IsLoginOnline());
    // Before the page is ready, Save is only ever switched on here, never off. Once ready, the
    // line below sets it from the changed-cell test.
    if (RemoveAllCondition() && FindChangedRow() >= 0)
        m_pSave->setEnabled(true);
    EnableSliderGroup(enable);
    if (m_bReady)
        m_pSave->setEnabled(HasChangedCell() && FindChangedRow() >= 0);
}
