// The trending page's chart: curves from the list rows, points, time and value ranges, the
// sliders, the cursor and the trigger markers.
#include "pages/monitoring/page_trending.h"

#include "device/automat.h"
#include "device/device_state.h"
#include "foundation/configuration.h"
#include "foundation/log.h"
#include "foundation/translation.h"
#include "ui/auto_repeat_button.h"
#include "ui/butt.h"
#include "ui/frame_objects.h"
#include "ui/list_ctrl_cb.h"
#include "ui/slider.h"
#include "ui/tree_ctrl_in.h"
#include "ui/trend.h"

#include <QCheckBox>
#include <QPushButton>
#include <QGroupBox>
#include <QPainter>

#include <cmath>
#include <stdexcept>

namespace {

// Drives the trending chart. Curve 0 carries the shared time axis and the reference value axis,
// whose title is text kReferentialScale; curve c (1 and up) shows list row c-1 on its own value
// axis. That axis is derived from axis 0 by the row's ratio, except on/off rows, which have a
// fixed range. InitChart sets the chart up, SetupChartForData and ApplyListToChart shape curves
// from the rows, and SetCurveNewValForPar and AddCurvePoint feed points using the per-curve
// m_prevValue and m_curveKind. Buttons, sliders, ScrollX and ScrollY move the ranges, keeping
// m_yMin/m_yMax equal to axis 0, and OnChartDrawn draws m_triggerPoints as labelled lines.
constexpr unsigned kReferentialScale = 414;
constexpr int kCursorGrey = 0x00C0C0C0;
constexpr int kOnOffKind = CPageTrending::KindOnOff;
// Curve names longer than this become axis titles cut to 15 characters plus "...", so a
// 20-character name shows its first 15 and the ellipsis.
constexpr int kAxisTitleLength = 15;

// Groups the chart changes so that it redraws once.
class UpdateLock {
public:
    // The lock is set on construction and cleared on destruction, so every way out of a scope, an
    // exception included, unlocks the chart.
    explicit UpdateLock(CTrend &chart) : m_chart(chart) { m_chart.SetUpdateLock(true); }
    ~UpdateLock() { m_chart.SetUpdateLock(false); }
    // Copying is deleted so one lock object pairs with exactly one release.
    UpdateLock(const UpdateLock &) = delete;
    UpdateLock &operator=(const UpdateLock &) = delete;

private:
    CTrend &m_chart;
};

// A number as the C library reads a whole text: leading and trailing blanks allowed.
bool numberOf(const QString &text, double *value)
{
    bool ok = false;
    // Trimming permits surrounding blanks but not trailing text: " 12.5 " reads as 12.5, while
    // "12.5 bar" and an empty text fail.
    const double v = text.trimmed().toDouble(&ok);
    // On failure *value is left as it was.
    if (ok)
        *value = v;
    return ok;
}

} // namespace

