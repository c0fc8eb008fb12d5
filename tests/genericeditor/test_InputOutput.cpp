// The MIDI port proxy: messages out as host events, events in as messages,
// and the host's port lists and selections.
#include "ComponentFixture.h"
#include "support/HeldCall.h"
#include "transport/TMIDITransport.h"

#include <thread>

using namespace ComponentFixture;

namespace {

// Each test starts connected, with proxy 0 choosing input kIn1 and output kOut2; the selector's
// log is cleared after that choice so that calls() holds only the port actions of the test itself.
class InputOutput : public ComponentFixture::Test
{
protected:
    void SetUp() override
    {
        ComponentFixture::Test::SetUp();
        ASSERT_EQ(connect(), KResult::Ok);
        choose(0, kIn1, kOut2);
        client.selector.clear();
        proxy = comp->inputOutput(0);
    }

    // Proxy 0, looked up once in SetUp and used directly by most tests.
    TInputOutput_KELVA *proxy = nullptr;
};

// One row of the write table: the message given to write() and the host event it must turn into.
struct WriteCase
{
    const char *message;
    uint32_t type;
    uint32_t channel;
    const char *data; // channel data bytes at offset 40, or the system-exclusive data
    // Expected event length: 0 for channel messages, the count of bytes after F0 for system
    // exclusive, as in "F0 43 10 4C F7" giving 4.
    uint32_t length;
};

// The eighth row shows a note-on with four data bytes still sent, all four landing in the event's
// 4-byte data area.
TEST_F(InputOutput, WriteEncodesEveryChannelKindAndSystemExclusive)
{
    const WriteCase cases[] = {
        {"90 3C 64", MPEvent::NoteOn, 0, "3C 64", 0},
        {"85 40 00", MPEvent::NoteOff, 5, "40", 0},
        {"A1 3C 7F", MPEvent::PolyPressure, 1, "3C 7F", 0},
        {"BF 07 64", MPEvent::ControlChange, 15, "07 64", 0},
        {"C2 05", MPEvent::ProgramChange, 2, "05", 0},
        {"D3 40", MPEvent::ChannelPressure, 3, "40", 0},
        {"E0 00 40", MPEvent::PitchBend, 0, "00 40", 0},
        {"90 01 02 03 04", MPEvent::NoteOn, 0, "01 02 03 04", 0},
        {"F0 43 10 4C F7", MPEvent::SysEx, 0, "43 10 4C F7", 4},
    };
    // Sequence numbers are compared between rows, so the first row only records its value.
    uint64_t lastSequence = 0;
    bool first = true;
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(c.message);
        output.clear();
        // The table's hex has spaces for reading; they are stripped before decoding, so "90 3C 64"
        // becomes three bytes.
        const QByteArray message = QByteArray::fromHex(QByteArray(c.message).replace(' ', ""));
        // write() answers 1 for a message the host accepted and 0 otherwise.
        EXPECT_EQ(proxy->write(int(message.size()), message.constData()), 1);
        const auto sent = output.sent();
        ASSERT_EQ(sent.size(), 1);
        const tagMPEVENT &e = sent[0].event;
        EXPECT_EQ(e.type, c.type);
        EXPECT_EQ(e.port, 22u) << "the chosen output port's handle";
        EXPECT_EQ(e.channel, c.channel);
        EXPECT_EQ(e.length, c.length);
        EXPECT_EQ(e.reserved0, 0u);
        EXPECT_EQ(e.reserved1, 0u);
        EXPECT_EQ(e.reserved2, 0u);
        // Every written event carries 1 in reserved3 and zero in the other reserved fields.
        EXPECT_EQ(e.reserved3, 1u);
        for (uint8_t b : e.reserved4)
            EXPECT_EQ(b, 0);
        if (c.type == MPEvent::SysEx) {
            EXPECT_EQ(FakeHost::hex(sent[0].sysEx), QByteArray(c.data));
        } else {
            // The data area is four bytes: the expected bytes lead and the rest must be zero, e.g.
            // "C2 05" gives 05 00 00 00.
            const QByteArray bytes(reinterpret_cast<const char *>(e.data.bytes), 4);
            const QByteArray expected = QByteArray::fromHex(QByteArray(c.data).replace(' ', ""));
            EXPECT_EQ(FakeHost::hex(bytes.left(expected.size())), FakeHost::hex(expected));
            EXPECT_EQ(bytes.mid(expected.size()), QByteArray(4 - expected.size(), '\0'));
        }
        // Each event's sequence is the previous one plus 1, even though every row clears the
        // output first.
        if (!first) {
            EXPECT_EQ(e.sequence, lastSequence + 1) << "one process-wide counter";
        }
        lastSequence = e.sequence;
        first = false;
    }
}

