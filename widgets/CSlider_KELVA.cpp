/*
 * A slider widget built on CRangeControl whose painting and geometry come from the current QStyle.
 * The thumb's pixel offset and the value under it live in CSlider_PD, apart from the committed
 * value. While dragging, moveSlider() moves them and sets the value at once when tracking is on;
 * otherwise resetState() commits the value on release. valueChange() and rangeChange() override
 * the range hooks so the thumb follows values and ranges set from outside. Mouse paging on a
 * repeat timer, wheel steps through one shared accumulator, and keys all change the value through
 * the CRangeControl setters.
 */
#include "CSlider_KELVA.h"

#include "WidgetSupport_p.h"
#include "memapi/TMemProxy_KELVA.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

// Private state behind the d pointer, owned and deleted by the slider.
struct CSlider_PD
{
    // Thumb value at the last press. The thumb returns to it when an unbound drag leaves the
    // allowed area.
    int startValue = 0;
    QTimer *timer = nullptr;
    // Thumb offset in pixels along the groove; mirrored on right-to-left horizontal sliders.
    int position = 0;
    // Value under the thumb. It differs from value() during a drag with tracking off.
    int sliderValue = 0;
    // Distance from the grab point to the thumb offset, so a drag does not make the thumb jump.
    int clickOffset = 0;
    int state = CSlider_KELVA::Idle;
    bool tracking = true;
    int tickOffset = 0;
    CSlider_KELVA::TickSetting ticks = CSlider_KELVA::NoMarks;
    int tickInterval = 0;
    // Flips the wheel direction and swaps the Home and End targets.
    bool horDir = false;
    Qt::Orientation orientation = Qt::Vertical;
};

namespace {
// One wheel accumulator for all sliders: a wheel turned over another slider
// starts from nothing.
float s_wheelAccumulator = 0.0f;
// Compared by address only, and cleared by the destructor so a later slider at the same address
// does not inherit a stale fraction.
const void *s_wheelSlider = nullptr;
} // namespace

CSlider_KELVA::CSlider_KELVA(QWidget *parent, const char *name)
    : QWidget(parent), d(new CSlider_PD)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    init(Qt::Vertical, value());
}

CSlider_KELVA::CSlider_KELVA(Qt::Orientation orientation, QWidget *parent, const char *name)
    : QWidget(parent), d(new CSlider_PD)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    init(orientation, value());
}

CSlider_KELVA::CSlider_KELVA(int minValue, int maxValue, int pageStep, int value, Qt::Orientation orientation,
                             QWidget *parent, const char *name)
    : QWidget(parent), CRangeControl(minValue, maxValue, 1, pageStep, value), d(new CSlider_PD)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    // The parameter named value hides the member function, so the base call is qualified. The
    // other constructors use the default range, whose value is 0.
    init(orientation, CRangeControl::value());
}

CSlider_KELVA::~CSlider_KELVA()
{
    if (s_wheelSlider == this)
        s_wheelSlider = nullptr;
    delete d;
}

void CSlider_KELVA::init(Qt::Orientation orientation, int value)
{
    d->orientation = orientation;
    d->sliderValue = value;
    setFocusPolicy(Qt::ClickFocus);
    readTickOffset();
    // Expanding along the slider and fixed across it. setSizePolicy() marks the policy as set by
    // the user, so the attribute is cleared again to let setOrientation() transpose it later.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (orientation == Qt::Vertical)
        policy.transpose();
    setSizePolicy(policy);
    setAttribute(Qt::WA_WState_OwnSizePolicy, false);
}

QStyleOptionSlider CSlider_KELVA::styleOption() const
{
    QStyleOptionSlider opt;
    opt.initFrom(this);
    opt.subControls = QStyle::SC_None;
    opt.activeSubControls = QStyle::SC_None;
    opt.orientation = d->orientation;
    opt.minimum = minValue();
    opt.maximum = maxValue();
    opt.tickPosition = QSlider::TickPosition(int(d->ticks));
    opt.tickInterval = d->tickInterval;
    opt.upsideDown = false;
    opt.direction = layoutDirection();
    // sliderPosition carries the thumb's value and sliderValue the committed one. The style draws
    // the handle at sliderPosition.
    opt.sliderPosition = d->sliderValue;
    opt.sliderValue = value();
    opt.singleStep = lineStep();
    opt.pageStep = pageStep();
    if (d->orientation == Qt::Horizontal)
        opt.state |= QStyle::State_Horizontal;
    return opt;
}

