/*
 * Builds MIDIPacketList buffers, in which each packet follows the one before it, and runs one
 * delivery thread per read procedure that hands it queued lists and ring-buffered messages.
 * Producers either post a copied list, bounded by MaxQueuedBytes, or deliver one message into an
 * InputRing without locking. Both then ring the semaphore, and run empties the queue first and
 * then every attached ring, calling the read procedure once per list or message. Activity counts
 * each item from hand-off until it is delivered or discarded, so waitIdle returns once nothing is
 * left. stop sets the flag, joins the thread unless called on it, and drops what remains.
 */
#include "platform/midi/KMIDIDelivery_p.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>

#include <chrono>
#include <cstring>

namespace {

// Bytes in front of a packet's data: its timestamp and length plus any padding; a packet takes
// HeaderSize plus length bytes.
constexpr size_t HeaderSize = offsetof(MIDIPacket, data);
// Largest length the 16-bit length field is given; longer input is split across packets here or
// refused by MIDIPacketListAdd.
constexpr size_t MaxPacketBytes = 0xFFFF;

size_t align4(size_t n)
{
    // Rounds up to a multiple of 4: 0 stays 0, 5 becomes 8, 8 stays 8.
    return (n + 3) & ~size_t(3);
}

} // namespace

// ---------------------------------------------------------------------------
// Packet lists

MIDIPacket *MIDIPacketListInit(MIDIPacketList *list)
{
    if (!list)
        return nullptr;
    list->numPackets = 0;
    return &list->packet[0];
}

// listSize is the byte size of the whole buffer at list, and current must be what Init or the last
// Add returned. Returns the packet written to, or null when an argument is missing, the data is
// over a packet's limit or the buffer lacks room; on null the list is unchanged.
MIDIPacket *MIDIPacketListAdd(MIDIPacketList *list, size_t listSize, MIDIPacket *current, MIDITimeStamp time,
                              size_t nData, const Byte *data)
{
    if (!list || !current || (nData && !data))
        return nullptr;
    const Byte *limit = reinterpret_cast<const Byte *>(list) + listSize;

    if (list->numPackets > 0) {
        // Bytes of the same moment join the current packet, except that a
        // system-exclusive message keeps a packet of its own.
        const bool sysEx = (current->length && current->data[0] == 0xF0) || (nData && data[0] == 0xF0);
        // Example: current holds 3 bytes at time 100 and 2 more arrive at time 100, so one packet
        // of 5 bytes results; at time 101 a second packet is started instead.
        if (current->timeStamp == time && !sysEx && current->length + nData <= MaxPacketBytes) {
            // Past data's declared size, as in MIDIPacketNext.
            Byte *end = reinterpret_cast<Byte *>(reinterpret_cast<uintptr_t>(current->data) + current->length);
            if (end + nData > limit)
                return nullptr;
            if (nData)
                std::memcpy(end, data, nData);
            current->length = uint16_t(current->length + nData);
            return current;
        }
    }
    // Unlike buildPacketList, nothing is split here: an oversized message gets null.
    if (nData > MaxPacketBytes)
        return nullptr;
    // The first packet sits at packet[0]; each later one goes where MIDIPacketNext places the one
    // after current.
    MIDIPacket *packet = list->numPackets ? MIDIPacketNext(current) : &list->packet[0];
    Byte *start = reinterpret_cast<Byte *>(packet);
    // The whole new packet, header and data, must end at or before the buffer's end.
    if (start < reinterpret_cast<const Byte *>(list) || start + HeaderSize + nData > limit)
        return nullptr;
    packet->timeStamp = time;
    packet->length = uint16_t(nData);
    if (nData)
        std::memcpy(packet->data, data, nData);
    ++list->numPackets;
    return packet;
}

MIDITimeStamp KMIDIGetCurrentHostTime()
{
    // Monotonic nanoseconds, not wall-clock time, so timestamps only compare with others from this
    // function.
    return MIDITimeStamp(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

namespace KMIDIInternal {

// ---------------------------------------------------------------------------
// Activity

Activity &Activity::instance()
{
    // Never destroyed: a MIDI thread may still report in while the process ends.
    static Activity *activity = new Activity;
    return *activity;
}

// Notifies under the mutex so that a waiter between testing the count and sleeping cannot miss the
// wake; a count at or below zero counts as idle.
void Activity::end(int n)
{
    if (m_pending.fetch_sub(n, std::memory_order_acq_rel) - n <= 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_idle.notify_all();
    }
}

bool Activity::waitIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // False when the timeout passes with items still pending.
    return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_pending.load() <= 0; });
}

// ---------------------------------------------------------------------------
// Packet list building

