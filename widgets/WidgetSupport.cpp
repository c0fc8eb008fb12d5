#include "WidgetSupport_p.h"

#include "memapi/TMemProxy_KELVA.h"
#include "memapi/TParamInfo.h"

#include <QDataStream>
#include <QDoubleValidator>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QWheelEvent>
#include <QWidget>

namespace Internal {

void drawPartialPixmap(QPainter &painter, const QPoint &cell, const QPixmap &sheet, const QSize &grid,
                       const QPoint *destination)
{
    if (sheet.isNull() || grid.width() < 1 || grid.height() < 1 || cell.y() < 0 || cell.y() >= grid.height())
        return;
    const int w = sheet.width() / grid.width();
    const int h = sheet.height() / grid.height();
    painter.drawPixmap(destination ? *destination : QPoint(0, 0), sheet, QRect(cell.x() * w, cell.y() * h, w, h));
}

QPixmap cellOf(const QPixmap &sheet, int columns, int rows, int column, int row)
{
    if (sheet.isNull() || columns < 1 || rows < 1 || row < 0 || row >= rows || column < 0 || column >= columns)
        return QPixmap();
    const int w = sheet.width() / columns;
    const int h = sheet.height() / rows;
    return sheet.copy(column * w, row * h, w, h);
}

QImage applyGreyTransformation(const QPixmap &pixmap)
{
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            int g = (56 * qRed(line[x]) + 33 * qGreen(line[x]) + 11 * qBlue(line[x])) / 100;
            if (g < 50)
                g = 50;
            // Transparent surroundings of a round control stay transparent.
            line[x] = qRgba(g, g, g, qAlpha(line[x]));
        }
    }
    return image;
}

QImage applyFocusHilite(const QColor &colour, const QPixmap &pixmap)
{
    if (colour.red() == 0 && colour.green() == 0 && colour.blue() == 0) {
        QPixmap copy = pixmap;
        if (!copy.isNull()) {
            QPainter p(&copy);
            p.drawRect(0, 0, copy.width() - 1, copy.height() - 1);
            p.setPen(QPen(QColor(60, 60, 60), 0));
            p.drawRect(1, 1, copy.width() - 2, copy.height() - 2);
        }
        return copy.toImage();
    }
    const int cH = colour.hsvHue();
    const int cS = colour.hsvSaturation();
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgb(line[x] | 0xFF000000u);
            const int s = cS + ((255 - cS) * c.hsvSaturation()) / 255;
            const QRgb tinted = QColor::fromHsv(cH, s, c.value()).rgb();
            line[x] = qRgba(qRed(tinted), qGreen(tinted), qBlue(tinted), qAlpha(line[x]));
        }
    }
    return image;
}

QColor tintToward(const QColor &colour, const QColor &focus)
{
    const int sf = focus.hsvSaturation();
    const int s = sf + (255 - sf) * colour.hsvSaturation() / 255;
    return QColor::fromHsv(focus.hsvHue(), s, colour.value());
}

bool isSafeNumberFormat(const QString &format)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(?:[^%]|%%)*%[-+ #0]*[0-9]{0,3}(?:\\.[0-9]{0,3})?[eEfFgG](?:[^%]|%%)*$"));
    return pattern.match(format).hasMatch();
}

QString formatNumber(const QString &format, double value)
{
    const QString f = isSafeNumberFormat(format) ? format : QStringLiteral("%.1f");
    return QString::asprintf(f.toLatin1().constData(), value);
}

// ---------------------------------------------------------------------------

static const char kEditName[] = "private.quorvel/fw/dynamic_edit_control";

NumEdit::NumEdit(QWidget *parent) : QObject(parent) {}

QLineEdit *NumEdit::editBox()
{
    auto *parent = qobject_cast<QWidget *>(this->parent());
    if (!parent)
        return nullptr;
    if (auto *box = parent->findChild<QLineEdit *>(QLatin1String(kEditName)))
        return box;
    auto *box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(kEditName));
    box->installEventFilter(this);
    connect(box, &QLineEdit::returnPressed, this, &NumEdit::acceptInput);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Text, parent->palette().color(QPalette::WindowText));
    pal.setColor(QPalette::Base, parent->palette().color(QPalette::Window));
    box->setPalette(pal);
    box->setFrame(false);
    box->setMaxLength(5);
    box->setGeometry(parent->rect());
    box->setFocusPolicy(Qt::ClickFocus);
    box->setAlignment(Qt::AlignCenter);
    auto *validator = new QDoubleValidator(-99999.9, 99999.9, 5, this);
    validator->setNotation(QDoubleValidator::StandardNotation);
    box->setValidator(validator);
    box->hide();
    return box;
}

void NumEdit::doEdit(const QString &text, const QString &format)
{
    QLineEdit *box = editBox();
    if (!box)
        return;
    QString cut = text;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i).isLetter()) {
            cut = text.left(i);
            break;
        }
    }
    if (!cut.contains(QChar(0x20AC)))
        cut = formatNumber(format, cut.trimmed().toDouble());
    box->setGeometry(box->parentWidget()->rect());
    box->setText(cut);
    box->selectAll();
    box->show();
    box->setFocus(Qt::OtherFocusReason);
}

bool NumEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && watched->objectName() == QLatin1String(kEditName)) {
        auto *box = qobject_cast<QLineEdit *>(watched);
        if (box && box->isVisible())
            abortInput();
    }
    return QObject::eventFilter(watched, event);
}

void NumEdit::acceptInput()
{
    QLineEdit *box = editBox();
    if (!box)
        return;
    const double number = box->text().trimmed().toDouble();
    box->hide();
    emit numberProposed(number);
}

void NumEdit::abortInput()
{
    auto *parent = qobject_cast<QWidget *>(this->parent());
    if (!parent)
        return;
    if (auto *box = parent->findChild<QLineEdit *>(QLatin1String(kEditName)))
        box->hide();
    parent->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------

int operationValue(TMemProxy_KELVA &proxy, const Q_UINT8 *rawData, int operation, bool alternativeDefault)
{
    IMemAPI *api = proxy.m_memAPI;
    const short e = proxy.m_address.element, p = proxy.m_address.param, c = proxy.m_address.channel;
    int value = api->MAPI_getIndParam(e, p, c, false, nullptr);
    auto *stream = reinterpret_cast<QDataStream *>(const_cast<Q_UINT8 *>(rawData));
    switch (operation) {
    case ProxyReset:
        value = api->MAPI_getIndParamDefault(e, p, c, false, nullptr);
        break;
    case ProxyPaste:
        if (stream) {
            TParamInfoReader_KELVA record(stream);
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
            value = error != 0 ? api->MAPI_getIndParamDefault(e, p, c, false, nullptr) : alt;
        }
        break;
    default:
        break;
    }
    return value;
}

bool registerSilently(TMemProxy_KELVA &proxy)
{
    uint32_t key = 0;
    if (!proxy.memAPIReady() || !proxy.m_memAPI
        || !proxy.observerKey(proxy.m_address.param, proxy.m_address.channel, key))
        return false;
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

int wheelDelta(const QWheelEvent *event)
{
    const QPoint d = event->angleDelta();
    return d.y() != 0 ? d.y() : d.x();
}

} // namespace Internal
