// The coupling page: its controls, showing and hiding, its timers and how it keeps its controls
// consistent while device work runs.
#include "pages/coupling/page_coupling.h"

#include "device/automat.h"
#include "device/param_data.h"
#include "device/param_info.h"
#include "device/vut/automat_status.h"
#include "foundation/configuration.h"
#include "foundation/log.h"
#include "foundation/message_box_style.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "pages/coupling/coupling_texts.h"
#include "ui/auto_repeat_button.h"
#include "ui/butt.h"
#include "ui/edi.h"
#include "ui/frame_objects.h"
#include "ui/list_ctrl_cb.h"
#include "ui/main_frame_services.h"
#include "ui/main_window.h"
#include "ui/slider.h"
#include "ui/stat.h"
#include "ui/trend.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

using namespace coupling_text;
using S = CAutomatStatus;

namespace {

// Coupling period in milliseconds used when no configuration exists. InitData clamps any period to
// 500..60000.
constexpr int kDefaultPeriod = 3000;
// A StaticWord21 below this value marks standardizing as unavailable on this page.
constexpr int kVersionStandardize = 656;

// Tags a plain Qt widget with its control id, both as the "controlId" property and as its object
// name.
template<class W>
W *withId(W *widget, int id)
{
    widget->setProperty("controlId", id);
    widget->setObjectName(QString::number(id));
    return widget;
}

} // namespace

// Controls exist before any status is read. OnLanguage runs last so every text starts in the
// current language.
CPageCoupling::CPageCoupling(QWidget *parent, platform::WindowHandle parentWindow, IPageFrame &frame)
    : CPropPage(IDD, parent, parentWindow)
    , m_frame(frame)
{
    setWindowTitle(QStringLiteral("Coupling"));
    CreateControls();
    // OnInitDialog
    m_bFirstRefresh = true;
    if (StatusValue(S::StaticWord21) < kVersionStandardize)
        m_bStandardizeUnavailable = true;
    OnLanguage();
}

CPageCoupling::~CPageCoupling()
{
    // Only a timer this page set is killed.
    if (m_bPeriodicTimer)
        platform::killWindowTimer(handle(), TimerPeriodic);
}

