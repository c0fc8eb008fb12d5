// Bulk receive and transmit through the service, against the virtual
// instrument: the service made on a host thread, the instrument's replies
// handed to MAPI_readMIDIFromPort from the link's delivery thread as the
// host's pusher thread hands them, the transfers started by the memory
// root's starters with a receiver standing in for the session object.
#include "BulkRig.h"
#include "ServiceFixture.h"
#include "SessionDoubles.h"

#include "support/RecordingPort.h"

#include "memapi/CSimpleNotifier_KELVA.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

using Event = VirtualInstrument::Event;
using BulkRig::hex;
using BulkRig::Rig;

namespace {

// The editor component's proxy side: what arrives goes to the service's port.
class ServicePort final : public TMIDIReaderRefConInterface
{
public:
    ServicePort(IMemAPI *api, int port) : m_api(api), m_port(port) {}
    int read(int count, const void *bytes, bool sysEx, bool channelMessage) override
    {
        return m_api->MAPI_readMIDIFromPort(m_port, bytes, count, sysEx, channelMessage) == KResult::Ok ? count
                                                                                                          : 0;
    }

private:
    IMemAPI *m_api;
    int m_port;
};

// The instrument's port as a host's proxy has it: the link's port until
// another pair of ports is chosen, then a port that records what it is sent.
class SwitchingPort final : public TMIDIProxyInOut
{
public:
    SwitchingPort(TMIDIProxyInOut *first, TMIDIProxyInOut *second) : m_first(first), m_second(second) {}
    int read(int, const void *, bool, bool) override { return 0; }
    int write(int count, const void *bytes) override { return port()->write(count, bytes); }
    QUuid portIdentity(int direction) const override
    {
        return m_switched.load() ? m_secondIds[direction == 0 ? 0 : 1] : m_first->portIdentity(direction);
    }
    KRESULT selectPorts(const QUuid[2], int) override
    {
        m_switched = true;
        return KResult::Ok;
    }
    void setReceiveChannelMessages(bool) override {}
    bool receiveChannelMessages() const override { return false; }

private:
    TMIDIProxyInOut *port() const { return m_switched.load() ? m_second : m_first; }

    TMIDIProxyInOut *m_first;
    TMIDIProxyInOut *m_second;
    const QUuid m_secondIds[2] = {QUuid::createUuid(), QUuid::createUuid()};
    std::atomic<bool> m_switched{false};
};

// Slots of the session object's names. At the end of a receive it refreshes
// every observer on the GUI thread, as the session object's end of receive
// does.
class SessionStandIn : public QObject
{
    Q_OBJECT
public:
    ZantorIMemAPI *service = nullptr;

    QList<int> progress() const { QMutexLocker l(&m_lock); return m_progress; }
    QList<int> errors() const { QMutexLocker l(&m_lock); return m_errors; }
    QList<int> sendProgress() const { QMutexLocker l(&m_lock); return m_send; }
    int bulks() const { return m_bulks.load(); }
    int identityReplies() const { return m_identity.load(); }
    bool reportsOnGuiThread() const { return m_onGui.load(); }
    bool refreshed() const { return m_refreshed.load(); }

public slots:
    void onRcvProgressChanged(int percent)
    {
        note();
        {
            QMutexLocker l(&m_lock);
            m_progress.append(percent);
        }
        if (percent >= 100) {
            QMetaObject::invokeMethod(
                this, [this] {
                    service->notifyAllObservers();
                    m_refreshed = true;
                },
                Qt::QueuedConnection);
        }
    }
    void OnRcvErrorOccured(int code)
    {
        note();
        QMutexLocker l(&m_lock);
        m_errors.append(code);
    }
    void onRcvBulk()
    {
        note();
        ++m_bulks;
    }
    void onRcvIdentityReply() { ++m_identity; }
    void onSendProgressChanged(int percent, int)
    {
        QMutexLocker l(&m_lock);
        m_send.append(percent);
    }

private:
    void note()
    {
        if (QThread::currentThread() == qApp->thread())
            m_onGui = true;
    }

