// The MIDI threads of the layer: each input port and each destination of our
// own has one thread that calls its read procedure, so that a back end's own
// thread (the ALSA input thread, JACK's process cycle) only hands bytes to a
// ring and a slow reader never holds up a device or another port.
#pragma once

#include "platform/midi/KCoreMIDI.h"
#include "platform/midi/KMIDIInputRing_p.h"

#include <QByteArray>

#include <semaphore.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace KMIDIInternal {

// Counts what has been queued and not yet handed over (packets and notices),
// so that a test can wait until the layer has nothing left to deliver.
// begin never locks: a real-time input callback counts its message with it.
class Activity
{
public:
    static Activity &instance();
    void begin(int n = 1) { m_pending.fetch_add(n, std::memory_order_relaxed); }
    // Takes back a begin whose item was never queued; never locks.
    void cancel(int n = 1) { m_pending.fetch_sub(n, std::memory_order_relaxed); }
    void end(int n = 1);
    bool waitIdle(int timeoutMs);

private:
    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::atomic<long> m_pending{0};
};

// One packet waiting to be delivered.
struct QueuedPacket
{
    MIDITimeStamp time = 0;
    QByteArray bytes;
};

// One packet list waiting to be delivered.
struct QueuedList
{
    void *connRefCon = nullptr;
    std::vector<QueuedPacket> packets;
};

class Delivery
{
public:
    // Bytes a port may hold back before further input is dropped (a reader
    // that stopped reading must not make the process grow without end).
    static constexpr size_t MaxQueuedBytes = 4u << 20;

    // Starts the thread. It runs until stop().
    static std::shared_ptr<Delivery> create(MIDIReadProc proc, void *refCon);
    ~Delivery();
    Delivery(const Delivery &) = delete;
    Delivery &operator=(const Delivery &) = delete;

    // Any thread but a real-time one (it allocates and takes a short lock);
    // never waits for the reader. False (the list is dropped and counted)
    // once stopped or over MaxQueuedBytes.
    bool post(QueuedList list);

    // A back end's input thread, also JACK's real-time process cycle: hands
    // one whole message to this delivery's thread through ring, whose only
    // writer the calling thread is. Never allocates, locks or waits; false
    // (the message is dropped and counted) when the ring is full or the
    // delivery stopped.
    bool deliver(InputRing &ring, MIDITimeStamp time, void *connRefCon, const Byte *bytes, size_t length);

    // Any thread, before its writer starts: a new ring this delivery reads.
    std::shared_ptr<InputRing> attachRing(size_t capacity = InputRing::DefaultCapacity);
    // Any thread, once its writer has ended: what the ring still holds is
    // delivered, then the delivery lets it go.
    void detachRing(const std::shared_ptr<InputRing> &ring);

    // Any thread but this delivery's own. Waits for a running call of the
    // read procedure, then ends the thread; what is still queued is dropped.
    void stop();

    // True on this delivery's own thread (inside its read procedure).
    bool onOwnThread() const;

    // Lists and ring messages dropped so far.
    long dropped() const { return m_dropped.load(); }

private:
    Delivery(MIDIReadProc proc, void *refCon);
    void run();
    void wake() { sem_post(&m_bell); }
    // On this delivery's thread: hands what the rings hold to the reader.
    void drainRings(std::vector<std::shared_ptr<InputRing>> &rings, std::vector<uint32_t> &buffer,
                    std::vector<Byte> &message);
    // After the thread ended: what the rings still hold is dropped.
    void discardRings();

    const MIDIReadProc m_proc;
    void *const m_refCon;
    mutable std::mutex m_mutex;
    std::condition_variable m_started;
    // Rung for every list, ring message and stop: the thread's one wait,
    // and one a real-time thread may ring.
    sem_t m_bell;
    std::deque<QueuedList> m_queue;
    size_t m_queuedBytes = 0;
    std::vector<std::shared_ptr<InputRing>> m_rings;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_dropped{0};
    std::thread::id m_threadId;
    std::thread m_thread;
};

// Builds the packet list of queued packets into buffer (4-byte aligned);
// packets longer than a packet can say are cut into several.
void buildPacketList(const std::vector<QueuedPacket> &packets, std::vector<uint32_t> &buffer);
// The same for one message.
void buildPacketList(MIDITimeStamp time, const Byte *bytes, size_t length, std::vector<uint32_t> &buffer);

// Calls hand(bytes, length) for each packet of list.
template <class F>
void forEachPacket(const MIDIPacketList *list, F hand)
{
    const MIDIPacket *p = &list->packet[0];
    for (uint32_t i = 0; i < list->numPackets; ++i) {
        hand(static_cast<const Byte *>(p->data), size_t(p->length), p->timeStamp);
        p = MIDIPacketNext(p);
    }
}

} // namespace KMIDIInternal