void CPageCoupling::CreateControls()
{
    const platform::WindowHandle self = handle();
    m_pList = new CListCtrlCB(this, self, IDC_LIST);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pList->verticalHeader()->hide();
    m_pPlus = new CAutoRepeatButton(this, self, IDC_PLUS, QStringLiteral("+"));
    m_pMinus = new CAutoRepeatButton(this, self, IDC_MINUS, QStringLiteral("-"));
    m_pSlider = new CSlider(this, IDC_SLIDER, Qt::Vertical);
    // The slider gets its id from its own constructor and is also tagged through withId.
    withId(m_pSlider, IDC_SLIDER);
    m_pMaxText = new CStat(this, self, IDC_MAXTEXT);
    m_pMinText = new CStat(this, self, IDC_MINTEXT);
    m_pDrive = new CButt(this, self, IDC_DRIVE, QStringLiteral("&Drive"));
    m_pSave = new CButt(this, self, IDC_SAVE, QStringLiteral("&Save"));
    m_pCancel = new CButt(this, self, IDC_CANCEL, QStringLiteral("C&ancel"));
    m_pCalcPlus = new CButt(this, self, IDC_CALCPLUS, QStringLiteral("Calc +"));
    m_pCalcMinus = new CButt(this, self, IDC_CALCMINUS, QStringLiteral("Calc -"));
    m_pBurner = new CButt(this, self, IDC_BURNER, QStringLiteral("&Burner on"));
    m_pStandardize = new CButt(this, self, IDC_STANDARDIZE, QStringLiteral("Standardize"));
    // Nothing shows these two.
    m_pDeleteCurves = new CButt(this, self, IDC_DELETECURVES, QStringLiteral("D&elete curves"));
    m_pRefresh = new CButt(this, self, IDC_REFRESH, QStringLiteral("Refresh"));
    m_pDeleteCurves->hide();
    m_pDeleteCurves->setEnabled(false);
    m_pRefresh->hide();
    m_pRefresh->setEnabled(false);
    m_pProgramStop = withId(new QCheckBox(TranslateString(QStringLiteral("Program stop")), this), IDC_PROGSTOP);
    m_pVsdActivation = withId(new QCheckBox(TranslateString(QStringLiteral("VSD Activation")), this), IDC_VSDACT);
    m_pFuelLeg = withId(new QComboBox(this), IDC_FUELLEG);
    m_pChart = new CTrend(this, self, IDC_CHART);
    m_pChart->hide();
    m_pChart->Method22048(CTrend::EventXLabel, 1);
    // Only flag 0 with a label to fill is answered. With no fuel leg chosen, every x-axis label
    // stays empty.
    connect(m_pChart, &CTrend::XLabelNeeded, this, [this](int flag, double x, QString *label) {
        if (flag != 0 || !label)
            return;
        *label = m_pFuelLeg->currentIndex() < 0
            ? QString()
            : coupling::AxisLabel(x, m_bStages, [this](int point) { return PointName(point); });
    });

    // Makes read-only live-value edits. Load Min and Load Max are made editable afterwards, and
    // this page filters their events.
    const auto field = [&](int id) {
        auto *edit = new CEdi(this, self, id);
        edit->setReadOnly(true);
        return edit;
    };
    m_pAir = field(IDC_AIR);
    m_pFuel = field(IDC_FUEL);
    m_pVsd = field(IDC_VSD);
    m_pLoad = field(IDC_LOAD);
    m_pFlame = field(IDC_FLAME);
    m_pPhase = field(IDC_PHASE);
    m_pStatusText = field(IDC_STATUS);
    m_pActFuel = field(IDC_ACTFUEL);
    m_pOutput = field(IDC_OUTPUT);
    m_pLoadMin = field(IDC_LOADMIN);
    m_pLoadMax = field(IDC_LOADMAX);
    m_pLoadMin->setReadOnly(false);
    m_pLoadMax->setReadOnly(false);
    m_pLoadMin->installEventFilter(this);
    m_pLoadMax->installEventFilter(this);
    // Legend texts and their colour boxes, pair by pair, hidden until ShowLegends shows them.
    static constexpr int kLegendIds[] = {1263, 1264, 1265};
    static constexpr int kLegendBoxIds[] = {1360, 1361, 1362};
    auto *legend = new QHBoxLayout;
    for (std::size_t i = 0; i < m_apLegend.size(); ++i) {
        m_apLegendBox[i] = new CEdi(this, self, kLegendBoxIds[i]);
        m_apLegendBox[i]->setReadOnly(true);
        m_apLegendBox[i]->setFocusPolicy(Qt::NoFocus);
        // Each box is two text lines wide.
        m_apLegendBox[i]->setFixedWidth(2 * fontMetrics().height());
        m_apLegendBox[i]->hide();
        m_apLegend[i] = new CStat(this, self, kLegendIds[i]);
        m_apLegend[i]->hide();
        legend->addWidget(m_apLegendBox[i]);
        legend->addWidget(m_apLegend[i]);
    }
    legend->addStretch();

    auto *live = new QGroupBox(TranslateString(QStringLiteral("Actual status")), this);
    withId(live, IDC_GROUP);
    auto *liveGrid = new QGridLayout(live);
    // The order here sets the grid row of each caption and its edit.
    const std::pair<const char *, CEdi *> rows[] = {
        {"Air", m_pAir},     {"Fuel", m_pFuel},         {"VSD", m_pVsd},           {"Load", m_pLoad},
        {"Flame intensity", m_pFlame}, {"Phase", m_pPhase}, {"Status", m_pStatusText}, {"Actual Fuel", m_pActFuel},
        {"Output", m_pOutput}, {"Load Min", m_pLoadMin}, {"Load Max", m_pLoadMax},
    };
    int r = 0;
    for (const auto &[caption, edit] : rows) {
        liveGrid->addWidget(new CStat(live, self, 0, QString::fromLatin1(caption)), r, 0);
        liveGrid->addWidget(edit, r++, 1);
    }

    auto *slider = new QGridLayout;
    slider->addWidget(m_pMaxText, 0, 0);
    slider->addWidget(m_pPlus, 1, 0);
    slider->addWidget(m_pSlider, 2, 0, Qt::AlignHCenter);
    slider->addWidget(m_pMinus, 3, 0);
    slider->addWidget(m_pMinText, 4, 0);
    slider->setRowStretch(2, 1);

    auto *buttons = new QVBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{m_pFuelLeg, m_pDrive, m_pSave, m_pCancel, m_pCalcPlus, m_pCalcMinus,
                                                       m_pBurner, m_pProgramStop, m_pVsdActivation, m_pStandardize})
        buttons->addWidget(w);
    buttons->addStretch();

    auto *layout = new QGridLayout(this);
    layout->addWidget(m_pList, 0, 0);
    layout->addLayout(slider, 0, 1);
    layout->addLayout(buttons, 0, 2);
    layout->addWidget(live, 0, 3);
    layout->addWidget(m_pChart, 1, 0, 1, 4);
    layout->addLayout(legend, 2, 0, 1, 4);
    layout->setColumnStretch(0, 3);
    layout->setRowStretch(1, 2);

    connect(m_pDrive, &QPushButton::clicked, this, [this] { OnBnClickedBtnMDrive(); });
    connect(m_pSave, &QPushButton::clicked, this, [this] { OnBnClickedBtnMSave(); });
    connect(m_pCancel, &QPushButton::clicked, this, [this] { OnBnClickedBtnMReset(); });
    connect(m_pCalcPlus, &QPushButton::clicked, this, [this] { StartCalc(true); });
    connect(m_pCalcMinus, &QPushButton::clicked, this, [this] { StartCalc(false); });
    connect(m_pBurner, &QPushButton::clicked, this, [this] { OnBnClickedBtnMbOn(); });
    connect(m_pStandardize, &QPushButton::clicked, this, [this] { OnBnClickedBtnVsdn(); });
    connect(m_pProgramStop, &QCheckBox::clicked, this, [this] { OnBnClickedCbP36(); });
    connect(m_pVsdActivation, &QCheckBox::clicked, this, [this] { OnBnClickedCbVsda(); });
    connect(m_pFuelLeg, &QComboBox::activated, this, [this] { EnableSaveControls(true); });
    connect(m_pList, &QTableWidget::cellClicked, this, [this](int row, int column) { SelectCell(row, column); });
    // Keys, the right button and a drag move the list's current cell: the selection follows.
    connect(m_pList, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
        // A row change always reselects. Within the edit row, a new column reselects only when
        // ChannelOfColumn maps it to a channel, so moving onto a column with a negative channel
        // keeps the selection.
        if (row >= 0 && (row != m_nEditRow || (column != m_nEditColumn && ChannelOfColumn(column) >= 0)))
            SelectCell(row, column);
    });
    connect(m_pSlider, &QSlider::actionTriggered, this, [this] {
        // The position the action leads to is set after this signal.
        QMetaObject::invokeMethod(this, [this] { OnSliderMoved(); }, Qt::QueuedConnection);
    });

    // Every action starts disabled; the state handling after the first status read enables what
    // applies.
    m_pSlider->setEnabled(false);
    m_pPlus->setEnabled(false);
    m_pMinus->setEnabled(false);
    for (QWidget *w : std::initializer_list<QWidget *>{m_pDrive, m_pSave, m_pCancel, m_pCalcPlus, m_pCalcMinus, m_pBurner,
                                                       m_pStandardize, m_pProgramStop, m_pVsdActivation, m_pFuelLeg})
        w->setEnabled(false);
}

