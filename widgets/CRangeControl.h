// A value inside a range with line and page steps: what the sliders of this
// library share. Setting a value clamps it into the range and calls
// valueChange() only when it really changed; changing the range re-clamps
// the value (rangeChange(), then valueChange() when the value moved).
#pragma once

#include "widgets/widgets_global.h"

class KELVA_WIDGETS_EXPORT CRangeControl
{
public:
    // 0 .. 99, line step 1, page step 10, value 0.
    CRangeControl();
    CRangeControl(int minValue, int maxValue, int lineStep, int pageStep, int value);
    virtual ~CRangeControl();

    int value() const { return m_value; }
    void setValue(int value);
    void addPage();
    void subtractPage();
    void addLine();
    void subtractLine();

    int minValue() const { return m_min; }
    int maxValue() const { return m_max; }
    // A maximum below the minimum is raised to the minimum.
    void setRange(int minValue, int maxValue);
    void setMinValue(int minValue);
    void setMaxValue(int maxValue);

    int lineStep() const { return m_line; }
    int pageStep() const { return m_page; }
    void setSteps(int line, int page);

    // The value clamped into the range.
    int bound(int value) const;

    // Pixel offset of a value along a groove of span pixels (minimum at 0),
    // and back; rounded to the nearest, computed without overflow.
    int positionFromValue(int value, int span) const;
    int valueFromPosition(int position, int span) const;

protected:
    int prevValue() const { return m_prev; }
    // Stores the clamped value without calling valueChange().
    void directSetValue(int value);

    virtual void valueChange();
    virtual void rangeChange();
    virtual void stepChange();

private:
    int m_min;
    int m_max;
    int m_line;
    int m_page;
    int m_value;
    int m_prev;
};
