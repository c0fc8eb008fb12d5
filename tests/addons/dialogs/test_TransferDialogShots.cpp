// Each transfer, setup, voice list and store dialog as the user sees it,
// wired to the service and the virtual instrument and grabbed while it runs.
// The pictures go to test-shots/dialogs in the build tree for looking at;
// the test checks what a look would: the dark panel, not Qt's light default.
#include "DialogRig.h"

#include "SessionRig.h"

#include "addons/dialogs/PresetReceiveDialog.h"
#include "addons/dialogs/ReceiveDialog.h"
#include "addons/dialogs/ReceivingDialog.h"
#include "addons/dialogs/SetupDialog.h"
#include "addons/dialogs/StoreDialog.h"
#include "addons/dialogs/TransferTimes.h"
#include "addons/dialogs/TransmitDialog.h"
#include "addons/dialogs/TransmittingDialog.h"
#include "addons/dialogs/VoiceList.h"
#include "interfaces/BulkTransferEnd.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

using namespace DialogRig;

namespace {

// The progress window as the audition actions show it. It sends nothing
// here, so no 100 % closes it before its picture is taken (the multi
// transmit of execute() would run to its end meanwhile).
class StillTransmittingDialog : public Wired<TransmittingDialog>
{
public:
    using Wired<TransmittingDialog>::Wired;
    int execute() override
    {
        transmit();
        return 0;
    }
};

double darkShare(const QImage &image)
{
    qint64 dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 90)
                ++dark;
    return double(dark) / (double(image.width()) * image.height());
}

class TransferDialogShots : public SessionRig::ServiceWithInstrument
{
protected:
    void SetUp() override
    {
        ZantorIMemAPIQObject::Timing t;
        t.specialRequestTimeoutMs = 60000;
        t.identityTimeoutMs = 60000;
        ZantorIMemAPIQObject::setTiming(t);
        ServiceWithInstrument::SetUp();
        VirtualInstrument::Faults faults;
        faults.silent = true; // the dialogs stay in the state the shot wants
        instrument.setFaults(faults);
        // Nor do they give up on the silent instrument while a shot is taken,
        // however slowly it goes.
        TransferTimes::Values patient;
        patient.firstReportMs = patient.nextReportMs = patient.presetNextMs = 600000;
        TransferTimes::set(patient);
    }
    void TearDown() override
    {
        flushDeletes();
        ServiceWithInstrument::TearDown();
        ZantorIMemAPIQObject::setTiming(ZantorIMemAPIQObject::Timing());
        TransferTimes::reset();
    }

    static QString folder()
    {
        const QString dir = QStringLiteral(KELVA_BINARY_DIR "/test-shots/dialogs");
        QDir().mkpath(dir);
        return dir;
    }

    // Runs dialog; once shown, prepare() sets the state, the window is
    // grabbed and saved, and finish() ends it.
    template <class T>
    void shoot(T *dialog, const QString &name, const std::function<void(T *)> &prepare,
               const std::function<void(T *)> &finish)
    {
        SCOPED_TRACE(name.toStdString());
        QImage shot;
        int stage = 0;
        Driver driver(
            [&] {
                if (modal<T>() != dialog)
                    return false;
                if (stage == 0) {
                    prepare(dialog);
                    stage = 1;
                    return false; // let the changes paint
                }
                shot = dialog->grab().toImage();
                finish(dialog);
                return true;
            },
            60000);
        dialog->execute();
        EXPECT_FALSE(driver.timedOut);
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(QStringLiteral("%1/%2.png").arg(folder(), name)));
        EXPECT_GT(darkShare(shot), 0.5) << "the dialog keeps the dark panel";
        flushDeletes();
    }
};

