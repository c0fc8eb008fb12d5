/*
 * Builds the transmit form in code and runs it modally: execute() fills the send item list from
 * the session and wires the dialog to the session for the run only. Start emits startBulkTransfer
 * with the chosen item; progress comes back through setProgress, possibly from another thread. The
 * running state is not stored but read from the Close button, which StartTransfer disables and
 * setIdle enables. The dialog deletes itself when execute() ends.
 */
#include "addons/dialogs/TransmitDialog.h"

#include "addons/dialogs/DialogSupport.h"
#include "addons/dialogs/TransferSupport_p.h"

#include "interfaces/IMemAPI.h"
#include "interfaces/IZantorVoiceData.h"
#include "utilities/Utilities.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

namespace {
// Caps the send item list both in the combo box and in the loop that fills it.
constexpr int kMaxSendItems = 20;
}

TransmitDialog::TransmitDialog(QWidget *parent, const char *name, bool modal, Qt::WindowFlags f)
    : TransferDialog(parent, name, modal, f)
{
    resize(313, 214);
    setMinimumSize(313, 214);

    using namespace TransferSupport;
    CloseButton = place<QPushButton>(this, "CloseButton", QRect(190, 170, 101, 31));
    GroupBox = placeGroup(this, "GroupBox", QRect(10, 60, 281, 100));
    TransmitProgressBar = placeBar(GroupBox, "TransmitProgressBar", QRect(10, 20, 261, 31));
    TransmitProgressBar->setTextVisible(false);
    // Start and Stop share one place; only one of them is shown at a time.
    StartButton = place<QPushButton>(GroupBox, "StartButton", QRect(90, 60, 101, 31));
    StopButton = place<QPushButton>(GroupBox, "StopButton", QRect(90, 60, 101, 31));
    TransmitTypeComboBox = place<QComboBox>(this, "TransmitTypeComboBox", QRect(80, 20, 210, 20));
    TransmitTypeComboBox->setMaxVisibleItems(kMaxSendItems);
    TransmitTypeComboBox->setMaxCount(kMaxSendItems);
    TransmitTypeLabel = place<QLabel>(this, "TransmitTypeLabel", QRect(10, 10, 65, 41));

    languageChange();
    DialogSupport::applyDialogLook(this);

    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    connect(StartButton, &QPushButton::clicked, this, &TransmitDialog::StartTransfer);
    connect(StopButton, &QPushButton::clicked, this, &TransmitDialog::stopTransfer);
    setTabOrder(TransmitTypeComboBox, StopButton);
    setTabOrder(StopButton, StartButton);
    setTabOrder(StartButton, CloseButton);
}

TransmitDialog::~TransmitDialog() = default;

void TransmitDialog::languageChange()
{
    const char *context = "TransmitDialog";
    setWindowTitle(QApplication::translate(context, "Transmit"));
    setToolTip(QString());
    GroupBox->setTitle(QApplication::translate(context, "Transmit"));
    TransferSupport::translateButtons(context, StartButton, StopButton, CloseButton);
    TransmitTypeLabel->setText(QApplication::translate(context, "TransmitType"));
}

void TransmitDialog::connectSession(IMemAPI *mem, bool on)
{
    // The names use Qt's SIGNAL/SLOT string form: startBulkTransfer drives the session's
    // sendUserVoiceBulk and stopBulkTransfer its stopBulkRequest, while progress and end reports
    // come back; with on false the same links are removed.
    mem->MAPI_slotSignal("1sendUserVoiceBulk(int)", this, "2startBulkTransfer(int)", on);
    mem->MAPI_signalSlot("2bulkProgressChanged(int)", this, "1setProgress(int)", on);
    mem->MAPI_signalSlot("2bulkTransferEnded(int)", this, "1transferEnded(int)", on);
    mem->MAPI_slotSignal("1stopBulkRequest()", this, "2stopBulkTransfer()", on);
}

int TransmitDialog::execute()
{
    // exec() runs an event loop during which the dialog may be deleted; alive tells the code after
    // it whether the dialog can still be touched.
    QPointer<TransmitDialog> alive(this);
    TransferSupport::fixSize(this);
    IMemAPI *mem = memapi();
    int result = QDialog::Rejected;
    if (mem) {
        TransmitProgressBar->setTextVisible(true);
        connectSession(mem, true);
        TransmitTypeComboBox->clear();
        // Items are asked for n = 0, 1, ... until a text comes back empty or 20 are listed; for
        // example three texts and then an empty one give three items.
        for (int n = 0; TransmitTypeComboBox->count() < kMaxSendItems; ++n) {
            QString text;
            mem->MAPI_getDisplayStringForValue(0, 4, &text, nullptr, n, 0, 0, 0);
            if (text.isEmpty())
                break;
            TransmitTypeComboBox->addItem(text);
        }
        TransmitTypeComboBox->setCurrentIndex(0);
        StopButton->hide();
        result = exec();
        if (alive) {
            connectSession(mem, false);
        } else if (auto *voices = dynamic_cast<IZantorVoiceData *>(mem->MAPI_qself())) {
            // The window went while it may have been sending: the send
            // must not outlive it.
            voices->stopBulkRequest();
        }
    }
    // The dialog is used once: it deletes itself after its run, and the result is exec()'s, or
    // Rejected without a session.
    if (alive)
        deleteLater();
    return result;
}

void TransmitDialog::setIdle()
{
    TransmitTypeComboBox->setEnabled(true);
    CloseButton->setEnabled(true);
    StopButton->hide();
    StartButton->show();
}

void TransmitDialog::StartTransfer()
{
    if (!NS_Utilities::mainThreadRunning())
        return;
    TransmitProgressBar->setValue(0);
    // The wait cursor covers whatever the connected session slot does during the emit.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    emit startBulkTransfer(TransmitTypeComboBox->currentIndex());
    QApplication::restoreOverrideCursor();
    StartButton->hide();
    StopButton->show();
    // Disabling Close is what marks the send as running for transferRunning().
    CloseButton->setEnabled(false);
    TransmitTypeComboBox->setEnabled(false);
    GroupBox->setTitle(QApplication::translate("TransmitDialog", "Transmitting..."));
}

void TransmitDialog::stopTransfer()
{
    if (!NS_Utilities::mainThreadRunning())
        return;
    // Idle is set before the stop is emitted, so an end report caused by the stop finds no running
    // send and is not shown as a failure.
    GroupBox->setTitle(QApplication::translate("TransmitDialog", "Transmit"));
    setIdle();
    TransmitProgressBar->setValue(0);
    emit stopBulkTransfer();
}

void TransmitDialog::setProgress(int percent)
{
    if (!NS_Utilities::mainThreadRunning()) {
        TransferSupport::post(this, &TransferSupport::deliver<TransmitDialog, &TransmitDialog::setProgress>, percent);
        return;
    }
    // Reports while no send runs are dropped; at 100 setIdle re-enables Close, so reports after
    // completion are dropped too.
    if (!transferRunning())
        return;
    TransmitProgressBar->setValue(percent);
    if (percent == 100) {
        GroupBox->setTitle(QApplication::translate("TransmitDialog", "Transmit completed successfully"));
        setIdle();
    }
}

bool TransmitDialog::transferRunning() const
{
    return !CloseButton->isEnabled();
}

void TransmitDialog::transferFailed(const QString &text)
{
    // Empty text leaves the title as it was.
    if (!text.isEmpty())
        GroupBox->setTitle(text);
    setIdle();
}
