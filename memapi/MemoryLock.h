// The memory lock held for a scope: the one way code takes the lock of a
// parameter memory service (never a hand-written MAPI_lock pair, which an
// early return or an exception leaves held).
// Through IMemAPI the lock is the service object itself; code that knows the
// service's class names its mutex instead, so the members that mutex guards
// are checked by the thread-safety analysis.
// Never hold it across processEvents, a wait on the GUI thread or a deferred
// delete: another thread that needs the lock may be the one those wait for.
#pragma once

#include "interfaces/IMemAPI.h"
#include "memapi/StdIMemAPI.h"
#include "interfaces/ThreadSafety.h"

// Any thread. A null service locks nothing.
class KELVA_SCOPED_CAPABILITY MemoryLock
{
public:
    // Not analysed (the constructors, the destructor and unlock): the lock is
    // taken through MAPI_lock, which the analysis cannot follow.
    explicit MemoryLock(const IMemAPI *api) KELVA_ACQUIRE(api) KELVA_NO_THREAD_SAFETY_ANALYSIS : m_api(api)
    {
        if (m_api)
            m_api->MAPI_lock(true);
    }
    explicit MemoryLock(const StdIMemAPI *api) KELVA_ACQUIRE(api->memoryMutex()) KELVA_NO_THREAD_SAFETY_ANALYSIS
        : m_api(api)
    {
        if (m_api)
            m_api->MAPI_lock(true);
    }
    ~MemoryLock() KELVA_RELEASE() KELVA_NO_THREAD_SAFETY_ANALYSIS { release(); }
    // Lets go before the scope ends (a second call does nothing).
    void unlock() KELVA_RELEASE() KELVA_NO_THREAD_SAFETY_ANALYSIS { release(); }

    MemoryLock(const MemoryLock &) = delete;
    MemoryLock &operator=(const MemoryLock &) = delete;

private:
    void release()
    {
        if (m_api)
            m_api->MAPI_lock(false);
        m_api = nullptr;
    }

    const IMemAPI *m_api;
};

// Any thread. Takes the memory lock only when it is free at once, for code
// that must not wait for it (it skips or retries instead); owns() says
// whether it did. The analysis cannot follow a lock that may not have been
// taken, so code under it checks owns() before it relies on the lock.
class MemoryTryLock
{
public:
    explicit MemoryTryLock(const IMemAPI *api) : m_api(api && api->MAPI_tryLock() == KResult::Ok ? api : nullptr) {}
    ~MemoryTryLock()
    {
        if (m_api)
            m_api->MAPI_lock(false);
    }
    bool owns() const { return m_api != nullptr; }

    MemoryTryLock(const MemoryTryLock &) = delete;
    MemoryTryLock &operator=(const MemoryTryLock &) = delete;

private:
    const IMemAPI *m_api;
};