// Marks the chart ready, sets the chart-wide properties and gives every curve the same defaults.
// Curves 1 and up also get axis i and a point buffer of their own. It ends with axis 0 at
// m_yMin..m_yMax and the time window at now..now + m_xSpan.
void CPageTrending::InitChart()
{
    m_chartReady = true;
    CTrend &c = *m_pChart;
    c.update();
    c.SetProp20068(false);
    c.SetProp20019(false);
    c.SetProp20066(true);
    c.SetProp20067(3);
    c.SetProp30082(0);
    c.SetProp20015(false);
    c.SetProp20027(false);
    c.SetProp20022(true);
    c.Method22048(CTrend::EventCursor, 1);
    c.Method22048(CTrend::EventDrawn, 1);
    c.SetProp20002(0.6);
    c.SetIndexProp21082(0, 1);
    c.SetIndexProp21083(0, 1);
    c.SetIndexProp21082(1, 0);
    c.SetCurveCount(CurveCount);
    const CConfiguration *configuration = FrameConfiguration();
    // Without a configuration the chart's CTrend::kDefaultBufferSize is used instead of
    // GetMaxTrendPoints.
    const int bufferSize = configuration ? static_cast<int>(configuration->GetMaxTrendPoints()) : CTrend::kDefaultBufferSize;
    for (int i = 0; i < CurveCount; ++i) {
        c.SetIndexProp21013(i, 1);
        c.SetIndexProp21014(i, 0);
        // Curve 0 is excluded here: it keeps axis 0 and its default buffer.
        if (i > 0) {
            c.SetIndexProp21084(i, 1);
            c.SetIndexProp21031(i, 0);
            c.SetCurveYAxis(i, i);
            c.SetCurveBufferSize(i, bufferSize);
        }
        c.SetIndexProp21017(i, 0);
        c.SetIndexProp21004(i, 500000.0);
        c.SetIndexProp21003(i, NoValue);
    }
    c.update();
    c.SetProp20020(false);
    c.SetIndexProp21014(0, 1);
    c.SetCurveName(0, QStringLiteral(" "));
    c.SetIndexProp21002(0, 0);
    c.SetIndexProp21072(0, 0);
    // Follow starts checked, so new samples carry the time slider along in SetCurveNewValForPar.
    m_pFollow->setChecked(true);
    c.SetIndexProp21088(0, 1);
    c.SetIndexProp21089(0, 0);
    c.SetProp20018(false);
    c.SetAxisTitle(0, TranslateText(kReferentialScale));
    c.SetIndexProp21062(0, QString());
    c.SetCursorColor(0, kCursorGrey);
    SetAxisRange(0, m_yMin, m_yMax);
    {
        // The time range and its grid change under one lock so the chart redraws once.
        UpdateLock lock(c);
        const double now = Now();
        c.SetXMin(0, now);
        c.SetXMax(0, now + m_xSpan);
        UpdateTimeGrid(now, now + m_xSpan);
    }
    c.show();
}

void CPageTrending::SetAxisRange(int axis, double min, double max)
{
    m_pChart->SetYMin(axis, min);
    m_pChart->SetYMax(axis, max);
}

// Curve c takes row c-1 when that row exists and is checked: name, colour, symbol and axis title,
// with properties 21084 and 21031 set to 1. Otherwise both are set to 0. With 3 rows and row 1
// unchecked, curves 1 and 3 take rows 0 and 2, while curve 2 and curves 4 and up get 0.
void CPageTrending::ApplyListToChart()
{
    UpdateLock lock(*m_pChart);
    for (int c = 1; c < CurveCount; ++c) {
        const int r = c - 1;
        if (r < m_pList->rowCount() && m_pList->GetCheck(r)) {
            const QString name = m_pList->GetItemText(r, ColName);
            // toInt gives 0 for a cell that is not an integer, so such a row gets colour 0.
            const int color = m_pList->GetItemText(r, ColColor).toInt();
            m_pChart->SetIndexProp21084(c, 1);
            m_pChart->SetIndexProp21031(c, 1);
            m_pChart->SetIndexProp21002(c, color);
            m_pChart->SetCurveColor(c, color);
            m_pChart->SetCurveName(c, name);
            m_pChart->SetIndexProp21034(c, 2);
            m_pChart->SetCurveSymbol(c, m_pList->GetSymbolIndex(r));
            m_pChart->SetIndexProp21055(c, 0);
            m_pChart->SetAxisTitle(c, name.size() > kAxisTitleLength ? name.left(kAxisTitleLength) + QStringLiteral("...")
                                                                     : name);
        } else {
            m_pChart->SetIndexProp21084(c, 0);
            m_pChart->SetIndexProp21031(c, 0);
        }
    }
}

