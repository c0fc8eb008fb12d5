// The MIDI layer over its in-process back end: packet lists, endpoints and
// their identities, the flow from sources to input ports and from output
// ports to destinations, notices, disposal while a reader runs, failures on
// demand, and the fallback when the chosen back end cannot be reached.
#include "platform/midi/KCoreMIDI.h"
#include "platform/midi/KMIDIVirtual.h"
#include "support/HeldCall.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Upper bound for every wait on a reader thread, a notice or the back end going idle.
constexpr int WaitMs = 10000;

// Builds raw bytes from ints, each cut to a char, so MIDI status bytes above 0x7F can be written
// as plain numbers.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Everything a read procedure was handed.
struct Reader
{
    // One invocation of the read procedure: the bytes of its packets, the connection ref it got
    // and the thread it ran on.
    struct Call
    {
        std::vector<QByteArray> packets;
        void *conn = nullptr;
        std::thread::id thread;
    };

    // Guards calls, which the reader thread appends to while the test thread reads or clears it.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Call> calls;

    // Runs on whatever thread the layer delivers on. It copies the bytes before taking the lock,
    // so the lock is held only for the append.
    static void proc(const MIDIPacketList *list, void *refCon, void *conn)
    {
        auto *self = static_cast<Reader *>(refCon);
        Call call;
        call.conn = conn;
        call.thread = std::this_thread::get_id();
        // Packets have variable length, so after the first one, each next packet is found with
        // MIDIPacketNext rather than by indexing.
        const MIDIPacket *p = &list->packet[0];
        for (uint32_t i = 0; i < list->numPackets; ++i) {
            call.packets.emplace_back(reinterpret_cast<const char *>(static_cast<const Byte *>(p->data)),
                                      p->length);
            p = MIDIPacketNext(p);
        }
        std::lock_guard<std::mutex> lock(self->mutex);
        self->calls.push_back(std::move(call));
        self->changed.notify_all();
    }

    // Returns all received bytes in arrival order with the packets joined, so a test can compare
    // them with what was injected however it was cut.
    QByteArray all()
    {
        std::lock_guard<std::mutex> lock(mutex);
        QByteArray out;
        for (const Call &c : calls)
            for (const QByteArray &p : c.packets)
                out += p;
        return out;
    }
};

struct Notices
{
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;

    // Only setup-changed notices are counted; any other message is ignored.
    static void proc(const MIDINotification *message, void *refCon)
    {
        auto *self = static_cast<Notices *>(refCon);
        if (message->messageID != kMIDIMsgSetupChanged)
            return;
        std::lock_guard<std::mutex> lock(self->mutex);
        ++self->count;
        self->changed.notify_all();
    }

    // True once at least n notices have come; false if WaitMs passes first.
    bool waitFor(int n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(WaitMs), [&] { return count >= n; });
    }
};

// One packet list holding each of messages as a packet of its own.
struct List
{
    // 8-byte aligned storage, large enough for every list built here; the packet list lives in
    // place inside it.
    alignas(8) Byte buffer[8192];
    MIDIPacketList *list() { return reinterpret_cast<MIDIPacketList *>(buffer); }

    explicit List(const std::vector<QByteArray> &messages)
    {
        MIDIPacket *p = MIDIPacketListInit(list());
        // Timestamps start at 1 and rise by one, so no two messages share a moment and none are
        // merged into one packet.
        MIDITimeStamp t = 1;
        for (const QByteArray &m : messages)
            p = MIDIPacketListAdd(list(), sizeof(buffer), p, t++, size_t(m.size()),
                                  reinterpret_cast<const Byte *>(m.constData()));
    }
};

class MIDILayer : public ::testing::Test
{
protected:
    // The virtual back end is chosen before any client exists, since switching back ends while a
    // client is open is refused. The client reports its notices to notices.
    void SetUp() override
    {
        ASSERT_EQ(KMIDISelectBackEnd(KMIDIBackEnd::Virtual), noErr);
        ASSERT_EQ(KMIDIVirtual::reset(), noErr);
        ASSERT_EQ(MIDIClientCreate(QStringLiteral("test client"), &Notices::proc, &notices, &client), noErr);
    }

