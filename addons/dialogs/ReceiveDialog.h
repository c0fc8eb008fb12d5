// The voice bank receive dialog (editor 3): the user picks a receive item and
// presses Start; progress, completion, errors and the instrument's silence are
// shown in the group title.
#pragma once

#include <QDialog>
#include <QMutex>
#include <QPointer>

class IMemAPI;
class QCloseEvent;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class ReceiveDialog : public QDialog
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

    // The adapter answers the service; the form alone has none.
    virtual IMemAPI *memapi() const { return nullptr; }

public slots:
    // GUI thread. The editor is closing: stop the transfer and end the dialog,
    // whatever it is doing.
    void abortForTeardown();
    // GUI thread. Runs modally, then schedules the deletion if still alive.
    virtual int execute();
    virtual void StartTransfer();
    virtual void stopTransfer();
    // Any thread: off the GUI thread the value is handed over without waiting.
    virtual void setProgress(int percent);
    virtual void getBulkRcvError(int code);
    virtual void timeout();
    virtual void languageChange();
    void reject() override;

signals:
    void startBulkTransfer(int item);
    void stopBulkTransfer();
    void startPresetTransfer();
    void timeoutBulkReceive();
    void updateBulk();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void setIdle();
    void connectSession(IMemAPI *mem, bool connect);

    QTimer *m_timer = nullptr;
    bool m_progressPending = false; // guarded by m_mutex
    QMutex m_mutex;
};
