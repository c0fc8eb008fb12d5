// The image generator's registry. Every image an add-on shows is drawn by
// code in this folder: one source file per image collection, each holding
// one static Registrar that names its collection and the function drawing
// it. The generator (main.cpp) writes a collection's images as PNG files
// plus the resource list that compiles them into the add-on.
//
// Drawing must be deterministic: no time, no randomness without a fixed
// seed, only the DejaVu fonts (ArtLook::font), so a rebuild gives the same
// bytes on every machine.
#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace Artwork {

// One image, drawn at its final size; a control's several states are frames
// of equal height stacked from the top.
struct Image
{
    QString name;
    QImage image;
};

using DrawCollection = QList<Image> (*)();

// One static instance per collection source file. Several registrars may
// name the same collection: their images are joined in registration order.
struct Registrar
{
    Registrar(const char *collection, DrawCollection draw);
};

// The registered collections' names, sorted.
QStringList collectionNames();

// Every image of a collection (all its draw functions); empty for an
// unknown name.
QList<Image> drawCollection(const QString &collection);

} // namespace Artwork
