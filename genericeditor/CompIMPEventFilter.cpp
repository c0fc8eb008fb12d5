/*
 * Takes MIDI events from the host in MPOnEvents and copies those whose port a proxy listens on
 * into an MPEventBuffer ring. An EventPusher thread, started on the first batch, drains the ring
 * through pushEvents and pushEvent. pushEvent rebuilds each channel message, or passes SysEx data,
 * to the matching proxies. The enable flag and the ring share m_enableMutex. m_proxyListMutex
 * guards proxy lookups, m_deliveryMutex keeps the list from being replaced during a delivery, and
 * m_startMutex guards the pusher's creation and teardown.
 */
#include "genericeditor/CompIMPEventFilter.h"

#include "genericeditor/CompIMPInitialise_KELVA.h"
#include "genericeditor/EventPusher.h"
#include "genericeditor/MPEventBuffer.h"
#include "genericeditor/TInputOutput_KELVA.h"
#include "interfaces/IMemAPI.h"
#include "memapi/MemoryLock.h"

#include <QMutexLocker>
#include <QtGlobal>

#include <cstring>

namespace {

// Incoming channel messages: the event kind, and the length of the message
// rebuilt from it (status 0x80 + 16 x row).
struct ChannelKind
{
    uint32_t type;
    int length;
};
// Row k gives the status high nibble 0x80 + 16*k. For example, a NoteOn (row 1) on channel 3
// becomes status 0x93 with a three-byte message, and a ProgramChange (row 4) on channel 0 becomes
// 0xC0 with two bytes.
const ChannelKind kChannelKinds[7] = {
    {MPEvent::NoteOff, 3},       {MPEvent::NoteOn, 3},          {MPEvent::PolyPressure, 3},
    {MPEvent::ControlChange, 3}, {MPEvent::ProgramChange, 2},   {MPEvent::ChannelPressure, 2},
    {MPEvent::PitchBend, 3},
};

} // namespace

CompIMPEventFilter::CompIMPEventFilter(CompIMPInitialise_KELVA *outer)
    : TComObject(static_cast<IMPInitialise *>(outer), outer), m_component(outer)
{
}

CompIMPEventFilter::~CompIMPEventFilter() = default;

void CompIMPEventFilter::destroyFrame()
{
    // Disabling first empties the ring and makes a draining pusher stop at its next check;
    // stopPusher then joins the thread.
    setEnable(false);
    stopPusher();
    // A pusher that would not end still holds this pointer, so the object is left alive for it.
    if (m_pusherStuck.load())
        return;
    delete this;
}

void CompIMPEventFilter::stopPusher()
{
    EventPusher *pusher = nullptr;
    {
        QMutexLocker lock(&m_startMutex);
        // Only the pointer is read under the lock; the waits below run without it, so MPOnEvents
        // is not blocked on the start mutex meanwhile.
        pusher = m_pusher.get();
    }
    // Once the pusher is marked stuck, later calls return here and the thread is not waited on
    // again.
    if (!pusher || m_pusherStuck.load())
        return;
    pusher->requestTermination();
    pusher->requestWakeup();
    // Two waits of 5000 ms each, with a second wakeup between them, give the thread about ten
    // seconds in all.
    if (!pusher->wait(5000)) {
        pusher->requestWakeup();
        if (!pusher->wait(5000)) {
            // Deleting a running thread would end the process; it and the
            // filter it reads stay.
            qWarning("The MIDI event thread did not end; it is left running.");
            m_pusherStuck = true;
            return;
        }
    }
    QMutexLocker lock(&m_startMutex);
    // The pusher is reset only after the join, so MPOnEvents can start a fresh one on its next
    // batch.
    m_pusher.reset();
}

IMemAPI *CompIMPEventFilter::service()
{
    // The service is fetched from the component once and cached. This release store pairs with the
    // acquire load in pushEvents, which therefore sees a service only after MPOnEvents has run
    // this.
    IMemAPI *api = m_memAPI.load(std::memory_order_acquire);
    if (!api && m_component) {
        api = m_component->memAPI();
        m_memAPI.store(api, std::memory_order_release);
    }
    return api;
}

void CompIMPEventFilter::setEnable(bool enable)
{
    std::lock_guard<std::recursive_mutex> lock(m_enableMutex);
    m_enabled = enable;
    // Emptying happens under the same mutex MPOnEvents holds while pushing, so no event enters the
    // ring between disabling and the drop.
    if (!enable && m_buffer)
        m_buffer->removeAll();
}

bool CompIMPEventFilter::isEnable() const
{
    std::lock_guard<std::recursive_mutex> lock(m_enableMutex);
    return m_enabled;
}

void CompIMPEventFilter::setProxies(const std::vector<TInputOutput_KELVA *> &proxies)
{
    // The delivery mutex is the one pushEvents holds around each pushEvent. Taking it first means
    // the vector is never swapped while a proxy from it is being handed an event; pushEvent itself
    // reads the vector without the list mutex.
    QMutexLocker delivery(&m_deliveryMutex);
    QMutexLocker list(&m_proxyListMutex);
    m_proxies = proxies;
}

bool CompIMPEventFilter::listensTo(uint32_t port) const
{
    QMutexLocker list(&m_proxyListMutex);
    for (TInputOutput_KELVA *proxy : m_proxies)
        if (proxy && proxy->inputHandle() == port)
            return true;
    return false;
}

uint32_t CompIMPEventFilter::bufferedEvents() const
{
    std::lock_guard<std::recursive_mutex> lock(m_enableMutex);
    return m_buffer ? m_buffer->count() : 0;
}

