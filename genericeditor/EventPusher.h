// The thread that applies buffered incoming events: it sleeps until woken,
// then drains the event filter's ring under the service's memory lock.
//
// It keeps its wake-up mutex while it drains, so a host thread that buffers
// an event and wakes it waits for a drain in progress: the host's own queue
// takes up a burst instead of the ring overflowing. A host therefore never
// delivers events from inside a call that holds the memory lock.
#pragma once

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

class CompIMPEventFilter;

class EventPusher : public QThread
{
public:
    explicit EventPusher(CompIMPEventFilter *filter);

    // Any thread. Sets the wake-up flag and wakes the thread; waits while a
    // drain is in progress.
    void requestWakeup();
    // Any thread. The thread ends at its next turn (wake it too).
    void requestTermination();
    bool isTerminate() const { return m_terminate.load(); }

protected:
    void run() override;

private:
    CompIMPEventFilter *m_filter;
    std::atomic<bool> m_terminate{false};
    // Standard primitives: thread checkers see through them.
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    bool m_wakeup = false;
};
