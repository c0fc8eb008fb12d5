/*
 * Builds the drop-down grid of a popup selector and handles choosing from it. groupSizes splits
 * the labels into groups, and the constructor lays each group over whole rows of a fixed column
 * count, with one CPopupLabel_KELVA cell per label; m_grid maps row and column to label index,
 * with -1 for an empty slot. Hover and selection are label indexes shown by switching cell
 * palettes. A click, Space or Enter goes through customClose, which reports the label's position
 * to the owning popup, then closes and schedules deletion of the grid.
 */
#include "CPopupItem_KELVA.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <algorithm>

// --- cells -----------------------------------------------------------------

CPopupLabel_KELVA::CPopupLabel_KELVA(const QString &text, QWidget *grid)
    : QPushButton(text, grid)
{
    // Cells never take focus, so arrow keys and Enter reach the grid's keyPressEvent; a click is
    // forwarded to the grid through customPressed.
    setAutoDefault(false);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, &CPopupLabel_KELVA::customPressed);
    makePalettes();
    m_used = m_normal;
}

// Derives three looks from the current palette: hover swaps in the Highlight pair, and selected
// uses Highlight at half brightness (darker(200)) with BrightText.
void CPopupLabel_KELVA::makePalettes()
{
    m_normal = palette();
    m_hover = m_normal;
    m_hover.setColor(QPalette::Button, m_normal.color(QPalette::Highlight));
    m_hover.setColor(QPalette::ButtonText, m_normal.color(QPalette::HighlightedText));
    m_selected = m_normal;
    m_selected.setColor(QPalette::Button, m_normal.color(QPalette::Highlight).darker(200));
    m_selected.setColor(QPalette::ButtonText, m_normal.color(QPalette::BrightText));
    m_palettesMade = true;
}

bool CPopupLabel_KELVA::event(QEvent *e)
{
    if (e->type() == QEvent::Polish && !m_palettesMade)
        makePalettes();
    // The grid is a window of its own and takes a page's look only once it is
    // polished, after its cells were made: the cells follow, keeping their state.
    if (e->type() == QEvent::PaletteChange && m_palettesMade) {
        // The active look is found by comparing against the old palettes before they are rebuilt.
        // A hovered cell's saved palette becomes the new normal one, so leaving it shows the new
        // look.
        const bool selected = m_used == m_selected;
        const bool hover = m_used == m_hover;
        makePalettes();
        m_used = selected ? m_selected : hover ? m_hover : m_normal;
        if (hover)
            m_saved = m_normal;
        update();
    }
    return QPushButton::event(e);
}

// Saves only one level: a second push without a pop loses the first saved palette, which is why
// setHovered pairs each push with one pop.
void CPopupLabel_KELVA::pushPalette(const QPalette &palette)
{
    m_saved = m_used;
    m_used = palette;
    update();
}

void CPopupLabel_KELVA::popPalette()
{
    m_used = m_saved;
    update();
}

// Unlike pushPalette, this and setSelectedPalette set the look directly and leave the saved
// palette alone.
void CPopupLabel_KELVA::setNormalPalette()
{
    m_used = m_normal;
    update();
}

void CPopupLabel_KELVA::setHoverPalette() { pushPalette(m_hover); }

void CPopupLabel_KELVA::setSelectedPalette()
{
    m_used = m_selected;
    update();
}

// Draws only a filled rectangle and left-aligned text in the active palette's colours, with no
// button bevel, so the palette alone tells normal, hover and selected apart.
void CPopupLabel_KELVA::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_used.color(QPalette::Button));
    p.setPen(m_used.color(QPalette::ButtonText));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}

void CPopupLabel_KELVA::enterEvent(QEnterEvent *e)
{
    // Cells are created with the grid as parent, which is what this cast finds.
    if (auto *grid = qobject_cast<CPopupItem_KELVA *>(parentWidget()))
        grid->setHovered(this);
    QPushButton::enterEvent(e);
}

void CPopupLabel_KELVA::customPressed()
{
    if (auto *grid = qobject_cast<CPopupItem_KELVA *>(parentWidget()))
        grid->customClose(this, true);
}

// --- grid ------------------------------------------------------------------

