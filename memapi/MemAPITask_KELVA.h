// The base of the service's notification thread: the wake counter and wait
// condition through which writers wake it without losing a wake-up, the
// terminate flag, and the operation that fires the observers of one address.
#pragma once

#include "interfaces/IMemAPI.h"
#include "memapi/memapi_global.h"

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

class KELVA_MEMAPI_EXPORT MemAPITask_KELVA : public QThread
{
    Q_OBJECT
public:
    explicit MemAPITask_KELVA(IMemAPI *service);
    // The owner stops the thread (requestTermination, wait) first.
    ~MemAPITask_KELVA() override;

    // The thread body; the base does nothing.
    void run() override;
    // Any thread. Sets the terminate flag and wakes the thread.
    virtual void requestTermination();
    virtual void processSingleElement(int element);

    // Any thread. Counts a wake-up, then wakes the waiting thread.
    void alert() const;
    // Any thread. A wake-up is pending.
    bool wakeRequest() const;
    // Any thread. Under the memory lock fires the observer proxy of the
    // address (process(raw, 0, 0) of every observing proxy, on this thread).
    // False when nobody observes it, notifications are suspended, or the
    // address has no observer key of its own.
    bool alertProxy(int element, int param, int channel);

protected:
    // The body's wait: returns at once when a wake-up is pending or
    // termination was requested, else waits for the next alert; then takes
    // the pending wake-ups (the counter drops by what it held).
    void waitForAlert();

    IMemAPI *m_service;
    // Standard primitives: Qt's wait releases its mutex where thread checkers
    // cannot see it.
    mutable std::mutex m_waitMutex;
    mutable std::condition_variable m_wait;
    std::atomic<bool> m_terminate{false};
    mutable std::atomic<int32_t> m_wakeCount{0};
};