// Reshapes the curves for a record whose first line is at start; a list longer than MaxRows leaves
// everything unchanged. On/off rows get range -10..10 and a lane of the chart through Method22001.
// Other rows get NoValue..500000. Each row is then scaled by ApplyRatioToCurve, and the time
// window keeps its width but begins at start.
void CPageTrending::SetupChartForData(double start)
{
    const int rows = m_pList->rowCount();
    if (rows > MaxRows)
        return;
    int onOff = 0;
    // onOff counts the on/off rows among the first 10; with 4 of them each lane gets 100 / 4 = 25.
    for (int r = 0; r < rows && r < 10; ++r)
        onOff += RowKind(r) == kOnOffKind ? 1 : 0;
    // Trigger markers of the previous record are dropped.
    m_triggerPoints.clear();
    {
        UpdateLock lock(*m_pChart);
        // The first 10 curves are reset alike before each row sets its own values.
        for (int i = 0; i < 10; ++i) {
            m_pChart->Method22001(i, 0, i, 0, 100, 0);
            m_pChart->SetIndexProp21014(i, 0);
            m_pChart->SetIndexProp21013(i, 1);
        }
        m_pChart->SetIndexProp21014(0, 1);
        int lane = 0;
        for (int r = 0; r < rows; ++r) {
            const int c = r + 1;
            if (RowKind(r) == kOnOffKind) {
                m_pChart->SetIndexProp21003(c, -10.0);
                m_pChart->SetIndexProp21004(c, 10.0);
                m_pChart->SetIndexProp21005(c, 0.1);
                m_pChart->SetIndexProp21014(c, 1);
                // Lanes are numbered from 1 in row order: the first on/off row gets lane 1, the
                // second lane 2.
                m_pChart->Method22001(c, 1, 0, lane + 1, static_cast<short>(100 / onOff), 0);
                ++lane;
            } else {
                m_pChart->SetIndexProp21003(c, NoValue);
                m_pChart->SetIndexProp21004(c, 500000.0);
                m_pChart->SetIndexProp21005(c, 0.001);
            }
            // ApplyRatioToCurve also stores the row's kind in m_curveKind, which AddCurvePoint
            // reads to decide on step points.
            ApplyRatioToCurve(r);
        }
    }
    m_pChart->update();
    // The width is kept: a 600-wide window with start 1000 becomes 1000..1600.
    const double width = m_pChart->GetXMax(0) - m_pChart->GetXMin(0);
    {
        UpdateLock lock(*m_pChart);
        m_pChart->SetXMin(0, start);
        m_pChart->SetXMax(0, start + width);
        UpdateTimeGrid(start, start + width);
    }
    // The first ScrollY and SetAxisRange return axis 0 to m_yMin..m_yMax. The ScrollY after
    // ApplyListToChart then finds axis 0 already at m_yMin, shifts nothing and only resets the
    // on/off axes to -0.1..1.1.
    ScrollY(m_yMin);
    SetAxisRange(0, m_yMin, m_yMax);
    ApplyListToChart();
    ScrollY(m_yMin);
}

// On/off rows get a fixed -0.1..1.1; other rows get axis 0's range divided by RowRatio. With axis
// 0 at 0..100 and a ratio of 10 the row's axis is 0..10, so a value of 5 lines up with 50 on axis
// 0. Negative rows, rows past the list and rows past the last curve are ignored.
void CPageTrending::ApplyRatioToCurve(int row)
{
    if (row < 0 || row + 1 >= CurveCount || row >= m_pList->rowCount())
        return;
    const int c = row + 1;
    m_curveKind[static_cast<std::size_t>(c)] = RowKind(row);
    if (m_curveKind[static_cast<std::size_t>(c)] == kOnOffKind) {
        SetAxisRange(c, -0.1, 1.1);
        return;
    }
    const double q = RowRatio(row);
    SetAxisRange(c, m_pChart->GetYMin(0) / q, m_pChart->GetYMax(0) / q);
}

