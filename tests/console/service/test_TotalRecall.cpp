// Total recall against the virtual instrument, started as a host starts it:
// MAPI_totalRecall on a thread of its own while the GUI thread runs its
// event loop and the link's thread delivers the instrument's replies. The
// waits of a recall are shortened through RecallLogic's timing.
#include "SessionRig.h"

#include "support/RecordingPort.h"

#include "service/TotalRecall.h"

#include "memapi/MemLocker.h"

#include "interfaces/BulkTransferEnd.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using Event = VirtualInstrument::Event;
using BulkRig::Rig;
using namespace SessionRig;

namespace {

class TotalRecall : public ServiceWithInstrument
{
protected:
    void SetUp() override
    {
        RecallLogic::Timing t;
        // Ten times the bulk engine's half-second report period: a long
        // download on a busy machine is not taken for a silent one.
        t.watchdogMs = 5000;
        // An instrument that answers does so well within it on a busy
        // machine; the tests of one that does not wait it out.
        t.specialRequestTimeoutMs = 1000;
        t.identityTimeoutMs = 100;
        t.pauseAfterUploadMs = 1;
        t.pauseBetweenDownloadsMs = 1;
        t.pauseAfterLastDownloadMs = 1;
        t.transmitIntervalScale = 0;
        RecallLogic::setTiming(t);
        ServiceWithInstrument::SetUp();
        prefs.setProperty(516, 0);
    }
    void TearDown() override
    {
        ServiceWithInstrument::TearDown();
        RecallLogic::setTiming(RecallLogic::Timing());
        ZantorIMemAPIQObject::setTiming(ZantorIMemAPIQObject::Timing());
    }

    struct Outcome
    {
        bool returned = false;
        KRESULT result = KResult::Fail;
        std::thread::id thread;
    };

    // The host's call on a thread of its own; the GUI thread runs meanwhile.
    // While the call has not returned, during() is asked on the GUI thread.
    Outcome recall(bool upload, unsigned mask, const std::function<void()> &during = {})
    {
        Outcome out;
        std::atomic<bool> done{false};
        std::thread host([&] {
            out.thread = std::this_thread::get_id();
            out.result = api->MAPI_totalRecall(nullptr, upload, mask, &progress, nullptr);
            done = true;
        });
        out.returned = runEventsUntil(
            [&] {
                if (during && !done.load())
                    during();
                return done.load();
            },
            60000);
        if (!out.returned)
            api->MAPI_cancelRecall(); // let the thread go, the test has failed
        host.join();
        // What the instrument still had on its way back (a reply to a request
        // the recall no longer waits for) must not reach the next recall.
        EXPECT_TRUE(link->waitUntilIdle(20000));
        runEventsUntil([] { return false; }, 20); // posted ends reach the session object
        return out;
    }

    QStringList texts() const
    {
        QStringList out;
        for (const auto &e : progress.entries())
            if (!e.failed && e.hasText && (out.isEmpty() || out.last() != e.text))
                out.append(e.text);
        return out;
    }

    // Positions never fall, never pass 100, each differs from the one before
    // (the completion repeats 100 with its own text), and all came on the
    // host's thread.
    void expectOrderlyReports(const Outcome &o)
    {
        int last = -1;
        QString lastText;
        for (const auto &e : progress.entries()) {
            EXPECT_EQ(e.thread, o.thread) << "reports reach the host on the thread that waits";
            if (e.failed)
                continue;
            EXPECT_EQ(e.total, 100);
            EXPECT_LE(e.position, 100);
            EXPECT_GE(e.position, last);
            if (e.position == last) {
                EXPECT_NE(e.text, lastText) << "a position is reported only when it changes";
            }
            last = e.position;
            lastText = e.text;
        }
    }

    int failures(int code) const
    {
        int n = 0;
        for (const auto &e : progress.entries())
            n += e.failed && e.code == code;
        return n;
    }

    // The recall ended failed, short of done: the host read why, then the
    // failure code.
    void expectFailedWith(const QString &text)
    {
        EXPECT_EQ(failures(KResult::Fail), 1);
        EXPECT_EQ(failures(RecallLogic::TimeOutCode), 0);
        const auto entries = progress.entries();
        ASSERT_GE(entries.size(), 2);
        EXPECT_TRUE(entries.last().failed);
        EXPECT_EQ(entries.at(entries.size() - 2).text, text);
        EXPECT_LT(entries.at(entries.size() - 2).position, 100);
    }

    void expectBankMatches(short bank, bool editorToInstrument)
    {
        CPrmCtrl &voice = *root->voiceMap();
        const int voices = voice.GetVoiceMemCategoryInfo(bank).voiceNum;
        ASSERT_GT(voices, 0);
        for (short v = 0; v < voices; ++v)
            for (const QByteArray &a : Rig::itemAddresses(voice, bank, 0))
                ASSERT_EQ(instrument.voiceDumpData(bank, v, a), Rig::storedDump(voice, bank, v, a))
                    << (editorToInstrument ? "sent " : "received ") << bank << " " << v << " "
                    << a.toHex().constData();
    }

    void expectMultiMatches()
    {
        for (const QByteArray &a : Rig::itemAddresses(*root->multiMap(), 0, 0))
            EXPECT_EQ(Rig::editDump(*root->multiMap(), a), instrument.dumpData(a)) << a.toHex().constData();
    }

    // Another port for the instrument, and the messages the old one had
    // taken when the change to it began: what goes out while the change
    // runs counts as after it, on the old port and on the new one.
    struct PortChange
    {
        RecordingPort port;
        std::atomic<int> sentBefore{-1};
    };
    void changePort(PortChange &change)
    {
        change.sentBefore = link->wireStats().messagesToInstrument;
        api->MAPI_associate(&change.port, &prefs, 0, &services);
    }

    ProgressRecorder progress;
};

TEST_F(TotalRecall, DownloadFromAHostThreadReturnsOnlyWhenComplete)
{
    const struct
    {
        const char *name;
        unsigned mask;
        QStringList texts;
        QList<short> banks;
    } cases[] = {
        {"mask 0", 0,
         {"Downloading Multi", "Downloading Normal User 1 + 2 + Drum User", "Completed download of All"},
         {0, 1, 2}},
        {"mask 6", 6,
         {"Downloading Normal User 1", "Downloading Normal User 2",
          "Completed download of Normal User 1, Normal User 2"},
         {0, 1}},
    };
    unsigned seed = 30;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        progress.clear();
        instrument.fillPattern(++seed);
        BulkRig::useKnownBanks(instrument);
        session->setDocDirty(false);
        QSignalSpy dirty(session, SIGNAL(onDirty(bool)));

        const Outcome o = recall(false, c.mask);
        ASSERT_TRUE(o.returned);
        EXPECT_EQ(o.result, KResult::Ok);
        EXPECT_FALSE(service->recallLogic()->isRunning()) << "the call returns only when the recall has ended";
        EXPECT_EQ(texts(), c.texts);
        ASSERT_FALSE(progress.entries().isEmpty());
        EXPECT_EQ(progress.entries().last().position, 100);
        EXPECT_EQ(failures(RecallLogic::TimeOutCode) + failures(KResult::Fail), 0);
        expectOrderlyReports(o);
        for (short bank : c.banks)
            expectBankMatches(bank, false);
        if (c.mask == 0)
            expectMultiMatches();
        EXPECT_TRUE(session->isDocDirty()) << "a download changes the document";
        EXPECT_EQ(progress.references(), 1) << "every reference taken on the handler was given back";
    }
}

