// Helpers private to the control library: image cells and their disabled and
// focused looks, the in-place number editor, the value an operation of the
// observer entry asks for, and the wheel remainder.
#pragma once

#include "interfaces/IMemAPI.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QString>

class QLineEdit;
class QWheelEvent;
class QPainter;
class QWidget;
class TMemProxy_KELVA;

namespace Internal {

// Draws cell (column, row) of sheet cut into grid.width() columns by
// grid.height() rows at destination (top left when null); nothing for a row
// outside the grid, a null sheet or an empty grid.
void drawPartialPixmap(QPainter &painter, const QPoint &cell, const QPixmap &sheet, const QSize &grid,
                       const QPoint *destination = nullptr);
// Cell (column, row) of sheet as a pixmap of its own (null when outside).
QPixmap cellOf(const QPixmap &sheet, int columns, int rows, int column, int row);
// The disabled look: every pixel grey (56 r + 33 g + 11 b) / 100, at least 50;
// each pixel keeps its alpha.
QImage applyGreyTransformation(const QPixmap &pixmap);
// The keyboard-focus look: every pixel takes the colour's hue and a saturation
// raised toward 255 by the colour's, keeping its value and alpha; pure black
// draws a frame instead.
QImage applyFocusHilite(const QColor &colour, const QPixmap &pixmap);
// A colour tinted toward the focus colour: its hue, the saturation
// s_f + (255 - s_f) * s / 255, the colour's own value.
QColor tintToward(const QColor &colour, const QColor &focus);

// A printf format with exactly one floating-point conversion and no other
// (literal %% allowed), as the number texts need; anything else would read
// arguments that are not there.
bool isSafeNumberFormat(const QString &format);
// value formatted with format, or with "%.1f" when format is not safe.
QString formatNumber(const QString &format, double value);

// The in-place number editor laid over a value display: one borderless line
// edit per parent widget, made on first use. Return proposes the number,
// leaving the field drops it.
class NumEdit : public QObject
{
    Q_OBJECT
public:
    explicit NumEdit(QWidget *parent);

    // The parent's edit field, made on first use.
    QLineEdit *editBox();
    // Opens the field on text cut before its first letter and reformatted
    // (unless it holds the euro sign).
    void doEdit(const QString &text, const QString &format);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void numberProposed(double);

public slots:
    void acceptInput();
    void abortInput();
};

// The value the observer entry shows for an operation: the current value, the
// default (1), the pasted value when the memory takes it (2, rawData a
// QDataStream*), the current value after writing the copy record (3), the
// alternative default or else the default (4, only with alternativeDefault;
// otherwise the current value). The proxy must be ready and bound.
int operationValue(TMemProxy_KELVA &proxy, const Q_UINT8 *rawData, int operation, bool alternativeDefault);

// Registers the proxy as observer of its own address while it is silent;
// false when it is not ready or has no service.
bool registerSilently(TMemProxy_KELVA &proxy);

// Writes a user value to the proxy's parameter when the proxy is ready, bound
// and not silent; true when it wrote.
bool writeBack(TMemProxy_KELVA &proxy, int value);

// Whole wheel notches from high-resolution deltas: keeps what is left over
// instead of dropping deltas smaller than a notch.
class WheelRemainder
{
public:
    // Adds delta (eighths of a degree, 120 a notch); the whole notches now due.
    int notches(int delta)
    {
        m_rest += delta;
        const int whole = m_rest / 120;
        m_rest -= whole * 120;
        return whole;
    }
    void reset() { m_rest = 0; }

private:
    int m_rest = 0;
};

// The vertical delta of a wheel, the horizontal one for a sideways wheel.
int wheelDelta(const QWheelEvent *event);

} // namespace Internal
