/*
 * Runs the information page, which shows either a picture covering the whole page or a parameter
 * list beside an error-history list. InsertItemsToListPar rebuilds the parameter list from the
 * device's page list. Each value row gets a record in m_aRows, and a copy of those records becomes
 * m_aReadQueue. ReadNextParam drains that queue one request at a time: each WM_PARAMVALUE reply,
 * or a no-value error, writes one cell and asks for the next value. The read timer refills the
 * queue while online, the pause timer retries while the link is busy, and hiding the page blanks
 * the values and empties the queue. Column widths follow the lists' viewport widths.
 */
#include "pages/params/page_info.h"

#include "device/automat.h"
#include "device/device_state.h"
#include "device/param_data.h"
#include "device/param_info.h"
#include "foundation/configuration.h"
#include "foundation/local_path.h"
#include "foundation/log.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "ui/frame_objects.h"
#include "ui/list_ctrl_cb.h"
#include "ui/main_frame_services.h"
#include "ui/main_window.h"
#include "ui/stat.h"

#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>

#include <chrono>
#include <exception>

namespace {

constexpr unsigned kNameText = 4593;
constexpr unsigned kValueText = 130;
constexpr std::uint16_t kSendToDescendantsFailed = 65010;
// Page-list entries at or above this value are group separators rather than parameter numbers;
// separatorText turns each one into its group caption.
constexpr int kSeparatorFrom = 1000;
// A parameter of this type gets a single row, however many elements its info reports.
constexpr std::uint8_t kTextType = 11;
constexpr int kPhaseParameter = 962;
// Marks a separator row: appendRow and IsSeparatorRow test a value cell against these two spaces,
// so a value cell holding exactly this text is treated as a separator.
const QString kSeparatorValue = QStringLiteral("  ");

// Six known separator values have a translated caption; any other value is shown as its number,
// e.g. 10500 gives "10500".
QString separatorText(int w)
{
    switch (w) {
    case 10000:
        return TranslateText(247);
    case 11000:
        return TranslateText(248);
    case 12000:
        return TranslateText(249);
    case 12500:
        return TranslateText(440);
    case 13000:
        return TranslateText(299);
    case 13500:
        return TranslateText(441);
    default:
        return QString::number(w);
    }
}

// Text for a value that could not be read, taken from the page's common formatter for the no-value
// marker.
QString noValueText()
{
    return QString::fromLatin1(CPropPage::FormatValue(CPropPage::NoValue, 0, 0));
}

// Packs the palette's button colour as 0xBBGGRR, e.g. red 0x10, green 0x20, blue 0x30 give
// 0x302010; this is the int that separator rows are coloured with.
int buttonFaceColorRef(const QWidget &widget)
{
    const QColor c = widget.palette().color(QPalette::Button);
    return c.red() | c.green() << 8 | c.blue() << 16;
}

} // namespace

