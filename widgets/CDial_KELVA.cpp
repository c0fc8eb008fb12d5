/*
 * Rotary knob bound to one parameter through the memory proxy. Values from the store come in
 * through process; when that runs off the GUI thread it posts an observer event and counts the
 * wanted emissions, so the work is repeated on the GUI thread. User changes travel through
 * sliderChange, valueChange and emitValueChanges(true), which writes the value back unless
 * m_silent is nonzero and then sends number, text or picture and the mode flag. Painting takes one
 * cell of a grid strip: the column is currentImage and the row comes from the value, and the
 * result is cached under a key. Dragging is circular or linear, chosen by one process-wide flag.
 */
#include "CDial_KELVA.h"

#include "WidgetSupport_p.h"
#include "utilities/WidgetHelpers.h"

#include "appserver/CAppServer.h"
#include "appserver/TMarshallEvent_KELVA.h"
#include "utilities/Utilities.h"

#include <QApplication>
#include <QBitmap>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
// The sweep is 270 degrees, clockwise from twelve o'clock; valueFromAngle and pressMoveStart put
// minimum at -135 and maximum at +135.
constexpr double kMinAngle = -135.0;
constexpr double kMaxAngle = 135.0;
double rad(double degrees) { return degrees * kPi / 180.0; }
double deg(double radians) { return radians * 180.0 / kPi; }
// Set where the add-on starts (the host's connecting thread) and by the
// setup dialog; read by every knob on the GUI thread.
std::atomic<bool> s_verticalMode{false};
} // namespace

// Per-knob state behind d; only this file touches it, through the friend deferredDialEmit as well.
struct CDial_PD
{
    // Strip column drawn; -1 until setCurrentImage or polishKnob picks one, and it is passed to
    // drawPartialPixmap as it stands.
    int currentImage = -1;
    int tableId = 0;
    bool altAddressMode = false;
    // Set when the alt mode flips, so the next process call runs valueChange even if the value did
    // not change.
    bool modeChanged = false;
    bool fxValueTransform = false;
    // True from a press until the first move or the release, whichever comes first.
    bool pressPending = false;
    bool disableAutoHide = false;
    int nImageCategories = 1; // 0..7
    bool dragging = false;
    bool inverted = false;
    bool transparent = false;
    bool numberToolTip = false;
    int nSubImages = 1;
    // Strip row used while disabled; currentIndex leaves this row out of the value rows.
    int disabledImageIndex = -1;
    // Circular drag geometry, global coordinates; angles in radians,
    // clockwise from twelve o'clock.
    double centreX = 0, centreY = 0;
    double minAngle = rad(kMinAngle), maxAngle = rad(kMaxAngle);
    double angle = 0;
    // A point one unit from the centre along the knob's pointer; pressMoveTrace uses it for the
    // side test against the pointer.
    double tipX = 0, tipY = 0;
    // Previous pointer position, or the point where the path crossed the dead zone's line.
    double lastX = 0, lastY = 0;
    QPoint lastLocal;
    bool linearStarted = false;
    QPixmap combinedImage;
    QColor focusColor;
    QPointer<CDialTip> tip;
    // Emissions wanted by deliveries that came off the GUI thread.
    std::atomic<long> deferredEmissions{0};
    // Keeps at most one deferred emission event queued at a time.
    bool emitPosted = false;
    Internal::WheelRemainder wheel;
    // The face last drawn and what it was drawn for.
    QPixmap face;
    // Everything the cached face depends on; see paintEvent.
    QList<qint64> faceKey;
};

// ---------------------------------------------------------------------------

CDialTip::CDialTip(QWidget *control)
    : QLabel(control && control->parentWidget() ? control->parentWidget() : control)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 60));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    setAlignment(Qt::AlignCenter);
    // Zero size until setTipText measures the first text.
    resize(0, 0);
    follow(control);
    hide();
}

