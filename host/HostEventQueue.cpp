/*
 * Turns incoming MIDI messages into host events, queues them under one mutex and hands them to the
 * component's filter on whichever pushing thread gets there first. push converts and queues the
 * message, then forward calls the filter's MPOnEvents with the mutex released. Inside that call
 * the component pulls events through give, which keeps the byte count and the position counter.
 * start must come before anything is queued, since push drops while no filter is held; stop waits
 * for a thread inside the filter, then drops the rest and releases the filter.
 */
#include "host/HostEventQueue.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

HostEventQueue::HostEventQueue() = default;

// Stop releases the filter and frees any queued blocks before the object goes.
HostEventQueue::~HostEventQueue()
{
    stop();
}

bool HostEventQueue::toEvent(uint32_t port, const QByteArray &message, tagMPEVENT *event)
{
    // Zeroing first leaves unused data bytes at 0 for short messages and leaves the pointer null
    // on every refused message.
    std::memset(event, 0, sizeof *event);
    if (message.isEmpty())
        return false;
    const auto status = uchar(message[0]);
    event->port = port;
    if (status == 0xF0) {
        if (message.size() < 2 || uchar(message.back()) != 0xF7)
            return false;
        // The block keeps every byte after F0, the closing F7 included: F0 43 10 F7 gives the
        // block 43 10 F7 with length 3.
        const size_t length = size_t(message.size() - 1);
        auto *block = static_cast<uint8_t *>(std::malloc(length));
        if (!block)
            return false;
        std::memcpy(block, message.constData() + 1, length);
        event->type = MPEvent::SysEx;
        event->length = uint32_t(length);
        event->data.pointer = block;
        return true;
    }
    static const uint32_t kinds[7] = {MPEvent::NoteOff,       MPEvent::NoteOn,        MPEvent::PolyPressure,
                                      MPEvent::ControlChange, MPEvent::ProgramChange, MPEvent::ChannelPressure,
                                      MPEvent::PitchBend};
    // Only channel messages with at most three data bytes pass; a first byte below 0x80 and any
    // system message other than F0 are refused.
    if (status < 0x80 || status > 0xEF || message.size() > 4)
        return false;
    // The status's high nibble picks the kind: 0x93 gives 9 - 8 = 1, NoteOn, on channel 3.
    event->type = kinds[(status >> 4) - 8];
    event->channel = status & 0x0F;
    for (int i = 1; i < message.size(); ++i)
        event->data.bytes[i - 1] = uint8_t(message[i]);
    return true;
}

void HostEventQueue::freeEvent(tagMPEVENT &event)
{
    // Only kinds in PointerKinds own a malloc'd block; afterwards the event no longer points at
    // the freed memory.
    if (event.type & MPEvent::PointerKinds)
        std::free(event.data.pointer);
    event.data.pointer = nullptr;
    event.type = MPEvent::Finished;
}

bool HostEventQueue::push(uint32_t port, const QByteArray &message)
{
    tagMPEVENT event;
    if (!toEvent(port, message, &event))
        return false;
    bool queued = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A SysEx event is charged its length and any other event 4 bytes; give subtracts the same
        // amount.
        const size_t size = event.type == MPEvent::SysEx ? event.length : 4;
        // Nothing is queued while stopped or without a filter; such messages, and ones that would
        // pass MaxQueuedBytes, are freed and counted as dropped.
        if (!m_stop && m_filter && m_bytes + size <= MaxQueuedBytes) {
            m_events.push_back(event);
            m_bytes += size;
            queued = true;
        }
    }
    if (!queued) {
        freeEvent(event);
        ++m_dropped;
        return false;
    }
    // Called after the mutex is released, because forward takes it itself.
    forward();
    return true;
}

void HostEventQueue::start(IMPEventFilter *filter)
{
    // Stopping first drops what an earlier filter left queued and releases that filter, so start
    // also switches filters.
    stop();
    if (!filter)
        return;
    filter->AddRef();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_filter = filter;
    m_stop = false;
}