// An instrument that answers the first feature and then falls silent: the
// next feature has its own watchdog, so the host gets the time-out instead of
// a thread that never returns.
TEST_F(TotalRecall, SilentInstrumentEndsWithTheTimeOut)
{
    const struct
    {
        const char *name;
        unsigned mask;
        bool silentFromStart;
    } cases[] = {
        {"silent from the start", 2, true},
        {"silent after the multi", 0, false},
    };
    // The features that answer here are short, a fraction of that.
    RecallLogic::Timing t = RecallLogic::timing();
    t.watchdogMs = 1500;
    RecallLogic::setTiming(t);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        progress.clear();
        instrument.clearReceived();
        VirtualInstrument::Faults faults;
        faults.silent = c.silentFromStart;
        instrument.setFaults(faults);
        // After the multi's closing dump nothing more reaches the editor.
        std::atomic<bool> multiDone{false};
        if (!c.silentFromStart)
            reader->setDropFilter([&](const QByteArray &m) {
                const bool drop = multiDone.load();
                if (m.size() >= 9 && m.mid(6, 3) == QByteArray::fromHex("0f7f00"))
                    multiDone = true;
                return drop;
            });

        const Outcome o = recall(false, c.mask);
        reader->setDropFilter({});
        instrument.setFaults(VirtualInstrument::Faults());
        ASSERT_TRUE(o.returned) << "the waiting thread came back";
        ASSERT_FALSE(progress.entries().isEmpty());
        EXPECT_EQ(failures(RecallLogic::TimeOutCode), 1);
        const auto entries = progress.entries();
        const auto last = entries.last();
        EXPECT_TRUE(last.failed);
        ASSERT_GE(entries.size(), 2);
        EXPECT_EQ(entries.at(entries.size() - 2).text, QStringLiteral("Receiving timed out!"));
        // The special request first, then once the plain one.
        EXPECT_GE(count(Event::SpecialRequest), c.silentFromStart ? 1 : 2);
        EXPECT_EQ(count(Event::BulkRequest), 1);
        EXPECT_FALSE(service->recallLogic()->isRunning());
    }
}

// A dump that arrives damaged ends a download: the host reads why, then the
// failure code, and its waiting thread comes back.
TEST_F(TotalRecall, AReceiveErrorEndsTheDownloadWithItsReason)
{
    const struct
    {
        const char *name;
        bool checksum;
        const char *text;
    } cases[] = {
        {"checksum", true, "Bulk Data Checksum Error!"},
        {"byte count", false, "Bulk Data Byte Count Error!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        progress.clear();
        VirtualInstrument::Faults faults;
        faults.corruptChecksum = c.checksum;
        faults.wrongByteCount = !c.checksum;
        instrument.setFaults(faults);
        const Outcome o = recall(false, 2);
        instrument.setFaults(VirtualInstrument::Faults());
        ASSERT_TRUE(o.returned);
        EXPECT_FALSE(service->recallLogic()->isRunning());
        expectFailedWith(QString::fromLatin1(c.text));
        expectOrderlyReports(o);
    }
}

// An instrument that does not answer the identity request still gets the
// upload, at no less than 15 ms a step; one that answers is not held to that
// pace. Read from the times at which the instrument took the messages in.
TEST_F(TotalRecall, AnUnansweredIdentityRequestSlowsTheUpload)
{
    prefs.setProperty(516, 1);
    for (bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "answering");
        progress.clear();
        instrument.clearReceived();
        RecallLogic::Timing t = RecallLogic::timing();
        t.transmitIntervalScale = 1;
        // An answer is waited for as long as a busy machine may take to
        // bring it; silence is taken as such after a tenth of a second.
        t.identityTimeoutMs = silent ? 100 : 60000;
        RecallLogic::setTiming(t);
        VirtualInstrument::Faults faults;
        faults.silent = silent;
        instrument.setFaults(faults);
        const Outcome o = recall(true, 1);
        instrument.setFaults(VirtualInstrument::Faults());
        ASSERT_TRUE(o.returned);
        EXPECT_EQ(o.result, KResult::Ok);
        EXPECT_EQ(failures(RecallLogic::TimeOutCode) + failures(KResult::Fail), 0);

        // The multi's transmission, framed by its opening and closing dumps.
        const auto log = instrument.received();
        const auto header = std::find_if(log.begin(), log.end(), [](const auto &r) {
            return r.event == Event::HeaderTaken;
        });
        const auto footer = std::find_if(header, log.end(), [](const auto &r) {
            return r.event == Event::FooterTaken;
        });
        ASSERT_NE(footer, log.end());
        ASSERT_GE(footer - header, 2);
        double shortestMs = 1e9;
        for (auto m = header + 1; m <= footer; ++m)
            shortestMs = std::min(shortestMs, std::chrono::duration<double, std::milli>(m->at - (m - 1)->at).count());
        if (silent)
            EXPECT_GE(shortestMs, 15.0) << "every step waited the slower pace";
        else
            EXPECT_LT(shortestMs, 15.0) << "an instrument that answers is not held to the slower pace";
    }
}