// Forgets every curve's previous value and kind, then clears curves 1 and up; curve 0 is not
// cleared.
void CPageTrending::ClearCurves()
{
    // With NoValue as previous, AddCurvePoint adds no carried-over point before a curve's next
    // value.
    m_prevValue.fill(NoValue);
    m_curveKind.fill(0);
    for (int c = 1; c < m_pChart->GetCurveCount(); ++c) {
        try {
            m_pChart->ClearCurve(c);
        } catch (const std::out_of_range &) {
            // One curve the chart does not have stops none of the others.
        }
    }
}

// Adds one sample of parameter number/index. It extends the time end, finds the list row, skips
// password parameters and works out y. When raw is false, y is the row's formatted cell text read
// as a number. If that text is not numeric, y is limitedValue, or that value's plain or stage text
// when that text is numeric. The sample's time is stored in m_lastPointTime before AddCurvePoint
// reads it.
void CPageTrending::SetCurveNewValForPar(int number, int index, double time, double value, double limitedValue,
                                         bool gap, bool raw)
{
    // The end moves to 30 past the newest sample: a sample at 1000 while m_xEnd is 990 sets it to
    // 1030. With follow checked, the slider range grows and the slider moves to the new end.
    if (time > m_xEnd) {
        m_xEnd = time + 30;
        if (m_pFollow->isChecked()) {
            SetXSliderRange();
            m_pXSlider->SetValueFromMin(m_xEnd);
        }
    }
    // A parameter without a list row is logged and dropped.
    const int row = FindListRow(number, index, m_pList);
    if (row < 0) {
        Log(false, 0, 2, "SetCurveNewValForPar", __LINE__,
            QStringLiteral("Error in CPageTrending: Parameter was not found"));
        return;
    }
    const tTreeItemData *record = GetParamInfo(row, m_pList);
    // A password's curve would draw its value on the axis.
    if (record && CAutomat::IsPasswordParameter(record->nParNr))
        return;
    double y = value;
    // Raw samples, as record files give them, are used unchanged; live samples take the value as
    // the list formats it.
    if (!raw) {
        QString text;
        if (record)
            FormatCellValue(record->nValue, record->sRawValue, record, &text, false);
        // Without a record the text stays empty and fails here too.
        if (!numberOf(text, &y)) {
            y = limitedValue;
            if (record) {
                QString limited = FormatPlainValue(*record, static_cast<int>(limitedValue));
                const std::shared_ptr<CAutomat> automat = FrameAutomat();
                // Only type-8 parameters of that automat family use the stage level text.
                if (automat && automat->m_Ident.cAutomatType == device_state::AutomatCode(device_state::FamilyVut)
                    && record->nType == 8)
                    limited = GetStageLevelText(GetStageText(static_cast<unsigned>(limitedValue)));
                double parsed = 0;
                if (numberOf(limited, &parsed))
                    y = parsed;
            }
        }
    }
    m_lastPointTime = time;
    // Curve numbers are list rows plus one.
    m_pChart->SetNewPointTime(row + 1, time);
    AddCurvePoint(row, y, gap);
}

// Appends y to curve row+1; rows past the last curve are ignored. A gap breaks the curve and
// forgets the previous value, so nothing carries across the break. Step and on/off curves first
// repeat the previous value at m_lastPointTime, which already holds the new sample's time. So
// previous 0 and new 1 at time 50 add 0 and then 1, both at 50.
void CPageTrending::AddCurvePoint(int row, double y, bool gap)
{
    const int c = row + 1;
    if (c >= CurveCount)
        return;
    // A reference, so the stored previous value is updated in place.
    double &previous = m_prevValue[static_cast<std::size_t>(c)];
    if (gap) {
        m_pChart->SetCurveBreak(c, 1);
        previous = NoValue;
        return;
    }
    const int kind = m_curveKind[static_cast<std::size_t>(c)];
    if ((kind == KindStep || kind == kOnOffKind) && previous != NoValue) {
        m_pChart->SetNewPointValue(c, previous);
        m_pChart->SetNewPointTime(c, m_lastPointTime);
    }
    m_pChart->SetNewPointValue(c, y);
    previous = y;
}