void HostEventQueue::stop()
{
    IMPEventFilter *filter = nullptr;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_stop = true;
        // Waits out a thread inside MPOnEvents, so the filter is not released while the component
        // runs on it.
        m_empty.wait(lock, [this] { return !m_busy; });
        dropAllLocked();
        filter = m_filter;
        m_filter = nullptr;
        m_empty.notify_all();
    }
    // Released outside the mutex, so the component's code never runs with the queue's mutex held.
    if (filter)
        filter->Release();
}

void HostEventQueue::dropAllLocked()
{
    for (tagMPEVENT &event : m_events) {
        freeEvent(event);
        ++m_dropped;
    }
    m_events.clear();
    m_bytes = 0;
}

void HostEventQueue::forward()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // m_busy lets one thread at a time call the filter; a concurrent pusher returns at once
    // because the loop below sees its event.
    if (m_busy)
        return; // the thread inside takes this event before it leaves
    m_busy = true;
    while (!m_stop && m_filter && !m_events.empty()) {
        const size_t before = m_events.size();
        IMPEventFilter *filter = m_filter;
        // The mutex is let go for the call because the component takes events through give, which
        // locks it.
        lock.unlock();
        tagMPQSTATUS status;
        std::memset(&status, 0, sizeof status);
        status.flags = MPQStatus::EventsPending;
        // The component may wait here while it applies earlier events; the
        // MIDI layer queues what comes meanwhile.
        filter->MPOnEvents(this, status);
        // With 3 events before the call and 3 or more after, all are dropped; with 1 left, the
        // loop calls the filter again.
        lock.lock();
        // A component that took nothing is not listening: what waits is dropped.
        if (!m_events.empty() && m_events.size() >= before)
            dropAllLocked();
    }
    // Clearing busy and notifying lets stop and waitUntilEmpty proceed.
    m_busy = false;
    m_empty.notify_all();
}

KRESULT HostEventQueue::MPGetStatus(tagMPQSTATUS *status)
{
    if (!status)
        return KResult::InvalidArg;
    std::memset(status, 0, sizeof *status);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_events.empty())
        status->flags = MPQStatus::EventsPending;
    return KResult::Ok;
}

KRESULT HostEventQueue::give(uint32_t *position, tagMPEVENT *event, uint32_t *more, uint32_t typeMask)
{
    if (!position || !event || !more)
        return KResult::InvalidArg;
    std::lock_guard<std::mutex> lock(m_mutex);
    *position = 0;
    *more = 0;
    while (!m_events.empty()) {
        // The component receives the event with its block, which it then owns; positions start at
        // 1 and skip 0 on wrap, so 0xFFFFFFFF is followed by 1; more is 1 whenever anything is
        // still queued, even if the mask will later drop it.
        tagMPEVENT next = m_events.front();
        m_events.pop_front();
        m_bytes -= next.type == MPEvent::SysEx ? next.length : 4;
        // Events whose type bit is not in typeMask are freed and dropped, not kept for a later
        // call with another mask.
        if (!(next.type & typeMask)) {
            freeEvent(next);
            ++m_dropped;
            continue;
        }
        *event = next;
        *position = ++m_position == 0 ? ++m_position : m_position;
        *more = m_events.empty() ? 0 : 1;
        ++m_forwarded;
        return KResult::Ok;
    }
    // Fail means nothing matching the mask was left.
    return KResult::Fail;
}

KRESULT HostEventQueue::MPGetFirstEvent(uint32_t *position, tagMPEVENT *event, uint32_t *more, uint32_t typeMask)
{
    return give(position, event, more, typeMask);
}

// Both calls take from the front of the queue; they differ in name only.
KRESULT HostEventQueue::MPGetNextEvent(uint32_t *position, tagMPEVENT *event, uint32_t *more, uint32_t typeMask)
{
    return give(position, event, more, typeMask);
}

bool HostEventQueue::waitUntilEmpty(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // wait_for with a predicate returns that predicate's value, so false means events or a filter
    // call remained after timeoutMs.
    return m_empty.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [this] { return m_events.empty() && !m_busy; });
}