// Cancelling ends the output within one message and wakes the waiting host
// thread; a recall that had started a feature tells the session object.
TEST_F(TotalRecall, CancelStopsTheOutputAndWakesTheWaiter)
{
    // Downloads ask with plain requests here: one per voice, each sent when
    // the one before is answered, so a download not stopped keeps asking.
    const struct
    {
        const char *name;
        bool upload;
        bool byHandler; // the handler answers negatively, else another thread cancels
        int when;       // position reached (handler) or plain requests made (thread)
    } cases[] = {
        {"upload cancelled from another thread", true, false, 30},
        {"download cancelled from another thread", false, false, 20},
        {"download cancelled by the handler's answer", false, true, 25},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        progress.clear();
        instrument.clearReceived();
        // The session object's end of a recall leaves the flag set after a
        // download and clear after an upload.
        session->DSL_setDocumentDirty(c.upload);
        VirtualInstrument::Faults faults;
        faults.ignoreSpecialRequests = !c.upload;
        instrument.setFaults(faults);
        std::atomic<int> sentAtCancel{-1};
        std::atomic<bool> cancelled{false};
        std::thread canceller;
        if (c.byHandler) {
            progress.answer = [&](const ProgressRecorder::Entry &e, int) {
                return e.position >= c.when && !cancelled.exchange(true);
            };
        }
        const Outcome o = recall(c.upload, 15, [&] {
            if (c.byHandler || cancelled.load())
                return;
            const auto entries = progress.entries();
            const bool due = c.upload ? !entries.isEmpty() && entries.last().position >= c.when
                                      : count(Event::BulkRequest) >= c.when;
            if (due && !cancelled.exchange(true)) {
                canceller = std::thread([&] {
                    api->MAPI_cancelRecall();
                    sentAtCancel = link->wireStats().messagesToInstrument;
                });
            }
        });
        if (canceller.joinable())
            canceller.join();
        progress.answer = nullptr;
        if (c.byHandler)
            sentAtCancel = link->wireStats().messagesToInstrument;
        ASSERT_TRUE(o.returned);
        ASSERT_TRUE(cancelled.load());
        runEventsUntil([] { return false; }, 100);
        instrument.setFaults(VirtualInstrument::Faults());
        EXPECT_LE(link->wireStats().messagesToInstrument, sentAtCancel.load() + 1)
            << "nothing goes out after the cancel";
        EXPECT_FALSE(service->recallLogic()->isRunning());
        EXPECT_EQ(failures(RecallLogic::TimeOutCode) + failures(KResult::Fail), 0);
        EXPECT_EQ(session->DSL_documentDirty(), !c.upload) << "the end was told to the session";
        if (!progress.entries().isEmpty()) {
            EXPECT_LT(progress.entries().last().position, 100);
        }
    }

    // Cancelled while the identity request waits: no feature started, the
    // session object hears nothing.
    progress.clear();
    session->DSL_setDocumentDirty(true);
    RecallLogic::Timing t = RecallLogic::timing();
    t.identityTimeoutMs = 60000;
    RecallLogic::setTiming(t);
    VirtualInstrument::Faults silent;
    silent.silent = true;
    instrument.setFaults(silent);
    std::thread canceller;
    const Outcome o = recall(true, 1, [&] {
        if (!canceller.joinable() && count(Event::IdentityRequest) > 0)
            canceller = std::thread([&] { api->MAPI_cancelRecall(); });
    });
    canceller.join();
    ASSERT_TRUE(o.returned);
    EXPECT_TRUE(progress.entries().isEmpty());
    EXPECT_TRUE(session->DSL_documentDirty()) << "no end was told";
}

// Mask 15 upload: the multi alone, then the three banks as one grouped
// transmission framed by the opening and closing dumps; the text names each
// bank as the transmission reaches it.
TEST_F(TotalRecall, UploadOfEveryFeatureInOrder)
{
    instrument.fillPattern(7);
    api->MAPI_lock(true);
    CPrmCtrl &voice = *root->voiceMap();
    for (short bank = 0; bank < 3; ++bank) {
        const int voices = voice.GetVoiceMemCategoryInfo(bank).voiceNum;
        for (short v = 0; v < voices; ++v) {
            int size = 0;
            uchar *image = voice.GetVoiceMem(bank, v, &size);
            for (int i = 0; i < size; ++i)
                image[i] = uchar((i * 5 + v * 11 + bank) & 0x7F);
        }
    }
    api->MAPI_lock(false);
    instrument.clearReceived();

    const Outcome o = recall(true, 15);
    ASSERT_TRUE(o.returned);
    EXPECT_EQ(o.result, KResult::Ok);
    EXPECT_EQ(texts(), (QStringList{"Uploading Multi", "Uploading Normal User 1", "Uploading Normal User 2",
                                    "Uploading Drum User",
                                    "Completed upload of Multi, Normal User 1, Normal User 2, Drum User"}));
    expectOrderlyReports(o);
    EXPECT_EQ(progress.entries().last().position, 100);
    ASSERT_TRUE(link->waitUntilIdle(5000));

    // The order on the wire, by the empty dumps that frame the transfers.
    const auto log = instrument.received();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first().event, Event::IdentityRequest);
    QList<QByteArray> frames;
    for (const auto &r : log)
        if (r.event == Event::HeaderTaken || r.event == Event::FooterTaken || r.event == Event::StorageHeaderTaken
            || r.event == Event::StorageFooterTaken)
            frames.append(r.address);
    EXPECT_EQ(count(Event::StorageHeaderTaken), 1);
    EXPECT_EQ(count(Event::StorageFooterTaken), 1);
    EXPECT_EQ(count(Event::EmptyDumpIgnored), 0);
    auto index = [&](const char *hex) { return frames.indexOf(QByteArray::fromHex(hex)); };
    ASSERT_GE(index("0e7f00"), 0);
    EXPECT_LT(index("0e7f00"), index("0f7f00")) << "the multi";
    EXPECT_LT(index("0f7f00"), index("0e7e00")) << "then the group opens";
    EXPECT_LT(index("0e7e00"), index("0e0000"));
    EXPECT_LT(index("0e007f"), index("0e0100")) << "Normal User 1 before 2";
    EXPECT_LT(index("0e017f"), index("0e0800")) << "then the drum voices";
    EXPECT_EQ(frames.last(), QByteArray::fromHex("0f7e00")) << "the group closes last";
    EXPECT_EQ(count(Event::IdentityRequest), 1);

    expectMultiMatches();
    for (short bank = 0; bank < 3; ++bank)
        expectBankMatches(bank, true);
}

// Holds a thread (a report inside the host's handler, a host's call not
// yet made) until the test opens it.
class Gate
{
public:
    void holdHere()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_inside = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    bool inside()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_inside;
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_inside = false;
    bool m_open = false;
};

// Two parties at once: a host's total recall, and a window's transfer through
// the session object (as the receive and transmit windows start and stop
// theirs). Each transfer ends only by its own hand: its completion, its own
// stop or cancel, or, on the same memory map, a later party's transfer that
// takes the map over. The clean-up after one party's end, a window's Stop
// and a recall's cancel leave the other party's transfer on the other map
// running. What a party reports as done has reached the instrument (a send)
// or the editor (a receive).
// The second party starts at the first one's request, or at the fifth
// message of its send. The first then waits (the instrument's replies are
// held, its send is paced at a standstill) until the second has begun: its
// transfer runs, or it took the map over, or it has ended already. On the
// other map the first party works on a user bank (over a thousand messages)
// and the second on the multi (23), so the second ends while the first runs.
enum class RecallDoes { UploadMulti, DownloadMulti, UploadBank, DownloadBank };
enum class WindowDoes { SendMulti, ReceiveMulti, SendBank, ReceiveBank };
enum class Then { BothRun, WindowStops, RecallCancelled };
enum class End { Completed, Superseded, Stopped, Cancelled };