std::vector<int> CPopupItem_KELVA::groupSizes(const QStringList &labels, bool grouping, int matchCount,
                                              const std::vector<unsigned short> &override)
{
    std::vector<int> sizes;
    const int n = int(labels.size());
    if (n == 0)
        return sizes;
    if (!grouping) {
        sizes.push_back(n);
        return sizes;
    }
    // Prefix grouping compares at least one leading character, even when matchCount is zero or
    // negative.
    const int prefixLength = std::max(1, matchCount);
    int taken = 0;
    for (int i = 0, k = 0; i < n; ++k) {
        // Entry k sets the size of group k, and since taken is not reset, the last entry also
        // applies to every later group: 9 labels with override {3, 2} give 3, 2, 2, 2. An entry of
        // 0 switches to prefix matching.
        if (k < int(override.size()))
            taken = override[size_t(k)];
        int size = 0;
        if (taken > 0) {
            // An override asking for more labels than are left takes the rest.
            size = std::min(taken, n - i);
        } else {
            // A group runs while the following labels start with its first label's prefix: A1, A2,
            // B1 with matchCount 1 give sizes 2 and 1. Every size is at least 1, so the loop ends.
            const QString prefix = labels.at(i).left(prefixLength);
            size = 1;
            while (i + size < n && labels.at(i + size).startsWith(prefix))
                ++size;
        }
        sizes.push_back(size);
        i += size;
    }
    return sizes;
}

