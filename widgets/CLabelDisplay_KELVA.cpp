/*
 * Text labels that render their whole look into a cached face pixmap, which paintEvent only
 * copies; text, font, focus, enable, palette, polish and resize changes rebuild that face. Texts
 * go to one of two slots: the normal one, or the alternative one while altDisplayBegin calls
 * outnumber the delayed ends handled so far. A double click on an editable label opens a number
 * editor, and its proposal comes back as valueChanged. The hot spot label turns clicks, double
 * clicks and keys inside one rectangle into signals, and the editor opener listens for the double
 * click that carries modifiers to open an editor window through the proxy's client services.
 */
#include "CLabelDisplay_KELVA.h"

#include "WidgetSupport_p.h"
#include "utilities/CNumEdit_KELVA.h"
#include "utilities/WidgetHelpers.h"

#include "interfaces/IClientServices.h"
#include "memapi/TMemProxy_KELVA.h"
#include "interfaces/GuidConversion.h"
#include "utilities/Utilities.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariant>

CLabelDisplay_KELVA::CLabelDisplay_KELVA(QWidget *parent, const char *name)
    : QLabel(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setAlignment(alignment() | Qt::AlignHCenter);
    setFocusPolicy(Qt::ClickFocus);
    setTextFormat(Qt::PlainText);
}

CLabelDisplay_KELVA::~CLabelDisplay_KELVA() = default;

void CLabelDisplay_KELVA::setFocusColor(const QColor &colour)
{
    m_focusColor = colour;
    setFocusPolicy(Qt::StrongFocus);
}

void CLabelDisplay_KELVA::setFont(const QFont &font)
{
    QLabel::setFont(font);
    rebuildFace();
    update();
}

void CLabelDisplay_KELVA::setText(const QString &text)
{
    // The slot follows the alternative count. A text equal to its slot is skipped only after some
    // text was set, so a first empty text still reaches the label.
    QString &slot = m_altCount > 0 ? m_altText : m_normalText;
    if (m_textSet && slot == text)
        return;
    slot = text;
    m_textSet = true;
    QLabel::setText(text);
    rebuildFace();
}

void CLabelDisplay_KELVA::setTextNoUnit(const QString &text)
{
    // Texts shorter than two characters pass unchanged; "12dB" becomes "12".
    setText(text.size() < 2 ? text : text.left(text.size() - 2));
}

void CLabelDisplay_KELVA::altDisplayBegin()
{
    if (!NS_Utilities::mainThreadRunning())
        return;
    // The count rises before setText, so the saved text goes to the alternative slot, which was
    // just emptied so that setText never skips a non-empty text.
    ++m_altCount;
    // Shown again even when it equals what the label shows.
    const QString alt = m_altText;
    m_altText = QString();
    setText(alt);
}

void CLabelDisplay_KELVA::altDisplayEnd()
{
    if (!NS_Utilities::mainThreadRunning() || m_altCount <= 0)
        return;
    // The count is not lowered here. Each call queues its own timer, and the handler keeps the
    // count from going below zero.
    QTimer::singleShot(700, this, &CLabelDisplay_KELVA::handle_altDisplayEnd);
}

void CLabelDisplay_KELVA::handle_altDisplayEnd()
{
    if (m_altCount > 0)
        --m_altCount;
    // The slot is chosen after the decrement. With two begins and two ends, the first timer leaves
    // one alternative display and shows the alternative text again; the second shows the normal
    // text.
    QString &slot = m_altCount > 0 ? m_altText : m_normalText;
    const QString copy = slot;
    // Emptying the slot first stops setText from skipping the same text.
    slot = QString();
    setText(copy);
}

void CLabelDisplay_KELVA::acceptNum(double number)
{
    // The label takes focus back, then passes the number on unchanged.
    setFocus(Qt::OtherFocusReason);
    emit valueChanged(number);
}

