// A fixed-size byte ring for exactly one writing and one reading thread,
// without a lock. The writer moves only head, the reader only tail; the
// byte count is the one field both change, and each change is published
// after the copy (release) and observed before touching the bytes
// (acquire), so neither side sees bytes the other has not finished with.
#pragma once

#include "utilities/utilities_global.h"

#include <atomic>

class KELVA_UTILITIES_EXPORT CircularBuffer
{
public:
    explicit CircularBuffer(long size);
    ~CircularBuffer();

    CircularBuffer(const CircularBuffer &) = delete;
    CircularBuffer &operator=(const CircularBuffer &) = delete;

    // Reader thread: bytes stored and not yet read.
    long avail() const;
    // Writer thread: bytes that can be written now.
    long space() const;

    // Any thread (a snapshot).
    long head() const;
    long tail() const;
    long size() const { return m_size; }

    // Writer thread. Writes as many of length bytes as fit; returns how many.
    long write(const unsigned char *bytes, long length);

    // Reader thread. Takes up to length bytes into destination, or discards
    // them when destination is null; returns how many.
    long read(unsigned char *destination, long length);

    // Reader thread. The next length readable bytes when they lie unbroken
    // in the ring, else null; nothing is consumed (read or skip them after).
    const void *contiguous(long length) const;

private:
    std::atomic<long> m_head{0};
    std::atomic<long> m_tail{0};
    std::atomic<long> m_count{0};
    unsigned char *m_data = nullptr;
    const long m_size;
};
