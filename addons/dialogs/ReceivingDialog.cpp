#include "addons/dialogs/ReceivingDialog.h"

#include "addons/dialogs/TransferSupport_p.h"
#include "addons/dialogs/TransferTimes.h"

#include "interfaces/IMemAPI.h"
#include "utilities/DialogSeam.h"
#include "utilities/Utilities.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

namespace {

// An information box with one default button.
void inform(QWidget *parent, const QString &text)
{
    NS_Utilities::MessageBoxRequest request;
    request.kind = NS_Utilities::MessageBoxRequest::Information;
    request.parent = parent;
    request.caption = TransferSupport::caption();
    request.text = text;
    request.buttons = QMessageBox::Ok;
    request.defaultButton = QMessageBox::Ok;
    NS_Utilities::showMessageBox(request);
}

} // namespace

ReceivingDialog::ReceivingDialog(QWidget *parent, const char *name, bool modal, Qt::WindowFlags f)
    : QDialog(parent, f)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setModal(modal);
    setAcceptDrops(false);
    resize(332, 108);
    setMinimumSize(332, 108);

    groupBox6 = TransferSupport::placeGroup(this, "groupBox6", QRect(10, 10, 311, 81));
    ReceiveProgressBar = TransferSupport::placeBar(groupBox6, "ReceiveProgressBar", QRect(10, 30, 290, 31));

    languageChange();
    TransferSupport::applyLook(this);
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
    mem->MAPI_slotSignal("1stopBulkRequest()", this, "2stopBulkTransfer()", on);
}

int ReceivingDialog::execute()
{
    QPointer<ReceivingDialog> alive(this);
    TransferSupport::fixSize(this);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &ReceivingDialog::timeout);
    TransferSupport::clearPending(m_mutex, m_progressPending);
    int result = QDialog::Rejected;
    if (IMemAPI *mem = memapi()) {
        connectSession(mem, true);
        ReceiveProgressBar->setValue(0);
        emit startBulkTransfer();
        m_timer->start(TransferTimes::current().firstReportMs);
        m_done = false;
        // A report that came while starting may already have ended it.
        if (alive && !m_done)
            result = exec();
        if (alive)
            connectSession(mem, false);
    }
    if (alive)
        deleteLater();
    return result;
}

void ReceivingDialog::finish()
{
    m_done = true;
    close();
}

void ReceivingDialog::setProgress(int percent)
{
    if (!NS_Utilities::mainThreadRunning()) {
        TransferSupport::postProgress(this, &TransferSupport::deliver<ReceivingDialog, &ReceivingDialog::setProgress>,
                                      percent, m_mutex, m_progressPending);
        return;
    }
    if (m_timer)
        m_timer->stop();
    ReceiveProgressBar->setValue(percent);
    if (percent > 99) {
        // The full bar stays in sight for a moment before the window goes.
        QTimer::singleShot(TransferTimes::current().closeDelayMs, this, &ReceivingDialog::finish);
    } else if (m_timer) {
        m_timer->start(TransferTimes::current().nextReportMs);
    }
    TransferSupport::clearPending(m_mutex, m_progressPending);
}

void ReceivingDialog::getBulkRcvError(int code)
{
    if (code == 0)
        return;
    if (!NS_Utilities::mainThreadRunning()) {
        TransferSupport::post(this, &TransferSupport::deliver<ReceivingDialog, &ReceivingDialog::getBulkRcvError>, code);
        return;
    }
    if (m_timer)
        m_timer->stop();
    emit stopBulkTransfer();
    QPointer<ReceivingDialog> alive(this);
    const QString text = TransferSupport::receiveErrorText(code);
    if (!text.isEmpty())
        inform(this, text);
    if (alive)
        finish();
}

void ReceivingDialog::timeout()
{
    if (!NS_Utilities::mainThreadRunning())
        return;
    QPointer<ReceivingDialog> alive(this);
    inform(this, TransferSupport::timeoutText());
    if (!alive)
        return;
    emit stopBulkTransfer();
    if (alive)
        finish();
}

void ReceivingDialog::closeEvent(QCloseEvent *event)
{
    if (m_done)
        event->accept();
    else
        event->ignore();
}

void ReceivingDialog::reject()
{
    if (NS_Utilities::mainThreadRunning())
        close();
}

void ReceivingDialog::abortForTeardown()
{
    if (!NS_Utilities::mainThreadRunning())
        return;
    if (m_timer)
        m_timer->stop();
    if (!m_done)
        emit stopBulkTransfer();
    m_done = true;
    done(QDialog::Rejected);
}