// Sets cursor 0 to mode -1 at position 0, then picks the grid spacing from the window width. Under
// 10 gives 0.5, under 100 gives 1, under 600 gives 6, under 3600 gives 60, under 86400 gives 360
// and under 604800 gives 86400, so a 900-wide window gets 60. A width of 604800 or more keeps the
// previous spacing.
void CPageTrending::UpdateTimeGrid(double min, double max)
{
    m_pChart->SetCursorMode(0, -1);
    m_pChart->SetCursorPos(0, 0.0);
    const double span = max - min;
    double spacing = 0;
    if (span < 10)
        spacing = 0.5;
    else if (span < 100)
        spacing = 1;
    else if (span < 600)
        spacing = 6;
    else if (span < 3600)
        spacing = 60;
    else if (span < 86400)
        spacing = 360;
    else if (span < 604800)
        spacing = 86400;
    else
        return;
    m_pChart->SetIndexProp21057(0, spacing);
}

void CPageTrending::OnXPlus()
{
    UpdateLock lock(*m_pChart);
    const double min = m_pChart->GetXMin(0);
    const double max = m_pChart->GetXMax(0);
    // The left edge moves 5 right only while the window is wider than 6, so it stays wider than 1.
    if (max - min > 6) {
        m_pChart->SetXMin(0, min + 5);
        UpdateTimeGrid(min + 5, max);
    }
}

void CPageTrending::OnXMinus()
{
    UpdateLock lock(*m_pChart);
    const double min = m_pChart->GetXMin(0);
    const double max = m_pChart->GetXMax(0);
    // The left edge moves 5 left only while it is above 5, so it stays above 0.
    if (min > 5) {
        m_pChart->SetXMin(0, min - 5);
        UpdateTimeGrid(min - 5, max);
    }
}

// Moves axis 0 to start at 0 with its width kept, so 40..140 becomes 0..100. Each non-on/off row
// axis is moved to 0 the same way, the time window ends at m_xEnd and both sliders follow.
void CPageTrending::OnReset()
{
    UpdateLock lock(*m_pChart);
    m_pYSlider->SetValueFromMin(0);
    const double width0 = m_pChart->GetYMax(0) - m_pChart->GetYMin(0);
    m_yMin = 0;
    m_yMax = width0;
    SetAxisRange(0, 0, width0);
    for (int r = 0; r < m_pList->rowCount() && r + 1 < CurveCount; ++r) {
        if (RowKind(r) == kOnOffKind)
            continue;
        const int c = r + 1;
        SetAxisRange(c, 0, m_pChart->GetYMax(c) - m_pChart->GetYMin(c));
    }
    const double width = m_pChart->GetXMax(0) - m_pChart->GetXMin(0);
    m_pChart->SetXMin(0, m_xEnd - width);
    m_pChart->SetXMax(0, m_xEnd);
    UpdateTimeGrid(m_xEnd - width, m_xEnd);
    m_pXSlider->SetValueFromMin(m_xEnd);
}

// Raises axis 0's top by 5 and each non-on/off row axis by 5 / its ratio, so the row axes stay
// scaled like axis 0; with a ratio of 10 a row axis grows by 0.5.
void CPageTrending::OnYMinus()
{
    UpdateLock lock(*m_pChart);
    m_pChart->SetYMax(0, m_pChart->GetYMax(0) + 5);
    m_yMax = m_pChart->GetYMax(0);
    for (int r = 0; r < m_pList->rowCount() && r + 1 < CurveCount; ++r) {
        if (RowKind(r) != kOnOffKind)
            m_pChart->SetYMax(r + 1, m_pChart->GetYMax(r + 1) + 5 / RowRatio(r));
    }
}