    void TearDown() override
    {
        // Injected failures are cleared first, so none carries over into the dispose, the reset or
        // the next test.
        KMIDIVirtual::setFailures(KMIDIVirtual::FailNone);
        // client stays 0 when SetUp failed to create one.
        if (client) {
            EXPECT_EQ(MIDIClientDispose(client), noErr);
        }
        EXPECT_EQ(KMIDIVirtual::reset(), noErr);
    }

    QString name(MIDIObjectRef object)
    {
        QString text;
        // Fails the current test if the object has no name.
        EXPECT_EQ(MIDIObjectGetStringProperty(object, MIDIProperty::Name, &text), noErr);
        return text;
    }

    Notices notices;
    MIDIClientRef client = 0;
};

TEST(MIDIPacketList, AddMergesChannelMessagesOfOneMomentAndKeepsSysExApart)
{
    // 64 bytes leave room for the three messages here but not for the 40-byte one below.
    alignas(8) Byte buffer[64];
    auto *list = reinterpret_cast<MIDIPacketList *>(buffer);
    const Byte note[] = {0x90, 0x3C, 0x64};
    const Byte off[] = {0x80, 0x3C, 0x00};
    const Byte sysEx[] = {0xF0, 0x43, 0x10, 0xF7};

    MIDIPacket *p = MIDIPacketListInit(list);
    p = MIDIPacketListAdd(list, sizeof(buffer), p, 5, 3, note);
    ASSERT_NE(p, nullptr);
    // The note-off has the same timestamp 5, so it joins the note-on, and the first packet ends up
    // with 6 bytes.
    p = MIDIPacketListAdd(list, sizeof(buffer), p, 5, 3, off);      // same moment: same packet
    ASSERT_NE(p, nullptr);
    p = MIDIPacketListAdd(list, sizeof(buffer), p, 5, 4, sysEx);    // sysex: a packet of its own
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(list->numPackets, 2u);
    EXPECT_EQ(list->packet[0].length, 6);
    const MIDIPacket *second = MIDIPacketNext(&list->packet[0]);
    // The next packet starts on a 4-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(second) % 4, 0u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(static_cast<const Byte *>(second->data)), second->length),
              bytes({0xF0, 0x43, 0x10, 0xF7}));

    // Too many bytes for the buffer: nothing is added.
    const Byte big[40] = {0xF0};
    EXPECT_EQ(MIDIPacketListAdd(list, sizeof(buffer), p, 6, sizeof(big), big), nullptr);
    EXPECT_EQ(list->numPackets, 2u);
}

TEST_F(MIDILayer, EndpointsAreListedWithNamesAndKeepTheirIdentityWhenTheyComeBack)
{
    const MIDIEndpointRef a = KMIDIVirtual::addSource(QStringLiteral("Keys"));
    const MIDIEndpointRef b = KMIDIVirtual::addSource(QString(), false);
    const MIDIEndpointRef out = KMIDIVirtual::addDestination(QStringLiteral("Synth"));
    ASSERT_EQ(MIDIGetNumberOfSources(), 2u);
    EXPECT_EQ(MIDIGetSource(0), a);
    EXPECT_EQ(MIDIGetSource(1), b);
    // An index past the end gives reference 0.
    EXPECT_EQ(MIDIGetSource(2), 0u);
    ASSERT_EQ(MIDIGetNumberOfDestinations(), 1u);
    EXPECT_EQ(MIDIGetDestination(0), out);
    EXPECT_EQ(name(a), QStringLiteral("Keys"));
    QString none;
    // A source with no name reports kMIDIUnknownProperty rather than an empty string.
    EXPECT_EQ(MIDIObjectGetStringProperty(b, MIDIProperty::Name, &none), kMIDIUnknownProperty);

    int32_t id = 0;
    // Each endpoint has a non-zero unique id, and MIDIObjectFindByUniqueID finds the endpoint
    // again from it.
    ASSERT_EQ(MIDIObjectGetIntegerProperty(a, MIDIProperty::UniqueID, &id), noErr);
    EXPECT_NE(id, 0);
    MIDIEndpointRef found = 0;
    EXPECT_EQ(MIDIObjectFindByUniqueID(id, &found), noErr);
    EXPECT_EQ(found, a);

    // A removed endpoint leaves the list, but its reference still answers, with Offline set to 1;
    // removing it a second time fails.
    ASSERT_EQ(KMIDIVirtual::removeEndpoint(a), noErr);
    EXPECT_EQ(MIDIGetNumberOfSources(), 1u);
    int32_t offline = 0;
    EXPECT_EQ(MIDIObjectGetIntegerProperty(a, MIDIProperty::Offline, &offline), noErr);
    EXPECT_EQ(offline, 1);
    EXPECT_EQ(KMIDIVirtual::removeEndpoint(a), kMIDIUnknownEndpoint);

    // Back under the same name: the same reference and id, first in the list again.
    EXPECT_EQ(KMIDIVirtual::addSource(QStringLiteral("Keys")), a);
    int32_t again = 0;
    EXPECT_EQ(MIDIObjectGetIntegerProperty(a, MIDIProperty::UniqueID, &again), noErr);
    EXPECT_EQ(again, id);
    EXPECT_EQ(MIDIGetSource(0), a);
}

