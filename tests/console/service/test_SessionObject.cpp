// The session object against the virtual instrument: the service made on a
// host thread, the instrument's replies handed to MAPI_readMIDIFromPort from
// the link's delivery thread as the host's pusher thread hands them, the
// transfers started through the session object's slots on the GUI thread.
// Time-outs and transmit pauses are shortened through the session's timing.
#include "SessionRig.h"

#include "appserver/CAppServer.h"
#include "interfaces/BulkTransferEnd.h"
#include "memapi/CSimpleNotifier_KELVA.h"
#include "service/TotalRecall.h"

#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <thread>
#include <utility>

using Event = VirtualInstrument::Event;
using BulkRig::Rig;
using namespace ServiceFixture;
using namespace SessionRig;

namespace {

// Notes on which thread the session object's posted events arrive.
class EventWatch : public QObject
{
public:
    explicit EventWatch(int type) : m_type(type) {}
    std::atomic<int> seen{0};
    std::atomic<bool> offGui{false};
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (int(e->type()) == m_type) {
            ++seen;
            if (QThread::currentThread() != qApp->thread())
                offGui = true;
        }
        return false;
    }

private:
    int m_type;
};

class SessionObject : public ServiceWithInstrument
{
protected:
    void SetUp() override
    {
        ZantorIMemAPIQObject::Timing t;
        t.specialRequestTimeoutMs = 60000;
        t.identityTimeoutMs = 60000;
        t.transmitIntervalScale = 0;
        ZantorIMemAPIQObject::setTiming(t);
        ServiceWithInstrument::SetUp();
    }

    void TearDown() override
    {
        ServiceWithInstrument::TearDown();
        ZantorIMemAPIQObject::setTiming(ZantorIMemAPIQObject::Timing());
    }

    void expectBankSent(short bank)
    {
        CPrmCtrl &voice = *root->voiceMap();
        const int voices = voice.GetVoiceMemCategoryInfo(bank).voiceNum;
        ASSERT_GT(voices, 0);
        const QList<QByteArray> addresses = Rig::itemAddresses(voice, bank, 0);
        for (short v = 0; v < voices; ++v)
            for (const QByteArray &a : addresses)
                ASSERT_EQ(instrument.voiceDumpData(bank, v, a), Rig::storedDump(voice, bank, v, a))
                    << bank << " " << v << " " << a.toHex().constData();
    }

    void scramble(short bank, int seed)
    {
        CPrmCtrl &voice = *root->voiceMap();
        const int voices = voice.GetVoiceMemCategoryInfo(bank).voiceNum;
        for (short v = 0; v < voices; ++v) {
            int size = 0;
            uchar *image = voice.GetVoiceMem(bank, v, &size);
            for (int i = 0; i < size; ++i)
                image[i] = uchar((i * 7 + v * 13 + seed) & 0x7F);
        }
    }
};

