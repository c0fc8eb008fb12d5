/*
 * A toolbar that also acts as an editor extension: its slots open editors through the client
 * services and toggle the session's monitor and compare modes. The session is reached through the
 * memory bound by EX_postInitialize; until then voiceData() is null, and the label, monitor and
 * compare slots do nothing. The label is rebuilt from the session on each SetDisplayString or
 * OnDirty, never from the text passed in.
 */
#include "addons/dialogs/ToolbarIEditorExtensions.h"

#include "addons/dialogs/DialogsAddOn.h"
#include "interfaces/AddOnIdentifiers.h"
#include "interfaces/IClientServices.h"
#include "interfaces/IMemAPI.h"
#include "interfaces/IZantorVoiceData.h"

#include <QApplication>
#include <QToolButton>

ToolbarIEditorExtensions::ToolbarIEditorExtensions(IGenericEditorPluginInterface *module, IClientServices *cs,
                                                   QMainWindow *mainWindow)
    : CVKLToolbar(mainWindow, nullptr), m_module(module), m_cs(cs)
{
    CreateButtons();
    ConnectSignals(this);
}

KRESULT ToolbarIEditorExtensions::EX_postInitialize(IMemAPI *memory)
{
    // Before this, voiceData() is null, so the refresh below is the first one that can show a
    // name.
    m_memapi = memory;
    SetDisplayString(QString());
    return KResult::Ok;
}

KRESULT ToolbarIEditorExtensions::EX_module(IGenericEditorPluginInterface **out)
{
    // A null out is refused without writing; otherwise the module is written even when null, and
    // only a non-null one gives Ok.
    if (!out)
        return KResult::Fail;
    *out = m_module;
    return m_module ? KResult::Ok : KResult::Fail;
}

IZantorVoiceData *ToolbarIEditorExtensions::voiceData() const
{
    // Null memory or a null session object gives null; qobject_cast also gives null when the
    // session is not an IZantorVoiceData.
    QObject *session = m_memapi ? m_memapi->MAPI_qself() : nullptr;
    return session ? qobject_cast<IZantorVoiceData *>(session) : nullptr;
}

void ToolbarIEditorExtensions::SetDisplayString(const QString &)
{
    IZantorVoiceData *data = voiceData();
    if (!data)
        return;
    // For example a clean document named song shows song, and song* once it is dirty; with no name
    // the translated Untitled is used.
    QString name = data->getCurrentFileName();
    if (name.isEmpty())
        name = QApplication::translate("@default", "Untitled");
    if (data->isDocDirty())
        name += QLatin1Char('*');
    CVKLToolbar::SetDisplayString(name);
}

void ToolbarIEditorExtensions::OnDirty(bool)
{
    SetDisplayString(QString());
}

void ToolbarIEditorExtensions::OnEnterCompareMode(bool on)
{
    // Buttons are found by object name, and a missing one is skipped; Store stays disabled while
    // compare mode is on.
    if (auto *compare = findChild<QToolButton *>(QStringLiteral("CompareButton")))
        compare->setChecked(on);
    if (auto *store = findChild<QToolButton *>(QStringLiteral("StoreButton")))
        store->setEnabled(!on);
}

void ToolbarIEditorExtensions::open(const QUuid &addOn, int editorId)
{
    if (!m_cs)
        return;
    QWidget *window = nullptr;
    // The opened editor's window comes back through window and is not used, and the call's result
    // is ignored.
    m_cs->CS_openEditor(addOn, editorId, &window, nullptr, true);
}

void ToolbarIEditorExtensions::launchOpen() { open(DialogsAddOn::guid(), DialogsIds::Open); }
void ToolbarIEditorExtensions::launchSave() { open(DialogsAddOn::guid(), DialogsIds::Save); }
void ToolbarIEditorExtensions::launchSetup() { open(DialogsAddOn::guid(), DialogsIds::Setup); }
void ToolbarIEditorExtensions::launchTransmit() { open(DialogsAddOn::guid(), DialogsIds::TransmitMulti); }
void ToolbarIEditorExtensions::launchReceive() { open(DialogsAddOn::guid(), DialogsIds::ReceiveMulti); }
void ToolbarIEditorExtensions::launchStore() { open(DialogsAddOn::guid(), DialogsIds::Store); }
void ToolbarIEditorExtensions::OnStore() { launchStore(); }
void ToolbarIEditorExtensions::launchMixer() { open(AddOnIds::quuid(AddOnIds::LayerAddOn), 1); }
void ToolbarIEditorExtensions::OnShowLibraryWindow() { open(AddOnIds::quuid(AddOnIds::VoiceLibraryModule), 1); }
void ToolbarIEditorExtensions::OnImport() { open(AddOnIds::quuid(AddOnIds::VoiceLibraryModule), 2); }
void ToolbarIEditorExtensions::OnShowEditWindow() { open(AddOnIds::quuid(AddOnIds::VoiceLibraryModule), 8); }

void ToolbarIEditorExtensions::OnMonitor()
{
    // Toggles monitor mode from its current value; without a session nothing happens.
    if (IZantorVoiceData *data = voiceData())
        data->setMonitorMode(!data->monitorMode());
}

void ToolbarIEditorExtensions::OnCompare()
{
    if (IZantorVoiceData *data = voiceData())
        data->setCompareMode(!data->compareMode());
}
