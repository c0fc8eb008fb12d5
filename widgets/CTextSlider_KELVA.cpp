/*
 * Shows one integer parameter as centred text and changes it by dragging, clicking, the wheel, the
 * keys or a typed number. Every value change goes through CRangeControl::setValue into
 * valueChange, which may write the value back to the bound memory, then remakes the text, redraws
 * the cached face pixmap and emits valueChanged. Values coming from the memory enter through
 * process, which sets them while a TMemSilentHelper on m_silent is alive, and valueChange skips
 * the write-back whenever m_silent is not 0. CTextSliderPrivate holds the drag state, and
 * CTextSlider_PD holds the text settings, the edit box and the wheel remainder.
 */
#include "CTextSlider_KELVA.h"

#include "WidgetSupport_p.h"
#include "utilities/CNumEdit_KELVA.h"

#include "utilities/Utilities.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWheelEvent>

#include <algorithm>

// Drag state: setValueBase fills baseValue and pressOffset at a press, and valueFromPoint turns
// later positions into steps from there.
struct CTextSliderPrivate
{
    bool clickStepping = false;
    bool tracking = true;
    bool dragging = false;
    int baseValue = 0;
    int pressOffset = 0;
    // Vertical pixels per step; with the multipliers in valueFromPoint, one step can be worth 1,
    // 10 or 100 units.
    int pixelsPerStep = 2;
    Qt::KeyboardModifiers pressModifiers;
    int pressY = 0;
    bool movedDown = false;
};

// Text settings plus the edit box, the last drag y and the wheel remainder.
struct CTextSlider_PD
{
    QString valueLabel;
    // With rangeDiv 10, the value 123 prints as 12.3, followed by valueLabel.
    QString formatLabel = QStringLiteral("%0.1f");
    QString matchLabel;
    // Below 1, stringForValue divides by the memory's frequency instead, and acceptNum multiplies
    // by that frequency / 1000.
    int rangeDiv = 10;
    int tableId = 5;
    int matchValue = 0;
    bool useTableId = false;
    bool editable = false;
    QString editFormat;
    bool enableFocusRect = false;
    bool greyOnDisable = false;
    // Created on the first double click while editable, then reused.
    NS_Utilities::CNumEdit_KELVA *numEdit = nullptr; // child of the slider
    int lastY = 0;
    Internal::WheelRemainder wheel;
};

namespace {
// The click-stepping cursors: a 16 x 16 arrow, black outline, white inside.
QCursor arrowCursor(bool up)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int i = 0; i < 5; ++i) {
        const int row = up ? 3 + i : 12 - i;
        const int left = 7 - i, right = 8 + i;
        for (int x = left; x <= right; ++x) {
            // The ends of each row and the whole widest row are black, which closes the base of
            // the outline.
            const bool edge = x == left || x == right || i == 4;
            image.setPixel(x, row, edge ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    }
    // The hot spot is the arrow's tip.
    return QCursor(QPixmap::fromImage(image), 8, up ? 3 : 12);
}
} // namespace

CTextSlider_KELVA::CTextSlider_KELVA(QWidget *parent, const char *, Qt::WindowFlags f)
    : QWidget(parent, f), d(new CTextSliderPrivate), pd(new CTextSlider_PD)
{
    init();
}

CTextSlider_KELVA::CTextSlider_KELVA(int minValue, int maxValue, int pageStep, int value, QWidget *parent,
                                     const char *name)
    : QWidget(parent), CRangeControl(minValue, maxValue, 1, pageStep, value), d(new CTextSliderPrivate),
      pd(new CTextSlider_PD)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    init();
}

CTextSlider_KELVA::~CTextSlider_KELVA() { detachFromMemory(); }

void CTextSlider_KELVA::init()
{
    m_lookup = nullptr;
    // Wheel focus lets a click, a tab or the wheel give focus, and keyPressEvent only runs while
    // the slider has focus.
    setFocusPolicy(Qt::WheelFocus);
}

bool CTextSlider_KELVA::tracking() const { return d->tracking; }
QString CTextSlider_KELVA::valueLabel() const { return pd->valueLabel; }
int CTextSlider_KELVA::rangeDiv() const { return pd->rangeDiv; }
QString CTextSlider_KELVA::formatLabel() const { return pd->formatLabel; }
int CTextSlider_KELVA::tableId() const { return pd->tableId; }
bool CTextSlider_KELVA::useTableId() const { return pd->useTableId; }
bool CTextSlider_KELVA::editable() const { return pd->editable; }
QString CTextSlider_KELVA::editFormat() const { return pd->editFormat; }
bool CTextSlider_KELVA::clickStepping() const { return d->clickStepping; }
int CTextSlider_KELVA::matchValue() const { return pd->matchValue; }
QString CTextSlider_KELVA::matchLabel() const { return pd->matchLabel; }
bool CTextSlider_KELVA::focusRectEnabled() const { return pd->enableFocusRect; }
bool CTextSlider_KELVA::isGreyOnDisable() const { return pd->greyOnDisable; }

