// The File menu's New, Open, Import Voice, Save and Save As (editors 12 to
// 15 and 33): a short-lived object that asks for a file name where needed and
// hands the request to the session object through a connection made for the
// one emission. It deletes itself after EX_execute.
#pragma once

#include "interfaces/IGenericEditorPluginInterface.h"

#include <QObject>
#include <QString>

class IMemAPI;

// The document and voice library file names.
namespace FileNames {
extern const char *const filter_open;
extern const char *const filter_save;
extern const char *const filter_import_voice;
extern const char *const file_extension;
} // namespace FileNames

class FileIEditorExtensions : public QObject, public IEditorExtensions
{
    Q_OBJECT
public:
    enum SaveType { Open = 0, Import = 1, Save = 2, SaveAs = 3, New = 4 };

    // GUI thread. A child of parent (the editor's main window), without a name.
    FileIEditorExtensions(SaveType type, IGenericEditorPluginInterface *module, QWidget *parent);

    KRESULT ppd_save(QVariant *) override { return KResult::Ok; }
    KRESULT ppd_load(const QVariant *) override { return KResult::Ok; }
    KRESULT EX_postInitialize(IMemAPI *memory) override;
    KRESULT EX_module(IGenericEditorPluginInterface **out) override;
    virtual IMemAPI *memapi() const { return m_memapi; }

    // The name Save As would write: the typed name, with the document
    // extension when it has none; null when cancelled or only an extension
    // was typed.
    QString getSaveFileName();
    void DoSave(QString &name, bool askOverwrite);
    void ExecOpen();
    void ExecImport();
    void ExecSave();
    void ExecSaveAs();

public slots:
    // Runs the action (when bound to a memory), then goes.
    KRESULT EX_execute() override;

signals:
    void fileNew();
    void fileOpen(const QString &, const bool);
    void fileSave(const QString &);
    // A Save or Save As ended without saving.
    void fileSaveCancelled();

private:
    void openWith(const char *objectName, const char *filter, bool import);

    IMemAPI *m_memapi = nullptr;
    IGenericEditorPluginInterface *m_module;
    SaveType m_type;
    bool m_saved = false;
};
