// The library's one exported symbol: the component calls it once per scan.
#include "addons/commondetail/CommonDetailAddOn.h"

extern "C" __attribute__((visibility("default"))) void *kelva_factory()
{
    return static_cast<IGenericEditorPluginInterface *>(new CommonDetailAddOn);
}