TEST_F(SessionObject, IsTheDocumentAndTheVoiceDataAndKeepsItsSignatures)
{
    EXPECT_STREQ(session->metaObject()->className(), "ZantorIMemAPIQObject");
    EXPECT_EQ(session->thread(), qApp->thread()) << "made on a host thread, moved to the GUI thread";
    EXPECT_EQ(qobject_cast<IZantorVoiceData *>(session), static_cast<IZantorVoiceData *>(session));
    EXPECT_EQ(qobject_cast<NS_Utilities::TDocuSaveLoad *>(session), static_cast<NS_Utilities::TDocuSaveLoad *>(session));
    EXPECT_EQ(session->qt_metacast("IZantorVoiceData"), static_cast<IZantorVoiceData *>(session));
    EXPECT_EQ(session->qt_metacast("NS_Utilities::TDocuSaveLoad"),
              static_cast<NS_Utilities::TDocuSaveLoad *>(session));

    // What other libraries connect to, as they spell it.
    const char *const signalTexts[] = {
        "2bulkRcvErrorOccurred(int)", "2bulkProgressChanged(int)", "2openGuiWindow(int,int,int)",
        "2remoteControlFocus(int,int,int)", "2voiceStored(int,int)", "2enterCompareMode(bool)", "2onDirty(bool)",
        "2editVoiceNameChanged(const QString&,int)", "2currentFileNameChanged(const QString&)",
        "2editBufferLoaded(short,short)", "2signalDrumKeyNoteChange(int)", "2identityReplyChecked(int)",
        "2newDoc()", "2voiceLibrarySaved()", "2voiceLibraryModified()", "2voiceLibraryOpened()",
    };
    const char *const slotTexts[] = {
        "1requestPresetVoiceBulk()", "1requestMultiBulk()", "1requestUserVoiceBulk(int)", "1sendMultiBulk()",
        "1sendUserVoiceBulk(int)", "1stopBulkRequest()", "1cancelBulkReceive()", "1OnRcvErrorOccured(int)",
        "1onRcvBulk()", "1onRcvProgressChanged(int)", "1onSendProgressChanged(int, int)", "1onRcvIdentityReply()",
        "1specialBulkRequestTimeOuted()", "1identityReplyTimeOut()", "1bulkTimer()", "1getVoiceParameterData()",
        "1resetVoiceParameterData()", "1deleteVoiceParameterData()", "1fileOpen(const QString&,const bool)",
        "1fileSave(const QString&)", "1fileNew()", "1internalOpenGuiWindow(int,int,int)",
        "1internalRemoteControlFocus(int,int,int)", "1dirty(bool)", "1updateRemote()",
        "1OnRecallComplete(bool,bool,bool)", "1internalRemoteControlFocusSlot()",
    };
    QObject receiver;
    for (const char *s : signalTexts) {
        const QByteArray sig = QMetaObject::normalizedSignature(s + 1);
        EXPECT_GE(session->metaObject()->indexOfSignal(sig.constData()), 0) << s;
    }
    for (const char *s : slotTexts) {
        const QByteArray slot = QMetaObject::normalizedSignature(s + 1);
        EXPECT_GE(session->metaObject()->indexOfSlot(slot.constData()), 0) << s;
    }
    EXPECT_EQ(api->MAPI_signalSlot("2bulkProgressChanged(int)", &receiver, "1deleteLater()", true), KResult::Ok);
}

// A receive asks with the special request first; without a dump within the
// time-out the plain request follows once. The end of the receive runs on
// the GUI thread: preference 518 written, the document dirty, views refreshed.
TEST_F(SessionObject, MultiReceiveFallsBackToThePlainRequestAndEndsOnTheGuiThread)
{
    for (const bool ignoreSpecial : {true, false}) {
        SCOPED_TRACE(ignoreSpecial ? "instrument ignores the special request" : "instrument answers it");
        ZantorIMemAPIQObject::Timing t = ZantorIMemAPIQObject::timing();
        t.specialRequestTimeoutMs = ignoreSpecial ? 50 : 300;
        ZantorIMemAPIQObject::setTiming(t);
        instrument.clearReceived();
        instrument.fillPattern(ignoreSpecial ? 11 : 12);
        BulkRig::useKnownBanks(instrument);
        VirtualInstrument::Faults faults;
        faults.ignoreSpecialRequests = ignoreSpecial;
        instrument.setFaults(faults);
        prefs.remove(518);
        session->setDocDirty(false);
        session->DSL_setDocumentDirty(false);

        EventWatch end(ZantorIMemAPIQObject::ReceiveCompletedEventType);
        session->installEventFilter(&end);
        QSignalSpy progress(session, SIGNAL(bulkProgressChanged(int)));
        session->requestMultiBulk();
        // An answering instrument's first dump may already have ended the wait.
        if (ignoreSpecial) {
            EXPECT_EQ(session->requestState(), 1);
        }
        ASSERT_TRUE(processEventsUntil([&] { return end.seen.load() > 0; }));
        settle(ignoreSpecial ? 20 : 400); // past the time-out: no second request
        session->removeEventFilter(&end);

        EXPECT_EQ(count(Event::SpecialRequestIgnored) + count(Event::SpecialRequest), 1);
        EXPECT_EQ(count(Event::BulkRequest), ignoreSpecial ? 1 : 0);
        EXPECT_EQ(session->requestState(), 0);
        EXPECT_FALSE(end.offGui.load());
        ASSERT_FALSE(progress.isEmpty());
        EXPECT_EQ(progress.last().at(0).toInt(), 100);
        ASSERT_TRUE(prefs.has(518));
        EXPECT_EQ(prefs.getProperty(518).typeId(), QMetaType::Int);
        EXPECT_TRUE(session->isDocDirty());
        EXPECT_TRUE(session->DSL_documentDirty());
        for (const QByteArray &a : Rig::itemAddresses(*root->multiMap(), 0, 0))
            EXPECT_EQ(Rig::editDump(*root->multiMap(), a), instrument.dumpData(a)) << a.toHex().constData();
    }
}

