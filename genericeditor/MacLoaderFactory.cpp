// The library's one exported symbol: the factory the host finds with dlsym
// and calls through the platform's plug-in services.
#include "genericeditor/CompIMPInitialise_KELVA.h"
#include "genericeditor/CompIPropertyPage_KELVA.h"
#include "interfaces/IUnknownIID.h"
#include "platform/KCFPlugIn.h"

namespace {

// Thread of the call. A new editor component (count 1, the caller's) for the
// IMPInitialise type, a new property page for the IPropertyPage type; null
// for every other type. The allocator is not used.
void *MyFactoryFunction(void *, KCF::UUIDRef typeId)
{
    if (!typeId)
        return nullptr;
    const K_GUID type = K_GUID::fromBytes(typeId->bytes);
    if (type == IID_IMPInitialise())
        return static_cast<IMPInitialise *>(new CompIMPInitialise_KELVA(nullptr, IID_IUnknown(), false));
    if (type == IID_IPropertyPage())
        return static_cast<IPropertyPage *>(new CompIPropertyPage_KELVA);
    return nullptr;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void *MacLoaderFactory(void *allocator, KCF::UUIDRef typeId)
{
    return MyFactoryFunction(allocator, typeId);
}
