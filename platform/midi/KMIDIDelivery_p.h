// The MIDI threads of the layer: each input port and each destination of our
// own has one thread that calls its read procedure, so that a back end's own
// thread (the ALSA input thread, JACK's process cycle) only queues bytes and
// a slow reader never holds up a device or another port.
#pragma once

#include "platform/midi/KCoreMIDI.h"

#include <QByteArray>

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
class Activity
{
public:
    static Activity &instance();
    void begin(int n = 1);
    void end(int n = 1);
    bool waitIdle(int timeoutMs);

private:
    std::mutex m_mutex;
    std::condition_variable m_idle;
    long m_pending = 0;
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

    // Any thread, also a back end's real-time thread: takes a short lock and
    // never waits for the reader. False (the list is dropped and counted)
    // once stopped or over MaxQueuedBytes.
    bool post(QueuedList list);

    // Any thread but this delivery's own. Waits for a running call of the
    // read procedure, then ends the thread; what is still queued is dropped.
    void stop();

    // True on this delivery's own thread (inside its read procedure).
    bool onOwnThread() const;

    // Lists dropped so far.
    long dropped() const { return m_dropped.load(); }

private:
    Delivery(MIDIReadProc proc, void *refCon);
    void run();

    const MIDIReadProc m_proc;
    void *const m_refCon;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QueuedList> m_queue;
    size_t m_queuedBytes = 0;
    bool m_stop = false;
    std::atomic<long> m_dropped{0};
    std::thread::id m_threadId;
    std::thread m_thread;
};

// Builds the packet list of queued packets into buffer (4-byte aligned);
// packets longer than a packet can say are cut into several.
void buildPacketList(const std::vector<QueuedPacket> &packets, std::vector<uint32_t> &buffer);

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
