#include "genericeditor/EventPusher.h"

#include "genericeditor/CompIMPEventFilter.h"

#include <QMutexLocker>

EventPusher::EventPusher(CompIMPEventFilter *filter)
    : m_filter(filter)
{
}

void EventPusher::requestWakeup()
{
    QMutexLocker lock(&m_wakeMutex);
    m_wakeup = true;
    m_wake.wakeAll();
}

void EventPusher::requestTermination()
{
    m_terminate = true;
}

void EventPusher::run()
{
    QMutexLocker lock(&m_wakeMutex);
    for (;;) {
        if (isTerminate())
            return;
        if (!m_wakeup) {
            m_wake.wait(&m_wakeMutex);
            continue;
        }
        m_filter->pushEvents();
        m_wakeup = false;
    }
}