void CTextSlider_KELVA::setTableId(int id) { pd->tableId = id; }
void CTextSlider_KELVA::setUseTableId(bool on) { pd->useTableId = on; }
void CTextSlider_KELVA::setEditable(bool on) { pd->editable = on; }
void CTextSlider_KELVA::setEditFormat(const QString &format) { pd->editFormat = format; }
void CTextSlider_KELVA::setMatchValue(int value) { pd->matchValue = value; }
void CTextSlider_KELVA::setGreyOnDisable(bool on) { pd->greyOnDisable = on; }
void CTextSlider_KELVA::setTracking(bool on) { d->tracking = on; }
void CTextSlider_KELVA::setValueLabel(const QString &unit) { pd->valueLabel = unit; }
void CTextSlider_KELVA::setFormatLabel(const QString &format) { pd->formatLabel = format; }
void CTextSlider_KELVA::setMatchLabel(const QString &label) { pd->matchLabel = label; }
void CTextSlider_KELVA::setRangeDiv(int divisor) { pd->rangeDiv = divisor; }
void CTextSlider_KELVA::setEnableFocusRect(bool on) { pd->enableFocusRect = on; }
void CTextSlider_KELVA::setValue(int value) { CRangeControl::setValue(value); }

void CTextSlider_KELVA::setClickStepping(bool on)
{
    d->clickStepping = on;
    // Mouse tracking lets mouseMoveEvent run with no button down so the hover cursor can change.
    // Turning stepping off leaves tracking on.
    if (on)
        setMouseTracking(true);
}

// --- proxy -----------------------------------------------------------------

const QString &CTextSlider_KELVA::namedAddress() const { return TMemProxy_KELVA::namedAddress(); }
bool CTextSlider_KELVA::isUndoEnable() const { return TMemProxy_KELVA::isUndoEnable(); }
int CTextSlider_KELVA::numDefaultKind() const { return TMemProxy_KELVA::numDefaultKind(); }
void CTextSlider_KELVA::setNamedAddress(const QString &address) { TMemProxy_KELVA::setNamedAddress(address); }
void CTextSlider_KELVA::setUndoEnable(bool on) { TMemProxy_KELVA::setUndoEnable(on); }
void CTextSlider_KELVA::setNumDefaultKind(int kinds) { TMemProxy_KELVA::setNumDefaultKind(kinds); }

void CTextSlider_KELVA::connectMemAPI() { Internal::registerSilently(*this); }

void CTextSlider_KELVA::process(const Q_UINT8 *rawData, int operation, Q_UINT32)
{
    // A false return means the call is not handled here, so nothing more happens.
    if (!Internal::handleHereOrPost(*this))
        return;
    setWidgetShowState(this);
    Internal::takeRangeSilently(*this, *this);
    const int v = Internal::operationValue(*this, rawData, operation, false);
    // setValue runs while this helper is alive, so the value coming from the memory is not written
    // straight back.
    TMemSilentHelper silent(m_silent, operation);
    setValue(v);
}

void CTextSlider_KELVA::forceUpdate()
{
    if (!m_memAPI)
        return;
    // A null payload with ProxyChanged rereads the parameter. The text and face are then rebuilt
    // whether or not setValue changed anything.
    process(nullptr, ProxyChanged, 0);
    makeText();
    rebuildFace();
}

void CTextSlider_KELVA::valueChange()
{
    int shown = value();
    // When not silent, the value is written to the memory and read back. The signal then carries
    // the memory's value, but the text is still made from value().
    if (m_silent == 0 && memAPIReady() && m_memAPI) {
        Internal::writeBack(*this, value());
        shown = m_memAPI->MAPI_getIndParam(m_address.element, m_address.param, m_address.channel, false, nullptr);
    }
    makeText();
    rebuildFace();
    emit valueChanged(shown);
}

// Only schedules a repaint; the text and face stay as they were.
void CTextSlider_KELVA::rangeChange() { update(); }

// --- text ------------------------------------------------------------------