void CSlider_KELVA::readTickOffset()
{
    const QStyleOptionSlider opt = styleOption();
    d->tickOffset = style()->pixelMetric(QStyle::PM_SliderTickmarkOffset, &opt, this);
}

Qt::Orientation CSlider_KELVA::orientation() const { return d->orientation; }
bool CSlider_KELVA::tracking() const { return d->tracking; }
void CSlider_KELVA::setTracking(bool on) { d->tracking = on; }
CSlider_KELVA::TickSetting CSlider_KELVA::tickmarks() const { return d->ticks; }
int CSlider_KELVA::tickInterval() const { return d->tickInterval; }
void CSlider_KELVA::setHorDir(bool on) { d->horDir = on; }
bool CSlider_KELVA::horDir() const { return d->horDir; }
int CSlider_KELVA::thumbPosition() const { return d->position; }
int CSlider_KELVA::sliderValue() const { return d->sliderValue; }
int CSlider_KELVA::state() const { return d->state; }

void CSlider_KELVA::setLineStep(int step) { setSteps(step, pageStep()); }
void CSlider_KELVA::setPageStep(int step) { setSteps(lineStep(), step); }
void CSlider_KELVA::setValue(int value) { CRangeControl::setValue(value); }
void CSlider_KELVA::addStep() { addPage(); }
void CSlider_KELVA::subtractStep() { subtractPage(); }
void CSlider_KELVA::addLine() { CRangeControl::addLine(); }
void CSlider_KELVA::subtractLine() { CRangeControl::subtractLine(); }

void CSlider_KELVA::setOrientation(Qt::Orientation orientation)
{
    // The policy is transposed only while it is not set by the user. rangeChange() then places the
    // thumb for the new axis.
    if (orientation != d->orientation && !testAttribute(Qt::WA_WState_OwnSizePolicy)) {
        QSizePolicy policy = sizePolicy();
        policy.transpose();
        setSizePolicy(policy);
        setAttribute(Qt::WA_WState_OwnSizePolicy, false);
    }
    d->orientation = orientation;
    rangeChange();
    update();
}

void CSlider_KELVA::setTickmarks(TickSetting setting)
{
    d->ticks = setting;
    readTickOffset();
    update();
}

void CSlider_KELVA::setTickInterval(int interval)
{
    d->tickInterval = std::max(0, interval);
    update();
}

QRect CSlider_KELVA::sliderRect() const
{
    const QStyleOptionSlider opt = styleOption();
    return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
}

int CSlider_KELVA::getSlideLength() const
{
    const QStyleOptionSlider opt = styleOption();
    return style()->pixelMetric(QStyle::PM_SliderLength, &opt, this);
}

int CSlider_KELVA::getSlideThickness() const
{
    const QStyleOptionSlider opt = styleOption();
    return style()->pixelMetric(QStyle::PM_SliderThickness, &opt, this);
}

int CSlider_KELVA::available() const
{
    const QStyleOptionSlider opt = styleOption();
    return style()->pixelMetric(QStyle::PM_SliderSpaceAvailable, &opt, this);
}

int CSlider_KELVA::positionFromValue(int value) const
{
    const int a = available();
    const int p = CRangeControl::positionFromValue(value, a);
    // Right-to-left horizontal sliders mirror the offset: with 100 pixels available, offset 30
    // becomes 70.
    if (d->orientation == Qt::Horizontal && layoutDirection() == Qt::RightToLeft)
        return a - p;
    return p;
}