// The end of every transfer the session object began reaches its windows
// (bulkTransferEnded, from the event loop) once, and only while no later
// transfer of the object began: a transmit stopped at its identity check is
// told, a request taken over by another party (a recall) is told and not
// asked again, and the stop of an earlier transfer is not told to the one
// begun after it.
TEST_F(SessionObject, EveryTransferItBeganIsToldEndedOnce)
{
    RecallLogic::Timing recallTiming;
    recallTiming.watchdogMs = 600000; // the recall runs until it is cancelled
    recallTiming.specialRequestTimeoutMs = 600000;
    RecallLogic::setTiming(recallTiming);
    const auto resetRecall = qScopeGuard([] { RecallLogic::setTiming(RecallLogic::Timing()); });
    VirtualInstrument::Faults silent;
    silent.silent = true;
    instrument.setFaults(silent);
    QSignalSpy ends(session, SIGNAL(bulkTransferEnded(int)));
    ASSERT_TRUE(ends.isValid());
    const auto told = [&] {
        QList<int> out;
        for (const auto &args : ends)
            out.append(args.at(0).toInt());
        return out;
    };
    {
        SCOPED_TRACE("a transmit at its identity check");
        session->sendUserVoiceBulk(1);
        ASSERT_EQ(session->identityState(), 1);
        session->stopBulkRequest();
        ASSERT_TRUE(processEventsUntil([&] { return !ends.isEmpty(); }));
        EXPECT_EQ(told(), QList<int>({int(BulkTransferEnd::Stopped)}));
    }
    {
        SCOPED_TRACE("a request taken over by a recall");
        ends.clear();
        session->requestMultiBulk();
        ASSERT_EQ(session->requestState(), 1);
        ASSERT_EQ(api->MAPI_totalRecall(nullptr, false, 1u, nullptr, nullptr), KResult::Ok);
        ASSERT_TRUE(processEventsUntil([&] { return !ends.isEmpty(); }));
        EXPECT_EQ(told(), QList<int>({int(BulkTransferEnd::Superseded)}));
        EXPECT_EQ(session->requestState(), 0) << "its wait for the answer ends: no second request follows";
        api->MAPI_cancelRecall();
    }
    {
        SCOPED_TRACE("a stop on its way while the next transfer begins");
        ends.clear();
        session->requestMultiBulk();
        session->stopBulkRequest();
        instrument.setFaults(VirtualInstrument::Faults());
        session->requestMultiBulk();
        const int completed = int(BulkTransferEnd::Completed);
        ASSERT_TRUE(processEventsUntil([&] { return told().contains(completed); }));
        EXPECT_EQ(told(), QList<int>({completed}));
    }
}

TEST_F(SessionObject, ASecondCallWhileWaitingSendsThePlainRequestAtOnce)
{
    VirtualInstrument::Faults faults;
    faults.silent = true;
    instrument.setFaults(faults);
    session->requestUserVoiceBulk(2);
    session->requestUserVoiceBulk(0); // the remembered bank is asked for again
    ASSERT_TRUE(link->waitUntilIdle(5000));
    EXPECT_EQ(count(Event::SpecialRequest), 1);
    EXPECT_EQ(count(Event::BulkRequest), 1);
    EXPECT_EQ(session->requestState(), 0);
    const auto log = instrument.received();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.last().address, QByteArray::fromHex("0e0800")) << "bank 2's first voice";
    session->stopBulkRequest();
}

