/*
 * Shows the unit's status lines in three side-by-side lists (states, inputs, outputs) and keeps
 * their values current by reading one parameter at a time. InsertItemsToList builds the rows from
 * the automat and fills m_aStatus (records to read) and m_aBits (single-bit rows). A read cycle
 * copies m_aStatus into m_aReadQueue, and ReadNextParam sends one request and highlights its row.
 * OnParamRefresh gets the answer, shows it as text or lamps, and then asks for the next one.
 * m_bRequestOpen keeps at most one request out, and the read timer starts a new cycle only once
 * the queue is empty.
 */
#include "pages/monitoring/page_status.h"

#include "device/automat.h"
#include "device/device_state.h"
#include "device/param_data.h"
#include "device/param_info.h"
#include "device/vut/automat_status.h"
#include "foundation/configuration.h"
#include "foundation/log.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "platform/message_window.h"
#include "ui/frame_objects.h"
#include "ui/list_ctrl_cb.h"
#include "ui/main_frame_services.h"
#include "ui/main_window.h"
#include "ui/stat.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QVBoxLayout>

#include <exception>

namespace {

using namespace status_rows;

// The three columns are the name, the value and the lamp.
constexpr int kColumnCount = 3;
constexpr int kValueColumn = 1;
constexpr int kLampColumn = 2;
// Translation ids of the three column headers, in column order.
constexpr std::array<unsigned, kColumnCount> kColumnTexts = {154, 155, 156};
// Resource id of the log entry written when the language handling throws.
constexpr std::uint16_t kSendToDescendantsFailed = 65010;
// Stretch of the three group boxes: the states take half of the page, inputs and outputs a
// quarter each.
constexpr std::array<int, ListCount> kBoxStretch = {2, 1, 1};
// Captions of the three boxes, indexed by status_rows list.
const std::array<QString, ListCount> kCaptions = {QStringLiteral("State"), QStringLiteral("Input"),
                                                  QStringLiteral("Output")};
// The phase parameter that tells whether the unit's values can be trusted yet.
constexpr int kPhaseParameter = 962;

// Writes nothing when no application log exists.
void log(int level, const char *source, int line, const QString &text)
{
    if (CLog *log = AppLog())
        log->WriteEntry(false, 0, level, QString::fromLatin1(source), line, text);
}

// Index 0 is red, 1 is green and 2 is grey; any other index gives an empty icon, which clears the
// lamp.
QIcon lampIcon(int image)
{
    // Built once, on the first call.
    static const std::array<QIcon, 3> icons = {QIcon(QStringLiteral(":/lamps/Lamp_red.png")),
                                               QIcon(QStringLiteral(":/lamps/Lamp_green.png")),
                                               QIcon(QStringLiteral(":/lamps/Lamp_grey.png"))};
    return image >= 0 && image < 3 ? icons[static_cast<std::size_t>(image)] : QIcon();
}

// The text CPropPage formats for NoValue, shown wherever a value is unknown.
QString noValueText()
{
    return QString::fromLatin1(CPropPage::FormatValue(CPropPage::NoValue, 0, 0));
}

} // namespace

// Q_INIT_RESOURCE cannot be used inside a namespace, so this sits outside the anonymous one.
static void initLampResources()
{
    Q_INIT_RESOURCE(monitoring);
}

// The read period comes from the configuration, or 1000 ms when none is available.
CPageStatus::CPageStatus(QWidget *parent, platform::WindowHandle parentWindow, IPageFrame &frame)
    : CPropPage(IDD, parent, parentWindow)
    , m_frame(frame)
    , m_nReadPeriod(FrameConfiguration() ? FrameConfiguration()->GetStatusPagePeriod() : 1000)
{
    // Registers the lamp images before any row can ask for an icon.
    initLampResources();
    setWindowTitle(QStringLiteral("Status"));
    auto *row = new QHBoxLayout(this);
    for (int i = 0; i < ListCount; ++i) {
        auto *box = new QGroupBox(this);
        auto *column = new QVBoxLayout(box);
        // Caption and list get the control ids of box i, so IDC_CAPTIONS and IDC_LISTS follow the
        // same list order as kCaptions.
        m_apCaptions[i] = new CStat(box, handle(), IDC_CAPTIONS[i], kCaptions[i]);
        m_apLists[i] = new CListCtrlCB(box, handle(), IDC_LISTS[i]);
        SetUpList(*m_apLists[i]);
        // The viewport has its new width only after the list's own resize handling.
        m_apLists[i]->viewport()->installEventFilter(this);
        column->addWidget(m_apCaptions[i]);
        column->addWidget(m_apLists[i], 1);
        row->addWidget(box, kBoxStretch[i]);
    }
    // The language handling builds the rows, which need the columns.
    ResetLists();
    OnLanguage(0);
    // Rebuilds the rows; when no request is open, this also starts the first read.
    OnUpdateState();
}

