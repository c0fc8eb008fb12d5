// What the three receive dialogs (voice bank, multi, preset voices) share:
// running modally against the session, the report timer that notices a
// silent instrument, taking progress and errors from any thread, and
// stopping for Escape and the editor's teardown. Each dialog says how it
// shows the outcome.
#pragma once

#include "addons/dialogs/TransferDialog.h"

#include <QMutex>
#include <QString>

class IMemAPI;
class QProgressBar;
class QTimer;

class ReceiveDialogBase : public TransferDialog
{
    Q_OBJECT
public:
    ~ReceiveDialogBase() override;

    // The adapter answers the service; the form alone has none.
    virtual IMemAPI *memapi() const { return nullptr; }

public slots:
    // GUI thread. Connects to the session, runs modally, disconnects, then
    // schedules the deletion if still alive.
    virtual int execute();
    // Any thread: off the GUI thread the value is handed over without waiting
    // (intermediate values may be dropped, completion never is). The session
    // reports every transfer: one this dialog did not start is not its own.
    virtual void setProgress(int percent);
    // Any thread: off the GUI thread the code is queued. Code 0 is no error;
    // as with progress, only the dialog's own transfer counts.
    virtual void getBulkRcvError(int code);
    // GUI thread. The instrument stayed silent too long.
    virtual void timeout() = 0;

signals:
    void stopBulkTransfer();

protected:
    ReceiveDialogBase(QWidget *parent, const char *name, bool modal, Qt::WindowFlags f);

    // Connects (on) or disconnects the dialog and the session's reports.
    virtual void connectSession(IMemAPI *mem, bool on) = 0;
    // Connected to mem: starts as the dialog does and runs it modally; the
    // dialog's result. The dialog may be gone when it returns.
    virtual int run(IMemAPI *mem) = 0;

    virtual QProgressBar *progressBar() const = 0;
    // The longest wait for the next report once one came.
    virtual int nextReportMs() const;
    // GUI thread. The whole dump is in.
    virtual void received() = 0;
    // GUI thread. The receive ended without completing (an error, for which
    // stopBulkTransfer was emitted, or a stop or another transfer from
    // elsewhere); text says why, empty for an unknown code.
    virtual void receiveFailed(const QString &text) = 0;
    // GUI thread, while a receive runs: stop it as the dialog's Stop does
    // and leave the running state.
    virtual void abandonReceive() = 0;

    void abandonTransfer() final;
    void transferFailed(const QString &text) final;

    // (Re)starts the wait for the instrument's next report.
    void waitForReport(int ms);
    void stopWaiting();

private:
    QTimer *m_timer = nullptr;
    bool m_progressPending = false; // guarded by m_mutex
    QMutex m_mutex;
};
