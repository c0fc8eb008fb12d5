// The host's queue of incoming MIDI events and the host thread that hands
// them to the component's event filter.
//
// MIDI threads push complete messages; they are turned into host events at
// once (a system-exclusive message into a malloc'd block without its F0,
// which the component takes over) and the forwarding thread is woken. That
// thread calls MPOnEvents, during which the component takes the events
// through MPGetFirstEvent and MPGetNextEvent. What the component does not
// take (it is not connected) is dropped and freed. The queue holds at most
// MaxQueuedBytes of data; beyond that new messages are dropped.
#pragma once

#include "host/HostObject.h"
#include "interfaces/HostProtocol.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class HostEventQueue final : public HostObject<IMPEventQueue>
{
public:
    static constexpr size_t MaxQueuedBytes = 32u * 1024u * 1024u;

    // Count 1; deleted by its last Release.
    HostEventQueue();

    KRESULT MPGetStatus(tagMPQSTATUS *status) override;
    KRESULT MPGetFirstEvent(uint32_t *position, tagMPEVENT *event, uint32_t *more, uint32_t typeMask) override;
    KRESULT MPGetNextEvent(uint32_t *position, tagMPEVENT *event, uint32_t *more, uint32_t typeMask) override;

    // Any thread but the forwarder. Starts forwarding to the filter (one
    // reference held until stop).
    void start(IMPEventFilter *filter);
    // Any thread but the forwarder. Ends and joins the forwarder, releases
    // the filter and frees what is queued. Idempotent.
    void stop();

    // Any thread. Queues one complete message that arrived on the port with
    // this handle; false when it is of no kind the host passes on or the
    // queue is full (dropped).
    bool push(uint32_t port, const QByteArray &message);

    // Turns a complete message into a host event; false for a message of no
    // kind the host passes on. A system-exclusive event's block is malloc'd.
    static bool toEvent(uint32_t port, const QByteArray &message, tagMPEVENT *event);
    // Frees an event's block.
    static void freeEvent(tagMPEVENT &event);

    // Any thread. Events handed to the component so far, and dropped.
    quint64 forwarded() const { return m_forwarded.load(); }
    quint64 dropped() const { return m_dropped.load(); }
    // Any thread. Waits until the queue ran empty; false after timeoutMs.
    bool waitUntilEmpty(int timeoutMs);

private:
    ~HostEventQueue() override;
    void run();
    KRESULT give(uint32_t *position, tagMPEVENT *event, uint32_t *more, uint32_t typeMask);
    void dropAllLocked();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_empty;
    std::deque<tagMPEVENT> m_events;
    size_t m_bytes = 0;
    uint32_t m_position = 0;
    bool m_stop = false;
    bool m_busy = false;
    IMPEventFilter *m_filter = nullptr;
    std::thread m_thread;
    std::atomic<quint64> m_forwarded{0};
    std::atomic<quint64> m_dropped{0};
};
