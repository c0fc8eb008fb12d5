// The setup dialog (editor 5): the four MIDI ports, the device number, the
// pause between bulk messages and how the knobs follow the mouse.
#pragma once

#include <QDialog>
#include <QUuid>

class IMemAPI;
class IPrefsQuery_KELVA;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSettings;
class TMIDIProxyInOut;

class SetupDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SetupDialog(QWidget *parent = nullptr, const char *name = nullptr, bool modal = false,
                         Qt::WindowFlags f = {});
    ~SetupDialog() override;

    // The pause table in milliseconds; the interval box index is the table index.
    static constexpr int kIntervalCount = 8;
    static const int kIntervals[kIntervalCount];

    QGroupBox *GroupBox = nullptr;
    QComboBox *DumpIntervalComboBox = nullptr;
    QComboBox *MIDIInComboBox = nullptr;
    QLabel *DumpIntervalLabel = nullptr;
    QLabel *DialMovementLabel = nullptr;
    QComboBox *MIDIOutComboBox = nullptr;
    QLabel *DeviceNoLabel = nullptr;
    QLabel *MIDIInLabel = nullptr;
    QLabel *MIDIOutRemoteLabel = nullptr;
    QLabel *MIDIOutLabel = nullptr;
    QLabel *MIDIInRemotePortLabel = nullptr;
    QComboBox *DialMovementComboBox = nullptr;
    QComboBox *DeviceNoComboBox = nullptr;
    QComboBox *MIDIOutRemoteComboBox = nullptr;
    QComboBox *MIDIInRemoteComboBox = nullptr;
    QPushButton *OKButton = nullptr;
    QPushButton *CancelButton = nullptr;

    virtual IMemAPI *memapi() const { return nullptr; }

    // On OK: stores the chosen port of one box and returns its id (null for
    // none).
    virtual QUuid ReadMidiComboBox(IPrefsQuery_KELVA *prefs, QSettings &settings, TMIDIProxyInOut *proxy,
                                   bool output, int nameKey, int idKey, const QString &nameSetting,
                                   const QString &idSetting, QComboBox *box);
    // Fills one port box and makes the port in use current.
    virtual void SetupMidiComboBox(IPrefsQuery_KELVA *prefs, QSettings &settings, TMIDIProxyInOut *proxy,
                                   bool output, int nameKey, int idKey, const QString &nameSetting,
                                   const QString &idSetting, QComboBox *box);

public slots:
    virtual int execute();
    virtual void languageChange();

private slots:
    // The host's port lists were read afresh while the dialog is open: the
    // port boxes list them, each keeping the port it shows.
    void refreshPortBoxes();

private:
    void init();
    void watchPortLists(TMIDIProxyInOut *proxy);

    TMIDIProxyInOut *m_main = nullptr;   // while execute runs
    TMIDIProxyInOut *m_remote = nullptr; // while execute runs
};