KRESULT CompIMPEventFilter::MPOnEvents(IMPEventQueue *queue, const tagMPQSTATUS &status)
{
    // Without a memory service nothing is read from the queue and the host gets Fail.
    if (!service())
        return KResult::Fail;
    {
        QMutexLocker list(&m_proxyListMutex);
        if (m_proxies.empty())
            return KResult::Ok;
    }
    if (!isEnable() || !queue || !(status.flags & MPQStatus::EventsPending))
        return KResult::Ok;

    {
        // The buffer is read under the enable mutex (disabling empties it).
        std::lock_guard<std::recursive_mutex> lock(m_enableMutex);
        // The ring is made on the first batch that gets this far, with BufferCapacity slots, and
        // is kept for the life of the filter.
        if (!m_buffer)
            m_buffer = std::make_unique<MPEventBuffer>(BufferCapacity);
    }
    EventPusher *pusher = nullptr;
    {
        QMutexLocker lock(&m_startMutex);
        // With a stuck pusher no new thread is started and no event is read.
        if (m_pusherStuck.load())
            return KResult::Ok;
        // A pusher is started on the first batch and again after each stopPusher that joined one.
        if (!m_pusher) {
            m_pusher = std::make_unique<EventPusher>(this);
            m_pusher->start(QThread::HighestPriority);
        }
        pusher = m_pusher.get();
    }

    uint32_t position = 0;
    uint32_t more = 0;
    tagMPEVENT event;
    std::memset(&event, 0, sizeof event);
    KRESULT r = queue->MPGetFirstEvent(&position, &event, &more, MPEvent::ReadMask);
    while (r == KResult::Ok) {
        // A position of 0 ends the walk even though the queue answered Ok.
        if (position == 0)
            break;
        const bool listened = listensTo(event.port);
        bool taken = false;
        {
            // Buffering and disabling exclude each other: an event is never
            // left in the ring after MPDisconnect emptied it.
            std::lock_guard<std::recursive_mutex> lock(m_enableMutex);
            // The enable flag is re-checked per event, so a disconnect during the walk stops it at
            // the next event.
            if (!m_enabled) {
                // The event is ours already; it goes with the rest.
                MPEventBuffer::releaseEvent(event);
                break;
            }
            if (listened)
                taken = m_buffer->pushEvent(event);
        }
        // Events for ports no proxy listens to are released here, outside the enable mutex.
        if (!listened)
            MPEventBuffer::releaseEvent(event);
        // The pusher is woken once for each event the ring accepted.
        if (taken)
            pusher->requestWakeup();
        // A zero more-count marks the last event, so MPGetNextEvent is not called again.
        if (!more)
            break;
        std::memset(&event, 0, sizeof event);
        r = queue->MPGetNextEvent(&position, &event, &more, MPEvent::ReadMask);
    }
    return KResult::Ok;
}

KRESULT CompIMPEventFilter::MPGetSupportedTimeFormats(MPTIME_FORMAT *first, MPTIME_FORMAT *second, uint32_t *all)
{
    // Each pointer is optional; a null one is skipped.
    if (first)
        *first = 2;
    if (second)
        *second = 2;
    if (all)
        *all = 7;
    return KResult::Ok;
}

KRESULT CompIMPEventFilter::MPSetTimeFormat(MPTIME_FORMAT format)
{
    // Any format with one of the low three bits set is accepted, matching the 7 reported above.
    // For example, 4 gives Ok and 8 gives Fail, since 8 & 7 is 0.
    return (format & 0x7) ? KResult::Ok : KResult::Fail;
}

void CompIMPEventFilter::pushEvents()
{
    IMemAPI *api = m_memAPI.load(std::memory_order_acquire);
    if (!m_buffer || !api || !isEnable())
        return;
    // The memory lock is held across the whole drain, so all events of one wakeup are applied
    // under one lock.
    MemoryLock lock(api);
    for (;;) {
        // The delivery mutex is taken per event so setProxies can replace the list between two
        // events, and the enable check is repeated so disabling stops the drain.
        QMutexLocker delivery(&m_deliveryMutex);
        if (!isEnable() || m_buffer->isEmpty())
            break;
        tagMPEVENT event = m_buffer->popEvent();
        pushEvent(event);
        MPEventBuffer::releaseEvent(event);
    }
}

void CompIMPEventFilter::pushEvent(const tagMPEVENT &event)
{
    for (TInputOutput_KELVA *proxy : m_proxies) {
        if (!proxy || proxy->inputHandle() != event.port)
            continue;
        // SysEx data is passed by pointer with the event's own length; an event without data is
        // skipped for that proxy.
        if (event.type == MPEvent::SysEx) {
            if (event.data.pointer)
                proxy->read(int(event.length), event.data.pointer, true, false);
            continue;
        }
        // Proxies that do not take channel messages receive only SysEx.
        if (!proxy->receiveChannelMessages())
            continue;
        for (int k = 0; k < 7; ++k) {
            if (event.type != kChannelKinds[k].type)
                continue;
            // Masking the channel to its low nibble keeps the status inside its row. The fourth
            // byte is always built, but only the row's length is passed, so two-byte kinds drop
            // it.
            const uint8_t message[4] = {uint8_t(0x80 + 16 * k + (event.channel & 0x0F)), event.data.bytes[0],
                                        event.data.bytes[1], event.data.bytes[2]};
            proxy->read(kChannelKinds[k].length, message, false, true);
            break;
        }
    }
}