    mutable QMutex m_lock;
    QList<int> m_progress, m_errors, m_send;
    std::atomic<int> m_bulks{0};
    std::atomic<int> m_identity{0};
    std::atomic<bool> m_onGui{false};
    std::atomic<bool> m_refreshed{false};
};

class ServiceBulk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.ok());
        ASSERT_TRUE(instrument.load(m_folder.path() + QStringLiteral("/VOZIVUDI/RX1_2"))) << instrument.errorString().toStdString();
        link = std::make_unique<InstrumentLink>(instrument);
        link->setTimeScale(0);
        makeService();
    }

    // The host makes the service and associates its port on a thread of its
    // own; the link's replies go to it.
    void makeService()
    {
        std::thread host([this] {
            m_service = std::make_unique<ServiceFixture::Service>();
            if (m_service->api)
                m_service->api->MAPI_associate(link->port(), nullptr, 0, nullptr);
        });
        host.join();
        ASSERT_NE(m_service->api, nullptr);
        ASSERT_TRUE(m_service->loaded());
        api = m_service->api;
        root = m_service->root();
        session.service = m_service->service();
        m_reader = std::make_unique<ServicePort>(api, 0);
        link->setReceiver(m_reader.get());
    }

    void TearDown() override
    {
        if (link)
            link->stop();
        if (api)
            api->MAPI_associate(nullptr, nullptr, 0, nullptr);
        m_service.reset();
    }

    // Runs f under the service's memory lock, as every caller of the root does.
    template <typename F>
    void locked(F f)
    {
        api->MAPI_lock(true);
        f();
        api->MAPI_lock(false);
    }

    CPrmCtrl &multi() { return *root->multiMap(); }

    // Whether the instrument has taken a frame's header and two dumps after it.
    bool frameBegun() const
    {
        int headers = 0, dumps = 0;
        for (const auto &r : instrument.received()) {
            headers += r.event == Event::HeaderTaken;
            dumps += headers > 0 && r.event == Event::DumpStored;
        }
        return headers > 0 && dumps >= 2;
    }
    void receiveMulti(bool ignoreSpecial);

    // The editor's multi, stored and in the edit buffer, against the instrument's.
    void expectMultiEqual()
    {
        const QList<QByteArray> addresses = Rig::itemAddresses(multi(), 0, 0);
        ASSERT_EQ(addresses.size(), 21);
        for (const QByteArray &a : addresses) {
            const QByteArray expected = instrument.dumpData(a);
            ASSERT_FALSE(expected.isEmpty()) << a.toHex().constData();
            EXPECT_EQ(Rig::storedDump(multi(), 0, 0, a), expected) << a.toHex().constData();
            EXPECT_EQ(Rig::editDump(multi(), a), expected) << a.toHex().constData();
        }
    }

    ServiceFixture::MessageRecorder m_messages;
    ServiceFixture::DataFolder m_folder;
    VirtualInstrument instrument;
    std::unique_ptr<InstrumentLink> link;
    std::unique_ptr<ServiceFixture::Service> m_service;
    std::unique_ptr<ServicePort> m_reader;
    IMemAPI *api = nullptr;
    CSynthMemory *root = nullptr;
    SessionStandIn session;
};