// The picture label spans all four cells over the labels and lists, and OnShowInfoMode shows only
// one side at a time, so the overlap is not seen together.
CPageInfo::CPageInfo(QWidget *parent, platform::WindowHandle parentWindow, IPageFrame &frame)
    : CPropPage(IDD, parent, parentWindow)
    , m_frame(frame)
{
    setWindowTitle(QStringLiteral("Info / Service"));
    auto *grid = new QGridLayout(this);
    m_pParamLabel = new CStat(this, handle(), IDC_PARAM_LABEL, QStringLiteral("Parameter:"));
    m_pHistoryLabel = new CStat(this, handle(), IDC_HISTORY_LABEL, QStringLiteral("Error history:"));
    m_pParamList = new CListCtrlCB(this, handle(), IDC_PARAM_LIST);
    m_pHistoryList = new CListCtrlCB(this, handle(), IDC_HISTORY_LIST);
    for (CListCtrlCB *list : {m_pParamList, m_pHistoryList}) {
        list->setShowGrid(true);
        list->setSelectionMode(QAbstractItemView::NoSelection);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->verticalHeader()->hide();
        list->horizontalHeader()->setStretchLastSection(false);
        // Each list's background takes the button colour of its own palette.
        QPalette palette = list->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Button));
        list->setPalette(palette);
        // The columns follow the lists' own widths, which change after the page's when the
        // lists come out of the picture and when a scroll bar comes or goes.
        list->viewport()->installEventFilter(this);
    }
    // An error's tooltip is its description; over column 2 of a Vut unit, its diagnose.
    m_pHistoryList->SetToolTipText([this](int row, int column) {
        // The description is the last column and the diagnosis the one before it, as
        // OnErrorHistory lays them out; on non-Vut units every column shows the description.
        const int columns = m_pHistoryList->columnCount();
        return m_pHistoryList->GetItemText(row, m_bVut && column == 2 ? columns - 2 : columns - 1);
    });
    m_pPicture = new QLabel(this);
    m_pPicture->setObjectName(QString::number(IDC_PICTURE));
    m_pPicture->setAlignment(Qt::AlignCenter);
    grid->addWidget(m_pParamLabel, 0, 0);
    grid->addWidget(m_pHistoryLabel, 0, 1);
    grid->addWidget(m_pParamList, 1, 0);
    grid->addWidget(m_pHistoryList, 1, 1);
    grid->addWidget(m_pPicture, 0, 0, 2, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    // Without a configuration the path is built from an empty name; a file that cannot be loaded
    // leaves the picture empty and is logged at level 2.
    const CConfiguration *configuration = FrameConfiguration();
    const QString mask = ToLocalPath(configuration ? configuration->GetMaskLogo() : QString());
    const QPixmap picture(mask);
    if (picture.isNull())
        Log(2, "CPageInfo::OnInitDialog", __LINE__, QStringLiteral("'%1' Splash logo bitmap not found.").arg(mask));
    else
        m_pPicture->setPixmap(picture);
    // Starts in picture mode, then translates the child controls, builds the parameter rows, which
    // starts reading, and asks for the error history.
    OnShowInfoMode(1);
    OnLanguage(0);
    SetParamColumns();
}

CPageInfo::~CPageInfo() = default;

// Counts as offline when the main frame's services are missing.
bool CPageInfo::IsOnline() const
{
    IMainFrameServices *services = MainFrameServices();
    return services && services->IsLoginOnline();
}

// Asks the main window for the family through the device-state message and keeps only the low byte
// of the reply.
std::uint8_t CPageInfo::Family() const
{
    return static_cast<std::uint8_t>(
        platform::sendMessage(MainWindowHandle(), WM_DEVICESTATE, 0, device_state::GetFamily));
}

void CPageInfo::Log(int level, const char *source, int line, const QString &text) const
{
    if (CLog *log = AppLog())
        log->WriteEntry(false, 0, level, QString::fromLatin1(source), line, text);
}

// An empty or formatted value cell is not a separator; only the exact two-space text is.
bool CPageInfo::IsSeparatorRow(const CListCtrlCB &list, int row)
{
    return list.GetItemText(row, 1) == kSeparatorValue;
}

bool CPageInfo::IsPictureMode() const
{
    return !m_pPicture->isHidden();
}

// Payload messages take their object out of the message, and the local that holds it keeps it
// alive for the handler call.
platform::LResult CPageInfo::windowProc(platform::Message &message)
{
    switch (message.id) {
    case WM_LANGUAGE:
        return OnLanguage(message.lParam);
    case WM_PARAMVALUE: {
        const auto data = message.payload.take<CParamData>();
        return OnParamRefresh(data.get());
    }
    case WM_ERROR:
        return OnErrorResponse(message.wParam, message.lParam);
    case WM_SHOWINFOMODE:
        return OnShowInfoMode(message.wParam);
    case WM_LOGINDLG: {
        const auto history = message.payload.take<tErrorHistory>();
        return OnErrorHistory(history.get());
    }
    case WM_LOCK:
        // Here WM_LOCK only asks for a fresh error history; the reply arrives as WM_LOGINDLG.
        Log(3, "CPageInfo::OnErrorNewHistory", __LINE__, QStringLiteral("Message M_ERROR_NEW inside CPageInfo"));
        RequestErrorHistory();
        return 0;
    case WM_VIEWSIZE:
        return 0;
    // Both TimerRead and TimerPause arrive here, and OnTimer does not tell them apart.
    case platform::msg::Timer:
        OnTimer();
        return 0;
    default:
        return CPropPage::windowProc(message);
    }
}

