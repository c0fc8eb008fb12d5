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
#include <functional>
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
            // The close box and Escape do nothing while it receives.
            dialog->close();
            dialog->reject();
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

// Escape and the close box are one request in every transfer dialog: refused
// while its transfer runs, so that no transfer goes on without its window.
TEST_F(TransferDialogs, EscapeAndTheCloseBoxWaitWhileATransferRuns)
{
    silence(); // nothing ends the transfers but the test
    prefs.setProperty(518, 0);
    const struct
    {
        const char *name;
        std::function<QDialog *()> make;
        const char *run;
        const char *start; // the button that starts it, or null
    } cases[] = {
        {"ReceiveDialog", [this] { return new Wired<ReceiveDialog>(api); }, "execute", "StartButton"},
        {"ReceivingDialog", [this] { return new Wired<ReceivingDialog>(api); }, "execute", nullptr},
        {"PresetReceiveDialog", [this] { return new Wired<PresetReceiveDialog>(api); }, "execute", "StartButton"},
        {"TransmitDialog", [this] { return new Wired<TransmitDialog>(api); }, "execute", "StartButton"},
        // The audition actions' window: sends nothing here, so no 100 % comes.
        {"TransmittingDialog", [this] { return new Wired<TransmittingDialog>(api); }, "transmit", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDialog *dialog = c.make();
        QPointer<QDialog> alive(dialog);
        bool escapeRefused = false;
        bool closeRefused = false;
        Driver driver([&] {
            if (QApplication::activeModalWidget() != dialog)
                return false;
            if (c.start)
                dialog->findChild<QPushButton *>(QLatin1String(c.start))->click();
            QTest::keyClick(dialog, Qt::Key_Escape);
            escapeRefused = dialog->isVisible();
            dialog->close();
            closeRefused = dialog->isVisible();
            // The editor's teardown still ends it.
            QMetaObject::invokeMethod(dialog, "abortForTeardown");
            return true;
        });
        QMetaObject::invokeMethod(dialog, c.run);
        EXPECT_FALSE(driver.timedOut);
        EXPECT_TRUE(escapeRefused);
        EXPECT_TRUE(closeRefused);
        flushDeletes();
        EXPECT_TRUE(alive.isNull());
    }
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
