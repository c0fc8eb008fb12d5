/*
 * Fader bound to one parameter, built on CSlider_KELVA. Values from the store come in through
 * process and are set while m_silent is handed to the silent helper. User changes go through
 * valueChange, which writes back and sends the display text, also into the optional tip. Position
 * and value are converted through the store's fader curve when connected; otherwise the slider's
 * linear mapping is used, with optional flipping and right-to-left mirroring. With images, a
 * background and one thumb frame are drawn into m_face, which is rebuilt whenever the look can
 * change.
 */
#include "CFader_KELVA.h"

#include "WidgetSupport_p.h"
#include "utilities/WidgetHelpers.h"

#include "utilities/Utilities.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

CFader_KELVA::CFader_KELVA(QWidget *parent, const char *name)
    : CSlider_KELVA(0, 1023, 10, 0, Qt::Vertical, parent, name)
{
    setLineStep(1);
    setFocusPolicy(Qt::WheelFocus);
}

CFader_KELVA::~CFader_KELVA()
{
    detachFromMemory();
    // The tip is deleted explicitly; the QPointer gives null if it has already gone.
    delete m_tip.data();
}

// --- setters ---------------------------------------------------------------

void CFader_KELVA::setThumbImage(const QPixmap &image) { m_thumbImage = image; }
void CFader_KELVA::setTableId(int id) { m_tableId = id; }
void CFader_KELVA::setFocusColor(const QColor &colour) { m_focusColor = colour; }

void CFader_KELVA::setnSubImages(int frames)
{
    // Only the low five bits are kept: 33 becomes 1 and 32 becomes 0; readers treat 0 as one
    // frame.
    frames &= 31;
    if (frames != m_nSubImages)
        m_nSubImages = frames;
}

void CFader_KELVA::setFlipValues(bool on)
{
    if (on != m_flipValues)
        m_flipValues = on;
}

void CFader_KELVA::setPixmap(const QPixmap &background)
{
    m_pixmap = background;
    // The face is rebuilt at once, because paintEvent only redraws it on a size mismatch.
    updateErasePixmap();
    update();
}

void CFader_KELVA::useDisabledImage(bool on)
{
    if (on == m_useDisabledImage)
        return;
    m_useDisabledImage = on;
    updateErasePixmap();
    update();
}

void CFader_KELVA::setNumberToolTip(bool on)
{
    m_numberToolTip = on;
    if (!on) {
        delete m_tip.data();
        m_tip = nullptr;
        return;
    }
    if (!m_tip)
        m_tip = new CFaderTip(this);
    emit_textualValueChange();
}

// --- geometry --------------------------------------------------------------

int CFader_KELVA::applyFlipedTransformation(int value, int min, int max)
{
    if (!m_flipValues)
        return value;
    // The mirror inside the range: what a value means seen from the other end.
    const long long mirrored = static_cast<long long>(min) + max - value;
    return int(std::clamp<long long>(mirrored, std::min(min, max), std::max(min, max)));
}

QRect CFader_KELVA::sliderRect() const
{
    if (m_thumbImage.isNull())
        return CSlider_KELVA::sliderRect();
    const int frames = std::max(1, m_nSubImages);
    // Thumb frames are stacked vertically: a 20x90 image with 3 frames gives a 20x30 thumb placed
    // at thumbPosition along the axis.
    const QSize s(m_thumbImage.width(), m_thumbImage.height() / frames);
    return orientation() == Qt::Vertical ? QRect(QPoint(0, thumbPosition()), s) : QRect(QPoint(thumbPosition(), 0), s);
}

int CFader_KELVA::getSlideLength() const
{
    if (m_thumbImage.isNull())
        return CSlider_KELVA::getSlideLength();
    const QRect r = sliderRect();
    return orientation() == Qt::Vertical ? r.height() : r.width();
}

int CFader_KELVA::getSlideThickness() const
{
    if (m_thumbImage.isNull())
        return CSlider_KELVA::getSlideThickness();
    const QRect r = sliderRect();
    return orientation() == Qt::Vertical ? r.width() : r.height();
}

int CFader_KELVA::available() const
{
    if (m_thumbImage.isNull())
        return CSlider_KELVA::available();
    const int extent = orientation() == Qt::Vertical ? height() : width();
    // Travel is the widget's extent less the thumb's length, and never less than 0.
    return std::max(0, extent - getSlideLength());
}