QAbstractItemView *CPageCoupling::GetMainList()
{
    return m_pList;
}

QString CPageCoupling::LiveText(int controlId) const
{
    // Looks the live edit up by control id; an id no edit has gives an empty text.
    for (const CEdi *edit : {m_pAir, m_pFuel, m_pVsd, m_pLoad, m_pFlame, m_pPhase, m_pStatusText, m_pActFuel,
                             m_pOutput, m_pLoadMin, m_pLoadMax})
        if (edit->ControlId() == controlId)
            return edit->text();
    return {};
}

QString CPageCoupling::FuelLegText() const
{
    return m_pFuelLeg->currentText();
}

// ---- device access ------------------------------------------------------------------------------

std::shared_ptr<CAutomat> CPageCoupling::Automat() const
{
    return FrameAutomat();
}

CAutomatStatus *CPageCoupling::Status() const
{
    // The coupling status block of the current device object; null without a device object.
    const std::shared_ptr<CAutomat> automat = Automat();
    return automat ? automat->m_pCouplData : nullptr;
}

std::uint16_t CPageCoupling::StatusValue(int index) const
{
    CAutomatStatus *status = Status();
    // S::NoValue when there is no status block.
    return status ? status->GetValue(index) : S::NoValue;
}

int CPageCoupling::CurrentFuel() const
{
    // Fuel 1 only when the status says exactly 1. Any other value, including NoValue, counts as
    // fuel 0.
    return StatusValue(S::CurrentFuel) == 1 ? 1 : 0;
}

int CPageCoupling::UsingMode() const
{
    // Reads status index 10 for fuel 1 and index 9 otherwise.
    return StatusValue(CurrentFuel() == 1 ? 10 : 9);
}

int CPageCoupling::Phase() const
{
    return StatusValue(S::Phase);
}

int CPageCoupling::CurveStatus() const
{
    return StatusValue(12);
}

bool CPageCoupling::IsOnline() const
{
    IMainFrameServices *services = MainFrameServices();
    return services && services->IsLoginOnline();
}

// The device decides using the low byte of the phase. A locked device is reported in a shown
// level-2 log entry before true is returned.
bool CPageCoupling::IsLocked()
{
    const std::shared_ptr<CAutomat> automat = Automat();
    if (!automat || !automat->IsLocked(static_cast<std::uint8_t>(Phase() & 0xFF)))
        return false;
    Log(true, 0, 2, "IsGGLocked", __LINE__, TranslateText(TextDeviceLocked));
    return true;
}

