// The transport on real JACK ports of a private JACK server: its output is
// looped through JACK (a destination of ours that passes everything on to a
// source of ours) back to its own input, and what comes back reaches the
// readers as it was sent.
#include "platform/midi/KCoreMIDI.h"
#include "support/JackServer.h"
#include "support/RecordingReader.h"
#include "transport/MacIMIDIPortAccessor.h"
#include "transport/TMacMIDI.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QSettings>
#include <QThread>

#include <mutex>
#include <utility>

namespace {

// Only a test that fails waits this long: long, for a test process that a
// busy machine holds up.
constexpr int WaitMs = 60000;

MIDIEndpointRef g_loopSource = 0;

void forward(const MIDIPacketList *list, void *, void *)
{
    MIDIReceived(g_loopSource, list);
}

// The 1-based number of the endpoint in the layer's list, 0 when absent.
int numberOf(MIDIEndpointRef endpoint, bool source)
{
    const ItemCount n = source ? MIDIGetNumberOfSources() : MIDIGetNumberOfDestinations();
    for (ItemCount i = 0; i < n; ++i)
        if ((source ? MIDIGetSource(i) : MIDIGetDestination(i)) == endpoint)
            return int(i) + 1;
    return 0;
}

TEST(TransportOnJack, WhatTheOutputSendsComesBackThroughJackToTheReaders)
{
    JackServer jack;
    ASSERT_TRUE(jack.start()) << jack.error().toStdString();
    ASSERT_EQ(KMIDISelectBackEnd(KMIDIBackEnd::JACK), noErr) << KMIDIGetBackEndState().problem.toStdString();

    MIDIClientRef loop = 0;
    MacIMIDIPortAccessor *accessor = nullptr;
    TMacMIDI *midi = nullptr;
    RecordingReader reader(WaitMs);
    // However the test ends, the transport (which delivers to reader) and
    // the JACK clients go before reader and the server do: a failed
    // assertion must not leave a client behind its server, which would end
    // the process in JACK's thread and hide the failure.
    struct Teardown
    {
        TMacMIDI *&midi;
        MacIMIDIPortAccessor *&accessor;
        MIDIClientRef &loop;
        ~Teardown()
        {
            if (midi)
                midi->Release();
            if (accessor)
                accessor->Release();
            if (loop)
                MIDIClientDispose(loop);
            KMIDISelectBackEnd(KMIDIBackEnd::Virtual);
        }
    } teardown{midi, accessor, loop};
    MIDIEndpointRef loopIn = 0;
    ASSERT_EQ(MIDIClientCreate(QStringLiteral("kelva-loop"), nullptr, nullptr, &loop), noErr);
    ASSERT_EQ(MIDISourceCreate(loop, QStringLiteral("loop out"), &g_loopSource), noErr);
    ASSERT_EQ(MIDIDestinationCreate(loop, QStringLiteral("loop in"), &forward, nullptr, &loopIn), noErr);

    const QString organisation = QStringLiteral("kelva-editor.org");
    const QString application = QStringLiteral("transport jack test");
    QSettings(QSettings::UserScope, organisation, application).clear();
    accessor = MIDIPortAccessor(organisation, application);
    midi = MIDITransportInstance(accessor);
    midi->registerMIDIobserver(&reader);

    const int in = numberOf(g_loopSource, true);
    const int out = numberOf(loopIn, false);
    ASSERT_NE(in, 0);
    ASSERT_NE(out, 0);
    EXPECT_EQ(midi->friendlyName(midi->getInpPortDescriptor(in)), QStringLiteral("loop out"));
    EXPECT_EQ(midi->openInput(in), int(g_loopSource));
    ASSERT_NE(midi->openOutput(out), 0);

    QByteArray dump = QByteArray::fromHex("f0431000");
    for (int i = 0; i < 2000; ++i)
        dump.append(char(i % 0x80));
    dump.append('\xF7');
    const QByteArray note = QByteArray::fromHex("903c64");
    ASSERT_EQ(midi->outputData(int(dump.size()), dump.constData()), 1);
    ASSERT_EQ(midi->outputData(int(note.size()), note.constData()), 1);

    ASSERT_TRUE(reader.waitFor(2));
    {
        std::lock_guard<std::mutex> lock(reader.mutex);
        EXPECT_TRUE(reader.messages.contains(dump));
        EXPECT_TRUE(reader.messages.contains(note));
    }
    EXPECT_EQ(midi->droppedEvents(), 0);

    EXPECT_EQ(std::exchange(midi, nullptr)->Release(), 0);
    std::exchange(accessor, nullptr)->Release();
    EXPECT_EQ(MIDIClientDispose(std::exchange(loop, 0)), noErr);
    EXPECT_EQ(KMIDISelectBackEnd(KMIDIBackEnd::Virtual), noErr);
}

} // namespace