TEST_F(TotalRecall, EachPartyEndsItsTransferOnlyByItsOwnHand)
{
    // Neither party waits for the identity check, nor paces its send, but
    // while it is held: the cases stay short. A receive held waits for its
    // dumps as long as it takes.
    RecallLogic::Timing recallTiming = RecallLogic::timing();
    recallTiming.identityTimeoutMs = 1;
    recallTiming.specialRequestTimeoutMs = 600000;
    recallTiming.watchdogMs = 600000;
    RecallLogic::setTiming(recallTiming);
    ZantorIMemAPIQObject::Timing windowTiming;
    windowTiming.identityTimeoutMs = 1;
    windowTiming.specialRequestTimeoutMs = 600000;
    windowTiming.transmitIntervalScale = 0;
    ZantorIMemAPIQObject::setTiming(windowTiming);
    // A send's pace is this interval scaled: none, or a standstill.
    prefs.setProperty(516, 1);
    constexpr double kStandstill = 1e7;

    using R = RecallDoes;
    using W = WindowDoes;
    const struct
    {
        const char *name;
        RecallDoes recall;
        WindowDoes window;
        bool windowFirst;
        Then then;
        End recallEnd;
        End windowEnd;
    } cases[] = {
        // The other map: both complete.
        {"recall uploads a bank, window sends the multi", R::UploadBank, W::SendMulti, false, Then::BothRun,
         End::Completed, End::Completed},
        {"recall uploads a bank, window receives the multi", R::UploadBank, W::ReceiveMulti, false, Then::BothRun,
         End::Completed, End::Completed},
        {"recall downloads a bank, window sends the multi", R::DownloadBank, W::SendMulti, false, Then::BothRun,
         End::Completed, End::Completed},
        {"recall downloads a bank, window receives the multi", R::DownloadBank, W::ReceiveMulti, false,
         Then::BothRun, End::Completed, End::Completed},
        {"window sends a bank, recall uploads the multi", R::UploadMulti, W::SendBank, true, Then::BothRun,
         End::Completed, End::Completed},
        {"window sends a bank, recall downloads the multi", R::DownloadMulti, W::SendBank, true, Then::BothRun,
         End::Completed, End::Completed},
        {"window receives a bank, recall uploads the multi", R::UploadMulti, W::ReceiveBank, true, Then::BothRun,
         End::Completed, End::Completed},
        {"window receives a bank, recall downloads the multi", R::DownloadMulti, W::ReceiveBank, true,
         Then::BothRun, End::Completed, End::Completed},
        // The other map: a party's stop is its own.
        {"recall uploads a bank, window sends the multi and stops", R::UploadBank, W::SendMulti, false,
         Then::WindowStops, End::Completed, End::Stopped},
        {"recall downloads a bank, window receives the multi and stops", R::DownloadBank, W::ReceiveMulti, false,
         Then::WindowStops, End::Completed, End::Stopped},
        {"recall uploads a bank and is cancelled, window sends the multi", R::UploadBank, W::SendMulti, false,
         Then::RecallCancelled, End::Cancelled, End::Completed},
        {"recall downloads a bank and is cancelled, window receives the multi", R::DownloadBank, W::ReceiveMulti,
         false, Then::RecallCancelled, End::Cancelled, End::Completed},
        // The same map: the later party takes it over.
        {"recall uploads a bank, window sends it", R::UploadBank, W::SendBank, false, Then::BothRun,
         End::Superseded, End::Completed},
        {"recall uploads a bank, window receives it", R::UploadBank, W::ReceiveBank, false, Then::BothRun,
         End::Superseded, End::Completed},
        {"recall downloads a bank, window sends it", R::DownloadBank, W::SendBank, false, Then::BothRun,
         End::Superseded, End::Completed},
        {"recall downloads a bank, window receives it", R::DownloadBank, W::ReceiveBank, false, Then::BothRun,
         End::Superseded, End::Completed},
        {"window sends a bank, recall uploads it", R::UploadBank, W::SendBank, true, Then::BothRun, End::Completed,
         End::Superseded},
        {"window sends a bank, recall downloads it", R::DownloadBank, W::SendBank, true, Then::BothRun,
         End::Completed, End::Superseded},
        {"window receives a bank, recall uploads it", R::UploadBank, W::ReceiveBank, true, Then::BothRun,
         End::Completed, End::Superseded},
        {"window receives a bank, recall downloads it", R::DownloadBank, W::ReceiveBank, true, Then::BothRun,
         End::Completed, End::Superseded},
    };
    constexpr short kBank = 0; // "Normal User 1": the recall's mask 2, the windows' first item
    unsigned seed = 100;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Editor and instrument differ, so that a transfer shows in both.
        instrument.fillPattern(++seed);
        BulkRig::useKnownBanks(instrument);
        api->MAPI_lock(true);
        CPrmCtrl &voice = *root->voiceMap();
        for (short v = 0; v < voice.GetVoiceMemCategoryInfo(kBank).voiceNum; ++v) {
            int size = 0;
            uchar *image = voice.GetVoiceMem(kBank, v, &size);
            for (int i = 0; i < size; ++i)
                image[i] = uchar((i * 3 + v * 7 + int(seed)) & 0x7F);
        }
        api->MAPI_lock(false);
        progress.clear();
        QSignalSpy windowEnds(session, SIGNAL(bulkTransferEnded(int)));

        const bool recallUploads = c.recall == R::UploadMulti || c.recall == R::UploadBank;
        const bool recallOnBank = c.recall == R::UploadBank || c.recall == R::DownloadBank;
        const bool windowSends = c.window == W::SendMulti || c.window == W::SendBank;
        const bool windowOnBank = c.window == W::SendBank || c.window == W::ReceiveBank;

        // The host's call, on its own thread, once the gate opens.
        Gate gate;
        std::atomic<bool> recallReturned{false};
        std::thread host([&] {
            gate.holdHere();
            api->MAPI_totalRecall(nullptr, recallUploads, recallOnBank ? 2u : 1u, &progress, nullptr);
            recallReturned = true;
        });
        const auto startRecall = [&gate] { gate.open(); };
        // The window's transfer, and what it does next in the same turn.
        const auto startWindow = [&] {
            switch (c.window) {
            case W::SendMulti:
                session->sendMultiBulk();
                break;
            case W::ReceiveMulti:
                session->requestMultiBulk();
                break;
            case W::SendBank:
                session->sendUserVoiceBulk(kBank);
                break;
            case W::ReceiveBank:
                session->requestUserVoiceBulk(kBank);
                break;
            }
            if (c.then == Then::WindowStops)
                session->stopBulkRequest();
            else if (c.then == Then::RecallCancelled)
                api->MAPI_cancelRecall();
        };
        // The first party's send paced at a standstill, or back at none.
        const bool firstSends = c.windowFirst ? windowSends : recallUploads;
        const auto paceFirst = [&](double scale) {
            if (c.windowFirst) {
                ZantorIMemAPIQObject::Timing t = ZantorIMemAPIQObject::timing();
                t.transmitIntervalScale = scale;
                ZantorIMemAPIQObject::setTiming(t);
            } else {
                RecallLogic::Timing t = RecallLogic::timing();
                t.transmitIntervalScale = scale;
                RecallLogic::setTiming(t);
            }
        };
        // Whether the second party has begun: its transfer runs, or (on the
        // same map) the first was told the end it took over, or it has ended.
        const bool sameMap = recallOnBank == windowOnBank;
        CBulk *secondEngine = ((c.windowFirst ? recallOnBank : windowOnBank) ? root->voiceMap() : root->multiMap())->GetBulk();
        const auto windowEnded = [&] { return !windowEnds.isEmpty(); };
        const auto secondBegun = [&] {
            if (sameMap)
                return c.windowFirst ? windowEnded() : recallReturned.load();
            return (c.windowFirst ? recallReturned.load() : windowEnded())
                || secondEngine->GetRequestState() != CBulk::StateIdle;
        };
        bool held = true;
        const auto letFirstGo = [&] {
            held = false;
            link->holdReplies(false);
            if (!firstSends)
                return;
            paceFirst(0);
            // The step the standstill put off, now.
            if (c.windowFirst)
                session->bulkTimer();
            else
                service->recallLogic()->timeOut();
        };
        link->holdReplies(true);
        const int trigger = firstSends ? 5 : 1;
        QPointer<ZantorIMemAPIQObject> s(session);
        if (c.windowFirst) {
            link->atWrite(trigger, [&] {
                if (firstSends)
                    paceFirst(kStandstill);
                startRecall();
            });
            startWindow();
        } else {
            // As a click reaches a window: from the event loop.
            link->atWrite(trigger, [&, s] {
                if (firstSends)
                    paceFirst(kStandstill);
                QMetaObject::invokeMethod(s, startWindow, Qt::QueuedConnection);
            });
            startRecall();
        }
        const bool ended = runEventsUntil(
            [&] {
                if (held && secondBegun())
                    letFirstGo();
                return recallReturned.load() && windowEnded();
            },
            60000);
        if (!ended) {
            if (held)
                letFirstGo();
            startRecall();
            api->MAPI_cancelRecall(); // let the host go, the case has failed
        }
        host.join();
        link->atWrite(0, nullptr);
        EXPECT_TRUE(ended) << "a party never ended";
        ASSERT_TRUE(link->waitUntilIdle(20000));
        runEventsUntil([] { return false; }, 20); // posted ends reach the session object

        // The recall's end, as its host was told.
        const auto entries = progress.entries();
        const bool recallFailed = failures(KResult::Fail) + failures(RecallLogic::TimeOutCode) > 0;
        switch (c.recallEnd) {
        case End::Completed:
            EXPECT_FALSE(recallFailed);
            ASSERT_FALSE(entries.isEmpty());
            EXPECT_EQ(entries.last().position, 100);
            if (recallOnBank)
                expectBankMatches(kBank, recallUploads);
            else
                expectMultiMatches();
            break;
        case End::Superseded:
            ASSERT_GE(entries.size(), 2);
            EXPECT_TRUE(entries.last().failed);
            EXPECT_EQ(entries.at(entries.size() - 2).text, QStringLiteral("Stopped by Another Transfer!"));
            break;
        case End::Cancelled:
            EXPECT_FALSE(recallFailed) << "a cancel is no failure";
            for (const auto &e : entries)
                EXPECT_LT(e.position, 100) << "a cancelled recall reported done";
            break;
        case End::Stopped:
            ADD_FAILURE() << "not a recall's end here";
            break;
        }
        EXPECT_FALSE(service->recallLogic()->isRunning());

        // The window's end, as the session object told it.
        ASSERT_FALSE(windowEnds.isEmpty());
        const auto windowEnd = BulkTransferEnd(windowEnds.first().first().toInt());
        switch (c.windowEnd) {
        case End::Completed:
            EXPECT_EQ(windowEnd, BulkTransferEnd::Completed);
            if (windowOnBank)
                expectBankMatches(kBank, windowSends);
            else
                expectMultiMatches();
            break;
        case End::Superseded:
            EXPECT_EQ(windowEnd, BulkTransferEnd::Superseded);
            break;
        case End::Stopped:
            EXPECT_EQ(windowEnd, BulkTransferEnd::Stopped);
            break;
        case End::Cancelled:
            ADD_FAILURE() << "not a window's end here";
            break;
        }
        EXPECT_EQ(windowEnds.size(), 1) << "the window was told more than its own end";
    }
}

