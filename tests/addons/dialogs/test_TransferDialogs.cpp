// The receive and transmit dialogs against the virtual instrument: the
// service on a host thread, the instrument's replies handed over from the
// link's delivery thread (where the bulk engine reports progress), the
// dialogs run modally on the GUI thread as the editor runs them. The
// silent-instrument waits are shortened through TransferTimes and the
// session's timing, never slept out.
#include "DialogRig.h"

#include "SessionRig.h"

#include "addons/dialogs/PresetReceiveDialog.h"
#include "addons/dialogs/ReceiveDialog.h"
#include "addons/dialogs/ReceivingDialog.h"
#include "addons/dialogs/TransferTimes.h"
#include "addons/dialogs/TransmitDialog.h"
#include "addons/dialogs/TransmittingDialog.h"
#include "interfaces/BulkTransferEnd.h"
#include "support/RecordingPort.h"
#include "service/TotalRecall.h"
#include "utilities/TModalDialogObserver_KELVA.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

using BulkRig::Rig;
using namespace DialogRig;
using Event = VirtualInstrument::Event;

namespace {

class TransferDialogs : public SessionRig::ServiceWithInstrument
{
protected:
    void SetUp() override
    {
        ZantorIMemAPIQObject::Timing t;
        t.specialRequestTimeoutMs = 60000;
        t.identityTimeoutMs = 60000;
        t.transmitIntervalScale = 0;
        ZantorIMemAPIQObject::setTiming(t);
        TransferTimes::reset();
        ServiceWithInstrument::SetUp();
    }

    void TearDown() override
    {
        flushDeletes();
        ServiceWithInstrument::TearDown();
        ZantorIMemAPIQObject::setTiming(ZantorIMemAPIQObject::Timing());
        RecallLogic::setTiming(RecallLogic::Timing());
        TransferTimes::reset();
    }

    QList<QByteArray> multiAddresses() { return Rig::itemAddresses(*root->multiMap(), 0, 0); }

    QList<QByteArray> editorMulti()
    {
        QList<QByteArray> out;
        for (const QByteArray &a : multiAddresses())
            out.append(Rig::editDump(*root->multiMap(), a));
        return out;
    }

    QList<QByteArray> instrumentMulti()
    {
        QList<QByteArray> out;
        for (const QByteArray &a : multiAddresses())
            out.append(instrument.dumpData(a));
        return out;
    }

    // The editor's and the instrument's voices of bank; equal or not.
    bool bankMatches(short bank)
    {
        CPrmCtrl &voice = *root->voiceMap();
        const int voices = voice.GetVoiceMemCategoryInfo(bank).voiceNum;
        const QList<QByteArray> addresses = Rig::itemAddresses(voice, bank, 0);
        if (voices <= 0 || addresses.isEmpty())
            return false;
        for (short v = 0; v < voices; ++v)
            for (const QByteArray &a : addresses)
                if (instrument.voiceDumpData(bank, v, a) != Rig::storedDump(voice, bank, v, a))
                    return false;
        return true;
    }

    void scrambleBank(short bank, int seed)
    {
        api->MAPI_lock(true);
        CPrmCtrl &voice = *root->voiceMap();
        const int voices = voice.GetVoiceMemCategoryInfo(bank).voiceNum;
        for (short v = 0; v < voices; ++v) {
            int size = 0;
            uchar *image = voice.GetVoiceMem(bank, v, &size);
            for (int i = 0; i < size; ++i)
                image[i] = uchar((i * 7 + v * 13 + seed) & 0x7F);
        }
        api->MAPI_lock(false);
    }

    void silence()
    {
        VirtualInstrument::Faults faults;
        faults.silent = true;
        instrument.setFaults(faults);
    }
};

// The multi window: the bar runs to 100, the window closes itself, and the
// editor's multi is the instrument's.
TEST_F(TransferDialogs, ReceivingDialogReceivesTheMultiAndClosesItself)
{
    instrument.fillPattern(21);
    BulkRig::useKnownBanks(instrument);
    ASSERT_NE(editorMulti(), instrumentMulti());

    auto *dialog = new Wired<ReceivingDialog>(api);
    QPointer<ReceivingDialog> alive(dialog);
    QList<int> shown;
    QObject::connect(dialog->ReceiveProgressBar, &QProgressBar::valueChanged, [&](int v) { shown.append(v); });
    bool wasShown = false;
    Driver driver([&] {
        wasShown = wasShown || modal<ReceivingDialog>() == dialog;
        return false;
    });
    dialog->execute();
    EXPECT_FALSE(driver.timedOut) << "the window did not close itself";
    EXPECT_TRUE(wasShown);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last(), 100);
    flushDeletes();
    EXPECT_TRUE(alive.isNull()) << "the window deletes itself";
    EXPECT_EQ(editorMulti(), instrumentMulti());
}

