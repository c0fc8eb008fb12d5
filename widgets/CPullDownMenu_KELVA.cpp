/*
 * Implements a menu that opens under its owner, and the pull-down label that owns one.
 * setMenuItemList() builds one checkable action per item, and in sorted mode keeps two maps
 * between menu ids and value indexes. An action's trigger and process() both lead to
 * changedTheMenu(), which checks the action and calls setCurrentImage(). setCurrentImage() writes
 * value index plus minimum unless silent, resizes, repaints and emits valueChanged. The label
 * draws either the chosen text or one row of an image strip.
 */
#include "CPullDownMenu_KELVA.h"

#include "WidgetSupport_p.h"
#include "utilities/WidgetHelpers.h"

#include "utilities/Utilities.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

CMenuObject_KELVA::CMenuObject_KELVA(QWidget *parent, const char *name)
    : QMenu(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setMouseTracking(true);
}

QAction *CMenuObject_KELVA::actionOf(int id) const
{
    // This is a linear search by stored id, and the first match wins.
    for (QAction *a : actions())
        if (a->data().toInt() == id)
            return a;
    return nullptr;
}

void CMenuObject_KELVA::popup(QWidget *owner)
{
    m_owner = owner;
    if (!owner) {
        show();
        setFocus(Qt::PopupFocusReason);
        return;
    }
    // The height minus 1 makes the menu overlap the owner's bottom row.
    QMenu::popup(owner->mapToGlobal(QPoint(0, owner->height() - 1)));
}

void CMenuObject_KELVA::mouseReleaseEvent(QMouseEvent *e)
{
    // The release of the press that opened the menu lands outside it.
    if (!rect().contains(e->position().toPoint())) {
        // Every release outside the menu's rect is ignored, not only the one from the opening
        // press.
        e->ignore();
        return;
    }
    QMenu::mouseReleaseEvent(e);
}