// Another port chosen for the instrument ends every transfer, whatever it is
// doing: in the middle of its messages, in the pause between two features of
// a recall, waiting for the identity reply, or between two paced steps. A
// recall ends failed with the reason, a window's transfer is told it ended
// (PortChanged), and nothing of either goes to the old port or the new one
// afterwards, also when what the stage waited for (the pause, the time-out,
// the pacing step) comes after the change. A window's receive whose request
// waits behind the recall's open frame is ended with the recall: its
// request goes to neither port, not while the change runs either.
TEST_F(TotalRecall, AChangeOfTheInstrumentsPortEndsEveryTransferAtAnyStage)
{
    enum class Party { RecallUpload, RecallDownload, WindowSend, WindowReceive };
    enum class Stage { Running, BetweenFeatures, WaitingForIdentity, Paced, HeldBehindTheRecallsFrame };
    const struct
    {
        const char *name;
        Party party;
        Stage stage;
    } cases[] = {
        {"recall upload, running", Party::RecallUpload, Stage::Running},
        {"recall upload, between features", Party::RecallUpload, Stage::BetweenFeatures},
        {"recall upload, waiting for the identity reply", Party::RecallUpload, Stage::WaitingForIdentity},
        {"recall upload, paced", Party::RecallUpload, Stage::Paced},
        {"recall download, running", Party::RecallDownload, Stage::Running},
        {"recall download, between features", Party::RecallDownload, Stage::BetweenFeatures},
        {"window send, running", Party::WindowSend, Stage::Running},
        {"window send, waiting for the identity reply", Party::WindowSend, Stage::WaitingForIdentity},
        {"window send, paced", Party::WindowSend, Stage::Paced},
        {"window receive, running", Party::WindowReceive, Stage::Running},
        {"window receive, held behind the recall's open frame", Party::WindowReceive,
         Stage::HeldBehindTheRecallsFrame},
    };
    constexpr int kLong = 600000; // a wait that only the test ends
    constexpr short kBank = 0;
    prefs.setProperty(516, 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const bool recallParty = c.party == Party::RecallUpload || c.party == Party::RecallDownload;
        const bool receives = c.party == Party::RecallDownload || c.party == Party::WindowReceive;
        RecallLogic::Timing rt = RecallLogic::timing();
        rt.pauseAfterUploadMs = rt.pauseBetweenDownloadsMs = c.stage == Stage::BetweenFeatures ? kLong : 1;
        rt.identityTimeoutMs = c.stage == Stage::WaitingForIdentity ? kLong : 1;
        rt.specialRequestTimeoutMs = rt.watchdogMs = kLong;
        const bool paced = c.stage == Stage::Paced || c.stage == Stage::HeldBehindTheRecallsFrame;
        rt.transmitIntervalScale = paced ? kLong : 0;
        RecallLogic::setTiming(rt);
        ZantorIMemAPIQObject::Timing wt;
        wt.identityTimeoutMs = c.stage == Stage::WaitingForIdentity ? kLong : 1;
        wt.specialRequestTimeoutMs = kLong;
        wt.transmitIntervalScale = c.stage == Stage::Paced ? kLong : 0;
        ZantorIMemAPIQObject::setTiming(wt);
        VirtualInstrument::Faults faults;
        faults.silent = c.stage == Stage::WaitingForIdentity;
        instrument.setFaults(faults);
        progress.clear();
        instrument.clearReceived();
        link->resetWireStats();
        // A receive runs while its dumps are held back.
        link->holdReplies(receives && c.stage == Stage::Running);
        QSignalSpy windowEnds(session, SIGNAL(bulkTransferEnded(int)));
        PortChange change;
        RecordingPort &otherPort = change.port;
        std::atomic<int> &sentAtChange = change.sentBefore;
        const auto changePort = [&] { this->changePort(change); };
        // In the middle of a send: from inside its fifth message.
        if (c.stage == Stage::Running && !receives)
            link->atWrite(5, changePort);
        // The other stages: once reached, from the event loop, and then what
        // the stage waited for comes at once.
        const auto stageReached = [&] {
            switch (c.stage) {
            case Stage::Running:
                return receives && link->wireStats().messagesToInstrument >= 1;
            case Stage::BetweenFeatures: {
                const auto entries = progress.entries();
                return !entries.isEmpty() && entries.last().position >= 50;
            }
            case Stage::WaitingForIdentity:
                return count(Event::IdentityRequest) >= 1;
            case Stage::Paced:
                return link->wireStats().messagesToInstrument >= 2; // the identity request and a first step
            case Stage::HeldBehindTheRecallsFrame:
                return true; // the request is held as it is asked for
            }
            return false;
        };
        const auto during = [&] {
            if (sentAtChange.load() >= 0 || !stageReached())
                return;
            changePort();
            link->holdReplies(false);
            if (recallParty) {
                service->recallLogic()->identityReplyTimeOut();
                service->recallLogic()->timeOut();
            } else {
                session->identityReplyTimeOut();
                session->bulkTimer();
            }
        };

        if (recallParty) {
            // Uploads: the multi, then a bank (in the pause between them);
            // a download likewise.
            const unsigned mask = c.stage == Stage::BetweenFeatures ? 3u : c.stage == Stage::Running ? 1u : 2u;
            const Outcome o = recall(c.party == Party::RecallUpload, mask, during);
            ASSERT_TRUE(o.returned) << "the waiting thread came back";
            EXPECT_FALSE(service->recallLogic()->isRunning());
            expectFailedWith(QStringLiteral("Stopped by a Change of the MIDI Port!"));
            for (const auto &e : progress.entries())
                EXPECT_LT(e.position, 100) << "a recall cut by the change reported done";
            expectOrderlyReports(o);
            EXPECT_TRUE(windowEnds.isEmpty());
        } else {
            // The recall's upload of the multi, paced: its header opens the
            // frame, and the window's request waits behind it.
            std::thread recallHost;
            std::atomic<bool> recallReturned{false};
            if (c.stage == Stage::HeldBehindTheRecallsFrame) {
                recallHost = std::thread([&] {
                    api->MAPI_totalRecall(nullptr, true, 1, &progress, nullptr);
                    recallReturned = true;
                });
                const bool open = runEventsUntil([&] { return count(Event::HeaderTaken) >= 1; }, 20000);
                EXPECT_TRUE(open) << "the recall's frame opened";
                if (!open)
                    api->MAPI_cancelRecall();
            }
            if (receives)
                session->requestUserVoiceBulk(kBank);
            else
                session->sendUserVoiceBulk(kBank);
            EXPECT_TRUE(runEventsUntil(
                [&] {
                    during();
                    return !windowEnds.isEmpty();
                },
                20000))
                << "the window was told no end";
            runEventsUntil([] { return false; }, 20); // what is posted still
            if (recallHost.joinable()) {
                if (!runEventsUntil([&] { return recallReturned.load(); }, 20000)) {
                    ADD_FAILURE() << "the recall went on";
                    api->MAPI_cancelRecall();
                    runEventsUntil([&] { return recallReturned.load(); }, 20000);
                }
                recallHost.join();
                expectFailedWith(QStringLiteral("Stopped by a Change of the MIDI Port!"));
            } else {
                EXPECT_TRUE(progress.entries().isEmpty());
            }
            ASSERT_EQ(windowEnds.size(), 1);
            EXPECT_EQ(windowEnds.first().first().toInt(), int(BulkTransferEnd::PortChanged));
        }
        link->atWrite(0, nullptr);
        link->holdReplies(false);
        ASSERT_TRUE(link->waitUntilIdle(20000));
        runEventsUntil([] { return false; }, 50);
        EXPECT_GE(sentAtChange.load(), 1) << "the port changed at the stage";
        EXPECT_EQ(link->wireStats().messagesToInstrument, sentAtChange.load())
            << "sent to the old port once the change began";
        EXPECT_TRUE(otherPort.messages().isEmpty()) << "sent to the new port";
        instrument.setFaults(VirtualInstrument::Faults());
        api->MAPI_associate(link->port(), &prefs, 0, &services);
    }
}

