// What the control tests share: a memory that records what the controls ask
// of it, image strips with one solid colour per cell (so a grab and one pixel
// tell which cell is shown) and a fixture with the application server.
#pragma once

#include "memapi/FakeMemAPI.h"

#include "appserver/CAppServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os) { *os << '{' << l.join(QStringLiteral(", ")).toStdString() << '}'; }
QT_END_NAMESPACE

// The fake memory, answering display texts with everything it was asked, so
// a test sees which channel, table, value and parameter a control named.
class WidgetMemAPI : public FakeMemAPI
{
public:
    KRESULT MAPI_getDisplayStringForValue(short channel, int kind, QString *text, QPixmap *, int value, int flag,
                                          short element, short param) const override
    {
        if (text)
            *text = QStringLiteral("k%1 c%2 v%3 f%4 e%5 p%6").arg(kind).arg(channel).arg(value).arg(flag).arg(element).arg(param);
        return KResult::Ok;
    }
    int MAPI_getIndFloatParam(int table, float number, int) override
    {
        floatAsked.append(table);
        return int(number * 10);
    }
    KRESULT MAPI_stringList(int listId, QStringList *list) const override
    {
        ++listAsks;
        if (!list || !lists.contains(listId))
            return KResult::NotImplemented;
        *list = lists.value(listId);
        return KResult::Ok;
    }
    void setRange(int e, int p, int c, int lo, int hi)
    {
        m_min.insert(addr(e, p, c), lo);
        m_max.insert(addr(e, p, c), hi);
    }
    void setValueQuietly(int e, int p, int c, int v) { m_values.insert(addr(e, p, c), v); }
    int value(int e, int p, int c) const { return m_values.value(addr(e, p, c), 0); }

    QList<int> floatAsked;
    QHash<int, QStringList> lists;
    mutable int listAsks = 0;
};

// Cell (column, row) of a test strip: every cell its own colour.
inline QRgb cellColour(int column, int row)
{
    return qRgb(30 + 40 * row % 220, 20 + 60 * column % 230, 200 - 10 * row % 180);
}

inline QPixmap solidStrip(int columns, int rows, QSize cell)
{
    QImage image(cell.width() * columns, cell.height() * rows, QImage::Format_ARGB32);
    QPainter p(&image);
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            p.fillRect(c * cell.width(), r * cell.height(), cell.width(), cell.height(), QColor(cellColour(c, r)));
    p.end();
    return QPixmap::fromImage(image);
}

// The row of a one-column strip whose colour is at the point of the widget's
// grab; -1 when no cell has it.
inline int rowAt(QWidget *w, QPoint at, int rows, int column = 0)
{
    const QRgb px = w->grab().toImage().pixel(at) | 0xFF000000u;
    for (int r = 0; r < rows; ++r)
        if (px == (cellColour(column, r) | 0xFF000000u))
            return r;
    return -1;
}

inline QRgb pixelAt(QWidget *w, QPoint at)
{
    return w->grab().toImage().pixel(at);
}

class WidgetTest : public ::testing::Test
{
protected:
    void SetUp() override { m_server = CAppServer::Instance(); }
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents();
        m_server->release();
    }
    // Binds a control (or a tree of them) to server channel 0 of the memory.
    static void bind(WidgetMemAPI &api, QObject *root)
    {
        api.MAPI_assignServer(root, 0);
    }
    static void deliver() { QCoreApplication::sendPostedEvents(); }

    CAppServer *m_server = nullptr;
};
