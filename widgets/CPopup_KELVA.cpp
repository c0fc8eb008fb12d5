/*
 * Implements the selector button that shows one choice out of a list of labels. The labels are
 * kept as a list parsed from a ";"-joined text; in sorted mode m_valueList maps each display index
 * to the value index the label had in the given text. process() turns a stored value into a
 * display index, and setSelection() shows that label, writes value index plus minimum back and
 * announces the change. Pressing the button runs dynamicPopup(), which builds a fresh grid from
 * the current labels. refreshDynamicList() runs before selections and popups so that a label list
 * loaded through a table id is in place first.
 */
#include "CPopup_KELVA.h"

#include "CPopupItem_KELVA.h"
#include "WidgetSupport_p.h"

#include "utilities/Utilities.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

const QSize CPopup_KELVA::smallBorder(6, 4);

namespace {
QStringList splitItems(const QString &text)
{
    return text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}
} // namespace

CPopup_KELVA::CPopup_KELVA(QWidget *parent, const char *)
    : COnOffButton_KELVA(parent, nullptr)
{
    disconnectAutomaticObserver();
    // A selector shows its choice, not an on/off state of its own.
    setCheckable(false);
    connect(this, &QAbstractButton::pressed, this, &CPopup_KELVA::dynamicPopup);
    setFocusPolicy(Qt::NoFocus);
    m_numDefaultKind = 0;
}

CPopup_KELVA::~CPopup_KELVA()
{
    // The grid is a child of this button. If it was already destroyed, the QPointer reads null and
    // the delete does nothing.
    delete m_grid.data();
}

QString CPopup_KELVA::labels() const { return m_labels.join(QLatin1Char(';')); }

CPopupItem_KELVA *CPopup_KELVA::PopupItem() const { return m_grid.data(); }

void CPopup_KELVA::setAlignment(int alignment)
{
    m_alignment = alignment;
    m_faceDirty = true;
    update();
}

void CPopup_KELVA::setFocusColor(const QColor &colour) { COnOffButton_KELVA::setFocusColor(colour); }

void CPopup_KELVA::setEnableFocusRect(bool on)
{
    m_enableFocusRect = on;
    setFocusPolicy(Qt::StrongFocus);
}

// Values below 1 become 1, so 0 or -3 gives one column.
void CPopup_KELVA::setColumnsCount(int columns) { m_columnsCount = std::max(1, columns); }

void CPopup_KELVA::setButtonTextColor(const QColor &colour)
{
    // Skipping an unchanged colour avoids rebuilding the face.
    if (colour == m_buttonTextColor)
        return;
    m_buttonTextColor = colour;
    rebuildFace();
}

void CPopup_KELVA::setLabelSizeToContents(bool on)
{
    m_labelSizeToContents = on;
    recomputeLabelSize();
}

void CPopup_KELVA::recomputeLabelSize()
{
    if (!m_labelSizeToContents)
        return;
    // The union of all bounding rects gives the widest and tallest text. For example, texts 30 and
    // 20 wide, both 14 high, plus smallBorder give 36x18. With no labels the rect stays empty and
    // the size is kept.
    const QFontMetrics fm(font());
    QRect all;
    for (const QString &label : m_labels)
        all = all.united(fm.boundingRect(label));
    if (all.width() > 0 && all.height() > 0)
        m_labelSize = all.size() + smallBorder;
}

void CPopup_KELVA::showLabel(int index)
{
    // With sub images the base class draws image faces, so no text is set.
    if (!showsText())
        return;
    QPushButton::setText(index >= 0 && index < m_labels.size() ? m_labels.at(index) : QString());
    rebuildFace();
}

void CPopup_KELVA::setLabels(const QString &text)
{
    bool changed = false;
    if (!m_sorted) {
        if (text != labels()) {
            m_labels = splitItems(text);
            changed = true;
        }
    } else {
        // Example: "10;2;5" is stored as "2;5;10" with value list [1,2,0], so display 0 ("2")
        // selects the value index 1 it had in the given text.
        const QStringList given = splitItems(text);
        const QStringList sortedTexts = Internal::sortedAsNumbers(given);
        if (sortedTexts.join(QLatin1Char(';')) != labels()) {
            m_labels = sortedTexts;
            auto list = std::make_unique<QList<int>>();
            for (const QString &s : sortedTexts)
                list->append(int(given.indexOf(s)));
            m_valueList = std::move(list);
            changed = true;
        }
    }
    if (!changed)
        return;
    recomputeLabelSize();
    // The current label is shown again only while the button may show it.
    if (showsText() && m_current >= 0 && m_current < m_labels.size() && (isEnabled() || m_greyOnDisable))
        showLabel(m_current);
}

