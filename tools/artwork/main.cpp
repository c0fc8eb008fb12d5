// kelva-artwork COLLECTION OUTPUT-FOLDER
//   Draws the images of one collection into OUTPUT-FOLDER as PNG files and
//   writes OUTPUT-FOLDER/COLLECTION.qrc listing them under the resource
//   prefix "/kelva/COLLECTION". Exit 1 on a bad call, an unknown collection,
//   two images of one name or a file that could not be written.
// kelva-artwork --list
//   Prints the registered collections, one a line.
#include "Artwork.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QSet>
#include <QTextStream>

#include <cstdio>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "kelva-artwork: %s\n", qPrintable(message));
    return 1;
}

// Writes only when the bytes differ, so an unchanged image keeps its time
// stamp and nothing downstream rebuilds for it.
bool writeIfChanged(const QString &path, const QByteArray &bytes, QString *error)
{
    QFile old(path);
    if (old.open(QIODevice::ReadOnly) && old.readAll() == bytes)
        return true;
    old.close();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// The form an image is stored in: without an alpha channel when every pixel
// is opaque. Such a file decodes straight to the screen's opaque format;
// with an alpha channel the reader would look at every pixel and copy the
// whole image to find out what is seen the same either way.
QImage storedForm(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return argb;
    }
    return argb.convertToFormat(QImage::Format_RGB32);
}

} // namespace

int main(int argc, char **argv)
{
    // Drawing needs fonts, not a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() == 2 && args.at(1) == QLatin1String("--list")) {
        for (const QString &name : Artwork::collectionNames())
            std::printf("%s\n", qPrintable(name));
        return 0;
    }
    if (args.size() != 3)
        return fail(QStringLiteral("usage: kelva-artwork COLLECTION OUTPUT-FOLDER | --list"));
    const QString collection = args.at(1);
    if (!Artwork::collectionNames().contains(collection))
        return fail(QStringLiteral("no collection named \"%1\"").arg(collection));
    const QDir out(args.at(2));
    if (!QDir().mkpath(out.absolutePath()))
        return fail(QStringLiteral("%1: cannot create the folder").arg(out.absolutePath()));

    const QList<Artwork::Image> images = Artwork::drawCollection(collection);
    QSet<QString> seen;
    QString qrc;
    QTextStream list(&qrc);
    list << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/kelva/" << collection << "\">\n";
    for (const Artwork::Image &image : images) {
        if (image.name.isEmpty() || image.image.isNull())
            return fail(QStringLiteral("%1: an image without a name or pixels").arg(collection));
        if (seen.contains(image.name))
            return fail(QStringLiteral("%1: two images named \"%2\"").arg(collection, image.name));
        seen.insert(image.name);
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (!storedForm(image.image).save(&buffer, "PNG"))
                return fail(QStringLiteral("%1: \"%2\" could not be encoded").arg(collection, image.name));
        }
        QString error;
        if (!writeIfChanged(out.absoluteFilePath(image.name), png, &error))
            return fail(error);
        list << "  <file alias=\"" << image.name << "\">" << out.absoluteFilePath(image.name) << "</file>\n";
    }
    list << "</qresource>\n</RCC>\n";
    list.flush();
    QString error;
    if (!writeIfChanged(out.absoluteFilePath(collection + QStringLiteral(".qrc")), qrc.toUtf8(), &error))
        return fail(error);
    return 0;
}