void CLabelDisplay_KELVA::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (!m_editable) {
        QLabel::mouseDoubleClickEvent(e);
        return;
    }
    // The editor is made once as a child of the label and reused. A null edit format means "%.1f";
    // an empty but non-null one is passed as it is.
    if (!m_numEdit) {
        m_numEdit = new NS_Utilities::CNumEdit_KELVA(this, nullptr);
        connect(m_numEdit, &NS_Utilities::CNumEdit_KELVA::numberProposed, this, &CLabelDisplay_KELVA::acceptNum);
    }
    m_numEdit->doEdit(text(), m_editFormat.isNull() ? "%.1f" : m_editFormat.toLatin1().constData());
}

void CLabelDisplay_KELVA::rebuildFace()
{
    m_face = Internal::blankFace(*this);
    QPainter p(&m_face);
    p.setFont(font());
    drawFace(p);
    ++m_faceBuilds;
    update();
}

void CLabelDisplay_KELVA::drawFace(QPainter &p)
{
    const QRect r = rect();
    const int align = int(alignment());
    // The focus look needs both a focus colour and focus. Inverse mode puts the window colour on
    // the focus colour; otherwise fill and ink are both tinted toward it. A label with its own
    // pixmap shows that pixmap highlighted instead of the fill.
    if (m_focusColor.isValid() && hasFocus()) {
        QColor fill = palette().color(QPalette::Window);
        QColor ink = palette().color(QPalette::WindowText);
        if (m_inverseColorOnFocus) {
            ink = fill;
            fill = m_focusColor;
        } else {
            fill = Internal::tintToward(fill, m_focusColor);
            ink = Internal::tintToward(ink, m_focusColor);
        }
        const QPixmap own = pixmap();
        if (!own.isNull())
            p.drawImage(0, 0, NS_Utilities::applyFocusHilite(m_focusColor, own));
        else
            p.fillRect(r, fill);
        p.setPen(ink);
        p.drawText(r, align, text());
        return;
    }
    // The strip holds nSubImages rows: enabled uses row 0, disabled the last row. With nSubImages
    // 3, a disabled label uses row 2; with one row, a disabled label gets the plain fill.
    if (!m_combinedImage.isNull() && (isEnabled() || m_nSubImages >= 2)) {
        const int row = isEnabled() ? 0 : m_nSubImages - 1;
        NS_Utilities::drawPartialPixmap(p, QPoint(0, row), m_combinedImage, QSize(1, m_nSubImages), nullptr);
    } else {
        p.fillRect(r, isEnabled() ? palette().color(QPalette::Window) : QColor(52, 54, 63));
    }
    // A disabled label shows its text only with greyOnDisable.
    if (isEnabled()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(r, align, text());
    } else if (m_greyOnDisable) {
        p.setPen(QColor(128, 128, 128));
        p.drawText(r, align, text());
    }
}

void CLabelDisplay_KELVA::paintEvent(QPaintEvent *)
{
    if (Internal::faceMisfits(m_face, *this))
        rebuildFace();
    QPainter p(this);
    p.drawPixmap(0, 0, m_face);
}

void CLabelDisplay_KELVA::resizeEvent(QResizeEvent *e)
{
    QLabel::resizeEvent(e);
    rebuildFace();
}

bool CLabelDisplay_KELVA::event(QEvent *e)
{
    // The base handles the event first, so the rebuild after Polish uses the polished palette and
    // font.
    const bool result = QLabel::event(e);
    if (e->type() == QEvent::Polish)
        rebuildFace();
    return result;
}

void CLabelDisplay_KELVA::focusInEvent(QFocusEvent *e)
{
    QLabel::focusInEvent(e);
    if (m_focusColor.isValid())
        rebuildFace();
}

void CLabelDisplay_KELVA::focusOutEvent(QFocusEvent *e)
{
    QLabel::focusOutEvent(e);
    if (m_focusColor.isValid())
        rebuildFace();
}

void CLabelDisplay_KELVA::changeEvent(QEvent *e)
{
    // Activation changes skip both the base and a rebuild.
    if (e->type() == QEvent::ActivationChange)
        return;
    QLabel::changeEvent(e);
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::PaletteChange)
        rebuildFace();
}

// ---------------------------------------------------------------------------

