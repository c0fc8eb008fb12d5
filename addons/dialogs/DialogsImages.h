// The add-on's compiled-in images (":/kelva/dialogs/<name>"): the toolbar
// icons and the about box's pictures, found by name through
// NS_Utilities::loadPixmap while the add-on is loaded.
#pragma once

#include <QPixmap>
#include <QString>

namespace DialogsImages {

// The resource folder of the collection.
QString folder();
// Registers the folder with the image lookup; a second call does nothing.
// Any thread.
void registerCollection();
// An image of the collection (or of any registered one) by name; null when
// none has it. GUI thread.
QPixmap pixmap(const QString &name);

} // namespace DialogsImages
