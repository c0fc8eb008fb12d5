// Holds the parameter memory's recursive mutex for a scope. The lock is also
// announced to ThreadSanitizer, which does not see inside the Qt library's
// futex-based mutexes: every thread that takes the memory lock, through
// MAPI_lock or directly, announces it the same way.
#pragma once

#include "interfaces/ThreadSafety.h"

#include <QRecursiveMutex>

#include <atomic>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KELVA_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define KELVA_TSAN 1
#endif
#ifdef KELVA_TSAN
#include <sanitizer/tsan_interface.h>
#endif

inline void announceAcquire(const void *m)
{
#ifdef KELVA_TSAN
    __tsan_acquire(const_cast<void *>(m));
#else
    (void)m;
#endif
}

inline void announceRelease(const void *m)
{
#ifdef KELVA_TSAN
    __tsan_release(const_cast<void *>(m));
#else
    (void)m;
#endif
}

// The parameter memory's mutex as a lock the thread-safety analysis knows.
// It must be recursive: the memory interface is re-entered with the lock held
// on every level (a locked caller sets a parameter, the set alerts observers
// that read values back through the interface, which locks again), and the
// interface's own lock/unlock pair is nested by callers that hold the lock
// for a whole edit while helpers they call take it for one step.
class KELVA_CAPABILITY("memory lock") MemoryMutex
{
public:
    MemoryMutex() = default;
    MemoryMutex(const MemoryMutex &) = delete;
    MemoryMutex &operator=(const MemoryMutex &) = delete;

    void lock() KELVA_ACQUIRE()
    {
        // Counted only when the lock is taken elsewhere: an uncontended lock
        // costs nothing more.
        if (!m_mutex.tryLock()) {
            m_waiting.fetch_add(1, std::memory_order_relaxed);
            m_mutex.lock();
            m_waiting.fetch_sub(1, std::memory_order_relaxed);
        }
        announceAcquire(this);
    }
    void unlock() KELVA_RELEASE()
    {
        announceRelease(this);
        m_mutex.unlock();
    }
    bool tryLock() KELVA_TRY_ACQUIRE(true)
    {
        if (!m_mutex.tryLock())
            return false;
        announceAcquire(this);
        return true;
    }

    // Any thread. How many threads wait for the lock now: a thread that
    // holds it can tell that a step of another has come to it.
    int waiting() const { return m_waiting.load(std::memory_order_relaxed); }

private:
    QRecursiveMutex m_mutex;
    std::atomic<int> m_waiting{0};
};

// Holds the memory mutex for a scope. A missing mutex (before initialize,
// after terminate) locks nothing.
class KELVA_SCOPED_CAPABILITY MemLocker
{
public:
    // Not analysed: the lock is taken only when there is a mutex.
    explicit MemLocker(MemoryMutex *m) KELVA_ACQUIRE(m) KELVA_NO_THREAD_SAFETY_ANALYSIS : m_mutex(m)
    {
        if (m_mutex)
            m_mutex->lock();
    }
    ~MemLocker() KELVA_RELEASE() KELVA_NO_THREAD_SAFETY_ANALYSIS
    {
        if (m_mutex)
            m_mutex->unlock();
    }
    MemLocker(const MemLocker &) = delete;
    MemLocker &operator=(const MemLocker &) = delete;

private:
    MemoryMutex *m_mutex;
};
