// The COM-style base of every interface that crosses deliverables.
// Objects start with a reference count of 1 and delete themselves when
// Release brings it to 0; an aggregated object forwards the three operations
// to its outer object.
#pragma once

#include "KResult.h"
#include "interfaces/KGuid.h"

#include <cstdint>

class IKUnknown
{
public:
    // Any thread. On success *out holds an AddRef'd pointer the caller releases;
    // NoInterface (and *out = nullptr) when the identifier is not served.
    virtual KRESULT QueryInterface(K_GUID iid, void **out) = 0;
    // Any thread. Returns the new count.
    virtual uint32_t AddRef() = 0;
    // Any thread. Returns the new count; the object is gone when it is 0.
    virtual uint32_t Release() = 0;

protected:
    ~IKUnknown() = default;
};