// A multi receive started through the memory root; with ignoreSpecial the
// instrument ignores the special request and the plain one follows.
void ServiceBulk::receiveMulti(bool ignoreSpecial)
{
    instrument.fillPattern(ignoreSpecial ? 23 : 7);
    BulkRig::useKnownBanks(instrument);
    VirtualInstrument::Faults faults;
    faults.ignoreSpecialRequests = ignoreSpecial;
    instrument.setFaults(faults);

    // Part 3's volume is watched on the GUI thread.
    QObject owner;
    CSimpleNotifier_KELVA *notifier =
        CSimpleNotifier_KELVA::Create(*api, &owner, QStringLiteral("FEkMixPart/kPartVolume"), 3, nullptr);
    ASSERT_NE(notifier, nullptr);
    ServiceFixture::settle();
    std::atomic<int> seen{-1};
    std::atomic<bool> seenOffGui{false};
    QObject::connect(notifier, &CSimpleNotifier_KELVA::valueChanged, &owner, [&](int v) {
        seen = v;
        if (QThread::currentThread() != qApp->thread())
            seenOffGui = true;
    });

    locked([&] { root->requestMultiBulk(&session, 30); });
    ASSERT_TRUE(link->waitUntilIdle(10000));
    if (ignoreSpecial) {
        EXPECT_EQ(session.bulks(), 0);
        // The session object's fall-back: the same starter, plain.
        locked([&] { root->requestMultiBulk(&session, -1); });
    }
    ASSERT_TRUE(ServiceFixture::processEventsUntil([&] { return session.refreshed(); }));
    ASSERT_TRUE(link->waitUntilIdle(10000));

    const auto log = instrument.received();
    ASSERT_GE(log.size(), ignoreSpecial ? 2 : 1);
    if (ignoreSpecial) {
        EXPECT_EQ(log.at(0).event, Event::SpecialRequestIgnored);
        EXPECT_EQ(log.at(1).event, Event::BulkRequest);
    } else {
        EXPECT_EQ(log.at(0).event, Event::SpecialRequest);
    }
    // Header, 21 dumps and footer, each reported once although the receiver
    // was connected again by the retry.
    EXPECT_EQ(session.bulks(), 23);
    ASSERT_FALSE(session.progress().isEmpty());
    EXPECT_EQ(session.progress().last(), 100);
    EXPECT_TRUE(session.errors().isEmpty());
    // The reports come on the delivery thread, never on the GUI thread.
    EXPECT_FALSE(session.reportsOnGuiThread());
    expectMultiEqual();

    // The observer re-read the received value on the GUI thread.
    const int volume = api->MAPI_getIndParam(0x37, 0x0D, 3, false, nullptr);
    const QByteArray wire = instrument.parameter(hex("37030D"), 1);
    ASSERT_EQ(wire.size(), 1);
    EXPECT_EQ(volume, uchar(wire.at(0)));
    ServiceFixture::processEventsUntil([&] { return seen.load() == volume; });
    EXPECT_EQ(seen.load(), volume);
    EXPECT_FALSE(seenOffGui.load());
}

TEST_F(ServiceBulk, MultiReceiveFillsTheEditorByteForByteAndRefreshesObserversOnTheGuiThread)
{
    receiveMulti(false);
}

TEST_F(ServiceBulk, IgnoredSpecialRequestFallsBackToThePlainOneWithoutDoubleReports)
{
    receiveMulti(true);
}

TEST_F(ServiceBulk, StoppedReceiveReportsNothingMore)
{
    instrument.fillPattern(5);
    // The replies wait for the memory lock, so they all find the engines stopped.
    locked([&] {
        root->requestMultiBulk(&session, -1);
        root->stopBulkRequest();
    });
    ASSERT_TRUE(link->waitUntilIdle(10000));
    EXPECT_FALSE(link->delivered().isEmpty());
    EXPECT_EQ(session.bulks(), 0);
    EXPECT_TRUE(session.progress().isEmpty());
    EXPECT_EQ(multi().GetBulk()->GetRequestState(), CBulk::StateIdle);
}

TEST_F(ServiceBulk, EditsThenMultiTransmitMakeTheInstrumentEqualTheEditor)
{
    instrument.fillPattern(3);
    // An edit goes out as a parameter change.
    const int other = api->MAPI_getIndParam(0x37, 0x0D, 5, false, nullptr) == 100 ? 101 : 100;
    ASSERT_EQ(api->MAPI_setIndParam(0x37, 0x0D, 5, other, api->MAPI_dirtyAllFlags(nullptr), IMemAPI::PostNothing),
              KResult::Ok);
    ASSERT_TRUE(link->waitUntilIdle(10000));
    EXPECT_EQ(uchar(instrument.parameter(hex("37050D"), 1).at(0)), uchar(other));

    instrument.clearReceived();
    locked([&] { root->sendMultiBulk(&session); });
    EXPECT_EQ(root->lastTransmissionMap(), &multi());
    // The pacing timer's work, without pauses.
    for (int guard = 0; guard < 1000; ++guard) {
        bool more = false;
        locked([&] { more = root->continueBulkSendOf(&session); });
        if (!more)
            break;
    }
    ASSERT_TRUE(link->waitUntilIdle(10000));

    for (const QByteArray &a : Rig::itemAddresses(multi(), 0, 0))
        EXPECT_EQ(instrument.dumpData(a), Rig::editDump(multi(), a)) << a.toHex().constData();
    int headers = 0, footers = 0;
    for (const auto &r : instrument.received()) {
        headers += r.event == Event::HeaderTaken;
        footers += r.event == Event::FooterTaken;
    }
    EXPECT_EQ(headers, 1);
    EXPECT_EQ(footers, 1);
    ASSERT_FALSE(session.sendProgress().isEmpty());
    EXPECT_EQ(session.sendProgress().last(), 100);
}


