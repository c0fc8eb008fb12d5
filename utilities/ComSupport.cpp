/*
 * Supplies the atomic counter add, heap copies of UTF-16 strings that receivers release with free,
 * and plug-in creation. Creation runs the optional IKInitialise step before the instance is handed
 * out.
 */
#include "utilities/ComSupport.h"

#include "platform/KCFPlugIn.h"
#include "utilities/Utilities.h"

#include <cstdlib>
#include <cstring>
#include <limits>

long InterlockedExchangeAdd(long *target, long amount)
{
    // A sequentially consistent fetch-add on the whole long, returning the value before the add.
    return __atomic_fetch_add(target, amount, __ATOMIC_SEQ_CST);
}

ushort *allocOLEString(const ushort *source, qsizetype count)
{
    // Refuses counts for which count + 1 units would overflow the byte size passed to malloc.
    if (count < 0 || size_t(count) >= std::numeric_limits<size_t>::max() / sizeof(ushort))
        return nullptr;
    ushort *copy = static_cast<ushort *>(std::malloc((size_t(count) + 1) * sizeof(ushort)));
    if (!copy)
        return nullptr;
    // Skipping the copy for 0 means an empty source is never read; the result is then only the
    // terminator.
    if (count > 0)
        std::memcpy(copy, source, size_t(count) * sizeof(ushort));
    copy[count] = 0;
    return copy;
}

ushort *CreateOLEString(const ushort *source)
{
    return allocOLEString(source, NS_Utilities::wideStrLen(source));
}

ushort *CreateOLEString(const QString &text)
{
    return allocOLEString(text.utf16(), text.size());
}

IKUnknown *CreateIUnknown(const K_GUID &typeId, const K_GUID &factoryId)
{
    const KCF::UUID type = KCF::UUIDCreateFromUUIDBytes(typeId.bytes);
    const KCF::UUID factory = KCF::UUIDCreateFromUUIDBytes(factoryId.bytes);
    IKUnknown *instance = static_cast<IKUnknown *>(KCF::PlugInInstanceCreate(nullptr, &factory, &type));
    if (!instance)
        return nullptr;

    void *out = nullptr;
    // A failed query means the instance does not serve IKInitialise, so it is returned as created.
    if (KResult::failed(instance->QueryInterface(IKInitialise::iid, &out)))
        return instance; // needs no initialisation

    IKInitialise *init = static_cast<IKInitialise *>(out);
    // A success that still yields no pointer drops the instance and returns null.
    if (!init) {
        instance->Release();
        return nullptr;
    }
    const bool ok = KResult::succeeded(init->Initialise(factoryId, typeId));
    // The query's reference goes back in either case; otherwise a failed
    // initialisation would keep the instance alive after it was dropped.
    init->Release();
    if (!ok) {
        instance->Release();
        return nullptr;
    }
    return instance;
}
