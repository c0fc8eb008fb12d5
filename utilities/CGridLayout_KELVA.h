// Fills a frame with a grid of equal widgets that a derived class makes one
// by one, row by row or column by column. GUI thread only.
#pragma once

#include "utilities/utilities_global.h"

#include <QObject>
#include <QPoint>

class QFrame;
class QWidget;

namespace NS_Utilities {

class KELVA_UTILITIES_EXPORT CGridLayout_KELVA : public QObject
{
    Q_OBJECT
public:
    explicit CGridLayout_KELVA(QObject *parent = nullptr);

    // A new frame, child of parent at origin, holding count widgets made by
    // createGroupMember (index 1 .. count, factoryArgument passed through),
    // perLine to a row (rowWise) or column, the first at start, neighbours
    // horizontalGap and verticalGap apart. The size of the last widget made
    // sets every step and the frame's size. perLine below 1 counts as 1.
    QFrame *createGroup(QWidget *parent, const QPoint &origin, int factoryArgument, int count, int perLine,
                        int horizontalGap, int verticalGap, bool rowWise, const QPoint &start);
    // The same with the stored group parameters; a null parent means this
    // object's parent when that is a widget.
    QFrame *createGroup(QWidget *parent);

signals:
    // For every index, also when no widget was made for it (null).
    void widgetCreated(QWidget *widget);

protected:
    // Makes the index-th widget (from 1) as a child of frame at *position,
    // which it may change (placing goes on from there); null for none.
    virtual QWidget *createGroupMember(QFrame *frame, QPoint *position, int index, int factoryArgument) = 0;

    // The group parameters of createGroup(parent), for a derived class to set.
    QPoint m_origin;
    int m_factoryArgument = 0;
    int m_count = 0;
    int m_perLine = 1;
    int m_horizontalGap = 0;
    int m_verticalGap = 0;
    bool m_rowWise = true;
    QPoint m_start;
};

} // namespace NS_Utilities
