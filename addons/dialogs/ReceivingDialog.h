// The multi receive window (editor 4): starts receiving when shown and closes
// itself when the multi is in, after an error or when the instrument stays
// silent. The user cannot close it while it receives.
#pragma once

#include <QDialog>
#include <QMutex>

class IMemAPI;
class QCloseEvent;
class QGroupBox;
class QProgressBar;
class QTimer;

class ReceivingDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ReceivingDialog(QWidget *parent = nullptr, const char *name = nullptr, bool modal = false,
                             Qt::WindowFlags f = {});
    ~ReceivingDialog() override;

    QGroupBox *groupBox6 = nullptr;
    QProgressBar *ReceiveProgressBar = nullptr;

    virtual IMemAPI *memapi() const { return nullptr; }

public slots:
    // GUI thread. The editor is closing: stop the transfer and end the dialog,
    // whatever it is doing.
    void abortForTeardown();
    virtual int execute();
    virtual void setProgress(int percent);
    virtual void getBulkRcvError(int code);
    virtual void timeout();
    virtual void languageChange();
    void reject() override;

signals:
    void startBulkTransfer();
    void stopBulkTransfer();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void finish();
    void connectSession(IMemAPI *mem, bool connect);

    QTimer *m_timer = nullptr;
    bool m_done = true;
    bool m_progressPending = false; // guarded by m_mutex
    QMutex m_mutex;
};
