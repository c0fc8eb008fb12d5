// The voice bank transmit dialog (editor 6): the user picks a send item and
// presses Start; progress and completion show in the group title.
#pragma once

#include "addons/dialogs/TransferDialog.h"

class IMemAPI;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

class TransmitDialog : public TransferDialog
{
    Q_OBJECT
public:
    explicit TransmitDialog(QWidget *parent = nullptr, const char *name = nullptr, bool modal = false,
                            Qt::WindowFlags f = {});
    ~TransmitDialog() override;

    QPushButton *CloseButton = nullptr;
    QGroupBox *GroupBox = nullptr;
    QProgressBar *TransmitProgressBar = nullptr;
    QPushButton *StartButton = nullptr;
    QPushButton *StopButton = nullptr;
    QComboBox *TransmitTypeComboBox = nullptr;
    QLabel *TransmitTypeLabel = nullptr;

    virtual IMemAPI *memapi() const { return nullptr; }

public slots:
    virtual int execute();
    virtual void stopTransfer();
    virtual void StartTransfer();
    // Any thread (off the GUI thread it is queued). Only the dialog's own
    // send counts: a report while none runs is not its own.
    virtual void setProgress(int percent);
    virtual void languageChange();

signals:
    void startBulkTransfer(int item);
    void stopBulkTransfer();

protected:
    // Close is disabled exactly while a send runs.
    bool transferRunning() const override;
    void abandonTransfer() override { stopTransfer(); }
    // The group title says why.
    void transferFailed(const QString &text) override;

private:
    void setIdle();
    void connectSession(IMemAPI *mem, bool connect);
};
