// The coupling page's list of points and its chart.
#include "pages/coupling/page_coupling.h"

#include "device/automat.h"
#include "device/param_info.h"
#include "device/vut/automat_status.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "pages/coupling/coupling_texts.h"
#include "ui/edi.h"
#include "ui/list_ctrl_cb.h"
#include "ui/slider.h"
#include "ui/stat.h"
#include "ui/trend.h"

#include <QColor>
#include <QComboBox>
#include <QHeaderView>
#include <QPalette>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <set>

using namespace coupling_text;
using namespace coupling;
using S = CAutomatStatus;

namespace {

// The low byte holds red, as ShowLegends unpacks it, so air (0xFF0000) shows blue, fuel (0x0000FF)
// red and VSD green.
constexpr int kColorAir = 0xFF0000;
constexpr int kColorFuel = 0x0000FF;
constexpr int kColorVsd = 0x008000;
// Number of curve slots the chart is driven with.
constexpr int kMaxCurves = 10;
// Values above this are no value (unset is 0xFFFF).
constexpr int kLargestValue = 1000;

// Returns white for an unknown channel, which is also used for the hidden legends.
int colorOfChannel(int channel)
{
    switch (channel) {
    case S::ChannelAir: return kColorAir;
    case S::ChannelFuel: return kColorFuel;
    case S::ChannelVSD: return kColorVsd;
    default: return 0xFFFFFF;
    }
}

} // namespace

QString CPageCoupling::ChannelCaption(int channel)
{
    // Any channel other than air or fuel, including -1, gets the VSD caption.
    return TranslateText(channel == S::ChannelAir ? TextAir : channel == S::ChannelFuel ? TextFuel : TextVsd);
}

void CPageCoupling::ShowLegends()
{
    for (std::size_t i = 0; i < m_apLegend.size(); ++i) {
        // Legend i belongs to list column i+1. Legends of unused columns are hidden.
        const int channel = ChannelOfColumn(static_cast<int>(i) + 1);
        const bool shown = channel >= 0;
        m_apLegend[i]->setText(shown ? ChannelCaption(channel) : QString());
        const int colorRef = colorOfChannel(channel);
        QPalette palette = m_apLegendBox[i]->palette();
        palette.setColor(QPalette::Base, QColor(colorRef & 0xFF, colorRef >> 8 & 0xFF, colorRef >> 16 & 0xFF));
        m_apLegendBox[i]->setPalette(palette);
        m_apLegendBox[i]->setVisible(shown);
        m_apLegend[i]->setVisible(shown);
    }
}

int CPageCoupling::ChannelOfColumn(int column) const
{
    // Inactive channels hold column -1, so this guard keeps a negative column from matching them.
    if (column <= 0)
        return -1;
    if (column == m_nColAir)
        return S::ChannelAir;
    if (column == m_nColFuel)
        return S::ChannelFuel;
    if (column == m_nColVSD)
        return S::ChannelVSD;
    return -1;
}

int CPageCoupling::ColumnOfChannel(int channel) const
{
    switch (channel) {
    case S::ChannelAir: return m_nColAir;
    case S::ChannelFuel: return m_nColFuel;
    case S::ChannelVSD: return m_nColVSD;
    default: return -1;
    }
}

QString CPageCoupling::PointName(int point)
{
    const std::shared_ptr<CAutomat> automat = Automat();
    if (!automat)
        return {};
    CStringB name;
    // The device name is read as Latin-1 and then translated. There is no name without an automat.
    automat->GetCouplPointName(point, name);
    return TranslateString(QString::fromLatin1(name));
}

QString CPageCoupling::FormatChannelValue(int column, double value) const
{
    const int channel = ChannelOfColumn(column);
    CAutomatStatus *status = Status();
    // These defaults apply without status or channel. A resolution of 255 sends them to the plain
    // one-decimal branch.
    int type = 48;
    int resolution = 255;
    if (status && channel >= 0) {
        type = status->m_Channels[static_cast<std::size_t>(channel)].cType;
        resolution = status->m_Channels[static_cast<std::size_t>(channel)].cResolution;
    }
    if (resolution > 6)
        return QString::number(value, 'f', 1);
    // value is in display units and is scaled to the channel's raw integer for FormatValue. For
    // example, 45.3 at resolution 1 gives 453.
    const int raw = static_cast<int>(std::lround(value * std::pow(10.0, resolution)));
    return QString::fromLatin1(FormatValue(raw, static_cast<signed char>(type), static_cast<signed char>(resolution)));
}