// Two parties at once, one on each memory map, as a window and a total recall
// send side by side, each paced by a timer of its own (here in turns): the
// instrument files every dump under the last header it took, so between a
// frame's header and its footer nothing of the other party may go out, not
// a header, a parameter change (the multi's closing mute and solo) nor a
// request the instrument would answer. The first party is paced until its
// header and two dumps are out, then the second begins. Every voice send of
// the voice map beside the multi's, either first; a receive and an identity
// check asked for inside a voice's frame; and the same party's next voice
// (two voices auditioned in quick succession): the open frame is closed by
// its own footer, the rest of the first voice is not sent (nor the first
// again from its start), and the instrument ends with the voice asked last.
TEST_F(ServiceBulk, EveryDumpFrameGoesOutWholeBesideAnotherPartysSend)
{
    enum class Voice { Bank, GroupedBank, EditBuffer, SingleVoice, CurrentVoice };
    enum class Second { Multi, Voice, MultiReceive, IdentityCheck, NextVoice };
    const struct
    {
        const char *name;
        Voice voice;
        Second second; // the voice party begins first unless the second is the voice
    } cases[] = {
        {"a bank, then the multi", Voice::Bank, Second::Multi},
        {"the recall's grouped bank, then the multi", Voice::GroupedBank, Second::Multi},
        {"the edit buffer, then the multi", Voice::EditBuffer, Second::Multi},
        {"a single voice, then the multi", Voice::SingleVoice, Second::Multi},
        {"the recall's current voice, then the multi", Voice::CurrentVoice, Second::Multi},
        {"the multi, then a bank", Voice::Bank, Second::Voice},
        {"the multi, then the recall's grouped bank", Voice::GroupedBank, Second::Voice},
        {"the multi, then the edit buffer", Voice::EditBuffer, Second::Voice},
        {"the multi, then a single voice", Voice::SingleVoice, Second::Voice},
        {"the multi, then the recall's current voice", Voice::CurrentVoice, Second::Voice},
        {"a single voice, then a multi receive", Voice::SingleVoice, Second::MultiReceive},
        {"a single voice, then an identity check", Voice::SingleVoice, Second::IdentityCheck},
        {"a single voice, then the same party's next voice", Voice::SingleVoice, Second::NextVoice},
    };
    constexpr short kBank = 0;
    constexpr short kVoice = 5;
    CPrmCtrl &voiceMap = *root->voiceMap();
    unsigned seed = 40;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Editor and instrument differ, so that whatever is sent shows.
        instrument.fillPattern(++seed);
        BulkRig::useKnownBanks(instrument);
        locked([&] {
            for (short v = 0; v < voiceMap.GetVoiceMemCategoryInfo(kBank).voiceNum; ++v) {
                int size = 0;
                uchar *image = voiceMap.GetVoiceMem(kBank, v, &size);
                for (int i = 0; i < size; ++i)
                    image[i] = uchar((i * 7 + v * 13 + int(seed)) & 0x7F);
            }
            voiceMap.CopyToEditBuff(kBank, kVoice + 1, false);
        });
        instrument.clearReceived();

        SessionStandIn voiceParty, otherParty;
        voiceParty.service = otherParty.service = session.service;
        const auto startVoice = [&] {
            locked([&] {
                switch (c.voice) {
                case Voice::Bank:
                    root->sendUserVoiceBulk(kBank, &voiceParty);
                    break;
                case Voice::GroupedBank:
                    root->sendMultipleBulkHeader(&voiceParty);
                    root->sendUserVoiceBulk(kBank, &voiceParty);
                    root->sendMultipleBulkFooter(&voiceParty);
                    break;
                case Voice::EditBuffer:
                    root->BulkDumpEditBuffer(&voiceParty, kBank);
                    break;
                case Voice::SingleVoice:
                    root->BulkDumpVoice(kBank, kVoice, &voiceParty);
                    break;
                case Voice::CurrentVoice:
                    root->sendEditBufferBulk(&voiceParty);
                    break;
                }
            });
        };
        const auto startMulti = [&] { locked([&] { root->sendMultiBulk(&otherParty); }); };
        const auto step = [&](SessionStandIn &party) {
            bool more = false;
            locked([&] { more = root->continueBulkSendOf(&party); });
            return more;
        };
        const bool voiceFirst = c.second != Second::Voice;
        SessionStandIn &first = voiceFirst ? voiceParty : otherParty;
        SessionStandIn &second = voiceFirst ? otherParty : voiceParty;
        // The voice the instrument ends with.
        const short lastVoice = c.second == Second::NextVoice ? kVoice + 1 : kVoice;

        if (voiceFirst)
            startVoice();
        else
            startMulti();
        // The first party's frame is open, two of its dumps out.
        for (int guard = 0; guard < 100 && !frameBegun(); ++guard)
            step(first);
        ASSERT_TRUE(frameBegun());
        switch (c.second) {
        case Second::Multi:
            startMulti();
            break;
        case Second::Voice:
            startVoice();
            break;
        case Second::MultiReceive:
            locked([&] { root->requestMultiBulk(&otherParty, -1); });
            break;
        case Second::IdentityCheck:
            locked([&] { root->sendIdentityReqBulk(&otherParty); });
            break;
        case Second::NextVoice:
            locked([&] { root->BulkDumpVoice(kBank, lastVoice, &voiceParty); });
            break;
        }
        const bool secondSends = c.second == Second::Multi || c.second == Second::Voice;
        for (int guard = 0; guard < 10000; ++guard) {
            const bool firstMore = step(first);
            const bool secondMore = secondSends && step(second);
            if (!firstMore && !secondMore)
                break;
        }
        ASSERT_TRUE(link->waitUntilIdle(10000));
        if (c.second == Second::MultiReceive) {
            ASSERT_TRUE(ServiceFixture::processEventsUntil([&] { return otherParty.refreshed(); }));
        }

        // On the wire: inside a frame, only that frame's dumps.
        const auto log = instrument.received();
        QByteArray open;
        for (const auto &r : log) {
            if (r.event == Event::HeaderTaken) {
                EXPECT_TRUE(open.isEmpty()) << "header " << r.address.toHex().constData() << " inside the frame of "
                                            << open.toHex().constData();
                open = r.address;
            } else if (r.event == Event::FooterTaken) {
                EXPECT_EQ(r.address.mid(1), open.mid(1)) << "footer " << r.address.toHex().constData()
                                                         << " closing the frame of " << open.toHex().constData();
                open.clear();
            } else if (!open.isEmpty()) {
                EXPECT_EQ(r.event, Event::DumpStored)
                    << "inside the frame of " << open.toHex().constData() << ": " << int(r.event) << " at "
                    << r.address.toHex().constData();
            }
        }
        EXPECT_TRUE(open.isEmpty()) << "a frame was left open";

        // What each party sent or asked for is the same on both sides.
        ASSERT_FALSE(voiceParty.sendProgress().isEmpty());
        EXPECT_EQ(voiceParty.sendProgress().last(), 100);
        switch (c.voice) {
        case Voice::Bank:
        case Voice::GroupedBank:
            for (short v = 0; v < voiceMap.GetVoiceMemCategoryInfo(kBank).voiceNum; ++v)
                for (const QByteArray &a : Rig::itemAddresses(voiceMap, kBank, 0))
                    ASSERT_EQ(instrument.voiceDumpData(kBank, v, a), Rig::storedDump(voiceMap, kBank, v, a))
                        << v << " " << a.toHex().constData();
            break;
        case Voice::SingleVoice:
            for (const BULKADRSINFO &r : voiceMap.GetBulk()->GetBulkOutEditBuffItemInfo(0).ranges)
                EXPECT_EQ(instrument.dumpData(r.base), Rig::storedDump(voiceMap, kBank, lastVoice, r.base))
                    << r.base.toHex().constData();
            break;
        case Voice::EditBuffer:
        case Voice::CurrentVoice:
            for (const BULKADRSINFO &r : voiceMap.GetBulk()->GetBulkOutEditBuffItemInfo(0).ranges)
                EXPECT_EQ(instrument.dumpData(r.base), Rig::editDump(voiceMap, r.base)) << r.base.toHex().constData();
            break;
        }
        switch (c.second) {
        case Second::Multi:
        case Second::Voice:
            ASSERT_FALSE(otherParty.sendProgress().isEmpty());
            EXPECT_EQ(otherParty.sendProgress().last(), 100);
            for (const QByteArray &a : Rig::itemAddresses(multi(), 0, 0))
                EXPECT_EQ(instrument.dumpData(a), Rig::editDump(multi(), a)) << a.toHex().constData();
            break;
        case Second::MultiReceive:
            ASSERT_FALSE(otherParty.progress().isEmpty());
            EXPECT_EQ(otherParty.progress().last(), 100);
            expectMultiEqual();
            break;
        case Second::IdentityCheck:
            EXPECT_EQ(otherParty.identityReplies(), 1);
            break;
        case Second::NextVoice: {
            // Two frames, each opened and closed once: the first voice's cut
            // short after its two dumps, the second's whole.
            int headers = 0, footers = 0, dumps = 0;
            for (const auto &r : log) {
                headers += r.event == Event::HeaderTaken;
                footers += r.event == Event::FooterTaken;
                dumps += r.event == Event::DumpStored;
            }
            EXPECT_EQ(headers, 2);
            EXPECT_EQ(footers, 2);
            const int voiceDumps = int(voiceMap.GetBulk()->GetBulkOutEditBuffItemInfo(0).ranges.size());
            EXPECT_EQ(dumps, 2 + voiceDumps) << "the first voice's two dumps, then the second whole";
            break;
        }
        }
        locked([&] {
            root->stopBulkRequestOf(&voiceParty);
            root->stopBulkRequestOf(&otherParty);
        });
    }
}