QSize CFader_KELVA::sizeHint() const
{
    // Polish sets the range and images, so it runs before the hint is measured.
    ensurePolished();
    if (m_thumbImage.isNull())
        return CSlider_KELVA::sizeHint();
    // Four thumb lengths along the axis.
    QSize s = sliderRect().size();
    if (orientation() == Qt::Vertical)
        s.setHeight(s.height() * 4);
    else
        s.setWidth(s.width() * 4);
    return s;
}

bool CFader_KELVA::curveAvailable() const
{
    return m_memAPI && m_connected && memAPIReady();
}

int CFader_KELVA::positionFromValue(int value) const
{
    auto *self = const_cast<CFader_KELVA *>(this);
    const int a = available();
    if (curveAvailable()) {
        // t goes in as the travel and comes back as the position; the curve's result is flipped
        // within 0..travel.
        int t = a;
        if (m_memAPI->MAPI_faderConvertNonLinearToLinear(t, m_address.element, m_address.param, value) == KResult::Ok)
            return self->applyFlipedTransformation(t, 0, a);
    }
    const int v = self->applyFlipedTransformation(value, minValue(), maxValue());
    const int p = CRangeControl::positionFromValue(v, a);
    // Horizontal faders laid out right to left count from the right end.
    if (orientation() == Qt::Horizontal && layoutDirection() == Qt::RightToLeft)
        return a - p;
    return p;
}

int CFader_KELVA::valueFromPosition(int position) const
{
    auto *self = const_cast<CFader_KELVA *>(this);
    const int a = available();
    if (curveAvailable()) {
        int t = a;
        // This is the reverse order of positionFromValue: the position is flipped before the
        // curve, and on fallback the value is mirrored and then flipped.
        if (m_memAPI->MAPI_faderConvertLinearToNonLinear(t, m_address.element, m_address.param,
                                                         self->applyFlipedTransformation(position, 0, a))
            == KResult::Ok)
            return t;
    }
    int v = CRangeControl::valueFromPosition(position, a);
    if (orientation() == Qt::Horizontal && layoutDirection() == Qt::RightToLeft)
        v = int(static_cast<long long>(maxValue()) + minValue() - v);
    return self->applyFlipedTransformation(v, minValue(), maxValue());
}

// --- proxy -----------------------------------------------------------------

const QString &CFader_KELVA::namedAddress() const { return TMemProxy_KELVA::namedAddress(); }
bool CFader_KELVA::isUndoEnable() const { return TMemProxy_KELVA::isUndoEnable(); }
int CFader_KELVA::numDefaultKind() const { return TMemProxy_KELVA::numDefaultKind(); }
void CFader_KELVA::setNamedAddress(const QString &address) { TMemProxy_KELVA::setNamedAddress(address); }
void CFader_KELVA::setUndoEnable(bool on) { TMemProxy_KELVA::setUndoEnable(on); }
void CFader_KELVA::setNumDefaultKind(int kinds) { TMemProxy_KELVA::setNumDefaultKind(kinds); }

void CFader_KELVA::connectMemAPI()
{
    // Registration happens only once the proxy has marked itself connected.
    if (m_connected)
        Internal::registerSilently(*this);
}

void CFader_KELVA::process(const Q_UINT8 *rawData, int operation, Q_UINT32)
{
    if (!m_connected || !Internal::handleHereOrPost(*this))
        return;
    setWidgetShowState(this);
    Internal::takeRangeSilently(*this, *this);
    const int v = Internal::operationValue(*this, rawData, operation, true);
    // The helper holds m_silent and the operation for the length of setValue, so the valueChange
    // it triggers runs inside that scope.
    TMemSilentHelper silent(m_silent, operation);
    setValue(v);
}

void CFader_KELVA::valueChange()
{
    CSlider_KELVA::valueChange();
    if (m_memAPI && memAPIReady()) {
        Internal::writeBack(*this, value());
        // While signals are blocked the text is retried after 50 ms; if they are still blocked
        // then, that text is dropped.
        if (signalsBlocked())
            QTimer::singleShot(50, this, &CFader_KELVA::emit_textualValueChange);
        else
            emit_textualValueChange();
    }
    // The thumb moved, so the face is drawn again.
    updateErasePixmap();
}

void CFader_KELVA::emit_textualValueChange()
{
    if (signalsBlocked())
        return;
    QString text;
    // Without a ready store, the text is the plain number.
    if (m_memAPI && memAPIReady())
        m_memAPI->MAPI_getDisplayStringForValue(displayChannel(), m_tableId, &text, nullptr, value(), 0,
                                                m_address.element, m_address.param);
    else
        text = QString::number(value());
    if (m_tip)
        m_tip->setTipText(text);
    emit textualValueChange(text);
}