double CPageCoupling::CellNumber(int row, int column, bool *ok) const
{
    bool parsed = false;
    const QString text = row >= 0 && column >= 0 ? m_pList->GetItemText(row, column).trimmed() : QString();
    // Only the first space-separated token is parsed, so "45.3 %" yields 45.3. Empty or
    // unparseable text yields 0 with ok false.
    const double value = text.section(u' ', 0, 0).toDouble(&parsed);
    if (ok)
        *ok = parsed && !text.isEmpty();
    return parsed ? value : 0.0;
}

void CPageCoupling::SetColByStatus()
{
    m_nColAir = m_nColFuel = m_nColVSD = -1;
    m_nChannelColumns = 0;
    // Without a using mode, no channel gets a column and the slider is disabled.
    if (UsingMode() == NoUsingMode) {
        m_pSlider->setEnabled(false);
        return;
    }
    // Active channels get consecutive columns from 1 in the order air, fuel, VSD. With only air
    // and VSD active, air gets 1, VSD gets 2 and fuel gets -1.
    int next = 1;
    if (StatusValue(S::AirActive) == 1)
        m_nColAir = next++;
    if (StatusValue(S::FuelActive) == 1)
        m_nColFuel = next++;
    if (StatusValue(S::VsdActive) == 1)
        m_nColVSD = next++;
    m_nChannelColumns = next - 1;
}

void CPageCoupling::InsertColumnsToList()
{
    m_pList->setUpdatesEnabled(false);
    m_pList->setRowCount(0);
    m_pList->setColumnCount(0);
    if (UsingMode() == NoUsingMode) {
        m_pList->setUpdatesEnabled(true);
        m_pList->hide();
        return;
    }
    m_pList->setShowGrid(true);
    // Column 0 holds point names, and the rest use the count from SetColByStatus, which must run
    // first.
    m_pList->setColumnCount(1 + m_nChannelColumns);
    OnLanguage();
    m_pList->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_pList->setUpdatesEnabled(true);
    // A list with only the name column stays hidden.
    m_pList->setVisible(m_pList->columnCount() > 1);
}

bool CPageCoupling::LoadCurveData(platform::MessageId reply)
{
    const std::shared_ptr<CAutomat> automat = Automat();
    if (!automat)
        return false;
    // Without a chosen fuel there are no curves to load, so the status is re-evaluated instead.
    if (m_pFuelLeg->currentIndex() < 0) {
        AdjustStatus();
        return false;
    }
    Log(false, 0, 3, "LoadCurveData", __LINE__, QStringLiteral("LoadCurveData"));
    DisableCtrlsAtWork(true, false);
    if (UsingMode() == NoUsingMode) {
        DisableCtrlsAtWork(false, false);
        return false;
    }
    Log(false, 0, 3, "LoadCurveData", __LINE__, QStringLiteral("m_nStatusCurveSetting=%1").arg(m_nStatusCurveSetting));
    // An unknown curve status loads nothing.
    if (m_nStatusCurveSetting < StatePresetNoMode || m_nStatusCurveSetting > StateAutomatic) {
        Log(true, 0, 0, "LoadCurveData", __LINE__, TranslateText(TextCurveStatusUnknown) + QString::number(m_nStatusCurveSetting));
        DisableCtrlsAtWork(false, false);
        AdjustStatus();
        return false;
    }
    // The request mode depends on the curve-setting state and, for the preset states, on staging.
    int mode = 1;
    switch (m_nStatusCurveSetting) {
    case StatePresetNoMode:
    case StatePreset: mode = m_bStages ? 100 : 0; break;
    case StateAtStop36:
    case StateWait44: mode = 100; break;
    case StateRunning: mode = 101; break;
    case StateAutomatic: mode = 10; break;
    default: mode = 1; break;
    }
    ShowBusy(TranslateText(TextLoadingCurves));
    m_bLoading = true;
    // The data arrives point by point on reply. The method returns true only when this request was
    // made.
    automat->GetCouplCurves(handle(), reply, mode);
    return true;
}