TEST_F(TransferDialogShots, EveryDialog)
{
    shoot<ReceiveDialog>(
        new Wired<ReceiveDialog>(api), QStringLiteral("receive"),
        [](ReceiveDialog *d) {
            d->ReceiveTypeComboBox->setCurrentIndex(1);
            d->StartButton->click();
            d->ReceiveProgressBar->setValue(42);
        },
        [](ReceiveDialog *d) { d->abortForTeardown(); });
    shoot<ReceiveDialog>(
        new Wired<ReceiveDialog>(api), QStringLiteral("receive-timeout"),
        [](ReceiveDialog *d) {
            d->StartButton->click();
            d->timeout();
        },
        [](ReceiveDialog *d) { d->CloseButton->click(); });
    shoot<ReceivingDialog>(
        new Wired<ReceivingDialog>(api), QStringLiteral("receiving"),
        [](ReceivingDialog *d) { d->ReceiveProgressBar->setValue(63); },
        [](ReceivingDialog *d) { d->abortForTeardown(); });
    prefs.setProperty(518, 0);
    shoot<PresetReceiveDialog>(
        new Wired<PresetReceiveDialog>(api), QStringLiteral("preset-receive"), [](PresetReceiveDialog *) {},
        [](PresetReceiveDialog *d) { d->CloseButton->click(); });
    shoot<PresetReceiveDialog>(
        new Wired<PresetReceiveDialog>(api), QStringLiteral("preset-receive-error"),
        [](PresetReceiveDialog *d) {
            d->StartButton->click();
            d->getBulkRcvError(1);
        },
        [](PresetReceiveDialog *d) { d->CloseButton->click(); });
    shoot<TransmitDialog>(
        new Wired<TransmitDialog>(api), QStringLiteral("transmit"),
        [](TransmitDialog *d) {
            d->StartButton->click(); // waits for the silent instrument's identity
            d->setProgress(100);
        },
        [](TransmitDialog *d) { d->CloseButton->click(); });
    shoot<TransmitDialog>(
        new Wired<TransmitDialog>(api), QStringLiteral("transmit-taken-over"),
        [](TransmitDialog *d) {
            d->StartButton->click();
            d->transferEnded(int(BulkTransferEnd::Superseded));
        },
        [](TransmitDialog *d) { d->CloseButton->click(); });
    shoot<TransmittingDialog>(
        new StillTransmittingDialog(api), QStringLiteral("transmitting"),
        [](TransmittingDialog *d) { d->TransmitProgressBar->setValue(35); },
        [](TransmittingDialog *d) { d->abortForTeardown(); });
    PortDouble main, remote;
    main.maps[0].insert(QUuid::createUuidV5(QUuid(), QStringLiteral("a")), QStringLiteral("1;rx12-virtual In<[Inp]>"));
    main.maps[1].insert(QUuid::createUuidV5(QUuid(), QStringLiteral("b")), QStringLiteral("1;rx12-virtual Out<[Out]>"));
    main.current[0] = main.maps[0].firstKey();
    main.current[1] = main.maps[1].firstKey();
    remote.maps[0].insert(QUuid::createUuidV5(QUuid(), QStringLiteral("c")), QStringLiteral("1;Panel In"));
    api->MAPI_associate(&main, &prefs, 0, nullptr);
    api->MAPI_associate(&remote, &prefs, 1, nullptr);
    shoot<SetupDialog>(
        new Wired<SetupDialog>(api), QStringLiteral("setup"), [](SetupDialog *) {},
        [](SetupDialog *d) { d->CancelButton->click(); });
    api->MAPI_associate(nullptr, &prefs, 1, nullptr);
    api->MAPI_associate(link->port(), &prefs, 0, nullptr);
    auto *voices = new Wired<VoiceList>(api);
    voices->setChannel(2);
    shoot<VoiceList>(
        voices, QStringLiteral("voice-list"), [](VoiceList *d) { d->VoiceListBox->setCurrentRow(3); },
        [](VoiceList *d) { d->CancelButton->click(); });
    shoot<StoreDialog>(
        new Wired<StoreDialog>(api), QStringLiteral("store"), [](StoreDialog *) {},
        [](StoreDialog *d) { d->CancelButton->click(); });
}

} // namespace
