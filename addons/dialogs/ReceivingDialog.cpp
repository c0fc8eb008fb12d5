#include "addons/dialogs/ReceivingDialog.h"

#include "addons/dialogs/DialogSupport.h"
#include "addons/dialogs/TransferSupport_p.h"
#include "addons/dialogs/TransferTimes.h"

#include "interfaces/IMemAPI.h"
#include "utilities/Utilities.h"

#include <QApplication>
#include <QGroupBox>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

ReceivingDialog::ReceivingDialog(QWidget *parent, const char *name, bool modal, Qt::WindowFlags f)
    : ReceiveDialogBase(parent, name, modal, f)
{
    setAcceptDrops(false);
    resize(332, 108);
    setMinimumSize(332, 108);

    groupBox6 = TransferSupport::placeGroup(this, "groupBox6", QRect(10, 10, 311, 81));
    ReceiveProgressBar = TransferSupport::placeBar(groupBox6, "ReceiveProgressBar", QRect(10, 30, 290, 31));

    languageChange();
    DialogSupport::applyDialogLook(this);
}

ReceivingDialog::~ReceivingDialog() = default;

void ReceivingDialog::languageChange()
{
    setWindowTitle(QApplication::translate("ReceivingDialog", "Receiving Bulk Data"));
    groupBox6->setTitle(QApplication::translate("ReceivingDialog", "Receive"));
}

void ReceivingDialog::connectSession(IMemAPI *mem, bool on)
{
    mem->MAPI_slotSignal("1requestMultiBulk()", this, "2startBulkTransfer()", on);
    mem->MAPI_signalSlot("2bulkProgressChanged(int)", this, "1setProgress(int)", on);
    mem->MAPI_signalSlot("2bulkRcvErrorOccurred(int)", this, "1getBulkRcvError(int)", on);
    mem->MAPI_signalSlot("2bulkTransferEnded(int)", this, "1transferEnded(int)", on);
    mem->MAPI_slotSignal("1stopBulkRequest()", this, "2stopBulkTransfer()", on);
}

int ReceivingDialog::run(IMemAPI *)
{
    QPointer<ReceivingDialog> alive(this);
    ReceiveProgressBar->setValue(0);
    // Receiving from here: a report that comes while starting is the
    // dialog's own, and may already end it.
    m_done = false;
    waitForReport(TransferTimes::current().firstReportMs);
    emit startBulkTransfer();
    if (alive && !m_done)
        return exec();
    return QDialog::Rejected;
}

void ReceivingDialog::finish()
{
    m_done = true;
    close();
}

void ReceivingDialog::received()
{
    // The full bar stays in sight for a moment before the window goes.
    QTimer::singleShot(TransferTimes::current().closeDelayMs, this, &ReceivingDialog::finish);
}

void ReceivingDialog::receiveFailed(const QString &text)
{
    // Done before the message: what comes while it is up (the end of the
    // receive this stopped, say) is no longer the dialog's.
    m_done = true;
    TransferSupport::informAndClose(this, text);
}

void ReceivingDialog::timeout()
{
    if (!NS_Utilities::mainThreadRunning())
        return;
    QPointer<ReceivingDialog> alive(this);
    m_done = true;
    TransferSupport::inform(this, TransferSupport::timeoutText());
    if (!alive)
        return;
    emit stopBulkTransfer();
    if (alive)
        finish();
}

void ReceivingDialog::abandonReceive()
{
    m_done = true;
    emit stopBulkTransfer();
}