// When the tip had to become the control's own child, it sits inside the control on its last row;
// otherwise it uses the control's position in their shared parent, where bottom() is the last
// pixel row.
void CDialTip::follow(QWidget *control)
{
    if (!control)
        return;
    if (parentWidget() == control)
        move(0, control->height() - 1);
    else
        move(control->x(), control->geometry().bottom());
}

void CDialTip::setTipText(const QString &text)
{
    const QFontMetrics fm(font());
    // One pixel of margin on each side, in both directions.
    resize(fm.horizontalAdvance(text) + 2, fm.height() + 2);
    setText(text);
}

// ---------------------------------------------------------------------------

void deferredDialEmit(QObject *target)
{
    // Called by the posted marshall event; the cast yields null when the target is not a dial.
    auto *dial = qobject_cast<CDial_KELVA *>(target);
    if (!dial)
        return;
    // The flag is cleared first so that a later blocked emitValueChanges can post again.
    dial->d->emitPosted = false;
    // Still blocked: drop it rather than post again and again.
    if (!dial->signalsBlocked())
        dial->emitValueChanges(false);
}

CDial_KELVA::CDial_KELVA(QWidget *parent, const char *name)
    : QDial(parent), d(new CDial_PD)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    // Placeholders until the parameter gives the true range.
    setRange(-559038801, 2125315823);
    setPageStep(10);
    setValue(-559038801);
    setFocusPolicy(Qt::WheelFocus);
    setWrapping(false);
    // With tracking on, every change made during a drag reaches sliderChange right away, not only
    // on release.
    setTracking(true);
}

CDial_KELVA::~CDial_KELVA()
{
    // The proxy is detached while the private data is still alive; d is destroyed after this body.
    detachFromMemory();
    // The tip's parent is usually the dial's parent, so it would outlive the dial; QPointer gives
    // null if it is already gone.
    delete d->tip.data();
}

// Relaxed order is enough because the flag is read on its own and publishes no other data.
void CDial_KELVA::setVerticalMode(bool vertical) { s_verticalMode.store(vertical, std::memory_order_relaxed); }
bool CDial_KELVA::verticalMode() { return s_verticalMode.load(std::memory_order_relaxed); }

QPixmap CDial_KELVA::combinedImage() const { return d->combinedImage; }
int CDial_KELVA::tableId() const { return d->tableId; }
int CDial_KELVA::nSubImages() const { return d->nSubImages; }
int CDial_KELVA::nImageCategories() const { return d->nImageCategories; }
QColor CDial_KELVA::focusColor() const { return d->focusColor; }
bool CDial_KELVA::numberToolTip() const { return d->numberToolTip; }
int CDial_KELVA::disabledImageIndex() const { return d->disabledImageIndex; }
bool CDial_KELVA::transparent() const { return d->transparent; }
bool CDial_KELVA::inverted() const { return d->inverted; }
bool CDial_KELVA::altAddressModeOn() const { return d->altAddressMode; }
int CDial_KELVA::currentImage() const { return d->currentImage; }
CDialTip *CDial_KELVA::tip() const { return d->tip.data(); }

// --- image setters ---------------------------------------------------------

void CDial_KELVA::setCombinedImage(const QPixmap &strip)
{
    d->combinedImage = strip;
    // The mask is cut from cell (0,0), so it has to be redone when the strip changes.
    NS_Utilities::geometry_change(this);
    updateMask();
}

void CDial_KELVA::setnSubImages(int rows)
{
    d->nSubImages = rows;
    NS_Utilities::geometry_change(this);
    updateMask();
}

void CDial_KELVA::setnImageCategories(int columns)
{
    // Only the low three bits are kept: 9 becomes 1 and 8 becomes 0, and a zero count makes
    // painting return early.
    d->nImageCategories = columns & 7;
    NS_Utilities::geometry_change(this);
}

void CDial_KELVA::setTransparent(bool on)
{
    d->transparent = on;
    updateMask();
}

