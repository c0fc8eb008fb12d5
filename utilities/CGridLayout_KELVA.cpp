/*
 * Lays out widgets that a derived class's createGroupMember makes one at a time, inside a
 * borderless frame. A shared position moves along a line and starts a new line every perLine
 * indices. The overload without group arguments fills them in from stored members and calls the
 * full one. The frame's size comes from the first full line's far edge and from the final position
 * plus the last widget's size.
 */
#include "utilities/CGridLayout_KELVA.h"

#include <QFrame>
#include <QWidget>

namespace NS_Utilities {

CGridLayout_KELVA::CGridLayout_KELVA(QObject *parent)
    : QObject(parent)
{
}

QFrame *CGridLayout_KELVA::createGroup(QWidget *parent, const QPoint &origin, int factoryArgument, int count,
                                       int perLine, int horizontalGap, int verticalGap, bool rowWise,
                                       const QPoint &start)
{
    // A line of no widgets would never fill.
    perLine = std::max(perLine, 1);
    auto *frame = new QFrame(parent);
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFrameShadow(QFrame::Plain);
    frame->setLineWidth(0);

    QPoint position = start;
    int lastWidth = -1;
    int lastHeight = -1;
    int firstLineExtent = -1;
    // Indices run from 1 to count, so index % perLine is 0 at the end of each line. A null widget
    // still counts towards that, but it does not move the position.
    for (int index = 1; index <= count; ++index) {
        QWidget *widget = createGroupMember(frame, &position, index, factoryArgument);
        emit widgetCreated(widget);
        if (!widget)
            continue;
        lastWidth = widget->width();
        lastHeight = widget->height();
        if (index % perLine != 0) {
            if (rowWise)
                position.rx() += lastWidth + horizontalGap;
            else
                position.ry() += lastHeight + verticalGap;
            continue;
        }
        if (firstLineExtent == -1)
            firstLineExtent = rowWise ? position.x() + lastWidth : position.y() + lastHeight;
        // When the last widget ends a full line, no new line is begun, so the frame gains no empty
        // line below or beside it.
        if (index == count)
            continue;
        if (rowWise) {
            position.ry() += lastHeight + verticalGap;
            position.setX(start.x());
        } else {
            position.setY(start.y());
            position.rx() += lastWidth + horizontalGap;
        }
    }
    // Example: rowWise, perLine 3, count 5, 10x20 widgets, gaps 2 and 4, start (0,0). The third
    // widget ends the line at x 34, and the fifth sits at (12,24), so the frame is 34 wide and 24
    // + 20 = 44 high.
    const int extent = firstLineExtent != -1 ? firstLineExtent
                                             : (rowWise ? position.x() + lastWidth : position.y() + lastHeight);
    const int width = rowWise ? extent : position.x() + lastWidth;
    const int height = rowWise ? position.y() + lastHeight : extent;
    frame->setGeometry(origin.x(), origin.y(), width, height);
    return frame;
}

QFrame *CGridLayout_KELVA::createGroup(QWidget *parent)
{
    // Without a parent, the frame goes under this object's parent, or under no widget when that
    // parent is not one.
    if (!parent)
        parent = qobject_cast<QWidget *>(this->parent());
    return createGroup(parent, m_origin, m_factoryArgument, m_count, m_perLine, m_horizontalGap, m_verticalGap,
                       m_rowWise, m_start);
}

} // namespace NS_Utilities