void CPageTrending::OnYPlus()
{
    UpdateLock lock(*m_pChart);
    // An axis shrinks only while its range is wider than the step, so no range drops to zero or
    // below; each axis is checked on its own.
    const auto shrink = [this](int axis, double step) {
        if (m_pChart->GetYMax(axis) - m_pChart->GetYMin(axis) > step)
            m_pChart->SetYMax(axis, m_pChart->GetYMax(axis) - step);
    };
    shrink(0, 5);
    m_yMax = m_pChart->GetYMax(0);
    for (int r = 0; r < m_pList->rowCount() && r + 1 < CurveCount; ++r) {
        if (RowKind(r) != kOnOffKind)
            shrink(r + 1, 5 / RowRatio(r));
    }
}

void CPageTrending::SetXSliderRange()
{
    // Signals are blocked so the slider emits none for these programmatic range and value changes.
    const QSignalBlocker block(m_pXSlider);
    m_pXSlider->SetRange(m_sliderStep, m_xStart, m_xEnd, m_sliderKind);
    m_pXSlider->SetValueFromMin(m_xEnd);
}

void CPageTrending::ResetYSlider()
{
    m_ySliderMin = m_yLimitLow;
    m_ySliderMax = m_yLimitHigh;
    const QSignalBlocker block(m_pYSlider);
    m_pYSlider->SetRange(m_sliderStep, m_ySliderMin, m_ySliderMax, m_sliderKind);
    // The Y slider holds the negated axis minimum, because OnYSlider passes -position to ScrollY:
    // axis 0 starting at 20 puts the slider at -20.
    m_pYSlider->SetValueFromMin(-m_yMin);
}

void CPageTrending::OnXSlider(double position)
{
    // Dragging the time slider stops following, both in the check box and in the chart's property.
    m_pFollow->setChecked(false);
    m_pChart->SetIndexProp21088(0, 0);
    ScrollX(position);
}

void CPageTrending::ScrollX(double end)
{
    UpdateLock lock(*m_pChart);
    // The width is kept: end 2000 with a 600-wide window gives 1400..2000.
    const double width = m_pChart->GetXMax(0) - m_pChart->GetXMin(0);
    m_pChart->SetXMin(0, end - width);
    m_pChart->SetXMax(0, end);
    UpdateTimeGrid(end - width, end);
}

void CPageTrending::OnYSlider(double position)
{
    ScrollY(-position);
}

// Moves axis 0 to start at min and shifts each listed row's axis by the same step divided by its
// ratio; on/off axes are reset to -0.1..1.1. Axis 0 moving from 10 to 30 is a step of 20, and a
// row with ratio 4 moves by 5.
void CPageTrending::ScrollY(double min)
{
    UpdateLock lock(*m_pChart);
    const double d = min - m_pChart->GetYMin(0);
    // Either branch equals d; its sign gives the direction.
    const double step = d > 0 ? std::fabs(d) : -std::fabs(d);
    // Only curves that have a list row are moved.
    for (int c = 0; c < CurveCount && c <= m_pList->rowCount(); ++c) {
        if (c > 0 && RowKind(c - 1) == kOnOffKind) {
            SetAxisRange(c, -0.1, 1.1);
            continue;
        }
        const double ratio = c == 0 ? 1.0 : RowRatio(c - 1);
        SetAxisRange(c, m_pChart->GetYMin(c) + step / ratio, m_pChart->GetYMax(c) + step / ratio);
    }
    m_yMin = m_pChart->GetYMin(0);
    m_yMax = m_pChart->GetYMax(0);
}

void CPageTrending::OnFollow()
{
    // Mirrors the check box onto the same chart property that InitChart and OnXSlider set.
    m_pChart->SetIndexProp21088(0, m_pFollow->isChecked() ? 1 : 0);
}

