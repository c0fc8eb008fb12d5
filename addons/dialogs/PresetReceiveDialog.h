// The first-start prompt that loads the preset voices (editor 9). It shows
// only while the preset voices were never received (preference 518 is 0).
#pragma once

#include <QDialog>

class IMemAPI;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class PresetReceiveDialog : public QDialog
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

    virtual IMemAPI *memapi() const { return nullptr; }

public slots:
    // GUI thread. The editor is closing: stop the transfer and end the dialog,
    // whatever it is doing.
    void abortForTeardown();
    virtual int execute();
    virtual void StartTransfer();
    virtual void stopTransfer();
    virtual void setProgress(int percent);
    virtual void getBulkRcvError(int code);
    virtual void timeout();
    // The adapter opens the setup dialog here; the form alone has none.
    virtual void setupDialog() {}
    virtual void launchSetup();
    virtual void languageChange();

signals:
    void startBulkTransfer();
    void stopBulkTransfer();

private:
    void init();
    void connectSession(IMemAPI *mem, bool connect);

    QTimer *m_timer = nullptr;
};