TEST_F(InputOutput, WriteReportsFailureForWhatItDoesNotSend)
{
    // Rejected: a status with five data bytes, a lone F8, bytes with no status byte, and a lone
    // F7.
    const char *dropped[] = {"90 01 02 03 04 05", "F8", "00 40", "F7"};
    for (const char *m : dropped) {
        SCOPED_TRACE(m);
        const QByteArray message = QByteArray::fromHex(QByteArray(m).replace(' ', ""));
        EXPECT_EQ(proxy->write(int(message.size()), message.constData()), 0);
    }
    // A zero length is refused even though the buffer holds a status byte.
    EXPECT_EQ(proxy->write(0, "\x90"), 0);
    EXPECT_TRUE(output.sent().isEmpty());

    // The host refuses the event.
    output.m_result = KResult::Fail;
    EXPECT_EQ(proxy->write(3, "\x90\x3C\x64"), 0);
    output.m_result = KResult::False;
    // KResult::False is a refusal too: only Ok makes write() answer 1.
    EXPECT_EQ(proxy->write(3, "\x90\x3C\x64"), 0) << "only Ok counts as sent";

    // No output port chosen: nothing reaches the host.
    output.m_result = KResult::Ok;
    output.clear();
    // Proxy 1 has chosen no output port in this fixture, so its write has nowhere to go.
    EXPECT_EQ(comp->inputOutput(1)->write(3, "\x90\x3C\x64"), 0);
    EXPECT_TRUE(output.sent().isEmpty());
}

// One incoming host event and the message the service should see from it.
struct ReadCase
{
    uint32_t type;
    uint32_t channel;
    std::initializer_list<uint8_t> data;
    const char *message; // what reaches the service; null: nothing
};