void CMenuObject_KELVA::hideEvent(QHideEvent *e)
{
    QMenu::hideEvent(e);
    // After hiding, the owner is sent a left-button release at its point (1,1). The buttons are
    // NoButton because none stays held. The QPointer skips this when the owner is gone.
    if (m_owner) {
        const QPointF at(1, 1);
        QMouseEvent release(QEvent::MouseButtonRelease, at, m_owner->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(m_owner.data(), &release);
    }
}

// ---------------------------------------------------------------------------

CPullDownMenu_KELVA::CPullDownMenu_KELVA(QWidget *parent, const char *)
    : QLabel(parent), m_menu(new CMenuObject_KELVA(this, "popup"))
{
    m_menu->hide();
    m_numDefaultKind = 0;
    m_undo = false;
}

CPullDownMenu_KELVA::~CPullDownMenu_KELVA() { detachFromMemory(); }

// These forward to the proxy base and are declared here so the properties and slots can name them.
const QString &CPullDownMenu_KELVA::namedAddress() const { return TMemProxy_KELVA::namedAddress(); }
bool CPullDownMenu_KELVA::isUndoEnable() const { return TMemProxy_KELVA::isUndoEnable(); }
int CPullDownMenu_KELVA::numDefaultKind() const { return TMemProxy_KELVA::numDefaultKind(); }
void CPullDownMenu_KELVA::setNamedAddress(const QString &address) { TMemProxy_KELVA::setNamedAddress(address); }
void CPullDownMenu_KELVA::setUndoEnable(bool on) { TMemProxy_KELVA::setUndoEnable(on); }
void CPullDownMenu_KELVA::setNumDefaultKind(int kinds) { TMemProxy_KELVA::setNumDefaultKind(kinds); }
void CPullDownMenu_KELVA::connectMemAPI() { Internal::registerSilently(*this); }

void CPullDownMenu_KELVA::setCombinedImage(const QPixmap &strip)
{
    m_combinedImage = strip;
    if (isVisible())
        update();
}

void CPullDownMenu_KELVA::setnSubImages(int rows)
{
    // At least one row is kept, so the division in updateDimensions stays valid.
    m_nSubImages = std::max(1, rows);
    updateDimensions();
}

void CPullDownMenu_KELVA::setEnableFocusRect(bool on)
{
    m_enableFocusRect = on;
    setFocusPolicy(Qt::StrongFocus);
    // UniqueConnection keeps repeated calls from connecting twice. The focus comes back when the
    // menu hides, so Space or Return can reopen it.
    connect(m_menu, SIGNAL(aboutToHide()), this, SLOT(setFocus()), Qt::UniqueConnection);
}

void CPullDownMenu_KELVA::setWantCheck(bool on)
{
    m_wantCheck = on;
    updateCheck(m_selectedItem);
}

QString CPullDownMenu_KELVA::padWithZeros(const QString &text)
{
    // Example: " 42 " becomes "0000000042". Texts longer than 10 characters are not cut.
    return text.trimmed().rightJustified(10, QLatin1Char('0'));
}

int CPullDownMenu_KELVA::memapiToMenu(int valueIndex) const
{
    // An unmapped index, and -1, are returned unchanged.
    if (valueIndex != -1 && m_valueToMenu.contains(valueIndex))
        return m_valueToMenu.value(valueIndex);
    return valueIndex;
}

int CPullDownMenu_KELVA::menuToMemapi(int menuId) const
{
    if (menuId != -1 && m_menuToValue.contains(menuId))
        return m_menuToValue.value(menuId);
    return menuId;
}

void CPullDownMenu_KELVA::setMenuItemList(const QString &text)
{
    if (text == menuItemList())
        return;
    m_items = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // If nothing parses, this returns before the old menu and maps are cleared.
    if (m_items.isEmpty())
        return;
    m_menu->clear();
    m_menuToValue.clear();
    m_valueToMenu.clear();
    m_sortedItems.clear();
    if (m_sorted)
        m_sortedItems = Internal::sortedAsNumbers(m_items);
    QList<QPair<int, int>> order; // menu id, value index
    for (int i = 0; i < m_items.size(); ++i) {
        // In sorted mode the id is the item's position in the sorted list. Example: "10;2;5" gives
        // ids 2,0,1, the menu order 2,5,10, and id 0 maps to value index 1.
        const int id = m_sorted ? int(m_sortedItems.indexOf(m_items.at(i))) : i;
        order.append({id, i});
        m_menuToValue.insert(id, i);
        m_valueToMenu.insert(i, id);
    }
    // stable_sort keeps items with equal ids in their given order.
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) {
        // Items whose text is no plain number (id -1) go last.
        if ((a.first < 0) != (b.first < 0))
            return a.first >= 0;
        return a.first < b.first;
    });
    for (const auto &[id, i] : order) {
        QString label = m_items.at(i);
        // Doubling "&" keeps QMenu from taking it as a mnemonic marker.
        label.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction *action = m_menu->addAction(label);
        action->setCheckable(true);
        action->setData(id);
        // A structured binding cannot be captured before C++20: a copy of it is.
        connect(action, &QAction::triggered, this, [this, menuId = id] { changedTheMenu(menuId); });
    }
    if (m_connected && m_memAPI && memAPIReady()) {
        double value = 0, min = 0, max = 0;
        bool ok = false;
        getInformation(value, min, max, ok);
        m_valueOffset = int(min);
        // Example: with minimum 10 and value 12, value index 2 is mapped to its menu id and
        // selected. Without a ready memory connection, menu id 0 is selected instead.
        const int v = int(static_cast<long long>(value) - m_valueOffset);
        if (v >= 0 && v < m_items.size())
            changedTheMenu(memapiToMenu(v));
    } else {
        changedTheMenu(0);
    }
}

void CPullDownMenu_KELVA::updateCheck(int menuId)
{
    for (QAction *a : m_menu->actions())
        a->setChecked(false);
    // All actions are unchecked first, so at most one stays checked, and only while m_wantCheck is
    // set.
    if (m_wantCheck)
        if (QAction *a = m_menu->actionOf(menuId))
            a->setChecked(true);
}

void CPullDownMenu_KELVA::changedTheMenu(int menuId)
{
    m_selectedItem = menuId;
    updateCheck(menuId);
    // A negative id only records the selection and the check.
    if (menuId >= 0)
        setCurrentImage(menuId);
}