void CPopup_KELVA::setValueLabels(const QStringList &labels, const QList<int> &valueIndexes)
{
    if (labels.size() != valueIndexes.size())
        return;
    m_sorted = false;
    m_labels = labels;
    m_valueList = std::make_unique<QList<int>>(valueIndexes);
    // The shown choice is found again through the new list at the next read.
    m_current = -1;
    recomputeLabelSize();
}

int CPopup_KELVA::valueIndexOf(int displayIndex) const
{
    // Without a list the identity is used, even for negative indexes. With a list, an out-of-range
    // index gives 0, not -1.
    if (!m_valueList)
        return displayIndex;
    if (displayIndex < 0 || displayIndex >= m_valueList->size())
        return 0;
    return m_valueList->at(displayIndex);
}

void CPopup_KELVA::mappingsDelete() { m_valueList.reset(); }

void CPopup_KELVA::refreshDynamicList()
{
    // Receivers may change m_tableId in answer to this signal. A positive id means the list is
    // still to be loaded. After loading, the id is complemented (5 becomes -6), so later calls
    // skip the load until forceDynamicListRecreation() flips it back.
    emit updateTableId(m_tableId);
    if (m_tableId <= 0)
        return;
    // A loaded list is in plain order, so any old mapping is dropped.
    mappingsDelete();
    if (m_memAPI) {
        m_memAPI->MAPI_stringList(m_tableId, &m_labels);
        m_tableId = ~m_tableId;
    }
    emit dynamicListCreated(this);
}

void CPopup_KELVA::process(const Q_UINT8 *rawData, int operation, Q_UINT32)
{
    if (!Internal::handleHereOrPost(*this))
        return;
    setWidgetShowState(this);
    const int v = Internal::operationValue(*this, rawData, operation, false);
    TMemSilentHelper silent(m_silent, operation);
    double value = 0, min = 0, max = 0;
    bool ok = false;
    getInformation(value, min, max, ok);
    // Example: with minimum 10 and stored value 13, the value index is 3. With a value list,
    // indexOf gives the display index, or -1, which setSelection ignores.
    m_valueOffset = int(min);
    int index = int(static_cast<long long>(v) - m_valueOffset);
    if (m_valueList)
        index = int(m_valueList->indexOf(index));
    setSelection(index);
    if (m_grid)
        m_grid->updateSelected(index);
}

void CPopup_KELVA::setSelection(int index)
{
    refreshDynamicList();
    // Because an unchanged index returns here, nothing is written back for a repeated value.
    if (index < 0 || index >= m_labels.size() || index == m_current || !(isEnabled() || m_greyOnDisable))
        return;
    m_current = index;
    showLabel(index);
    // Example: display 0 with list [1,2,0] and minimum 10 writes 11.
    Internal::writeBack(*this, int(static_cast<long long>(valueIndexOf(index)) + m_valueOffset));
    emit selectionChanged(index);
    emit selectionChanged(index, this);
}

void CPopup_KELVA::setSelectionConfirm(int index)
{
    if (index == m_current)
        return;
    if (!m_confirm) {
        setSelection(index);
        return;
    }
    // Unlike valueIndexOf, an index outside the list becomes -1 here, and that stops the change
    // below.
    auto valueIndex = [this](int i) {
        if (!m_valueList)
            return i;
        return (i >= 0 && i < m_valueList->size()) ? m_valueList->at(i) : -1;
    };
    const int oldIndex = valueIndex(m_current);
    const int newIndex = valueIndex(index);
    if (oldIndex == -1 || newIndex == -1)
        return;
    // The confirm action may destroy this popup. The QPointer is checked before any member is
    // touched.
    QPointer<CPopup_KELVA> self(this);
    if (m_confirm->confirmUserAction(this, oldIndex, newIndex) == 0 && self)
        setSelection(index);
}

void CPopup_KELVA::setSelectText(int index) { setSelectText(index, true); }

void CPopup_KELVA::setSelectText(int index, bool useMapping)
{
    if (!isEnabled() && !m_greyOnDisable)
        return;
    // With useMapping the index arrives as a value index and is turned into a display index.
    if (useMapping && m_valueList)
        index = int(m_valueList->indexOf(index));
    m_current = index;
    refreshDynamicList();
    // An invalid index shows label 0 while m_current keeps the invalid value.
    showLabel(m_current >= 0 && m_current < m_labels.size() ? m_current : 0);
}