// Mode 1 shows only the picture; any other value shows the labels and lists instead.
platform::LResult CPageInfo::OnShowInfoMode(platform::WParam mode)
{
    const bool picture = mode == 1;
    m_pPicture->setVisible(picture);
    for (QWidget *w : std::initializer_list<QWidget *>{m_pParamLabel, m_pHistoryLabel, m_pParamList, m_pHistoryList})
        w->setVisible(!picture);
    update();
    return 0;
}

platform::LResult CPageInfo::OnLanguage(platform::LParam mode)
{
    // A std::exception thrown at any of these steps skips the rest and is logged as a resource
    // entry; the call returns 0 either way.
    try {
        platform::sendToDescendants(handle(), WM_LANGUAGE, 0, mode);
        Log(4, "CPageInfo::OnLanguage", __LINE__,
            QString::asprintf("Sent message to descendants from PageInfo with %.6d", static_cast<int>(mode)));
        SetParamColumns();
        InsertItemsToListPar();
        RequestErrorHistory();
    } catch (const std::exception &) {
        if (CLog *log = AppLog())
            log->WriteResEntry(false, 0, 1, QStringLiteral("CPageInfo::OnLanguage"), __LINE__,
                               kSendToDescendantsFailed, QString());
    }
    return 0;
}

// Two columns, name and value, titled in the current language and then sized to the viewport.
void CPageInfo::SetParamColumns()
{
    if (m_pParamList->columnCount() != 2)
        m_pParamList->setColumnCount(2);
    m_pParamList->setHorizontalHeaderLabels({TranslateText(kNameText), TranslateText(kValueText)});
    AdjustColumnWidths();
}

void CPageInfo::AdjustColumnWidths()
{
    // The value column gets 24% of the viewport less 1 px and the name column the rest less 5 px,
    // never below zero: a 400 px viewport gives 95 and 300.
    const int width = m_pParamList->viewport()->width();
    const int value = static_cast<int>(0.24 * width) - 1;
    m_pParamList->setColumnWidth(1, value);
    m_pParamList->setColumnWidth(0, std::max(0, width - value - 5));
    // History columns from 1 on keep the ratio to the viewport width that OnErrorHistory recorded,
    // e.g. 0.25 of 600 px is 150; before any history the ratio list is empty and nothing changes.
    const int history = m_pHistoryList->viewport()->width();
    for (int c = 1; c < m_pHistoryList->columnCount() && c < static_cast<int>(m_aColumnRatios.size()); ++c)
        SetHistoryColumnWidth(c, static_cast<int>(history * m_aColumnRatios[static_cast<std::size_t>(c)]));
}

void CPageInfo::SetHistoryColumnWidth(int column, int width)
{
    m_pHistoryList->setColumnWidth(column, std::max(width, m_pHistoryList->horizontalHeader()->sectionSizeHint(column)));
}

bool CPageInfo::eventFilter(QObject *watched, QEvent *event)
{
    // Only the two viewports the constructor filters resize columns; every event still goes on to
    // the base filter.
    if (event->type() == QEvent::Resize
        && (watched == m_pParamList->viewport() || watched == m_pHistoryList->viewport()))
        AdjustColumnWidths();
    return CPropPage::eventFilter(watched, event);
}

