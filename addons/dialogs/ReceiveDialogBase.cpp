/*
 * Runs a receive dialog once against the session and routes the session's reports into the
 * subclass hooks. execute builds the single-shot report timer, connects, runs the modal loop and
 * disconnects. setProgress and getBulkRcvError hop to the GUI thread and drop reports while
 * transferRunning is false. Otherwise they feed the timer and call received or receiveFailed.
 */
#include "addons/dialogs/ReceiveDialogBase.h"

#include "addons/dialogs/TransferSupport_p.h"
#include "addons/dialogs/TransferTimes.h"
#include "interfaces/BulkRcvFault.h"

#include "utilities/Utilities.h"

#include <QPointer>
#include <QProgressBar>
#include <QTimer>

ReceiveDialogBase::ReceiveDialogBase(QWidget *parent, const char *name, bool modal, Qt::WindowFlags f)
    : TransferDialog(parent, name, modal, f)
{
}

ReceiveDialogBase::~ReceiveDialogBase() = default;

int ReceiveDialogBase::execute()
{
    // run may delete the dialog, so every later use checks this guard.
    QPointer<ReceiveDialogBase> alive(this);
    TransferSupport::fixSize(this);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &ReceiveDialogBase::timeout);
    // Resets the pending flag before the session is connected and reports can arrive.
    TransferSupport::clearPending(m_mutex, m_progressPending);
    int result = QDialog::Rejected;
    if (IMemAPI *mem = memapi()) {
        connectSession(mem, true);
        result = run(mem);
        if (alive)
            connectSession(mem, false);
    }
    if (alive)
        deleteLater();
    return result;
}

int ReceiveDialogBase::nextReportMs() const
{
    return TransferTimes::current().nextReportMs;
}

void ReceiveDialogBase::waitForReport(int ms)
{
    if (m_timer)
        m_timer->start(ms);
}

void ReceiveDialogBase::stopWaiting()
{
    if (m_timer)
        m_timer->stop();
}

void ReceiveDialogBase::setProgress(int percent)
{
    if (!NS_Utilities::mainThreadRunning()) {
        TransferSupport::postProgress(
            this, &TransferSupport::deliver<ReceiveDialogBase, &ReceiveDialogBase::setProgress>, percent, m_mutex,
            m_progressPending);
        return;
    }
    if (!transferRunning()) {
        TransferSupport::clearPending(m_mutex, m_progressPending);
        return;
    }
    stopWaiting();
    progressBar()->setValue(percent);
    // Only above 99 does the receive complete: 100 calls received, while 40 restarts the wait with
    // nextReportMs.
    if (percent > 99)
        received();
    else
        waitForReport(nextReportMs());
    TransferSupport::clearPending(m_mutex, m_progressPending);
}

void ReceiveDialogBase::getBulkRcvError(int code)
{
    // This is checked before the thread hop, so code 0 is never queued.
    if (code == 0)
        return;
    if (!NS_Utilities::mainThreadRunning()) {
        TransferSupport::post(this, &TransferSupport::deliver<ReceiveDialogBase, &ReceiveDialogBase::getBulkRcvError>,
                              code);
        return;
    }
    if (!transferRunning())
        return;
    // The timer stops first, so a timeout cannot follow the error.
    stopWaiting();
    emit stopBulkTransfer();
    receiveFailed(bulkRcvFaultText(code));
}

void ReceiveDialogBase::abandonTransfer()
{
    // The timer stops before the subclass ends the receive, so no timeout fires afterward.
    stopWaiting();
    abandonReceive();
}

void ReceiveDialogBase::transferFailed(const QString &text)
{
    stopWaiting();
    receiveFailed(text);
}