// A bank goes out after the identity check: the reply, or its time-out, and
// only one of them, starts the send; without a reply the steps are at least
// 15 ms apart.
TEST_F(SessionObject, UserBankTransmitAfterTheIdentityCheck)
{
    const struct
    {
        const char *name;
        bool silent;
        int preference;
        int expected;
    } cases[] = {
        {"answered, preference 0", false, 0, 0},
        {"answered, preference 5", false, 5, 5},
        {"answered, negative preference", false, -5, 0},
        {"silent, preference 5", true, 5, 15},
        {"silent, preference 20", true, 20, 20},
    };
    int seed = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ZantorIMemAPIQObject::Timing t = ZantorIMemAPIQObject::timing();
        t.identityTimeoutMs = c.silent ? 20 : 60000;
        ZantorIMemAPIQObject::setTiming(t);
        instrument.clearReceived();
        instrument.fillPattern(4);
        VirtualInstrument::Faults faults;
        faults.silent = c.silent; // still stores what it is sent
        instrument.setFaults(faults);
        prefs.setProperty(516, c.preference);
        api->MAPI_lock(true);
        scramble(1, seed++);
        api->MAPI_lock(false);

        std::atomic<int> done{0};
        QObject context;
        QObject::connect(session, &ZantorIMemAPIQObject::bulkProgressChanged, &context, [&](int p) {
            if (p == 100)
                ++done;
        });
        session->sendUserVoiceBulk(1);
        session->sendUserVoiceBulk(1); // one at a time
        ASSERT_TRUE(processEventsUntil([&] { return done.load() > 0; }));
        ASSERT_TRUE(link->waitUntilIdle(10000));
        settle(30);
        EXPECT_EQ(done.load(), 1);
        EXPECT_EQ(session->sendInterval(), c.expected);
        EXPECT_EQ(count(Event::IdentityRequest), 1);
        EXPECT_EQ(session->identityState(), 0);
        expectBankSent(1);
    }
}

TEST_F(SessionObject, ReplyRacingTheTimeOutStartsOneTransmit)
{
    ZantorIMemAPIQObject::Timing t = ZantorIMemAPIQObject::timing();
    t.identityTimeoutMs = 0;
    ZantorIMemAPIQObject::setTiming(t);
    prefs.setProperty(516, 0);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        instrument.clearReceived();
        std::atomic<int> done{0};
        QObject context;
        QObject::connect(session, &ZantorIMemAPIQObject::bulkProgressChanged, &context, [&](int p) {
            if (p == 100)
                ++done;
        });
        session->sendUserVoiceBulk(2);
        ASSERT_TRUE(processEventsUntil([&] { return done.load() > 0; }));
        ASSERT_TRUE(link->waitUntilIdle(10000));
        settle(30); // a late second start would show itself here
        EXPECT_EQ(done.load(), 1);
        EXPECT_EQ(count(Event::HeaderTaken), 32);
    }
}

// Each audition is a send of its own: its 100 % must be reported even when
// the send before ended with 100 % too.
TEST_F(SessionObject, EverySendReportsItsEnd)
{
    QSignalSpy progress(session, SIGNAL(bulkProgressChanged(int)));
    const short voices[] = {0, 999, 999, 1};
    for (short voice : voices) {
        SCOPED_TRACE(voice);
        progress.clear();
        session->monitorVoice(0, voice);
        ASSERT_TRUE(processEventsUntil([&] { return !progress.isEmpty() && progress.last().at(0).toInt() == 100; }));
        QList<int> seen;
        for (const auto &args : progress)
            seen.append(args.at(0).toInt());
        EXPECT_EQ(seen.count(100), 1);
        for (int i = 1; i < seen.size(); ++i)
            EXPECT_NE(seen.at(i), seen.at(i - 1)) << "the same percent is passed on once";
    }

    // A send whose only report is its end (the engine's report of its first
    // message is held back here, as a one-message send has none).
    progress.clear();
    CBulk *engine = root->voiceMap()->GetBulk();
    engine->blockSignals(true);
    session->monitorVoice(0, 999);
    engine->blockSignals(false);
    ASSERT_TRUE(processEventsUntil([&] { return !progress.isEmpty(); }));
    EXPECT_EQ(progress.last().at(0).toInt(), 100);
}

