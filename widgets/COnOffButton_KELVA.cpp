/*
 * Checkable push button bound to one memory parameter through the proxy base, drawing on, off,
 * pressed or disabled faces cut from a single image strip. Image settings and faces live in a pd
 * record; at polish time a button with a key and a single category may swap in a record held by a
 * cache server, and a record used by two or more buttons is not cut again. Values arrive through
 * process, which sets the checked state under m_silent; user toggles go through handleStateChanged
 * to the memory or the selection object. The drawn face is cached, and m_faceDirty marks it stale
 * for the next paint.
 */
#include "COnOffButton_KELVA.h"

#include "WidgetSupport_p.h"
#include "utilities/WidgetHelpers.h"

#include "utilities/Utilities.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

COnOffButton_KELVA::COnOffButton_KELVA(QWidget *parent, const char *name)
    : QPushButton(parent), pd(new COnOffButton_PD_KELVA)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    pd->m_key = objectName();
    setCheckable(true);
    setAutoDefault(false);
    m_numDefaultKind = 0;
    // Checked maps to state 2, unchecked to 0. The connection is kept so
    // disconnectAutomaticObserver can cut it, after which toggles write nothing.
    m_autoConnection = connect(this, &QAbstractButton::toggled, this, [this](bool on) { handleStateChanged(on ? 2 : 0); });
}

COnOffButton_KELVA::~COnOffButton_KELVA()
{
    // Detaching comes first, while pd is still valid.
    detachFromMemory();
    // A shared record belongs to its cache server, which may already be gone.
    if (!m_shared)
        delete pd;
}

// --- proxy face ------------------------------------------------------------

const QString &COnOffButton_KELVA::namedAddress() const { return TMemProxy_KELVA::namedAddress(); }
bool COnOffButton_KELVA::isUndoEnable() const { return TMemProxy_KELVA::isUndoEnable(); }
int COnOffButton_KELVA::numDefaultKind() const { return TMemProxy_KELVA::numDefaultKind(); }
bool COnOffButton_KELVA::disabledUI() const { return TMemProxy_KELVA::disabledUI(); }
bool COnOffButton_KELVA::disableAutoHide() const { return pd->disableAutoHide; }
void COnOffButton_KELVA::setNamedAddress(const QString &address) { TMemProxy_KELVA::setNamedAddress(address); }
void COnOffButton_KELVA::setUndoEnable(bool on) { TMemProxy_KELVA::setUndoEnable(on); }
void COnOffButton_KELVA::setNumDefaultKind(int kinds) { TMemProxy_KELVA::setNumDefaultKind(kinds); }

COnOffButton_KELVA::TOnOffStateTrigger COnOffButton_KELVA::onStateTrigger() const
{
    return TOnOffStateTrigger(pd->onStateTrigger);
}

COnOffButton_KELVA::TOnOffStateTrigger COnOffButton_KELVA::offStateTrigger() const
{
    return TOnOffStateTrigger(pd->offStateTrigger);
}

void COnOffButton_KELVA::setDisabledUI(bool on)
{
    TMemProxy_KELVA::setDisabledUI(on);
    m_faceDirty = true;
    rebuildFace();
}

void COnOffButton_KELVA::connectMemAPI()
{
    // Only an already connected button registers again, silently.
    if (m_connected)
        Internal::registerSilently(*this);
}

void COnOffButton_KELVA::disconnectMemAPI() { TMemProxy_KELVA::disconnectMemAPI(); }

void COnOffButton_KELVA::disconnectAutomaticObserver() { disconnect(m_autoConnection); }

void COnOffButton_KELVA::setSelectionObject(CSimpleNotifier *selection) { m_selection = selection; }

// Operation -1 applies the value directly and needs no memory binding.
void COnOffButton_KELVA::setNonBoolValue(int value) { process(nullptr, -1, Q_UINT32(value)); }

// --- images ----------------------------------------------------------------

void COnOffButton_KELVA::setCombinedImage(const QPixmap &strip)
{
    pd->combinedImage = strip;
    m_faceDirty = true;
    NS_Utilities::geometry_change(this);
}

void COnOffButton_KELVA::setnSubImages(int rows)
{
    // Zero rows is allowed and makes reloadImage do nothing.
    pd->nSubImages = std::clamp(rows, 0, 255);
    m_faceDirty = true;
}

