// The transport's back end over the MIDI layer's in-process back end: port
// names as the accessor lists them, opening and closing ports, sending, and
// what arrives from a source on the push thread.
#include "platform/midi/KCoreMIDI.h"
#include "platform/midi/KMIDIVirtual.h"
#include "support/HeldCall.h"
#include "support/RecordingReader.h"
#include "transport/MacIMIDIPortAccessor.h"
#include "transport/TMacMIDI.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QSettings>
#include <QStringList>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// Bound for every wait on the MIDI layer and on the push thread.
constexpr int WaitMs = 10000;
const QString Organisation = QStringLiteral("kelva-editor.org");
const QString Application = QStringLiteral("transport back end test");

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Four sources (the fourth without a name) and three destinations.
class BackEnd : public ::testing::Test
{
protected:
    // Selects and resets the in-process back end before adding endpoints, so each test starts with
    // the same four sources and three destinations. Clearing the settings keeps stored identities
    // from earlier tests out. The accessor is made after the endpoints are added.
    void SetUp() override
    {
        ASSERT_EQ(KMIDISelectBackEnd(KMIDIBackEnd::Virtual), noErr);
        ASSERT_EQ(KMIDIVirtual::reset(), noErr);
        QSettings(QSettings::UserScope, Organisation, Application).clear();
        sources << KMIDIVirtual::addSource(QStringLiteral("Keys")) << KMIDIVirtual::addSource(QStringLiteral("Pads"))
                << KMIDIVirtual::addSource(QStringLiteral("Drums")) << KMIDIVirtual::addSource(QString(), false);
        destinations << KMIDIVirtual::addDestination(QStringLiteral("Synth"))
                     << KMIDIVirtual::addDestination(QStringLiteral("Module"))
                     << KMIDIVirtual::addDestination(QStringLiteral("Expander"));
        accessor = MIDIPortAccessor(Organisation, Application);
    }

    // Failure injection is switched off here too, so a test that stops early does not pass its
    // failures on to the next test.
    void TearDown() override
    {
        accessor->Release();
        KMIDIVirtual::setFailures(KMIDIVirtual::FailNone);
        EXPECT_EQ(KMIDIVirtual::reset(), noErr);
    }

    QList<MIDIEndpointRef> sources;
    QList<MIDIEndpointRef> destinations;
    MacIMIDIPortAccessor *accessor = nullptr;
};

// Sorted, so the checks do not depend on the map's iteration order.
QStringList values(const TSystemMIDIMap &map)
{
    QStringList out = map.values();
    out.sort();
    return out;
}

TEST_F(BackEnd, TheAccessorListsEndpointsByNumberNameAndDirection)
{
    // A source without a name is listed under 'Port #' followed by its number.
    EXPECT_EQ(values(*accessor->plugs(false)),
              (QStringList{"1;Keys<[Inp]>", "2;Pads<[Inp]>", "3;Drums<[Inp]>", "4;Port #4<[Inp]>"}));
    EXPECT_EQ(values(*accessor->plugs(true)),
              (QStringList{"1;Synth<[Out]>", "2;Module<[Out]>", "3;Expander<[Out]>"}));
    EXPECT_EQ(accessor->identifierForIndex(4, false), QString());

    TMacMIDI midi(accessor);
    EXPECT_EQ(midi.numberOfInputs(), 4);
    EXPECT_EQ(midi.numberOfOutputs(), 3);
    // Descriptor indexes are the 1-based numbers of the texts, so 3 names Drums.
    const QUuid drums = midi.getInpPortDescriptor(3);
    EXPECT_EQ(accessor->portName(drums), QStringLiteral("3;Drums<[Inp]>"));
    EXPECT_EQ(midi.friendlyName(drums), QStringLiteral("Drums"));
    EXPECT_EQ(midi.getOutDescriptorPort(midi.getOutPortDescriptor(2)), 2);
    // 7 is past the three outputs, so the descriptor is null.
    EXPECT_TRUE(midi.getOutPortDescriptor(7).isNull());
}