// The same over the wire model: the dialog adds no waits of its own, and the
// receive still ends with the instrument's multi in the editor.
TEST_F(TransferDialogs, ReceivingDialogOverTheWireModel)
{
    instrument.fillPattern(22);
    BulkRig::useKnownBanks(instrument);
    ZantorIMemAPIQObject::Timing t = ZantorIMemAPIQObject::timing();
    t.specialRequestTimeoutMs = 2000;
    ZantorIMemAPIQObject::setTiming(t);
    link->setWireModel(true);
    link->setTimeScale(1);
    auto *dialog = new Wired<ReceivingDialog>(api);
    Driver driver([] { return false; }, 20000);
    dialog->execute();
    link->setWireModel(false);
    link->setTimeScale(0);
    EXPECT_FALSE(driver.timedOut);
    EXPECT_EQ(editorMulti(), instrumentMulti());
}

// A user bank through the receive dialog: item 1 is bank 1; the group title
// says it is done and the dialog stays open until the user closes it.
TEST_F(TransferDialogs, ReceiveDialogReceivesAUserBank)
{
    instrument.fillPattern(23);
    scrambleBank(1, 5);
    ASSERT_FALSE(bankMatches(1));
    auto *dialog = new Wired<ReceiveDialog>(api);
    int stage = 0;
    int closeRefused = 0;
    Driver driver([&] {
        if (modal<ReceiveDialog>() != dialog)
            return false;
        if (stage == 0) {
            EXPECT_GE(dialog->ReceiveTypeComboBox->count(), 3);
            EXPECT_EQ(dialog->ReceiveTypeComboBox->itemText(dialog->ReceiveTypeComboBox->count() - 1),
                      QStringLiteral("Preset Voices"));
            EXPECT_FALSE(dialog->StopButton->isVisibleTo(dialog));
            dialog->ReceiveTypeComboBox->setCurrentIndex(1);
            dialog->StartButton->click();
            EXPECT_TRUE(dialog->StopButton->isVisibleTo(dialog));
            EXPECT_FALSE(dialog->CloseButton->isEnabled());
            // The close box does nothing while it receives.
            dialog->close();
            closeRefused = dialog->isVisible() ? 1 : 0;
            stage = 1;
            return false;
        }
        if (dialog->GroupBox->title() != QStringLiteral("Receive completed successfully"))
            return false;
        EXPECT_EQ(dialog->ReceiveProgressBar->value(), 100);
        EXPECT_TRUE(dialog->CloseButton->isEnabled());
        EXPECT_TRUE(dialog->StartButton->isVisibleTo(dialog));
        dialog->CloseButton->click();
        return true;
    });
    dialog->execute();
    EXPECT_FALSE(driver.timedOut);
    EXPECT_EQ(closeRefused, 1);
    EXPECT_TRUE(bankMatches(1));
}

// A silent instrument: each dialog gives up after the first-report wait with
// its message, and the request is stopped.
TEST_F(TransferDialogs, SilentInstrumentTimesOutWithItsMessage)
{
    silence();
    TransferTimes::Values quick;
    quick.firstReportMs = 40;
    quick.nextReportMs = 40;
    quick.presetNextMs = 40;
    TransferTimes::set(quick);
    {
        SCOPED_TRACE("ReceiveDialog");
        auto *dialog = new Wired<ReceiveDialog>(api);
        bool started = false;
        Driver driver([&] {
            if (modal<ReceiveDialog>() != dialog)
                return false;
            if (!started) {
                dialog->StartButton->click();
                started = true;
                return false;
            }
            if (dialog->GroupBox->title() != QStringLiteral("Bulk Data Timeout Error!"))
                return false;
            EXPECT_TRUE(dialog->CloseButton->isEnabled());
            EXPECT_TRUE(dialog->ReceiveTypeComboBox->isEnabled());
            dialog->CloseButton->click();
            return true;
        });
        dialog->execute();
        EXPECT_FALSE(driver.timedOut);
        EXPECT_EQ(session->requestState(), 0);
    }
    {
        SCOPED_TRACE("ReceivingDialog");
        Answers answers;
        auto *dialog = new Wired<ReceivingDialog>(api);
        Driver driver([] { return false; });
        dialog->execute();
        EXPECT_FALSE(driver.timedOut) << "it closes itself after the message";
        ASSERT_EQ(answers.boxes.size(), 1);
        EXPECT_EQ(answers.boxes.first().text, QStringLiteral("Bulk Data Timeout Error!"));
        EXPECT_EQ(answers.boxes.first().caption, QStringLiteral("RX1/RX2 Editor"));
        EXPECT_EQ(session->requestState(), 0);
    }
    {
        SCOPED_TRACE("PresetReceiveDialog");
        prefs.setProperty(518, 0);
        auto *dialog = new Wired<PresetReceiveDialog>(api);
        bool started = false;
        Driver driver([&] {
            if (modal<PresetReceiveDialog>() != dialog)
                return false;
            if (!started) {
                dialog->StartButton->click();
                started = true;
                EXPECT_FALSE(dialog->CloseButton->isEnabled());
                return false;
            }
            if (!dialog->Status->isVisibleTo(dialog))
                return false;
            EXPECT_EQ(dialog->Status->text(), QStringLiteral("Bulk Data Timeout Error!"));
            EXPECT_FALSE(dialog->ReceiveProgressBar->isVisibleTo(dialog));
            EXPECT_TRUE(dialog->StartButton->isVisibleTo(dialog));
            EXPECT_FALSE(dialog->StopButton->isVisibleTo(dialog));
            EXPECT_TRUE(dialog->CloseButton->isEnabled());
            EXPECT_TRUE(dialog->SetupButton->isEnabled());
            dialog->CloseButton->click();
            return true;
        });
        dialog->execute();
        EXPECT_FALSE(driver.timedOut);
        EXPECT_EQ(session->requestState(), 0);
    }
}

