// The multi transmit window (editor 7), also the progress window of the
// audition actions (editors 34 and 36), which send through startTransmit().
#pragma once

#include "addons/dialogs/TransferDialog.h"

class IMemAPI;
class QProgressBar;

class TransmittingDialog : public TransferDialog
{
    Q_OBJECT
public:
    explicit TransmittingDialog(QWidget *parent = nullptr, const char *name = nullptr, bool modal = false,
                                Qt::WindowFlags f = {});
    ~TransmittingDialog() override;

    QProgressBar *TransmitProgressBar = nullptr;

    virtual IMemAPI *memapi() const { return nullptr; }

public slots:
    // Sends the multi.
    virtual int execute();
    // GUI thread. Shows the progress of what startTransmit() sends.
    void transmit();
    // Sends nothing here; the audition actions send their data. A result
    // other than 0 means nothing was sent, so no progress will come.
    virtual int startTransmit();
    virtual void setProgress(int percent);
    virtual void languageChange();

signals:
    void startBulkTransfer();

protected:
    // From the start until the send ends: at 100 %, or when it is stopped
    // (Escape, the teardown, or from elsewhere), superseded, or refused by
    // its port.
    bool transferRunning() const override { return !m_done; }
    // Stops the service's transfers, as there is no Stop of the dialog's own.
    void abandonTransfer() override;
    // A message box says why; the window then closes.
    void transferFailed(const QString &text) override;

private:
    void runModal(IMemAPI *mem, bool withStart);

    bool m_done = true;
};
