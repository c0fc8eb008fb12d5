// The MIDI layer on real JACK ports of a private JACK server: what our output
// port sends travels through JACK to a destination of our own, which passes
// it on to a source of our own, which JACK carries back to our input port.
// A port of another JACK client shows up, takes our bytes, and once it goes
// the next send fails and the change is announced.
#include "platform/midi/KCoreMIDI.h"
#include "support/JackServer.h"

#include <gtest/gtest.h>

#include <rtmidi/RtMidi.h>

#include <QByteArray>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Only a test that fails waits this long: long, for a test process that a
// busy machine holds up.
constexpr int WaitMs = 60000;

struct Collected
{
    std::mutex mutex;
    std::condition_variable changed;
    QByteArray bytes;
    int notices = 0;

    void add(const char *data, size_t n)
    {
        std::lock_guard<std::mutex> lock(mutex);
        bytes.append(data, qsizetype(n));
        changed.notify_all();
    }

    bool waitForBytes(qsizetype n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(WaitMs), [&] { return bytes.size() >= n; });
    }

    int noticeCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return notices;
    }

    bool waitForNotices(int n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(WaitMs), [&] { return notices >= n; });
    }

    // Waits for notices after the first seen ones until holds() after one
    // of them: a notice of an earlier change may come first.
    bool waitForNoticeOf(int seen, const std::function<bool()> &holds)
    {
        for (;;) {
            if (!waitForNotices(seen + 1))
                return false;
            seen = noticeCount();
            if (holds())
                return true;
        }
    }
};

void collect(const MIDIPacketList *list, void *refCon, void *)
{
    const MIDIPacket *p = &list->packet[0];
    for (uint32_t i = 0; i < list->numPackets; ++i) {
        static_cast<Collected *>(refCon)->add(reinterpret_cast<const char *>(static_cast<const Byte *>(p->data)),
                                              p->length);
        p = MIDIPacketNext(p);
    }
}

void noticed(const MIDINotification *, void *refCon)
{
    auto *c = static_cast<Collected *>(refCon);
    std::lock_guard<std::mutex> lock(c->mutex);
    ++c->notices;
    c->changed.notify_all();
}

MIDIEndpointRef g_loopSource = 0;

// The loop's middle: whatever reaches our destination leaves by our source.
void forward(const MIDIPacketList *list, void *, void *)
{
    MIDIReceived(g_loopSource, list);
}

OSStatus sendBytes(MIDIPortRef port, MIDIEndpointRef destination, const QByteArray &bytes)
{
    std::vector<uint32_t> buffer(size_t(bytes.size()) / 4 + 64);
    auto *list = reinterpret_cast<MIDIPacketList *>(buffer.data());
    MIDIPacket *p = MIDIPacketListInit(list);
    p = MIDIPacketListAdd(list, buffer.size() * 4, p, KMIDIGetCurrentHostTime(), size_t(bytes.size()),
                          reinterpret_cast<const Byte *>(bytes.constData()));
    EXPECT_NE(p, nullptr);
    return MIDISend(port, destination, list);
}

QString nameOf(MIDIEndpointRef e)
{
    QString name;
    MIDIObjectGetStringProperty(e, MIDIProperty::Name, &name);
    return name;
}

MIDIEndpointRef findDestination(const QString &name)
{
    const ItemCount n = MIDIGetNumberOfDestinations();
    for (ItemCount i = 0; i < n; ++i)
        if (nameOf(MIDIGetDestination(i)) == name)
            return MIDIGetDestination(i);
    return 0;
}

void outsiderInput(double, std::vector<unsigned char> *message, void *user)
{
    static_cast<Collected *>(user)->add(reinterpret_cast<const char *>(message->data()), message->size());
}