platform::LResult CPageCoupling::OnCurveData(platform::WParam load, platform::LParam last)
{
    const std::shared_ptr<CAutomat> automat = Automat();
    if (!automat)
        return 0;
    Log(false, 0, 4, "OnCurveData", __LINE__, QStringLiteral("OnCurveData"));
    Log(false, 0, 4, "OnCurveData", __LINE__,
        QStringLiteral("Curves data for point=%1, load=%2 read.")
            .arg(automat->GetPointFromLoad(static_cast<int>(load)), 0, 'f', 1)
            .arg(load));
    // The handler runs once per point, and only a last value of 0xFFFF marks the end of the data.
    if (last != 0xFFFF)
        return 0;
    Log(false, 0, 3, "OnCurveData", __LINE__, QStringLiteral("OnCurveData: Last point read."));
    m_bLoading = false;
    if (IsOnline())
        PlaceCursor(automat->GetCurrentPoint());
    InsertCouplingItem();
    SetCurveNewVal();
    if (IsOnline())
        AdjustStatus();
    else {
        DisableCtrlsAtWork(false, false);
        HideBusy();
    }
    return 0;
}

void CPageCoupling::InsertCouplingItem()
{
    Log(false, 0, 4, "InsertCouplingItem", __LINE__, QStringLiteral("InsertCouplingItem"));
    m_pList->setRowCount(0);
    if (m_pFuelLeg->currentIndex() < 0)
        return;
    m_pList->setUpdatesEnabled(false);
    for (int point = 0; point < m_nPointCount; ++point) {
        m_pList->insertRow(point);
        m_pList->SetItemText(point, 0, PointName(point));
        for (int channel : {static_cast<int>(S::ChannelAir), static_cast<int>(S::ChannelFuel), static_cast<int>(S::ChannelVSD)}) {
            const int column = ColumnOfChannel(channel);
            if (column < 0)
                continue;
            const std::uint16_t value = GetCouplPointValue(channel, point);
            // Stored values are tenths, so 453 shows as 45.3. Values above 1000, which include the
            // 0xFFFF, 0xFFFE and 0xFFFD markers, show as empty.
            m_pList->SetItemText(point, column, value <= kLargestValue ? FormatChannelValue(column, value / 10.0) : QString());
        }
    }
    m_pList->setUpdatesEnabled(true);
    if (m_nPointCount > 0) {
        // Only highlighted: the page's selection stays with the user.
        const QSignalBlocker quiet(m_pList);
        m_pList->selectRow(0);
    }
}

std::uint16_t CPageCoupling::GetCouplPointValue(int channel, int row)
{
    const std::shared_ptr<CAutomat> automat = Automat();
    // Returns 0xFFFF without a device or point count, or for a row outside the count.
    if (!automat || automat->GetCouplCntPoints() < 1 || row < 0 || row > automat->GetCouplCntPoints())
        return 0xFFFF;
    std::uint16_t inverse = 0;
    std::uint16_t value = 0;
    switch (channel) {
    case S::ChannelAir: value = automat->GetCouplPointAir(row, inverse); break;
    case S::ChannelFuel: value = automat->GetCouplPointFuel(row, inverse); break;
    default: value = automat->GetCouplPointVSD(row, inverse); break;
    }
    // An erased point reads 0xFFFF with an inverse of 0. The complement check below would
    // otherwise reject it.
    if (value == 0xFFFF && inverse == 0)
        return 0xFFFF; // not set
    // A value that does not match its stored complement is reported and returned as 0xFFFE.
    if (value != static_cast<std::uint16_t>(~inverse)) {
        Log(true, 0, 0, "GetCouplPoint", __LINE__, TranslateText(TextInverse));
        return 0xFFFE;
    }
    const int number = automat->GetParaNrRef(channel == S::ChannelVSD ? 42 : 41);
    CParamInfo info;
    std::int32_t v = 0, min = 0, max = 0;
    // A value outside the device's limits for its parameter is returned as 0xFFFD.
    if (number > 0 && automat->GetParamInfo(number, &info, 0)
        && automat->IsOutOfRange(number, 0, CAutomat::EncodeValue(value, info.cType), v, min, max, false)) {
        Log(false, 0, 0, "GetCouplPoint", __LINE__,
            QStringLiteral("******** ERROR: Value out of range: Value=%1, Min=%2, Max=%3").arg(value).arg(min).arg(max));
        Log(false, 0, 0, "GetCouplPoint", __LINE__, TranslateText(TextOutOfRange));
        return 0xFFFD;
    }
    return value;
}