CPopupItem_KELVA::CPopupItem_KELVA(CPopup *popup, const QStringList &labels, QWidget *parent)
    : QLabel(parent, Qt::Popup | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint), m_labels(labels),
      m_popup(popup)
{
    setFrameStyle(QFrame::WinPanel | QFrame::Raised);
    setAlignment(Qt::AlignCenter);
    setMouseTracking(true);
    // Qt::Popup closes the grid when the user clicks outside it; deletion on close is off because
    // cancelClose deletes it with deleteLater.
    setAttribute(Qt::WA_DeleteOnClose, false);

    // Without a popup the grid falls back to 12 columns, 37 by 16 pixel cells, grouping by one
    // leading character, margins of 3 and spacing of 1.
    const int columns = popup ? std::max(1, popup->columnsCount()) : 12;
    const QSize cellSize = popup ? popup->labelSize() : QSize(37, 16);
    const std::vector<unsigned short> none;
    const std::vector<int> groups = groupSizes(labels, popup ? popup->grouping() : true,
                                               popup ? popup->groupMatchCnt() : 1,
                                               popup ? popup->getGroupOverride() : none);
    int next = 0;
    for (int size : groups) {
        // Each group starts a new row and is spread evenly over the rows it needs, from column 0:
        // 14 labels in 12 columns make rows of 7 and 7, and 13 make 7 and 6. next counts labels in
        // order, so entries are label indexes.
        int rows = (size + columns - 1) / columns;
        int remaining = size;
        for (; rows > 0; --rows) {
            const int inRow = (remaining + rows - 1) / rows;
            std::vector<int> row(size_t(columns), -1);
            for (int c = 0; c < inRow; ++c)
                row[size_t(c)] = next++;
            remaining -= inRow;
            m_grid.push_back(row);
        }
    }

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(popup ? popup->cellMargin() : 3, popup ? popup->cellMargin() : 3,
                               popup ? popup->cellMargin() : 3, popup ? popup->cellMargin() : 3);
    layout->setSpacing(popup ? popup->cellSpacing() : 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_cells.assign(size_t(labels.size()), nullptr);
    QFont font = popup ? popup->font() : this->font();
    for (int r = 0; r < int(m_grid.size()); ++r) {
        for (int c = 0; c < columns; ++c) {
            const int index = m_grid[size_t(r)][size_t(c)];
            if (index < 0)
                continue;
            auto *cell = new CPopupLabel_KELVA(labels.at(index), this);
            QFont cellFont = cell->font();
            cellFont.setFamily(font.family());
            // A selector whose font is sized in pixels has no point size.
            if (font.pointSizeF() > 0)
                cellFont.setPointSizeF(font.pointSizeF());
            else if (font.pixelSize() > 0)
                cellFont.setPixelSize(font.pixelSize());
            cellFont.setWeight(font.weight());
            cellFont.setItalic(font.italic());
            cell->setFont(cellFont);
            cell->setFixedSize(cellSize);
            layout->addWidget(cell, r, c);
            m_cells[size_t(index)] = cell;
        }
    }
    // The current selection may be -1 or out of range; cell() then returns null and nothing is
    // marked.
    m_selected = popup ? popup->currentSelection() : -1;
    if (CPopupLabel_KELVA *selected = cell(m_selected))
        selected->setSelectedPalette();
}

CPopupItem_KELVA::~CPopupItem_KELVA() = default;

CPopupLabel_KELVA *CPopupItem_KELVA::cell(int displayIndex) const
{
    if (displayIndex < 0 || displayIndex >= int(m_cells.size()))
        return nullptr;
    return m_cells[size_t(displayIndex)];
}

void CPopupItem_KELVA::popup()
{
    // Puts the grid's top-left one pixel above the selector's bottom edge, in global coordinates.
    const QPoint target = m_popup ? m_popup->mapToGlobal(QPoint(0, m_popup->height() - 1)) : pos();
    move(target);
    // Resets every cell to normal or selected and forgets the hover, so a reopened grid shows no
    // leftover hover.
    for (int i = 0; i < int(m_cells.size()); ++i) {
        if (m_cells[size_t(i)]) {
            if (i == m_selected)
                m_cells[size_t(i)]->setSelectedPalette();
            else
                m_cells[size_t(i)]->setNormalPalette();
        }
    }
    m_hovered = -1;
    if (layout()) {
        layout()->activate();
        resize(layout()->minimumSize());
    }
    adjustPositionToRect();
    show();
    // Some platforms place a new window off by its decorations: place it
    // again once it exists.
    if (pos() != target) {
        move(target);
        adjustPositionToRect();
    }
}

void CPopupItem_KELVA::adjustPositionToRect()
{
    // Tries the screen under the grid's centre, then the selector's screen, then the primary one;
    // with no screen the grid stays where it is.
    QScreen *screen = QGuiApplication::screenAt(geometry().center());
    if (!screen)
        screen = m_popup ? m_popup->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The window as placed on the screen, decorations included (a popup
    // has none on most platforms).
    const QRect g = frameGeometry();
    // The true argument requires the frame to lie strictly inside the area, not touching its
    // edges.
    if (area.contains(g, true))
        return;
    int dx = 0, dy = 0;
    if (g.left() < area.left())
        dx = area.left() - g.left();
    if (g.right() > area.right())
        dx = area.right() - g.right();
    if (g.top() < area.top())
        dy = area.top() - g.top();
    if (g.bottom() > area.bottom())
        dy = area.bottom() - g.bottom();
    // This second pass makes the left and top edges win when the window is larger than the area:
    // with area 0..1919 and a frame from -10 to 2100, dx becomes 10, then -181, then 10 again.
    if (g.left() + dx < area.left())
        dx = area.left() - g.left();
    else if (g.left() + dx > area.right())
        dx = area.right() - g.right();
    if (g.top() + dy < area.top())
        dy = area.top() - g.top();
    else if (g.top() + dy > area.bottom())
        dy = area.bottom() - g.bottom();
    if (dx != 0 || dy != 0)
        move(g.topLeft() + QPoint(dx, dy));
}

void CPopupItem_KELVA::setHovered(CPopupLabel_KELVA *entered)
{
    // Widgets that are not cells of this grid are ignored, and re-entering the hovered cell does
    // nothing, so no cell is pushed twice without a pop.
    const auto it = std::find(m_cells.begin(), m_cells.end(), entered);
    if (it == m_cells.end())
        return;
    const int index = int(it - m_cells.begin());
    if (index == m_hovered)
        return;
    // The previous cell gets back the palette it had before hovering, normal or selected.
    if (CPopupLabel_KELVA *previous = cell(m_hovered))
        previous->popPalette();
    m_hovered = index;
    entered->setHoverPalette();
}

void CPopupItem_KELVA::updateSelected(int index)
{
    if (CPopupLabel_KELVA *old = cell(m_selected))
        old->setNormalPalette();
    m_selected = index;
    if (CPopupLabel_KELVA *now = cell(index))
        now->setSelectedPalette();
}

void CPopupItem_KELVA::customClose(CPopupLabel *chosen, bool choose)
{
    // The guard skips closing when setSelectionConfirm has already destroyed the grid.
    QPointer<CPopupItem_KELVA> self(this);
    if (chosen && choose) {
        chosen->setSelectedPalette();
        // The position is found by text, so among duplicate labels the first match is reported.
        const int position = int(m_labels.indexOf(chosen->text()));
        if (m_popup)
            m_popup->setSelectionConfirm(position);
    }
    if (self)
        cancelClose();
}

void CPopupItem_KELVA::cancelClose()
{
    // Does nothing when called from another thread; otherwise closes and deletes the grid once
    // control returns to its event loop.
    if (QThread::currentThread() != thread())
        return;
    close();
    deleteLater();
}

void CPopupItem_KELVA::closeEvent(QCloseEvent *e)
{
    // The button that opened the grid must not stay pressed.
    if (!m_closing && m_popup) {
        // m_closing stops a nested close from sending a second release. The synthetic release at
        // local point (1, 1) has the left button as cause and no button still held, so the
        // selector button does not stay pressed.
        m_closing = true;
        const QPointF at(1, 1);
        QMouseEvent release(QEvent::MouseButtonRelease, at, m_popup->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(m_popup.data(), &release);
        m_closing = false;
    }
    QLabel::closeEvent(e);
}

bool CPopupItem_KELVA::findCell(int index, int &row, int &column) const
{
    for (int r = 0; r < int(m_grid.size()); ++r)
        for (int c = 0; c < int(m_grid[size_t(r)].size()); ++c)
            if (m_grid[size_t(r)][size_t(c)] == index) {
                row = r;
                column = c;
                return true;
            }
    return false;
}

int CPopupItem_KELVA::verticalNeighbour(int index, bool down) const
{
    int row = 0, column = 0;
    if (!findCell(index, row, column) || m_grid.empty())
        return -1;
    const int rows = int(m_grid.size());
    const int columns = int(m_grid[0].size());
    // Walks column by column: down wraps from the last row to the top of the next column, up to
    // the bottom of the previous one, skipping empty slots. With 2 rows of 12, down from row 1,
    // column 3 gives row 0, column 4.
    for (int step = 0; step < rows * columns; ++step) {
        if (down) {
            if (++row >= rows) {
                row = 0;
                column = (column + 1) % columns;
            }
        } else {
            if (--row < 0) {
                row = rows - 1;
                column = (column + columns - 1) % columns;
            }
        }
        const int found = m_grid[size_t(row)][size_t(column)];
        if (found >= 0)
            return found;
    }
    return -1;
}

void CPopupItem_KELVA::keyPressEvent(QKeyEvent *e)
{
    const int count = int(m_cells.size());
    // Keys move from the hovered cell, or from the selected one when nothing is hovered; -1 means
    // neither.
    const int from = m_hovered >= 0 ? m_hovered : m_selected;
    int to = -1;
    switch (e->key()) {
    case Qt::Key_Left:
        if (count > 0)
            to = from < 0 ? count - 1 : (from + count - 1) % count;
        break;
    case Qt::Key_Right:
        if (count > 0)
            to = from < 0 ? 0 : (from + 1) % count;
        break;
    case Qt::Key_Up:
        to = verticalNeighbour(from, false);
        break;
    case Qt::Key_Down:
        to = verticalNeighbour(from, true);
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (CPopupLabel_KELVA *current = cell(from)) {
            // If choosing destroyed the grid, the function returns at once, since nothing below
            // may touch it.
            QPointer<CPopupItem_KELVA> self(this);
            customClose(current, true);
            if (!self)
                return;
        }
        break;
    default:
        break;
    }
    // Navigation keys only move the hover look; the key event is then passed on to QLabel.
    if (CPopupLabel_KELVA *target = cell(to))
        setHovered(target);
    QLabel::keyPressEvent(e);
}
