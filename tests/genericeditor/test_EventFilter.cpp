// Incoming events: the ring of 1024, what the filter takes from the host's
// queue and when, and the pusher thread against MPDisconnect.
#include "ComponentFixture.h"

#include "genericeditor/MPEventBuffer.h"

#include <thread>

using namespace ComponentFixture;

namespace {

tagMPEVENT sysExEvent(uint32_t port, uint8_t tag)
{
    tagMPEVENT e;
    std::memset(&e, 0, sizeof e);
    e.type = MPEvent::SysEx;
    e.port = port;
    e.length = 2;
    e.data.pointer = static_cast<uint8_t *>(std::malloc(2));
    e.data.pointer[0] = tag;
    e.data.pointer[1] = 0xF7;
    return e;
}

TEST(MPEventBuffer, KeepsOrderAcrossTheWrapAndDropsTheNewestWhenFull)
{
    EXPECT_EQ(MPEventBuffer(3).capacity(), 16u);
    MPEventBuffer ring(CompIMPEventFilter::BufferCapacity);
    // Move the read point so that the ring wraps.
    for (int i = 0; i < 1000; ++i) {
        tagMPEVENT e = sysExEvent(1, 0);
        ASSERT_TRUE(ring.pushEvent(e));
        tagMPEVENT out = ring.popEvent();
        MPEventBuffer::releaseEvent(out);
    }
    for (uint32_t i = 0; i < 1024; ++i) {
        tagMPEVENT e = sysExEvent(i, uint8_t(i));
        ASSERT_TRUE(ring.pushEvent(e));
    }
    EXPECT_TRUE(ring.isFull());
    EXPECT_EQ(ring.writePoint(), ring.readPoint());

    // The 1025th is dropped: its block is freed at once and it is marked done.
    tagMPEVENT extra = sysExEvent(9999, 0x55);
    EXPECT_FALSE(ring.pushEvent(extra));
    EXPECT_EQ(extra.type, MPEvent::Finished);
    EXPECT_EQ(extra.data.pointer, nullptr);
    EXPECT_EQ(ring.count(), 1024u);

    for (uint32_t i = 0; i < 1024; ++i) {
        tagMPEVENT e = ring.popEvent();
        ASSERT_EQ(e.port, i) << "oldest first";
        MPEventBuffer::releaseEvent(e);
    }
    EXPECT_TRUE(ring.isEmpty());
    EXPECT_EQ(ring.popEvent().type, MPEvent::Finished);

    // What is left at the end is freed with the ring.
    for (int i = 0; i < 5; ++i) {
        tagMPEVENT e = sysExEvent(1, 0);
        ring.pushEvent(e);
    }
}

class EventFilter : public ComponentFixture::Test
{
protected:
    void SetUp() override
    {
        ComponentFixture::Test::SetUp();
        ASSERT_EQ(connect(), KResult::Ok);
        choose(0, kIn1, kOut1);
    }
};

TEST_F(EventFilter, TakesNothingWhileDisabledOrWithoutPendingEvents)
{
    FakeHost::Queue queue;
    queue.addSysEx(11, QByteArray::fromHex("01F7"));
    comp->eventFilter()->setEnable(false);
    EXPECT_EQ(filter()->MPOnEvents(&queue, FakeHost::Queue::pending()), KResult::Ok);
    EXPECT_EQ(queue.m_asked, 0);

    comp->eventFilter()->setEnable(true);
    tagMPQSTATUS idle;
    std::memset(&idle, 0, sizeof idle);
    idle.flags = 0xBF; // every bit but the pending one
    EXPECT_EQ(filter()->MPOnEvents(&queue, idle), KResult::Ok);
    EXPECT_EQ(queue.m_asked, 0);
    EXPECT_EQ(filter()->MPOnEvents(nullptr, FakeHost::Queue::pending()), KResult::Ok);
}

TEST_F(EventFilter, EventsNobodyListensToAreFreedAndNotDelivered)
{
    FakeHost::Queue queue;
    queue.addSysEx(12, QByteArray::fromHex("02F7")); // input port 12 is nobody's
    queue.addSysEx(11, QByteArray::fromHex("01F7"));
    ASSERT_EQ(filter()->MPOnEvents(&queue, FakeHost::Queue::pending()), KResult::Ok);
    EXPECT_EQ(queue.m_asked, 2);
    ASSERT_TRUE(deliverMarker(11));
    const auto reads = readsBeforeMarker();
    ASSERT_EQ(reads.size(), 1);
    EXPECT_EQ(FakeHost::hex(reads[0].bytes), QByteArray("01 F7"));
}

TEST_F(EventFilter, TwoProxiesOnOneInputPortGetTheEventOnce)
{
    choose(1, kIn1, kOut2);
    FakeHost::Queue queue;
    queue.addSysEx(11, QByteArray::fromHex("03F7"));
    ASSERT_EQ(filter()->MPOnEvents(&queue, FakeHost::Queue::pending()), KResult::Ok);
    ASSERT_TRUE(deliverMarker(11));
    const auto reads = readsBeforeMarker();
    ASSERT_EQ(reads.size(), 2);
    EXPECT_EQ(reads[0].port, 0);
    EXPECT_EQ(reads[1].port, 1);
}

TEST_F(EventFilter, AnEventFetchedAsTheFilterIsDisabledIsFreed)
{
    FakeHost::Queue queue;
    queue.addSysEx(11, QByteArray::fromHex("04F7"));
    queue.addSysEx(11, QByteArray::fromHex("05F7"));
    queue.addSysEx(11, QByteArray::fromHex("06F7"));
    // The service blocks the pusher so nothing is applied during the call.
    service.MAPI_lock(true);
    queue.beforeNext = [&](size_t next) {
        if (next == 1)
            comp->eventFilter()->setEnable(false);
    };
    ASSERT_EQ(filter()->MPOnEvents(&queue, FakeHost::Queue::pending()), KResult::Ok);
    EXPECT_EQ(queue.m_asked, 2) << "the queue is not asked again once disabled";
    EXPECT_EQ(comp->eventFilter()->bufferedEvents(), 0u) << "disabling drops what was buffered";
    service.MAPI_lock(false);
    comp->eventFilter()->setEnable(true);
    ASSERT_TRUE(deliverMarker(11));
    EXPECT_TRUE(readsBeforeMarker().isEmpty());
    // The leak checker sees whether the second event's block was freed; the
    // third stays the queue's.
}

TEST_F(EventFilter, TimeFormats)
{
    MPTIME_FORMAT a = 0, b = 0;
    uint32_t all = 0;
    EXPECT_EQ(filter()->MPGetSupportedTimeFormats(&a, &b, &all), KResult::Ok);
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(all, 7u);
    EXPECT_EQ(filter()->MPSetTimeFormat(8), KResult::Fail);
    EXPECT_EQ(filter()->MPSetTimeFormat(2), KResult::Ok);
    EXPECT_EQ(filter()->MPSetTimeFormat(0x11), KResult::Ok);
}

TEST_F(EventFilter, WithoutAServiceTheFilterRefuses)
{
    component->MPDisconnect();
    component->Release();
    component = nullptr;
    factory.m_refuse = KResult::Fail;
    component = makeComponent();
    comp = static_cast<CompIMPInitialise_KELVA *>(component);
    FakeHost::Queue queue;
    EXPECT_EQ(filter()->MPOnEvents(&queue, FakeHost::Queue::pending()), KResult::Fail);
}

TEST_F(EventFilter, DisconnectingWhileEventsFloodInIsSafe)
{
    // One host thread delivers events without pause while another connects
    // and disconnects: a proxy must never be used after MPDisconnect
    // deleted it (the sanitizers watch).
    std::atomic<bool> stop{false};
    std::thread events([&] {
        while (!stop.load()) {
            FakeHost::Queue queue;
            for (int i = 0; i < 8; ++i)
                queue.addSysEx(11, QByteArray::fromHex("07F7"));
            filter()->MPOnEvents(&queue, FakeHost::Queue::pending());
        }
    });
    std::thread connections([&] {
        for (int i = 0; i < 60; ++i) {
            component->MPDisconnect();
            uint32_t flags = 0;
            component->MPConnect(&client, &output, 0, 0, &flags);
            const QUuid ids[2] = {kIn1, kOut1};
            if (TInputOutput_KELVA *p = comp->inputOutput(0))
                p->selectPorts(ids, 0);
        }
    });
    connections.join();
    // Connected again at the end, the flood reaches the service.
    EXPECT_TRUE(FakeHost::processEventsUntil([&] { return !service.reads().isEmpty(); }));
    stop = true;
    events.join();
}

} // namespace