int CSlider_KELVA::valueFromPosition(int position) const
{
    const int v = CRangeControl::valueFromPosition(position, available());
    if (d->orientation == Qt::Horizontal && layoutDirection() == Qt::RightToLeft)
        return int(static_cast<long long>(maxValue()) + minValue() - v);
    return v;
}

int CSlider_KELVA::goodPart(const QPoint &p) const
{
    return d->orientation == Qt::Horizontal ? p.x() : p.y();
}

void CSlider_KELVA::moveSlider(int position)
{
    const int a = available();
    // Example: with 200 pixels available, a request of 250 is clamped to 200. When the style snaps
    // to values, the thumb jumps to the exact offset of the value it landed on.
    int pos = std::clamp(position, 0, std::max(0, a));
    const int newValue = valueFromPosition(pos);
    const QStyleOptionSlider opt = styleOption();
    if (style()->styleHint(QStyle::SH_Slider_SnapToValue, &opt, this))
        pos = positionFromValue(newValue);
    if (pos != d->position)
        reallyMoveSlider(pos);
    if (newValue != d->sliderValue) {
        d->sliderValue = newValue;
        // sliderMoved() reports each new thumb value. valueChanged() follows only through
        // setValue(), which happens here only when tracking is on.
        emit sliderMoved(newValue);
    }
    if (d->tracking && d->sliderValue != value())
        setValue(d->sliderValue);
}

void CSlider_KELVA::reallyMoveSlider(int position)
{
    d->position = position;
    update();
}

void CSlider_KELVA::resetState()
{
    if (d->timer) {
        d->timer->stop();
        // Every connection from the timer to this slider is dropped, so a later paging press
        // starts again with the initial delay.
        d->timer->disconnect(this);
    }
    switch (d->state) {
    case Dragging:
        // A drag that ends commits the value under the thumb and emits sliderReleased(). Paging
        // states end with no further change.
        setValue(valueFromPosition(d->position));
        emit sliderReleased();
        break;
    case Idle:
    case PagingUp:
    case PagingDown:
        break;
    default:
        // Qt 6 leaves a widget without a name empty where Qt 3 said "unnamed".
        qWarning("CSlider: (%s) in wrong state",
                 objectName().isEmpty() ? "unnamed" : qPrintable(objectName()));
        break;
    }
    d->state = Idle;
}

void CSlider_KELVA::valueChange()
{
    // Values set from outside also move the thumb. valueChanged() is emitted even when nothing
    // moved, because mousePressEvent() calls this directly.
    if (d->sliderValue != value()) {
        d->sliderValue = value();
        reallyMoveSlider(positionFromValue(value()));
    }
    emit valueChanged(value());
}

void CSlider_KELVA::rangeChange()
{
    // Also used after resizes and orientation changes, since available() depends on geometry.
    const int pos = positionFromValue(value());
    if (pos != d->position)
        reallyMoveSlider(pos);
}

void CSlider_KELVA::repeatTimeout()
{
    if (!d->timer)
        return;
    // After the 300 ms first delay, the timer is reconnected to one page step every 100 ms in the
    // direction of the current paging state.
    d->timer->disconnect(this);
    if (d->state == PagingDown)
        connect(d->timer, &QTimer::timeout, this, &CSlider_KELVA::subtractStep);
    else if (d->state == PagingUp)
        connect(d->timer, &QTimer::timeout, this, &CSlider_KELVA::addStep);
    d->timer->setSingleShot(false);
    d->timer->start(100);
}

