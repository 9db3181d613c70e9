#pragma once

#include <QSlider>

// A slider that stands for a parameter value: decimal values from a minimum in steps map onto
// whole tick positions, the largest value at the start of the bar (the top of a vertical one).
// Time values (data type 9) step only onto values the devices can store.
class CSlider : public QSlider {
    Q_OBJECT

public:
    static constexpr int TimeType = 9;

    explicit CSlider(QWidget *parent = nullptr, int controlId = 0, Qt::Orientation orientation = Qt::Vertical);
    ~CSlider() override;

    // Step 0 gives an empty range in which every value reads 0.
    void SetRange(double step, double minimum, double maximum, int type);
    // The value of the position: counted down from the top (GetValue) or up from the start.
    double GetValue() const;
    double GetValueFromMin() const;
    void SetValue(double value);
    void SetValueFromMin(double value);
    bool IsAtRangeMax() const;
    bool IsAtRangeMin() const;
    // One step up or down in value, then onto a value of the type.
    void StepUp();
    void StepDown();
    // For time values moves on in the direction (down: smaller values) to the nearest value a
    // device can store; other types stay.
    void SnapToValid(bool down);
    // Tick marks for the current range: one a tick up to 100 ticks, else a hundredth of them.
    void UpdateTicks();

    // The whole part of x, rounded up from a first decimal of 5; negative x are truncated.
    static int Whole(double x);

private:
    int m_nType = -1;
    double m_dFactor = 0;
    double m_dMin = 0;
    int m_nStep = 0;
};
