// The input path of the ALSA and JACK back ends: the back end's thread (under
// JACK the real-time process cycle) hands each whole message to a ring, and
// the port's delivery thread calls the reader.
#include "platform/midi/KMIDIDelivery_p.h"
#include "support/HeldCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

using namespace KMIDIInternal;

// Allocations made by a thread that asked for them to be counted.
namespace {
thread_local bool t_counting = false;
std::atomic<int> g_allocations{0};
} // namespace

void *operator new(std::size_t n)
{
    if (t_counting)
        ++g_allocations;
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

std::vector<Byte> bytes(std::initializer_list<int> values)
{
    std::vector<Byte> out;
    for (int v : values)
        out.push_back(Byte(v));
    return out;
}

// What a reader got, message by message.
struct Reader
{
    std::mutex mutex;
    std::vector<std::vector<Byte>> messages;
    std::vector<void *> connRefCons;
    HeldCall *holdFirst = nullptr;

    static void read(const MIDIPacketList *list, void *refCon, void *connRefCon)
    {
        auto *self = static_cast<Reader *>(refCon);
        std::vector<Byte> message;
        forEachPacket(list, [&](const Byte *data, size_t length, MIDITimeStamp) {
            message.insert(message.end(), data, data + length);
        });
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            self->messages.push_back(message);
            self->connRefCons.push_back(connRefCon);
        }
        if (HeldCall *held = self->holdFirst) {
            self->holdFirst = nullptr;
            held->hold();
        }
    }
};

} // namespace

// Messages of every length come out whole and in order, also where they
// run over the end of the storage; what does not fit is refused and counted.
TEST(MIDIInputRing, MessagesComeOutWholeAndInOrderAndWhatDoesNotFitIsCounted)
{
    InputRing ring(100); // 128 bytes
    std::vector<Byte> out;
    MIDITimeStamp time = 0;
    void *ref = nullptr;
    int tag = 0;
    for (size_t length : {3, 1, 40, 2, 60, 3, 17, 90, 5, 33, 3, 70}) {
        ++tag;
        std::vector<Byte> message(length);
        for (size_t i = 0; i < length; ++i)
            message[i] = Byte(tag * 7 + int(i));
        ASSERT_TRUE(ring.write(MIDITimeStamp(tag), &tag, message.data(), message.size())) << length;
        ASSERT_TRUE(ring.read(&time, &ref, out));
        EXPECT_EQ(out, message);
        EXPECT_EQ(time, MIDITimeStamp(tag));
        EXPECT_EQ(ref, &tag);
        EXPECT_FALSE(ring.read(&time, &ref, out));
    }
    EXPECT_EQ(ring.dropped(), 0);

    // Full: the messages already in stay, the one that found no room is gone.
    const std::vector<Byte> note = bytes({0x90, 0x3C, 0x64});
    int written = 0;
    while (ring.write(1, nullptr, note.data(), note.size()))
        ++written;
    EXPECT_GT(written, 0);
    EXPECT_EQ(ring.dropped(), 1);
    std::vector<Byte> huge(200, 0x41);
    EXPECT_FALSE(ring.write(1, nullptr, huge.data(), huge.size()));
    EXPECT_EQ(ring.dropped(), 2);
    for (int i = 0; i < written; ++i) {
        ASSERT_TRUE(ring.read(&time, &ref, out));
        EXPECT_EQ(out, note);
    }
    EXPECT_TRUE(ring.empty());
    huge.resize(128 - 24); // less its record header
    EXPECT_TRUE(ring.write(1, nullptr, huge.data(), huge.size())) << "the whole storage can be used";
}

// The back end's thread never waits for the reader, allocates nothing and
// takes no lock: with the reader held inside its first message the writer
// goes on until the ring is full, and the messages it could not place are
// counted where the layer reports its losses.
TEST(MIDIInputRing, TheBackEndThreadNeverWaitsOrAllocatesAndAFullRingIsCounted)
{
    Reader reader;
    HeldCall held;
    reader.holdFirst = &held;
    std::shared_ptr<Delivery> delivery = Delivery::create(&Reader::read, &reader);
    std::shared_ptr<InputRing> ring = delivery->attachRing(4096);
    const unsigned long long droppedBefore = KMIDIGetDroppedInputCount();
    int connection = 0;

    const std::vector<Byte> first = bytes({0xF0, 0x43, 0x10, 0x00, 0xF7});
    std::thread backEnd([&] {
        ASSERT_TRUE(delivery->deliver(*ring, 1, &connection, first.data(), first.size()));
    });
    backEnd.join();
    ASSERT_TRUE(held.waitInside(5000));

    auto controlChange = [](int i) {
        return std::vector<Byte>{Byte(0xB0), Byte(i & 0x7F), Byte((i >> 7) & 0x7F)};
    };
    std::vector<int> placed;
    placed.reserve(100000);
    int refused = 0;
    int allocations = -1;
    EXPECT_TRUE(held.doneWhileHeld([&] {
        t_counting = true;
        g_allocations = 0;
        for (int i = 0; refused < 3; ++i) {
            const Byte message[3] = {Byte(0xB0), Byte(i & 0x7F), Byte((i >> 7) & 0x7F)};
            if (delivery->deliver(*ring, MIDITimeStamp(i), &connection, message, sizeof message))
                placed.push_back(i);
            else
                ++refused;
        }
        allocations = g_allocations.load();
        t_counting = false;
    })) << "the writer does not wait for the reader";
    EXPECT_EQ(allocations, 0);

    std::vector<std::vector<Byte>> expected{first};
    for (int i : placed)
        expected.push_back(controlChange(i));
    EXPECT_GT(placed.size(), 100u);
    EXPECT_EQ(KMIDIGetDroppedInputCount() - droppedBefore, 3u);
    EXPECT_EQ(delivery->dropped(), 3);
    EXPECT_TRUE(Activity::instance().waitIdle(5000));
    {
        std::lock_guard<std::mutex> lock(reader.mutex);
        EXPECT_EQ(reader.messages, expected) << "every message placed is read, in order";
        for (void *ref : reader.connRefCons)
            EXPECT_EQ(ref, &connection);
    }
    delivery->detachRing(ring);
    delivery->stop();
}