// A dump that arrives broken: the error is shown, the receive stops and the
// editor's multi is as it was.
TEST_F(TransferDialogs, CorruptedDumpShowsTheErrorAndLeavesTheMemory)
{
    instrument.fillPattern(24);
    BulkRig::useKnownBanks(instrument);
    const struct
    {
        const char *name;
        bool checksum;
        bool byteCount;
        const char *text;
    } cases[] = {
        {"checksum", true, false, "Bulk Data Checksum Error!"},
        {"byte count", false, true, "Bulk Data Byte Count Error!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VirtualInstrument::Faults faults;
        faults.corruptChecksum = c.checksum;
        faults.wrongByteCount = c.byteCount;
        instrument.setFaults(faults);
        const QList<QByteArray> before = editorMulti();
        Answers answers;
        auto *dialog = new Wired<ReceivingDialog>(api);
        Driver driver([] { return false; });
        dialog->execute();
        EXPECT_FALSE(driver.timedOut);
        ASSERT_GE(answers.boxes.size(), 1);
        EXPECT_EQ(answers.boxes.first().text, QString::fromLatin1(c.text));
        ASSERT_TRUE(link->waitUntilIdle(5000));
        ServiceFixture::settle(20);
        EXPECT_EQ(editorMulti(), before);
        flushDeletes();
    }
}

// The hand-over never waits: a reporting thread that holds the memory lock
// reports progress and completion while the GUI thread is asking for that
// lock. The reporter must come back (the GUI thread then gets the lock) and
// the window must still see 100 and close.
TEST_F(TransferDialogs, CompletionWhileTheGuiThreadAsksForTheLock)
{
    silence(); // the dialog's own start asks for nothing that comes back
    auto *dialog = new Wired<ReceivingDialog>(api);
    std::atomic<int> phase{0};
    std::thread reporter;
    bool gotLock = false;
    Driver driver([&] {
        if (modal<ReceivingDialog>() != dialog || phase.load() != 0)
            return false;
        phase = 1;
        reporter = std::thread([&] {
            api->MAPI_lock(true);
            phase = 2;
            // Give the GUI thread time to be waiting for the lock.
            while (phase.load() != 3)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            dialog->setProgress(10);
            dialog->setProgress(60); // dropped: 10 is still queued
            dialog->setProgress(100);
            api->MAPI_lock(false);
        });
        while (phase.load() != 2)
            std::this_thread::yield();
        phase = 3;
        // The GUI thread asks for the lock; a reporter that waited for the
        // GUI thread would hold it for ever.
        QElapsedTimer wait;
        wait.start();
        while (api->MAPI_tryLock() != KResult::Ok) {
            if (wait.elapsed() > 3000)
                return true;
            std::this_thread::yield();
        }
        gotLock = true;
        api->MAPI_lock(false);
        return true;
    });
    QList<int> shown;
    QObject::connect(dialog->ReceiveProgressBar, &QProgressBar::valueChanged, [&](int v) { shown.append(v); });
    dialog->execute();
    if (reporter.joinable())
        reporter.join();
    EXPECT_TRUE(gotLock) << "the reporting thread waited for the GUI thread while holding the lock";
    EXPECT_FALSE(driver.timedOut) << "the completion was lost";
    EXPECT_EQ(shown, QList<int>({10, 100}));
    session->stopBulkRequest();
}

// The multi window sends the multi and closes itself at 100; the user bank
// dialog sends the chosen bank and says so.
TEST_F(TransferDialogs, TransmitTheMultiAndAUserBank)
{
    instrument.fillPattern(25);
    {
        SCOPED_TRACE("TransmittingDialog");
        ASSERT_NE(editorMulti(), instrumentMulti());
        auto *dialog = new Wired<TransmittingDialog>(api);
        QList<int> shown;
        QObject::connect(dialog->TransmitProgressBar, &QProgressBar::valueChanged, [&](int v) { shown.append(v); });
        int refused = -1;
        Driver driver([&] {
            if (modal<TransmittingDialog>() != dialog || refused >= 0)
                return false;
            dialog->close();
            refused = dialog->isVisible() ? 1 : 0;
            return false;
        });
        dialog->execute();
        EXPECT_FALSE(driver.timedOut);
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.last(), 100);
        EXPECT_NE(refused, 0) << "the close box is refused before 100 %";
        ASSERT_TRUE(link->waitUntilIdle(5000));
        EXPECT_EQ(instrumentMulti(), editorMulti());
    }
    {
        SCOPED_TRACE("TransmitDialog");
        scrambleBank(1, 9);
        ASSERT_FALSE(bankMatches(1));
        auto *dialog = new Wired<TransmitDialog>(api);
        bool started = false;
        QList<int> shown;
        QObject::connect(dialog->TransmitProgressBar, &QProgressBar::valueChanged, [&](int v) { shown.append(v); });
        Driver driver([&] {
            if (modal<TransmitDialog>() != dialog)
                return false;
            if (!started) {
                EXPECT_GE(dialog->TransmitTypeComboBox->count(), 2);
                EXPECT_LE(dialog->TransmitTypeComboBox->count(), 20);
                dialog->TransmitTypeComboBox->setCurrentIndex(1);
                dialog->StartButton->click();
                started = true;
                EXPECT_EQ(dialog->GroupBox->title(), QStringLiteral("Transmitting..."));
                EXPECT_FALSE(dialog->CloseButton->isEnabled());
                return false;
            }
            if (dialog->GroupBox->title() != QStringLiteral("Transmit completed successfully"))
                return false;
            dialog->CloseButton->click();
            return true;
        });
        dialog->execute();
        EXPECT_FALSE(driver.timedOut);
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.last(), 100);
        ASSERT_TRUE(link->waitUntilIdle(5000));
        EXPECT_TRUE(bankMatches(1));
    }
}

