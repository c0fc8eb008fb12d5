/*
 * Implements the control library's private helpers. It slices sprite sheets into cells, tints
 * colours toward a focus colour, and formats and sorts number texts. It reads and writes a memory
 * proxy's parameter for observer operations, and builds off-screen faces and wheel deltas. The
 * proxy helpers share the proxy's m_silent counter: writeBack does nothing while it is non-zero,
 * and registerSilently raises it around registration so that a writeBack during registration is
 * refused.
 */
#include "WidgetSupport_p.h"

#include "widgets/ControlBinding.h"

#include "interfaces/IGenericEditorPluginInterface.h"
#include "memapi/TParamInfo.h"
#include "utilities/Utilities.h"

#include <QDataStream>
#include <QRegularExpression>
#include <QWheelEvent>

#include <algorithm>

namespace Internal {

QPixmap cellOf(const QPixmap &sheet, int columns, int rows, int column, int row)
{
    if (sheet.isNull() || columns < 1 || rows < 1 || row < 0 || row >= rows || column < 0 || column >= columns)
        return QPixmap();
    // Integer division drops remainder pixels: a 100-pixel-wide sheet with 3 columns gives
    // 33-pixel cells, and its last pixel column is never copied.
    const int w = sheet.width() / columns;
    const int h = sheet.height() / rows;
    return sheet.copy(column * w, row * h, w, h);
}

QColor tintToward(const QColor &colour, const QColor &focus)
{
    const int sf = focus.hsvSaturation();
    // Saturation rises from the focus colour's saturation toward 255 in proportion to the colour's
    // own: a focus of 100 and a colour of 51 give 100 + 155 * 51 / 255 = 131.
    const int s = sf + (255 - sf) * colour.hsvSaturation() / 255;
    return QColor::fromHsv(focus.hsvHue(), s, colour.value());
}

// Exactly one floating-point conversion (and "%%" besides): the number texts
// hand a double, which an integer conversion would misread.
static bool isFloatFormat(const QString &format)
{
    // The pattern allows flags, a width of up to three digits and a precision of up to three
    // digits around one e, f or g conversion, with only "%%" elsewhere.
    static const QRegularExpression pattern(
        QStringLiteral("^(?:[^%]|%%)*%[-+ #0]*[0-9]{0,3}(?:\\.[0-9]{0,3})?[eEfFgG](?:[^%]|%%)*$"));
    return pattern.match(format).hasMatch();
}

QString formatNumber(const QString &format, double value)
{
    // "%d dB" fails the pattern and falls back to "%.1f", so 2.5 reads "2.5" and the unit text is
    // lost.
    const QString f = isFloatFormat(format) ? format : QStringLiteral("%.1f");
    return QString::asprintf(f.toLatin1().constData(), value);
}

QStringList sortedAsNumbers(const QStringList &items)
{
    // Duplicates are kept, and items that are not numbers sort as 0.
    QList<int> numbers;
    for (const QString &item : items)
        numbers.append(item.toInt());
    std::sort(numbers.begin(), numbers.end());
    QStringList texts;
    for (int n : numbers)
        texts.append(QString::number(n));
    return texts;
}

// ---------------------------------------------------------------------------

int operationValue(TMemProxy_KELVA &proxy, const Q_UINT8 *rawData, int operation, bool alternativeDefault)
{
    IMemAPI *api = proxy.m_memAPI;
    const short e = proxy.m_address.element, p = proxy.m_address.param, c = proxy.m_address.channel;
    // The current value is read first, so Copy and any unknown operation return it unchanged.
    int value = api->MAPI_getIndParam(e, p, c, false, nullptr);
    // A null rawData skips both Paste and Copy.
    auto *stream = reinterpret_cast<QDataStream *>(const_cast<Q_UINT8 *>(rawData));
    switch (operation) {
    case ProxyReset:
        value = api->MAPI_getIndParamDefault(e, p, c, false, nullptr);
        break;
    case ProxyPaste:
        if (stream) {
            TParamInfoReader_KELVA record(stream);
            // A pasted record is taken only when the memory reports its parameter identical to
            // this one's; otherwise the current value stays.
            if (record.ok() && api->MAPI_identicalElements(e, p, record.param, nullptr) != 0)
                value = record.value;
        }
        break;
    case ProxyCopy:
        if (stream)
            TParamInfoWriter_KELVA(proxy, value, stream, -1);
        break;
    case ProxyResetAlt:
        if (alternativeDefault) {
            KRESULT error = 0;
            const int alt = api->MAPI_getIndParamDefault(e, p, c, true, &error);
            // A non-zero error from the alternative default falls back to the plain default.
            value = error != 0 ? api->MAPI_getIndParamDefault(e, p, c, false, nullptr) : alt;
        }
        break;
    default:
        break;
    }
    return value;
}

bool handleHereOrPost(TMemProxy_KELVA &proxy)
{
    if (!proxy.memAPIReady() || !proxy.m_memAPI)
        return false;
    if (!NS_Utilities::mainThreadRunning()) {
        MAPI_postObserverEvent(proxy.m_memAPI, &proxy);
        return false;
    }
    return true;
}

bool registerSilently(TMemProxy_KELVA &proxy)
{
    uint32_t key = 0;
    if (!proxy.memAPIReady() || !proxy.m_memAPI
        || !proxy.observerKey(proxy.m_address.param, proxy.m_address.channel, key))
        return false;
    // The increment and decrement bracket the registration, so the counter returns to its earlier
    // value.
    ++proxy.m_silent;
    proxy.m_memAPI->MAPI_registerObserver(&proxy, key, nullptr);
    --proxy.m_silent;
    return true;
}

bool writeBack(TMemProxy_KELVA &proxy, int value)
{
    IMemAPI *api = proxy.m_memAPI;
    if (proxy.m_silent != 0 || !api || !proxy.memAPIReady())
        return false;
    api->MAPI_setIndParam(proxy.m_address.element, proxy.m_address.param, proxy.m_address.channel, value,
                          api->MAPI_dirtyAllFlags(nullptr), IMemAPI::PostMarkDirty);
    return true;
}

QPixmap blankFace(const QWidget &w)
{
    const qreal ratio = w.devicePixelRatio();
    // The pixmap is sized in device pixels: a 40x20 widget at ratio 2 gives 80x40 pixels, which
    // then paint over 40x20 logical units.
    QPixmap face(w.size() * ratio);
    face.setDevicePixelRatio(ratio);
    face.fill(Qt::transparent);
    return face;
}

bool faceMisfits(const QPixmap &face, const QWidget &w)
{
    return face.size() != w.size() * w.devicePixelRatio();
}

int wheelDelta(const QWheelEvent *event)
{
    const QPoint d = event->angleDelta();
    // A vertical delta takes precedence; the horizontal one is used only when the vertical one is
    // zero.
    return d.y() != 0 ? d.y() : d.x();
}

void focusPageAfterWheel(QWidget *w)
{
    if (QWidget *page = rootObjectOfClass<IEditorExtensions>(w))
        page->setFocus(Qt::OtherFocusReason);
}

} // namespace Internal
