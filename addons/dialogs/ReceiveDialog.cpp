/*
 * Builds the receive dialog and runs one user voice or preset receive at a time through the
 * session. run fills the item list from the session's display strings and appends the preset entry
 * last, and Start picks the request by the selected row. The base class's progress, error and
 * timeout handling ends in received, receiveFailed or timeout. Close doubles as the running flag:
 * it is disabled on Start and re-enabled by setIdle on every ending.
 */
#include "addons/dialogs/ReceiveDialog.h"

#include "addons/dialogs/DialogSupport.h"
#include "addons/dialogs/TransferSupport_p.h"
#include "addons/dialogs/TransferTimes.h"

#include "interfaces/IMemAPI.h"
#include "utilities/Utilities.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

ReceiveDialog::ReceiveDialog(QWidget *parent, const char *name, bool modal, Qt::WindowFlags f)
    : ReceiveDialogBase(parent, name, modal, f)
{
    resize(313, 212);
    setMinimumSize(313, 212);

    using namespace TransferSupport;
    GroupBox = placeGroup(this, "GroupBox", QRect(10, 60, 281, 100));
    // Start and Stop occupy almost the same spot in the group; only one is shown at a time.
    StartButton = place<QPushButton>(GroupBox, "StartButton", QRect(90, 60, 101, 31));
    StopButton = place<QPushButton>(GroupBox, "StopButton", QRect(89, 60, 101, 31));
    ReceiveProgressBar = placeBar(GroupBox, "ReceiveProgressBar", QRect(10, 20, 261, 31));
    ReceiveProgressBar->setTextVisible(false);
    CloseButton = place<QPushButton>(this, "CloseButton", QRect(190, 170, 101, 31));
    ReceiveTypeComboBox = place<QComboBox>(this, "ReceiveTypeComboBox", QRect(80, 20, 210, 20));
    ReceiveTypeLabel = place<QLabel>(this, "ReceiveTypeLabel", QRect(10, 10, 70, 41));

    languageChange();
    DialogSupport::applyDialogLook(this);

    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    connect(StartButton, &QPushButton::clicked, this, &ReceiveDialog::StartTransfer);
    connect(StopButton, &QPushButton::clicked, this, &ReceiveDialog::stopTransfer);
    setTabOrder(ReceiveTypeComboBox, StopButton);
    setTabOrder(StopButton, StartButton);
    setTabOrder(StartButton, CloseButton);
}

ReceiveDialog::~ReceiveDialog() = default;

void ReceiveDialog::languageChange()
{
    const char *context = "ReceiveDialog";
    setWindowTitle(QApplication::translate(context, "Receive"));
    GroupBox->setTitle(QApplication::translate(context, "Receive"));
    TransferSupport::translateButtons(context, StartButton, StopButton, CloseButton);
    ReceiveTypeLabel->setText(QApplication::translate(context, "ReceiveType"));
}

void ReceiveDialog::connectSession(IMemAPI *mem, bool on)
{
    // timeoutBulkReceive goes to the session's stopBulkRequest and stopBulkTransfer to
    // cancelBulkReceive: these are the two stops that stopTransfer chooses between.
    mem->MAPI_slotSignal("1requestUserVoiceBulk(int)", this, "2startBulkTransfer(int)", on);
    mem->MAPI_signalSlot("2bulkProgressChanged(int)", this, "1setProgress(int)", on);
    mem->MAPI_signalSlot("2bulkRcvErrorOccurred(int)", this, "1getBulkRcvError(int)", on);
    mem->MAPI_signalSlot("2bulkTransferEnded(int)", this, "1transferEnded(int)", on);
    mem->MAPI_slotSignal("1cancelBulkReceive()", this, "2stopBulkTransfer()", on);
    mem->MAPI_slotSignal("1requestPresetVoiceBulk()", this, "2startPresetTransfer()", on);
    mem->MAPI_slotSignal("1stopBulkRequest()", this, "2timeoutBulkReceive()", on);
    mem->MAPI_slotSignal("1updateRemote()", this, "2updateBulk()", on);
}

int ReceiveDialog::run(IMemAPI *mem)
{
    // The constructor hides the bar text; from the first run on it is shown.
    ReceiveProgressBar->setTextVisible(true);
    ReceiveTypeComboBox->clear();
    // Asks for the display strings of values 0, 1, 2 and so on, and stops at the first empty one.
    // Three texts give rows 0 to 2, and the preset row becomes 3.
    for (int n = 0;; ++n) {
        QString text;
        mem->MAPI_getDisplayStringForValue(0, 3, &text, nullptr, n, 0, 0, 0);
        if (text.isEmpty())
            break;
        ReceiveTypeComboBox->addItem(text);
    }
    ReceiveTypeComboBox->addItem(QApplication::translate("ReceiveDialog", "Preset Voices"));
    ReceiveTypeComboBox->setCurrentIndex(0);
    StopButton->hide();
    return exec();
}

void ReceiveDialog::setIdle()
{
    ReceiveTypeComboBox->setEnabled(true);
    CloseButton->setEnabled(true);
    StopButton->hide();
    StartButton->show();
}

void ReceiveDialog::StartTransfer()
{
    if (!NS_Utilities::mainThreadRunning())
        return;
    StartButton->hide();
    StopButton->show();
    CloseButton->setEnabled(false);
    ReceiveTypeComboBox->setEnabled(false);
    // The title shows the state during the receive. received replaces it, and receiveFailed does
    // when it has a text.
    GroupBox->setTitle(QApplication::translate("ReceiveDialog", "Receiving..."));
    waitForReport(TransferTimes::current().firstReportMs);
    // With four rows the last index is 3, so row 3 emits startPresetTransfer and rows 0 to 2 emit
    // startBulkTransfer with the row as item.
    const int entry = ReceiveTypeComboBox->currentIndex();
    if (entry == ReceiveTypeComboBox->count() - 1)
        emit startPresetTransfer();
    else
        emit startBulkTransfer(entry);
}

void ReceiveDialog::stopTransfer()
{
    if (!NS_Utilities::mainThreadRunning())
        return;
    // Before any data the request is stopped; after it the receive is given up.
    if (ReceiveProgressBar->value() <= 0)
        emit timeoutBulkReceive();
    else
        emit stopBulkTransfer();
    // The timer is stopped and the bar reset only after the choice above, because that choice
    // reads the bar's value.
    stopWaiting();
    ReceiveProgressBar->setValue(0);
    setIdle();
}

void ReceiveDialog::received()
{
    GroupBox->setTitle(QApplication::translate("ReceiveDialog", "Receive completed successfully"));
    // The bar stays full; only the title and buttons change.
    setIdle();
}

void ReceiveDialog::receiveFailed(const QString &text)
{
    // An empty text, for an unknown error code, keeps the Receiving title.
    if (!text.isEmpty())
        GroupBox->setTitle(text);
    setIdle();
}

bool ReceiveDialog::transferRunning() const
{
    // Close is disabled exactly while a receive runs.
    return !CloseButton->isEnabled();
}

void ReceiveDialog::timeout()
{
    if (!NS_Utilities::mainThreadRunning())
        return;
    // Stops the request as Stop does before any data, but leaves the bar value as it stands.
    emit timeoutBulkReceive();
    GroupBox->setTitle(TransferSupport::timeoutText());
    setIdle();
}