// A party whose receive has completed, its clean-up still on its way to the
// GUI thread, hears nothing of the transfer the next party begins on the same
// map: not its dumps, its progress or its errors.
TEST_F(ServiceBulk, TheNextPartysTransferIsNotReportedToTheOneBefore)
{
    instrument.fillPattern(9);
    BulkRig::useKnownBanks(instrument);
    SessionStandIn window, recall;
    window.service = recall.service = session.service;
    locked([&] { root->requestMultiBulk(&window, -1); });
    ASSERT_TRUE(ServiceFixture::processEventsUntil([&] {
        return !window.progress().isEmpty() && window.progress().last() == 100;
    }));
    ASSERT_TRUE(link->waitUntilIdle(10000));
    const QList<int> heardProgress = window.progress();
    const int heardBulks = window.bulks();

    VirtualInstrument::Faults faults;
    faults.corruptChecksum = true;
    faults.faultyDump = 3;
    instrument.setFaults(faults);
    locked([&] { root->requestMultiBulk(&recall, -1); });
    ASSERT_TRUE(ServiceFixture::processEventsUntil([&] { return !recall.errors().isEmpty(); }));
    ASSERT_TRUE(link->waitUntilIdle(10000));
    EXPECT_GT(recall.bulks(), 0);
    EXPECT_EQ(window.progress(), heardProgress);
    EXPECT_EQ(window.bulks(), heardBulks);
    EXPECT_TRUE(window.errors().isEmpty());
    locked([&] { root->stopBulkRequestOf(&recall); });
}