void CPageInfo::InsertItemsToListPar()
{
    static const char source[] = "CPageInfo::InsertItemsToListPar";
    // Without a device object the rows and records stay as they were.
    const auto automat = FrameAutomat();
    if (!automat)
        return;
    Log(3, source, __LINE__, QStringLiteral("Read parameters"));
    // Rows, row colours and records are cleared together, because each record keeps its row index
    // in the list.
    m_pParamList->setRowCount(0);
    m_pParamList->ResetRowColors();
    m_aRows.clear();
    std::vector<std::uint16_t> entries;
    automat->GetParamPageInfoList(entries);
    const int grey = buttonFaceColorRef(*this);
    const auto appendRow = [&](const QString &name, const QString &value) {
        const int row = m_pParamList->rowCount();
        m_pParamList->insertRow(row);
        m_pParamList->SetItemText(row, 0, name);
        m_pParamList->SetItemText(row, 1, value);
        if (value == kSeparatorValue)
            m_pParamList->SetRowColor(row, grey);
        return row;
    };
    // A separator adds a blank grey row before its caption once the list has two rows, so the
    // first group starts without a gap: entries 10000, 5, 11000, with parameter 5 on one row, give
    // caption, 5, blank, caption.
    for (const std::uint16_t w : entries) {
        if (w >= kSeparatorFrom) {
            if (m_pParamList->rowCount() >= 2)
                appendRow(QString(), kSeparatorValue);
            appendRow(separatorText(w), kSeparatorValue);
            continue;
        }
        // cElements is preset to 1, and GetParamInfo's result is not checked, so it stays 1 unless
        // the frame sets it.
        CParamInfo info;
        info.cElements = 1;
        m_frame.GetParamInfo(w, &info, 0);
        // A text parameter gets one row; any other parameter gets one row per element, indexed
        // from 0, and its name is asked for with the index flag only when there is more than one.
        const int count = info.cType == kTextType ? 1 : info.cElements;
        for (int i = 0; i < count; ++i) {
            const QString name = GetParamText(w, i, count > 1, true, true, true);
            CParamPageInfo record;
            record.row = appendRow(name, QString());
            Log(3, source, __LINE__, QStringLiteral("Parameter: ") + name);
            record.nParNr = w;
            record.nIndex = i;
            record.cType = info.cType;
            record.cResolution = info.cResolution;
            record.cUnit = info.cUnit;
            // A broken complement is reported to the frame and leaves the empty range.
            record.nMax = info.GetMax();
            record.nMin = info.GetMin();
            m_aRows.push_back(record);
        }
    }
    // Every record is queued in list order and the first request goes out at once.
    m_aReadQueue.assign(m_aRows.begin(), m_aRows.end());
    ReadNextParam();
    OnShowWindow(true);
}

// Drops all records, queued reads and the highlight; the list's rows and texts stay.
void CPageInfo::ClearPageInfoLists()
{
    m_aRows.clear();
    m_aReadQueue.clear();
    m_Current = CParamPageInfo();
    m_pParamList->SetHighlightRow(-1);
}

// The flag records whether the platform accepted the timer, so a start that failed is tried again
// on the next call.
void CPageInfo::StartTimer(std::uintptr_t id, bool &running, int period)
{
    if (!running)
        running = platform::setWindowTimer(handle(), id, std::chrono::milliseconds(period));
}

// The timer is killed only when marked running, but the flag is always cleared.
void CPageInfo::StopTimer(std::uintptr_t id, bool &running)
{
    if (running)
        platform::killWindowTimer(handle(), id);
    running = false;
}

bool CPageInfo::ReadNextParam()
{
    const auto automat = FrameAutomat();
    if (!automat)
        return false;
    // While the link is busy or the device is held exclusively, the pass is dropped and the pause
    // timer retries every second; once both are free the pause timer stops.
    if (m_frame.IsLinkActivity() || automat->IsExclusive()) {
        StartTimer(TimerPause, m_bPauseTimer, PausePeriodMs);
        m_aReadQueue.clear();
    } else {
        StopTimer(TimerPause, m_bPauseTimer);
    }
    // With no current row, a late no-value error writes nowhere.
    if (m_aReadQueue.empty()) {
        m_Current.row = -1;
        m_pParamList->SetHighlightRow(-1);
        return false;
    }
    m_Current = m_aReadQueue.front();
    m_aReadQueue.pop_front();
    if (!IsShown()) {
        // A hidden page drains its queue and clears the values without asking the unit.
        m_pParamList->SetItemText(m_Current.row, 1, QString());
        // Recurses once per queued record, so the depth grows with the queue length.
        return ReadNextParam();
    }
    m_pParamList->SetHighlightRow(m_Current.row);
    if (!m_frame.GetParamValue(handle(), m_Current.nParNr, m_Current.nIndex)) {
        // No answer will come: the row shows no value and the cycle goes on.
        m_pParamList->SetItemText(m_Current.row, 1, noValueText());
        Log(2, "CPageInfo::ReadNextParam", __LINE__,
            QStringLiteral("Parameter %1[%2] could not be read.").arg(m_Current.nParNr).arg(m_Current.nIndex));
        return ReadNextParam();
    }
    // True means one request is outstanding; its reply or error comes back as a message that calls
    // ReadNextParam again.
    return true;
}