// The first-start prompt appears only while the preset voices were never
// received (preference 518 is 0, or not set).
TEST_F(TransferDialogs, PresetPromptShowsOnlyWhilePreference518IsZero)
{
    const struct
    {
        const char *name;
        QVariant value;
        bool shows;
    } cases[] = {
        {"not set", QVariant(), true},
        {"0", QVariant(0), true},
        {"1", QVariant(1), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.value.isValid())
            prefs.setProperty(518, c.value);
        else
            prefs.remove(518);
        auto *dialog = new Wired<PresetReceiveDialog>(api);
        QPointer<PresetReceiveDialog> alive(dialog);
        bool shown = false;
        Driver driver([&] {
            if (modal<PresetReceiveDialog>() != dialog)
                return false;
            shown = true;
            EXPECT_FALSE(dialog->Status->isVisibleTo(dialog));
            EXPECT_FALSE(dialog->StopButton->isVisibleTo(dialog));
            dialog->CloseButton->click();
            return true;
        });
        dialog->execute();
        EXPECT_FALSE(driver.timedOut);
        EXPECT_EQ(shown, c.shows);
        flushDeletes();
        EXPECT_TRUE(alive.isNull());
    }
}

// The component's teardown rejects the running modal dialog again and again
// until none is left. The transfer dialogs refuse a user's close while they
// receive; for the teardown they stop the transfer and end.
TEST_F(TransferDialogs, EditorClosingEndsAReceiveThatRuns)
{
    silence();
    enum Kind { Receive, Receiving, Transmit };
    for (const Kind kind : {Receive, Receiving, Transmit}) {
        SCOPED_TRACE(int(kind));
        QDialog *dialog = nullptr;
        if (kind == Receive)
            dialog = new Wired<ReceiveDialog>(api);
        else if (kind == Receiving)
            dialog = new Wired<ReceivingDialog>(api);
        else
            dialog = new Wired<TransmitDialog>(api);
        TModalDialogObserver_KELVA observer(nullptr);
        int rounds = 0;
        bool tearingDown = false;
        Driver driver([&] {
            if (!tearingDown) {
                if (QApplication::activeModalWidget() != dialog)
                    return false;
                if (auto *d = qobject_cast<ReceiveDialog *>(dialog))
                    d->StartButton->click();
                if (auto *d = qobject_cast<TransmitDialog *>(dialog))
                    d->StartButton->click();
                tearingDown = true;
                return false;
            }
            // What the component's teardown does every 10 ms.
            if (!observer.moreProcessingNeeded())
                return true;
            ++rounds;
            observer.cancelAllDialogs();
            return false;
        });
        if (kind == Receive)
            static_cast<ReceiveDialog *>(dialog)->execute();
        else if (kind == Receiving)
            static_cast<ReceivingDialog *>(dialog)->execute();
        else
            static_cast<TransmitDialog *>(dialog)->execute();
        EXPECT_FALSE(driver.timedOut) << "the teardown never finished";
        EXPECT_GE(rounds, 1);
        if (kind == Transmit)
            EXPECT_EQ(session->identityState(), 0) << "the send was stopped";
        else
            EXPECT_EQ(session->requestState(), 0) << "the request was stopped";
        flushDeletes();
    }
}