// What a party asked for while another party's frame was open waits for the
// port; a stop of it goes nowhere afterwards, on the old port or the new.
// The multi's frame is open (its header and two dumps out) when the voice
// map's party asks for an identity check or a bank; then every way of
// stopping: a change of the instrument's port (the host's, and the one the
// preferences choose, which selects the new ports first), the teardown, a
// stop of both maps, the asking party's own stop (the multi's frame then
// closes), and the stop of a party that holds both the frame and the
// request.
TEST_F(ServiceBulk, NothingAPartyHoldsForThePortGoesOutOnceItIsStopped)
{
    enum class Asked { IdentityCheck, Bank };
    enum class Stop { PortChange, PortsFromPreferences, Teardown, BothMaps, OwnStop, StopOfTheFramesParty };
    const struct
    {
        const char *name;
        Asked asked;
        Stop stop;
    } cases[] = {
        {"an identity check, the port changed", Asked::IdentityCheck, Stop::PortChange},
        {"a bank, the port changed", Asked::Bank, Stop::PortChange},
        {"an identity check, the ports chosen from the preferences", Asked::IdentityCheck, Stop::PortsFromPreferences},
        {"a bank, the ports chosen from the preferences", Asked::Bank, Stop::PortsFromPreferences},
        {"an identity check, the teardown", Asked::IdentityCheck, Stop::Teardown},
        {"a bank, the teardown", Asked::Bank, Stop::Teardown},
        {"an identity check, both maps stopped", Asked::IdentityCheck, Stop::BothMaps},
        {"a bank, both maps stopped", Asked::Bank, Stop::BothMaps},
        {"an identity check, its party stopped", Asked::IdentityCheck, Stop::OwnStop},
        {"a bank, its party stopped", Asked::Bank, Stop::OwnStop},
        {"an identity check of the frame's party, that party stopped", Asked::IdentityCheck,
         Stop::StopOfTheFramesParty},
    };
    constexpr short kBank = 0;
    SessionRig::FakePrefs prefs;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!api)
            makeService(); // the teardown's row took the service away
        ASSERT_NE(api, nullptr);
        RecordingPort newPort;
        SwitchingPort ports(link->port(), &newPort);
        api->MAPI_associate(&ports, &prefs, 0, nullptr);
        instrument.fillPattern(60);
        instrument.clearReceived();

        SessionStandIn frameParty, asking;
        frameParty.service = asking.service = session.service;
        SessionStandIn &asker = c.stop == Stop::StopOfTheFramesParty ? frameParty : asking;
        const auto step = [&] {
            bool more = false;
            locked([&] { more = root->continueBulkSendOf(&frameParty); });
            return more;
        };
        locked([&] { root->sendMultiBulk(&frameParty); });
        for (int guard = 0; guard < 100 && !frameBegun(); ++guard)
            step();
        ASSERT_TRUE(frameBegun());
        locked([&] {
            if (c.asked == Asked::IdentityCheck)
                root->sendIdentityReqBulk(&asker);
            else
                root->requestUserVoiceBulk(kBank, &asker, -1);
        });
        const auto requests = [&] {
            int n = 0;
            for (const auto &r : instrument.received())
                n += r.event == Event::IdentityRequest || r.event == Event::BulkRequest
                    || r.event == Event::SpecialRequest;
            return n;
        };
        ASSERT_EQ(requests(), 0) << "the request waits while the frame is open";

        switch (c.stop) {
        case Stop::PortChange:
            api->MAPI_associate(&newPort, &prefs, 0, nullptr);
            break;
        case Stop::PortsFromPreferences:
            EXPECT_EQ(api->MAPI_setPortsFromPreferences(), KResult::Ok);
            break;
        case Stop::Teardown:
            link->setReceiver(nullptr);
            m_service.reset();
            api = nullptr;
            root = nullptr;
            break;
        case Stop::BothMaps:
            locked([&] { root->stopBulkRequest(); });
            break;
        case Stop::OwnStop:
            locked([&] { root->stopBulkRequestOf(&asking); });
            // The frame's party goes on to its end and lets the port go.
            for (int guard = 0; guard < 1000 && step(); ++guard) {
            }
            break;
        case Stop::StopOfTheFramesParty:
            locked([&] { root->stopBulkRequestOf(&frameParty); });
            break;
        }
        ASSERT_TRUE(link->waitUntilIdle(10000));
        EXPECT_EQ(requests(), 0) << "a request of a stopped party went to the old port";
        EXPECT_TRUE(newPort.messages().isEmpty()) << "sent to the new port: " << newPort.messages().size();
        EXPECT_EQ(asker.identityReplies(), 0);
        EXPECT_EQ(asker.bulks(), 0);
        if (c.stop == Stop::OwnStop) {
            ASSERT_FALSE(frameParty.sendProgress().isEmpty());
            EXPECT_EQ(frameParty.sendProgress().last(), 100) << "the other party's send went on";
        }
        if (api) {
            locked([&] {
                root->stopBulkRequestOf(&frameParty);
                root->stopBulkRequestOf(&asking);
            });
            api->MAPI_associate(link->port(), nullptr, 0, nullptr);
        }
    }
}

} // namespace

#include "test_ServiceBulk.moc"
