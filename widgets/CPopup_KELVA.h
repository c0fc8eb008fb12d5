// The selector for parameters that take one of a list of named values: the
// button shows the current choice (as text, or as the on/off faces of its
// base); pressing it opens a grid of all choices. Choices are one text
// separated by ";"; in numeric mode they are sorted as numbers and mapped
// back to the positions they were given in.
#pragma once

#include "widgets/COnOffButton_KELVA.h"
#include "widgets/widgets_global.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QStringList>

#include <memory>
#include <vector>

class CPopup_KELVA;
class CPopupItem_KELVA;
// The names the signature texts use ("selectionChanged(int,CPopup*)").
typedef CPopup_KELVA CPopup;

namespace NS_Utilities {
// Asked before a user's choice is applied.
class IConfirmUserAction
{
public:
    // 0 lets the change from the old to the new value index happen.
    virtual int confirmUserAction(CPopup *popup, int oldValueIndex, int newValueIndex) = 0;

protected:
    ~IConfirmUserAction() = default;
};
} // namespace NS_Utilities

class KELVA_WIDGETS_EXPORT CPopup_KELVA : public COnOffButton_KELVA
{
    Q_OBJECT
    Q_PROPERTY(QString labels READ labels WRITE setLabels)
    Q_PROPERTY(int columnsCount READ columnsCount WRITE setColumnsCount)
    Q_PROPERTY(QSize labelSize READ labelSize WRITE setLabelSize)
    Q_PROPERTY(int cellMargin READ cellMargin WRITE setCellMargin)
    Q_PROPERTY(int cellSpacing READ cellSpacing WRITE setCellSpacing)
    Q_PROPERTY(int tableId READ tableId WRITE setTableId)
    Q_PROPERTY(QColor buttonTextColor READ buttonTextColor WRITE setButtonTextColor)
    Q_PROPERTY(bool grouping READ grouping WRITE setGrouping)
    Q_PROPERTY(bool labelSizeToContents READ labelSizeToContents WRITE setLabelSizeToContents)
    Q_PROPERTY(QString groupOverride READ groupOverride WRITE setGroupOverride)
    Q_PROPERTY(int groupMatchCnt READ groupMatchCnt WRITE setgroupMatchCnt)
    Q_PROPERTY(QColor focusColor READ focusColor WRITE setFocusColor)
    Q_PROPERTY(int alignment READ alignment WRITE setAlignment)
    Q_PROPERTY(bool enableFocusRect READ focusRectEnabled WRITE setEnableFocusRect)
    Q_PROPERTY(bool greyOnDisable READ isGreyOnDisable WRITE setGreyOnDisable)
public:
    // Added to the text size when the cell size follows the texts.
    static const QSize smallBorder;

    // The name is not used: the popup has no object name.
    explicit CPopup_KELVA(QWidget *parent = nullptr, const char *name = nullptr);
    ~CPopup_KELVA() override;

    QString labels() const;
    QStringList labelList() const { return m_labels; }
    int columnsCount() const { return m_columnsCount; }
    QSize labelSize() const { return m_labelSize; }
    int cellMargin() const { return m_cellMargin; }
    int cellSpacing() const { return m_cellSpacing; }
    int tableId() const { return m_tableId; }
    QColor buttonTextColor() const { return m_buttonTextColor; }
    bool grouping() const { return m_grouping; }
    bool labelSizeToContents() const { return m_labelSizeToContents; }
    QString groupOverride() const { return m_groupOverride; }
    int groupMatchCnt() const { return m_groupMatchCnt; }
    int alignment() const { return m_alignment; }
    bool focusRectEnabled() const { return m_enableFocusRect; }
    bool isGreyOnDisable() const { return m_greyOnDisable; }

    int currentSelection() const { return m_current; }
    void setSorted(bool on) { m_sorted = on; }
    bool sorted() const { return m_sorted; }
    void setUserConfirmAction(NS_Utilities::IConfirmUserAction *action) { m_confirm = action; }
    // The group sizes parsed from the last group override.
    const std::vector<unsigned short> &getGroupOverride() const { return m_groupSizes; }
    // The open grid, or null.
    CPopupItem_KELVA *PopupItem() const;
    // Closes an open grid; true if there was one.
    bool cancel();
    void removeMenuEntry(int position);
    void removeMenuRange(int from, int to);
    void mappingsDelete();
    // Display index to value index (the identity without a value list).
    const QList<int> *valueList() const { return m_valueList.get(); }
    int valueIndexOf(int displayIndex) const;
    void setRefCon(unsigned int refCon) { m_refCon = refCon; }
    unsigned int refCon() const { return m_refCon; }

public slots:
    void process(const Q_UINT8 *rawData, int operation, Q_UINT32 extra) override;
    void setAlignment(int alignment);
    void setFocusColor(const QColor &colour);
    void setLabels(const QString &text);
    // Choices that stand for other values than their positions: label i
    // selects value index valueIndexes[i] (its value minus the minimum).
    // Sorting is turned off. Lists of unequal length change nothing.
    void setValueLabels(const QStringList &labels, const QList<int> &valueIndexes);
    void setColumnsCount(int columns);
    void setLabelSize(const QSize &size) { m_labelSize = size; }
    void setCellMargin(int margin) { m_cellMargin = margin; }
    void setCellSpacing(int spacing) { m_cellSpacing = spacing; }
    // A new choice (display index): shown, written unless silent, announced.
    void setSelection(int index);
    // The user's choice, put to the confirm action first when there is one.
    void setSelectionConfirm(int index);
    void setSelectText(int index);
    // Only shows a choice: nothing written, nothing announced.
    void setSelectText(int index, bool useMapping);
    void updateErasePixmapBridge();
    void setTableId(int id) { m_tableId = id; }
    void setButtonTextColor(const QColor &colour);
    void setGrouping(bool on) { m_grouping = on; }
    void setLabelSizeToContents(bool on);
    void setGroupOverride(const QString &text);
    void setgroupMatchCnt(int count) { m_groupMatchCnt = count; }
    void dynamicPopup();
    void forceDynamicListRecreation(int);
    void setEnableFocusRect(bool on);
    void setGreyOnDisable(bool on) { m_greyOnDisable = on; }

signals:
    void selectionChanged(int);
    void selectionChanged(int, CPopup *);
    void updateTableId(int);
    void closePopup();
    void dynamicListCreated(CPopup *);

protected:
    void drawFace(QPainter &painter) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    bool showsText() const { return nSubImages() == 0; }
    void refreshDynamicList();
    void recomputeLabelSize();
    void showLabel(int index);

    QPointer<CPopupItem_KELVA> m_grid;
    QStringList m_labels;
    QColor m_buttonTextColor = QColor(165, 207, 211);
    std::unique_ptr<QList<int>> m_valueList;
    int m_columnsCount = 12;
    QSize m_labelSize = QSize(37, 16);
    int m_cellMargin = 3;
    int m_cellSpacing = 1;
    int m_tableId = 0;
    int m_current = -1;
    unsigned int m_refCon = 0;
    bool m_enableFocusRect = false;
    NS_Utilities::IConfirmUserAction *m_confirm = nullptr;
    int m_alignment = Qt::AlignCenter;
    int m_valueOffset = 0;
    bool m_grouping = true;
    bool m_labelSizeToContents = false;
    int m_groupMatchCnt = 1;
    QString m_groupOverride;
    std::vector<unsigned short> m_groupSizes;
    bool m_greyOnDisable = false;
    bool m_sorted = false;
};
