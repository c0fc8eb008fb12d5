// Holds the parameter memory's recursive mutex for a scope. The lock is also
// announced to ThreadSanitizer, which does not see inside the Qt library's
// futex-based mutexes: every thread that takes the memory lock, through
// MAPI_lock or directly, announces it the same way.
#pragma once

#include <QRecursiveMutex>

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

// A missing mutex (before initialize, after terminate) locks nothing.
class MemLocker
{
public:
    explicit MemLocker(QRecursiveMutex *m) : m_mutex(m)
    {
        if (m_mutex) {
            m_mutex->lock();
            announceAcquire(m_mutex);
        }
    }
    ~MemLocker()
    {
        if (m_mutex) {
            announceRelease(m_mutex);
            m_mutex->unlock();
        }
    }
    MemLocker(const MemLocker &) = delete;
    MemLocker &operator=(const MemLocker &) = delete;

private:
    QRecursiveMutex *m_mutex;
};
