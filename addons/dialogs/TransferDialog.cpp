#include "addons/dialogs/TransferDialog.h"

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

void TransferDialog::reject()
{
    // QDialog's reject() would end the modal run whatever runs: ask as the
    // close box does instead.
    if (NS_Utilities::mainThreadRunning())
        close();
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
