// Helpers private to the control library: image cells, focus tints, number
// texts, the value an operation of the observer entry asks for, and the wheel
// remainder. The image looks and the number editor are the utilities' own.
#pragma once

#include "interfaces/IMemAPI.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QString>

class QWheelEvent;
class TMemProxy_KELVA;

namespace Internal {

// Cell (column, row) of sheet as a pixmap of its own (null when outside).
QPixmap cellOf(const QPixmap &sheet, int columns, int rows, int column, int row);
// A colour tinted toward the focus colour: its hue, the saturation
// s_f + (255 - s_f) * s / 255, the colour's own value.
QColor tintToward(const QColor &colour, const QColor &focus);

// value formatted with format, or with "%.1f" when format is not a printf
// format with exactly one number in it (anything else would read arguments
// that are not there).
QString formatNumber(const QString &format, double value);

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