TEST_F(SessionObject, NotifyAllBurstFromAWorkerGivesOneRefresh)
{
    QObject owner;
    CSimpleNotifier_KELVA *notifier =
        CSimpleNotifier_KELVA::Create(*api, &owner, QStringLiteral("FEkMixPart/kPartVolume"), 3, nullptr);
    ASSERT_NE(notifier, nullptr);
    notifier->setAlwaysUpdate(true);
    settle(20);
    int refreshes = 0;
    QObject::connect(notifier, &CSimpleNotifier_KELVA::valueChanged, &owner, [&](int) { ++refreshes; });

    std::thread worker([this] {
        for (int i = 0; i < 200; ++i)
            session->NotifyAll();
    });
    worker.join();
    settle(50);
    EXPECT_EQ(refreshes, 1);
    std::thread again([this] { session->NotifyAll(); });
    again.join();
    settle(50);
    EXPECT_EQ(refreshes, 2);
}

TEST_F(SessionObject, RemoteBurstAndWindowRequestsReachTheGuiThread)
{
    QList<QList<int>> focus;
    QList<QList<int>> windows;
    QObject context;
    QObject::connect(session, &ZantorIMemAPIQObject::remoteControlFocus, &context,
                     [&](int e, int c, int p) { focus.append({e, c, p}); });
    QObject::connect(session, &ZantorIMemAPIQObject::openGuiWindow, &context,
                     [&](int a, int b, int c) { windows.append({a, b, c}); });
    std::thread midi([this] {
        for (int i = 0; i < 100; ++i)
            session->internalRemoteControlFocus(55, i % 16, i);
        session->internalOpenGuiWindow(3, 0, 0);
        session->internalOpenGuiWindow(-1, -1, -1);
    });
    midi.join();
    settle(50);
    ASSERT_EQ(focus.size(), 1);
    EXPECT_EQ(focus.first(), (QList<int>{55, 99 % 16, 99}));
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows.first(), (QList<int>{3, 0, 0}));
    EXPECT_TRUE(session->isDocDirty()) << "(-1, -1, -1) is an edit on the panel";
}

// A recall that ends on a worker thread is taken on the GUI thread, with
// its three flags.
TEST_F(SessionObject, ARecallEndingOnAWorkerIsTakenOnTheGuiThread)
{
    EventWatch end(ZantorIMemAPIQObject::RecallCompletedEventType);
    session->installEventFilter(&end);
    session->setDocDirty(false);
    session->DSL_setDocumentDirty(false);
    std::thread recall([this] { session->OnRecallComplete(false, true, false); });
    recall.join();
    EXPECT_FALSE(session->isDocDirty()) << "nothing changes off the GUI thread";
    ASSERT_TRUE(processEventsUntil([&] { return end.seen.load() > 0; }));
    session->removeEventFilter(&end);
    EXPECT_FALSE(end.offGui.load());
    EXPECT_TRUE(session->DSL_documentDirty());
    EXPECT_TRUE(session->isDocDirty()) << "a download that changed the document marks it";

    session->setDocDirty(false);
    session->OnRecallComplete(true, false, false); // an upload that changed nothing
    EXPECT_FALSE(session->DSL_documentDirty());
    EXPECT_FALSE(session->isDocDirty());
}