void CDial_KELVA::setCurrentImage(int category)
{
    // A category outside 0..nImageCategories-1 is ignored, but the knob still repaints.
    if (category >= 0 && category < d->nImageCategories)
        d->currentImage = category;
    update();
}

void CDial_KELVA::setdisabledImageIndex(int row) { d->disabledImageIndex = row; }
void CDial_KELVA::setFocusColor(const QColor &colour) { d->focusColor = colour; }
void CDial_KELVA::setInverted(bool on) { d->inverted = on; }
void CDial_KELVA::setTableId(int id) { d->tableId = id; }
void CDial_KELVA::setDisableAutoHide(bool on) { d->disableAutoHide = on; }
void CDial_KELVA::setfxValueTransform(bool on) { d->fxValueTransform = on; }

void CDial_KELVA::setNumberToolTip(bool on)
{
    d->numberToolTip = on;
    if (!on) {
        // Delete goes through the QPointer, which is null if the tip is already gone.
        delete d->tip.data();
        d->tip = nullptr;
        return;
    }
    if (!d->tip)
        d->tip = new CDialTip(this);
    // Fills the new tip with the current text right away.
    emitValueChanges(false);
}

void CDial_KELVA::changeAltAddressMode(bool on)
{
    if (on == d->altAddressMode)
        return;
    // Only a real flip marks the change; process then forces valueChange even when the value is
    // unchanged.
    d->modeChanged = true;
    d->altAddressMode = on;
}

void CDial_KELVA::handle_changeAltNamedValue(int)
{
    emitValueChanges(false);
    update();
}

// --- proxy face ------------------------------------------------------------

const QString &CDial_KELVA::namedAddress() const { return TMemProxy_KELVA::namedAddress(); }
bool CDial_KELVA::isUndoEnable() const { return TMemProxy_KELVA::isUndoEnable(); }
int CDial_KELVA::numDefaultKind() const { return TMemProxy_KELVA::numDefaultKind(); }
bool CDial_KELVA::disableAutoHide() const { return d->disableAutoHide; }
void CDial_KELVA::setNamedAddress(const QString &address) { TMemProxy_KELVA::setNamedAddress(address); }
void CDial_KELVA::setUndoEnable(bool on) { TMemProxy_KELVA::setUndoEnable(on); }
void CDial_KELVA::setNumDefaultKind(int kinds) { TMemProxy_KELVA::setNumDefaultKind(kinds); }

void CDial_KELVA::connectMemAPI()
{
    uint32_t key = 0;
    if (!memAPIReady() || !m_memAPI || !observerKey(m_address.param, m_address.channel, key))
        return;
    // m_silent is raised so the first value, taken from the store, is not written back:
    // emitValueChanges uses QDial::value() while it is nonzero.
    ++m_silent;
    m_memAPI->MAPI_registerObserver(this, key, nullptr);
    process(nullptr, ProxyChanged, 0);
    --m_silent;
}

void CDial_KELVA::disconnectMemAPI() { TMemProxy_KELVA::disconnectMemAPI(); }

void CDial_KELVA::process(const Q_UINT8 *rawData, int operation, Q_UINT32 extra)
{
    if (!memAPIReady() || !m_memAPI)
        return;
    // Off the GUI thread, nothing touches the widget. An emission is counted only for ProxyChanged
    // with extra 1, and the posted observer event repeats the call on the GUI thread.
    if (!NS_Utilities::mainThreadRunning()) {
        if (extra == 1 && operation == ProxyChanged)
            d->deferredEmissions.fetch_add(1);
        MAPI_postObserverEvent(m_memAPI, this);
        return;
    }
    setWidgetShowState(this);
    // The range is taken first so that the value which follows is read against the parameter's
    // current range.
    Internal::takeRangeSilently(*this, *this);
    const int v = Internal::operationValue(*this, rawData, operation, true);
    {
        // The helper is given m_silent, the counter emitValueChanges checks before writing back,
        // for the length of this block.
        TMemSilentHelper silent(m_silent, operation);
        // QDial sends nothing when the value is the same, so valueChange is called directly when
        // the mode changed or the fx transform is on.
        if (v == QDial::value()) {
            if (d->modeChanged || d->fxValueTransform) {
                d->modeChanged = false;
                valueChange();
            }
        } else {
            // A new value goes through sliderChange, valueChange and emitValueChanges(true).
            QDial::setValue(v);
        }
    }
    // Signals go out only for extra 1 or when a delivery from another thread asked for them; the
    // counter is then reset.
    if (extra != 1 && d->deferredEmissions.load() < 1)
        return;
    emitValueChanges(false);
    d->deferredEmissions.store(0);
}