// Example with ParamNumber(57, 641): without a device it gives 641. With StaticWord21 below 0x300
// it also gives 641, because fixed is positive. Otherwise the device's number for reference 57 is
// used, and 641 again if that number is 0 or below.
int CPageCoupling::ParamNumber(int reference, int fixed)
{
    const std::shared_ptr<CAutomat> automat = Automat();
    if (!automat)
        return fixed;
    if (fixed > 0 && StatusValue(S::StaticWord21) < 0x300)
        return fixed;
    const int number = automat->GetParaNrRef(reference);
    return number > 0 ? number : fixed;
}

// Sends the value with its complemented byte, and the number with ~number. For example, value 0x01
// goes with 0xFE. The reply comes to this page as the given message.
bool CPageCoupling::WriteByte(platform::MessageId reply, int number, std::uint8_t value)
{
    const std::shared_ptr<CAutomat> automat = Automat();
    if (!automat || number <= 0)
        return false;
    const CStringB bytes(1, static_cast<char>(value));
    const CStringB inverse(1, static_cast<char>(~value));
    return automat->SetParamValue(handle(), reply, bytes, inverse, number, ~number, 0, ~0, 0, -1);
}

bool CPageCoupling::WriteWord(platform::MessageId reply, int number, std::uint16_t value)
{
    const std::shared_ptr<CAutomat> automat = Automat();
    if (!automat || number <= 0)
        return false;
    // Low byte first: 0x1234 goes as 0x34 0x12, with inverse bytes 0xCB 0xED.
    CStringB bytes;
    bytes.append(static_cast<char>(value & 0xFF));
    bytes.append(static_cast<char>(value >> 8));
    CStringB inverse;
    for (const char c : bytes)
        inverse.append(static_cast<char>(~c));
    return automat->SetParamValue(handle(), reply, bytes, inverse, number, ~number, 0, ~0, 0, -1);
}

bool CPageCoupling::WrittenAsSent(const platform::Message &message, const QByteArray &sent)
{
    // Only the leading bytes of the returned value are compared, as many as were sent. An empty or
    // inconsistent reply counts as not written.
    const CParamData *data = message.payload.get<const CParamData>();
    if (!data || data->sValue.isEmpty() || !data->IsConsistent())
        return false;
    return data->sValue.left(sent.size()) == sent;
}

bool CPageCoupling::TakeValue(const platform::Message &message, int number, std::int32_t &value)
{
    const CParamData *data = message.payload.get<const CParamData>();
    const std::shared_ptr<CAutomat> automat = Automat();
    if (!data || !automat || data->sValue.isEmpty() || !data->IsConsistent())
        return false;
    CParamInfo info;
    // Decodes with the parameter's own type, or type 2 when the device has no info for it.
    const std::uint8_t type = automat->GetParamInfo(number, &info, 0) ? info.cType : 2;
    value = CAutomat::DecodeValue(data->sValue, type);
    return true;
}

void CPageCoupling::VerifyTrace(const char *expected, bool show)
{
    // A nonzero Verify result logs the sequence error at level 1, shown only when show is set.
    if (m_Trace.Verify(QByteArray(expected)) != 0)
        Log(show, 0, 1, "VerifyTrace", __LINE__, TranslateText(TextSequenceIncorrect));
}

// Prefixes the method with "CPageCoupling::". Returns the log's result, or 0 when there is no log,
// which callers of Ask also see as the answer.
int CPageCoupling::Log(bool show, unsigned style, int level, const char *method, int line, const QString &text)
{
    CLog *log = AppLog();
    if (!log)
        return 0;
    return log->WriteEntry(show, style, level, QStringLiteral("CPageCoupling::") + QString::fromLatin1(method), line,
                           text);
}

int CPageCoupling::Ask(const char *method, int line, const QString &text)
{
    // Asks a yes/no question through the log's message box and returns its answer.
    return Log(true, MB_YESNO | MB_ICONQUESTION, 1, method, line, text);
}

void CPageCoupling::ShowBusy(const QString &text)
{
    // The busy indicator appears only while this page is shown; HideBusy hides it regardless.
    if (IsShown())
        m_frame.ShowWait(text, true);
}

void CPageCoupling::HideBusy()
{
    m_frame.ShowWait(QString(), false);
}

// ---- language -----------------------------------------------------------------------------------