TEST_F(MIDILayer, BytesFromASourceReachTheInputPortInOrderOnItsOwnThreadHoweverTheyAreCut)
{
    Reader reader;
    MIDIPortRef in = 0;
    ASSERT_EQ(MIDIInputPortCreate(client, QStringLiteral("in"), &Reader::proc, &reader, &in), noErr);
    const MIDIEndpointRef source = KMIDIVirtual::addSource(QStringLiteral("Keys"));
    int conn = 0;
    ASSERT_EQ(MIDIPortConnectSource(in, source, &conn), noErr);

    // The stream is a note-on, then a SysEx with 300 data bytes and a 0xF8 byte inside it, its end
    // byte, and a controller message. The reader must get the same bytes in the same order for
    // every seed.
    QByteArray stream = bytes({0x90, 0x3C, 0x64, 0xF0, 0x43, 0x10});
    for (int i = 0; i < 300; ++i)
        stream.append(char(i & 0x7F));
    stream += bytes({0xF8, 0x11, 0xF7, 0xB0, 0x07, 0x7F});
    // The seed chooses how inject cuts the stream: seed 0 delivers it as one packet, and every
    // other seed used here as more than three.
    for (quint32 seed : {0u, 1u, 7u, 12345u}) {
        SCOPED_TRACE(seed);
        {
            // Cleared under the lock, because the reader thread appends to the same vector.
            std::lock_guard<std::mutex> lock(reader.mutex);
            reader.calls.clear();
        }
        ASSERT_EQ(KMIDIVirtual::inject(source, stream, seed), noErr);
        // Waits for the back end to finish delivering before the calls are checked.
        ASSERT_TRUE(KMIDIVirtual::waitIdle(WaitMs));
        EXPECT_EQ(reader.all(), stream);
        std::lock_guard<std::mutex> lock(reader.mutex);
        size_t packets = 0;
        for (const Reader::Call &c : reader.calls) {
            // The third argument of MIDIPortConnectSource comes back as the connection ref of each
            // call, and delivery never happens on the test thread.
            EXPECT_EQ(c.conn, &conn);
            EXPECT_NE(c.thread, std::this_thread::get_id());
            packets += c.packets.size();
            // Channel messages arrive whole.
            for (const QByteArray &p : c.packets) {
                // A packet starting with the note-on or controller status byte holds at least the
                // three bytes of its message.
                if (p.startsWith(char(0x90)) || p.startsWith(char(0xB0))) {
                    EXPECT_GE(p.size(), 3);
                }
            }
        }
        if (seed == 0)
            EXPECT_EQ(packets, 1u);
        else
            EXPECT_GT(packets, 3u);
    }

    // Disconnected: nothing more arrives.
    ASSERT_EQ(MIDIPortDisconnectSource(in, source), noErr);
    // A second disconnect reports kMIDINoConnection.
    EXPECT_EQ(MIDIPortDisconnectSource(in, source), kMIDINoConnection);
    {
        std::lock_guard<std::mutex> lock(reader.mutex);
        reader.calls.clear();
    }
    ASSERT_EQ(KMIDIVirtual::inject(source, bytes({0x90, 1, 2})), noErr);
    ASSERT_TRUE(KMIDIVirtual::waitIdle(WaitMs));
    EXPECT_TRUE(reader.all().isEmpty());
}

