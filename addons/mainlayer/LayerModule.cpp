// The library's one exported symbol: the component calls it once when it
// finds the library among the add-ons.
#include "LayerAddOn.h"

extern "C" __attribute__((visibility("default"))) void *kelva_factory()
{
    return static_cast<IGenericEditorPluginInterface *>(new LayerAddOn);
}