void CTextSlider_KELVA::stringForValue(int value, QString &text)
{
    // Order of sources: the lookup function, then nothing without a memory, then the display
    // table, then matchLabel, then the format.
    if (m_lookup) {
        m_lookup(text, value);
        return;
    }
    if (!m_memAPI)
        return;
    // A default matchLabel is null, so matching is off until a label is set. With the table on,
    // the table text is fetched first and then replaced by the label.
    const bool matched = !pd->matchLabel.isNull() && value == pd->matchValue;
    if (pd->useTableId) {
        m_memAPI->MAPI_getDisplayStringForValue(displayChannel(), pd->tableId, &text, nullptr, value, 0,
                                                m_address.element, m_address.param);
        if (matched)
            text = pd->matchLabel;
        return;
    }
    if (matched) {
        text = pd->matchLabel;
        return;
    }
    int divisor = pd->rangeDiv;
    // For example, with rangeDiv 0 and a frequency of 48000, the value 24000 prints as 0.5 under
    // the default format.
    if (divisor < 1)
        divisor = m_memAPI->MAPI_frequency(nullptr);
    // Keeps a zero frequency from dividing by zero.
    if (divisor == 0)
        divisor = 1;
    // The unit is text, never part of the format.
    text = Internal::formatNumber(pd->formatLabel, double(float(value) / float(divisor))) + pd->valueLabel;
}

// If stringForValue leaves the text unchanged, the previous text stays on the face.
void CTextSlider_KELVA::makeText() { stringForValue(value(), m_valueText); }

// --- face ------------------------------------------------------------------

void CTextSlider_KELVA::drawFace(QPainter &p)
{
    p.fillRect(rect(), palette().color(QPalette::Window));
    // Grey is used only when both disabled and greyOnDisable; otherwise the palette's text colour
    // is used.
    p.setPen(!isEnabled() && pd->greyOnDisable ? QColor(128, 128, 128) : palette().color(QPalette::WindowText));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, m_valueText);
    if (hasFocus() && pd->enableFocusRect) {
        QStyleOptionFocusRect opt;
        opt.initFrom(this);
        opt.rect = rect();
        opt.backgroundColor = palette().color(QPalette::Window);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &opt, &p, this);
    }
}

void CTextSlider_KELVA::rebuildFace()
{
    // Text, focus, enabled state and size all reach the screen through this pixmap; paintEvent
    // only copies it.
    m_face = Internal::blankFace(*this);
    QPainter p(&m_face);
    drawFace(p);
    update();
}

void CTextSlider_KELVA::repaintScreen(const QRect *)
{
    rebuildFace();
    repaint();
}

void CTextSlider_KELVA::paintEvent(QPaintEvent *)
{
    // Rebuilds the face when faceMisfits reports that the pixmap does not suit the widget.
    if (Internal::faceMisfits(m_face, *this))
        rebuildFace();
    QPainter p(this);
    p.drawPixmap(0, 0, m_face);
}

void CTextSlider_KELVA::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    rebuildFace();
}

bool CTextSlider_KELVA::event(QEvent *e)
{
    const bool result = QWidget::event(e);
    // Once polished, the widget has its font and palette, so the text and face are made then.
    if (e->type() == QEvent::Polish) {
        makeText();
        rebuildFace();
    }
    return result;
}

void CTextSlider_KELVA::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::ActivationChange)
        return;
    QWidget::changeEvent(e);
    // Enabling or disabling can switch the grey text.
    if (e->type() == QEvent::EnabledChange)
        rebuildFace();
}

void CTextSlider_KELVA::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    // Focus shows on the face only through the optional focus rectangle.
    rebuildFace();
}

void CTextSlider_KELVA::focusOutEvent(QFocusEvent *e)
{
    QWidget::focusOutEvent(e);
    rebuildFace();
}

// --- input -----------------------------------------------------------------

void CTextSlider_KELVA::setValueBase(int value, int, int y)
{
    d->baseValue = value;
    // Makes valueFromPoint give zero steps at the press point. With height 20 and a press at y =
    // 4, pressOffset is 6; dragging to y = 0 gives (10 - 0 - 6) / 2 = 2 steps.
    d->pressOffset = height() / 2 - y;
}

int CTextSlider_KELVA::valueFromPoint(const QPoint &p) const
{
    // Moving up gives positive steps. Integer division truncates toward zero, so one pixel of
    // travel gives no step.
    long long steps = (height() / 2 - p.y() - d->pressOffset) / d->pixelsPerStep;
    // Shift at press time keeps single steps. Otherwise a span over 999 gives 100 units a step and
    // a span over 126 gives 10. For example, over 0..1000, 4 px up gives 2 × 100 = 200 above the
    // base.
    if (!(d->pressModifiers & Qt::ShiftModifier)) {
        const long long span = static_cast<long long>(maxValue()) - minValue();
        if (span > 999)
            steps *= 100;
        else if (span > 126)
            steps *= 10;
    }
    // Sums in long long and clamps, so large spans cannot overflow.
    return int(std::clamp<long long>(d->baseValue + steps, minValue(), maxValue()));
}

