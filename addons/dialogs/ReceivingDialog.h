// The multi receive window (editor 4): starts receiving when shown and closes
// itself when the multi is in, after an error, when the instrument stays
// silent or when the receive ends from elsewhere. The close box waits while
// it receives; Escape stops the receive and closes it.
#pragma once

#include "addons/dialogs/ReceiveDialogBase.h"

class QGroupBox;
class QProgressBar;

class ReceivingDialog : public ReceiveDialogBase
{
    Q_OBJECT
public:
    explicit ReceivingDialog(QWidget *parent = nullptr, const char *name = nullptr, bool modal = false,
                             Qt::WindowFlags f = {});
    ~ReceivingDialog() override;

    QGroupBox *groupBox6 = nullptr;
    QProgressBar *ReceiveProgressBar = nullptr;

public slots:
    void timeout() override;
    virtual void languageChange();

signals:
    void startBulkTransfer();

protected:
    void connectSession(IMemAPI *mem, bool on) override;
    int run(IMemAPI *mem) override;
    QProgressBar *progressBar() const override { return ReceiveProgressBar; }
    void received() override;
    void receiveFailed(const QString &text) override;
    bool transferRunning() const override { return !m_done; }
    void abandonReceive() override;

private:
    void finish();

    bool m_done = true;
};