void buildPacketList(const std::vector<QueuedPacket> &packets, std::vector<uint32_t> &buffer)
{
    // First pass sizes the buffer so the second never reallocates. An empty message still makes
    // one packet of length 0, and a 70000-byte one becomes packets of 65535 and 4465 bytes, each
    // rounded up to 4.
    size_t size = offsetof(MIDIPacketList, packet);
    for (const QueuedPacket &p : packets) {
        size_t left = size_t(p.bytes.size());
        do {
            const size_t part = std::min(left, MaxPacketBytes);
            size = align4(size + HeaderSize + part);
            left -= part;
        } while (left > 0);
    }
    // uint32_t storage keeps the list 4-byte aligned; the extra word covers the last partial word,
    // and assign zeroes everything.
    buffer.assign(size / 4 + 1, 0);
    auto *list = reinterpret_cast<MIDIPacketList *>(buffer.data());
    list->numPackets = 0;
    MIDIPacket *packet = &list->packet[0];
    for (const QueuedPacket &p : packets) {
        const Byte *bytes = reinterpret_cast<const Byte *>(p.bytes.constData());
        size_t left = size_t(p.bytes.size());
        do {
            const size_t part = std::min(left, MaxPacketBytes);
            // Later packets are found with MIDIPacketNext from the previous one, so they land
            // where the sizing pass allowed for them.
            if (list->numPackets)
                packet = MIDIPacketNext(packet);
            packet->timeStamp = p.time;
            packet->length = uint16_t(part);
            if (part)
                std::memcpy(packet->data, bytes, part);
            bytes += part;
            left -= part;
            ++list->numPackets;
        } while (left > 0);
    }
}

// Single-message form used for ring messages; buffer is reused between calls.
void buildPacketList(MIDITimeStamp time, const Byte *bytes, size_t length, std::vector<uint32_t> &buffer)
{
    size_t size = offsetof(MIDIPacketList, packet);
    size_t left = length;
    do {
        const size_t part = std::min(left, MaxPacketBytes);
        size = align4(size + HeaderSize + part);
        left -= part;
    } while (left > 0);
    // Grows once to the longest message; no clearing: every byte read is written.
    if (buffer.size() < size / 4 + 1)
        buffer.resize(size / 4 + 1);
    auto *list = reinterpret_cast<MIDIPacketList *>(buffer.data());
    list->numPackets = 0;
    MIDIPacket *packet = &list->packet[0];
    left = length;
    do {
        const size_t part = std::min(left, MaxPacketBytes);
        if (list->numPackets)
            packet = MIDIPacketNext(packet);
        packet->timeStamp = time;
        packet->length = uint16_t(part);
        if (part)
            std::memcpy(packet->data, bytes, part);
        bytes += part;
        left -= part;
        ++list->numPackets;
    } while (left > 0);
}

// ---------------------------------------------------------------------------
// Delivery

namespace {

// Incoming messages the layer dropped, over every port of the process.
std::atomic<unsigned long long> g_droppedInput{0};

} // namespace

Delivery::Delivery(MIDIReadProc proc, void *refCon)
    : m_proc(proc), m_refCon(refCon)
{
    // Process-private semaphore starting at zero, so the thread sleeps until the first wake.
    sem_init(&m_bell, 0, 0);
}

std::shared_ptr<Delivery> Delivery::create(MIDIReadProc proc, void *refCon)
{
    std::shared_ptr<Delivery> delivery(new Delivery(proc, refCon));
    // The thread holds the object until it ends, so that a last owner letting
    // go from inside the read procedure does not pull it from under the thread.
    delivery->m_thread = std::thread([self = delivery] { self->run(); });
    std::unique_lock<std::mutex> lock(delivery->m_mutex);
    // Blocks until run has stored its thread id, so stop and onOwnThread can compare ids as soon
    // as create returns.
    delivery->m_started.wait(lock, [&] { return delivery->m_threadId != std::thread::id(); });
    return delivery;
}

Delivery::~Delivery()
{
    // The last reference went on the thread itself, as it ended.
    if (m_thread.joinable())
        m_thread.detach();
    sem_destroy(&m_bell);
}

// All or nothing: with 4194300 bytes queued, a 10-byte list goes over the 4194304-byte limit and
// is dropped whole.
bool Delivery::post(QueuedList list)
{
    size_t bytes = 0;
    for (const QueuedPacket &p : list.packets)
        bytes += size_t(p.bytes.size());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop || m_queuedBytes + bytes > MaxQueuedBytes) {
            m_dropped.fetch_add(1);
            g_droppedInput.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        m_queuedBytes += bytes;
        m_queue.push_back(std::move(list));
        // Begun under the same lock that stop takes to end the queue's count, so each queued list
        // is counted exactly once.
        Activity::instance().begin();
    }
    wake();
    return true;
}