void CPageCoupling::OnLanguage()
{
    for (QCheckBox *box : {m_pProgramStop, m_pVsdActivation})
        box->setText(TranslateString(box == m_pProgramStop ? QStringLiteral("Program stop")
                                                           : QStringLiteral("VSD Activation")));
    // The header is rebuilt only when columns exist. Column 0 holds point names, and each further
    // column holds its channel's caption.
    if (m_pList->columnCount() > 0) {
        QStringList captions{TranslateText(TextPoint)};
        for (int column = 1; column < m_pList->columnCount(); ++column) {
            const int channel = ChannelOfColumn(column);
            captions << ChannelCaption(channel);
        }
        m_pList->setHorizontalHeaderLabels(captions);
        for (int row = 0; row < m_pList->rowCount(); ++row)
            m_pList->SetItemText(row, 0, PointName(row));
    }
    ShowLegends();
    // The phase text is rewritten only when a phase is known and a device object exists.
    if (StatusValue(S::Phase) != S::NoValue && Automat())
        SetPhaseColorText(Phase());
    ShowStatusText();
    UpdateBurnerCaption();
    // The fuel-leg choice in the new language, the user's choice kept.
    if (m_pFuelLeg->count() > 0) {
        const QVariant chosen = m_pFuelLeg->currentData();
        m_pFuelLeg->clear();
        FillCmbBetrArt();
        // A choice that the refilled list lacks, or no choice at all, leaves no item selected.
        m_pFuelLeg->setCurrentIndex(chosen.isValid() ? m_pFuelLeg->findData(chosen) : -1);
    }
    // Values shown before, with their units in the new language.
    if (!m_pLoad->text().isEmpty())
        ShowLiveValues();
}

// ---- showing and hiding -------------------------------------------------------------------------

void CPageCoupling::OnShowWindow(bool show)
{
    // Only a change counts: the host may show a shown page again.
    const bool change = IsShown() != show;
    CPropPage::OnShowWindow(show);
    // Without a device object, neither OnShow nor OnHide runs.
    if (!change || !Automat())
        return;
    if (show)
        OnShow();
    else
        OnHide();
}

// Resets the per-show drive state and marks the four stored parameter values unread with -1.
void CPageCoupling::OnShow()
{
    m_bProgramClosing = false;
    m_bInParts = false;
    m_nDriving = 0;
    m_nP521_0 = m_nP521_1 = m_nP522 = m_nP523 = -1;
    m_pMaxText->clear();
    m_pMinText->clear();
    // Online, the page blocks its controls and navigation before the focus status read.
    // WM_CLOSEUPDATES is sent synchronously with lParam 2, so it is handled before the read
    // starts.
    if (IsOnline()) {
        ShowBusy(TranslateText(TextReadingUsingMode));
        EnableLoadLimitControls(false);
        m_pVsdActivation->setEnabled(false);
        m_pStandardize->setEnabled(false);
        DisableCtrlsAtWork(true, false);
        m_frame.LockNavigation(true, PageIndex);
        // Takes a load the page may have left and the program stop away first.
        platform::sendMessage(handle(), WM_CLOSEUPDATES, 0, 2);
        m_bPeriodicBusy = false;
    }
    // A show while the last one still reads goes on with that read: two curve reads at once
    // would mix their points.
    if (m_bFocusPending || m_bLoading)
        return;
    const std::shared_ptr<CAutomat> automat = Automat();
    // If there is no device object or no read could start, the focus status is handled at once.
    // Otherwise the page waits for WM_FOCUSSTAT with m_bFocusPending set.
    if (!automat || automat->GetCouplStatusFocus(handle(), WM_FOCUSSTAT, 0) == -1) {
        OnFocusStat();
        return;
    }
    m_bFocusPending = true;
}

// Clears the list, then compares using mode and VSD with those of the last show.
platform::LResult CPageCoupling::OnFocusStat()
{
    m_bFocusPending = false;
    m_pList->setRowCount(0);
    ResetCellStates();
    const int u = UsingMode();
    const int v = StatusValue(S::VsdActive);
    // Nothing changed: the controls keep their state, and the work lock and navigation lock taken
    // in OnShow are released.
    if (u == m_nLastUsingMode && v == m_nLastVsd) {
        SetControlsStatus(-1);
        DisableCtrlsAtWork(false, false);
        m_frame.LockNavigation(false, PageIndex);
    } else {
        short state = 0;
        // The first time (last mode 255), the state comes from the curve status. A new using mode,
        // an unchanged VSD, or an enabled fuel leg gives Preset. Only a VSD change with the same
        // mode and a disabled fuel leg gives BeforeStop. A using mode of 255 overrides all of
        // these with PresetNoMode.
        if (m_nLastUsingMode == coupling::NoUsingMode)
            state = ConvertCurvStatus(-1);
        else if (u != m_nLastUsingMode || v == m_nLastVsd || m_pFuelLeg->isEnabled())
            state = coupling::StatePreset;
        else
            state = coupling::StateBeforeStop;
        m_nLastUsingMode = u;
        m_nLastVsd = v;
        SetControlsStatus(u == coupling::NoUsingMode ? static_cast<int>(coupling::StatePresetNoMode) : state);
    }
    InitData();
    if (IsShown()) {
        // If no curve read starts, the disable and lock are undone here.
        if (!LoadCurveData(WM_CURVEDATA)) {
            DisableCtrlsAtWork(false, false);
            m_frame.LockNavigation(false, PageIndex);
        }
        if (m_bLastCheck)
            EnableSaveControls(true);
        SelectCell(-1, -1);
        SetMaskOnClick(false);
    }
    return 0;
}