TEST_F(MIDILayer, OutputReachesDevicesAndOurOwnDestinationsAndOurSourcesReachOurPorts)
{
    Reader atDestination;
    Reader atInput;
    MIDIPortRef out = 0;
    MIDIPortRef in = 0;
    MIDIEndpointRef ownDestination = 0;
    MIDIEndpointRef ownSource = 0;
    // Besides the device destination, the client makes its own destination, which has a reader,
    // and its own source.
    ASSERT_EQ(MIDIOutputPortCreate(client, QStringLiteral("Out #1"), &out), noErr);
    ASSERT_EQ(MIDIInputPortCreate(client, QStringLiteral("in"), &Reader::proc, &atInput, &in), noErr);
    ASSERT_EQ(MIDIDestinationCreate(client, QStringLiteral("loop in"), &Reader::proc, &atDestination,
                                    &ownDestination),
              noErr);
    ASSERT_EQ(MIDISourceCreate(client, QStringLiteral("loop out"), &ownSource), noErr);
    const MIDIEndpointRef device = KMIDIVirtual::addDestination(QStringLiteral("Synth"));
    // Waits for at least one setup-changed notice after the endpoints were made.
    ASSERT_TRUE(notices.waitFor(1));

    // Our own endpoints are listed like anybody's.
    EXPECT_EQ(MIDIGetNumberOfDestinations(), 2u);
    EXPECT_EQ(MIDIGetNumberOfSources(), 1u);
    EXPECT_EQ(name(ownSource), QStringLiteral("loop out"));

    const QByteArray sysEx = bytes({0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7});
    List list({bytes({0x90, 0x3C, 0x64}), sysEx});
    // The same two-message list goes to the device, to our destination, and from our source to our
    // input port.
    ASSERT_EQ(MIDISend(out, device, list.list()), noErr);
    ASSERT_EQ(MIDISend(out, ownDestination, list.list()), noErr);
    ASSERT_EQ(MIDIPortConnectSource(in, ownSource, nullptr), noErr);
    ASSERT_EQ(MIDIReceived(ownSource, list.list()), noErr);
    ASSERT_TRUE(KMIDIVirtual::waitIdle(WaitMs));

    // The device's record holds one entry per message, each naming the output port it came
    // through.
    const QList<KMIDIVirtual::Sent> sent = KMIDIVirtual::sent(device);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].portName, QStringLiteral("Out #1"));
    EXPECT_EQ(sent[1].bytes, sysEx);
    EXPECT_EQ(atDestination.all(), bytes({0x90, 0x3C, 0x64}) + sysEx);
    EXPECT_EQ(atInput.all(), bytes({0x90, 0x3C, 0x64}) + sysEx);

    // Only a source of our own may be sent from.
    const MIDIEndpointRef deviceSource = KMIDIVirtual::addSource(QStringLiteral("Keys"));
    // A client can neither send from nor dispose of a device's source.
    EXPECT_EQ(MIDIReceived(deviceSource, list.list()), kMIDINotPermitted);
    EXPECT_EQ(MIDIEndpointDispose(deviceSource), kMIDINotPermitted);

    // A disposed destination of ours is gone for the senders.
    ASSERT_EQ(MIDIEndpointDispose(ownDestination), noErr);
    // After disposal, sends to that destination fail with kMIDIUnknownEndpoint.
    EXPECT_EQ(MIDISend(out, ownDestination, list.list()), kMIDIUnknownEndpoint);
}

