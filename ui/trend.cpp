/*
 * A chart widget that keeps kSlots curves with their y axes, one x range and one cursor, plus a
 * table of extra properties keyed by dispatch id and index. Setters check a curve or axis index
 * through CheckSlot, or require index 0 through CheckZero, and throw std::out_of_range on a bad
 * index. They then call Changed, which coalesces repaint requests. Points arrive by
 * SetNewPointTime followed by SetNewPointValue for the same curve. Each curve's buffer bytes are
 * taken from and given back to the trend_memory pool, and the x range can follow new points.
 */
#include "ui/trend.h"

#include "foundation/log.h"
#include "foundation/message_box_style.h"
#include "ui/color_ref.h"
#include "ui/trend_memory.h"

#include <QMouseEvent>

#include <cmath>
#include <stdexcept>
#include <string>

namespace {

// "Error2229: Not enough memory for the trend buffer!"
constexpr std::uint16_t kBufferRefused = 65320;

struct tLanguageName {
    const char *name;
    int id;
};

// The names of the language workbook's LANG_ID text and the primary language numbers the
// chart has always been given for them.
constexpr tLanguageName kLanguages[] = {
    {"idLANG_ARABIC", 1},      {"idLANG_AFRIKAANS", 54},  {"idLANG_ALBANIAN", 28},  {"idLANG_BASQUE", 45},
    {"idLANG_BULGARIAN", 2},   {"idLANG_BYELORUSSIAN", 35}, {"idLANG_CATALAN", 3},  {"idLANG_CHINESE", 4},
    {"idLANG_CROATIAN", 26},   {"idLANG_CZECH", 5},       {"idLANG_DANISH", 6},     {"idLANG_DUTCH", 19},
    {"idLANG_ENGLISH", 9},     {"idLANG_ESTONIAN", 37},   {"idLANG_FAEROESE", 56},  {"idLANG_FINNISH", 11},
    {"idLANG_FRENCH", 12},     {"idLANG_GERMAN", 7},      {"idLANG_GREEK", 8},      {"idLANG_HEBREW", 13},
    {"idLANG_HUNGARIAN", 14},  {"idLANG_FARSI", 41},      {"idLANG_ICELANDIC", 15}, {"idLANG_INDONESIAN", 33},
    {"idLANG_ITALIAN", 16},    {"idLANG_JAPANESE", 17},   {"idLANG_KOREAN", 18},    {"idLANG_LATVIAN", 38},
    {"idLANG_LITHUANIAN", 39}, {"idLANG_NORWEGIAN", 20},  {"idLANG_POLISH", 21},    {"idLANG_PORTUGUESE", 22},
    {"idLANG_ROMANIAN", 24},   {"idLANG_RUSSIAN", 25},    {"idLANG_SLOVAK", 27},    {"idLANG_SLOVENIAN", 36},
    {"idLANG_SORBIAN", 46},    {"idLANG_SPANISH", 10},    {"idLANG_SWEDISH", 29},   {"idLANG_THAI", 30},
    {"idLANG_TURKISH", 31},    {"idLANG_UKRAINIAN", 34},
};
// The language returned for any name missing from kLanguages.
constexpr int kEnglish = 9;

// Styles 1 to 4 give the dashed Qt styles; 0 and every other value give a solid line.
Qt::PenStyle PenStyleOf(short style)
{
    switch (style) {
    case 1:
        return Qt::DashLine;
    case 2:
        return Qt::DotLine;
    case 3:
        return Qt::DashDotLine;
    case 4:
        return Qt::DashDotDotLine;
    default:
        return Qt::SolidLine;
    }
}

} // namespace

CTrend::CTrend(QWidget *parent, platform::WindowHandle parentWindow, int controlId)
    : QWidget(parent)
    , platform::MessageWindow(parentWindow, controlId)
{
    setObjectName(QString::number(controlId));
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Only the x range event is enabled at first; the others wait for Method22048.
    m_enabledEvents[EventXRange] = true;
    // Curve i starts on axis i, and axis i starts in slot i.
    for (int i = 0; i < kSlots; ++i) {
        m_curves[i].axis = i;
        m_axes[i].slot = i;
    }
}

CTrend::~CTrend()
{
    // Each curve's bytes go back to the trend_memory pool; a curve that never took any gives back
    // 0.
    for (tCurve &curve : m_curves)
        ReleaseBuffer(curve);
}