// How a transfer window's transfer ends, in the table below.
enum class Way { Complete, Error, Stopped, Superseded, RecallCancelled, PortLost, Escape, CloseBox, PortChanged };
enum class Window { Receive, Receiving, Preset, Transmit, Transmitting };

const char *wayName(Way way)
{
    static const char *const names[] = {"complete",         "error",     "stopped by the service", "superseded",
                                        "recall cancelled", "port lost", "Escape",                 "close box",
                                        "port changed"};
    return names[int(way)];
}

const char *windowName(Window window)
{
    static const char *const names[] = {"ReceiveDialog", "ReceivingDialog", "PresetReceiveDialog", "TransmitDialog",
                                        "TransmittingDialog"};
    return names[int(window)];
}

// Notes when a transfer window leaves its running state: it hides, or its
// Close button, disabled while the transfer runs, comes back.
class WindowEndWatch : public QObject
{
public:
    WindowEndWatch(QDialog *dialog, const QElapsedTimer &clock) : m_dialog(dialog), m_clock(clock)
    {
        m_close = dialog->findChild<QPushButton *>(QStringLiteral("CloseButton"));
        dialog->installEventFilter(this);
        if (m_close)
            m_close->installEventFilter(this);
    }
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (object == m_close && event->type() == QEvent::EnabledChange) {
            if (!m_close->isEnabled())
                m_running = true;
            else if (m_running)
                note();
        } else if (object == m_dialog && event->type() == QEvent::Hide) {
            note();
        }
        return false;
    }
    qint64 endedMs = -1;

private:
    void note()
    {
        if (endedMs < 0)
            endedMs = m_clock.elapsed();
    }
    QDialog *m_dialog;
    QPushButton *m_close = nullptr;
    const QElapsedTimer &m_clock;
    bool m_running = false;
};