TEST(MIDILayerOnJack, OurOutputLoopsBackToOurInputAndAVanishedPortFailsTheNextSend)
{
    JackServer jack;
    ASSERT_TRUE(jack.start()) << jack.error().toStdString();
    ASSERT_EQ(KMIDISelectBackEnd(KMIDIBackEnd::JACK), noErr) << KMIDIGetBackEndState().problem.toStdString();
    KMIDISetScanInterval(20);

    Collected received;
    Collected notices;
    MIDIClientRef client = 0;
    // However the test ends, the client (whose callbacks reach received and
    // notices) goes before they do: a failed assertion must not leave a
    // callback writing to a gone stack frame, which would end the process
    // and hide the failure.
    struct Teardown
    {
        MIDIClientRef &client;
        ~Teardown()
        {
            if (client)
                MIDIClientDispose(client);
            KMIDISelectBackEnd(KMIDIBackEnd::Virtual);
        }
    } teardown{client};
    MIDIPortRef in = 0;
    MIDIPortRef out = 0;
    MIDIEndpointRef loopIn = 0;
    ASSERT_EQ(MIDIClientCreate(QStringLiteral("kelva-loop"), &noticed, &notices, &client), noErr);
    ASSERT_EQ(MIDISourceCreate(client, QStringLiteral("loop out"), &g_loopSource), noErr);
    ASSERT_EQ(MIDIDestinationCreate(client, QStringLiteral("loop in"), &forward, nullptr, &loopIn), noErr);
    ASSERT_EQ(MIDIInputPortCreate(client, QStringLiteral("Input port"), &collect, &received, &in), noErr);
    ASSERT_EQ(MIDIOutputPortCreate(client, QStringLiteral("Out #1"), &out), noErr);

    // Our endpoints are listed under their own references; the ports JACK
    // opened for our connections are not listed at all.
    bool listed = false;
    for (ItemCount i = 0; i < MIDIGetNumberOfSources(); ++i)
        listed |= MIDIGetSource(i) == g_loopSource;
    EXPECT_TRUE(listed);
    EXPECT_EQ(findDestination(QStringLiteral("loop in")), loopIn);
    ASSERT_EQ(MIDIPortConnectSource(in, g_loopSource, nullptr), noErr);
    ASSERT_EQ(sendBytes(out, loopIn, QByteArray("\x90\x3C\x64", 3)), noErr);
    for (ItemCount i = 0; i < MIDIGetNumberOfSources(); ++i)
        EXPECT_FALSE(nameOf(MIDIGetSource(i)).contains(QStringLiteral("Out #1")));
    for (ItemCount i = 0; i < MIDIGetNumberOfDestinations(); ++i)
        EXPECT_FALSE(nameOf(MIDIGetDestination(i)).contains(QStringLiteral("Input port")));

    // A system-exclusive message sent in two pieces, then a long one.
    QByteArray expected("\x90\x3C\x64", 3);
    const QByteArray head("\xF0\x43\x10\x4C", 4);
    const QByteArray tail("\x00\x00\x7E\x00\xF7", 5);
    ASSERT_EQ(sendBytes(out, loopIn, head), noErr);
    ASSERT_EQ(sendBytes(out, loopIn, tail), noErr);
    expected += head + tail;
    QByteArray dump("\xF0\x43\x00\x7E", 4);
    for (int i = 0; i < 1500; ++i)
        dump.append(char(i % 0x80));
    dump.append('\xF7');
    ASSERT_EQ(sendBytes(out, loopIn, dump), noErr);
    expected += dump;
    ASSERT_TRUE(received.waitForBytes(expected.size()));
    {
        std::lock_guard<std::mutex> lock(received.mutex);
        EXPECT_EQ(received.bytes.toHex(' '), expected.toHex(' '));
    }

    // Another program's port: it appears, takes what we send, and when it
    // goes away the next send fails and we hear of it.
    Collected atOutsider;
    auto outsider = std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, "outsider");
    outsider->ignoreTypes(false, false, false);
    outsider->setCallback(&outsiderInput, &atOutsider);
    // Counted before the port exists: its notice may come at once.
    const int before = notices.noticeCount();
    outsider->openVirtualPort("external in");
    MIDIEndpointRef external = 0;
    ASSERT_TRUE(notices.waitForNoticeOf(before, [&] {
        return (external = findDestination(QStringLiteral("outsider:external in"))) != 0;
    }));
    ASSERT_EQ(sendBytes(out, external, QByteArray("\xB0\x07\x7F", 3)), noErr);
    ASSERT_TRUE(atOutsider.waitForBytes(3));

    const int seen = notices.noticeCount();
    outsider.reset();
    int32_t offline = 0;
    ASSERT_TRUE(notices.waitForNoticeOf(seen, [&] {
        return MIDIObjectGetIntegerProperty(external, MIDIProperty::Offline, &offline) == noErr && offline == 1;
    }));
    EXPECT_EQ(sendBytes(out, external, QByteArray("\xB0\x07\x00", 3)), kMIDIUnknownEndpoint);

    EXPECT_EQ(MIDIClientDispose(std::exchange(client, 0)), noErr);
    EXPECT_EQ(KMIDISelectBackEnd(KMIDIBackEnd::Virtual), noErr);
}

// Run in a process of its own by the test below: a test server of another
// test process, started and ended.
TEST(JackTestServer, DISABLED_OfAnotherProcess)
{
    JackServer jack;
    ASSERT_TRUE(jack.start()) << jack.error().toStdString();
}

// Test processes that run side by side take turns with their servers. A
// process that has met one server keeps JACK's server registry mapped, so
// the registry must outlive another process's server in between, or this
// process never finds its next server (a benchmark's next round).
TEST(JackTestServer, ASecondServerIsFoundAfterAnotherProcessHadOneInBetween)
{
    {
        JackServer first;
        ASSERT_TRUE(first.start()) << first.error().toStdString();
    }
    char self[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(length, 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        const char *argv[] = {self, "--gtest_also_run_disabled_tests",
                              "--gtest_filter=JackTestServer.DISABLED_OfAnotherProcess", nullptr};
        ::execv(self, const_cast<char *const *>(argv));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process had its server";

    JackServer second;
    EXPECT_TRUE(second.start(5000)) << second.error().toStdString();
}

} // namespace
