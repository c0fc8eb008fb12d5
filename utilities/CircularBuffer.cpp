/*
 * Implements the lock-free ring for one writer and one reader. Write and read copy in at most two
 * pieces around the end of the array. Each advances only its own index and then publishes through
 * the shared count, which avail and space read with acquire ordering to pair with those releases.
 */
#include "utilities/CircularBuffer.h"

#include <algorithm>
#include <cstring>

CircularBuffer::CircularBuffer(long size)
    : m_size(std::max(size, 0L))
{
    // A size of 0 or less leaves no storage; space() is then 0, so every write returns 0.
    if (m_size > 0)
        m_data = new unsigned char[size_t(m_size)];
}

CircularBuffer::~CircularBuffer()
{
    delete[] m_data;
}

long CircularBuffer::avail() const
{
    return m_count.load(std::memory_order_acquire);
}

long CircularBuffer::space() const
{
    return m_size - m_count.load(std::memory_order_acquire);
}

long CircularBuffer::head() const
{
    return m_head.load(std::memory_order_relaxed);
}

long CircularBuffer::tail() const
{
    return m_tail.load(std::memory_order_relaxed);
}

long CircularBuffer::write(const unsigned char *bytes, long length)
{
    if (!bytes || length <= 0)
        return 0;
    // Writes are cut to the free space, so the count never exceeds m_size.
    length = std::min(length, space());
    long head = m_head.load(std::memory_order_relaxed);
    long left = length;
    while (left > 0) {
        // Copies up to the array's end, then wraps: with size 8, head 6 and 5 bytes, 2 bytes go to
        // 6..7 and 3 to 0..2, leaving head at 3.
        const long part = std::min(left, m_size - head);
        std::memcpy(m_data + head, bytes, size_t(part));
        bytes += part;
        left -= part;
        head += part;
        if (head == m_size)
            head = 0;
    }
    m_head.store(head, std::memory_order_relaxed);
    // Only now may the reader see the bytes.
    m_count.fetch_add(length, std::memory_order_release);
    return length;
}

long CircularBuffer::read(unsigned char *destination, long length)
{
    if (length <= 0)
        return 0;
    length = std::min(length, avail());
    long tail = m_tail.load(std::memory_order_relaxed);
    long left = length;
    while (left > 0) {
        const long part = std::min(left, m_size - tail);
        // A null destination still advances tail, so the bytes are skipped.
        if (destination) {
            std::memcpy(destination, m_data + tail, size_t(part));
            destination += part;
        }
        left -= part;
        tail += part;
        if (tail == m_size)
            tail = 0;
    }
    m_tail.store(tail, std::memory_order_relaxed);
    // Gives the space back to the writer once the bytes are out.
    m_count.fetch_sub(length, std::memory_order_release);
    return length;
}

const void *CircularBuffer::contiguous(long length) const
{
    const long tail = m_tail.load(std::memory_order_relaxed);
    // With size 8, tail 6 and 4 bytes asked, only 2 lie before the end, so null is returned even
    // when 4 are available.
    if (avail() < length || m_size - tail < length)
        return nullptr;
    return m_data + tail;
}