CPageStatus::~CPageStatus() = default;

// Returns the caption's current text, which may differ from kCaptions.
QString CPageStatus::ListCaption(status_rows::List which) const
{
    return m_apCaptions[which]->text();
}

// Makes the list read-only in look, with a grid and 16-pixel lamps.
void CPageStatus::SetUpList(CListCtrlCB &list)
{
    list.setShowGrid(true);
    // No selection is ever shown: the highlight alone marks the row being read.
    list.setSelectionMode(QAbstractItemView::NoSelection);
    list.setFocusPolicy(Qt::NoFocus);
    list.horizontalHeader()->setStretchLastSection(false);
    list.setIconSize(QSize(16, 16));
    // Painting the list base in the button colour makes it blend with the page.
    QPalette palette = list.palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    list.setPalette(palette);
}

// All three lists get the same translated headers, looked up again on each call so a language
// change takes effect.
void CPageStatus::SetColumnCaptions()
{
    for (CListCtrlCB *list : m_apLists) {
        QStringList captions;
        for (const unsigned id : kColumnTexts)
            captions << TranslateText(id);
        list->setHorizontalHeaderLabels(captions);
    }
}

// For example, a 400-pixel viewport gives a value column of 120 and a lamp column of 39, leaving a
// name column of 236. Without lamps the value column becomes 139, the lamp column 0 and the name
// column 256. Lists without exactly three columns are left alone.
void CPageStatus::SetColumnWidths(status_rows::List which)
{
    CListCtrlCB &list = *m_apLists[which];
    if (list.columnCount() != kColumnCount)
        return;
    const int width = list.viewport()->width();
    int value = static_cast<int>(0.3 * width);
    int lamp = std::max(0, static_cast<int>(0.1 * width) - 1);
    if (!m_abLamps[which]) {
        // Without lamps the lamp column's room goes to the name and the value.
        value += lamp / 2;
        lamp = 0;
    }
    list.setColumnWidth(kValueColumn, value);
    list.setColumnWidth(kLampColumn, lamp);
    list.setColumnWidth(0, std::max(0, width - value - lamp - 5));
}

// Assumes lamps for every list until InsertItemsToList finds out which lists use them.
void CPageStatus::ResetLists()
{
    for (int i = 0; i < ListCount; ++i) {
        CListCtrlCB &list = *m_apLists[i];
        list.setRowCount(0);
        // Dropping to zero columns and back to three discards every old cell and header.
        list.setColumnCount(0);
        list.setColumnCount(kColumnCount);
        m_abLamps[i] = true;
        SetColumnWidths(static_cast<status_rows::List>(i));
    }
    SetColumnCaptions();
}

// A full reset followed by a rebuild.
platform::LResult CPageStatus::OnUpdateState()
{
    ResetLists();
    InsertItemsToList();
    return 0;
}

// Any std::exception is logged and swallowed, and the result is always 0.
platform::LResult CPageStatus::OnLanguage(platform::LParam mode)
{
    static const char source[] = "CPageStatus::OnLanguage";
    try {
        SetColumnCaptions();
        InsertItemsToList();
        // Passes the same mode on to every child window.
        platform::sendToDescendants(handle(), WM_LANGUAGE, 0, mode);
        update();
    } catch (const std::exception &) {
        if (CLog *log = AppLog())
            log->WriteResEntry(false, 0, 1, QString::fromLatin1(source), __LINE__, kSendToDescendantsFailed, QString());
    }
    return 0;
}

