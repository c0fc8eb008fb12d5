/*
 * Keeps a value clamped into a range and steps it by line or page. Every change goes through
 * bound(), and the virtual hooks fire only when something actually changed.
 */
#include "CRangeControl.h"

#include <QStyle>

#include <algorithm>
#include <climits>

CRangeControl::CRangeControl() : CRangeControl(0, 99, 1, 10, 0) {}

CRangeControl::CRangeControl(int minValue, int maxValue, int lineStep, int pageStep, int value)
    : m_min(minValue), m_max(std::max(minValue, maxValue)), m_line(std::max(0, lineStep)),
      m_page(std::max(0, pageStep)), m_value(0), m_prev(0)
{
    // m_min and m_max are set first, so bound() can clamp the start value. No hook runs from the
    // constructor.
    m_value = m_prev = bound(value);
}

CRangeControl::~CRangeControl() = default;

int CRangeControl::bound(int value) const { return std::clamp(value, m_min, m_max); }

void CRangeControl::directSetValue(int value)
{
    // m_prev is updated even when no hook follows, so prevValue() holds the value from before the
    // last set.
    m_prev = m_value;
    m_value = bound(value);
}

void CRangeControl::setValue(int value)
{
    directSetValue(value);
    if (m_prev != m_value)
        valueChange();
}

// Steps saturate instead of wrapping past the int range.
static int stepped(int value, int step)
{
    // Example: INT_MAX - 5 plus a page of 10 gives INT_MAX, which setValue() then clamps into the
    // range.
    const long long v = static_cast<long long>(value) + step;
    return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

void CRangeControl::addPage() { setValue(stepped(m_value, m_page)); }
void CRangeControl::subtractPage() { setValue(stepped(m_value, -m_page)); }
void CRangeControl::addLine() { setValue(stepped(m_value, m_line)); }
void CRangeControl::subtractLine() { setValue(stepped(m_value, -m_line)); }

void CRangeControl::setRange(int minValue, int maxValue)
{
    if (maxValue < minValue)
        maxValue = minValue;
    if (minValue == m_min && maxValue == m_max)
        return;
    m_min = minValue;
    m_max = maxValue;
    const int clamped = bound(m_value);
    // rangeChange() sees the new range while the old value is still stored. valueChange() follows
    // only when the value had to move.
    rangeChange();
    if (clamped != m_value) {
        m_prev = m_value;
        m_value = clamped;
        valueChange();
    }
}

// Example: with range 0..99, setMinValue(150) gives 150..150.
void CRangeControl::setMinValue(int minValue) { setRange(minValue, std::max(minValue, m_max)); }
void CRangeControl::setMaxValue(int maxValue) { setRange(std::min(m_min, maxValue), maxValue); }

void CRangeControl::setSteps(int line, int page)
{
    line = std::max(0, line);
    page = std::max(0, page);
    if (line == m_line && page == m_page)
        return;
    m_line = line;
    m_page = page;
    stepChange();
}

int CRangeControl::positionFromValue(int value, int span) const
{
    // An empty range or a span of zero or less maps every value to 0, and every position back to
    // the minimum.
    if (span <= 0 || m_max <= m_min)
        return 0;
    return QStyle::sliderPositionFromValue(m_min, m_max, bound(value), span, false);
}

int CRangeControl::valueFromPosition(int position, int span) const
{
    if (span <= 0 || m_max <= m_min)
        return m_min;
    return QStyle::sliderValueFromPosition(m_min, m_max, std::clamp(position, 0, span), span, false);
}

void CRangeControl::valueChange() {}
void CRangeControl::rangeChange() {}
void CRangeControl::stepChange() {}