// The toolbar must show what the flag is, whoever set it.
TEST_F(SessionObject, DirtyFromAWorkerReachesTheToolbarSignal)
{
    QList<bool> shown;
    bool offGui = false;
    QObject context;
    QObject::connect(session, &ZantorIMemAPIQObject::onDirty, &context, [&](bool d) {
        shown.append(d);
        offGui = offGui || QThread::currentThread() != qApp->thread();
    });
    std::thread worker([this] { session->dirty(true); });
    worker.join();
    session->dirty(true); // already set: nothing new to tell
    settle(30);
    EXPECT_EQ(shown, (QList<bool>{true}));
    session->dirty(false);
    EXPECT_EQ(shown, (QList<bool>{true, false}));

    // An edit made through the service on a host thread marks the document.
    const int v = api->MAPI_getIndParam(55, 13, 2, false, nullptr);
    std::thread host([&] { api->MAPI_setIndParam(55, 13, 2, v == 0 ? 1 : 0, 0xFFFFFFFFu, IMemAPI::PostMarkDirty); });
    host.join();
    settle(30);
    EXPECT_EQ(shown, (QList<bool>{true, false, true}));
    EXPECT_TRUE(session->DSL_documentDirty());
    EXPECT_FALSE(offGui);
}

TEST_F(SessionObject, UserInterfaceEventsReachTheSessionObject)
{
    CAppServer *server = CAppServer::Instance();
    ASSERT_NE(CAppServer::MS(), nullptr);
    std::thread host([this] {
        api->MAPI_uiEvent(0);
        api->MAPI_uiEvent(2);
    });
    host.join();
    EXPECT_EQ(session->uiEventCount(), 0) << "never touched off the GUI thread";
    ASSERT_TRUE(processEventsUntil([&] { return session->uiEventCount() == 2; }));
    EXPECT_EQ(session->lastUiEvent(), 2u);
    server->release();
}

TEST_F(SessionObject, SuppressingMidiNests)
{
    CPrmCtrl *voice = root->voiceMap();
    const struct
    {
        bool on;
        bool suppressed;
    } steps[] = {
        {true, true}, {true, true}, {false, true}, {false, false},
        {false, false}, // one release too many only lowers the count to 0
        {true, true},   // so the next suppression still silences the output
        {false, false},
    };
    int i = 0;
    for (const auto &s : steps) {
        session->suppressMIDI(s.on);
        EXPECT_EQ(voice->IsMIDISuppressed(), s.suppressed) << "step " << i++;
    }
}

TEST_F(SessionObject, VoiceDataNeutralAnswers)
{
    EXPECT_EQ(session->bankType(-1), -1);
    EXPECT_TRUE(session->bankName(-1).isNull());
    EXPECT_EQ(session->bankName(2), QStringLiteral("Drum User"));
    EXPECT_EQ(session->importBankType(nullptr, 6), -1) << "a preset bank is not editable";
    short tableId = 7, msb = 7, lsb = 7;
    EXPECT_TRUE(session->nthDisplayBank(999, tableId, msb, lsb).isNull());
    EXPECT_EQ(tableId, 0);
    EXPECT_EQ(msb, 0);
    EXPECT_EQ(lsb, 0);
    QString category = QStringLiteral("x");
    EXPECT_TRUE(session->voiceNameAndCategory(1, 2, 0, category).isNull());
    EXPECT_FALSE(session->setMonitorVoice(-2, 3, nullptr, true));
    int bank = 0, voice = 0;
    // Anything but null: the call must overwrite it.
    CLibraryFile *lib = reinterpret_cast<CLibraryFile *>(&bank);
    session->getMonitorVoice(bank, voice, lib);
    EXPECT_EQ(bank, -2);
    EXPECT_EQ(voice, 3);
    EXPECT_EQ(lib, nullptr);
}