void CPopup_KELVA::updateErasePixmapBridge()
{
    rebuildFace();
    update();
}

void CPopup_KELVA::forceDynamicListRecreation(int)
{
    cancel();
    // A negative table id is complemented back so the list is loaded again.
    if (m_tableId < 0)
        m_tableId = ~m_tableId;
    refreshDynamicList();
    const int old = m_current;
    // Stepping m_current away from old gets past setSelection's unchanged check, so the choice is
    // shown and written again. If old is -1 it becomes -2, and setSelection(-1) returns early.
    m_current = old - 1;
    setSelection(old);
    rebuildFace();
}

void CPopup_KELVA::removeMenuEntry(int position)
{
    refreshDynamicList();
    if (position < 0 || position >= m_labels.size())
        return;
    // An identity mapping is built before the first removal, so the labels that remain keep their
    // value indexes. Removing 1 of 3 leaves [0,2].
    if (!m_valueList) {
        m_valueList = std::make_unique<QList<int>>();
        for (int i = 0; i < m_labels.size(); ++i)
            m_valueList->append(i);
    }
    // The position must also appear as a value index in the list.
    if (m_valueList->contains(position) && position < m_valueList->size()) {
        m_labels.removeAt(position);
        m_valueList->removeAt(position);
    }
}

void CPopup_KELVA::removeMenuRange(int from, int to)
{
    // Removing from the top down keeps the lower positions valid while entries are removed.
    for (int p = to; p >= from; --p)
        removeMenuEntry(p);
    // The current value is processed again, so the shown choice is mapped through the shortened
    // list.
    process(nullptr, ProxyChanged, 1);
}

void CPopup_KELVA::setGroupOverride(const QString &text)
{
    if (text == m_groupOverride)
        return;
    m_groupSizes.clear();
    // Each item is parsed as an integer; a non-number gives 0.
    for (const QString &item : splitItems(text))
        m_groupSizes.push_back(static_cast<unsigned short>(item.toInt()));
    m_groupOverride = QLatin1String("");
}

bool CPopup_KELVA::cancel()
{
    if (!m_grid)
        return false;
    m_grid->close();
    return true;
}

void CPopup_KELVA::dynamicPopup()
{
    // An open grid is destroyed first, so at most one grid exists at a time.
    delete m_grid.data();
    refreshDynamicList();
    m_grid = new CPopupItem_KELVA(this, m_labels, this);
    m_grid->setSelectedItem(m_current);
    m_grid->popup();
}

void CPopup_KELVA::drawFace(QPainter &p)
{
    if (!showsText()) {
        COnOffButton_KELVA::drawFace(p);
        return;
    }
    QColor fill = palette().color(QPalette::Window);
    QColor ink = m_buttonTextColor;
    // A disabled button that greys out gets grey text. A focused button is tinted toward the focus
    // colour.
    if (!isEnabled() && m_greyOnDisable) {
        ink = QColor(128, 128, 128);
    } else if (focusColor().isValid() && hasFocus()) {
        fill = Internal::tintToward(fill, focusColor());
        ink = Internal::tintToward(ink, focusColor());
    }
    p.fillRect(rect(), fill);
    // A disabled button that does not grey out shows only the fill.
    if (!isEnabled() && !m_greyOnDisable)
        return;
    p.setPen(ink);
    p.drawText(rect(), m_alignment, text());
    if (hasFocus() && m_enableFocusRect) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void CPopup_KELVA::mouseReleaseEvent(QMouseEvent *e)
{
    if (isEnabled())
        emit closePopup();
    COnOffButton_KELVA::mouseReleaseEvent(e);
}

void CPopup_KELVA::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::EnabledChange && showsText()) {
        // Without greyOnDisable, a disabled button's text becomes "---". Otherwise it shows the
        // current label, or the first label when none is current (empty when there are no labels).
        if (!isEnabled() && !m_greyOnDisable)
            QPushButton::setText(QStringLiteral("---"));
        else
            QPushButton::setText(m_current >= 0 && m_current < m_labels.size() ? m_labels.at(m_current)
                                                                                : m_labels.value(0));
    }
    COnOffButton_KELVA::changeEvent(e);
    update();
}