// No transfer window outlives its transfer: whatever ends the transfer ends
// the window's running state (a progress window closes) within a second,
// the window says why when the transfer did not complete, and nothing of
// the transfer is sent after it ended. The close box is refused while the
// transfer runs; Escape stops it. "Superseded": a host's recall of the
// window's own memory map takes the map over; "recall cancelled": a recall of
// the other map runs alongside and is cancelled, which leaves the window's
// transfer running, and the window's own stop then ends it; "port lost": the port refuses every message from
// then on (a receive's is its request asked again, once the special one went
// unanswered). Each case acts while the transfer surely runs: a receive asks
// a silent instrument, and a send is acted on from inside its own progress
// report, with the window up.
// Not in the table: an error of a send (the transmit side has no error
// report; a message the port refuses is the lost port's case).
TEST_F(TransferDialogs, EveryWindowEndsWithItsTransfer)
{
    ZantorIMemAPIQObject::Timing timing = ZantorIMemAPIQObject::timing();
    timing.identityTimeoutMs = 1; // the bank send does not wait for a silent instrument
    // The instrument knows no special request for the preset voices: the
    // plain one follows soon, and a receive stopped or taken over from
    // elsewhere must not ask again.
    timing.specialRequestTimeoutMs = 50;
    ZantorIMemAPIQObject::setTiming(timing);
    RecallLogic::Timing recallTiming;
    recallTiming.watchdogMs = 600000; // a recall runs until the case cancels it
    recallTiming.specialRequestTimeoutMs = 600000;
    RecallLogic::setTiming(recallTiming);
    const struct
    {
        Window window;
        bool voiceMap; // else the multi map
        bool sends;
    } windows[] = {
        {Window::Receive, true, false},   {Window::Receiving, false, false}, {Window::Preset, true, false},
        {Window::Transmit, true, true},   {Window::Transmitting, false, true},
    };
    constexpr unsigned kMultiFeature = 1u, kUserBankFeature = 2u;
    const Way ways[] = {Way::Complete, Way::Error,  Way::Stopped,  Way::Superseded, Way::RecallCancelled,
                        Way::PortLost, Way::Escape, Way::CloseBox, Way::PortChanged};
    int cases = 0;
    for (const auto &w : windows) {
        for (const Way way : ways) {
            if (w.sends && way == Way::Error)
                continue;
            ++cases;
            SCOPED_TRACE(std::string(windowName(w.window)) + ", " + wayName(way));
            VirtualInstrument::Faults faults;
            faults.silent = way != Way::Complete && way != Way::Error && way != Way::CloseBox;
            faults.corruptChecksum = way == Way::Error;
            instrument.setFaults(faults);
            link->losePortAfter(-1);
            prefs.setProperty(518, 0);
            session->stopBulkRequest();
            flushDeletes();
            CPrmCtrl *map = w.voiceMap ? root->voiceMap() : root->multiMap();

            bool recallStarted = false;
            if (way == Way::RecallCancelled) {
                // A recall of the other map runs before the window's transfer starts.
                const int asked = count(Event::SpecialRequest);
                ASSERT_EQ(api->MAPI_totalRecall(nullptr, false, w.voiceMap ? kMultiFeature : kUserBankFeature, nullptr,
                                                nullptr),
                          KResult::Ok);
                recallStarted = true;
                ASSERT_TRUE(ServiceFixture::processEventsUntil(
                    [&] { return count(Event::SpecialRequest) > asked; }));
            }

            QElapsedTimer clock;
            clock.start();
            // The end of the window's transfer, as its engine tells it.
            std::mutex endLock;
            qint64 endMs = -1;
            int endHow = -1;
            int sentAtEnd = -1;
            const QMetaObject::Connection endHeard = QObject::connect(
                map->GetBulk(), &CBulk::bulkTransferEnded, map->GetBulk(),
                [&](int how) {
                    const int sent = int(instrument.received().size());
                    std::lock_guard<std::mutex> g(endLock);
                    if (endMs < 0) {
                        endMs = clock.elapsed();
                        endHow = how;
                        sentAtEnd = sent;
                    }
                },
                Qt::DirectConnection);

            Answers answers;
            QDialog *dialog = nullptr;
            switch (w.window) {
            case Window::Receive:
                dialog = new Wired<ReceiveDialog>(api);
                break;
            case Window::Receiving:
                dialog = new Wired<ReceivingDialog>(api);
                break;
            case Window::Preset:
                dialog = new Wired<PresetReceiveDialog>(api);
                break;
            case Window::Transmit:
                dialog = new Wired<TransmitDialog>(api);
                break;
            case Window::Transmitting:
                dialog = new Wired<TransmittingDialog>(api);
                break;
            }
            QPointer<QDialog> alive(dialog);
            WindowEndWatch watch(dialog, clock);
            RecordingPort otherPort;
            bool acted = false;
            int closeRefused = -1;
            const auto act = [&] {
                acted = true;
                switch (way) {
                case Way::Stopped:
                    session->stopBulkRequest();
                    break;
                case Way::Superseded:
                    // A recall of the window's own map, started as a host's
                    // call on the GUI thread starts it: its request follows
                    // from the event loop.
                    ASSERT_EQ(api->MAPI_totalRecall(nullptr, false, w.voiceMap ? kUserBankFeature : kMultiFeature,
                                                    nullptr, nullptr),
                              KResult::Ok);
                    recallStarted = true;
                    break;
                case Way::RecallCancelled: {
                    api->MAPI_cancelRecall();
                    {
                        // The recall's cancel is the recall's own.
                        std::lock_guard<std::mutex> g(endLock);
                        EXPECT_LT(endMs, 0) << "the recall's cancel ended the window's transfer";
                    }
                    // The window's own Stop ends it.
                    session->stopBulkRequest();
                    break;
                }
                case Way::PortLost:
                    link->losePortAfter(0);
                    break;
                case Way::PortChanged:
                    api->MAPI_associate(&otherPort, &prefs, 0, &services);
                    break;
                case Way::Escape:
                    QTest::keyClick(dialog, Qt::Key_Escape);
                    break;
                case Way::CloseBox:
                    dialog->close();
                    closeRefused = dialog->isVisible() ? 1 : 0;
                    break;
                case Way::Complete:
                case Way::Error:
                    break;
                }
            };
            const bool quiet = way == Way::Complete || way == Way::Error;
            // A send is acted on from inside one of its reports, with the
            // window up and sending.
            QMetaObject::Connection hook;
            if (w.sends && !quiet) {
                hook = QObject::connect(
                    session, &ZantorIMemAPIQObject::bulkProgressChanged, dialog,
                    [&](int percent) {
                        auto *close = dialog->findChild<QPushButton *>(QStringLiteral("CloseButton"));
                        if (acted || percent <= 0 || percent >= 100 || QApplication::activeModalWidget() != dialog
                            || (close && close->isEnabled()))
                            return;
                        act();
                    },
                    Qt::DirectConnection);
            }
            bool started = false;
            Driver driver(
                [&] {
                    if (QApplication::activeModalWidget() != dialog)
                        return false;
                    if (!started) {
                        started = true;
                        if (auto *start = dialog->findChild<QPushButton *>(QStringLiteral("StartButton"))) {
                            if (auto *box = dialog->findChild<QComboBox *>())
                                box->setCurrentIndex(1);
                            start->click();
                        }
                        // A receive runs from here until the test or the
                        // instrument ends it.
                        if (!w.sends && !quiet)
                            act();
                        return false;
                    }
                    if (watch.endedMs < 0)
                        return false;
                    // The Start and Stop dialogs stay open once idle.
                    dialog->close();
                    return true;
                },
                20000);
            if (w.window == Window::Transmitting)
                static_cast<TransmittingDialog *>(dialog)->execute();
            else
                QMetaObject::invokeMethod(dialog, "execute");
            QObject::disconnect(hook);
            EXPECT_FALSE(driver.timedOut) << "the window outlived its transfer";
            EXPECT_EQ(acted, !quiet);

            // What the window showed, and when it ended.
            QString shown;
            if (!answers.boxes.isEmpty())
                shown = answers.boxes.last().text;
            if (alive) {
                if (auto *d = qobject_cast<ReceiveDialog *>(dialog))
                    shown = d->GroupBox->title();
                if (auto *d = qobject_cast<TransmitDialog *>(dialog))
                    shown = d->GroupBox->title();
                if (auto *d = qobject_cast<PresetReceiveDialog *>(dialog))
                    shown = d->Status->isVisibleTo(d) ? d->Status->text() : QString();
            }
            // Whatever a pacing step would still send goes now.
            session->bulkTimer();
            session->bulkTimer();
            ASSERT_TRUE(link->waitUntilIdle(5000));
            if (recallStarted)
                api->MAPI_cancelRecall();
            QObject::disconnect(endHeard); // told once, unless the case failed
            qint64 ended = -1;
            int how = -1;
            int sentBefore = -1;
            {
                std::lock_guard<std::mutex> g(endLock);
                ended = endMs;
                how = endHow;
                sentBefore = sentAtEnd;
            }
            EXPECT_GE(ended, 0) << "the engine never told the transfer's end";
            EXPECT_GE(watch.endedMs, 0) << "the window never ended";
            // A window's own stop leaves the running state and then stops,
            // in one call; any other end comes first.
            if (ended >= 0 && watch.endedMs >= 0) {
                EXPECT_LT(std::abs(watch.endedMs - ended), 1000)
                    << "the window ended " << watch.endedMs - ended << " ms after its transfer";
            }

            const QList<VirtualInstrument::Received> received = instrument.received();
            int sentAfter = 0;
            for (int i = sentBefore < 0 ? int(received.size()) : sentBefore; i < received.size(); ++i) {
                const Event e = received.at(i).event;
                const bool request = e == Event::SpecialRequest || e == Event::BulkRequest
                    || e == Event::SpecialRequestIgnored || e == Event::UnknownRequest;
                // The transfer that took over asks for its own dumps.
                if (!(way == Way::Superseded && request))
                    ++sentAfter;
            }

            const QString completed = w.window == Window::Receive    ? QStringLiteral("Receive completed successfully")
                                      : w.window == Window::Transmit ? QStringLiteral("Transmit completed successfully")
                                                                     : QString();
            switch (way) {
            case Way::Complete:
            case Way::CloseBox:
                EXPECT_EQ(how, int(BulkTransferEnd::Completed));
                EXPECT_EQ(shown, completed);
                break;
            case Way::Error:
                EXPECT_EQ(shown, QStringLiteral("Bulk Data Checksum Error!"));
                break;
            case Way::Stopped:
            case Way::RecallCancelled:
                EXPECT_EQ(how, int(BulkTransferEnd::Stopped));
                EXPECT_EQ(shown, QStringLiteral("Bulk Data Transfer Stopped!"));
                EXPECT_EQ(sentAfter, 0) << "sent after the stop";
                break;
            case Way::Superseded:
                EXPECT_EQ(how, int(BulkTransferEnd::Superseded));
                EXPECT_EQ(shown, QStringLiteral("Stopped by Another Transfer!"));
                EXPECT_EQ(sentAfter, 0) << "the superseded transfer went on";
                break;
            case Way::PortLost:
                EXPECT_EQ(how, int(BulkTransferEnd::PortLost));
                EXPECT_EQ(shown, QStringLiteral("Could Not Send to the MIDI Port!"));
                EXPECT_EQ(link->refusedWrites(), 1) << "sent after the port refused";
                break;
            case Way::PortChanged:
                EXPECT_EQ(how, int(BulkTransferEnd::PortChanged));
                EXPECT_EQ(shown, QStringLiteral("Stopped by a Change of the MIDI Port!"));
                EXPECT_EQ(sentAfter, 0) << "sent to the old port after the change";
                EXPECT_TRUE(otherPort.messages().isEmpty()) << "sent to the new port";
                api->MAPI_associate(link->port(), &prefs, 0, &services);
                break;
            case Way::Escape:
                EXPECT_EQ(how, int(BulkTransferEnd::Stopped));
                EXPECT_TRUE(answers.boxes.isEmpty()) << "the user stopped it: nothing to tell";
                EXPECT_EQ(sentAfter, 0) << "sent after the stop";
                EXPECT_TRUE(alive.isNull() || !dialog->isVisible()) << "Escape closes the window";
                break;
            }
            if (way == Way::CloseBox) {
                EXPECT_EQ(closeRefused, 1) << "the close box is refused while the transfer runs";
            }
            flushDeletes();
            EXPECT_TRUE(alive.isNull());
            instrument.setFaults(VirtualInstrument::Faults());
            link->losePortAfter(-1);
        }
    }
    EXPECT_EQ(cases, 43);
}