void COnOffButton_KELVA::setnImageCategories(int columns)
{
    // At least one column: a strip is never cut into none.
    pd->nImageCategories = std::clamp(columns, 1, 255);
    m_faceDirty = true;
}

void COnOffButton_KELVA::setHasDisableImage(bool on)
{
    pd->hasDisableImage = on;
    m_faceDirty = true;
}

void COnOffButton_KELVA::setUseTrackingImage(bool on)
{
    pd->useTrackingImage = on;
    m_faceDirty = true;
}

void COnOffButton_KELVA::setFocusColor(const QColor &colour)
{
    pd->focusColor = colour;
    setFocusPolicy(Qt::StrongFocus);
}

void COnOffButton_KELVA::reloadImage()
{
    const int rows = pd->nSubImages;
    const int cols = std::max(1, pd->nImageCategories);
    // Nothing is cut without rows or a strip, or when the record is shared by two or more buttons;
    // those faces are kept as they are.
    if (rows <= 0 || pd->combinedImage.isNull() || (m_shared && pd->m_refCount >= 2))
        return;
    const QPixmap &strip = pd->combinedImage;
    // Integer division: a 120x90 strip with 2 columns and 3 rows gives 60x30 cells.
    const QSize cell(strip.width() / cols, strip.height() / rows);
    QSize faceSize = cell;
    // A larger own pixmap enlarges the face, and the cell is centred on it.
    if (!m_ownPixmap.isNull())
        faceSize = faceSize.expandedTo(m_ownPixmap.size());
    auto cut = [&](int row) {
        QPixmap face(faceSize);
        if (!m_ownPixmap.isNull()) {
            face = m_ownPixmap.copy();
            if (face.size() != faceSize) {
                QPixmap bigger(faceSize);
                bigger.fill(Qt::transparent);
                QPainter(&bigger).drawPixmap(0, 0, face);
                face = bigger;
            }
        } else {
            face.fill(Qt::transparent);
        }
        QPainter p(&face);
        const QPoint at((faceSize.width() - cell.width()) / 2, (faceSize.height() - cell.height()) / 2);
        // The column is the current category, the row is the face's row.
        p.drawPixmap(at, strip, QRect(m_currentImage * cell.width(), row * cell.height(), cell.width(), cell.height()));
        return face;
    };
    setFixedSize(faceSize);
    pd->onFace = cut(0);
    // With 4 rows: on 0, off 1, pressed 2, disabled 3. One row gives every face row 0; without a
    // third row the pressed face is the off face when images are swapped, else the on face.
    pd->offFace = cut(rows >= 2 ? 1 : 0);
    pd->pressedFace = rows >= 3 ? cut(2) : (pd->imagesSwapped ? pd->offFace : pd->onFace);
    // Without a disable image and with a row count other than 4, the disabled face is the on face.
    pd->disabledFace = (pd->hasDisableImage || rows == 4) ? cut(rows - 1) : pd->onFace;
    // A single-category strip is dropped once cut, so later reloads return early.
    if (cols == 1)
        pd->combinedImage = QPixmap();
    m_faceDirty = true;
}

void COnOffButton_KELVA::setCurrentImage(int category)
{
    // Categories outside 0 .. nImageCategories - 1 are ignored.
    if (category < 0 || category >= pd->nImageCategories)
        return;
    m_currentImage = category;
    reloadImage();
    rebuildFace();
}

void COnOffButton_KELVA::polishButton()
{
    // Only an unshared record with a key and one category is offered; the server returns the
    // record to use from now on, and once shared the destructor leaves it alone.
    if (!m_shared && !pd->m_key.isEmpty() && pd->nImageCategories == 1) {
        if (TCacheServer *server = TCacheServer::FindCacheServer(this, nullptr)) {
            pd = static_cast<COnOffButton_PD_KELVA *>(server->insert(pd->m_key, pd));
            m_shared = true;
            reloadImage();
            rebuildFace();
            return;
        }
    }
    // An unshared button drops its key, so a later polish never offers it.
    if (!m_shared)
        pd->m_key.clear();
    reloadImage();
    rebuildFace();
}

bool COnOffButton_KELVA::event(QEvent *e)
{
    if (e->type() == QEvent::Polish)
        polishButton();
    return QPushButton::event(e);
}

