// The editor's toolbar family: five buttons every variant has (open, save,
// setup, transmit and receive the multi) and the document's name. CVKLToolbar
// is the one this editor shows (with the part mixer button); CVCEToolbar is
// the variant for editing single voices.
#pragma once

#include <QToolBar>

class QLabel;
class QMainWindow;
class QToolButton;

class CZantorToolbar : public QToolBar
{
    Q_OBJECT
public:
    // A toolbar of mainWindow (when given), fixed in place.
    CZantorToolbar(QMainWindow *mainWindow, const char *name);

    virtual void CreateButtons() = 0;
    virtual void ConnectSignals(QObject *receiver) = 0;

    QLabel *displayLabel() const { return m_label; }

public slots:
    virtual void languageChange() {}
    // Shows text as the document's name.
    virtual void SetDisplayString(const QString &text);
    virtual void OnDirty(bool) {}

protected:
    void CreateCommonButtons();
    void ConnectCommonSignals(QObject *receiver);
    // A button with its image and tool tip, added to the toolbar.
    QToolButton *addButton(const char *name, const char *image, const char *tip);
    // The name label at the toolbar's end and the toolbar's size.
    void finishButtons();

    QLabel *m_label = nullptr;

public:
    QToolButton *OpenButton = nullptr;
    QToolButton *SaveButton = nullptr;
    QToolButton *SetupButton = nullptr;
    QToolButton *TransmitButton = nullptr;
    QToolButton *ReceiveButton = nullptr;
};

class CVKLToolbar : public CZantorToolbar
{
    Q_OBJECT
public:
    CVKLToolbar(QMainWindow *mainWindow, const char *name) : CZantorToolbar(mainWindow, name) {}

    void CreateButtons() override;
    void ConnectSignals(QObject *receiver) override;

    QToolButton *MixerButton = nullptr;

public slots:
    void languageChange() override {}
};

class CVCEToolbar : public CZantorToolbar
{
    Q_OBJECT
public:
    CVCEToolbar(QMainWindow *mainWindow, const char *name) : CZantorToolbar(mainWindow, name) {}

    void CreateButtons() override;
    void ConnectSignals(QObject *receiver) override;

    QToolButton *EditButton = nullptr;
    QToolButton *MonitorButton = nullptr;
    QToolButton *ImportButton = nullptr;
    QToolButton *StoreButton = nullptr;
    QToolButton *CompareButton = nullptr;
    QToolButton *LibraryButton = nullptr;

public slots:
    void languageChange() override {}
};