void CTextSlider_KELVA::mousePressEvent(QMouseEvent *e)
{
    // Any mouse button starts a drag, and a second press during a drag is ignored.
    if (d->dragging)
        return;
    const QPoint pos = e->position().toPoint();
    d->pressModifiers = e->modifiers();
    d->dragging = true;
    d->pressY = pos.y();
    setValueBase(value(), pos.x(), pos.y());
    // At the press point this gives zero steps, so the value stays at its base.
    setValue(valueFromPoint(pos));
    emit dialPressed();
    pd->lastY = pos.y();
}

void CTextSlider_KELVA::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    // While hovering, the upper half shows the up arrow and the lower half the down arrow; a point
    // exactly on the middle counts as upper.
    if (d->clickStepping && !d->dragging)
        setCursor(arrowCursor(pos.y() <= height() / 2));
    // With tracking off the value does not follow the drag; only the release sets it.
    if (d->dragging && (e->buttons() & Qt::LeftButton) && d->tracking) {
        // The cursor shows the direction of the latest move, not the direction from the press.
        d->movedDown = pos.y() > pd->lastY;
        if (d->clickStepping)
            setCursor(arrowCursor(!d->movedDown));
        pd->lastY = pos.y();
        setValue(valueFromPoint(pos));
        emit dialMoved(value());
    }
}

void CTextSlider_KELVA::mouseReleaseEvent(QMouseEvent *e)
{
    if (!d->dragging)
        return;
    const QPoint pos = e->position().toPoint();
    d->dragging = false;
    setValue(valueFromPoint(pos));
    emit dialReleased();
    // A release at the exact press height counts as a click: below the middle steps one line down,
    // otherwise one line up. This is added to the value set just above.
    if (d->clickStepping && pos.y() == d->pressY) {
        if (d->pressY > height() / 2)
            subtractLine();
        else
            addLine();
    }
    pd->lastY = 0;
}

void CTextSlider_KELVA::mouseDoubleClickEvent(QMouseEvent *e)
{
    // A non-editable slider passes the double click on to QWidget.
    if (!pd->editable) {
        QWidget::mouseDoubleClickEvent(e);
        return;
    }
    if (!pd->numEdit) {
        pd->numEdit = new NS_Utilities::CNumEdit_KELVA(this, nullptr);
        connect(pd->numEdit, &NS_Utilities::CNumEdit_KELVA::numberProposed, this, &CTextSlider_KELVA::acceptNum);
    }
    // The edit box starts from the shown text and uses "%.1f" until an edit format is set.
    pd->numEdit->doEdit(m_valueText, pd->editFormat.isNull() ? "%.1f" : pd->editFormat.toLatin1().constData());
}

void CTextSlider_KELVA::acceptNum(double number)
{
    if (!m_memAPI)
        return;
    int v;
    if (pd->useTableId) {
        // With the table on, the memory converts the typed number through the table.
        v = m_memAPI->MAPI_getIndFloatParam(pd->tableId, float(number), 0);
    } else {
        const double factor = pd->rangeDiv < 1 ? m_memAPI->MAPI_frequency(nullptr) / 1000.0 : pd->rangeDiv;
        // The inverse of the text scaling, truncated toward zero and clamped to int: with rangeDiv
        // 10, typing 12.34 gives 123.
        v = int(std::clamp(std::trunc(number * factor), double(INT_MIN), double(INT_MAX)));
    }
    // Focus comes back from the edit box before the value is set.
    setFocus(Qt::OtherFocusReason);
    setValue(v);
    rebuildFace();
}

void CTextSlider_KELVA::wheelEvent(QWheelEvent *e)
{
    // Partial wheel deltas are kept in the remainder until they make up a notch.
    const int notches = pd->wheel.notches(Internal::wheelDelta(e));
    if (notches != 0)
        setValue(int(std::clamp<long long>(static_cast<long long>(value()) + notches, INT_MIN, INT_MAX)));
    e->accept();
    // The event is always accepted, even when no notch is complete.
    Internal::focusPageAfterWheel(this);
}

void CTextSlider_KELVA::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Home:
        setValue(minValue());
        break;
    case Qt::Key_End:
        setValue(maxValue());
        break;
    case Qt::Key_Up:
        addLine();
        break;
    case Qt::Key_Down:
        subtractLine();
        break;
    case Qt::Key_PageUp:
        addPage();
        break;
    case Qt::Key_PageDown:
        subtractPage();
        break;
    default:
        // Other keys are ignored, so they reach the parent widget.
        e->ignore();
        return;
    }
    e->accept();
}
