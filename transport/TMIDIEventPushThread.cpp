#include "transport/TMIDITransport.h"

#include "utilities/CircularBuffer.h"

#include <cstring>

namespace {

constexpr long PointerSize = long(sizeof(TMIDIEvent *));

} // namespace

TMIDIEventPushThread::TMIDIEventPushThread(TMIDITransport *transport, long ringSize)
    : m_transport(transport), m_ring(std::make_unique<CircularBuffer>(ringSize))
{
}

TMIDIEventPushThread::~TMIDIEventPushThread()
{
    // The thread has ended (its owner waited for it): this thread is now
    // the ring's only reader.
    while (TMIDIEvent *event = takeEvent())
        delete event;
}

bool TMIDIEventPushThread::pushEvent(TMIDIEvent *event)
{
    if (!event)
        return false;
    // A pointer goes in whole or not at all: a partial one would be read
    // back as garbage.
    if (m_ring->space() < PointerSize) {
        delete event;
        return false;
    }
    unsigned char bytes[sizeof(TMIDIEvent *)];
    std::memcpy(bytes, &event, sizeof(event));
    m_ring->write(bytes, PointerSize);
    {
        // Taking the lock orders this wake-up after the thread's check, so
        // that it is not lost between the check and the wait.
        std::lock_guard<std::mutex> lock(m_wakeMutex);
    }
    m_wake.notify_one();
    return true;
}

void TMIDIEventPushThread::requestStop()
{
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_stop = true;
    }
    m_wake.notify_all();
}

bool TMIDIEventPushThread::hasEvent() const
{
    return m_ring->avail() >= PointerSize;
}

TMIDIEvent *TMIDIEventPushThread::takeEvent()
{
    if (!hasEvent())
        return nullptr;
    TMIDIEvent *event = nullptr;
    unsigned char bytes[sizeof(TMIDIEvent *)];
    m_ring->read(bytes, PointerSize);
    std::memcpy(&event, bytes, sizeof(event));
    return event;
}

void TMIDIEventPushThread::run()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_wakeMutex);
            m_wake.wait(lock, [this] { return m_stop.load() || hasEvent(); });
        }
        if (m_stop)
            return;
        while (!m_stop) {
            TMIDIEvent *event = takeEvent();
            if (!event)
                break;
            m_transport->doEvent(*event);
            delete event;
        }
    }
}
