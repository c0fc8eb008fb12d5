// The toolbar as an editor window (editor 11): its buttons open the add-on's
// editors and the part mixer; its label shows the document's name with "*"
// while the document has unsaved changes.
#pragma once

#include "addons/dialogs/CZantorToolbar.h"
#include "interfaces/IGenericEditorPluginInterface.h"

class IMemAPI;
class IClientServices;
class IZantorVoiceData;

class ToolbarIEditorExtensions : public CVKLToolbar, public IEditorExtensions
{
    Q_OBJECT
public:
    // GUI thread. mainWindow may be null (a free toolbar).
    ToolbarIEditorExtensions(IGenericEditorPluginInterface *module, IClientServices *cs, QMainWindow *mainWindow);

    KRESULT ppd_save(QVariant *) override { return KResult::Ok; }
    KRESULT ppd_load(const QVariant *) override { return KResult::Ok; }
    // Binds the memory and shows the document's name at once.
    KRESULT EX_postInitialize(IMemAPI *memory) override;
    KRESULT EX_execute() override { return KResult::Ok; }
    KRESULT EX_module(IGenericEditorPluginInterface **out) override;
    virtual IMemAPI *memapi() const { return m_memapi; }

public slots:
    // The text is not used: the name is read from the session, so it always
    // matches the document and its dirty state.
    void SetDisplayString(const QString &text) override;
    void OnDirty(bool) override;
    void OnEnterCompareMode(bool on);

    void launchSetup();
    void launchSave();
    void launchOpen();
    void launchTransmit();
    void launchReceive();
    void launchMixer();
    void launchStore();
    void OnShowEditWindow();
    void OnMonitor();
    void OnImport();
    void OnStore();
    void OnCompare();
    void OnShowLibraryWindow();

private:
    void open(const QUuid &addOn, int editorId);
    IZantorVoiceData *voiceData() const;

    IMemAPI *m_memapi = nullptr;
    IGenericEditorPluginInterface *m_module;
    IClientServices *m_cs;
};
