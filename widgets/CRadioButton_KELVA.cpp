/*
 * Image widgets that follow a value in parameter memory or a chosen row of an image strip.
 * CRadioButton_KELVA is one choice of a parameter: process() checks it when the stored value
 * equals its onValue, and turning it on writes onValue back through handleStateChanged().
 * StateDisplayWidget_KELVA reads its parameter on ProxyChanged notices, paints the strip row
 * pixmapId() picks, and emits clicked() with a channel number after a left click.
 * CPixmapSwitcher_KELVA is not bound to memory; setCurrentImage() picks the row it shows, which is
 * either painted directly or set as the window brush of its palette.
 */
#include "CRadioButton_KELVA.h"

#include "WidgetSupport_p.h"
#include "utilities/WidgetHelpers.h"

#include "utilities/Utilities.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

CRadioButton_KELVA::CRadioButton_KELVA(QWidget *parent, const char *)
    : QRadioButton(parent)
{
    // The toggled signal is mapped to 2 for on and 0 for off, the codes handleStateChanged()
    // tests. It also fires when process() checks the button, not only on clicks.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) { handleStateChanged(on ? 2 : 0); });
    // Buttons start unable to take focus. process() and handleStateChanged() grant StrongFocus
    // when the value matches onValue, and a release on the button grants it too.
    setFocusPolicy(Qt::NoFocus);
    m_numDefaultKind = 0;
}

CRadioButton_KELVA::~CRadioButton_KELVA() { detachFromMemory(); }

const QString &CRadioButton_KELVA::namedAddress() const { return TMemProxy_KELVA::namedAddress(); }
bool CRadioButton_KELVA::isUndoEnable() const { return TMemProxy_KELVA::isUndoEnable(); }
int CRadioButton_KELVA::numDefaultKind() const { return TMemProxy_KELVA::numDefaultKind(); }
void CRadioButton_KELVA::setNamedAddress(const QString &address) { TMemProxy_KELVA::setNamedAddress(address); }
void CRadioButton_KELVA::setUndoEnable(bool on) { TMemProxy_KELVA::setUndoEnable(on); }
void CRadioButton_KELVA::setNumDefaultKind(int kinds) { TMemProxy_KELVA::setNumDefaultKind(kinds); }
// Unlike StateDisplayWidget_KELVA::connectMemAPI(), this neither checks memAPIReady() nor reads
// the current value. The checked state follows memory only from the next process() call.
void CRadioButton_KELVA::connectMemAPI() { Internal::registerSilently(*this); }

void CRadioButton_KELVA::setOffState(const QPixmap &image)
{
    m_offState = image;
    // Only the off image sets the widget size. The on, tracking and strip images are all drawn at
    // (0,0) inside that size. A null image leaves the size unchanged.
    if (!image.isNull())
        setFixedSize(image.size());
}

void CRadioButton_KELVA::process(const Q_UINT8 *rawData, int operation, Q_UINT32)
{
    // When handleHereOrPost() returns false, nothing else happens in this call.
    if (!Internal::handleHereOrPost(*this))
        return;
    const int v = Internal::operationValue(*this, rawData, operation, false);
    // The helper stays alive across setChecked() below, so the toggled signal and
    // handleStateChanged() both run while it is in scope.
    TMemSilentHelper silent(m_silent, operation);
    // Example: with onValue 3, a stored value of 3 checks this button. A value of 5 only removes
    // its focus ability and does not uncheck it here.
    if (v == m_onValue) {
        // The exclusive group switches the other choice off.
        if (!isChecked())
            setChecked(true);
        setFocusPolicy(Qt::StrongFocus);
    } else {
        setFocusPolicy(Qt::NoFocus);
    }
}

void CRadioButton_KELVA::handleStateChanged(int state)
{
    // Without a ready memory interface, a toggle changes only the look and nothing is written.
    if (!m_memAPI || !memAPIReady())
        return;
    if (state == 2) {
        Internal::writeBack(*this, m_onValue);
        setFocusPolicy(Qt::StrongFocus);
        return;
    }
    // In the off state the stored value is read back. A button that still matches it, for example
    // onValue 3 with the parameter at 3, keeps StrongFocus.
    const int v = m_memAPI->MAPI_getIndParam(m_address.element, m_address.param, m_address.channel, false, nullptr);
    setFocusPolicy(v == m_onValue ? Qt::StrongFocus : Qt::NoFocus);
}