void CPageStatus::InsertItemsToList()
{
    log(3, "CPageStatus::InsertItemsToList", __LINE__, QStringLiteral("Start"));
    // Emptied first, so that when no automat exists the lists stay empty and nothing is left to
    // read.
    for (CListCtrlCB *list : m_apLists)
        list->setRowCount(0);
    m_aStatus.clear();
    m_aBits.clear();

    const std::shared_ptr<CAutomat> automat = FrameAutomat();
    if (!automat)
        return;
    int fuel = 0;
    int variant = 0;
    // A word the unit has not sent yet (or sent broken) chooses neither fuel nor variant.
    if (CAutomatStatus *status = automat->m_pCouplData) {
        const std::uint16_t currentFuel = status->GetValue(CAutomatStatus::CurrentFuel);
        const std::uint16_t configuration = status->GetValue(CAutomatStatus::Configuration);
        if (currentFuel != CAutomatStatus::NoValue)
            fuel = currentFuel;
        if (configuration != CAutomatStatus::NoValue)
            variant = ((configuration >> 3) & 0x07) + 1;
    }
    // Yields the rows of each list, the records to read and the bit rows.
    tStatusRows rows = BuildStatusRows(automat->m_StatusLines, fuel, variant);

    for (int i = 0; i < ListCount; ++i) {
        CListCtrlCB &list = *m_apLists[i];
        const std::vector<tStatusRow> &shown = rows.lists[i];
        list.setRowCount(static_cast<int>(shown.size()));
        bool lamps = false;
        for (int row = 0; row < list.rowCount(); ++row) {
            const tStatusRow &cells = shown[static_cast<std::size_t>(row)];
            list.SetItemText(row, 0, cells.sName);
            list.SetItemText(row, kValueColumn, cells.sValue);
            list.SetItemText(row, kLampColumn, QString());
            list.item(row, kValueColumn)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            SetImage(list, row, cells.nImage);
            // The lamp column keeps its width only when some row in that list has an image.
            lamps = lamps || cells.nImage != NoImage;
        }
        m_abLamps[i] = lamps;
        SetColumnWidths(static_cast<status_rows::List>(i));
    }
    m_aStatus = std::move(rows.records);
    m_aBits = std::move(rows.bits);

    // Every record is queued again, so the rebuilt rows are all read.
    m_aReadQueue.assign(m_aStatus.begin(), m_aStatus.end());
    // A request still out goes on with the new queue when its answer comes: one at a time.
    if (!m_bRequestOpen)
        ReadNextParam();
}

// Does nothing when the lamp cell does not exist.
void CPageStatus::SetImage(CListCtrlCB &list, int row, int image)
{
    if (QTableWidgetItem *cell = list.item(row, kLampColumn))
        cell->setIcon(lampIcon(image));
}

// Moves the highlight to the record's row and clears it in the other lists. With nRow -1, all
// three lists end up without a highlight.
void CPageStatus::SetHighlight(const CParamStatus &record)
{
    const status_rows::List which = ListOf(record.sKeyword);
    for (int i = 0; i < ListCount; ++i)
        m_apLists[i]->SetHighlightRow(i == which ? record.nRow : -1);
}

// Returns true only when a request went out. The answer arrives as WM_PARAMVALUE at this page and
// is handled by OnParamRefresh.
bool CPageStatus::ReadNextParam()
{
    // While the link is busy, the whole cycle is dropped.
    if (m_frame.IsLinkActivity())
        m_aReadQueue.clear();
    if (m_aReadQueue.empty())
        return false;
    // The record stays in m_Current, because the answer handler needs it when no value comes back.
    m_Current = m_aReadQueue.front();
    m_aReadQueue.pop_front();
    SetHighlight(m_Current);
    if (!m_frame.GetParamValue(handle(), m_Current.nParNr, m_Current.nParIdx)) {
        // No answer comes for a read that did not start: the cycle ends here, and the next
        // tick starts a new one.
        log(2, "CPageStatus::ReadNextParam", __LINE__,
            QStringLiteral("No read started for %1[%2]; the cycle ends.").arg(m_Current.nParNr).arg(m_Current.nParIdx));
        m_aReadQueue.clear();
        m_Current.nRow = -1;
        SetHighlight(m_Current);
        return false;
    }
    m_bRequestOpen = true;
    return true;
}