void CSlider_KELVA::mousePressEvent(QMouseEvent *e)
{
    // True when the most derived object also derives from TMemProxy_KELVA. Such sliders do not
    // page on groove clicks and do not snap back on long drags.
    const bool bound = dynamic_cast<TMemProxy_KELVA *>(this) != nullptr;
    const int length = getSlideLength();
    // Any earlier interaction is ended first, which commits a pending drag. A right press stops
    // after that without emitting alternativeDisplayBegin().
    resetState();
    d->startValue = d->sliderValue;
    const QRect r = sliderRect();
    if (e->button() == Qt::RightButton)
        return;
    emit alternativeDisplayBegin();
    valueChange();
    const QPoint pos = e->position().toPoint();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (r.contains(pos)) {
        d->state = Dragging;
        // Example: a thumb at offset 50 and a press at 57 give an offset of 7, kept for the whole
        // drag.
        d->clickOffset = goodPart(pos) - d->position;
        emit sliderPressed();
    } else if (e->button() == Qt::MiddleButton) {
        // A middle press off the handle centres the handle under the cursor: with handle length
        // 20, a press at 100 moves the thumb to 90.
        moveSlider(goodPart(pos) - length / 2);
        d->state = Dragging;
        d->clickOffset = length / 2;
    } else if (!bound) {
        const bool before = d->orientation == Qt::Horizontal ? pos.x() < r.left() : pos.y() < r.top();
        const bool after = d->orientation == Qt::Horizontal ? pos.x() > r.right() : pos.y() > r.bottom();
        if (before || after) {
            // A press on the low-coordinate side of the handle pages down and one on the other
            // side pages up. Right-to-left horizontal sliders swap the two.
            const bool down = before != (rtl && d->orientation == Qt::Horizontal);
            if (down) {
                d->state = PagingDown;
                subtractPage();
            } else {
                d->state = PagingUp;
                addPage();
            }
            if (!d->timer)
                d->timer = new QTimer(this);
            d->timer->disconnect(this);
            connect(d->timer, &QTimer::timeout, this, &CSlider_KELVA::repeatTimeout);
            d->timer->setSingleShot(true);
            // The first page step is immediate. Repeating starts after 300 ms through
            // repeatTimeout().
            d->timer->start(300);
        }
    }
    update();
}

void CSlider_KELVA::mouseMoveEvent(QMouseEvent *e)
{
    if (d->state != Dragging)
        return;
    const bool bound = dynamic_cast<TMemProxy_KELVA *>(this) != nullptr;
    const QPoint pos = e->position().toPoint();
    if (!bound) {
        const QStyleOptionSlider opt = styleOption();
        const int m = style()->pixelMetric(QStyle::PM_MaximumDragDistance, &opt, this);
        // A negative metric means no limit. Example: m = 30 on a 100×20 horizontal slider allows x
        // from -30 to 129 and y from -20 to 89. Beyond that the thumb goes back to the press
        // value.
        if (m >= 0) {
            const QRect r = rect();
            const QRect area = d->orientation == Qt::Horizontal
                ? QRect(r.left() - m, r.top() - 2 * m / 3, r.width() + 2 * m, r.height() + 3 * m)
                : QRect(r.left() - 2 * m / 3, r.top() - m, r.width() + 3 * m, r.height() + 2 * m);
            if (!area.contains(pos)) {
                moveSlider(positionFromValue(d->startValue));
                return;
            }
        }
    }
    moveSlider(goodPart(pos) - d->clickOffset);
}

void CSlider_KELVA::mouseReleaseEvent(QMouseEvent *)
{
    // Ends dragging or paging; a drag's value is committed here.
    resetState();
    emit alternativeDisplayEnd();
    update();
}

void CSlider_KELVA::wheelEvent(QWheelEvent *e)
{
    if (!rect().contains(e->position().toPoint())) {
        e->ignore();
        return;
    }
    if (s_wheelSlider != this) {
        s_wheelSlider = this;
        s_wheelAccumulator = 0.0f;
    }
    const int delta = Internal::wheelDelta(e);
    // The larger of the two steps is the change per 120 units of delta. Example: step 10 and one
    // 120 notch change the value by 10. A delta of 30 with step 1 adds 0.25, so every fourth event
    // moves the value by 1.
    const int step = std::max(lineStep(), pageStep());
    const float change = float(d->horDir ? delta : -delta) * float(step);
    // Fractions of a notch add up: a high-resolution wheel sends many of them.
    s_wheelAccumulator += change / 120.0f;
    if (s_wheelAccumulator > -1.0f && s_wheelAccumulator < 1.0f) {
        e->accept();
        return;
    }
    // int() truncates toward zero, and the remainder stays in the accumulator for the next event.
    const int whole = int(s_wheelAccumulator);
    const int v = applyFlipedTransformation(value(), minValue(), maxValue());
    // The sum is clamped in 64 bits before it goes back through applyFlipedTransformation(), so
    // large steps do not wrap.
    setValue(applyFlipedTransformation(int(std::clamp<long long>(static_cast<long long>(v) + whole, INT_MIN, INT_MAX)),
                                       minValue(), maxValue()));
    s_wheelAccumulator -= float(whole);
    e->accept();
    Internal::focusPageAfterWheel(this);
}

