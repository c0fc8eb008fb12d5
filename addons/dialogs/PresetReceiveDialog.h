// The first-start prompt that loads the preset voices (editor 9). It shows
// only while the preset voices were never received (preference 518 is 0).
#pragma once

#include "addons/dialogs/ReceiveDialogBase.h"

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

class PresetReceiveDialog : public ReceiveDialogBase
{
    Q_OBJECT
public:
    explicit PresetReceiveDialog(QWidget *parent = nullptr, const char *name = nullptr, bool modal = false,
                                 Qt::WindowFlags f = {});
    ~PresetReceiveDialog() override;

    QFrame *frame = nullptr;
    QLabel *textLabel1 = nullptr;
    QPushButton *CloseButton = nullptr;
    QPushButton *SetupButton = nullptr;
    QPushButton *StartButton = nullptr;
    QProgressBar *ReceiveProgressBar = nullptr;
    QLabel *Status = nullptr;
    QPushButton *StopButton = nullptr;

public slots:
    virtual void StartTransfer();
    virtual void stopTransfer();
    void timeout() override;
    // The adapter opens the setup dialog here; the form alone has none.
    virtual void setupDialog() {}
    virtual void launchSetup();
    virtual void languageChange();

signals:
    void startBulkTransfer();

protected:
    void connectSession(IMemAPI *mem, bool on) override;
    int run(IMemAPI *mem) override;
    QProgressBar *progressBar() const override { return ReceiveProgressBar; }
    int nextReportMs() const override;
    void received() override;
    void receiveFailed(const QString &text) override;
    bool transferRunning() const override;
    void abandonReceive() override { stopTransfer(); }

private:
    void init();
    void setIdle();
    // The bar gives way to the reason the receive stopped.
    void showStatus(const QString &text);
};