TEST_F(InputOutput, IncomingEventsReachTheServiceAsMessages)
{
    // Proxy 1 takes channel messages (the remote surface), proxy 0 does not.
    TInputOutput_KELVA *remote = comp->inputOutput(1);
    // Channel messages are enabled on proxy 1 before its ports are chosen; proxy 1 then listens on
    // kIn2, handle 12.
    remote->setReceiveChannelMessages(true);
    choose(1, kIn2, kOut1);
    // The 0x1F row yields "BF": only the low four bits of the channel are used, 0x1F giving F. An
    // unknown type and a type combining two kinds are not delivered.
    const ReadCase cases[] = {
        {MPEvent::NoteOff, 1, {0x3C, 0x40}, "81 3C 40"},
        {MPEvent::NoteOn, 0, {0x3C, 0x7F}, "90 3C 7F"},
        {MPEvent::PolyPressure, 2, {0x3C, 0x10}, "A2 3C 10"},
        {MPEvent::ControlChange, 0x1F, {0x10, 0x41}, "BF 10 41"},
        {MPEvent::ProgramChange, 4, {0x09}, "C4 09"},
        {MPEvent::ChannelPressure, 3, {0x40}, "D3 40"},
        {MPEvent::PitchBend, 8, {0x70, 0x7F}, "E8 70 7F"},
        {0x1000, 0, {1, 2}, nullptr},
        {MPEvent::NoteOn | MPEvent::NoteOff, 0, {1, 2}, nullptr},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.message ? c.message : "not delivered");
        service.clearReads();
        FakeHost::Queue queue;
        queue.addChannel(12, c.type, c.channel, c.data);
        ASSERT_EQ(filter()->MPOnEvents(&queue, FakeHost::Queue::pending()), KResult::Ok);
        // The marker follows the queue's events on port 12, so the reads before it are exactly
        // what this queue produced.
        ASSERT_TRUE(deliverMarker(12));
        const auto reads = readsBeforeMarker();
        if (!c.message) {
            EXPECT_TRUE(reads.isEmpty());
            continue;
        }
        ASSERT_EQ(reads.size(), 1);
        // The read is reported on proxy 1, the one taking channel messages, and not on proxy 0.
        EXPECT_EQ(reads[0].port, 1);
        EXPECT_EQ(FakeHost::hex(reads[0].bytes), QByteArray(c.message));
        EXPECT_FALSE(reads[0].sysEx);
        EXPECT_TRUE(reads[0].channelMessage);
    }

    // System-exclusive data reaches proxy 0 as it came (without F0).
    service.clearReads();
    FakeHost::Queue queue;
    // The system-exclusive payload is queued without F0 but with its closing F7, and reaches the
    // service byte for byte.
    queue.addSysEx(11, QByteArray::fromHex("7D105F37020D40F7"));
    queue.addChannel(11, MPEvent::NoteOn, 0, {1, 2}); // proxy 0 takes no channel messages
    ASSERT_EQ(filter()->MPOnEvents(&queue, FakeHost::Queue::pending()), KResult::Ok);
    ASSERT_TRUE(deliverMarker(11));
    const auto reads = readsBeforeMarker();
    ASSERT_EQ(reads.size(), 1);
    EXPECT_EQ(reads[0].port, 0);
    EXPECT_EQ(FakeHost::hex(reads[0].bytes), QByteArray("7D 10 5F 37 02 0D 40 F7"));
    EXPECT_TRUE(reads[0].sysEx);
    EXPECT_FALSE(reads[0].channelMessage);
}

// read() answers the length the service took, 3 here, and 0 once the service fails the read.
TEST_F(InputOutput, ReadAnswersWhetherTheServiceTookTheMessage)
{
    EXPECT_EQ(proxy->read(3, "\x90\x3C\x64", false, true), 3);
    service.m_readResult = KResult::Fail;
    EXPECT_EQ(proxy->read(3, "\x90\x3C\x64", false, true), 0);
}

TEST_F(InputOutput, PortMapsNamesAndIdentities)
{
    // plugs(false) is the input map and plugs(true) the output map; each value reads
    // "handle;name".
    const TSystemMIDIMap *in = proxy->plugs(false);
    ASSERT_EQ(in->size(), 2);
    EXPECT_EQ(in->value(kIn1), QStringLiteral("11;In One"));
    EXPECT_EQ(proxy->plugs(true)->value(kOut2), QStringLiteral("22;Out Two"));
    EXPECT_EQ(proxy->portName(kOut1), QStringLiteral("21;Out One"));
    EXPECT_EQ(proxy->portName(QUuid::createUuid()), QStringLiteral("<unknown port name>"));
    // A name finds its port only in the full "handle;name" form and only in the map of the asked
    // direction.
    EXPECT_EQ(proxy->portIdentity(QStringLiteral("12;In Two"), false), kIn2);
    EXPECT_TRUE(proxy->portIdentity(QStringLiteral("In Two"), false).isNull());
    EXPECT_TRUE(proxy->portIdentity(QStringLiteral("12;In Two"), true).isNull());
    // By index, 0 is the chosen input and 1 the chosen output; any other index gives a null
    // identity.
    EXPECT_EQ(proxy->portIdentity(0), kIn1);
    EXPECT_EQ(proxy->portIdentity(1), kOut2);
    EXPECT_TRUE(proxy->portIdentity(2).isNull());
}