// A host thread that takes the memory lock, waits until a step of another
// thread has come to it, changes the instrument's port and lets the lock
// go: the change comes while the step waits for the lock.
class ChangeWhileAStepWaits
{
public:
    ChangeWhileAStepWaits(ZantorIMemAPI *service, std::function<void()> change)
    {
        m_thread = std::thread([this, service, change] {
            service->MAPI_lock(true);
            {
                std::lock_guard<std::mutex> l(m_mutex);
                m_held = true;
            }
            m_changed.notify_all();
            // The step stays at the lock until it is let go: no passing moment.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (service->memoryMutex()->waiting() == 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            m_stepCame = service->memoryMutex()->waiting() > 0;
            change();
            service->MAPI_lock(false);
            m_done = true;
        });
        std::unique_lock<std::mutex> l(m_mutex);
        m_changed.wait_for(l, std::chrono::seconds(20), [this] { return m_held; });
    }
    ~ChangeWhileAStepWaits()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool done() const { return m_done.load(); }
    // Whether a step waited for the lock when the port changed.
    bool join()
    {
        m_thread.join();
        return m_stepCame;
    }

private:
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_stepCame = false;
    std::atomic<bool> m_done{false};
};

// A step that acts on a transfer's state, queued or timed, reads that state
// under the memory lock it acts under: a change of the instrument's port
// made while the step waits for the lock ends the transfer before the step
// (which then does nothing), or the step begins after it, wholly on the new
// port. Nothing goes to the new port of a transfer the change ended, nor to
// the old port once the change began, and every party is told one end.
TEST_F(TotalRecall, AStepWaitingForTheLockSeesTheChangeOfPortMadeMeanwhile)
{
    enum class Step { TransmitStart, IdentityCheck, PlainRequest, Watchdog, TransferEnd };
    const struct
    {
        const char *name;
        Step step;
        bool begunAfter; // the step begins a transfer: it goes to the new port
    } cases[] = {
        {"a window's transmit, its start after the identity check", Step::TransmitStart, false},
        {"a window's transmit, its identity check", Step::IdentityCheck, true},
        {"a window's receive, the plain request after the special one", Step::PlainRequest, false},
        {"a recall's download, its watchdog", Step::Watchdog, false},
        {"a recall's upload, the end of its transfer taken over by another", Step::TransferEnd, false},
    };
    constexpr int kLong = 600000; // a wait that only the test ends
    constexpr short kBank = 0;
    const QString portChanged = QStringLiteral("Stopped by a Change of the MIDI Port!");
    prefs.setProperty(516, 1); // a transmit interval that the timing's scale stretches
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const bool window = c.step == Step::TransmitStart || c.step == Step::IdentityCheck
            || c.step == Step::PlainRequest;
        RecallLogic::Timing rt = RecallLogic::timing();
        rt.watchdogMs = c.step == Step::Watchdog ? 50 : kLong;
        rt.specialRequestTimeoutMs = rt.identityTimeoutMs = kLong;
        rt.transmitIntervalScale = kLong; // the upload sends one step, then waits
        RecallLogic::setTiming(rt);
        ZantorIMemAPIQObject::Timing wt;
        wt.identityTimeoutMs = c.step == Step::IdentityCheck ? 1 : kLong;
        wt.specialRequestTimeoutMs = kLong;
        wt.transmitIntervalScale = 0;
        ZantorIMemAPIQObject::setTiming(wt);
        VirtualInstrument::Faults faults;
        faults.silent = c.step == Step::TransmitStart || c.step == Step::Watchdog;
        faults.ignoreSpecialRequests = c.step == Step::PlainRequest;
        instrument.setFaults(faults);
        progress.clear();
        link->resetWireStats();
        QSignalSpy windowEnds(session, SIGNAL(bulkTransferEnded(int)));
        PortChange change;
        RecordingPort &otherPort = change.port;
        std::atomic<int> &sentAtChange = change.sentBefore;
        const auto changePort = [&] { this->changePort(change); };
        RecallLogic *engine = service->recallLogic();

        // Up to the step, which nothing has run yet.
        switch (c.step) {
        case Step::TransmitStart:
            session->sendUserVoiceBulk(kBank);
            session->identityReplyTimeOut(); // the start is queued
            break;
        case Step::IdentityCheck:
            break;
        case Step::PlainRequest:
            session->requestUserVoiceBulk(kBank);
            break;
        case Step::Watchdog:
            // From the GUI thread the call returns at once; its posted steps
            // send the request and start the watchdog, which fires only from
            // the event loop.
            ASSERT_EQ(api->MAPI_totalRecall(nullptr, false, 2, &progress, nullptr), KResult::Ok);
            QCoreApplication::sendPostedEvents(engine);
            break;
        case Step::TransferEnd:
            ASSERT_EQ(api->MAPI_totalRecall(nullptr, true, 1, &progress, nullptr), KResult::Ok);
            ASSERT_TRUE(runEventsUntil([&] { return link->wireStats().messagesToInstrument >= 2; }, 20000))
                << "the upload began";
            ASSERT_TRUE(link->waitUntilIdle(20000));
            // A window takes the multi map over; the recall's end is posted,
            // and no reply comes to take the lock meanwhile.
            link->holdReplies(true);
            session->requestMultiBulk();
            break;
        }
        if (c.step != Step::TransferEnd) {
            ASSERT_TRUE(link->waitUntilIdle(20000));
        }
        ASSERT_GE(link->wireStats().messagesToInstrument, c.step == Step::IdentityCheck ? 0 : 1);

        {
            ChangeWhileAStepWaits change(service, changePort);
            switch (c.step) {
            case Step::TransmitStart:
                QCoreApplication::sendPostedEvents(session, QEvent::MetaCall);
                break;
            case Step::IdentityCheck:
                session->sendUserVoiceBulk(kBank);
                break;
            case Step::PlainRequest:
                QMetaObject::invokeMethod(session, "onSpecialTimerFired", Qt::DirectConnection);
                break;
            case Step::Watchdog:
                runEventsUntil([&] { return change.done(); }, 20000);
                break;
            case Step::TransferEnd:
                QCoreApplication::sendPostedEvents(engine, RecallLogic::TransferEndedEventType);
                break;
            }
            EXPECT_TRUE(change.join()) << "no step came to the lock";
        }
        EXPECT_TRUE(runEventsUntil([&] { return window ? !windowEnds.isEmpty() : !engine->isRunning(); }, 20000))
            << "no end was told";
        link->holdReplies(false);
        ASSERT_TRUE(link->waitUntilIdle(20000));
        runEventsUntil([] { return false; }, 50); // what is posted still

        EXPECT_EQ(link->wireStats().messagesToInstrument, sentAtChange.load())
            << "sent to the old port once the change began";
        if (c.begunAfter) {
            const auto sent = otherPort.messages();
            EXPECT_GT(sent.size(), 1) << "the check and the transmit went to the new port";
            if (!sent.isEmpty()) {
                EXPECT_EQ(sent.first().mid(3, 2), QByteArray::fromHex("0601")) << "an identity request first";
            }
        } else {
            EXPECT_TRUE(otherPort.messages().isEmpty()) << "sent to the new port: " << otherPort.messages().size();
        }
        if (window) {
            EXPECT_EQ(windowEnds.size(), 1);
            if (!windowEnds.isEmpty()) {
                EXPECT_EQ(windowEnds.first().first().toInt(),
                          int(c.begunAfter ? BulkTransferEnd::Completed : BulkTransferEnd::PortChanged));
            }
        } else {
            EXPECT_FALSE(engine->isRunning());
            expectFailedWith(portChanged);
        }

        session->stopBulkRequest();
        instrument.setFaults(VirtualInstrument::Faults());
        api->MAPI_associate(link->port(), &prefs, 0, &services);
        runEventsUntil([] { return false; }, 20);
    }
}

} // namespace

