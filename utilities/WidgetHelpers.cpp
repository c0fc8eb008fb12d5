/*
 * Produces the disabled, grey and focused looks of images by converting them to straight ARGB32
 * and rewriting each pixel through forEachPixel. It also cuts cells out of image sheets and finds
 * images by name. Image look-up shares one mutex-guarded state: the registered folders and a cache
 * of what was found in them, which any change of folders empties. hideShowWidgets builds on
 * createDisabledImage, and the cover child it makes is found again by its object name.
 */
#include "utilities/WidgetHelpers.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPen>
#include <QWidget>

#include <algorithm>

namespace NS_Utilities {

// hideShowWidgets finds its cover child by this object name, so the same value must be used to
// create it and to find it.
const char *const kDisabledCoverName = "1976_disabled_widget_name_1965";

namespace {

// Qt hands images over in several formats; pixels are read and written as
// straight (not premultiplied) ARGB words.
QImage straight(const QPixmap &pixmap)
{
    // The 32-bit format lets forEachPixel treat each scan line as an array of QRgb words.
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

template <class F>
void forEachPixel(QImage &image, F change)
{
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = change(line[x]);
    }
}

// QColor built from a QRgb drops the alpha, so the original pixel's alpha is put back here.
QRgb withAlphaOf(QRgb colour, QRgb pixel)
{
    return qRgba(qRed(colour), qGreen(colour), qBlue(colour), qAlpha(pixel));
}

} // namespace

void createDisabledImage(QWidget *widget, QPixmap *out)
{
    if (!widget || !out)
        return;
    QImage image = straight(widget->grab());
    forEachPixel(image, [](QRgb pixel) {
        int h = 0;
        int s = 0;
        int v = 0;
        QColor(pixel).getHsv(&h, &s, &v);
        // Example: saturation 200 loses int(170) and becomes 30; value 100 gains int(155 × 0.65) =
        // 100 and becomes 200.
        s = std::clamp(s - int(float(s) * 0.85f), 0, 255);
        v = std::clamp(v + int(float(255 - v) * 0.65f), 0, 255);
        return withAlphaOf(QColor::fromHsv(h, s, v).rgb(), pixel);
    });
    *out = QPixmap::fromImage(image);
}

QImage applyGreyTransformation(const QPixmap &pixmap)
{
    QImage image = straight(pixmap);
    forEachPixel(image, [](QRgb pixel) {
        // Example: pure red gives 56 × 255 / 100 = 142. Pure blue gives 28, which the floor lifts
        // to 50, so nothing turns darker than 50.
        const int g = std::max(50, (56 * qRed(pixel) + 33 * qGreen(pixel) + 11 * qBlue(pixel)) / 100);
        return qRgba(g, g, g, qAlpha(pixel));
    });
    return image;
}

QImage applyFocusHilite(const QColor &colour, const QPixmap &pixmap)
{
    // Only the colour's red, green and blue are tested, so a transparent black also takes the
    // frame branch. The painter's default pen draws the outer frame before the pen is changed.
    if (colour.red() == 0 && colour.green() == 0 && colour.blue() == 0) {
        QPixmap copy = pixmap;
        if (!copy.isNull()) {
            QPainter painter(&copy);
            painter.drawRect(0, 0, copy.width() - 1, copy.height() - 1);
            painter.setPen(QPen(QColor(60, 60, 60), 0));
            painter.drawRect(1, 1, copy.width() - 2, copy.height() - 2);
        }
        return copy.toImage();
    }
    const int hue = colour.hsvHue();
    const int saturation = colour.hsvSaturation();
    QImage image = straight(pixmap);
    forEachPixel(image, [&](QRgb pixel) {
        const QColor c(pixel);
        // Example: hue colour saturation 100 with pixel saturation 51 gives 100 + 155 × 51 / 255 =
        // 131; a fully saturated pixel reaches 255, never more.
        const int s = saturation + ((255 - saturation) * c.hsvSaturation()) / 255;
        return withAlphaOf(QColor::fromHsv(hue, s, c.value()).rgb(), pixel);
    });
    return image;
}

void drawPartialPixmap(QPainter &painter, const QPoint &cell, const QPixmap &sheet, const QSize &grid,
                       QPoint *destination)
{
    if (grid.width() < 1 || grid.height() < 1 || cell.y() < 0 || cell.y() >= grid.height() || sheet.width() == 0)
        return;
    // Integer division: a 300×200 sheet in a 3×2 grid has 100×100 cells, so cell (2, 1) is the
    // source rectangle (200, 100, 100, 100); spare edge pixels are never drawn.
    const int w = sheet.width() / grid.width();
    const int h = sheet.height() / grid.height();
    painter.drawPixmap(destination ? *destination : QPoint(0, 0), sheet, QRect(cell.x() * w, cell.y() * h, w, h));
}

namespace {

struct ImageCollections
{
    QMutex mutex;
    QStringList folders; // the last registered first
    // What loadPixmap found in the folders, by name: a page asks for the
    // same knob and button images once per control, and each look-up in the
    // files would ask for the file's details again. Emptied whenever the
    // folders change. Pixmaps are made and released on the GUI thread only.
    QHash<QString, QPixmap> found;
};

ImageCollections &imageCollections()
{
    // Function-local static, so it is built on first use and that first build is thread-safe.
    static ImageCollections collections;
    return collections;
}

} // namespace

void registerImageCollection(const QString &resourceFolder)
{
    ImageCollections &c = imageCollections();
    QMutexLocker lock(&c.mutex);
    // Prepending makes the newest folder searched first; the cache is cleared because an image it
    // now holds may have to win over one cached from an older folder.
    if (!resourceFolder.isEmpty() && !c.folders.contains(resourceFolder)) {
        c.folders.prepend(resourceFolder);
        c.found.clear();
    }
}

void unregisterImageCollection(const QString &resourceFolder)
{
    ImageCollections &c = imageCollections();
    QMutexLocker lock(&c.mutex);
    // removeAll counts the removals, so the cache is only dropped when a folder really left, since
    // cached pixmaps may have come from it.
    if (c.folders.removeAll(resourceFolder) > 0)
        c.found.clear();
}

bool isImageCollectionRegistered(const QString &resourceFolder)
{
    ImageCollections &c = imageCollections();
    QMutexLocker lock(&c.mutex);
    return c.folders.contains(resourceFolder);
}

QPixmap loadPixmap(const QString &name)
{
    if (name.isEmpty())
        return QPixmap();
    QPixmap pixmap(QStringLiteral(":/") + name);
    if (pixmap.isNull()) {
        ImageCollections &c = imageCollections();
        QStringList folders;
        {
            QMutexLocker lock(&c.mutex);
            const auto known = c.found.constFind(name);
            if (known != c.found.constEnd())
                return *known;
            folders = c.folders;
        }
        for (const QString &folder : folders) {
            if (pixmap.load(folder + QLatin1Char('/') + name)) {
                QMutexLocker lock(&c.mutex);
                // Kept only while the folders are still the ones searched.
                if (c.folders == folders)
                    c.found.insert(name, pixmap);
                break;
            }
        }
    }
    // Also reached after every folder missed; neither compiled-in images nor "./images/" hits are
    // cached.
    if (pixmap.isNull())
        pixmap.load(QStringLiteral("./images/") + name);
    return pixmap;
}

void hideShowWidgets(bool hide, QWidget *widget, bool dispose)
{
    if (!widget)
        return;
    // findChild searches all levels below the widget.
    QWidget *cover = widget->findChild<QWidget *>(QLatin1String(kDisabledCoverName));
    if (dispose && cover) {
        delete cover;
        cover = nullptr;
    }
    if (hide && dispose) {
        widget->deleteLater();
        return;
    }
    if (hide) {
        if (!cover) {
            cover = new QWidget(widget);
            cover->setObjectName(QLatin1String(kDisabledCoverName));
        }
        // Shown already (also while the widget itself is not on screen).
        if (!cover->isHidden())
            return;
        QPixmap picture;
        createDisabledImage(widget, &picture);
        // The cover takes the widget's size at this moment; the picture becomes its window brush,
        // and auto-fill makes it paint that brush.
        cover->setGeometry(0, 0, widget->width(), widget->height());
        QPalette palette = cover->palette();
        palette.setBrush(QPalette::Window, QBrush(picture));
        cover->setPalette(palette);
        cover->setAutoFillBackground(true);
        cover->show();
        cover->raise();
        // Only direct children are hidden; their own children go with them.
        for (QWidget *child : widget->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (child != cover)
                child->hide();
        return;
    }
    // Returns before the children loop, so children hidden by an earlier hide stay hidden.
    if (dispose) {
        widget->show();
        return;
    }
    if (cover)
        cover->hide();
    // Every direct child is shown, including any that were hidden before the cover was laid.
    for (QWidget *child : widget->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (child != cover)
            child->show();
}

} // namespace NS_Utilities
