/*
 * Builds the editor's toolbars in two steps that callers run in order. CreateButtons adds the
 * shared buttons, then the variant's own, then the document name label; ConnectSignals then wires
 * the clicks to a receiver's slots by name. The base constructor only sets up the bar and attaches
 * it to the main window. SetDisplayString writes to the name label and does nothing until
 * finishButtons has made it.
 */
#include "addons/dialogs/CZantorToolbar.h"

#include "addons/dialogs/DialogSupport.h"
#include "addons/dialogs/DialogsImages.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QToolButton>

CZantorToolbar::CZantorToolbar(QMainWindow *mainWindow, const char *name)
    : QToolBar(mainWindow)
{
    setObjectName(QLatin1String(name ? name : "CZantorToolbar"));
    setMovable(false);
    setIconSize(QSize(16, 16));
    // Without a main window, the bar is made but not added, so the caller must place it.
    if (mainWindow)
        mainWindow->addToolBar(this);
    DialogSupport::applyStyle(this);
}

void CZantorToolbar::SetDisplayString(const QString &text)
{
    if (m_label)
        m_label->setText(text);
}

// The tip is translated in the @tooltips context, and auto-raise draws the button flat until it is
// hovered.
QToolButton *CZantorToolbar::addButton(const char *name, const char *image, const char *tip)
{
    auto *button = new QToolButton(this);
    button->setObjectName(QLatin1String(name));
    button->setIcon(QIcon(DialogsImages::pixmap(QLatin1String(image))));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(QApplication::translate("@tooltips", tip));
    button->setAutoRaise(true);
    addWidget(button);
    return button;
}

void CZantorToolbar::CreateCommonButtons()
{
    OpenButton = addButton("OpenButton", "zantor_ToolbarOpen.png", "Open...");
    SaveButton = addButton("SaveButton", "zantor_ToolbarSave.png", "Save...");
    // Separators group file, setup and transfer buttons.
    addSeparator();
    SetupButton = addButton("SetupButton", "zantor_ToolbarSetup.png", "Setup...");
    addSeparator();
    TransmitButton = addButton("TransmitButton", "zantor_ToolbarTransmitMulti.png", "Transmit Multi Bulk");
    ReceiveButton = addButton("ReceiveButton", "zantor_ToolbarReceiveMulti.png", "Receive Multi Bulk");
}

// String-based connections are resolved at run time, so receiver needs slots named launchOpen,
// launchSetup, launchSave, launchTransmit and launchReceive; a missing one fails only with a
// runtime warning. The buttons must already exist, made by CreateCommonButtons.
void CZantorToolbar::ConnectCommonSignals(QObject *receiver)
{
    connect(OpenButton, SIGNAL(clicked()), receiver, SLOT(launchOpen()));
    connect(SetupButton, SIGNAL(clicked()), receiver, SLOT(launchSetup()));
    connect(SaveButton, SIGNAL(clicked()), receiver, SLOT(launchSave()));
    connect(TransmitButton, SIGNAL(clicked()), receiver, SLOT(launchTransmit()));
    connect(ReceiveButton, SIGNAL(clicked()), receiver, SLOT(launchReceive()));
}

// Called last by CreateButtons, so the label sits after every button; the bar is then at least 300
// by 34.
void CZantorToolbar::finishButtons()
{
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("DocumentNameLabel"));
    m_label->setContentsMargins(8, 0, 8, 0);
    addWidget(m_label);
    resize(minimumSizeHint().expandedTo(QSize(300, 34)));
}

void CVKLToolbar::CreateButtons()
{
    CreateCommonButtons();
    addSeparator();
    // The mixer button follows the common buttons, after a separator.
    MixerButton = addButton("MixerButton", "zantor_ToolbarMixerIcon.png", "Show Part Mixer");
    finishButtons();
}

void CVKLToolbar::ConnectSignals(QObject *receiver)
{
    ConnectCommonSignals(receiver);
    // The receiver also needs a launchMixer slot.
    connect(MixerButton, SIGNAL(clicked()), receiver, SLOT(launchMixer()));
}

void CVCEToolbar::CreateButtons()
{
    CreateCommonButtons();
    addSeparator();
    LibraryButton = addButton("LibraryButton", "zantor_ToolbarLibrary.png", "Show Library Window");
    ImportButton = addButton("ImportButton", "zantor_ToolbarImport.png", "Import");
    MonitorButton = addButton("MonitorButton", "zantor_ToolbarMonitor.png", "Monitor");
    EditButton = addButton("EditButton", "zantor_ToolbarEdit.png", "Edit the selected voice");
    addSeparator();
    StoreButton = addButton("StoreButton", "zantor_ToolbarStore.png", "Store the current voice");
    CompareButton = addButton("CompareButton", "zantor_ToolbarCompare.png", "Compare");
    // Checkable, so Compare stays pressed while it is on; clicked fires on each toggle.
    CompareButton->setCheckable(true);
    finishButtons();
}

void CVCEToolbar::ConnectSignals(QObject *receiver)
{
    ConnectCommonSignals(receiver);
    // These slots use the On prefix, unlike the common launch slots.
    connect(EditButton, SIGNAL(clicked()), receiver, SLOT(OnShowEditWindow()));
    connect(MonitorButton, SIGNAL(clicked()), receiver, SLOT(OnMonitor()));
    connect(ImportButton, SIGNAL(clicked()), receiver, SLOT(OnImport()));
    connect(StoreButton, SIGNAL(clicked()), receiver, SLOT(OnStore()));
    connect(CompareButton, SIGNAL(clicked()), receiver, SLOT(OnCompare()));
    connect(LibraryButton, SIGNAL(clicked()), receiver, SLOT(OnShowLibraryWindow()));
}