// The first-start offer stays idle while a transfer it did not start runs
// (the toolbar's or the remote surface's): its bar stays, its wait for the
// next report never starts, so it never stops that transfer.
TEST_F(TransferDialogs, PresetOfferIgnoresATransferItDidNotStart)
{
    instrument.fillPattern(26);
    BulkRig::useKnownBanks(instrument);
    ASSERT_NE(editorMulti(), instrumentMulti());
    TransferTimes::Values quick;
    quick.presetNextMs = 1;
    TransferTimes::set(quick);
    prefs.setProperty(518, 0);
    auto *dialog = new Wired<PresetReceiveDialog>(api);
    QList<int> shown;
    QObject::connect(dialog->ReceiveProgressBar, &QProgressBar::valueChanged, [&](int v) { shown.append(v); });
    QSignalSpy stops(dialog, SIGNAL(stopBulkTransfer()));
    // The session reports on the bulk engine's thread.
    std::atomic<int> reported{-1};
    QObject::connect(
        session, &ZantorIMemAPIQObject::bulkProgressChanged, session, [&](int p) { reported = p; },
        Qt::DirectConnection);
    bool requested = false;
    Driver driver([&] {
        if (modal<PresetReceiveDialog>() != dialog)
            return false;
        if (!requested) {
            session->requestMultiBulk();
            requested = true;
            return false;
        }
        if (reported.load() != 100)
            return false;
        ServiceFixture::settle(50); // the offer's copy of each report arrives
        EXPECT_FALSE(dialog->Status->isVisibleTo(dialog));
        EXPECT_TRUE(dialog->StartButton->isVisibleTo(dialog));
        dialog->CloseButton->click();
        return true;
    });
    dialog->execute();
    EXPECT_FALSE(driver.timedOut) << "the other transfer was stopped";
    EXPECT_TRUE(shown.isEmpty()) << "the bar moved to " << shown.last();
    EXPECT_EQ(stops.count(), 0);
    EXPECT_EQ(editorMulti(), instrumentMulti());
}

