/*
 * Finds a host object's connection point through its container and advises or unadvises a sink on
 * it, optionally rebalancing the sink's reference count. Each interface queried here is released
 * before returning.
 */
#include "genericeditor/ConnectionPoints.h"

namespace {

IConnectionPoint *findPoint(IKUnknown *source, const K_GUID &iid)
{
    if (!source)
        return nullptr;
    void *out = nullptr;
    if (KResult::failed(source->QueryInterface(IID_IConnectionPointContainer(), &out)) || !out)
        return nullptr;
    auto *container = static_cast<IConnectionPointContainer *>(out);
    IConnectionPoint *point = nullptr;
    // A failed lookup is answered with null, whatever the call left in point.
    if (KResult::failed(container->FindConnectionPoint(iid, &point)))
        point = nullptr;
    container->Release();
    return point;
}

} // namespace

bool ConnectionAdvise(IKUnknown *source, const K_GUID &iid, IKUnknown *sink, bool keepReference, uint32_t *cookie)
{
    IConnectionPoint *point = findPoint(source, iid);
    if (!point)
        return false;
    const bool ok = KResult::succeeded(point->Advise(sink, cookie));
    point->Release();
    // The point's reference on the sink is taken back only after a successful Advise.
    if (ok && !keepReference && sink)
        sink->Release();
    return ok;
}

bool ConnectionUnadvise(IKUnknown *source, const K_GUID &iid, IKUnknown *sink, bool keepReference, uint32_t cookie)
{
    IConnectionPoint *point = findPoint(source, iid);
    if (!point)
        return false;
    // The sink first gets back the reference dropped at advise time, for Unadvise to release; if
    // Unadvise fails, that extra reference is undone.
    if (!keepReference && sink)
        sink->AddRef();
    const bool ok = KResult::succeeded(point->Unadvise(cookie));
    if (!keepReference && !ok && sink)
        sink->Release();
    point->Release();
    return ok;
}
