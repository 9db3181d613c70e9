/*
 * Maps a decimal parameter value onto whole slider positions. SetRange stores the minimum and the
 * factor 1/step, then sets positions from 0 to the scaled span; the value getters and setters
 * convert through that factor and round with Whole. GetValue and SetValue count from the maximum
 * position, so position 0 holds the largest value, while the FromMin pair counts from the minimum.
 * StepUp and StepDown move by the stored step and then call SnapToValid. SetRange must run before
 * any conversion, since the factor starts at 0 and every value then reads 0.
 */
#include "ui/slider.h"

#include "device/automat.h"

#include <cmath>

CSlider::CSlider(QWidget *parent, int controlId, Qt::Orientation orientation)
    : QSlider(orientation, parent)
{
    setObjectName(QString::number(controlId));
    // Tick 0, the largest value, at the top of a vertical bar.
    setInvertedAppearance(orientation == Qt::Vertical);
    setInvertedControls(orientation == Qt::Vertical);
}

CSlider::~CSlider() = default;

int CSlider::Whole(double x)
{
    // Negative x are cut toward zero, not rounded: -2.7 gives -2.
    if (x < 0)
        return static_cast<int>(x);
    const double whole = std::floor(x);
    // Only the first decimal counts: 2.46 gives 2, 2.5 gives 3, and 2.49 still gives 2.
    const auto firstDecimal = static_cast<long long>(std::floor(x * 10)) % 10;
    return static_cast<int>(whole) + (firstDecimal >= 5 ? 1 : 0);
}

void CSlider::SetRange(double step, double minimum, double maximum, int type)
{
    setTickPosition(NoTicks);
    m_nType = type;
    m_dMin = minimum;
    if (step == 0) {
        m_dFactor = 0;
        m_nStep = 0;
    } else {
        m_dFactor = 1 / step;
        // Step times its reciprocal is 1 or within rounding of it (0.9999… has a first decimal of
        // 9), which Whole turns into 1, so one step is one position.
        m_nStep = Whole(step * m_dFactor);
    }
    // Example: minimum 10, maximum 20, step 0.5 give factor 2 and positions 0 to 20.
    setRange(0, Whole((maximum - minimum) * m_dFactor));
    UpdateTicks();
}

void CSlider::UpdateTicks()
{
    setTickPosition(TicksBelow);
    const int n = maximum() - minimum();
    // Example: 250 positions give a tick every (250 + 99) / 100 = 3 positions.
    setTickInterval(n <= 100 ? 1 : (n + 99) / 100);
}

double CSlider::GetValue() const
{
    // In that range, position 4 reads (20 - 4) / 2 + 10 = 18.
    return m_dFactor == 0 ? 0 : (maximum() - value()) / m_dFactor + m_dMin;
}

double CSlider::GetValueFromMin() const
{
    return m_dFactor == 0 ? 0 : (minimum() + value()) / m_dFactor + m_dMin;
}

void CSlider::SetValue(double v)
{
    // The inverse of GetValue: 18 gives position 20 - Whole(16) = 4; setValue clamps a value
    // outside the range.
    setValue(maximum() - Whole((v - m_dMin) * m_dFactor));
}

void CSlider::SetValueFromMin(double v)
{
    setValue(minimum() + Whole((v - m_dMin) * m_dFactor));
}

bool CSlider::IsAtRangeMax() const
{
    return value() == maximum();
}

bool CSlider::IsAtRangeMin() const
{
    return value() == minimum();
}

void CSlider::StepDown()
{
    // i is the current offset from the smallest value; a step that would leave the range does not
    // move, but the snap still runs.
    const int i = maximum() - value() - m_nStep;
    if (i >= minimum() && i <= maximum())
        setValue(maximum() - i);
    SnapToValid(true);
}

void CSlider::StepUp()
{
    const int i = maximum() - value() + m_nStep;
    if (i >= minimum() && i <= maximum())
        setValue(maximum() - i);
    SnapToValid(false);
}

void CSlider::SnapToValid(bool down)
{
    const int lower = minimum();
    const int upper = maximum();
    int i = upper - value();
    if (m_nType == TimeType) {
        for (;;) {
            // The same conversion as GetValue for the candidate offset, cut to a whole unsigned
            // number for the check.
            const double v = m_dFactor == 0 ? 0 : i / m_dFactor + m_dMin;
            const auto n = static_cast<unsigned>(static_cast<long long>(v));
            if (CAutomat::RoundTimeValue(n) == n)
                break;
            // At the end of the range the walk stops on the last candidate, even when
            // RoundTimeValue would change it.
            if (down ? i <= lower : i >= upper)
                break;
            i += down ? -1 : 1;
        }
    }
    if (i >= lower && i <= upper)
        setValue(upper - i);
}
