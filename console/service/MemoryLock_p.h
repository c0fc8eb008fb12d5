// The service's memory lock held for a scope, as the session object and the
// recall logic take it around every use of the memory root.
#pragma once

#include "interfaces/IMemAPI.h"

namespace ServiceInternal {

// Holds the lock until unlocked or destroyed; nothing without a service.
class MemoryLock
{
public:
    explicit MemoryLock(IMemAPI *api) : m_api(api)
    {
        if (m_api)
            m_api->MAPI_lock(true);
    }
    ~MemoryLock() { unlock(); }
    void unlock()
    {
        if (m_api)
            m_api->MAPI_lock(false);
        m_api = nullptr;
    }
    MemoryLock(const MemoryLock &) = delete;
    MemoryLock &operator=(const MemoryLock &) = delete;

private:
    IMemAPI *m_api;
};

} // namespace ServiceInternal