TEST_F(SessionObject, LoadingAVoiceIntoTheEditBuffer)
{
    QSignalSpy loaded(session, SIGNAL(editBufferLoaded(short,short)));
    QSignalSpy compare(session, SIGNAL(enterCompareMode(bool)));
    session->dirty(true);
    EXPECT_FALSE(session->loadToEditBuffer(0, 999, false)) << "no such voice";
    EXPECT_TRUE(session->isDocDirty()) << "a failed copy changes nothing";
    EXPECT_TRUE(loaded.isEmpty());

    ASSERT_TRUE(session->loadToEditBuffer(0, 5, true));
    EXPECT_FALSE(session->isDocDirty());
    ASSERT_FALSE(loaded.isEmpty());
    EXPECT_EQ(loaded.last().at(0).value<short>(), 0);
    EXPECT_EQ(loaded.last().at(1).value<short>(), 5);
    ASSERT_FALSE(compare.isEmpty());
    EXPECT_FALSE(compare.last().at(0).toBool());
    short bank = -1, voice = -1;
    bool noSource = true;
    session->getEditBufferVoice(bank, voice, noSource);
    EXPECT_FALSE(noSource);
    EXPECT_EQ(bank, 0);
    EXPECT_EQ(voice, 5);
    ASSERT_FALSE(services.opened.isEmpty());
    EXPECT_EQ(services.opened.last().second, 3) << "the voice library's audition editor";

    // Compare mode swaps the stored voice in and gives the edit back.
    int type = -1;
    QString typeName;
    session->getEditVoiceType(type, typeName);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(typeName, QStringLiteral("Normal"));
    CPrmCtrl &voiceMap = *root->voiceMap();
    const auto editBuffer = [&voiceMap] {
        QByteArray image;
        EXPECT_TRUE(voiceMap.GetVceMem()->CopyTempBuff(0, &image));
        return image;
    };
    int storedSize = 0;
    const uchar *storedImage = voiceMap.GetVoiceMem(0, 5, &storedSize);
    ASSERT_NE(storedImage, nullptr);
    const QByteArray stored(reinterpret_cast<const char *>(storedImage), storedSize);
    // An edit: the voice's name and its reverb type differ from the stored voice.
    for (const auto &[address, value] : {std::pair{QByteArray::fromHex("410000"), QByteArray("Q")},
                                         std::pair{QByteArray::fromHex("410115"), QByteArray::fromHex("0140")}}) {
        QByteArray a = address, d = value;
        bool linked = false;
        ASSERT_TRUE(voiceMap.SetData(0, reinterpret_cast<uchar *>(a.data()), reinterpret_cast<uchar *>(d.data()),
                                     linked, LINK_OFF, MIDI_OFF, false, 0));
    }
    const QByteArray edited = editBuffer();
    ASSERT_NE(edited, stored);
    session->setCompareMode(true);
    EXPECT_TRUE(session->compareMode());
    EXPECT_EQ(services.opened.last().second, 36);
    EXPECT_EQ(editBuffer(), stored) << "the stored voice is heard";
    compare.clear();
    session->setCompareMode(true); // again: only confirmed
    ASSERT_EQ(compare.size(), 1);
    EXPECT_TRUE(compare.last().at(0).toBool());
    EXPECT_EQ(editBuffer(), stored);
    session->setCompareMode(false);
    EXPECT_FALSE(session->compareMode());
    EXPECT_EQ(services.opened.last().second, 34);
    EXPECT_EQ(editBuffer(), edited) << "the edit is back";
    short bankNow = -1, voiceNow = -1;
    session->getEditBufferVoice(bankNow, voiceNow, noSource);
    EXPECT_EQ(bankNow, 0);
    EXPECT_EQ(voiceNow, 5);
}