int CDial_KELVA::changeMemApiValue()
{
    const short e = m_address.element, p = m_address.param, c = m_address.channel;
    // Writes, marks dirty and then reads back; the caller receives what the store holds, not the
    // knob's value.
    m_memAPI->MAPI_setIndParam(e, p, c, QDial::value(), m_memAPI->MAPI_dirtyAllFlags(nullptr), IMemAPI::PostMarkDirty);
    return m_memAPI->MAPI_getIndParam(e, p, c, false, nullptr);
}

void CDial_KELVA::emitValueChanges(bool fromUser)
{
    if (!memAPIReady() || !m_memAPI)
        return;
    // Only an unsilenced user change writes to the store; all other cases report the knob's own
    // value.
    const int value = (m_silent != 0 || !fromUser) ? QDial::value() : changeMemApiValue();
    // While signals are blocked, one deferred retry is posted to the dispatcher.
    // memoryAPIValueChange is not sent for this call, and deferredDialEmit drops the retry if
    // signals are still blocked.
    if (signalsBlocked()) {
        QObject *dispatcher = CAppServer::MS();
        if (dispatcher && !d->emitPosted) {
            d->emitPosted = true;
            QCoreApplication::postEvent(dispatcher, new TMarshallEvent_KELVA(this, &deferredDialEmit));
        }
        return;
    }
    emit memoryAPIValueChange(value);
    // Tables numbered 0 and up get zero-based values on signed ranges: with -64..63, value -64
    // shows as 0 and value 0 as 64. qint64 keeps the subtraction from overflowing.
    const int display = (d->tableId >= 0 && minimum() < 0) ? int(qint64(value) - minimum()) : value;
    QString text;
    QPixmap picture;
    if (d->altAddressMode) {
        // In alt mode the text is OFF only at the minimum.
        text = QDial::value() != minimum() ? QStringLiteral("ON") : QStringLiteral("OFF");
    } else {
        const int flag = (d->tableId == -3 && maximum() == 5) ? 1 : 0;
        m_memAPI->MAPI_getDisplayStringForValue(displayChannel(), d->tableId, &text, &picture, display, flag,
                                                m_address.element, m_address.param);
    }
    // A picture takes the place of the text; the tip only ever shows text.
    if (!picture.isNull()) {
        emit pixmapValueChange(picture);
    } else {
        emit textualValueChange(text);
        if (d->tip)
            d->tip->setTipText(text);
    }
    // True at the minimum, the same test that gives the OFF text above.
    emit altAddressMode(QDial::value() == minimum());
    update();
}

void CDial_KELVA::valueChange()
{
    // Off the GUI thread nothing is written or sent.
    if (!NS_Utilities::mainThreadRunning())
        return;
    emitValueChanges(true);
    update();
}

void CDial_KELVA::sliderChange(SliderChange change)
{
    if (change == SliderValueChange)
        valueChange();
    QDial::sliderChange(change);
}