// ---------------------------------------------------------------- teardown

// The component lets the service go on the GUI thread while a host thread
// is still inside its total recall, handing a report to its handler. The
// engine must stay until that thread has left it, and the thread must come
// back with the recall ended.
TEST_F(TotalRecall, TheTeardownWaitsForAHostThreadStillInsideTheRecall)
{
    Gate gate;
    std::atomic<bool> first{true};
    // Set when the held report leaves the handler, still inside the engine:
    // the call returns only after the engine let the thread go, so a flag set
    // after the call would race with a teardown that rightly waited.
    std::atomic<bool> leftHandler{false};
    progress.answer = [&](const ProgressRecorder::Entry &, int) {
        if (first.exchange(false)) {
            gate.holdHere();
            leftHandler = true;
        }
        return false;
    };
    std::thread host([&] { api->MAPI_totalRecall(nullptr, false, 2, &progress, nullptr); });
    ASSERT_TRUE(runEventsUntil([&] { return gate.inside(); }, 20000)) << "the first report reached the handler";
    std::atomic<bool> disposedWhileInside{false};
    QObject::connect(service->recallLogic(), &QObject::destroyed, [&] { disposedWhileInside = !leftHandler.load(); });
    link->stop(); // nothing more reaches the service that goes
    // A teardown that does not wait is over by the time the gate opens.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate.open();
    });
    m_service.reset();
    api = nullptr;
    const bool leftBeforeTheEnd = leftHandler.load();
    opener.join();
    host.join();
    EXPECT_FALSE(disposedWhileInside.load()) << "the engine outlived the host thread's report";
    EXPECT_TRUE(leftBeforeTheEnd) << "the teardown ended after the report left the handler";
    EXPECT_EQ(progress.references(), 1) << "every reference taken on the handler was given back";
}

