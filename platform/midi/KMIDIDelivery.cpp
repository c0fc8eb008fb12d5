#include "platform/midi/KMIDIDelivery_p.h"

#include <pthread.h>

#include <chrono>
#include <cstring>

namespace {

constexpr size_t HeaderSize = offsetof(MIDIPacket, data);
constexpr size_t MaxPacketBytes = 0xFFFF;

size_t align4(size_t n)
{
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
        if (current->timeStamp == time && !sysEx && current->length + nData <= MaxPacketBytes) {
            Byte *end = current->data + current->length;
            if (end + nData > limit)
                return nullptr;
            if (nData)
                std::memcpy(end, data, nData);
            current->length = uint16_t(current->length + nData);
            return current;
        }
    }
    if (nData > MaxPacketBytes)
        return nullptr;
    MIDIPacket *packet = list->numPackets ? MIDIPacketNext(current) : &list->packet[0];
    Byte *start = reinterpret_cast<Byte *>(packet);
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

void Activity::begin(int n)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending += n;
}

void Activity::end(int n)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending -= n;
    if (m_pending <= 0) {
        m_pending = 0;
        m_idle.notify_all();
    }
}

bool Activity::waitIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_pending == 0; });
}

// ---------------------------------------------------------------------------
// Packet list building

void buildPacketList(const std::vector<QueuedPacket> &packets, std::vector<uint32_t> &buffer)
{
    size_t size = offsetof(MIDIPacketList, packet);
    for (const QueuedPacket &p : packets) {
        size_t left = size_t(p.bytes.size());
        do {
            const size_t part = std::min(left, MaxPacketBytes);
            size = align4(size + HeaderSize + part);
            left -= part;
        } while (left > 0);
    }
    buffer.assign(size / 4 + 1, 0);
    auto *list = reinterpret_cast<MIDIPacketList *>(buffer.data());
    list->numPackets = 0;
    MIDIPacket *packet = &list->packet[0];
    for (const QueuedPacket &p : packets) {
        const Byte *bytes = reinterpret_cast<const Byte *>(p.bytes.constData());
        size_t left = size_t(p.bytes.size());
        do {
            const size_t part = std::min(left, MaxPacketBytes);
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

// ---------------------------------------------------------------------------
// Delivery

Delivery::Delivery(MIDIReadProc proc, void *refCon)
    : m_proc(proc), m_refCon(refCon)
{
}

std::shared_ptr<Delivery> Delivery::create(MIDIReadProc proc, void *refCon)
{
    std::shared_ptr<Delivery> delivery(new Delivery(proc, refCon));
    // The thread holds the object until it ends, so that a last owner letting
    // go from inside the read procedure does not pull it from under the thread.
    delivery->m_thread = std::thread([self = delivery] { self->run(); });
    std::unique_lock<std::mutex> lock(delivery->m_mutex);
    delivery->m_wake.wait(lock, [&] { return delivery->m_threadId != std::thread::id(); });
    return delivery;
}

Delivery::~Delivery()
{
    // The last reference went on the thread itself, as it ended.
    if (m_thread.joinable())
        m_thread.detach();
}

bool Delivery::post(QueuedList list)
{
    size_t bytes = 0;
    for (const QueuedPacket &p : list.packets)
        bytes += size_t(p.bytes.size());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop || m_queuedBytes + bytes > MaxQueuedBytes) {
            m_dropped.fetch_add(1);
            return false;
        }
        m_queuedBytes += bytes;
        m_queue.push_back(std::move(list));
        Activity::instance().begin();
    }
    m_wake.notify_one();
    return true;
}

void Delivery::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop && !m_thread.joinable())
            return;
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable() && std::this_thread::get_id() != m_threadId)
        m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    Activity::instance().end(int(m_queue.size()));
    m_queue.clear();
    m_queuedBytes = 0;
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
    m_wake.notify_all();

    std::vector<uint32_t> buffer;
    for (;;) {
        QueuedList list;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                return;
            list = std::move(m_queue.front());
            m_queue.pop_front();
            for (const QueuedPacket &p : list.packets)
                m_queuedBytes -= size_t(p.bytes.size());
        }
        buildPacketList(list.packets, buffer);
        m_proc(reinterpret_cast<const MIDIPacketList *>(buffer.data()), m_refCon, list.connRefCon);
        Activity::instance().end();
    }
}

} // namespace KMIDIInternal
