/*
 * Points the add-on's image collection at its resource folder. A static object registers it when
 * the library loads, and registerCollection registers it again; pixmap looks images up by name.
 */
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
const NS_Utilities::ImageCollectionRegistration g_collection(DialogsImages::folder());
} // namespace