bool Delivery::deliver(InputRing &ring, MIDITimeStamp time, void *connRefCon, const Byte *bytes, size_t length)
{
    // Counted before the message can be seen, so that the thread never ends
    // what was not begun.
    Activity::instance().begin();
    if (m_stop.load(std::memory_order_acquire) || !ring.write(time, connRefCon, bytes, length)) {
        Activity::instance().cancel();
        m_dropped.fetch_add(1, std::memory_order_relaxed);
        g_droppedInput.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    wake();
    return true;
}

// The ring is shared: the caller writes it, and the thread reads a copy of m_rings taken under the
// lock.
std::shared_ptr<InputRing> Delivery::attachRing(size_t capacity)
{
    auto ring = std::make_shared<InputRing>(capacity);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rings.push_back(ring);
    return ring;
}

void Delivery::detachRing(const std::shared_ptr<InputRing> &ring)
{
    if (!ring)
        return;
    // The ring stays in m_rings until drainRings finds it closed and empty.
    ring->close();
    // The thread lets it go once it has read it empty.
    wake();
}

void Delivery::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A second stop after the thread was joined does nothing.
        if (m_stop && !m_thread.joinable())
            return;
        m_stop = true;
    }
    wake();
    // No join on the delivery's own thread, which would wait on itself; that thread returns at its
    // next check of m_stop.
    const bool joined = m_thread.joinable() && std::this_thread::get_id() != m_threadId;
    if (joined)
        m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Each queued list began the count once, so ending queue.size() keeps Activity balanced.
    Activity::instance().end(int(m_queue.size()));
    m_queue.clear();
    m_queuedBytes = 0;
    // Only the reader may take from a ring: the thread, or whoever ended it.
    if (joined || std::this_thread::get_id() == m_threadId)
        discardRings();
}

// Reads every ring empty and ends one count per message read, because the thread will never
// deliver them.
void Delivery::discardRings()
{
    std::vector<Byte> message;
    MIDITimeStamp time = 0;
    void *connRefCon = nullptr;
    for (const std::shared_ptr<InputRing> &ring : m_rings) {
        int n = 0;
        while (ring->read(&time, &connRefCon, message))
            ++n;
        if (n)
            Activity::instance().end(n);
    }
    m_rings.clear();
}

bool Delivery::onOwnThread() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::this_thread::get_id() == m_threadId;
}

void Delivery::run()
{
    pthread_setname_np(pthread_self(), "kelva-midi-in");
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_threadId = std::this_thread::get_id();
    }
    m_started.notify_all();

    std::vector<uint32_t> buffer;
    std::vector<std::shared_ptr<InputRing>> rings;
    std::vector<Byte> message;
    for (;;) {
        // Retries only on EINTR; any other failure falls through to checking the queue and rings.
        while (sem_wait(&m_bell) != 0 && errno == EINTR) {
        }
        // Everything there is now: the posted lists, then the rings.
        for (;;) {
            QueuedList list;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Stop is checked before each list, so after stop at most the read procedure call
                // already running completes.
                if (m_stop)
                    return;
                if (m_queue.empty()) {
                    // The rings are copied under the lock so drainRings can read them while other
                    // threads attach or remove rings.
                    rings = m_rings;
                    break;
                }
                list = std::move(m_queue.front());
                m_queue.pop_front();
                for (const QueuedPacket &p : list.packets)
                    m_queuedBytes -= size_t(p.bytes.size());
            }
            buildPacketList(list.packets, buffer);
            // Called without m_mutex held, so the read procedure may post or call onOwnThread
            // without deadlocking.
            m_proc(reinterpret_cast<const MIDIPacketList *>(buffer.data()), m_refCon, list.connRefCon);
            // Ended only after the read procedure returns, so waitIdle means the reader has seen
            // everything.
            Activity::instance().end();
        }
        drainRings(rings, buffer, message);
    }
}

void Delivery::drainRings(std::vector<std::shared_ptr<InputRing>> &rings, std::vector<uint32_t> &buffer,
                          std::vector<Byte> &message)
{
    bool closedEmpty = false;
    for (const std::shared_ptr<InputRing> &ring : rings) {
        MIDITimeStamp time = 0;
        void *connRefCon = nullptr;
        // Stop is checked before each message; what remains is left to stop's discardRings.
        while (!m_stop.load(std::memory_order_acquire) && ring->read(&time, &connRefCon, message)) {
            buildPacketList(time, message.data(), message.size(), buffer);
            m_proc(reinterpret_cast<const MIDIPacketList *>(buffer.data()), m_refCon, connRefCon);
            Activity::instance().end();
        }
        // Closed before this read: nothing can follow what was read.
        closedEmpty = closedEmpty || (ring->closed() && ring->empty());
    }
    // The snapshot is dropped so the thread keeps no reference to a ring that is about to be
    // removed.
    rings.clear();
    if (!closedEmpty)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Closed and empty is checked again under the lock against the current m_rings, which other
    // threads may have changed.
    m_rings.erase(std::remove_if(m_rings.begin(), m_rings.end(),
                                 [](const std::shared_ptr<InputRing> &r) { return r->closed() && r->empty(); }),
                  m_rings.end());
}

} // namespace KMIDIInternal

unsigned long long KMIDIGetDroppedInputCount()
{
    // Sum over every Delivery in the process, unlike the per-object dropped().
    return KMIDIInternal::g_droppedInput.load(std::memory_order_relaxed);
}