// Returns false when the value text is empty. A broken complement is reported to the main window
// with the parameter number and also yields false. Otherwise the value is decoded by the
// parameter's type.
bool CPageStatus::TakeValue(const CParamData &record, std::int32_t &value, CParamInfo &info)
{
    if (record.sValue.isEmpty())
        return false;
    if (!record.IsConsistent()) {
        log(0, "CPageStatus::OnParamRefresh", __LINE__,
            QStringLiteral("The value of %1[%2] came with a broken complement.").arg(record.nParNr).arg(record.nParIdx));
        platform::postMessage(MainWindowHandle(), WM_ERRORINVERS, static_cast<platform::WParam>(record.nParNr));
        return false;
    }
    m_frame.GetParamInfo(record.nParNr, &info, record.nParIdx);
    value = CAutomat::DecodeValue(record.sValue, info.cType);
    return true;
}

// Updates every row that reads this parameter. Lamp rows turn green when the value is 1 and grey
// otherwise. Bit rows take their own bit: a value of 5 with cBit 2 gives (5 >> 2) & 1 = 1, so
// green and "1". An unknown value clears the lamps and shows the no-value text.
void CPageStatus::ShowValue(int nParNr, int nParIdx, const CParamData *record)
{
    CParamInfo info;
    std::int32_t value = 0;
    const bool known = record && TakeValue(*record, value, info);
    QString text = noValueText();
    if (known)
        FormatCheckedValue(value, record, &info, &text, true);

    bool matched = false;
    for (const CParamStatus &status : m_aStatus) {
        if (status.nParNr != nParNr || status.nParIdx != nParIdx)
            continue;
        matched = true;
        CListCtrlCB &list = *m_apLists[ListOf(status.sKeyword)];
        if (status.sKind == KindLed) {
            SetImage(list, status.nRow, known ? (value == 1 ? ImageGreen : ImageGrey) : NoImage);
            list.SetItemText(status.nRow, kValueColumn, text);
        } else if (status.sKind == KindBit) {
            for (const CParamBits &bit : m_aBits) {
                if (bit.nParNr != nParNr || bit.nParIdx != nParIdx)
                    continue;
                // With an unknown value, value is 0 here, but the known check below hides the
                // result.
                const int on = (value >> bit.cBit) & 1;
                SetImage(list, bit.nRow, known ? (on == 1 ? ImageGreen : ImageGrey) : NoImage);
                list.SetItemText(bit.nRow, kValueColumn, known ? QString::number(on) : noValueText());
            }
        } else {
            list.SetItemText(status.nRow, kValueColumn, text);
        }
    }
    // An answer for a parameter that no row reads is only logged.
    if (!matched)
        log(2, "CPageStatus::OnParamRefresh", __LINE__, QString());
}

// The answer ends the open request even when it carries no value, so reading continues in every
// case.
platform::LResult CPageStatus::OnParamRefresh(platform::Message &message)
{
    const std::unique_ptr<CParamData> record = message.payload.take<CParamData>();
    // Cleared before ReadNextParam, so the next request may go out.
    m_bRequestOpen = false;
    const CParamStatus asked = m_Current;
    m_Current.nRow = -1;
    SetHighlight(m_Current);
    if (record) {
        ShowValue(record->nParNr, record->nParIdx, record.get());
    } else {
        // The device answered the read without a value.
        log(2, "CPageStatus::OnParamRefresh", __LINE__,
            QStringLiteral("No value came for %1[%2].").arg(asked.nParNr).arg(asked.nParIdx));
        ShowValue(asked.nParNr, asked.nParIdx, nullptr);
    }
    // Navigation is unlocked once the cycle has no more reads.
    if (!ReadNextParam())
        m_frame.LockNavigation(false, 0);
    return 0;
}

bool CPageStatus::IsOnline() const
{
    IMainFrameServices *services = MainFrameServices();
    return services && services->IsLoginOnline();
}

// The main window answers 1 when the device is ready.
bool CPageStatus::IsDeviceReady() const
{
    return platform::sendMessage(MainWindowHandle(), WM_DEVICESTATE, 0, device_state::IsReady) == 1;
}