void CDial_KELVA::acceptNum(double number)
{
    if (!memAPIReady() || !m_memAPI)
        return;
    // The typed number is turned into a raw value through the knob's table; undo state is saved
    // before the value changes.
    const int v = m_memAPI->MAPI_getIndFloatParam(d->tableId, float(number), 0);
    if (isUndoEnable())
        m_memAPI->MAPI_save4undo(this);
    QDial::setValue(v);
}

// --- frames and painting ---------------------------------------------------

int CDial_KELVA::currentIndex() const
{
    // Rows for values leave out the disabled row. With 5 rows and disabledImageIndex 0, n is 4 and
    // rows start at 1. With range 0..100 and value 60, perFrame is 25, so i is 2 and the row is 3;
    // inverted, the row is 1+(3-2)=2. Value 100 gives i=4, which is clamped to 3.
    const int n = d->nSubImages - (d->disabledImageIndex >= 0 ? 1 : 0);
    const int first = d->disabledImageIndex == 0 ? 1 : 0;
    if (n < 1)
        return -1;
    const double span = double(maximum()) - double(minimum());
    int i = 0;
    // A parameter with a single value has one frame; the division would be by zero.
    if (span > 0) {
        const float perFrame = float(span) / float(n);
        i = int(float(double(QDial::value()) - double(minimum())) / perFrame);
    }
    i = std::clamp(i, 0, n - 1);
    return d->inverted ? first + (n - 1 - i) : first + i;
}

void CDial_KELVA::repaintScreenPrimitive(QPainter &painter)
{
    const QPixmap &strip = d->combinedImage;
    const int cols = d->nImageCategories;
    const int rows = d->nSubImages;
    if (strip.isNull() || cols < 1 || rows < 1)
        return;
    const QSize grid(cols, rows);
    // A dedicated disabled row is drawn in the current column.
    if (!isEnabled() && d->disabledImageIndex >= 0) {
        NS_Utilities::drawPartialPixmap(painter, QPoint(d->currentImage, d->disabledImageIndex), strip, grid, nullptr);
        return;
    }
    const int row = currentIndex();
    if (row < 0 || row >= rows)
        return;
    if (!isEnabled()) {
        // Grey and focus looks always take column 0, whatever currentImage is.
        painter.drawImage(0, 0, NS_Utilities::applyGreyTransformation(Internal::cellOf(strip, cols, rows, 0, row)));
    } else if (d->focusColor.isValid() && hasFocus()) {
        painter.drawImage(0, 0, NS_Utilities::applyFocusHilite(d->focusColor, Internal::cellOf(strip, cols, rows, 0, row)));
    } else {
        NS_Utilities::drawPartialPixmap(painter, QPoint(d->currentImage, row), strip, grid, nullptr);
    }
}

void CDial_KELVA::paintEvent(QPaintEvent *)
{
    // The face is cached: the grey and focus looks are per-pixel work.
    const bool focusLook = d->focusColor.isValid() && hasFocus();
    // The key must hold every input repaintScreenPrimitive reads, or the face goes stale. The
    // focus colour counts only while the focus look is on.
    const QList<qint64> key{currentIndex(), d->currentImage, isEnabled(), focusLook, d->combinedImage.cacheKey(),
                            d->nSubImages, d->nImageCategories, d->disabledImageIndex,
                            focusLook ? qint64(d->focusColor.rgba()) : 0};
    // A face whose size no longer fits the widget is redrawn too.
    if (key != d->faceKey || Internal::faceMisfits(d->face, *this)) {
        d->face = Internal::blankFace(*this);
        QPainter fp(&d->face);
        repaintScreenPrimitive(fp);
        d->faceKey = key;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, d->face);
}

void CDial_KELVA::updateMask()
{
    if (d->transparent) {
        // The mask comes from the first cell; the counts are raised to at least 1 so cellOf never
        // divides by zero.
        const QPixmap cell = Internal::cellOf(d->combinedImage, std::max(1, d->nImageCategories),
                                              std::max(1, d->nSubImages), 0, 0);
        if (!cell.isNull()) {
            setMask(cell.createHeuristicMask(true));
            return;
        }
    }
    clearMask();
}

