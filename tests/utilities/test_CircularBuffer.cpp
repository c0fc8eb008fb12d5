#include "utilities/CircularBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <thread>
#include <vector>

namespace {

// One ring of 8 bytes driven through a script; a model queue holds what the
// reader must see. Bytes written are numbered on, so every read checks order.
TEST(CircularBuffer, Script)
{
    enum Op { Write, Read, Skip, Contiguous };
    struct Step { Op op; long length; long result; long head; long tail; long avail; };
    const Step steps[] = {
        {Write, 10, 8, 0, 0, 8},      // too long: only what fits
        {Read, 8, 8, 0, 0, 0},
        {Read, 1, 0, 0, 0, 0},        // nothing stored
        {Write, 6, 6, 6, 0, 6},
        {Read, 4, 4, 6, 4, 2},
        {Write, 6, 6, 4, 4, 8},       // 2 bytes at 6 and 7, then 4 at 0 to 3
        {Write, 1, 0, 4, 4, 8},       // full
        {Contiguous, 4, 1, 4, 4, 8},  // bytes 4..7 lie unbroken
        {Skip, 3, 3, 4, 7, 5},        // discarded
        {Contiguous, 4, 0, 4, 7, 5},  // 7, then 0..2: broken by the end
        {Contiguous, 1, 1, 4, 7, 5},
        {Read, 4, 4, 4, 3, 1},        // read across the end
        {Contiguous, 2, 0, 4, 3, 1},  // only one byte stored
        {Read, 9, 1, 4, 4, 0},
        {Write, 0, 0, 4, 4, 0},
        {Read, -1, 0, 4, 4, 0},
    };

    CircularBuffer ring(8);
    EXPECT_EQ(ring.size(), 8);
    EXPECT_EQ(ring.space(), 8);
    std::deque<unsigned char> model;
    unsigned char next = 1;
    int index = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(index++);
        switch (s.op) {
        case Write: {
            std::vector<unsigned char> bytes(size_t(std::max(s.length, 0L)));
            for (unsigned char &b : bytes)
                b = next++;
            next = static_cast<unsigned char>(next - s.length + s.result); // unwritten numbers come again
            EXPECT_EQ(ring.write(bytes.data(), s.length), s.result);
            model.insert(model.end(), bytes.begin(), bytes.begin() + s.result);
            break;
        }
        case Read: {
            std::vector<unsigned char> out(16, 0);
            EXPECT_EQ(ring.read(out.data(), s.length), s.result);
            for (long i = 0; i < s.result; ++i) {
                EXPECT_EQ(out[size_t(i)], model.front());
                model.pop_front();
            }
            break;
        }
        case Skip:
            EXPECT_EQ(ring.read(nullptr, s.length), s.result);
            model.erase(model.begin(), model.begin() + s.result);
            break;
        case Contiguous: {
            const auto *p = static_cast<const unsigned char *>(ring.contiguous(s.length));
            EXPECT_EQ(p != nullptr, s.result == 1);
            if (p) {
                for (long i = 0; i < s.length; ++i)
                    EXPECT_EQ(p[i], model[size_t(i)]);
            }
            break;
        }
        }
        EXPECT_EQ(ring.head(), s.head);
        EXPECT_EQ(ring.tail(), s.tail);
        EXPECT_EQ(ring.avail(), s.avail);
        EXPECT_EQ(ring.space(), 8 - s.avail);
        EXPECT_EQ(long(model.size()), s.avail);
    }
}

// One producer and one consumer move a numbered byte stream through a small
// ring in chunks of changing sizes, so every offset and wrap is crossed; the
// consumer must get every byte once, in order.
TEST(CircularBuffer, OneProducerOneConsumer)
{
    constexpr uint32_t kValues = 100000;
    CircularBuffer ring(61);

    std::thread producer([&ring] {
        std::vector<unsigned char> stream(kValues * 4);
        for (uint32_t v = 0; v < kValues; ++v)
            std::memcpy(&stream[v * 4], &v, 4);
        size_t at = 0;
        long chunk = 1;
        while (at < stream.size()) {
            const long length = std::min<long>(chunk, long(stream.size() - at));
            at += size_t(ring.write(&stream[at], length));
            chunk = chunk % 13 + 1;
            if (ring.space() == 0)
                std::this_thread::yield();
        }
    });

    std::vector<unsigned char> received;
    received.reserve(kValues * 4);
    long chunk = 1;
    unsigned char buffer[32];
    while (received.size() < kValues * 4) {
        const long n = ring.read(buffer, chunk);
        received.insert(received.end(), buffer, buffer + n);
        chunk = chunk % 17 + 1;
        if (n == 0)
            std::this_thread::yield();
    }
    producer.join();

    EXPECT_EQ(ring.avail(), 0);
    uint32_t mismatches = 0;
    for (uint32_t v = 0; v < kValues; ++v) {
        uint32_t got;
        std::memcpy(&got, &received[v * 4], 4);
        if (got != v && mismatches++ < 5)
            ADD_FAILURE() << "value " << v << " arrived as " << got;
    }
    EXPECT_EQ(mismatches, 0u);
}

} // namespace