void CPullDownMenu_KELVA::setCurrentImage(int menuId)
{
    if (menuId < 0)
        return;
    if (!m_combinedImage.isNull()) {
        // Ids beyond the strip's rows are ignored.
        if (menuId >= m_nSubImages || menuId == m_currentIndex)
            return;
        m_currentIndex = menuId;
    } else {
        // m_currentIndex starts at 0 with nothing selected, so a first selection of id 0 still
        // passes.
        if (menuId == m_currentIndex && m_selectedItem >= 0)
            return;
        m_currentIndex = menuId;
        m_selectedItem = menuId;
    }
    if (m_silent == 0 && m_memAPI && memAPIReady())
        Internal::writeBack(*this, int(static_cast<long long>(m_valueOffset) + menuToMemapi(menuId)));
    updateDimensions();
    update();
    emit valueChanged(m_currentIndex);
}

void CPullDownMenu_KELVA::indexChanged(int menuId)
{
    if (menuId < 0 || menuId >= m_items.size())
        return;
    setCurrentImage(menuId);
    updateCheck(menuId);
}

void CPullDownMenu_KELVA::toggleImage()
{
    // The index wraps around: with 4 rows, index 3 goes to 0.
    setCurrentImage(m_currentIndex + 1 > m_nSubImages - 1 ? 0 : m_currentIndex + 1);
    updateCheck(m_currentIndex);
}

void CPullDownMenu_KELVA::incMenu()
{
    // This clamps to the last row; decMenu clamps to 0.
    setCurrentImage(std::min(m_currentIndex + 1, m_nSubImages - 1));
    updateCheck(m_currentIndex);
}

void CPullDownMenu_KELVA::decMenu()
{
    setCurrentImage(std::max(m_currentIndex - 1, 0));
    updateCheck(m_currentIndex);
}

void CPullDownMenu_KELVA::process(const Q_UINT8 *rawData, int operation, Q_UINT32)
{
    if (!Internal::handleHereOrPost(*this))
        return;
    const int v = Internal::operationValue(*this, rawData, operation, false);
    TMemSilentHelper silent(m_silent, operation);
    // long long keeps the subtraction from overflowing. A value outside the items is ignored.
    const long long index = static_cast<long long>(v) - m_valueOffset;
    if (index < 0 || index >= m_items.size())
        return;
    const int id = memapiToMenu(int(index));
    if (id >= 0 && id < m_items.size())
        changedTheMenu(id);
}

void CPullDownMenu_KELVA::popup() { m_menu->popup(this); }

void CPullDownMenu_KELVA::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        // The menu opens on the press, which is why the menu ignores the release that falls
        // outside it.
        popup();
        return;
    }
    QLabel::mousePressEvent(e);
}

void CPullDownMenu_KELVA::keyPressEvent(QKeyEvent *e)
{
    // Keys open the menu only when the focus rect is enabled, which also gives the label strong
    // focus.
    if (hasFocus() && m_enableFocusRect && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return)) {
        popup();
        return;
    }
    QLabel::keyPressEvent(e);
}

void CPullDownMenu_KELVA::updateDimensions()
{
    if (m_combinedImage.isNull())
        return;
    const int rows = std::max(1, m_nSubImages);
    // Example: a 40x60 strip with 3 rows gives a fixed size of 40x20.
    setFixedSize(m_combinedImage.width(), m_combinedImage.height() / rows);
}

QString CPullDownMenu_KELVA::shownText() const
{
    if (!m_combinedImage.isNull() || m_selectedItem < 0)
        return QString();
    // In sorted mode the selection is a position in the sorted list, so the text is read from it.
    // value() gives empty text when out of range.
    const QStringList &source = m_sorted ? m_sortedItems : m_items;
    return source.value(m_selectedItem);
}

void CPullDownMenu_KELVA::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_combinedImage.isNull()) {
        // Column 0 and row m_currentIndex of a 1-by-rows grid are drawn.
        NS_Utilities::drawPartialPixmap(p, QPoint(0, m_currentIndex), m_combinedImage, QSize(1, std::max(1, m_nSubImages)), nullptr);
    } else if (m_selectedItem >= 0) {
        p.setPen(isEnabled() ? palette().color(QPalette::WindowText) : QColor(128, 128, 128));
        p.drawText(rect(), Qt::AlignCenter, shownText());
    }
    if (hasFocus() && m_enableFocusRect) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}