void CDial_KELVA::polishKnob()
{
    if (d->nSubImages >= 1 && d->nImageCategories >= 1 && !d->combinedImage.isNull()) {
        // The knob is fixed to one cell: a 240x600 strip with 3 columns and 20 rows gives 80x30.
        setFixedSize(d->combinedImage.width() / d->nImageCategories, d->combinedImage.height() / d->nSubImages);
        // With one category, column 0 is the only one to draw.
        if (d->nImageCategories == 1)
            d->currentImage = 0;
    }
}

QSize CDial_KELVA::sizeHint() const
{
    // The hint is the whole strip; polish then fixes the size to one cell.
    return d->combinedImage.isNull() ? QSize(40, 30) : d->combinedImage.size();
}

bool CDial_KELVA::event(QEvent *e)
{
    if (e->type() == QEvent::Polish)
        polishKnob();
    return QDial::event(e);
}

void CDial_KELVA::changeEvent(QEvent *e)
{
    // The window's activation does not change the face.
    if (e->type() == QEvent::ActivationChange)
        return;
    // Enabling or disabling switches between the normal and the disabled or grey look.
    if (e->type() == QEvent::EnabledChange)
        update();
    QDial::changeEvent(e);
}

void CDial_KELVA::showEvent(QShowEvent *e)
{
    {
        // Each show refreshes the text, picture and mode signals from the current value; nothing
        // is written to the store.
        TMemSilentHelper silent(m_silent, ProxyChanged);
        emitValueChanges(false);
    }
    QDial::showEvent(e);
}

void CDial_KELVA::enterEvent(QEnterEvent *e)
{
    if (d->tip) {
        // The knob may have moved, so the tip is placed again before it is shown on top.
        d->tip->follow(this);
        d->tip->show();
        d->tip->raise();
    }
    QDial::enterEvent(e);
}

void CDial_KELVA::leaveEvent(QEvent *e)
{
    if (d->tip)
        d->tip->hide();
    QDial::leaveEvent(e);
}

// --- values ----------------------------------------------------------------

void CDial_KELVA::setClampedValue(long long value)
{
    // A long long argument lets callers add steps without overflowing int before the clamp.
    QDial::setValue(int(std::clamp<long long>(value, minimum(), maximum())));
}

void CDial_KELVA::stepBy(int step)
{
    if (d->tableId != -7) {
        setClampedValue(static_cast<long long>(QDial::value()) + step);
        return;
    }
    // A frequency knob moves in tenths of the sample rate.
    if (!m_memAPI)
        return;
    // The value snaps to tenths of the frequency. With freq 48000 and value 12000, n is
    // (250+50)/100 = 3; one step up gives 4*48000000/10000 = 19200.
    const long long freq = m_memAPI->MAPI_frequency(nullptr);
    const long long tenFreq = 10 * freq;
    const long long thousandFreq = 1000 * freq;
    // A zero or negative frequency leaves the value as it is.
    if (tenFreq <= 0)
        return;
    const long long n = ((static_cast<long long>(QDial::value()) * 10000 / tenFreq) + 50) / 100;
    setClampedValue((n + step) * thousandFreq / 10000);
}

void CDial_KELVA::addLine() { stepBy(singleStep()); }
void CDial_KELVA::subtractLine() { stepBy(-singleStep()); }
void CDial_KELVA::addPage() { stepBy(pageStep()); }
void CDial_KELVA::subtractPage() { stepBy(-pageStep()); }

void CDial_KELVA::keyPressEvent(QKeyEvent *e)
{
    // Left and Down decrease; Right and Up increase. Every other key goes to QDial.
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        subtractLine();
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        addLine();
        break;
    case Qt::Key_PageUp:
        addPage();
        break;
    case Qt::Key_PageDown:
        subtractPage();
        break;
    default:
        QDial::keyPressEvent(e);
        return;
    }
    e->accept();
}