// One step of output selection: the state before, the host's answers, the single selector call
// expected and the choice after.
struct SelectCase
{
    const char *name;
    bool selectedBefore;        // the output port kOut2 is selected before
    QUuid wanted;
    KRESULT selectResult;
    KRESULT changeResult;
    int32_t action;             // the one call the host gets; -1 none
    QUuid actionPort;
    QUuid chosenAfter;
    uint32_t handleAfter;
    bool selectedAfter;
};

// Slot 1 is the output choice here, as choice(1) and outputHandle() show with handle 22 for kOut2.
TEST_F(InputOutput, SelectingAnOutputPort)
{
    const QUuid missing = QUuid::createUuid();
    const SelectCase cases[] = {
        {"same port again", true, kOut2, KResult::Ok, KResult::Ok, -1, QUuid(), kOut2, 22, true},
        {"change", true, kOut1, KResult::Ok, KResult::Ok, MPPortAction::Change, kOut1, kOut1, 21, true},
        {"refused change keeps the port", true, kOut1, KResult::Ok, KResult::Fail, MPPortAction::Change, kOut1, kOut2,
         22, true},
        {"vanished port is released", true, missing, KResult::Ok, KResult::Ok, MPPortAction::Release, kOut2, missing,
         0, false},
        {"select", false, kOut1, KResult::Ok, KResult::Ok, MPPortAction::Select, kOut1, kOut1, 21, true},
        {"refused select is kept unselected", false, kOut1, KResult::Fail, KResult::Ok, MPPortAction::Select, kOut1,
         kOut1, 21, false},
        {"nothing to select", false, missing, KResult::Ok, KResult::Ok, -1, QUuid(), missing, 0, false},
    };
    for (const SelectCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Start from a known choice.
        proxy->releasePort(1, 0);
        if (c.selectedBefore)
            proxy->selectPort(kOut2, 1, 0);
        // The log is cleared after that setup so that only the call made by the selectPort under
        // test is checked.
        client.selector.clear();
        client.selector.m_selectResult = c.selectResult;
        client.selector.m_changeResult = c.changeResult;

        proxy->selectPort(c.wanted, 1, 0);

        const auto calls = client.selector.calls();
        if (c.action < 0) {
            EXPECT_TRUE(calls.isEmpty());
        } else {
            ASSERT_EQ(calls.size(), 1);
            EXPECT_EQ(calls[0].action, c.action);
            EXPECT_EQ(calls[0].port, c.actionPort);
            // Calls from proxy 0 name the component's guid as client, plug -1 and the role
            // "<null>".
            EXPECT_EQ(calls[0].client, Guid2QUuid(CompIMPInitialise_KELVA::guid));
            EXPECT_EQ(calls[0].component, static_cast<IKUnknown *>(component));
            EXPECT_EQ(calls[0].plug, -1);
            EXPECT_EQ(calls[0].role, QStringLiteral("<null>"));
        }
        const auto choice = proxy->choice(1);
        EXPECT_EQ(choice.id, c.chosenAfter);
        EXPECT_EQ(choice.handle, c.handleAfter);
        EXPECT_EQ(proxy->outputHandle(), c.handleAfter);
        EXPECT_EQ(choice.selected, c.selectedAfter);
        // The host's answers are set back to Ok so the next row's setup selection is not refused.
        client.selector.m_selectResult = KResult::Ok;
        client.selector.m_changeResult = KResult::Ok;
    }
}

// Remote ports are selected output first, each with plug 0 and the role "- Remote", unlike proxy
// 0's calls.
TEST_F(InputOutput, RemotePortsCarryTheirRoleName)
{
    choose(1, kIn2, kOut1);
    const auto calls = client.selector.calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].port, kOut1) << "output first";
    EXPECT_EQ(calls[1].port, kIn2);
    for (const auto &call : calls) {
        EXPECT_EQ(call.role, QStringLiteral("- Remote"));
        EXPECT_EQ(call.plug, 0);
    }
}

