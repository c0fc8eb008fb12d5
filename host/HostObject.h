// The reference count behind the host's own objects that the component
// holds: made with count 1, deleted by the Release that brings it to 0.
// QueryInterface serves IKUnknown (through the first interface); an object
// that serves more interfaces answers for them in its own QueryInterface.
#pragma once

#include "interfaces/IKUnknown.h"
#include "interfaces/IUnknownIID.h"

#include <atomic>
#include <cstdint>

template <class First, class... More>
class HostObject : public First, public More...
{
public:
    KRESULT QueryInterface(K_GUID iid, void **out) override
    {
        if (!out)
            return KResult::InvalidArg;
        if (iid == IID_IUnknown()) {
            AddRef();
            *out = static_cast<IKUnknown *>(static_cast<First *>(this));
            return KResult::Ok;
        }
        *out = nullptr;
        return KResult::NoInterface;
    }

    uint32_t AddRef() override { return uint32_t(++m_refs); }

    uint32_t Release() override
    {
        const int32_t now = --m_refs;
        if (now == 0)
            delete this;
        return uint32_t(now);
    }

protected:
    HostObject() = default;
    virtual ~HostObject() = default;

private:
    std::atomic<int32_t> m_refs{1};
};