bool CPageCoupling::IsPointSet(int row, std::vector<int> *values, bool empty) const
{
    // Row -1 checks every row. With empty unset, every channel cell must hold a number. With it
    // set, every cell must be empty. values receives the numbers in tenths, and may be partly
    // filled when the result is false.
    if (m_pList->columnCount() <= 1 || m_pList->rowCount() == 0)
        return false;
    const int first = row < 0 ? 0 : row;
    const int last = row < 0 ? m_pList->rowCount() - 1 : row;
    if (first >= m_pList->rowCount())
        return false;
    for (int r = first; r <= last; ++r) {
        for (int column = 1; column < m_pList->columnCount(); ++column) {
            bool ok = false;
            const double number = CellNumber(r, column, &ok);
            if (empty ? ok : !ok)
                return false;
            if (values && ok)
                values->push_back(static_cast<int>(std::lround(number * 10)));
        }
    }
    return true;
}

void CPageCoupling::SelectCell(int row, int column)
{
    const int clicked = column;
    m_nEditRow = row;
    // A click on the name column or on no column falls back to the first active channel column.
    m_nEditColumn = ChannelOfColumn(clicked) >= 0 ? clicked : m_nColAir > 0 ? m_nColAir : (m_nColFuel > 0 ? m_nColFuel : m_nColVSD);
    m_dSliderMin = 0;
    m_dSliderMax = 0;
    m_nSliderType = -1;
    if (row < 0 || row >= m_pList->rowCount()) {
        m_nEditRow = -1;
        // An invalid row clears the selection and the editing row.
        if (HasSelectedCell())
            CPropPage::SelectCell(-1, -1);
        // A forgotten selection must not cover the colour of the row being driven or reached.
        m_pList->clearSelection();
        if (!m_bLoadLimitMode)
            EnableSliderControls(false);
        return;
    }
    CPropPage::SelectCell(row, m_nEditColumn);
    m_pList->setCurrentCell(row, std::max(m_nEditColumn, 0));
    const std::shared_ptr<CAutomat> automat = Automat();
    const int channel = ChannelOfColumn(m_nEditColumn);
    m_pChart->SetCursorColor(0, colorOfChannel(channel));
    if (automat)
        m_pChart->SetCursorPos(0, automat->GetCouplPointXSc(row));
    if (CAutomatStatus *status = Status(); status && channel >= 0) {
        const std::int32_t min = status->ChannelMin(channel);
        const std::int32_t max = status->ChannelMax(channel);
        const int resolution = status->m_Channels[static_cast<std::size_t>(channel)].cResolution;
        // The slider works in display units. With resolution 1, limits 0..1000 give a range of
        // 0..100 in steps of 0.1.
        const double scale = std::pow(10.0, resolution > 6 ? 0 : resolution);
        m_nSliderType = status->m_Channels[static_cast<std::size_t>(channel)].cType;
        if (min <= max) {
            m_dSliderMin = min / scale;
            m_dSliderMax = max / scale;
            m_pMaxText->setText(FormatChannelValue(m_nEditColumn, max / 10.0));
            m_pMinText->setText(FormatChannelValue(m_nEditColumn, min / 10.0));
            m_pSlider->SetRange(1.0 / scale, m_dSliderMin, m_dSliderMax, m_nSliderType);
            m_pSlider->SetValue(CellNumber(row, m_nEditColumn));
        } else {
            // Broken limits give the slider nothing to move.
            m_pMaxText->clear();
            m_pMinText->clear();
            m_pSlider->SetRange(0, 0, 0, m_nSliderType);
        }
    }
    // The row's texts become the discard baseline only when nothing is pending, so a pending
    // change keeps its original baseline.
    if (FindChangedRow() < 0)
        RestoreRowValues(true);
    SetMaskOnClick(true);
}

// ---- chart --------------------------------------------------------------------------------------

void CPageCoupling::PlaceCursor(double x)
{
    // The chart has one position cursor: the live load, or the selected point.
    m_pChart->SetCursorMode(0, 1);
    m_pChart->SetCursorPos(0, x);
}

