// The grid of choices a popup selector opens: one cell button per label,
// related labels grouped into blocks of rows, kept on the screen, the hovered
// and the selected cell highlighted, the chosen cell reported to the popup.
#pragma once

#include "widgets/CPopup_KELVA.h"
#include "widgets/widgets_global.h"

#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

#include <vector>

class CPopupLabel_KELVA;
typedef CPopupLabel_KELVA CPopupLabel;
typedef CPopupItem_KELVA CPopupItem;

class KELVA_WIDGETS_EXPORT CPopupLabel_KELVA : public QPushButton
{
    Q_OBJECT
public:
    CPopupLabel_KELVA(const QString &text, QWidget *grid);

    QSize sizeHint() const override { return maximumSize(); }
    void pushPalette(const QPalette &palette);
    void popPalette();
    void setNormalPalette();
    void setHoverPalette();
    void setSelectedPalette();
    // The colours the cell paints with now.
    const QPalette &usedPalette() const { return m_used; }

signals:
    // Declared for users of the library; never emitted.
    void customClose(CPopupLabel *);

public slots:
    void customPressed();

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void enterEvent(QEnterEvent *e) override;

private:
    void makePalettes();

    QPalette m_normal, m_hover, m_selected;
    QPalette m_used, m_saved;
    bool m_palettesMade = false;
};

class KELVA_WIDGETS_EXPORT CPopupItem_KELVA : public QLabel
{
    Q_OBJECT
public:
    CPopupItem_KELVA(CPopup *popup, const QStringList &labels, QWidget *parent);
    ~CPopupItem_KELVA() override;

    // The sizes of consecutive groups of labels.
    static std::vector<int> groupSizes(const QStringList &labels, bool grouping, int matchCount,
                                       const std::vector<unsigned short> &override);

    // Rows of display indexes (-1: empty cell).
    const std::vector<std::vector<int>> &grid() const { return m_grid; }
    CPopupLabel_KELVA *cell(int displayIndex) const;
    int selectedItem() const { return m_selected; }
    int hoveredItem() const { return m_hovered; }
    // A cell the mouse entered.
    void setHovered(CPopupLabel_KELVA *cell);

public slots:
    // Places the grid under the popup button, keeps it on the screen, shows it.
    void popup();
    void customClose(CPopupLabel *cell, bool choose);
    void cancelClose();
    void adjustPositionToRect();
    void setPopupParent(CPopup *popup) { m_popup = popup; }
    CPopup *getPopupParent() const { return m_popup.data(); }
    void setSelectedItem(int index) { m_selected = index; }
    void updateSelected(int index);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    bool findCell(int index, int &row, int &column) const;
    int verticalNeighbour(int index, bool down) const;

    QStringList m_labels;
    QPointer<CPopup> m_popup;
    std::vector<std::vector<int>> m_grid;
    std::vector<CPopupLabel_KELVA *> m_cells; // by display index; children
    int m_selected = -1;
    int m_hovered = -1;
    bool m_closing = false;
};
