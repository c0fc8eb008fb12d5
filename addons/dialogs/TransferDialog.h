// What every transfer dialog (receive and transmit) does when its transfer
// ends other than by the dialog's own end, and with the ways out of it. No
// window outlives its transfer, and no transfer goes on without its window:
// - the close box is refused while a transfer runs;
// - Escape stops the running transfer, as the dialog's Stop does, and then
//   closes the window;
// - the editor's teardown (abortForTeardown) stops it and ends the dialog;
// - a transfer that ends from elsewhere (stopped, or superseded by another
//   transfer on its memory map) or because its port refused a message ends
//   the dialog's running state, and the dialog says why, as it says why for
//   an error.
#pragma once

#include <QDialog>

class QCloseEvent;

class TransferDialog : public QDialog
{
    Q_OBJECT
public:
    ~TransferDialog() override;

public slots:
    // GUI thread; ignored elsewhere. The editor is closing: stop the transfer
    // and end the dialog, whatever it is doing.
    void abortForTeardown();
    // GUI thread; ignored elsewhere. Escape: a running transfer is stopped
    // first; then the same request as the close box.
    void reject() override;
    // Any thread (off the GUI thread it is queued). The session's transfer
    // ended how (a BulkTransferEnd). A complete one is taken from its 100 %;
    // any other end of the transfer this dialog runs ends the running state
    // with its reason.
    void transferEnded(int how);

protected:
    TransferDialog(QWidget *parent, const char *name, bool modal, Qt::WindowFlags f);

    // GUI thread. Refused while transferRunning(); otherwise the window goes
    // (the modal run ends rejected) and closing() is called.
    void closeEvent(QCloseEvent *event) override;

    // True while a transfer this dialog started runs.
    virtual bool transferRunning() const = 0;
    // GUI thread, while the transfer runs: stop it as the dialog's Stop does
    // and leave the running state.
    virtual void abandonTransfer() = 0;
    // GUI thread, while the transfer runs. It ended without completing: an
    // error (the dialog stopped it) or a stop or another transfer from
    // elsewhere. text says why, empty when that is unknown.
    virtual void transferFailed(const QString &text) = 0;
    // The close was accepted.
    virtual void closing() {}
};