// The edit voice's name is ten character parameters watched by notifiers;
// writing a name sends each character, a 0 past its end.
TEST_F(SessionObject, EditVoiceNameIsWrittenAndWatched)
{
    EXPECT_TRUE(session->getEditVoiceName().isNull()) << "nothing is watched yet";
    session->ObserveEditVoiceName();
    settle(20);
    QSignalSpy changed(session, SIGNAL(editVoiceNameChanged(const QString&,int)));
    instrument.clearReceived();

    session->setEditVoiceName(QStringLiteral("AB"), 0);
    QList<int> chars;
    for (int i = 0; i < 10; ++i)
        chars.append(api->MAPI_getIndParam(0x40, short(i), 0x70, false, nullptr));
    EXPECT_EQ(chars, (QList<int>{65, 66, 0, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(link->waitUntilIdle(5000));
    EXPECT_EQ(instrument.parameter(QByteArray::fromHex("407000"), 2), QByteArray("AB"));
    EXPECT_EQ(instrument.parameter(QByteArray::fromHex("407002"), 1), QByteArray(1, '\0'));
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last().at(0).toString(), QStringLiteral("AB"));
    EXPECT_EQ(changed.last().at(1).toInt(), 0);

    session->setEditVoiceName(QStringLiteral("Twelve Chars"), 0);
    ASSERT_TRUE(session->loadToEditBuffer(0, 1, false)); // a normal voice: the normal name is read
    session->setEditVoiceName(QStringLiteral("Twelve Chars"), 0);
    EXPECT_EQ(session->getEditVoiceName(), QStringLiteral("Twelve Cha"));
}

// The edit voice's name and the voice memory meet at load and store: a
// loaded voice gives the edit voice its name, and a store names the slot as
// the edit voice is named. The instrument is told both names.
TEST_F(SessionObject, TheEditVoiceTakesTheLoadedNameAndTheSlotTheEditName)
{
    const struct
    {
        const char *kind;
        short bank, loaded, target;
        int type;
        const char *nameAddress; // the instrument's first name character
    } cases[] = {
        {"normal", 1, 7, 9, 0, "407000"},
        {"drum", 2, 3, 5, 1, "480000"},
        {"plug-in", 3, 2, 4, 2, "500000"},
    };
    session->ObserveEditVoiceName();
    CPrmCtrl &voiceMap = *root->voiceMap();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        const QByteArray address = QByteArray::fromHex(c.nameAddress);
        session->setVoiceName(c.bank, c.loaded, QStringLiteral("Lead Four"));
        instrument.clearReceived();
        ASSERT_TRUE(session->loadToEditBuffer(c.bank, c.loaded, false));
        EXPECT_EQ(session->getEditVoiceName(), QStringLiteral("Lead Four"));
        ASSERT_TRUE(link->waitUntilIdle(5000));
        EXPECT_EQ(instrument.parameter(address, 9), QByteArray("Lead Four"));

        session->setEditVoiceName(QStringLiteral("Pad 1"), c.type);
        ASSERT_TRUE(session->storeEditBuffer(c.bank, c.target));
        EXPECT_EQ(voiceMap.GetVoiceName(c.bank, c.target), QStringLiteral("Pad 1"));
        EXPECT_EQ(voiceMap.GetVoiceName(c.bank, c.loaded), QStringLiteral("Lead Four"));
        ASSERT_TRUE(link->waitUntilIdle(5000));
        EXPECT_EQ(instrument.parameter(address, 5), QByteArray("Pad 1"));

        // The stored voice comes back under its new name.
        ASSERT_TRUE(session->loadToEditBuffer(c.bank, c.target, false));
        EXPECT_EQ(session->getEditVoiceName(), QStringLiteral("Pad 1"));
    }
}

// A group is sent again: the first parameter's address takes the negation
// of the group's first value, then the group's values are written back (what
// did not change stays unsent), so the instrument sees the first character
// change and come back.
TEST_F(SessionObject, FlushingAGroupResendsIt)
{
    const int first = api->MAPI_getIndParam(0x40, 0, 0x70, false, nullptr);
    ASSERT_NE(first, 0);
    instrument.clearReceived();
    session->flushLinkedParam(QStringLiteral("kNoSuchGroup"), -1);
    ASSERT_TRUE(link->waitUntilIdle(5000));
    EXPECT_TRUE(instrument.received().isEmpty());

    session->flushLinkedParam(QStringLiteral("kNormalCommonExtra"), -1);
    ASSERT_TRUE(link->waitUntilIdle(5000));
    QList<QByteArray> stored;
    for (const auto &r : instrument.received())
        if (r.event == Event::ParameterStored)
            stored.append(r.address);
    EXPECT_EQ(stored, (QList<QByteArray>{QByteArray::fromHex("407000"), QByteArray::fromHex("407000")}));
    EXPECT_EQ(instrument.parameter(QByteArray::fromHex("407000"), 1), QByteArray(1, char(first)));
    EXPECT_EQ(api->MAPI_getIndParam(0x40, 0, 0x70, false, nullptr), first);
}

} // namespace