void CDial_KELVA::wheelEvent(QWheelEvent *e)
{
    // Events outside the knob are ignored, so they propagate to the parent.
    if (!rect().contains(e->position().toPoint())) {
        e->ignore();
        return;
    }
    // WheelRemainder gathers partial deltas into whole notches; each notch moves the value by one
    // unit, not by singleStep.
    const int notches = d->wheel.notches(Internal::wheelDelta(e));
    if (notches != 0)
        setClampedValue(static_cast<long long>(QDial::value()) + notches);
    e->accept();
    Internal::focusPageAfterWheel(this);
}

// --- dragging --------------------------------------------------------------

int CDial_KELVA::valueFromAngle(double degrees) const
{
    const double span = double(maximum()) - double(minimum());
    // With range 0..100, 0 degrees gives floor(50+0.5)=50, -135 gives 0 and +135 gives 100; the
    // result is clamped to the range.
    return int(std::clamp<double>(double(minimum()) + std::floor(span * (degrees + 135.0) / 270.0 + 0.5),
                                  minimum(), maximum()));
}

void CDial_KELVA::pressMoveStart(const QPointF &global)
{
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    // The centre in global coordinates, halved with integer division.
    d->centreX = topLeft.x() + width() / 2;
    d->centreY = topLeft.y() + height() / 2;
    d->minAngle = rad(kMinAngle);
    d->maxAngle = rad(kMaxAngle);
    const double span = double(maximum()) - double(minimum());
    // The inverse of valueFromAngle; a range with a single value starts at -135 degrees.
    const double degrees = span > 0 ? (double(QDial::value()) - minimum()) * 270.0 / span - 135.0 : kMinAngle;
    d->angle = rad(degrees);
    // Screen y grows downward, so the cosine is subtracted; at angle 0 the tip is straight above
    // the centre.
    d->tipX = d->centreX + std::sin(d->angle);
    d->tipY = d->centreY - std::cos(d->angle);
    d->lastX = global.x();
    d->lastY = global.y();
}

namespace {
double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }
} // namespace

double CDial_KELVA::pressMoveTrace(const QPointF &global)
{
    const double Mx = d->centreX, My = d->centreY;
    const double Lx = d->lastX, Ly = d->lastY;
    const double Kx = d->tipX, Ky = d->tipY;
    const double Gx = global.x(), Gy = global.y();
    // s1 is the side of the centre seen from the move last→pointer, that is, the direction of
    // turning; s2 is the same test from the knob's tip. A is the angle the move sweeps, seen from
    // the centre and folded into 0..pi.
    const double s1 = (Mx - Lx) * (Gy - Ly) - (My - Ly) * (Gx - Lx);
    const double s2 = (Mx - Kx) * (Gy - Ky) - (My - Ky) * (Gx - Kx);
    double a = std::fabs(std::atan2(Ly - My, Lx - Mx) - std::atan2(Gy - My, Gx - Mx));
    if (a > kPi)
        a = 2 * kPi - a;

    // With the centre at (100,100), last (100,50), pointer (150,100) and angle 0: s1=-2500 and
    // s2=-50 share a sign, a is 90 degrees and s1<0, so the angle becomes 90 degrees and range
    // 0..100 gives value 83.
    if (s1 * s2 < 0) {
        // The pointer crossed to the other side of the knob's pointer: hold the
        // angle and remember where the path crossed the dead zone's line.
        const double boundary = kPi + (s1 < 0 ? d->maxAngle : d->minAngle);
        // A long ray from the centre; the move last→pointer is tested for crossing it with the
        // usual segment cross-product tests.
        const double Ex = Mx + 999.9 * std::sin(boundary);
        const double Ey = My - 999.9 * std::cos(boundary);
        const double d1 = cross(Gx - Lx, Gy - Ly, Mx - Lx, My - Ly);
        const double d2 = cross(Gx - Lx, Gy - Ly, Ex - Lx, Ey - Ly);
        const double d3 = cross(Ex - Mx, Ey - My, Lx - Mx, Ly - My);
        const double d4 = cross(Ex - Mx, Ey - My, Gx - Mx, Gy - My);
        const double denom = cross(Gx - Lx, Gy - Ly, Ex - Mx, Ey - My);
        if (d1 * d2 > 1e-6 || d3 * d4 > 1e-6 || denom == 0.0) {
            d->lastX = Gx;
            d->lastY = Gy;
        } else {
            // T is the fraction along last→pointer where the two lines meet.
            const double t = cross(Mx - Lx, My - Ly, Ex - Mx, Ey - My) / denom;
            d->lastX = Lx + t * (Gx - Lx);
            d->lastY = Ly + t * (Gy - Ly);
        }
    } else {
        d->lastX = Gx;
        d->lastY = Gy;
        // A move that sweeps more than 135 degrees in one step changes no angle, though last still
        // follows the pointer.
        if (a <= rad(135.0)) {
            // Negative s1 is a clockwise turn on screen, so the angle grows up to maxAngle;
            // otherwise it shrinks to minAngle.
            if (s1 < 0)
                d->angle = std::min(d->angle + a, d->maxAngle);
            else
                d->angle = std::max(d->angle - a, d->minAngle);
            d->tipX = Mx + std::sin(d->angle);
            d->tipY = My - std::cos(d->angle);
        }
    }
    return deg(d->angle);
}

