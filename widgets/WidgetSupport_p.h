// Helpers private to the control library: image cells, focus tints, number
// texts, the observer entry's thread check, range and operation value, the
// off-screen face, and the wheel. The image looks and the number editor are
// the utilities' own.
#pragma once

#include "interfaces/IMemAPI.h"
#include "memapi/TMemProxy_KELVA.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

class QWheelEvent;
class QWidget;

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

// The items read as whole numbers (0 for one that is none), sorted, and
// written back as number texts: the order of a numeric selector's list.
QStringList sortedAsNumbers(const QStringList &items);

// The value the observer entry shows for an operation: the current value, the
// default (1), the pasted value when the memory takes it (2, rawData a
// QDataStream*), the current value after writing the copy record (3), the
// alternative default or else the default (4, only with alternativeDefault;
// otherwise the current value). The proxy must be ready and bound.
int operationValue(TMemProxy_KELVA &proxy, const Q_UINT8 *rawData, int operation, bool alternativeDefault);

// Whether an observer call may be handled here and now: the proxy is ready
// and bound, and this is the GUI thread. A call that arrives on another
// thread is posted to come back on the GUI thread, and the answer is false.
bool handleHereOrPost(TMemProxy_KELVA &proxy);

// Takes the parameter's range from the memory into control (any control with
// setRange(min, max)), silently: a value the new range clamps is not written
// back. The proxy must be ready and bound.
template <class Control>
void takeRangeSilently(TMemProxy_KELVA &proxy, Control &control)
{
    IMemAPI *api = proxy.m_memAPI;
    const short e = proxy.m_address.element, p = proxy.m_address.param, c = proxy.m_address.channel;
    TMemSilentHelper silent(proxy.m_silent, ProxyChanged);
    control.setRange(api->MAPI_getIndParamMin(e, p, c, nullptr), api->MAPI_getIndParamMax(e, p, c, nullptr));
}

// Registers the proxy as observer of its own address while it is silent;
// false when it is not ready or has no service.
bool registerSilently(TMemProxy_KELVA &proxy);

// Writes a user value to the proxy's parameter when the proxy is ready, bound
// and not silent; true when it wrote.
bool writeBack(TMemProxy_KELVA &proxy, int value);

// A transparent pixmap covering w at its device pixel ratio: the face a
// control draws once and copies on every paint event.
QPixmap blankFace(const QWidget &w);
// Whether a face no longer fits w: resized, or moved to a screen of another
// pixel ratio.
bool faceMisfits(const QPixmap &face, const QWidget &w);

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

// After a wheel turn the focus goes to the page w stands on (if any), so that
// the keys do not go on changing the control the wheel passed over.
void focusPageAfterWheel(QWidget *w);

} // namespace Internal
