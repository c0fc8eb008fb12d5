// Whole incoming messages from one back-end thread to a delivery thread.
// The writer is a back end's input callback, which under JACK runs inside
// the real-time process cycle: it must not allocate, lock or wait. So the
// storage is allocated once, the two ends meet only through two atomic
// positions (one writer, one reader), and a message that does not fit is
// dropped and counted instead of waiting for room.
#pragma once

#include "platform/midi/KCoreMIDI.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

namespace KMIDIInternal {

class InputRing
{
public:
    // Room for a few minutes of a MIDI cable's traffic, and for the longest
    // system-exclusive message the editor meets many times over.
    static constexpr size_t DefaultCapacity = 1u << 20;

    // capacity is rounded up to a power of two.
    explicit InputRing(size_t capacity = DefaultCapacity)
    {
        m_capacity = 64;
        while (m_capacity < capacity)
            m_capacity <<= 1;
        m_storage.reset(new Byte[m_capacity]);
    }
    InputRing(const InputRing &) = delete;
    InputRing &operator=(const InputRing &) = delete;

    // The writer's thread only. Wait-free: false (and counted) when the
    // message does not fit now.
    bool write(MIDITimeStamp time, void *connRefCon, const Byte *bytes, size_t length)
    {
        const size_t head = m_head.load(std::memory_order_relaxed);
        const size_t tail = m_tail.load(std::memory_order_acquire);
        const size_t need = sizeof(Header) + length;
        if (length == 0 || need > m_capacity - (head - tail)) {
            m_dropped.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        const Header header{time, connRefCon, length};
        copyIn(head, &header, sizeof header);
        copyIn(head + sizeof header, bytes, length);
        m_head.store(head + need, std::memory_order_release);
        return true;
    }

    // The reader's thread only. Takes the oldest message into message (whose
    // storage is reused); false when there is none.
    bool read(MIDITimeStamp *time, void **connRefCon, std::vector<Byte> &message)
    {
        const size_t tail = m_tail.load(std::memory_order_relaxed);
        const size_t head = m_head.load(std::memory_order_acquire);
        if (head == tail)
            return false;
        Header header;
        copyOut(tail, &header, sizeof header);
        message.resize(header.length);
        copyOut(tail + sizeof header, message.data(), header.length);
        m_tail.store(tail + sizeof header + header.length, std::memory_order_release);
        *time = header.time;
        *connRefCon = header.connRefCon;
        return true;
    }

    bool empty() const
    {
        return m_head.load(std::memory_order_acquire) == m_tail.load(std::memory_order_acquire);
    }

    // Any thread. Messages that found no room.
    long dropped() const { return m_dropped.load(std::memory_order_relaxed); }

    // The writer has ended: once read empty, the ring can go.
    void close() { m_closed.store(true, std::memory_order_release); }
    bool closed() const { return m_closed.load(std::memory_order_acquire); }

private:
    struct Header
    {
        MIDITimeStamp time;
        void *connRefCon;
        size_t length;
    };

    // Positions count bytes from the start and wrap only as indices.
    void copyIn(size_t at, const void *from, size_t n)
    {
        const size_t i = at & (m_capacity - 1);
        const size_t first = std::min(n, m_capacity - i);
        std::memcpy(m_storage.get() + i, from, first);
        if (n > first)
            std::memcpy(m_storage.get(), static_cast<const Byte *>(from) + first, n - first);
    }
    void copyOut(size_t at, void *to, size_t n) const
    {
        const size_t i = at & (m_capacity - 1);
        const size_t first = std::min(n, m_capacity - i);
        std::memcpy(to, m_storage.get() + i, first);
        if (n > first)
            std::memcpy(static_cast<Byte *>(to) + first, m_storage.get(), n - first);
    }

    size_t m_capacity;
    std::unique_ptr<Byte[]> m_storage;
    // Apart, so that the two threads do not share a cache line.
    alignas(64) std::atomic<size_t> m_head{0};
    alignas(64) std::atomic<size_t> m_tail{0};
    alignas(64) std::atomic<long> m_dropped{0};
    std::atomic<bool> m_closed{false};
};

} // namespace KMIDIInternal
