// The host's queue of incoming MIDI events, handed to the component's event
// filter.
//
// The MIDI layer's delivery thread pushes complete messages; they are turned
// into host events at once (a system-exclusive message into a malloc'd block
// without its F0, which the component takes over) and the pushing thread
// calls MPOnEvents itself, during which the component takes the events
// through MPGetFirstEvent and MPGetNextEvent. No thread of its own: the MIDI
// layer already hands the bytes over on a thread of its own, off the back
// end's real-time thread, and the component buffers for its pusher. While
// one thread is inside MPOnEvents, a push from another only queues; the
// thread inside takes it before it leaves. What the component does not take
// (it is not connected) is dropped and freed. The queue holds at most
// MaxQueuedBytes of data; beyond that new messages are dropped.
#pragma once

#include "host/HostObject.h"
#include "interfaces/HostProtocol.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

class HostEventQueue final : public HostObject<IMPEventQueue>
{
public:
    static constexpr size_t MaxQueuedBytes = 32u * 1024u * 1024u;

    // Count 1; deleted by its last Release.
    HostEventQueue();

    KRESULT MPGetStatus(tagMPQSTATUS *status) override;
    KRESULT MPGetFirstEvent(uint32_t *position, tagMPEVENT *event, uint32_t *more, uint32_t typeMask) override;
    KRESULT MPGetNextEvent(uint32_t *position, tagMPEVENT *event, uint32_t *more, uint32_t typeMask) override;

    // Any thread but one inside MPOnEvents. Starts forwarding to the filter
    // (one reference held until stop).
    void start(IMPEventFilter *filter);
    // Any thread but one inside MPOnEvents. Waits for a forwarding call
    // still inside the filter, releases the filter and frees what is
    // queued. Idempotent.
    void stop();

    // Any thread but a real-time one. Queues one complete message that
    // arrived on the port with this handle and hands what is queued to the
    // filter on this thread, unless another thread is doing so; false when
    // it is of no kind the host passes on or the queue is full (dropped).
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
    // Calls the filter until the queue is empty, unless a thread already does.
    void forward();
    KRESULT give(uint32_t *position, tagMPEVENT *event, uint32_t *more, uint32_t typeMask);
    void dropAllLocked();

    mutable std::mutex m_mutex;
    std::condition_variable m_empty; // also: no thread inside the filter
    std::deque<tagMPEVENT> m_events;
    size_t m_bytes = 0;
    uint32_t m_position = 0;
    bool m_stop = false;
    bool m_busy = false;
    IMPEventFilter *m_filter = nullptr;
    std::atomic<quint64> m_forwarded{0};
    std::atomic<quint64> m_dropped{0};
};