void CSlider_KELVA::keyPressEvent(QKeyEvent *e)
{
    const int saved = d->state;
    // The state reads Dragging while the key's value change runs, and is restored afterwards.
    d->state = Dragging;
    const QStyleOptionSlider opt = styleOption();
    // With sloppy key events every arrow key steps, whatever the orientation. Otherwise only the
    // arrows along the slider do.
    const bool sloppy = style()->styleHint(QStyle::SH_Slider_SloppyKeyEvents, &opt, this);
    const bool horizontal = d->orientation == Qt::Horizontal;
    bool handled = true;
    switch (e->key()) {
    case Qt::Key_Home:
        // Example: range 0..99 gives Home 99 and End 0, unless horDir is set.
        setValue(d->horDir ? minValue() : maxValue());
        break;
    case Qt::Key_End:
        setValue(d->horDir ? maxValue() : minValue());
        break;
    case Qt::Key_Left:
        if (sloppy || horizontal)
            subtractLine();
        break;
    case Qt::Key_Right:
        if (sloppy || horizontal)
            addLine();
        break;
    case Qt::Key_Up:
        if (sloppy || !horizontal)
            addLine();
        break;
    case Qt::Key_Down:
        if (sloppy || !horizontal)
            subtractLine();
        break;
    case Qt::Key_PageUp:
        addPage();
        break;
    case Qt::Key_PageDown:
        subtractPage();
        break;
    default:
        handled = false;
        break;
    }
    d->state = saved;
    if (handled)
        e->accept();
    else
        e->ignore();
}

void CSlider_KELVA::focusInEvent(QFocusEvent *e)
{
    update();
    QWidget::focusInEvent(e);
}

void CSlider_KELVA::focusOutEvent(QFocusEvent *e)
{
    update();
    QWidget::focusOutEvent(e);
}

void CSlider_KELVA::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QStyleOptionSlider opt = styleOption();
    opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    if (d->ticks != NoMarks)
        opt.subControls |= QStyle::SC_SliderTickmarks;
    if (d->state == Dragging) {
        opt.activeSubControls = QStyle::SC_SliderHandle;
        opt.state |= QStyle::State_Sunken;
    }
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &p, this);
}

void CSlider_KELVA::resizeEvent(QResizeEvent *e)
{
    rangeChange();
    readTickOffset();
    QWidget::resizeEvent(e);
}

void CSlider_KELVA::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::StyleChange)
        readTickOffset();
    QWidget::changeEvent(e);
}

QSize CSlider_KELVA::sizeHint() const
{
    ensurePolished();
    int thickness = getSlideThickness();
    // Tick rows above and below add 5 pixels each. Thickness 16 with both gives 26, so a vertical
    // slider starts from 26×84 before sizeFromContents() adjusts it.
    if (d->ticks & Above)
        thickness += 5;
    if (d->ticks & Below)
        thickness += 5;
    const int length = 84;
    const QSize size = d->orientation == Qt::Vertical ? QSize(thickness, length) : QSize(length, thickness);
    const QStyleOptionSlider opt = styleOption();
    return style()->sizeFromContents(QStyle::CT_Slider, &opt, size, this);
}

QSize CSlider_KELVA::minimumSizeHint() const
{
    QSize s = sizeHint();
    // Along its length, the slider may shrink to the length of one handle.
    const int length = getSlideLength();
    if (d->orientation == Qt::Vertical)
        s.setHeight(length);
    else
        s.setWidth(length);
    return s;
}
