#include "addons/dialogs/TransferDialog.h"

#include "addons/dialogs/TransferSupport_p.h"

#include "interfaces/BulkTransferEnd.h"
#include "utilities/Utilities.h"

#include <QCloseEvent>

TransferDialog::TransferDialog(QWidget *parent, const char *name, bool modal, Qt::WindowFlags f)
    : QDialog(parent, f)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setModal(modal);
}

TransferDialog::~TransferDialog() = default;

void TransferDialog::abortForTeardown()
{
    if (!NS_Utilities::mainThreadRunning())
        return;
    if (transferRunning())
        abandonTransfer();
    done(QDialog::Rejected);
}

void TransferDialog::reject()
{
    if (!NS_Utilities::mainThreadRunning())
        return;
    // QDialog's reject() would end the modal run and leave the transfer
    // going: Escape stops it first, and then asks as the close box does.
    if (transferRunning())
        abandonTransfer();
    close();
}

void TransferDialog::transferEnded(int how)
{
    if (!NS_Utilities::mainThreadRunning()) {
        TransferSupport::post(this, &TransferSupport::deliver<TransferDialog, &TransferDialog::transferEnded>, how);
        return;
    }
    // Completion is the 100 %'s to show (it may still be on its way); a
    // transfer this dialog does not run (any more) is not its own.
    if (BulkTransferEnd(how) == BulkTransferEnd::Completed || !transferRunning())
        return;
    transferFailed(bulkTransferEndText(how));
}

void TransferDialog::closeEvent(QCloseEvent *event)
{
    if (transferRunning()) {
        event->ignore();
        return;
    }
    // Accepting hides the dialog, which ends its modal run; QDialog's own
    // closeEvent would call reject() again.
    event->accept();
    closing();
}
