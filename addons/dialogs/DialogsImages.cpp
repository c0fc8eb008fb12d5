#include "addons/dialogs/DialogsImages.h"

#include "utilities/WidgetHelpers.h"

namespace DialogsImages {

QString folder()
{
    return QStringLiteral(":/kelva/dialogs");
}

void registerCollection()
{
    NS_Utilities::registerImageCollection(folder());
}

QPixmap pixmap(const QString &name)
{
    return NS_Utilities::loadPixmap(name);
}

} // namespace DialogsImages

namespace {

// The collection is there from the moment the library is loaded until it is
// unloaded, so another add-on may show these images while this one is loaded.
struct CollectionLifetime
{
    CollectionLifetime() { DialogsImages::registerCollection(); }
    ~CollectionLifetime() { NS_Utilities::unregisterImageCollection(DialogsImages::folder()); }
};
const CollectionLifetime g_collection;

} // namespace