// Offline, timer ticks do nothing; online, a queue still being read is continued, and only an
// empty one is refilled with every record.
void CPageInfo::OnTimer()
{
    if (!IsOnline())
        return;
    if (m_aReadQueue.empty())
        m_aReadQueue.assign(m_aRows.begin(), m_aRows.end());
    ReadNextParam();
}

platform::LResult CPageInfo::OnParamRefresh(CParamData *data)
{
    if (!data)
        return -1;
    bool found = false;
    // Every record matching both number and index is written, each formatted with its own type,
    // resolution, range and unit.
    for (const CParamPageInfo &record : m_aRows) {
        if (record.nParNr != data->nParNr || record.nIndex != data->nParIdx)
            continue;
        if (m_frame.IsClosing())
            return -1;
        found = true;
        const std::int32_t value = CAutomat::DecodeValue(data->sValue, record.cType);
        tValueFormat format;
        format.cType = record.cType;
        format.cResolution = record.cResolution;
        format.nMax = record.nMax;
        format.nMin = record.nMin;
        format.cUnit = record.cUnit;
        QString text;
        FormatInfoValue(value, data, format, &text, true);
        m_pParamList->SetItemText(record.row, 1, text);
    }
    // A reply that matches no record is logged, but the cycle still moves on.
    if (!found)
        Log(2, "CPageInfo::OnParamRefresh", __LINE__, QStringLiteral("Parameter not found in array."));
    ReadNextParam();
    return 0;
}

platform::LResult CPageInfo::OnErrorResponse(platform::WParam kind, platform::LParam detail)
{
    Log(1, "CPageInfo::OnErrorResponse", __LINE__,
        QString::asprintf("Message M_ERROR inside CPageInfo, wparam:%d, lparam:%d", static_cast<int>(kind),
                          static_cast<int>(detail)));
    // Every error is logged; only ErrorNoValue marks the current row as having no value and moves
    // the cycle on, and other kinds change nothing.
    if (kind == ErrorNoValue) {
        if (m_Current.row >= 0)
            m_pParamList->SetItemText(m_Current.row, 1, noValueText());
        ReadNextParam();
    }
    return 0;
}

void CPageInfo::OnShowWindow(bool show)
{
    CPropPage::OnShowWindow(show);
    // Hiding stops the read timer, blanks every value except the separators and drops the queue;
    // the pause timer is left as it is.
    if (!show) {
        StopTimer(TimerRead, m_bReadTimer);
        for (int row = 0; row < m_pParamList->rowCount(); ++row) {
            if (!IsSeparatorRow(*m_pParamList, row))
                m_pParamList->SetItemText(row, 1, QString());
        }
        m_aReadQueue.clear();
        return;
    }
    IMainFrameServices *services = MainFrameServices();
    const auto automat = FrameAutomat();
    // Without a device object the read timer stops, and the queue is cleared only when online.
    if (!automat) {
        StopTimer(TimerRead, m_bReadTimer);
        if (IsOnline())
            m_aReadQueue.clear();
        return;
    }
    // Nothing is read before the login dialog exists.
    if (!services || services->LoginDialog() == platform::WindowHandle::None)
        return;
    // Online, the read timer repeats every 30 s and a pass starts at once.
    if (IsOnline()) {
        Log(3, "CPageInfo::OnShowWindow", __LINE__, QStringLiteral("Info/Service got focus."));
        StartTimer(TimerRead, m_bReadTimer, ReadPeriodMs);
        OnTimer();
        return;
    }
    // Offline, there is one pass over every record and no timer.
    if (m_aReadQueue.empty())
        m_aReadQueue.assign(m_aRows.begin(), m_aRows.end());
    ReadNextParam();
    const std::uint8_t family = Family();
    const std::uint8_t phase = m_frame.CurrentPhase();
    // Offline, a Qen, Qen78 or Qad unit in phase 0, or a Qad unit in phase 255, also has the phase
    // parameter requested, with the reply going to the main window as WM_TESTPHASE.
    const bool qenOrQad = family == device_state::FamilyQen || family == device_state::FamilyQen78
        || family == device_state::FamilyQad;
    if ((qenOrQad && phase == 0) || (phase == 255 && family == device_state::FamilyQad))
        automat->GetParamValue(MainWindowHandle(), WM_TESTPHASE, kPhaseParameter, ~kPhaseParameter, 0, -1);
}