TEST_F(BackEnd, PortsOpenCloseAndSendAsTheirCallsSay)
{
    const QByteArray note = hex("903c64");
    struct Case
    {
        const char *what;
        std::function<void(TMacMIDI &)> steps;
        int sentTo;            // destination index that got the note, -1 none
        int outputResult;      // what outputData returned
    };
    // openOutput keeps the first port that opens. A missing port opens nothing and leaves room for
    // a later one. outputData returns 1 for a send, and 0 with no open port or when the layer
    // refuses.
    const Case cases[] = {
        {"open 1, send", [](TMacMIDI &m) { m.openOutput(1); }, 0, 1},
        {"open 1 then 3: the first stays", [](TMacMIDI &m) { m.openOutput(1); m.openOutput(3); }, 0, 1},
        {"a missing port, then one that exists", [](TMacMIDI &m) { m.openOutput(9); m.openOutput(2); }, 1, 1},
        {"only a missing port", [](TMacMIDI &m) { m.openOutput(9); }, -1, 0},
        {"not opened", [](TMacMIDI &) {}, -1, 0},
        {"opened and closed", [](TMacMIDI &m) { m.openOutput(1); m.closeOutput(); }, -1, 0},
        {"the layer refuses the send",
         [](TMacMIDI &m) {
             m.openOutput(3);
             KMIDIVirtual::setFailures(KMIDIVirtual::FailSend);
         },
         -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        KMIDIVirtual::clearSent();
        TMacMIDI midi(accessor);
        c.steps(midi);
        EXPECT_EQ(midi.outputData(int(note.size()), note.constData()), c.outputResult);
        // Cleared before the checks, so the next case starts without injected failures.
        KMIDIVirtual::setFailures(KMIDIVirtual::FailNone);
        for (int d = 0; d < destinations.size(); ++d)
            EXPECT_EQ(KMIDIVirtual::sentBytes(destinations[d]), d == c.sentTo ? note : QByteArray()) << d;
    }
}

TEST_F(BackEnd, OutputPortsAreNumberedAcrossTheProcessAndSendingChecksItsBytes)
{
    TMacMIDI first(accessor);
    TMacMIDI second(accessor);
    ASSERT_NE(first.openOutput(1), 0);
    ASSERT_NE(second.openOutput(2), 0);
    ASSERT_EQ(first.outputData(3, hex("903c64").constData()), 1);
    ASSERT_EQ(second.outputData(3, hex("903c64").constData()), 1);
    const QString a = KMIDIVirtual::sent(destinations[0]).value(0).portName;
    const QString b = KMIDIVirtual::sent(destinations[1]).value(0).portName;
    // Each opened output gets a port name with a running number shared across TMacMIDI objects:
    // the second is the first plus one. mid(15) skips the 15-character prefix to read that number.
    ASSERT_TRUE(a.startsWith(QLatin1String("Orvanel Drisk #"))) << a.toStdString();
    EXPECT_EQ(b, QStringLiteral("Orvanel Drisk #%1").arg(a.mid(15).toInt() + 1));

    KMIDIVirtual::clearSent();
    EXPECT_EQ(first.outputData(0, nullptr), 1);    // nothing to send
    const QByteArray tooLong = hex("f043") + QByteArray(4096, '\x01') + hex("f7");
    // 4096 data bytes plus header and F7 exceed the send limit, while 4000 plus them fit, so the
    // limit lies between the two.
    EXPECT_EQ(first.outputData(int(tooLong.size()), tooLong.constData()), 0);
    const QByteArray fits = hex("f043") + QByteArray(4000, '\x01') + hex("f7");
    EXPECT_EQ(first.outputData(int(fits.size()), fits.constData()), 1);
    EXPECT_EQ(KMIDIVirtual::sentBytes(destinations[0]), fits);

    // A destination that went away fails the next send.
    ASSERT_EQ(KMIDIVirtual::removeEndpoint(destinations[0]), noErr);
    EXPECT_EQ(first.outputData(3, hex("903c64").constData()), 0);

    // Without a client nothing opens.
    KMIDIVirtual::setFailures(KMIDIVirtual::FailClientCreate);
    TMacMIDI orphan(accessor);
    // The failure only needs to hit construction, where the client is made.
    KMIDIVirtual::setFailures(KMIDIVirtual::FailNone);
    EXPECT_EQ(orphan.openOutput(2), 0);
    EXPECT_EQ(orphan.openInput(1), 0);
}

TEST_F(BackEnd, InputConnectsOnceAndFeedsTheCore)
{
    TMacMIDI midi(accessor);
    RecordingReader reader(WaitMs);
    midi.registerMIDIobserver(&reader);

    EXPECT_EQ(midi.openInput(9), 0);                    // no such source: nothing connected
    // A failed open still starts the push thread.
    EXPECT_NE(midi.pusherThread(), nullptr);
    // openInput returns the connected source's reference as an int. Once a source is connected,
    // further opens keep it.
    EXPECT_EQ(midi.openInput(2), int(sources[1]));     // a later open still connects
    EXPECT_EQ(midi.openInput(3), int(sources[1]));     // and then stays

    // A dump cut at random points, a channel message, a clock byte inside.
    const QByteArray dump = hex("f0431000") + QByteArray(600, '\x22') + hex("f7");
    // Bytes from a source that is not connected must never reach the reader.
    ASSERT_EQ(KMIDIVirtual::inject(sources[2], hex("903c64")), noErr);   // not connected
    // The F8 in the middle reaches the reader on its own and the dump arrives whole, so three
    // messages arrive in all.
    ASSERT_EQ(KMIDIVirtual::inject(sources[1], dump.left(300) + hex("f8") + dump.mid(300) + hex("b0077f"), 99),
              noErr);
    // Waits for the layer to hand over everything injected before waiting on the reader.
    ASSERT_TRUE(KMIDIVirtual::waitIdle(WaitMs));
    ASSERT_TRUE(reader.waitFor(3));
    {
        std::lock_guard<std::mutex> lock(reader.mutex);
        EXPECT_TRUE(reader.messages.contains(dump));
        EXPECT_TRUE(reader.messages.contains(hex("f8")));
        EXPECT_TRUE(reader.messages.contains(hex("b0077f")));
        EXPECT_EQ(reader.messages.size(), 3);
    }
    // Closing stops the push thread. A second close also returns 0.
    EXPECT_EQ(midi.closeInput(), 0);
    EXPECT_EQ(midi.pusherThread(), nullptr);
    EXPECT_EQ(midi.closeInput(), 0);
}

// Stays inside its first channel message until let go.
class BlockingReader : public TMIDIReaderRefConInterface
{
public:
    int read(int count, const void *, bool, bool) override
    {
        held.hold();
        return count;
    }
    HeldCall held;
};

TEST_F(BackEnd, ReleaseWhileAReadRunsWaitsForIt)
{
    // Made through MIDITransportInstance and ended by Release(), never deleted by the test.
    TMacMIDI *midi = MIDITransportInstance(accessor);
    BlockingReader reader;
    midi->registerMIDIobserver(&reader);
    ASSERT_EQ(midi->openInput(1), int(sources[0]));
    ASSERT_EQ(KMIDIVirtual::inject(sources[0], hex("903c64")), noErr);
    // Release starts only once the reader is inside read, so the release overlaps a running read.
    ASSERT_TRUE(reader.held.waitInside(WaitMs));
    // A release that did not wait for the read is caught here (and by the
    // address sanitizer, as the read goes on in a freed object).
    EXPECT_FALSE(reader.held.insideWhenDone([&] { EXPECT_EQ(midi->Release(), 0); }));
}

} // namespace