// Does nothing without a device object or before the frame's start-up is complete.
void CPageCoupling::InitData()
{
    const std::shared_ptr<CAutomat> automat = Automat();
    if (!automat || !m_frame.IsStartUpComplete())
        return;
    Log(false, 0, 3, "InitData", __LINE__, QStringLiteral("InitData"));
    DisableCtrlsAtWork(true, false);
    // Forgets the last phase and state, so later values are compared afresh.
    m_nLastPhase = 0xFFFF;
    m_nLastState = -1;
    Log(false, 0, 1, "InitData", __LINE__, TranslateText(TextInitializing));
    ShowBusy(TranslateText(TextInitializing));
    automat->SetCouplParamInfo();
    FillCmbBetrArt();
    SelectFuelLeg();
    automat->InitCouplingPoints();
    // The row count is the last point plus one: last point 9 gives 10 rows.
    m_nPointCount = automat->GetLastCouplingPoint() + 1;
    m_bStages = automat->IsCouplCurvStatStep();
    // The periodic timer is set once while online. For example, a configured 100 ms runs at 500
    // ms.
    if (IsOnline() && !m_bPeriodicTimer) {
        CConfiguration *configuration = FrameConfiguration();
        const int period = std::clamp(configuration ? configuration->GetCouplingPeriod() : kDefaultPeriod, 500, 60000);
        m_bPeriodicTimer = platform::setWindowTimer(handle(), TimerPeriodic, std::chrono::milliseconds(period));
        m_bLoading = false;
    }
    // Remembers which fuel the curve was loaded for.
    m_nCurveFuel = static_cast<std::uint16_t>(CurrentFuel());
    m_pActFuel->setText(QString::number(StatusValue(S::CurrentFuel)));
    SetColByStatus();
    InsertColumnsToList();
    ShowLegends();
    SetTrend();
    // A negative slider type is passed as 0.
    m_pSlider->SetRange(1.0, m_dSliderMin, m_dSliderMax, m_nSliderType < 0 ? 0 : m_nSliderType);
    UpdateBurnerCaption();
    // The previously driven row is repainted, and then no row counts as driven.
    PaintRow(m_nDrivenRow, -1);
    m_nDrivenRow = -1;
    Log(false, 0, 1, "InitData", __LINE__, TranslateText(TextInitialized));
}

// Clears and disables the program stop, and hands error reporting back to the frame.
void CPageCoupling::OnHide()
{
    m_pChart->hide();
    EnableProgramStop(false, 10);
    // The page is left: an error that stands is the frame's to report again.
    m_frame.UpdateNoErrorCode();
    // Offline or while closing, nothing more is written or checked.
    if (!IsOnline() || m_bProgramClosing)
        return;
    // A changed row is restored and then written to RAM. When SaveToRamRow returns 1, the state
    // check waits for WM_COUPLCHECKSTATE; otherwise it runs at once.
    if (FindChangedRow() >= 0) {
        RestoreRowValues(false);
        if (SaveToRamRow(WM_COUPLCHECKSTATE) == 1)
            return;
    }
    OnCouplCheckState();
}

// ---- timers -------------------------------------------------------------------------------------

void CPageCoupling::OnTimer(std::uintptr_t id)
{
    // While the program is closing, every timer except the guard is killed on its first tick.
    if (m_bProgramClosing && id != TimerGuard) {
        platform::killWindowTimer(handle(), id);
        return;
    }
    switch (id) {
    case TimerPeriodic:
        // Clearing the flag keeps the destructor from killing the timer again.
        if (m_frame.IsClosing()) {
            platform::killWindowTimer(handle(), TimerPeriodic);
            m_bPeriodicTimer = false;
            return;
        }
        OnPeriodicTick();
        return;
    // A one-shot timer that reads parameter (57, 641). If no read starts, WM_P641R is posted with
    // zeros so that its handler still runs.
    case TimerStandardize: {
        platform::killWindowTimer(handle(), TimerStandardize);
        const std::shared_ptr<CAutomat> automat = Automat();
        const int nr = ParamNumber(57, 641);
        if (!automat || !automat->GetParamValue(handle(), WM_P641R, nr, ~nr, 0, ~0))
            platform::postMessage(handle(), WM_P641R, 0, 0);
        return;
    }
    case TimerGuard:
        OnGuardTimeout();
        return;
    // A one-shot timer that repeats the whole show sequence after a fuel change.
    case TimerFuelChange:
        platform::killWindowTimer(handle(), TimerFuelChange);
        OnShow();
        return;
    default:
        return;
    }
}

// ---- keeping the controls consistent ------------------------------------------------------------

