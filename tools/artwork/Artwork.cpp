#include "Artwork.h"

#include <QMap>

namespace Artwork {

namespace {

// Built on first use: the registrars are static objects of other
// translation units, constructed in no fixed order.
QMap<QString, QList<DrawCollection>> &registry()
{
    static QMap<QString, QList<DrawCollection>> collections;
    return collections;
}

} // namespace

Registrar::Registrar(const char *collection, DrawCollection draw)
{
    registry()[QString::fromLatin1(collection)].append(draw);
}

QStringList collectionNames()
{
    return registry().keys();
}

QList<Image> drawCollection(const QString &collection)
{
    QList<Image> images;
    const auto it = registry().constFind(collection);
    if (it == registry().constEnd())
        return images;
    for (DrawCollection draw : it.value())
        images += draw();
    return images;
}

} // namespace Artwork