// --- face ------------------------------------------------------------------

QPixmap COnOffButton_KELVA::staticPixmap() const
{
    // Priority: the disabled face, the pressed face while tracking, then on or off, where the
    // swapped flag inverts the checked state.
    if (!isEnabled() && !pd->disabledFace.isNull())
        return pd->disabledFace;
    if (m_pressed && pd->useTrackingImage)
        return pd->pressedFace;
    const bool showOn = isChecked() != pd->imagesSwapped;
    return showOn ? pd->onFace : pd->offFace;
}

void COnOffButton_KELVA::drawFace(QPainter &p)
{
    // With focus the face is highlighted; a disabled button without a disable image shows its on
    // or off face greyed.
    if (pd->focusColor.isValid() && hasFocus()) {
        const QPixmap face = staticPixmap();
        if (!face.isNull())
            p.drawImage(0, 0, NS_Utilities::applyFocusHilite(pd->focusColor, face));
    } else if (!isEnabled() && !pd->hasDisableImage) {
        const bool showOn = isChecked() != pd->imagesSwapped;
        const QPixmap face = showOn ? pd->onFace : pd->offFace;
        if (!face.isNull())
            p.drawImage(0, 0, NS_Utilities::applyGreyTransformation(face));
    } else {
        const QPixmap face = staticPixmap();
        if (!face.isNull())
            p.drawPixmap(0, 0, face);
    }
}

void COnOffButton_KELVA::rebuildFace()
{
    m_face = Internal::blankFace(*this);
    {
        QPainter p(&m_face);
        p.setFont(font());
        drawFace(p);
    }
    m_faceBuilt = true;
    m_faceDirty = false;
    update();
}

void COnOffButton_KELVA::updateErasePixmapSlot()
{
    rebuildFace();
    update();
}

void COnOffButton_KELVA::paintEvent(QPaintEvent *)
{
    // A stale, unbuilt or misfitting face is rebuilt before it is copied.
    if (m_faceDirty || !m_faceBuilt || Internal::faceMisfits(m_face, *this))
        rebuildFace();
    QPainter p(this);
    p.drawPixmap(0, 0, m_face);
}

void COnOffButton_KELVA::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::ActivationChange)
        return;
    QPushButton::changeEvent(e);
    // An enable change repaints at once instead of waiting for a queued update.
    if (e->type() == QEvent::EnabledChange) {
        rebuildFace();
        repaint();
    }
}

void COnOffButton_KELVA::focusInEvent(QFocusEvent *e)
{
    QPushButton::focusInEvent(e);
    if (pd->focusColor.isValid())
        rebuildFace();
}

void COnOffButton_KELVA::focusOutEvent(QFocusEvent *e)
{
    QPushButton::focusOutEvent(e);
    if (pd->focusColor.isValid())
        rebuildFace();
}

// --- input -----------------------------------------------------------------

bool COnOffButton_KELVA::triggerIsPush(bool on) const
{
    // A checked button looks at what turns it off, an unchecked one at what turns it on.
    return on ? pd->offStateTrigger == buttonPush : pd->onStateTrigger == buttonPush;
}

void COnOffButton_KELVA::setClicked(bool on)
{
    m_pressed = on;
    m_faceDirty = true;
    update();
}

void COnOffButton_KELVA::clickDelayDone()
{
    m_pressed = false;
    rebuildFace();
    update();
}

