// What every transfer dialog (receive and transmit) does with a user's
// close: the close box and Escape are one request, refused while a transfer
// runs, so that no transfer goes on without its window. The dialog's own Stop,
// its own end or the editor's teardown (abortForTeardown) end it then.
#pragma once

#include <QDialog>

class QCloseEvent;

class TransferDialog : public QDialog
{
    Q_OBJECT
public:
    ~TransferDialog() override;

public slots:
    // GUI thread; ignored elsewhere. Escape: the same request as the close box.
    void reject() override;

protected:
    TransferDialog(QWidget *parent, const char *name, bool modal, Qt::WindowFlags f);

    // GUI thread. Refused while transferRunning(); otherwise the window goes
    // (the modal run ends rejected) and closing() is called.
    void closeEvent(QCloseEvent *event) override;

    // True while a transfer this dialog started runs.
    virtual bool transferRunning() const = 0;
    // The close was accepted.
    virtual void closing() {}
};