// Handles are matched again by identity: kOut2 moves from 22 to 62, while kIn1 vanishes, so its
// handle drops to 0 but the choice is kept.
TEST_F(InputOutput, ARefreshKeepsTheChosenPortsByIdentity)
{
    // The host's handles change and the input port is gone.
    client.setPorts(false, {{52, kIn2, QStringLiteral("In Two")}});
    client.setPorts(true, {{61, kOut1, QStringLiteral("Out One")}, {62, kOut2, QStringLiteral("Out Two")}});
    comp->forceUpdatePortInformationForAll();
    EXPECT_EQ(proxy->outputHandle(), 62u);
    EXPECT_EQ(proxy->inputHandle(), 0u);
    EXPECT_EQ(proxy->portIdentity(0), kIn1) << "the choice stays, waiting for its port";
    output.clear();
    EXPECT_EQ(proxy->write(3, "\x90\x3C\x64"), 1);
    ASSERT_EQ(output.sent().size(), 1);
    EXPECT_EQ(output.sent()[0].event.port, 62u);

    // The input port comes back under another handle.
    client.setPorts(false, {{53, kIn1, QStringLiteral("In One")}});
    proxy->updatePortInformation();
    EXPECT_EQ(proxy->inputHandle(), 53u);
}

// The service walks the port maps from a host thread (a project load, a total
// recall) while the GUI thread may refresh them: the walk sees the lists as
// they were or as they are, never a list half rebuilt, and never waits for
// the refresh.
TEST_F(InputOutput, PortMapsReadDuringARefreshAreWholeAndReadersDoNotWait)
{
    // The map handed out before the refresh is kept to check afterwards that it was left
    // unchanged.
    const TSystemMIDIMap *before = proxy->plugs(false);
    HeldCall refresh;
    // Only the enumeration of inputs is held, so the refresh stops partway with the new input list
    // not yet published.
    client.enumerator.m_during = [&](bool output) {
        if (!output)
            refresh.hold();
    };
    client.setPorts(false, {{13, kIn2, QStringLiteral("In Two")}});
    std::thread gui([&] { proxy->updatePortInformation(); });
    ASSERT_TRUE(refresh.waitInside(5000));

    // Held inside the enumeration of the inputs, after the old list went.
    const TSystemMIDIMap *during = proxy->plugs(false);
    // The map readers see stays the old full list of two while the refresh is held.
    EXPECT_EQ(during->size(), 2) << "the readers' map is never emptied under them";
    EXPECT_EQ(during->value(kIn1), QStringLiteral("11;In One"));
    tagMPPORTDATA list{};
    // doneWhileHeld requires MIDIPorts to finish while the refresh is still held, proving readers
    // take no lock the refresh keeps.
    EXPECT_TRUE(refresh.doneWhileHeld([&] { TMIDITransport::MIDIPorts(proxy, false, &list); }))
        << "a reader does not wait for the refresh";
    EXPECT_EQ(list.count, 2);
    // The caller owns the returned list: every entry's name and the entry array are freed with
    // std::free.
    for (int32_t i = 0; i < list.count; ++i)
        std::free(list.entries[i].name);
    std::free(list.entries);
    gui.join();
    client.enumerator.m_during = nullptr;

    // The new list is there once the refresh is done; the maps handed out
    // before stay as they were.
    const TSystemMIDIMap *after = proxy->plugs(false);
    ASSERT_EQ(after->size(), 1);
    EXPECT_EQ(after->value(kIn2), QStringLiteral("13;In Two"));
    EXPECT_EQ(proxy->numberOfPlugs(false), 1);
    EXPECT_EQ(before->size(), 2);
    EXPECT_EQ(proxy->portName(kIn2), QStringLiteral("13;In Two"));
    // A refresh that changes nothing keeps the map.
    proxy->updatePortInformation();
    EXPECT_EQ(proxy->plugs(false), after);
}

// MPDisconnect gives back the selected ports with Release, output kOut2 first and then input kIn1.
TEST_F(InputOutput, MPDisconnectGivesTheSelectedPortsBack)
{
    component->MPDisconnect();
    const auto calls = client.selector.calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].action, MPPortAction::Release);
    EXPECT_EQ(calls[0].port, kOut2);
    EXPECT_EQ(calls[1].port, kIn1);
}

} // namespace