int CTrend::LanguageId(const QString &name)
{
    // Names are compared exactly, case included, so an unlisted or differently cased name returns
    // kEnglish.
    for (const tLanguageName &language : kLanguages) {
        if (name == QLatin1String(language.name))
            return language.id;
    }
    return kEnglish;
}

int CTrend::CheckSlot(int index, const char *operation)
{
    // The index is returned so the check can sit inside the subscript, as in
    // m_curves[CheckSlot(curve, ...)]. The message names the calling operation.
    if (index < 0 || index >= kSlots)
        throw std::out_of_range(std::string("CTrend::") + operation + ": no curve or axis " + std::to_string(index));
    return index;
}

void CTrend::CheckZero(int index, const char *operation)
{
    // Only index 0 exists for the x axis and the cursor.
    if (index != 0)
        throw std::out_of_range(std::string("CTrend::") + operation + ": no axis or cursor " + std::to_string(index));
}

void CTrend::Put(int dispid, int index, const QVariant &value)
{
    // Index -1 marks a property of the whole chart and is not range-checked. A later Put for the
    // same dispid and index replaces the value.
    if (index != -1)
        CheckSlot(index, "SetIndexProp");
    m_props[{dispid, index}] = value;
    Changed();
}

QVariant CTrend::Property(int dispid, int index) const
{
    const auto it = m_props.find({dispid, index});
    return it == m_props.end() ? QVariant() : it->second;
}

bool CTrend::Flag(int dispid, int index, bool byDefault) const
{
    const auto it = m_props.find({dispid, index});
    // An absent property gives the default; a stored one counts as set when its integer value is
    // nonzero.
    return it == m_props.end() ? byDefault : it->second.toInt() != 0;
}

double CTrend::Real(int dispid, int index, double byDefault) const
{
    const auto it = m_props.find({dispid, index});
    return it == m_props.end() ? byDefault : it->second.toDouble();
}

void CTrend::Changed()
{
    // While locked, changes are stored without a repaint request, and while an update is already
    // pending no second update() is queued.
    if (m_bLocked || m_bUpdatePending)
        return;
    m_bUpdatePending = true;
    update();
}

void CTrend::SetUpdateLock(bool lock)
{
    m_bLocked = lock;
    // Unlocking always requests one repaint, so changes made under the lock are shown.
    if (!lock) {
        m_bUpdatePending = true;
        update();
    }
}

bool CTrend::Method22048(int eventId, int on)
{
    // Other event ids are refused and leave the table untouched. The on value must be 1 to enable;
    // any other value disables.
    if (eventId != EventCursor && eventId != EventDrawn && eventId != EventXLabel && eventId != EventXRange)
        return false;
    m_enabledEvents[eventId] = on == 1;
    return true;
}

void CTrend::ClearCurve(int curve)
{
    tCurve &c = m_curves[CheckSlot(curve, "ClearCurve")];
    // The points and a pending break are cleared, but the buffer and its bytes are kept.
    c.points.Clear();
    c.breakNext = false;
    Changed();
}

const CTrendPoints &CTrend::CurvePoints(int curve) const
{
    return m_curves[CheckSlot(curve, "CurvePoints")].points;
}

QString CTrend::GetCurveName(int curve) const
{
    return m_curves[CheckSlot(curve, "GetCurveName")].name;
}

QString CTrend::GetAxisTitle(int axis) const
{
    return m_axes[CheckSlot(axis, "GetAxisTitle")].title;
}

void CTrend::SetAxisTitle(int axis, const QString &title)
{
    m_axes[CheckSlot(axis, "SetAxisTitle")].title = title;
    Changed();
}

void CTrend::SetCurveCount(int count)
{
    if (count < 0 || count > kSlots)
        throw std::out_of_range("CTrend::SetCurveCount: " + std::to_string(count) + " curves");
    m_nCurveCount = count;
    Changed();
}

bool CTrend::GetCursor(int *mode, int *x, int *y) const
{
    // A hidden cursor reports 0 for the mode and both positions, and a null output pointer is
    // skipped.
    const bool shown = m_cursor.mode == 1;
    if (mode)
        *mode = shown ? 1 : 0;
    if (x)
        *x = shown ? m_cursor.x : 0;
    if (y)
        *y = shown ? m_cursor.y : 0;
    return shown;
}

bool CTrend::SetCursor(int mode, int x, int y)
{
    // Mode -1 is taken like 0 and hides the cursor, and other modes are refused without a change.
    // The position is stored even when the cursor is hidden.
    if (mode != 1 && mode != 0 && mode != -1)
        return false;
    m_cursor.mode = mode == 1 ? 1 : 0;
    m_cursor.x = x;
    m_cursor.y = y;
    Changed();
    return true;
}