// Checking places a mode-1 cursor at the chart's centre. Unchecking, when the chart reports a
// cursor, sets it to mode -1 at the far corner. The step buttons are enabled only while the box is
// checked.
void CPageTrending::OnCursorCheck()
{
    if (m_pCursor->isChecked()) {
        m_pChart->SetCursor(1, m_pChart->width() / 2, m_pChart->height() / 2);
    } else {
        int mode = 0;
        int x = 0;
        int y = 0;
        if (m_pChart->GetCursor(&mode, &x, &y))
            m_pChart->SetCursor(-1, m_pChart->width(), m_pChart->height());
    }
    m_pCursorLeft->setEnabled(m_pCursor->isChecked());
    m_pCursorRight->setEnabled(m_pCursor->isChecked());
}

void CPageTrending::OnCursorMove(int pixels)
{
    int mode = 0;
    int x = 0;
    int y = 0;
    // A mode-1 cursor moves by pixels, but moves to the left stop once x is 20 or less: from x 25,
    // -10 reaches 15, and a further -10 is refused. Any other state puts a cursor at the centre.
    if (m_pChart->GetCursor(&mode, &x, &y) && mode == 1) {
        if (pixels > 0 || x > 20)
            m_pChart->SetCursor(1, x + pixels, y);
        OnCursorEvent();
    } else {
        m_pChart->SetCursor(1, m_pChart->width() / 2, m_pChart->height() / 2);
    }
}

void CPageTrending::OnCursorEvent()
{
    int mode = 0;
    int x = 0;
    int y = 0;
    const bool present = m_pChart->GetCursor(&mode, &x, &y);
    // A mode-0 cursor is pinned to y 0 at its x and the controls are left alone; otherwise the box
    // and step buttons follow whether a cursor exists.
    if (present && mode == 0) {
        m_pChart->SetCursor(0, x, 0);
        return;
    }
    m_pCursor->setChecked(present);
    m_pCursorGroup->setEnabled(true);
    m_pCursor->setEnabled(true);
    m_pCursorLeft->setEnabled(present);
    m_pCursorRight->setEnabled(present);
}

void CPageTrending::EnableChartControls()
{
    // Follow is enabled only online and is unchecked offline.
    m_pFollow->setEnabled(IsOnline());
    if (!IsOnline())
        m_pFollow->setChecked(false);
    for (QWidget *w : {static_cast<QWidget *>(m_pXPlus), static_cast<QWidget *>(m_pXMinus),
                       static_cast<QWidget *>(m_pYPlus), static_cast<QWidget *>(m_pYMinus),
                       static_cast<QWidget *>(m_pXSlider), static_cast<QWidget *>(m_pYSlider),
                       static_cast<QWidget *>(m_pCursorGroup), static_cast<QWidget *>(m_pCursor)})
        w->setEnabled(true);
    m_pCursorLeft->setEnabled(m_pCursor->isChecked());
    m_pCursorRight->setEnabled(m_pCursor->isChecked());
}

void CPageTrending::AddTriggerPoint(const QString &label, double time)
{
    // The marker is kept for OnChartDrawn, and update() asks for a redraw.
    m_triggerPoints.push_back({label, time});
    m_pChart->update();
}

// Draws each trigger point as a vertical line from top to bottom at its time's pixel on axis 0,
// with the label 3 pixels to its right at mid height. Points that ValueToPixel cannot place are
// skipped, and a null painter draws nothing.
void CPageTrending::OnChartDrawn(QPainter *painter, int, int top, int, int bottom)
{
    if (!painter)
        return;
    const int height = m_pChart->height();
    for (const tTriggerPoint &point : m_triggerPoints) {
        int x = 0;
        int y = 0;
        if (!m_pChart->ValueToPixel(0, m_pChart->handle(), point.time, &x, &y))
            continue;
        painter->drawText(x + 3, height / 2 + 3, point.label);
        painter->drawLine(x, top, x, bottom);
    }
}