// A report that comes while the multi window starts is its own: a receive
// that fails at once ends it before it shows.
TEST_F(TransferDialogs, ReceivingDialogEndedWhileStartingNeverShows)
{
    silence();
    Answers answers;
    auto *dialog = new Wired<ReceivingDialog>(api);
    // A receive that fails as it starts.
    QObject::connect(dialog, &ReceivingDialog::startBulkTransfer, dialog, [dialog] { dialog->getBulkRcvError(1); });
    bool shown = false;
    Driver driver(
        [&] {
            shown = shown || modal<ReceivingDialog>() == dialog;
            return false;
        },
        3000);
    dialog->execute();
    EXPECT_FALSE(shown);
    EXPECT_FALSE(driver.timedOut);
    ASSERT_EQ(answers.boxes.size(), 1);
    EXPECT_EQ(answers.boxes.first().text, QStringLiteral("Bulk Data Checksum Error!"));
    // The report here came before the session's own start ran.
    session->stopBulkRequest();
}

// The receive dialog's buttons, without a service: the last entry receives
// the preset voices; Stop before any data stops the request, after data it
// gives the receive up; error code 0 changes nothing; closing once idle
// refreshes the remote surface.
TEST(ReceiveDialogAlone, StartStopAndCloseSignals)
{
    Wired<ReceiveDialog> d(nullptr);
    d.ReceiveTypeComboBox->addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("Preset Voices")});
    QSignalSpy bulk(&d, SIGNAL(startBulkTransfer(int)));
    QSignalSpy preset(&d, SIGNAL(startPresetTransfer()));
    QSignalSpy request(&d, SIGNAL(timeoutBulkReceive()));
    QSignalSpy cancel(&d, SIGNAL(stopBulkTransfer()));
    QSignalSpy update(&d, SIGNAL(updateBulk()));

    d.ReceiveTypeComboBox->setCurrentIndex(2);
    d.StartTransfer();
    EXPECT_EQ(preset.size(), 1);
    EXPECT_TRUE(bulk.isEmpty());
    d.stopTransfer();
    EXPECT_EQ(request.size(), 1) << "nothing arrived yet: the request is stopped";
    EXPECT_TRUE(cancel.isEmpty());

    d.ReceiveTypeComboBox->setCurrentIndex(1);
    d.StartTransfer();
    ASSERT_EQ(bulk.size(), 1);
    EXPECT_EQ(bulk.first().at(0).toInt(), 1);
    d.setProgress(30);
    const QString title = d.GroupBox->title();
    d.getBulkRcvError(0);
    EXPECT_EQ(d.GroupBox->title(), title);
    EXPECT_FALSE(d.CloseButton->isEnabled());
    d.show();
    d.close();
    EXPECT_TRUE(d.isVisible()) << "no closing while it receives";
    EXPECT_TRUE(update.isEmpty());
    d.stopTransfer();
    EXPECT_EQ(cancel.size(), 1) << "data arrived: the receive is given up";
    EXPECT_EQ(d.ReceiveProgressBar->value(), 0);
    d.close();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(update.size(), 1);
}

} // namespace