void CPageCoupling::DisableCtrlsAtWork(bool disable, bool update)
{
    // Each position in this array indexes m_abWasEnabled.
    const std::array<QWidget *, 10> controls = {m_pDrive,    m_pCalcPlus, m_pCalcMinus, m_pBurner, m_pDeleteCurves,
                                                m_pSave,     m_pCancel,   m_pFuelLeg,   m_pVsdActivation,
                                                m_pStandardize};
    const char *method = "DisableCtrlsAtWork";
    if (update) {
        // The next enable restores whatever this records.
        for (std::size_t i = 0; i < controls.size(); ++i)
            m_abWasEnabled[i] = controls[i]->isEnabled();
        Log(false, 0, 4, method, __LINE__, QStringLiteral("DisableCtrlsAtWork: Update"));
        return;
    }
    if (disable && !m_bWorkDisabled) {
        Log(false, 0, 4, method, __LINE__, QStringLiteral("DisableCtrlsAtWork: Disable"));
        m_bWorkDisabled = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        for (std::size_t i = 0; i < controls.size(); ++i) {
            m_abWasEnabled[i] = controls[i]->isEnabled();
            controls[i]->setEnabled(false);
        }
        return;
    }
    if (!disable && m_bWorkDisabled) {
        Log(false, 0, 4, method, __LINE__, QStringLiteral("DisableCtrlsAtWork: Enable"));
        m_bWorkDisabled = false;
        QApplication::restoreOverrideCursor();
        HideBusy();
        for (std::size_t i = 0; i < controls.size(); ++i)
            controls[i]->setEnabled(m_abWasEnabled[i]);
        return;
    }
    Log(false, 0, 4, method, __LINE__,
        QStringLiteral("DisableCtrlsAtWork: disable=%1, update=%2 (nothing to do)").arg(disable).arg(update));
}

void CPageCoupling::EnableCalcControls(bool enable)
{
    Log(false, 0, 4, "EnableCalcControls", __LINE__, QStringLiteral("EnableCalcControls(%1)").arg(enable));
    bool minus = false;
    bool plus = false;
    const int row = m_nEditRow;
    // Calc buttons stay disabled in stage curves and while the list is hidden.
    if (enable && m_pList->isVisible() && !m_bStages) {
        // Example for edit row 4: minus is enabled when any of points 3, 2 or 1 is set, and plus
        // when any of points 5..9 within the row count is set.
        if (row >= 2 && row <= 8)
            for (int r = row - 1; r >= 1 && !minus; --r)
                minus = IsPointSet(r);
        if (row >= 1 && row <= 8)
            for (int r = row + 1; r <= 9 && r < m_pList->rowCount() && !plus; ++r)
                plus = IsPointSet(r);
    }
    m_pCalcMinus->setEnabled(minus);
    m_pCalcPlus->setEnabled(plus);
}

void CPageCoupling::EnableSaveControls(bool enable)
{
    Log(false, 0, 4, "EnableSaveControls", __LINE__, QStringLiteral("EnableSaveControls(%1)").arg(enable));
    m_pSave->setEnabled(enable);
    m_pCancel->setEnabled(enable);
}

void CPageCoupling::EnableSliderControls(bool enable)
{
    m_pSlider->setEnabled(enable);
    // Plus is disabled at the slider's maximum and minus at its minimum.
    m_pPlus->setEnabled(enable && !m_pSlider->IsAtRangeMax());
    m_pMinus->setEnabled(enable && !m_pSlider->IsAtRangeMin());
    Log(false, 0, 4, "EnableSliderControls", __LINE__,
        QStringLiteral("EnableSliderControls(%1): ").arg(enable)
            + (m_pPlus->isEnabled() ? QStringLiteral("m_hButtonPlus enabled, ") : QStringLiteral("m_hButtonPlus disabled, "))
            + (m_pMinus->isEnabled() ? QStringLiteral("m_hButtonMinus enabled.") : QStringLiteral("m_hButtonMinus disabled.")));
}

void CPageCoupling::EnableDriveControls(bool enable)
{
    Log(false, 0, 4, "EnableDriveControls", __LINE__, QStringLiteral("EnableDriveControls(%1)").arg(enable));
    // Drive also needs the burner on and the list visible.
    m_pDrive->setEnabled(enable && m_bBurnerOn && m_pList->isVisible());
}

void CPageCoupling::EnableBurnerOnControls(bool enable)
{
    // Offline, the burner button keeps whatever state it has.
    if (!IsOnline())
        return;
    // Burner on needs standardize not enabled and no changed row. It also needs point 0 for stage
    // curves, points 0 and the last one when the list shows, or otherwise a chosen fuel leg.
    bool on = enable && !m_pStandardize->isEnabled() && FindChangedRow() < 0;
    if (on) {
        if (m_bStages)
            on = IsPointSet(0);
        else if (m_pList->isVisible())
            on = IsPointSet(0) && IsPointSet(m_nPointCount - 1);
        else
            on = !m_pFuelLeg->currentText().isEmpty();
    }
    Log(false, 0, 4, "EnableBurnerOnControls", __LINE__,
        QStringLiteral("EnableBurnerOnControls(%1): %2").arg(enable).arg(on));
    m_pBurner->setEnabled(on);
}