TEST_F(MIDILayer, WrongObjectsAreRefusedWithTheirOwnCodes)
{
    Reader reader;
    MIDIPortRef in = 0;
    MIDIPortRef out = 0;
    ASSERT_EQ(MIDIInputPortCreate(client, QStringLiteral("in"), &Reader::proc, &reader, &in), noErr);
    ASSERT_EQ(MIDIOutputPortCreate(client, QStringLiteral("out"), &out), noErr);
    const MIDIEndpointRef source = KMIDIVirtual::addSource(QStringLiteral("Keys"));
    const MIDIEndpointRef destination = KMIDIVirtual::addDestination(QStringLiteral("Synth"));
    List list({bytes({0x90, 0x3C, 0x64})});
    MIDIPortRef port = 0;

    struct Case
    {
        const char *what;
        OSStatus got;
        OSStatus expected;
    };
    // Every call runs while the array is built, in the listed order, before any comparison; the
    // loop only checks the codes. client + 1000 is a client reference that was never issued. The
    // back-end switch is refused because the fixture's client is still open.
    const Case cases[] = {
        {"send from an input port", MIDISend(in, destination, list.list()), kMIDIInvalidPort},
        {"send to a source", MIDISend(out, source, list.list()), kMIDIWrongEndpointType},
        {"send to nothing", MIDISend(out, 0, list.list()), kMIDIUnknownEndpoint},
        {"send without a list", MIDISend(out, destination, nullptr), kMIDIParamErr},
        {"connect an output port", MIDIPortConnectSource(out, source, nullptr), kMIDIInvalidPort},
        {"connect a destination", MIDIPortConnectSource(in, destination, nullptr), kMIDIWrongEndpointType},
        {"port of no client", MIDIOutputPortCreate(client + 1000, QString(), &port), kMIDIInvalidClient},
        {"input port without reader", MIDIInputPortCreate(client, QString(), nullptr, nullptr, &port), kMIDIParamErr},
        {"dispose of no port", MIDIPortDispose(0), kMIDIInvalidPort},
        {"dispose of no client", MIDIClientDispose(0), kMIDIInvalidClient},
        {"switch back ends while a client is open", KMIDISelectBackEnd(KMIDIBackEnd::JACK), kMIDINotPermitted},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST_F(MIDILayer, ADestinationThatVanishesWhileOpenFailsTheNextSendAndIsAnnounced)
{
    MIDIPortRef out = 0;
    ASSERT_EQ(MIDIOutputPortCreate(client, QStringLiteral("out"), &out), noErr);
    const MIDIEndpointRef device = KMIDIVirtual::addDestination(QStringLiteral("Synth"));
    ASSERT_TRUE(notices.waitFor(1));
    List list({bytes({0x90, 0x3C, 0x64})});
    ASSERT_EQ(MIDISend(out, device, list.list()), noErr);

    // The device goes away while the output port that sent to it is still open.
    ASSERT_EQ(KMIDIVirtual::removeEndpoint(device), noErr);
    EXPECT_EQ(MIDISend(out, device, list.list()), kMIDIUnknownEndpoint);
    // Its removal counts as a second setup change.
    EXPECT_TRUE(notices.waitFor(2));
    EXPECT_EQ(MIDIGetNumberOfDestinations(), 0u);
    // The record of what was sent to it survives the removal and holds only the first send.
    EXPECT_EQ(KMIDIVirtual::sent(device).size(), 1);
}

// A reader that stays inside its call until it is let go.
struct HeldReader
{
    HeldCall held;
    // Set by proc to whatever disposing of its own port answered from inside the reader.
    std::atomic<OSStatus> disposeFromInside{1};
    MIDIPortRef self = 0;

    // Tries to dispose of its own port first, then stays inside the call until the test lets it
    // go.
    static void proc(const MIDIPacketList *, void *refCon, void *)
    {
        auto *r = static_cast<HeldReader *>(refCon);
        r->disposeFromInside = MIDIPortDispose(r->self);
        r->held.hold();
    }
};

TEST_F(MIDILayer, DisposingOfAnInputPortWaitsForItsRunningReader)
{
    HeldReader reader;
    MIDIPortRef in = 0;
    ASSERT_EQ(MIDIInputPortCreate(client, QStringLiteral("in"), &HeldReader::proc, &reader, &in), noErr);
    // self is set after the port is created and before any bytes can reach the reader.
    reader.self = in;
    const MIDIEndpointRef source = KMIDIVirtual::addSource(QStringLiteral("Keys"));
    ASSERT_EQ(MIDIPortConnectSource(in, source, nullptr), noErr);
    ASSERT_EQ(KMIDIVirtual::inject(source, bytes({0x90, 1, 2})), noErr);
    ASSERT_TRUE(reader.held.waitInside(WaitMs));
    // The reader cannot dispose of its own port: that would wait for itself.
    EXPECT_EQ(reader.disposeFromInside.load(), kMIDIWrongThread);

    // The dispose runs from the test thread while the reader is held and must succeed; afterwards
    // the port no longer exists.
    EXPECT_FALSE(reader.held.insideWhenDone([&] { EXPECT_EQ(MIDIPortDispose(in), noErr); }));
    EXPECT_EQ(MIDIPortDispose(in), kMIDIInvalidPort);
}

// A reader that does not keep up: what its port can no longer hold is
// dropped, not queued without end, and the layer's state counts it.
TEST_F(MIDILayer, WhatAPortCannotHoldForASlowReaderIsDroppedAndCounted)
{
    HeldCall held;
    // Only the first call blocks and later ones return at once, so calls counts the deliveries.
    struct Slow
    {
        HeldCall *held;
        std::atomic<int> calls{0};
        static void proc(const MIDIPacketList *, void *refCon, void *)
        {
            auto *self = static_cast<Slow *>(refCon);
            if (self->calls++ == 0)
                self->held->hold();
        }
    } reader{&held};
    MIDIPortRef in = 0;
    ASSERT_EQ(MIDIInputPortCreate(client, QStringLiteral("in"), &Slow::proc, &reader, &in), noErr);
    const MIDIEndpointRef source = KMIDIVirtual::addSource(QStringLiteral("Keys"));
    ASSERT_EQ(MIDIPortConnectSource(in, source, nullptr), noErr);
    // A baseline, so that only drops caused by this test are counted.
    const unsigned long long before = KMIDIGetBackEndState().droppedInput;

    // A SysEx dump of 1 MiB plus its two framing bytes.
    QByteArray dump = bytes({0xF0});
    dump.append(QByteArray(1 << 20, 0x11));
    dump.append(char(0xF7));
    ASSERT_EQ(KMIDIVirtual::inject(source, dump), noErr);
    ASSERT_TRUE(held.waitInside(WaitMs));
    int injected = 1;
    // While the first reader call is held, keeps injecting dumps until the port drops one, up to
    // ten dumps in all.
    while (KMIDIGetBackEndState().droppedInput == before && injected < 10) {
        ASSERT_EQ(KMIDIVirtual::inject(source, dump), noErr);
        ++injected;
    }
    // Exactly one drop is expected, and the standalone counter agrees with the state.
    EXPECT_EQ(KMIDIGetBackEndState().droppedInput, before + 1) << "after " << injected << " dumps";
    EXPECT_EQ(KMIDIGetDroppedInputCount(), before + 1);
    // Disposing of the port while the reader is held succeeds, and the reader never gets a second
    // call.
    EXPECT_FALSE(held.insideWhenDone([&] { EXPECT_EQ(MIDIPortDispose(in), noErr); }));
    EXPECT_EQ(reader.calls.load(), 1) << "what was queued is dropped with the port";
}

TEST_F(MIDILayer, FailuresOnDemandComeBackAsTheirCodes)
{
    MIDIPortRef out = 0;
    ASSERT_EQ(MIDIOutputPortCreate(client, QStringLiteral("out"), &out), noErr);
    Reader reader;
    MIDIPortRef in = 0;
    ASSERT_EQ(MIDIInputPortCreate(client, QStringLiteral("in"), &Reader::proc, &reader, &in), noErr);
    const MIDIEndpointRef device = KMIDIVirtual::addDestination(QStringLiteral("Synth"));
    const MIDIEndpointRef source = KMIDIVirtual::addSource(QStringLiteral("Keys"));
    List list({bytes({0x90, 0x3C, 0x64})});

    struct Case
    {
        KMIDIVirtual::Failure failure;
        std::function<OSStatus()> call;
        OSStatus expected;
    };
    MIDIClientRef other = 0;
    MIDIPortRef port = 0;
    MIDIEndpointRef endpoint = 0;
    // Each lambda is called twice: once with its failure set, expecting the code, and once with
    // failures cleared, expecting noErr. The second runs leave behind a client, a port, a
    // connection, a send and a source.
    const Case cases[] = {
        {KMIDIVirtual::FailClientCreate, [&] { return MIDIClientCreate(QString(), nullptr, nullptr, &other); },
         kMIDIServerStartErr},
        {KMIDIVirtual::FailPortCreate, [&] { return MIDIOutputPortCreate(client, QString(), &port); },
         kMIDIServerStartErr},
        {KMIDIVirtual::FailConnect, [&] { return MIDIPortConnectSource(in, source, nullptr); }, kMIDIServerStartErr},
        {KMIDIVirtual::FailSend, [&] { return MIDISend(out, device, list.list()); }, kMIDIMessageSendErr},
        {KMIDIVirtual::FailEndpointCreate, [&] { return MIDISourceCreate(client, QString(), &endpoint); },
         kMIDIServerStartErr},
    };
    for (const Case &c : cases) {
        KMIDIVirtual::setFailures(c.failure);
        EXPECT_EQ(c.call(), c.expected) << c.failure;
        KMIDIVirtual::setFailures(KMIDIVirtual::FailNone);
        EXPECT_EQ(c.call(), noErr) << c.failure;
    }
    // The extra client made by the cases is disposed of here; the fixture disposes of its own.
    EXPECT_EQ(MIDIClientDispose(other), noErr);
    EXPECT_EQ(KMIDIVirtual::sent(device).size(), 1);   // the failed send left nothing
}

// Counts the layer's warnings.
QtMessageHandler g_previousHandler = nullptr;
// The warning count and the text of the last warning, for the kelva.midi category only.
std::atomic<int> g_midiWarnings{0};
QString g_lastWarning;

// Counts only warnings of the kelva.midi category and passes every message on to the previous
// handler, if there was one.
void countWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && context.category && QByteArray(context.category) == "kelva.midi") {
        ++g_midiWarnings;
        g_lastWarning = message;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

TEST(MIDIBackEnds, AMissingBackEndIsToldOnceAndTheVirtualOneServesInstead)
{
    ASSERT_EQ(KMIDIVirtual::reset(), noErr);
    g_previousHandler = qInstallMessageHandler(countWarnings);
    // The path and the JACK server name are made unique with a fresh UUID, so no real sequencer or
    // server can answer to them.
    const QString seq = QStringLiteral("/nonexistent/%1/seq").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    KMIDIVirtual::setSequencerDevicePath(seq);
    const QByteArray server = "kelva-none-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    qputenv("JACK_DEFAULT_SERVER", server);

    struct Case
    {
        KMIDIBackEnd backEnd;
        QString mentions;
    };
    for (const Case &c : {Case{KMIDIBackEnd::ALSA, seq}, Case{KMIDIBackEnd::JACK, QString::fromLatin1(server)}}) {
        SCOPED_TRACE(KMIDIBackEndName(c.backEnd).toStdString());
        g_midiWarnings = 0;
        QString probe;
        // A probe fails and describes the problem, naming the path or server, but logs no warning.
        EXPECT_FALSE(KMIDIProbeBackEnd(c.backEnd, &probe));
        EXPECT_TRUE(probe.contains(c.mentions)) << probe.toStdString();
        EXPECT_EQ(g_midiWarnings.load(), 0);   // a probe only asks

        // Selecting an unreachable back end fails each time yet warns only once. The state keeps
        // the wanted back end, runs the virtual one instead and holds the probe's text as its
        // problem.
        EXPECT_EQ(KMIDISelectBackEnd(c.backEnd), kMIDIServerStartErr);
        EXPECT_EQ(KMIDISelectBackEnd(c.backEnd), kMIDIServerStartErr);
        const KMIDIBackEndState state = KMIDIGetBackEndState();
        EXPECT_EQ(state.wanted, c.backEnd);
        EXPECT_EQ(state.inUse, KMIDIBackEnd::Virtual);
        EXPECT_EQ(state.problem, probe);
        EXPECT_EQ(g_midiWarnings.load(), 1);
        EXPECT_EQ(g_lastWarning, probe);

        // What there is stays usable.
        const MIDIEndpointRef device = KMIDIVirtual::addDestination(QStringLiteral("there"));
        MIDIClientRef client = 0;
        ASSERT_EQ(MIDIClientCreate(QStringLiteral("c"), nullptr, nullptr, &client), noErr);
        EXPECT_EQ(MIDIGetNumberOfDestinations(), 1u);
        EXPECT_EQ(MIDIGetDestination(0), device);
        EXPECT_EQ(MIDIClientDispose(client), noErr);
        // Reset at the end of each case, so the next one starts with no endpoints.
        EXPECT_EQ(KMIDIVirtual::reset(), noErr);
    }
    // Selecting the virtual back end outright clears the recorded problem; the handler and the
    // environment are then put back.
    EXPECT_EQ(KMIDISelectBackEnd(KMIDIBackEnd::Virtual), noErr);
    EXPECT_TRUE(KMIDIGetBackEndState().problem.isEmpty());
    qInstallMessageHandler(g_previousHandler);
    qunsetenv("JACK_DEFAULT_SERVER");
}

} // namespace