namespace {
ButtonState buttonBit(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return KelvaButton::LeftButton;
    case Qt::RightButton:
        return KelvaButton::RightButton;
    case Qt::MiddleButton:
        return KelvaButton::MidButton;
    default:
        // Other buttons map to no bit, so they can never be hot buttons.
        return 0;
    }
}

ButtonState modifierBits(Qt::KeyboardModifiers m)
{
    ButtonState s = 0;
    if (m & Qt::ShiftModifier)
        s |= KelvaButton::ShiftButton;
    if (m & Qt::ControlModifier)
        s |= KelvaButton::ControlButton;
    if (m & Qt::AltModifier)
        s |= KelvaButton::AltButton;
    return s;
}
} // namespace

CHotspotLabel_KELVA::CHotspotLabel_KELVA(QWidget *parent, const char *)
    : CLabelDisplay_KELVA(parent, nullptr)
{
}

void CHotspotLabel_KELVA::mousePressEvent(QMouseEvent *e)
{
    // Only a hot button pressed strictly inside the spot (edges excluded) emits; the base still
    // gets every press.
    if ((buttonBit(e->button()) & m_hotButtons) && m_hotSpot.contains(e->position().toPoint(), true))
        emit hotspotClicked();
    CLabelDisplay_KELVA::mousePressEvent(e);
}

void CHotspotLabel_KELVA::mouseDoubleClickEvent(QMouseEvent *e)
{
    // Double clicks elsewhere are dropped, and the base is never called, so this label never opens
    // the number editor.
    if (e->button() != Qt::LeftButton || !m_hotSpot.contains(e->position().toPoint(), true))
        return;
    emit hotspotDoubleClicked();
    emit hotspotDoubleClicked(modifierBits(e->modifiers()));
}

void CHotspotLabel_KELVA::keyPressEvent(QKeyEvent *e)
{
    // Space, Return and Enter act as a click only with a focus colour and focus; any other key is
    // ignored without reaching the base.
    if (focusColor().isValid() && hasFocus()
        && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        emit hotspotClicked();
        e->accept();
        return;
    }
    e->ignore();
}

// ---------------------------------------------------------------------------

EditorOpener_KELVA::EditorOpener_KELVA(CHotspotLabel_KELVA *label, TMemProxy_KELVA *proxy, const K_GUID &editor,
                                       int subId, ButtonState state, int channelOffset)
    : QObject(label), m_editor(editor), m_subId(subId), m_state(state), m_proxy(proxy),
      m_proxyGuard(dynamic_cast<QObject *>(proxy)), m_proxyIsObject(!m_proxyGuard.isNull()),
      m_channelOffset(channelOffset)
{
    // Without both a label and a proxy the opener stays unconnected.
    if (proxy && label)
        connect(label, qOverload<ButtonState>(&CHotspotLabel_KELVA::hotspotDoubleClicked), this,
                qOverload<ButtonState>(&EditorOpener_KELVA::openAnEditor));
}

void EditorOpener_KELVA::openAnEditor(ButtonState state)
{
    // A required state of -1 accepts any modifiers; any other value needs an exact match.
    if (m_state != -1 && m_state != state)
        return;
    // A proxy that was a QObject and is gone is not touched.
    if (!m_proxy || (m_proxyIsObject && m_proxyGuard.isNull()))
        return;
    IMemAPI *api = m_proxy->m_memAPI;
    IClientServices *cs = api ? api->MAPI_cs() : nullptr;
    if (!cs)
        return;
    QWidget *window = nullptr;
    if (cs->CS_openEditor(Guid2QUuid(m_editor), m_subId, &window, nullptr, false) != KResult::Ok || !window)
        return;
    // The editor gets the proxy's channel plus the offset: channel 3 with offset 1 gives 4.
    window->setProperty("channel", QVariant(int(m_proxy->m_address.channel) + m_channelOffset));
    window->show();
    window->setFocus(Qt::OtherFocusReason);
}

// The form without arguments uses the modifiers held at the moment of the call.
void EditorOpener_KELVA::openAnEditor() { openAnEditor(NS_Utilities::modifierState()); }