void CRadioButton_KELVA::clickDelayDone()
{
    // Runs m_clickDelay ms after a release, and only when a tracking image is set. It ends the
    // pressed look, so the tracking image stays visible that long.
    m_pressed = false;
    update();
}

void CRadioButton_KELVA::mousePressEvent(QMouseEvent *e)
{
    // While the pressed look lasts, further presses are ignored and not passed to QRadioButton. It
    // lasts until clickDelayDone(), a release without a tracking image, or a focus loss.
    if (m_pressed) {
        e->ignore();
        return;
    }
    m_pressed = true;
    QRadioButton::mousePressEvent(e);
}

void CRadioButton_KELVA::mouseReleaseEvent(QMouseEvent *e)
{
    if (!m_trackingState.isNull()) {
        // The timer is created once, owned by the button, and restarted on every release. A second
        // release inside the delay pushes the end back.
        if (!m_clickTimer) {
            m_clickTimer = new QTimer(this);
            m_clickTimer->setSingleShot(true);
            connect(m_clickTimer, &QTimer::timeout, this, &CRadioButton_KELVA::clickDelayDone);
        }
        m_clickTimer->start(m_clickDelay);
    } else {
        m_pressed = false;
    }
    // hitButton() accepts the whole widget rect. Focus is set with OtherFocusReason before the
    // base release toggles the button, so focusInEvent() does not check it on its own.
    if (hitButton(e->position().toPoint())) {
        setFocusPolicy(Qt::StrongFocus);
        setFocus(Qt::OtherFocusReason);
    }
    QRadioButton::mouseReleaseEvent(e);
}

void CRadioButton_KELVA::focusInEvent(QFocusEvent *e)
{
    const Qt::FocusReason r = e->reason();
    // Focus arriving for any reason other than the mouse or OtherFocusReason checks the button.
    // That check reaches handleStateChanged() through the toggled signal.
    if (r != Qt::MouseFocusReason && r != Qt::OtherFocusReason && !isChecked())
        setChecked(true);
    QRadioButton::focusInEvent(e);
}

void CRadioButton_KELVA::focusOutEvent(QFocusEvent *e)
{
    // Losing focus ends any pressed look at once, without waiting for the click timer.
    m_pressed = false;
    update();
    QRadioButton::focusOutEvent(e);
}

void CRadioButton_KELVA::changeEvent(QEvent *e)
{
    // Window activation changes are swallowed here and never reach QRadioButton.
    if (e->type() == QEvent::ActivationChange)
        return;
    QRadioButton::changeEvent(e);
}

