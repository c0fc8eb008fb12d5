/*
 * Lets other threads wake a task body through a counter and a condition variable, and ask it to
 * end. alertProxy fires the observer registered for one address under the service's memory lock.
 */
#include "MemAPITask_KELVA.h"

#include "MemoryLock.h"
#include "TMemProxy_KELVA.h"


MemAPITask_KELVA::MemAPITask_KELVA(IMemAPI *service)
    : m_service(service)
{
}

MemAPITask_KELVA::~MemAPITask_KELVA() = default;

void MemAPITask_KELVA::run() {}

void MemAPITask_KELVA::processSingleElement(int) {}

void MemAPITask_KELVA::requestTermination()
{
    m_terminate = true;
    alert();
}

void MemAPITask_KELVA::alert() const
{
    // The count is raised before the notify, so the wait predicate already sees it when the waiter
    // wakes.
    m_wakeCount.fetch_add(1);
    // Taken so that the wake cannot fall between the body's test and its wait.
    std::lock_guard<std::mutex> locker(m_waitMutex);
    m_wait.notify_all();
}

bool MemAPITask_KELVA::wakeRequest() const
{
    return m_wakeCount.load() > 0;
}

void MemAPITask_KELVA::waitForAlert()
{
    {
        std::unique_lock<std::mutex> locker(m_waitMutex);
        m_wait.wait(locker, [this] { return m_wakeCount.load() != 0 || m_terminate.load(); });
    }
    // Subtracts only the count it read, so an alert arriving after that read stays pending for the
    // next wait.
    m_wakeCount.fetch_sub(m_wakeCount.load());
}

bool MemAPITask_KELVA::alertProxy(int element, int param, int channel)
{
    if (!m_service)
        return false;
    // Only the low 24 bits of param form the key.
    param &= 0xFFFFFF;
    if (!ObserverKeyValid(element, param, channel))
        return false;
    bool fired = false;
    MemoryLock lock(m_service);
    TObserverProxy_KELVA *observer = m_service->MAPI_findObserver(ObserverKey(element, param, channel), nullptr);
    // Fires only when MAPI_blocked answers Fail, the "no" of a yes/no query.
    if (observer && m_service->MAPI_blocked() == KResult::Fail) {
        observer->activate(nullptr);
        fired = true;
    }
    return fired;
}