void CDial_KELVA::mousePressEvent(QMouseEvent *e)
{
    // Refused presses are left to the parent: a second press while one is pending, any button but
    // the left, or a press with Shift or Ctrl held.
    if (d->pressPending || e->button() != Qt::LeftButton
        || (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
        e->ignore();
        return;
    }
    d->pressPending = true;
    // The centre and start angle are fixed at press time.
    pressMoveStart(e->globalPosition());
    e->accept();
    emit dialPressed();
}

void CDial_KELVA::mouseMoveEvent(QMouseEvent *e)
{
    const bool left = e->buttons() & Qt::LeftButton;
    const bool linear = verticalMode();
    // The first move with the left button turns the press into a drag, and dialPressed is sent a
    // second time. In linear mode the move below then gives a zero delta; in circular mode the
    // second trace of the same point sweeps nothing.
    if (d->pressPending) {
        d->pressPending = false;
        if (left) {
            d->dragging = true;
            if (linear) {
                d->lastLocal = e->position().toPoint();
                QDial::setValue(QDial::value());
            } else {
                QDial::setValue(valueFromAngle(pressMoveTrace(e->globalPosition())));
            }
            emit dialPressed();
        }
    }
    if (d->dragging && left) {
        if (linear) {
            const QPoint pos = e->position().toPoint();
            // Up and right count as positive. Ranges wider than 128 are scaled: for 0..1023, one
            // pixel is 1023/128 = 7 units, so about 128 pixels cover the range.
            long long delta = (d->lastLocal.y() - pos.y()) + (pos.x() - d->lastLocal.x());
            const long long span = static_cast<long long>(maximum()) - minimum();
            if (span > 128)
                delta = delta * span / 128;
            setClampedValue(static_cast<long long>(QDial::value()) + delta);
            d->lastLocal = pos;
        } else {
            QDial::setValue(valueFromAngle(pressMoveTrace(e->globalPosition())));
        }
        emit dialMoved(QDial::value());
    }
    e->accept();
}

void CDial_KELVA::mouseReleaseEvent(QMouseEvent *e)
{
    // A press with no move is released by any button; a drag ends only on the left button.
    if (d->pressPending) {
        d->pressPending = false;
        emit dialReleased();
    } else if (e->button() == Qt::LeftButton && d->dragging) {
        d->dragging = false;
        emit dialReleased();
    }
    e->accept();
}