void CRadioButton_KELVA::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    // The strip path needs at least three rows: row 0 is checked, row 1 unchecked and row 2
    // pressed. A pressed button uses row 2 whatever its checked state. With two rows or fewer, the
    // separate images are used instead.
    if (!m_combinedImage.isNull() && m_nSubImages > 2) {
        const int row = m_pressed ? 2 : (isChecked() ? 0 : 1);
        const QPixmap cell = Internal::cellOf(m_combinedImage, 1, m_nSubImages, 0, row);
        if (isEnabled())
            p.drawPixmap(0, 0, cell);
        else
            p.drawImage(0, 0, NS_Utilities::applyGreyTransformation(cell));
    } else {
        // The tracking image shows only while pressed and only if one is set. Otherwise the
        // checked state picks the on or off image.
        const QPixmap image = (m_pressed && !m_trackingState.isNull()) ? m_trackingState
                                                                       : (isChecked() ? m_onState : m_offState);
        if (image.isNull()) {
            // The painter is ended before the base class paints the standard radio button on the
            // same widget. This path returns before the focus frame below is drawn.
            p.end();
            QRadioButton::paintEvent(e);
            return;
        }
        p.drawPixmap(0, 0, image);
    }
    if (hasFocus()) {
        p.setPen(palette().color(QPalette::WindowText));
        // The rect is shrunk by one pixel on the right and bottom so the one-pixel outline lies
        // fully inside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

// ---------------------------------------------------------------------------

StateDisplayWidget_KELVA::StateDisplayWidget_KELVA(QWidget *parent, const char *)
    : QFrame(parent)
{
    m_numDefaultKind = 0;
    setFocusPolicy(Qt::ClickFocus);
}

StateDisplayWidget_KELVA::~StateDisplayWidget_KELVA() { detachFromMemory(); }

const QString &StateDisplayWidget_KELVA::namedAddress() const { return TMemProxy_KELVA::namedAddress(); }
bool StateDisplayWidget_KELVA::isUndoEnable() const { return TMemProxy_KELVA::isUndoEnable(); }
int StateDisplayWidget_KELVA::numDefaultKind() const { return TMemProxy_KELVA::numDefaultKind(); }
void StateDisplayWidget_KELVA::setNamedAddress(const QString &address) { TMemProxy_KELVA::setNamedAddress(address); }
void StateDisplayWidget_KELVA::setUndoEnable(bool on) { TMemProxy_KELVA::setUndoEnable(on); }
void StateDisplayWidget_KELVA::setNumDefaultKind(int kinds) { TMemProxy_KELVA::setNumDefaultKind(kinds); }

void StateDisplayWidget_KELVA::connectMemAPI()
{
    // Nothing is registered until memory is ready. m_silent is then raised around the registration
    // and an immediate ProxyChanged read that loads the current value, and lowered again
    // afterwards.
    if (!memAPIReady() || !m_memAPI)
        return;
    ++m_silent;
    Internal::registerSilently(*this);
    process(nullptr, ProxyChanged, 0);
    --m_silent;
}

int StateDisplayWidget_KELVA::pixmapId(int value) const
{
    // Example with 4 rows: value 7 gives 3, value -5 gives 0 and value 2 gives 2. In boolean mode
    // with cmpValue 5, value 5 gives row 1 and any other value row 0, still capped at nSubImages -
    // 1.
    int id = m_booleanLogic ? (value == m_cmpValue ? 1 : 0) : std::max(0, value);
    return std::min(id, std::max(0, m_nSubImages - 1));
}

void StateDisplayWidget_KELVA::process(const Q_UINT8 *, int operation, Q_UINT32)
{
    // Only ProxyChanged is acted on. rawData and extra are ignored, and the value is read afresh
    // from the parameter.
    if (operation != ProxyChanged || !Internal::handleHereOrPost(*this))
        return;
    setValue(m_memAPI->MAPI_getIndParam(m_address.element, m_address.param, m_address.channel, false, nullptr));
}

void StateDisplayWidget_KELVA::setValue(int value)
{
    // Values that arrive while mainThreadRunning() is false are dropped, not queued. An equal
    // value skips the repaint.
    if (!NS_Utilities::mainThreadRunning() || value == m_value)
        return;
    m_value = value;
    update();
}

void StateDisplayWidget_KELVA::setValueFromData(int value)
{
    // The shown value is not changed here; m_value follows only through process() or setValue().
    // When memory is not ready the call does nothing.
    if (memAPIReady() && m_memAPI)
        m_memAPI->MAPI_setIndParam(m_address.element, m_address.param, m_address.channel, value,
                                   m_memAPI->MAPI_dirtyAllFlags(nullptr), IMemAPI::PostMarkDirty);
}

bool StateDisplayWidget_KELVA::event(QEvent *e)
{
    // On polish the size becomes one strip row: a 40×120 strip with 3 rows gives 40×40. A strip
    // set after polishing does not resize the widget.
    if (e->type() == QEvent::Polish && !m_combinedImage.isNull())
        setFixedSize(m_combinedImage.width(), m_combinedImage.height() / std::max(1, m_nSubImages));
    return QFrame::event(e);
}

void StateDisplayWidget_KELVA::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Draws the strip row that pixmapId(m_value) picks, with the strip divided into at least one
    // row.
    NS_Utilities::drawPartialPixmap(p, QPoint(0, pixmapId(m_value)), m_combinedImage, QSize(1, std::max(1, m_nSubImages)), nullptr);
}

void StateDisplayWidget_KELVA::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        m_pressed = true;
    QFrame::mousePressEvent(e);
}

void StateDisplayWidget_KELVA::mouseReleaseEvent(QMouseEvent *e)
{
    // The release position is not checked, so a left press followed by a release anywhere emits
    // clicked(). The channel number is the address channel plus m_channelOffset.
    if (e->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        emit clicked(int(m_address.channel) + m_channelOffset);
    }
    QFrame::mouseReleaseEvent(e);
}