void CFader_KELVA::acceptNum(double number)
{
    if (!memAPIReady() || !m_memAPI)
        return;
    // The typed number is turned into a raw value through the table; undo state is saved before
    // the change.
    const int v = m_memAPI->MAPI_getIndFloatParam(m_tableId, float(number), 0);
    if (isUndoEnable())
        m_memAPI->MAPI_save4undo(this);
    setValue(v);
}

// --- face ------------------------------------------------------------------

void CFader_KELVA::repaintScreenPrimitive(QPainter &painter)
{
    if (!m_pixmap.isNull())
        painter.drawPixmap(0, 0, m_pixmap);
    QPoint at = orientation() == Qt::Vertical ? QPoint(0, thumbPosition()) : QPoint(thumbPosition(), 0);
    if (m_thumbImage.isNull())
        return;
    const int frames = std::max(1, m_nSubImages);
    if (m_focusColor.isValid() && hasFocus()) {
        // The focused thumb: its first frame in the focus look.
        painter.drawImage(at, NS_Utilities::applyFocusHilite(m_focusColor, Internal::cellOf(m_thumbImage, 1, frames, 0, 0)));
        return;
    }
    // The last frame is the disabled look, for example frame 2 of 3; otherwise frame 0 is drawn,
    // placed at the thumb's offset.
    const int frame = (!isEnabled() || m_useDisabledImage) ? frames - 1 : 0;
    NS_Utilities::drawPartialPixmap(painter, QPoint(0, frame), m_thumbImage, QSize(1, frames), &at);
}

void CFader_KELVA::updateErasePixmap(QPixmap *given)
{
    if (given) {
        // A pixmap passed in is used as is, without drawing.
        m_face = *given;
    } else {
        // Transparent where there is no background image: the parent shows.
        m_face = Internal::blankFace(*this);
        QPainter p(&m_face);
        p.setFont(font());
        repaintScreenPrimitive(p);
    }
    update();
}

void CFader_KELVA::paintEvent(QPaintEvent *)
{
    // With neither image, the slider paints itself.
    if (m_thumbImage.isNull() && m_pixmap.isNull()) {
        CSlider_KELVA::paintEvent(nullptr);
        return;
    }
    // The face is rebuilt lazily when it is missing or no longer fits the size.
    if (m_face.isNull() || Internal::faceMisfits(m_face, *this))
        updateErasePixmap();
    QPainter p(this);
    p.drawPixmap(0, 0, m_face);
}

void CFader_KELVA::resizeEvent(QResizeEvent *e)
{
    CSlider_KELVA::resizeEvent(e);
    updateErasePixmap();
}

bool CFader_KELVA::event(QEvent *e)
{
    // The base handles polish first; then the range, face and text follow the polished state.
    const bool result = CSlider_KELVA::event(e);
    if (e->type() == QEvent::Polish) {
        rangeChange();
        updateErasePixmap();
        emit_textualValueChange();
    }
    return result;
}

void CFader_KELVA::changeEvent(QEvent *e)
{
    // Activation does not change the look; enabling picks the disabled frame or the normal one.
    if (e->type() == QEvent::ActivationChange)
        return;
    if (e->type() == QEvent::EnabledChange)
        updateErasePixmap();
    CSlider_KELVA::changeEvent(e);
}

void CFader_KELVA::mouseDoubleClickEvent(QMouseEvent *e)
{
    // Not a second press.
    e->accept();
}

void CFader_KELVA::focusInEvent(QFocusEvent *e)
{
    // A focus look exists only while a focus colour is set.
    if (m_focusColor.isValid())
        updateErasePixmap();
    CSlider_KELVA::focusInEvent(e);
}

void CFader_KELVA::focusOutEvent(QFocusEvent *e)
{
    if (m_focusColor.isValid())
        updateErasePixmap();
    CSlider_KELVA::focusOutEvent(e);
}

void CFader_KELVA::enterEvent(QEnterEvent *e)
{
    if (m_tip) {
        // The fader may have moved, so the tip is placed again before it is shown on top.
        m_tip->follow(this);
        m_tip->show();
        m_tip->raise();
    }
    CSlider_KELVA::enterEvent(e);
}

void CFader_KELVA::leaveEvent(QEvent *e)
{
    if (m_tip)
        m_tip->hide();
    CSlider_KELVA::leaveEvent(e);
}
