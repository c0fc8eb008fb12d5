// The object frame every host-facing object of the component shares: a
// reference count that starts at 1, an optional outer object (the component,
// for the objects it aggregates) and the object's own, non-delegating query.
//
// An aggregated object forwards QueryInterface and AddRef to its outer object
// always, and Release while the outer object's count is not 0, so the host's
// references all land on the component. Once the component's count is 0 (it
// is being destroyed and drops its members), a Release acts on the object's
// own count, which ends it.
#pragma once

#include "interfaces/IKUnknown.h"
#include "interfaces/IUnknownIID.h"
#include "interfaces/KResult.h"

#include <atomic>
#include <cstdint>

class TComFrame
{
public:
    // The object's own answer to a query, reachable without knowing its class.
    typedef KRESULT (*NonDelegatingQuery)(TComFrame *self, K_GUID iid, void **out);

    TComFrame(const TComFrame &) = delete;
    TComFrame &operator=(const TComFrame &) = delete;

    // Any thread. The own count (not the outer object's).
    int32_t refCount() const { return m_refCount.load(std::memory_order_acquire); }

    // Any thread. The stored non-delegating query; NoInterface for a null object.
    static KRESULT nonDelegatingQuery(TComFrame *object, K_GUID iid, void **out)
    {
        if (!object || !object->m_query) {
            if (out)
                *out = nullptr;
            return KResult::NoInterface;
        }
        return object->m_query(object, iid, out);
    }

protected:
    // outer: the aggregating object and its frame (both null for a top-level
    // object); not counted.
    TComFrame(IKUnknown *outer, TComFrame *outerFrame, NonDelegatingQuery query)
        : m_outer(outer), m_outerFrame(outerFrame), m_query(query)
    {
    }
    virtual ~TComFrame() = default;

    KRESULT frameQueryInterface(K_GUID iid, void **out)
    {
        if (m_outer)
            return m_outer->QueryInterface(iid, out);
        return nonDelegatingQuery(this, iid, out);
    }

    uint32_t frameAddRef()
    {
        if (m_outer)
            return m_outer->AddRef();
        return uint32_t(m_refCount.fetch_add(1, std::memory_order_acq_rel) + 1);
    }

    uint32_t frameRelease()
    {
        if (m_outer && m_outerFrame && m_outerFrame->refCount() != 0)
            return m_outer->Release();
        const int32_t now = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (now == 0)
            destroyFrame();
        return uint32_t(now < 0 ? 0 : now);
    }

    // The destruction step, run once when the own count reaches 0. It
    // deletes the object, at once or later.
    virtual void destroyFrame() = 0;

    // The own count, the first member after the interface table.
    std::atomic<int32_t> m_refCount{1};
    IKUnknown *m_outer;
    TComFrame *m_outerFrame;
    NonDelegatingQuery m_query;
};

// The three IKUnknown operations of an object that implements Interface
// (identifier Iid) on the frame, and its default non-delegating query, which
// answers IUnknown and Interface with the object itself.
template <class Interface, K_GUID (*Iid)()>
class TComObject : public Interface, public TComFrame
{
public:
    KRESULT QueryInterface(K_GUID iid, void **out) override { return frameQueryInterface(iid, out); }
    uint32_t AddRef() override { return frameAddRef(); }
    uint32_t Release() override { return frameRelease(); }

    static K_GUID interfaceId() { return Iid(); }

protected:
    TComObject(IKUnknown *outer, TComFrame *outerFrame, NonDelegatingQuery query = &ownQuery)
        : TComFrame(outer, outerFrame, query)
    {
    }

    static KRESULT ownQuery(TComFrame *self, K_GUID iid, void **out)
    {
        if (!out)
            return KResult::InvalidArg;
        if (iid == IID_IUnknown() || iid == Iid()) {
            auto *object = static_cast<TComObject *>(self);
            object->AddRef();
            *out = static_cast<Interface *>(object);
            return KResult::Ok;
        }
        *out = nullptr;
        return KResult::NoInterface;
    }
};

// A sub-object's own answer, for the aggregate's query: NoInterface when the
// sub-object does not exist. The reference it adds goes to the component,
// because the sub-object's AddRef forwards there.
template <class T>
KRESULT ProxyQueryInterface(T *subObject, K_GUID iid, void **out)
{
    if (!subObject) {
        if (out)
            *out = nullptr;
        return KResult::NoInterface;
    }
    return TComFrame::nonDelegatingQuery(subObject, iid, out);
}
