// The voice bank receive dialog (editor 3): the user picks a receive item and
// presses Start; progress, completion, errors and the instrument's silence are
// shown in the group title.
#pragma once

#include "addons/dialogs/ReceiveDialogBase.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

class ReceiveDialog : public ReceiveDialogBase
{
    Q_OBJECT
public:
    explicit ReceiveDialog(QWidget *parent = nullptr, const char *name = nullptr, bool modal = false,
                           Qt::WindowFlags f = {});
    ~ReceiveDialog() override;

    QGroupBox *GroupBox = nullptr;
    QPushButton *StartButton = nullptr;
    QPushButton *StopButton = nullptr;
    QProgressBar *ReceiveProgressBar = nullptr;
    QPushButton *CloseButton = nullptr;
    QComboBox *ReceiveTypeComboBox = nullptr;
    QLabel *ReceiveTypeLabel = nullptr;

public slots:
    virtual void StartTransfer();
    virtual void stopTransfer();
    void timeout() override;
    virtual void languageChange();

signals:
    void startBulkTransfer(int item);
    void startPresetTransfer();
    void timeoutBulkReceive();
    void updateBulk();

protected:
    void connectSession(IMemAPI *mem, bool on) override;
    int run(IMemAPI *mem) override;
    QProgressBar *progressBar() const override { return ReceiveProgressBar; }
    void received() override;
    void receiveFailed(const QString &text) override;
    bool transferRunning() const override;
    // The remote surface is refreshed after every closing of the dialog.
    void closing() override { emit updateBulk(); }
    void abandonReceive() override { stopTransfer(); }

private:
    void setIdle();
};
