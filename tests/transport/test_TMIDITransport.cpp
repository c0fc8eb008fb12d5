// The transport core: how received bytes become channel deliveries and
// system-exclusive events, the push thread that delivers the events, and
// the port questions answered from the accessor.
#include "transport/TMIDITransport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// Upper bound for each wait on the push thread, so a hang fails the test instead of blocking it.
constexpr int WaitMs = 10000;

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// What the readers were handed, and on which thread.
class Reader : public TMIDIReaderRefConInterface
{
public:
    // Sorts each delivery by thread. Anything not on the thread that built the Reader is a
    // push-thread event; the rest were delivered directly inside Transport::read.
    int read(int count, const void *bytes, bool, bool) override
    {
        const QByteArray message(static_cast<const char *>(bytes), count);
        std::lock_guard<std::mutex> lock(mutex);
        const bool onPushThread = QThread::currentThread() != testThread;
        (onPushThread ? events : direct).append(message);
        if (onPushThread)
            pushThreads.insert(QThread::currentThread());
        changed.notify_all();
        return count;
    }

    bool waitForEvents(qsizetype n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Returns false when fewer than n push-thread events arrive within WaitMs.
        return changed.wait_for(lock, std::chrono::milliseconds(WaitMs), [&] { return events.size() >= n; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    // This is captured when the Reader is constructed, so a Reader must be made on the test
    // thread.
    QThread *testThread = QThread::currentThread();
    QList<QByteArray> events;   // on the push thread
    QList<QByteArray> direct;   // inside read, on the caller's thread
    std::set<QThread *> pushThreads;
};

// The core with the back-end half left empty.
class Transport : public TMIDITransport
{
public:
    explicit Transport(IMIDIPortAccessor *accessor = nullptr)
        : TMIDITransport(accessor)
    {
    }
    // Only the shared core is under test, so the back-end methods are fixed stubs.
    int numberOfInputs() const override { return 0; }
    int numberOfOutputs() const override { return 0; }
    QUuid getInpPortDescriptor(int) const override { return QUuid(); }
    QUuid getOutPortDescriptor(int) const override { return QUuid(); }
    int openInput(int) override { return 0; }
    int closeInput() override { return 0; }
    int openOutput(int) override { return 0; }
    int closeOutput() override { return 0; }
    int outputData(int, const void *) override { return 0; }
};

QStringList texts(const QList<QByteArray> &list)
{
    QStringList out;
    for (const QByteArray &b : list)
        out << QString::fromLatin1(b.toHex(' '));
    return out;
}

TEST(TransportCore, MessageLengthsFollowTheStatusByte)
{
    Transport t;
    const std::pair<int, int> cases[] = {
        {0x00, 1}, {0x45, 1}, {0x7F, 1}, {0x80, 3}, {0x9F, 3}, {0xA0, 3}, {0xB5, 3}, {0xC5, 2}, {0xD0, 2},
        {0xE3, 3}, {0xF0, 1}, {0xF1, 2}, {0xF2, 3}, {0xF3, 2}, {0xF6, 1}, {0xF7, 1}, {0xF8, 1}, {0xFF, 1},
    };
    // The cases expect three bytes for 0x80 to 0xBF and 0xE0 to 0xEF, and two for 0xC0 to 0xDF.
    // Among system bytes, F1 and F3 give two and F2 gives three. Data bytes and the other system
    // bytes count one.
    for (const auto &c : cases)
        EXPECT_EQ(t.midi_msg_length(static_cast<unsigned char>(c.first)), c.second) << std::hex << c.first;
}

TEST(TransportCore, ReadCutsTheBytesIntoChannelDeliveriesAndEvents)
{
    // MaxSysExSize data bytes plus F0, 43 and F7 make this dump longer than MaxSysExSize.
    const QByteArray longDump = hex("f043") + QByteArray(TMIDITransport::MaxSysExSize, '\x11') + hex("f7");
    struct Case
    {
        const char *what;
        QList<QByteArray> calls;
        QStringList events;
        QStringList direct;
        long dropped;
        QList<int> results;
        bool sysEx = true;
    };
    // With sysEx set, bytes from F0 to F7 are gathered across calls into one push-thread event.
    // Data before an F0 is dropped without being counted. A channel message, or an F8 inside a
    // dump, goes directly to the readers. A second F0, a channel status, or excess length ends the
    // unfinished message and counts one drop. Each result is the call's byte count, except the
    // mixed call, which returns 3 for seven bytes.
    const Case cases[] = {
        {"one message", {hex("f0411042f7")}, {"f0 41 10 42 f7"}, {}, 0, {5}},
        {"split over calls", {hex("f041"), hex("1042"), hex("f7")}, {"f0 41 10 42 f7"}, {}, 0, {2, 2, 1}},
        {"leading data dropped", {hex("4110"), hex("f04110f7")}, {"f0 41 10 f7"}, {}, 0, {2, 4}},
        {"a message after leading data in one call", {hex("4110f7f04210f7")}, {"f0 42 10 f7"}, {}, 0, {7}},
        {"channel message", {hex("903c64")}, {}, {"90 3c 64"}, 0, {3}},
        {"event, then a channel message from its status on",
         {hex("f04110f7903c64")}, {"f0 41 10 f7"}, {"90 3c 64"}, 0, {3}},
        {"F8 inside a message passes through without breaking it",
         {hex("f041f810f7")}, {"f0 41 10 f7"}, {"f8"}, 0, {5}},
        {"F0 F0: the second starts anew", {hex("f041f04210f7")}, {"f0 42 10 f7"}, {}, 1, {6}},
        {"a channel status ends an unfinished message",
         {hex("f041"), hex("903c64"), hex("10f7")}, {}, {"90 3c 64"}, 1, {2, 3, 2}},
        {"too long: dropped, the next one taken",
         {longDump, hex("f043f7")}, {"f0 43 f7"}, {}, 1, {int(longDump.size()), 3}},
        {"without sysEx the bytes form an event as they come",
         {hex("4110f7")}, {"41 10 f7"}, {}, 0, {3}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Transport t;
        Reader reader;
        t.registerMIDIobserver(&reader);
        t.startPusherThread();
        QList<int> results;
        for (const QByteArray &call : c.calls)
            results << t.read(int(call.size()), call.constData(), c.sysEx, false);
        // Waits only for push-thread events, because direct deliveries already happened inside
        // read. With none expected, this returns at once.
        EXPECT_TRUE(reader.waitForEvents(c.events.size()));
        // The thread is stopped before the lists are read, so no delivery races the checks.
        t.stopPusherThread();
        std::lock_guard<std::mutex> lock(reader.mutex);
        EXPECT_EQ(texts(reader.events), c.events);
        EXPECT_EQ(texts(reader.direct), c.direct);
        EXPECT_EQ(t.droppedEvents(), c.dropped);
        EXPECT_EQ(results, c.results);
    }
}

TEST(TransportCore, EventsReachEveryReaderOnThePushThreadInOrderOnce)
{
    Transport t;
    Reader first;
    Reader second;
    t.registerMIDIobserver(&first);
    t.registerMIDIobserver(&second);
    t.registerMIDIobserver(&first);   // already there: still one delivery
    t.startPusherThread();
    constexpr int Count = 500;
    for (int i = 0; i < Count; ++i) {
        // Each dump carries i in two 7-bit data bytes, low then high. Order is checked by decoding
        // bytes 2 and 3, for i up to 499.
        const QByteArray m = hex("f043") + QByteArray(1, char(i & 0x7F)) + QByteArray(1, char(i >> 7)) + hex("f7");
        // Pieces of every size, as a back end may hand them over.
        const int cut = 1 + i % 4;
        // Cuts of 1 to 4 bytes put the split inside the header or after the first data byte.
        t.read(cut, m.constData(), true, false);
        t.read(int(m.size()) - cut, m.constData() + cut, true, false);
    }
    ASSERT_TRUE(first.waitForEvents(Count));
    ASSERT_TRUE(second.waitForEvents(Count));
    t.stopPusherThread();
    for (Reader *r : {&first, &second}) {
        std::lock_guard<std::mutex> lock(r->mutex);
        ASSERT_EQ(r->events.size(), Count);
        for (int i = 0; i < Count; ++i)
            EXPECT_EQ(int(r->events[i][2]) | int(r->events[i][3]) << 7, i);
        // All of a reader's events come from one thread.
        EXPECT_EQ(r->pushThreads.size(), 1u);
        EXPECT_TRUE(r->direct.isEmpty());
    }
    EXPECT_EQ(t.droppedEvents(), 0);

    // Without a push thread a complete event is dropped, and counted.
    t.read(3, hex("f041f7").constData(), true, false);
    EXPECT_EQ(t.droppedEvents(), 1);
}

// Holds the push thread inside its first delivery until let go.
class HoldingReader : public TMIDIReaderRefConInterface
{
public:
    // Blocks the push thread in its first read until letGo is set. Because letGo then stays true,
    // later reads return at once.
    int read(int count, const void *, bool, bool) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++delivered;
        held = true;
        changed.notify_all();
        changed.wait(lock, [this] { return letGo; });
        return count;
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool letGo = false;
    int delivered = 0;
};

TEST(TransportCore, AFullRingDropsAndFreesTheEventInsteadOfWritingPartOfItsPointer)
{
    Transport t;
    HoldingReader reader;
    t.registerMIDIobserver(&reader);
    t.startPusherThread();
    TMIDIEventPushThread *pusher = t.pusherThread();
    ASSERT_NE(pusher, nullptr);

    auto event = [] {
        auto *e = new TMIDIEvent;
        e->append(hex("f041f7"));
        return e;
    };
    ASSERT_TRUE(pusher->pushEvent(event()));
    {
        std::unique_lock<std::mutex> lock(reader.mutex);
        ASSERT_TRUE(reader.changed.wait_for(lock, std::chrono::milliseconds(WaitMs), [&] { return reader.held; }));
    }
    // The thread is held: fill the ring to the last whole pointer.
    const int room = int(TMIDIEventPushThread::RingSize / long(sizeof(void *)));
    for (int i = 0; i < room; ++i)
        ASSERT_TRUE(pusher->pushEvent(event())) << i;
    EXPECT_FALSE(pusher->pushEvent(event()));   // freed, not written
    // A null event is refused rather than queued.
    EXPECT_FALSE(pusher->pushEvent(nullptr));
    {
        std::lock_guard<std::mutex> lock(reader.mutex);
        reader.letGo = true;
        reader.changed.notify_all();
    }
    {
        std::unique_lock<std::mutex> lock(reader.mutex);
        EXPECT_TRUE(reader.changed.wait_for(lock, std::chrono::milliseconds(WaitMs),
                                            [&] { return reader.delivered == room + 1; }));
    }
    t.stopPusherThread();
}

// A fixed pair of port maps.
class MapAccessor : public IMIDIPortAccessor
{
public:
    void Release() override {}
    QUuid portIdentity(const QString &, bool) const override { return QUuid(); }
    QString portName(const QUuid &) const override { return QString(); }
    int numberOfPlugs(bool output) const override { return int(plugs(output)->size()); }
    TSystemMIDIMap *plugs(bool output) const override { return output ? &outputs : &inputs; }
    mutable TSystemMIDIMap inputs;
    mutable TSystemMIDIMap outputs;
};

TEST(TransportCore, PortQuestionsAreAnsweredFromTheAccessorsMaps)
{
    MapAccessor a;
    const QUuid keys = QUuid::createUuid();
    const QUuid synth = QUuid::createUuid();
    const QUuid blank = QUuid::createUuid();
    const QUuid unknown = QUuid::createUuid();
    // Each text carries its number before ';' and a direction suffix. friendlyName strips both.
    // When nothing is left, as in '3;<[Out]>', it falls back to the identity's text, as it also
    // does for an unknown identity or a transport without an accessor.
    a.inputs.insert(keys, QStringLiteral("2;Keys<[Inp]>"));
    a.outputs.insert(synth, QStringLiteral("12;Synth<[Out]>"));
    a.outputs.insert(blank, QStringLiteral("3;<[Out]>"));
    Transport t(&a);
    Transport none;

    EXPECT_EQ(t.friendlyName(keys), QStringLiteral("Keys"));
    EXPECT_EQ(t.friendlyName(synth), QStringLiteral("Synth"));
    EXPECT_EQ(t.friendlyName(blank), blank.toString());
    EXPECT_EQ(t.friendlyName(unknown), unknown.toString());
    EXPECT_EQ(none.friendlyName(keys), keys.toString());
    // Descriptor ports are the numbers before ';'. Each direction searches only its own map, so an
    // input identity asked for as an output gives 0.
    EXPECT_EQ(t.getInpDescriptorPort(keys), 2);
    EXPECT_EQ(t.getOutDescriptorPort(synth), 12);
    EXPECT_EQ(t.getOutDescriptorPort(keys), 0);
    EXPECT_EQ(t.getInpDescriptorPort(unknown), 0);
}

} // namespace