void CPageCoupling::SetTrend()
{
    const std::shared_ptr<CAutomat> automat = Automat();
    m_pChart->SetUpdateLock(true);
    for (int curve = 0; curve < kMaxCurves; ++curve) {
        m_pChart->ClearCurve(curve);
        m_pChart->SetCurveName(curve, QStringLiteral(" "));
    }
    m_pChart->SetXMin(0, 0);
    // The x axis runs from 0 to the position of the last point, and is at least 1.
    m_pChart->SetXMax(0, automat && m_nPointCount > 0 ? std::max(1, automat->GetCouplPointXSc(m_nPointCount - 1)) : 1);
    m_pChart->SetYMin(0, 0);
    m_pChart->SetYMax(0, 100);
    m_pChart->SetCursorMode(0, 1);
    m_pChart->SetUpdateLock(false);
}

void CPageCoupling::SetTrendByProfile(int curvesPerColumn)
{
    // Curve j shows the channel of column j/n+1. With 2 columns and n=3, curves 0–2 show column 1
    // and curves 3–5 show column 2, up to kMaxCurves.
    const int n = std::max(1, curvesPerColumn);
    m_pChart->SetUpdateLock(true);
    const int count = std::min(kMaxCurves, n * m_nChannelColumns);
    m_pChart->SetCurveCount(count);
    for (int j = 0; j < kMaxCurves; ++j) {
        // Unused slots lose their title and symbol.
        if (j >= count) {
            m_pChart->SetAxisTitle(j, QString());
            m_pChart->SetCurveSymbol(j, -1);
            continue;
        }
        const int channel = ChannelOfColumn(j / n + 1);
        m_pChart->SetCurveColor(j, colorOfChannel(channel));
        m_pChart->SetCurveName(j, QStringLiteral(" "));
        // Staged curves get one symbol per curve. Otherwise the symbol follows the channel.
        m_pChart->SetCurveSymbol(j, m_bStages ? j : (channel == S::ChannelAir ? 0 : channel == S::ChannelFuel ? 1 : channel == S::ChannelVSD ? 2 : 3));
        QString title;
        if (m_bStages)
            title = TranslateText(j <= 1 ? TextAir : TextVsd);
        else
            title = ChannelCaption(channel);
        m_pChart->SetAxisTitle(j, title);
    }
    m_pChart->SetUpdateLock(false);
}

void CPageCoupling::SetCurveNewVal()
{
    const std::shared_ptr<CAutomat> automat = Automat();
    if (!automat)
        return;
    // Groups of rows on one load position.
    std::vector<int> positions;
    // largest is the longest run of consecutive rows on the same x position. The scan stops at the
    // first negative position.
    int largest = 0;
    int run = 0;
    int previous = -2;
    for (int row = 0; row < m_pList->rowCount(); ++row) {
        const int x = automat->GetCouplPointXSc(row);
        if (x < 0)
            break;
        run = x == previous ? run + 1 : 1;
        largest = std::max(largest, run);
        if (x != previous)
            positions.push_back(x);
        previous = x;
    }
    SetTrendByProfile(largest);
    m_pChart->SetUpdateLock(true);
    const int n = std::max(1, largest);
    for (int curve = 0; curve < kMaxCurves; ++curve)
        m_pChart->ClearCurve(curve);
    // Rows sharing a position are spread over separate curves. With positions 0, 0, 10, 20, 20,
    // the first curve of a column takes the first row at 0, 10 and 20, and the second takes the
    // second row at 0 and 20.
    for (int column = 1; column <= m_nChannelColumns; ++column) {
        for (int within = 0; within < n; ++within) {
            const int curve = (column - 1) * n + within;
            // Curves beyond the chart's slots are dropped.
            if (curve >= kMaxCurves)
                break;
            for (const int x : positions) {
                // The within-th row on this position.
                int seen = 0;
                for (int row = 0; row < m_pList->rowCount(); ++row) {
                    if (automat->GetCouplPointXSc(row) != x)
                        continue;
                    if (seen++ != within)
                        continue;
                    bool ok = false;
                    const double value = CellNumber(row, column, &ok);
                    // Empty or unparseable cells add no point, which leaves a gap in the curve.
                    if (ok) {
                        m_pChart->SetNewPointTime(curve, x);
                        m_pChart->SetNewPointValue(curve, value);
                    }
                    break;
                }
            }
        }
    }
    m_pChart->SetUpdateLock(false);
    m_pChart->update();
}