void CPageCoupling::EnableProgramStop(bool enable, int kind)
{
    Log(false, 0, 4, "EnableProgramStop", __LINE__,
        QStringLiteral("EnableProgramStop: bEnable=%1, nType=%2").arg(enable).arg(kind));
    // The kind appears only in the log; checked and enabled always follow enable together.
    m_pProgramStop->setChecked(enable);
    m_pProgramStop->setEnabled(enable);
    Log(false, 0, 4, "EnableProgramStop", __LINE__,
        QStringLiteral("EnableProgramStop Type=%1, Enable=%2").arg(kind).arg(enable));
}

// ---- messages -----------------------------------------------------------------------------------

platform::LResult CPageCoupling::windowProc(platform::Message &message)
{
    switch (message.id) {
    case WM_TIMER:
        OnTimer(message.wParam);
        return 0;
    case WM_COMMAND:
        // Plus and minus step the slider and then act as a slider move. Other commands end here
        // without reaching the base handler.
        if (message.wParam == IDC_PLUS || message.wParam == IDC_MINUS) {
            if (message.wParam == IDC_PLUS)
                m_pSlider->StepUp();
            else
                m_pSlider->StepDown();
            OnSliderMoved();
        }
        return 0;
    case WM_LANGUAGE: {
        // The base handler runs first, and this page retranslates only when lParam is 0.
        const platform::LResult result = CPropPage::windowProc(message);
        if (message.lParam == 0)
            OnLanguage();
        return result;
    }
    case WM_FOCUSSTAT: return OnFocusStat();
    case WM_FOCUSCHANGED: return OnFocusChanged();
    case WM_PERIODSTAT: return OnPeriodStat();
    case WM_ADJUSTSTATUS: return OnAdjustStatus();
    case WM_STATCHANGED: return OnStatChanged(message);
    case WM_STATCHANGED5: return OnStatChanged5(message);
    case WM_UPDATEUSINGMODE: return OnUpdateUsingMode();
    case WM_CURVEDATA: return OnCurveData(message.wParam, message.lParam);
    case WM_POINTSET: return OnPointSet(message);
    case WM_POINTREAD: return OnPointRead(message.wParam);
    case WM_CANCEL: return OnCancelDone();
    case WM_POINTSETRAM: return OnPointSetRam(message);
    case WM_DRIVEPROGRESS: return OnDriveProgress(message.wParam, message.lParam);
    case WM_DRIVEEND: return OnDriveEnd(message.lParam);
    case WM_READDRIVENPOINT: return OnReadDrivenPoint();
    case WM_DRIVINGINPARTS: return OnDrivingInParts(message);
    case WM_COUPLBUTTON: return OnCouplButton(message.wParam);
    case WM_COUPLERROR: return OnCouplError();
    case WM_P947_B5: return OnP947B5(message);
    case WM_PHASE: return OnPhase(message);
    case WM_P0ENABLED: return OnP0Enabled();
    case WM_P1ENABLED: return OnP1Enabled();
    // The device work is finished: controls come back and the busy indicator goes away.
    case WM_COUPLP2007:
        DisableCtrlsAtWork(false, false);
        HideBusy();
        return 0;
    case WM_COUPLP2020: return OnVsdActivation(message);
    case WM_VSDACTIVATION: return OnVsdActivated();
    case WM_COUPLP2001: return OnStandardizeStarted(message);
    case WM_P641R: return OnP641R(message);
    case WM_ACTFUELCHNG: return OnActFuelChng();
    case WM_COUPLDONE: return OnCouplDone();
    case WM_MINMAXSET: return OnMinMaxSet(message);
    case WM_CLOSEUPDATES: return OnCloseUpdates(message.wParam, message.lParam);
    case WM_CLOSE1:
    case WM_CLOSE2:
    case WM_CLOSE3:
    case WM_CLOSE4: return OnCloseWrite(message);
    case WM_COUPLCHECKSTATE: return OnCouplCheckState();
    case WM_CLOSEAPP:
        // The change the user dropped at the close is in the unit again: nothing of it is left to write.
        ForgetChangedRow();
        // Posted so the main window's close continues after this handler returns.
        platform::postMessage(MainWindowHandle(), WM_CLOSE, 0, 0);
        return 0;
    case WM_ERROR: return OnError(message.wParam, message.lParam);
    default: return CPropPage::windowProc(message);
    }
}
