/*
 * A small progress window that follows a bulk send to its end. runModal() wires the session to the
 * dialog, clears m_done, and starts the send, either by emitting startBulkTransfer for the multi
 * or through startTransmit(). It runs the modal loop only while the send may still report. m_done
 * marks the end: it is set at 100 %, on failure or when the send is abandoned, and closeEvent lets
 * the window go only once it is set. execute() and transmit() each run this once and delete the
 * dialog afterwards.
 */
#include "addons/dialogs/TransmittingDialog.h"

#include "addons/dialogs/DialogSupport.h"
#include "addons/dialogs/TransferSupport_p.h"

#include "interfaces/IMemAPI.h"
#include "interfaces/IZantorVoiceData.h"
#include "utilities/Utilities.h"

#include <QApplication>
#include <QPointer>
#include <QProgressBar>

namespace {

// Callback for post(): calls setProgress unless the target is gone or is not this dialog type.
void TransmittingDialog_setProgress_bridge(QObject *target, int value)
{
    if (auto *dialog = qobject_cast<TransmittingDialog *>(target))
        dialog->setProgress(value);
}

} // namespace

TransmittingDialog::TransmittingDialog(QWidget *parent, const char *name, bool modal, Qt::WindowFlags f)
    : TransferDialog(parent, name, modal, f)
{
    resize(340, 77);
    setMinimumSize(340, 77);
    TransmitProgressBar = new QProgressBar(this);
    TransmitProgressBar->setObjectName(QStringLiteral("TransmitProgressBar"));
    TransmitProgressBar->setGeometry(30, 30, 300, 31);
    TransmitProgressBar->setRange(0, 100);
    TransmitProgressBar->setValue(0);
    languageChange();
    DialogSupport::applyDialogLook(this);
}

TransmittingDialog::~TransmittingDialog() = default;

void TransmittingDialog::languageChange()
{
    setWindowTitle(QApplication::translate("TransmittingDialog", "Transmitting bulk data....."));
}

int TransmittingDialog::startTransmit()
{
    return 0;
}

void TransmittingDialog::runModal(IMemAPI *mem, bool withStart)
{
    QPointer<TransmittingDialog> alive(this);
    if (withStart)
        mem->MAPI_slotSignal("1sendMultiBulk()", this, "2startBulkTransfer()", true);
    mem->MAPI_signalSlot("2bulkProgressChanged(int)", this, "1setProgress(int)", true);
    mem->MAPI_signalSlot("2bulkTransferEnded(int)", this, "1transferEnded(int)", true);
    TransmitProgressBar->setValue(0);
    // Cleared before the start, so transferRunning() is true for reports that come during it.
    m_done = false;
    // started stays true for the multi; otherwise it is true only when startTransmit() returns 0.
    bool started = true;
    if (withStart)
        emit startBulkTransfer();
    else
        started = startTransmit() == 0;
    // Nothing was sent, so no 100 % will ever come: do not wait for it.
    if (alive && started && !m_done)
        exec();
    if (alive) {
        if (withStart)
            mem->MAPI_slotSignal("1sendMultiBulk()", this, "2startBulkTransfer()", false);
        mem->MAPI_signalSlot("2bulkProgressChanged(int)", this, "1setProgress(int)", false);
        mem->MAPI_signalSlot("2bulkTransferEnded(int)", this, "1transferEnded(int)", false);
    }
}

int TransmittingDialog::execute()
{
    QPointer<TransmittingDialog> alive(this);
    TransferSupport::fixSize(this);
    if (IMemAPI *mem = memapi())
        runModal(mem, true);
    if (alive)
        deleteLater();
    // Always 0, whether or not a send ran.
    return 0;
}

void TransmittingDialog::transmit()
{
    if (!NS_Utilities::mainThreadRunning())
        return;
    QPointer<TransmittingDialog> alive(this);
    TransferSupport::fixSize(this);
    if (IMemAPI *mem = memapi())
        runModal(mem, false);
    if (alive)
        deleteLater();
}

void TransmittingDialog::setProgress(int percent)
{
    if (!NS_Utilities::mainThreadRunning()) {
        TransferSupport::post(this, &TransmittingDialog_setProgress_bridge, percent);
        return;
    }
    TransmitProgressBar->setValue(percent);
    // m_done is set before close(), as closeEvent refuses while the send still counts as running.
    if (percent == 100) {
        m_done = true;
        close();
    }
}

void TransmittingDialog::abandonTransfer()
{
    // Marking the end first means a following close is no longer refused.
    m_done = true;
    if (IMemAPI *mem = memapi())
        if (auto *voices = dynamic_cast<IZantorVoiceData *>(mem->MAPI_qself()))
            voices->stopBulkRequest();
}

void TransmittingDialog::transferFailed(const QString &text)
{
    // Done before the message: nothing that comes while it is up is the
    // dialog's any more.
    m_done = true;
    TransferSupport::informAndClose(this, text);
}
