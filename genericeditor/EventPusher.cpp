/*
 * Runs the event-applying thread: run waits until requestWakeup sets the flag, then drains the
 * filter with the mutex held. The termination flag is checked before each wait.
 */
#include "genericeditor/EventPusher.h"

#include "genericeditor/CompIMPEventFilter.h"


EventPusher::EventPusher(CompIMPEventFilter *filter)
    : m_filter(filter)
{
}

void EventPusher::requestWakeup()
{
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    m_wakeup = true;
    m_wake.notify_all();
}

void EventPusher::requestTermination()
{
    m_terminate = true;
}

void EventPusher::run()
{
    std::unique_lock<std::mutex> lock(m_wakeMutex);
    for (;;) {
        if (isTerminate())
            return;
        if (!m_wakeup) {
            // Spurious wakeups and wakeups for termination go back to the top of the loop, where
            // termination is checked first.
            m_wake.wait(lock);
            continue;
        }
        m_filter->pushEvents();
        m_wakeup = false;
    }
}