// Hiding stops both timers. Showing while offline stops only the read timer. Showing while online
// locks navigation on this page, reads at once, starts both timers and asks for the phase.
void CPageStatus::OnShowWindow(bool show)
{
    CPropPage::OnShowWindow(show);
    if (!show) {
        log(3, "CPageStatus::OnShowWindow", __LINE__, QStringLiteral("bShow == false; KillTimer()"));
        platform::killWindowTimer(handle(), TimerRead);
        platform::killWindowTimer(handle(), TimerUnlock);
        m_bReadTimer = false;
        return;
    }
    if (!IsOnline()) {
        // Offline the page shows no values.
        platform::killWindowTimer(handle(), TimerRead);
        m_bReadTimer = false;
        return;
    }
    m_frame.LockNavigation(true, PageIndex);
    // An empty queue makes the immediate tick start a fresh cycle.
    m_aReadQueue.clear();
    log(3, "CPageStatus::OnShowWindow", __LINE__, QStringLiteral("bShow == TRUE; SetTimer()"));
    // Reads right away instead of waiting a full period.
    OnTimer(TimerRead);
    m_bReadTimer = platform::setWindowTimer(handle(), TimerRead, std::chrono::milliseconds(m_nReadPeriod));
    // Unlocks navigation after UnlockDelay even while a cycle is still running.
    platform::setWindowTimer(handle(), TimerUnlock, UnlockDelay);
    ReadPhase();
}

// Asks for the phase only for Qen, Qen78 or Qad units in phase 0, or for Qad units in phase 255.
// The answer goes to the main window as WM_TESTPHASE, not to this page.
void CPageStatus::ReadPhase()
{
    const platform::LResult family = platform::sendMessage(MainWindowHandle(), WM_DEVICESTATE, 0, device_state::GetFamily);
    const std::uint8_t phase = m_frame.CurrentPhase();
    const bool qenOrQad = family == device_state::FamilyQen || family == device_state::FamilyQen78
                          || family == device_state::FamilyQad;
    if (!((qenOrQad && phase == 0) || (family == device_state::FamilyQad && phase == 255)))
        return;
    if (const std::shared_ptr<CAutomat> automat = FrameAutomat())
        automat->GetParamValue(MainWindowHandle(), WM_TESTPHASE, kPhaseParameter, ~kPhaseParameter, 0, ~0);
}

void CPageStatus::OnTimer(std::uintptr_t id)
{
    if (id == TimerRead) {
        OnReadTick();
    } else if (id == TimerUnlock) {
        // The unlock timer fires once.
        platform::killWindowTimer(handle(), TimerUnlock);
        m_frame.LockNavigation(false, 0);
    }
}

// Skips the tick while the device is not ready. The timer is re-armed with a new period only if it
// is running.
void CPageStatus::OnReadTick()
{
    if (!IsDeviceReady())
        return;
    const CConfiguration *configuration = FrameConfiguration();
    if (configuration && configuration->GetStatusPagePeriod() != m_nReadPeriod) {
        log(3, "CPageStatus::OnTimer", __LINE__,
            QStringLiteral("Changed timer period for PageStatus; KillTimer(), SetTimer()"));
        m_nReadPeriod = configuration->GetStatusPagePeriod();
        if (m_bReadTimer)
            platform::setWindowTimer(handle(), TimerRead, std::chrono::milliseconds(m_nReadPeriod));
    }
    // A cycle still running goes on; the next one starts when it has ended.
    if (!m_aReadQueue.empty())
        return;
    m_aReadQueue.assign(m_aStatus.begin(), m_aStatus.end());
    ReadNextParam();
}

// Resizing a list's viewport recomputes that list's column widths. The event always goes on to the
// base class.
bool CPageStatus::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        for (int i = 0; i < ListCount; ++i) {
            if (watched == m_apLists[i]->viewport())
                SetColumnWidths(static_cast<status_rows::List>(i));
        }
    }
    return CPropPage::eventFilter(watched, event);
}

platform::LResult CPageStatus::windowProc(platform::Message &message)
{
    switch (message.id) {
    case WM_UPDATESTATE:
        return OnUpdateState();
    case WM_LANGUAGE:
        return OnLanguage(message.lParam);
    case WM_PARAMVALUE:
        return OnParamRefresh(message);
    // A fuel change while the page is shown runs the show handling again, which restarts reading.
    case WM_ACTFUELCHNG:
        if (IsShown())
            OnShowWindow(true);
        return 0;
    case platform::msg::Timer:
        OnTimer(message.wParam);
        return 0;
    default:
        return CPropPage::windowProc(message);
    }
}