void COnOffButton_KELVA::mousePressEvent(QMouseEvent *e)
{
    // Presses are ignored while the UI is disabled, during a pressed look, or for buttons other
    // than left.
    if (disabledUI() || m_pressed || e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    setClicked(true);
    if (triggerIsPush(isChecked())) {
        // Toggles on the press: the press and its release at once.
        setClicked(false);
        QPushButton::mousePressEvent(e);
        // A synthetic release at the same spot lets the base complete the click, so the toggle
        // happens on the press.
        QMouseEvent release(QEvent::MouseButtonRelease, e->position(), e->scenePosition(), e->globalPosition(),
                            Qt::LeftButton, Qt::NoButton, e->modifiers());
        QPushButton::mouseReleaseEvent(&release);
        return;
    }
    QPushButton::mousePressEvent(e);
}

void COnOffButton_KELVA::mouseReleaseEvent(QMouseEvent *e)
{
    // With a pressed face, a push trigger clears the pressed look at once; otherwise it stays 100
    // ms through clickDelayDone.
    if (!disabledUI() && !pd->pressedFace.isNull()) {
        if (triggerIsPush(isChecked()))
            setClicked(false);
        else
            QTimer::singleShot(100, this, &COnOffButton_KELVA::clickDelayDone);
    } else {
        setClicked(false);
    }
    QPushButton::mouseReleaseEvent(e);
}

bool COnOffButton_KELVA::hitButton(const QPoint &pos) const
{
    if (!QPushButton::hitButton(pos))
        return false;
    // With a clip value and no off state, a click while the parameter already holds the on value
    // misses, so the button cannot be clicked off. The selection object comes before the memory.
    if (pd->boolClipValue != 0 && !pd->hasOffState) {
        int value;
        if (m_selection)
            value = m_selection->getValue();
        else if (m_memAPI && memAPIReady())
            value = m_memAPI->MAPI_getIndParam(m_address.element, m_address.param, m_address.channel, false, nullptr);
        else
            return true; // nothing to compare with: an ordinary button
        if (value == onValue())
            return false;
    }
    return true;
}

void COnOffButton_KELVA::keyPressEvent(QKeyEvent *e)
{
    // Arrow keys toggle only when a focus colour is set; other keys go to the base.
    if (pd->focusColor.isValid()) {
        switch (e->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
            toggle();
            e->accept();
            return;
        default:
            break;
        }
    }
    QPushButton::keyPressEvent(e);
}

// --- values ----------------------------------------------------------------

void COnOffButton_KELVA::process(const Q_UINT8 *rawData, int operation, Q_UINT32 extra)
{
    // Off the GUI thread the widget is not touched; an observer event is posted to the memory API
    // instead.
    if (!NS_Utilities::mainThreadRunning()) {
        if (m_memAPI)
            MAPI_postObserverEvent(m_memAPI, this);
        return;
    }
    const bool bound = memAPIReady() && m_memAPI;
    // Only a direct value (-1) works without a selection object or ready memory.
    if (operation != -1 && !m_selection && !bound)
        return;
    setWidgetShowState(this);
    int value;
    if (operation == -1) {
        value = int(extra);
    } else if (operation == ProxyChanged) {
        value = m_selection ? m_selection->getValue()
                            : m_memAPI->MAPI_getIndParam(m_address.element, m_address.param, m_address.channel,
                                                         false, nullptr);
    } else if (operation == ProxyReset || operation == ProxyPaste || operation == ProxyCopy) {
        // A copy still computes the value but then leaves the button as it is; unknown operations
        // are ignored.
        if (!bound)
            return;
        value = Internal::operationValue(*this, rawData, operation, false);
        if (operation == ProxyCopy)
            return;
    } else {
        return;
    }
    // On means the value equals onValue, reversed by inverted logic: with onValue 1 and inverted
    // logic, 0 is on.
    const bool on = (value == onValue()) != pd->invertedLogic;
    // The helper is held around setChecked. It works on m_silent, which handleStateChanged checks
    // before it writes anything back.
    TMemSilentHelper silent(m_silent, operation);
    if (isChecked() != on) {
        m_faceDirty = true;
        setChecked(on);
    }
    // A memory operation with a non-zero extra forces a rebuild even when the checked state did
    // not change.
    if ((operation != -1 && extra != 0) || !m_faceBuilt || m_faceDirty)
        rebuildFace();
}

void COnOffButton_KELVA::handleStateChanged(int state)
{
    if (!NS_Utilities::mainThreadRunning() || !m_memAPI)
        return;
    // On writes onValue and off writes 0; inverted logic swaps them, so on writes 0.
    int value = state == 2 ? onValue() : 0;
    if (pd->invertedLogic)
        value = value != 0 ? 0 : onValue();
    const bool wentOff = state != 2;
    // Nothing is written while silent, nor a 0 for turning off a clipped button with no off state.
    // Ready memory comes before the selection object.
    if (m_silent == 0 && !(wentOff && value == 0 && pd->boolClipValue != 0 && !pd->hasOffState)) {
        if (memAPIReady())
            Internal::writeBack(*this, value);
        else if (m_selection)
            m_selection->setValue(value);
    }
    m_faceDirty = true;
    rebuildFace();
    update();
}