double CTrend::GetXMax(int axis) const
{
    CheckZero(axis, "GetXMax");
    return m_xMax;
}

double CTrend::GetXMin(int axis) const
{
    CheckZero(axis, "GetXMin");
    return m_xMin;
}

void CTrend::SetXMax(int axis, double value)
{
    CheckZero(axis, "SetXMax");
    m_xMax = value;
    Changed();
}

void CTrend::SetXMin(int axis, double value)
{
    CheckZero(axis, "SetXMin");
    m_xMin = value;
    Changed();
}

double CTrend::GetYMax(int axis) const
{
    return m_axes[CheckSlot(axis, "GetYMax")].max;
}

double CTrend::GetYMin(int axis) const
{
    return m_axes[CheckSlot(axis, "GetYMin")].min;
}

void CTrend::SetYMax(int axis, double value)
{
    m_axes[CheckSlot(axis, "SetYMax")].max = value;
    Changed();
}

void CTrend::SetYMin(int axis, double value)
{
    m_axes[CheckSlot(axis, "SetYMin")].min = value;
    Changed();
}

void CTrend::SetCurveColor(int curve, int colorRef)
{
    m_curves[CheckSlot(curve, "SetCurveColor")].colour = ColorFromColorRef(colorRef);
    Changed();
}

void CTrend::SetCurveName(int curve, const QString &name)
{
    m_curves[CheckSlot(curve, "SetCurveName")].name = name;
    Changed();
}

void CTrend::SetCurveSymbol(int curve, int symbol)
{
    m_curves[CheckSlot(curve, "SetCurveSymbol")].symbol = symbol;
    Changed();
}

void CTrend::SetCurveYAxis(int curve, int axis)
{
    // Both indexes are checked, and a bad one throws before the curve's axis changes.
    m_curves[CheckSlot(curve, "SetCurveYAxis")].axis = CheckSlot(axis, "SetCurveYAxis");
    Changed();
}

void CTrend::ReleaseBuffer(tCurve &curve)
{
    trend_memory::Give(curve.bytesTaken);
    curve.bytesTaken = 0;
}

bool CTrend::GiveBuffer(tCurve &curve, int curveNumber, std::size_t points)
{
    const std::size_t bytes = CTrendPoints::BytesFor(points);
    // Example: growing from 4000 to 6000 bytes takes 2000 more from the pool and gives 0 back.
    // Shrinking from 6000 to 2000 takes nothing, and the Give below returns 4000.
    const std::size_t more = bytes > curve.bytesTaken ? bytes - curve.bytesTaken : 0;
    bool given = more == 0 || trend_memory::Take(more);
    // If the points refuse the new capacity, the extra bytes go back and the curve keeps its old
    // byte count.
    if (given && !curve.points.SetCapacity(points)) {
        trend_memory::Give(more);
        given = false;
    }
    if (given) {
        trend_memory::Give(curve.bytesTaken + more - bytes);
        curve.bytesTaken = bytes;
        // A success rearms the refusal message for the next failure.
        m_bRefusalShown = false;
        return true;
    }
    // One message for a setting that every curve of the chart asks for; the log has each.
    if (CLog *log = AppLog()) {
        // The first argument is true only for the first refusal since the last success.
        log->WriteResEntry(!m_bRefusalShown, MB_OK, 0, QStringLiteral("CTrend::SetCurveBufferSize"), __LINE__,
                           kBufferRefused, QStringLiteral(" (curve %1: %2 points)").arg(curveNumber).arg(points));
    }
    m_bRefusalShown = true;
    return false;
}

void CTrend::SetCurveBufferSize(int curve, int points)
{
    tCurve &c = m_curves[CheckSlot(curve, "SetCurveBufferSize")];
    // The curve index is checked first, then a negative count throws.
    if (points < 0)
        throw std::out_of_range("CTrend::SetCurveBufferSize: " + std::to_string(points) + " points");
    // A curve that never had a buffer falls back on the default one.
    c.bufferSet = GiveBuffer(c, curve, static_cast<std::size_t>(points)) || c.points.Capacity() > 0;
    Changed();
}

void CTrend::SetNewPointTime(int curve, double x)
{
    // Only stores the time, with no repaint. SetNewPointValue uses it, and the same time stays for
    // later values until it is set again.
    m_curves[CheckSlot(curve, "SetNewPointTime")].nextX = x;
}