// ---------------------------------------------------------------------------

CPixmapSwitcher_KELVA::CPixmapSwitcher_KELVA(QWidget *parent, const char *name)
    : QLabel(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setScaledContents(false);
}

void CPixmapSwitcher_KELVA::setCombinedImage(const QPixmap &strip)
{
    // The size is not recomputed here. It follows on polish, on adjustParams() or on the next
    // dimension setter.
    m_combinedImage = strip;
    if (isVisible())
        update();
}

void CPixmapSwitcher_KELVA::setnSubImages(int rows)
{
    // Counts below 1 become 1, which keeps the divisions in updateDimensions() and paintEvent()
    // valid.
    m_nSubImages = std::max(1, rows);
    updateDimensions();
}

void CPixmapSwitcher_KELVA::setnImageCategories(int columns)
{
    m_nImageCategories = std::max(1, columns);
    updateDimensions();
}

void CPixmapSwitcher_KELVA::setUsesPalleteBitmap(bool on)
{
    if (on == m_usesPalleteBitmap)
        return;
    m_usesPalleteBitmap = on;
    updateDimensions();
}

int CPixmapSwitcher_KELVA::setCurrentImage(int n)
{
    // Out-of-range rows and the current row are rejected with no repaint and no indexChanged().
    // The result is -1 in every case.
    if (n < 0 || n >= m_nSubImages || n == m_current)
        return -1;
    m_current = n;
    if (m_usesPalleteBitmap) {
        const QPixmap row = Internal::cellOf(m_combinedImage, 1, m_nSubImages, 0, n);
        // In palette mode the row becomes the window brush, which QLabel paints as its background
        // fill. If the cut row is null the palette is left as it was, but m_current still changes
        // and indexChanged() is still emitted.
        if (!row.isNull()) {
            QPalette pal = palette();
            pal.setBrush(QPalette::Window, QBrush(row));
            setPalette(pal);
            setAutoFillBackground(true);
        }
    } else {
        update();
    }
    emit indexChanged(n);
    return -1;
}

// Steps to the next row and wraps: with 3 rows, row 2 goes to 0. With one row nothing happens,
// because row 0 is already current.
void CPixmapSwitcher_KELVA::toggleImage() { setCurrentImage(m_current + 1 >= m_nSubImages ? 0 : m_current + 1); }

void CPixmapSwitcher_KELVA::toggleVisible()
{
    if (isHidden())
        show();
    else
        hide();
}

void CPixmapSwitcher_KELVA::updateDimensions()
{
    if (m_combinedImage.isNull())
        return;
    // Example: a 300×100 strip with 3 categories and 2 rows gives a 100×50 widget. A null strip
    // leaves the size alone.
    setFixedSize(m_combinedImage.width() / m_nImageCategories, m_combinedImage.height() / m_nSubImages);
}

bool CPixmapSwitcher_KELVA::event(QEvent *e)
{
    if (e->type() == QEvent::Polish)
        updateDimensions();
    return QLabel::event(e);
}

void CPixmapSwitcher_KELVA::paintEvent(QPaintEvent *e)
{
    if (m_usesPalleteBitmap) {
        QLabel::paintEvent(e);
        return;
    }
    if (m_combinedImage.isNull())
        return;
    QPainter p(this);
    const int h = m_combinedImage.height() / m_nSubImages;
    // The source rect spans the full strip width; only the part inside the widget's width shows.
    p.drawPixmap(QPoint(0, 0), m_combinedImage, QRect(0, m_current * h, m_combinedImage.width(), h));
}

void CPixmapSwitcher_KELVA::mousePressEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    // contains(pos, true) leaves out the border pixels. The area is split into nSubImages equal
    // tabs: with left 10, width 90 and 3 rows each tab is 30 wide, and a press at x 70 gives
    // floor(60 / 30) = 2. The 0.1 lower bound keeps the division finite.
    if (m_tabbed && m_tabArea.contains(pos, true)) {
        const double w = std::max(0.1, double(m_tabArea.width()) / m_nSubImages);
        setCurrentImage(int(std::floor((pos.x() - m_tabArea.left()) / w)));
    }
    QLabel::mousePressEvent(e);
}