// The host lets the service go on its thread while the GUI thread is inside
// the engine's own end of a recall (recallComplete of a recall started on
// the GUI thread): the engine must outlive that call, and goes once the GUI
// thread is back in its event loop.
TEST_F(TotalRecall, ATeardownOnAHostThreadLeavesTheEngineToTheGuiThread)
{
    RecallLogic *engine = service->recallLogic();
    QPointer<RecallLogic> guard(engine);
    bool tornDown = false;
    bool aliveInsideTheCall = false;
    QObject::connect(
        engine, &RecallLogic::recallComplete, engine,
        [&](bool, bool, bool) {
            link->stop();
            std::thread host([&] { m_service.reset(); });
            host.join();
            tornDown = true;
            aliveInsideTheCall = !guard.isNull();
        },
        Qt::DirectConnection);
    // On the GUI thread the call returns at once; the recall runs from the event loop.
    EXPECT_EQ(api->MAPI_totalRecall(nullptr, true, 1, &progress, nullptr), KResult::Ok);
    ASSERT_TRUE(runEventsUntil([&] { return tornDown; }, 20000));
    api = nullptr;
    EXPECT_TRUE(aliveInsideTheCall);
    EXPECT_TRUE(runEventsUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return guard.isNull();
        },
        5000))
        << "and it goes afterwards";
}

// A host thread that took the engine just before the teardown closed it
// starts nothing: no recall would end while the teardown waits for it.
TEST_F(TotalRecall, AStartAfterTheTeardownClosedTheEngineFailsAndSendsNothing)
{
    RecallLogic *engine = service->recallLogic();
    instrument.clearReceived();
    engine->close();
    for (bool upload : {true, false}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        bool result = true;
        std::atomic<bool> done{false};
        std::thread host([&] {
            result = engine->recall(2, service, upload, &progress, 0);
            done = true;
        });
        const bool returned = runEventsUntil([&] { return done.load(); }, 5000);
        if (!returned)
            engine->cancel(); // let the thread go, the test has failed
        host.join();
        EXPECT_TRUE(returned) << "the call came back without waiting for a recall";
        EXPECT_FALSE(result);
        EXPECT_FALSE(engine->isRunning());
    }
    runEventsUntil([] { return false; }, 50);
    EXPECT_TRUE(instrument.received().isEmpty()) << "nothing went to the instrument";
    EXPECT_TRUE(progress.entries().isEmpty());
    EXPECT_EQ(progress.references(), 1);
}

// A port lost while a recall runs: nothing is sent after the message the
// port refused, and the recall, which no report would move on any more (an
// upload has no watchdog), ends failed with its reason and lets its waiting
// host thread go. Lost midway through the multi, inside the grouped
// transmission of a bank, and at a download's first request.
TEST_F(TotalRecall, APortLostDuringTheRecallEndsItFailedWithItsReason)
{
    const struct
    {
        const char *name;
        bool upload;
        unsigned mask;
        int taken; // messages the port takes before it is lost
    } cases[] = {
        {"the multi uploaded", true, 1, 6},
        {"a bank uploaded in the grouped transmission", true, 2, 40},
        {"a bank downloaded", false, 2, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        progress.clear();
        link->resetWireStats();
        link->losePortAfter(c.taken);
        const Outcome o = recall(c.upload, c.mask);
        ASSERT_TRUE(o.returned) << "the waiting thread came back";
        EXPECT_FALSE(service->recallLogic()->isRunning());
        ASSERT_TRUE(link->waitUntilIdle(5000));
        EXPECT_EQ(link->refusedWrites(), 1) << "sent after the port refused";
        EXPECT_EQ(link->wireStats().messagesToInstrument, c.taken);
        link->losePortAfter(-1);
        expectFailedWith(QStringLiteral("Could Not Send to the MIDI Port!"));
        expectOrderlyReports(o);
    }
}

// An upload whose transfer is ended from elsewhere, by a change of the
// instrument's port (which stops every transfer) or by another party's
// transfer on the same map: nothing more would move the recall on, and an
// upload has no watchdog, so the recall ends failed with the reason; the
// other party's transfer is its own and goes on.
TEST_F(TotalRecall, AnUploadEndedByAnotherPartyEndsTheRecallFailedWithItsReason)
{
    const struct
    {
        const char *name;
        bool takeOver; // the session asks for the multi; otherwise the port changes
        const char *text;
    } cases[] = {
        {"stopped by a change of the instrument's port", false, "Stopped by a Change of the MIDI Port!"},
        {"taken over by the multi receive", true, "Stopped by Another Transfer!"},
    };
    constexpr int kTaken = 6;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        progress.clear();
        link->resetWireStats();
        QSignalSpy sessionEnds(session, SIGNAL(bulkTransferEnded(int)));
        QPointer<ZantorIMemAPIQObject> s(session);
        RecordingPort otherPort;
        link->atWrite(kTaken, [this, s, &otherPort, takeOver = c.takeOver] {
            QMetaObject::invokeMethod(s, [this, s, &otherPort, takeOver] {
                if (takeOver)
                    s->requestMultiBulk();
                else
                    api->MAPI_associate(&otherPort, &prefs, 0, &services);
            });
        });
        const Outcome o = recall(true, 1);
        link->atWrite(0, nullptr);
        api->MAPI_associate(link->port(), &prefs, 0, &services);
        EXPECT_TRUE(otherPort.messages().isEmpty()) << "the rest of the upload went to the other port";
        ASSERT_TRUE(o.returned) << "the waiting thread came back";
        EXPECT_FALSE(service->recallLogic()->isRunning());
        expectFailedWith(QString::fromLatin1(c.text));
        expectOrderlyReports(o);
        if (c.takeOver) {
            // The multi the session asked for still arrives whole.
            ASSERT_TRUE(runEventsUntil([&] { return !sessionEnds.isEmpty(); }, 60000));
            EXPECT_EQ(sessionEnds.first().first().toInt(), int(BulkTransferEnd::Completed));
            expectMultiMatches();
        } else {
            ASSERT_TRUE(link->waitUntilIdle(5000));
            EXPECT_EQ(link->wireStats().messagesToInstrument, kTaken) << "the upload went on after its stop";
        }
    }
}