void CTrend::SetNewPointValue(int curve, double y)
{
    tCurve &c = m_curves[CheckSlot(curve, "SetNewPointValue")];
    // A non-finite value or time adds no point and makes the next point start a new segment.
    if (!std::isfinite(y) || !std::isfinite(c.nextX)) {
        c.breakNext = true;
        return;
    }
    // The first point of a curve whose buffer was never set takes the default size. bufferSet is
    // set even if the pool refuses, so the default is tried only once.
    if (!c.bufferSet && c.points.Capacity() == 0) {
        c.bufferSet = true;
        GiveBuffer(c, curve, kDefaultBufferSize);
    }
    c.points.Append(c.nextX, y, c.breakNext);
    c.breakNext = false;

    // When property 21088 at index 0 is set and the point lies past the right edge, the window
    // slides and keeps its width: range 0..60 and a point at 75 give 15..75. The XRangeChanged
    // handler gets pointers and can change the new range before it is stored.
    if (c.nextX > m_xMax && Flag(21088, 0, false)) {
        const double oldMin = m_xMin;
        const double oldMax = m_xMax;
        double newMax = c.nextX;
        double newMin = newMax - (oldMax - oldMin);
        if (Fires(EventXRange))
            emit XRangeChanged(0, oldMin, oldMax, &newMin, &newMax);
        m_xMin = newMin;
        m_xMax = newMax;
    }
    Changed();
}

void CTrend::SetCurveBreak(int curve, int on)
{
    // Only 1 sets the break, and any other value clears it; no repaint is requested.
    m_curves[CheckSlot(curve, "SetCurveBreak")].breakNext = on == 1;
}

void CTrend::SetLanguage(int languageId)
{
    m_nLanguage = languageId;
    Changed();
}

void CTrend::SetCursorMode(int cursor, int mode)
{
    CheckZero(cursor, "SetCursorMode");
    m_cursor.positionMode = mode;
    Changed();
}

void CTrend::SetCursorPos(int cursor, double x)
{
    CheckZero(cursor, "SetCursorPos");
    m_cursor.position = x;
    Changed();
}

void CTrend::SetCursorColor(int cursor, int colorRef)
{
    CheckZero(cursor, "SetCursorColor");
    m_cursor.colour = ColorFromColorRef(colorRef);
    Changed();
}

void CTrend::SetCursorStyle(int cursor, short style)
{
    CheckZero(cursor, "SetCursorStyle");
    m_cursor.style = PenStyleOf(style);
    Changed();
}

void CTrend::SetCursorWidth(int cursor, int width)
{
    CheckZero(cursor, "SetCursorWidth");
    // Widths below 1, e.g. 0 or -3, become 1.
    m_cursor.width = std::max(1, width);
    Changed();
}

void CTrend::SetIndexProp21057(int axis, double spacing)
{
    CheckZero(axis, "SetIndexProp21057");
    Put(21057, axis, spacing);
}

void CTrend::SetIndexProp21062(int axis, const QString &title)
{
    CheckZero(axis, "SetIndexProp21062");
    Put(21062, axis, title);
}

void CTrend::SetIndexProp21066(int cursor, double y)
{
    CheckZero(cursor, "SetIndexProp21066");
    Put(21066, cursor, y);
}

void CTrend::SetIndexProp21088(int axis, int follow)
{
    CheckZero(axis, "SetIndexProp21088");
    // This property at index 0 is the flag SetNewPointValue reads to let the x range follow new
    // points.
    Put(21088, axis, follow);
}

bool CTrend::Method22001(int axis, int ownLane, int slot, int lane, short percent, int)
{
    tAxis &a = m_axes[CheckSlot(axis, "Method22001")];
    // A bad axis index throws. A negative lane or a percent outside 1 to 100 returns false with
    // nothing changed, while ownLane and slot are stored as given and the last argument is not
    // used.
    if (lane < 0 || percent < 1 || percent > 100)
        return false;
    a.ownLane = ownLane;
    a.slot = slot;
    a.lane = lane;
    a.percent = percent;
    Changed();
    return true;
}

void CTrend::mousePressEvent(QMouseEvent *event)
{
    // A left press moves the cursor to the click, and moving with the left button held drags it;
    // the base handler runs in both cases.
    if (event->button() == Qt::LeftButton)
        MoveCursorTo(event->position().toPoint());
    QWidget::mousePressEvent(event);
}

void CTrend::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        MoveCursorTo(event->position().toPoint());
    QWidget::mouseMoveEvent(event);
}
