/*
 * Runs one file command (New, Open, Import, Save or Save As) and then deletes itself. GP_create
 * builds it, EX_postInitialize hands it the memory, and a timer calls EX_execute. Each result
 * reaches the session in the same way: one of this object's signals is connected to the session
 * slot of the same name, emitted once and disconnected again. Without memory, EX_execute does
 * nothing except delete the object.
 */
#include "addons/dialogs/FileIEditorExtensions.h"

#include "addons/dialogs/DialogSupport.h"
#include "interfaces/IMemAPI.h"
#include "interfaces/IZantorVoiceData.h"
#include "utilities/DialogSeam.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>

namespace FileNames {
const char *const filter_open = "RX1/RX2 & ZANTOR QL1/2/3 Velkarn files (*.zkc *.zkf)";
const char *const filter_save = "RX1/RX2 & ZANTOR QL1/2/3 Velkarn files (*.zkf)";
const char *const filter_import_voice = "RX1/RX2 & ZANTOR QL1/2/3 Tembrel files (*.xjf)";
const char *const file_extension = ".zkf";
} // namespace FileNames

namespace {
// Gives null when there is no memory or when the session lacks IZantorVoiceData; Save then returns
// without saving.
IZantorVoiceData *voiceDataOf(IMemAPI *memory)
{
    QObject *session = memory ? memory->MAPI_qself() : nullptr;
    return session ? qobject_cast<IZantorVoiceData *>(session) : nullptr;
}
} // namespace

FileIEditorExtensions::FileIEditorExtensions(SaveType type, IGenericEditorPluginInterface *module, QWidget *parent)
    : QObject(parent), m_module(module), m_type(type)
{
}

KRESULT FileIEditorExtensions::EX_postInitialize(IMemAPI *memory)
{
    m_memapi = memory;
    return KResult::Ok;
}

KRESULT FileIEditorExtensions::EX_module(IGenericEditorPluginInterface **out)
{
    if (!out)
        return KResult::Fail;
    *out = m_module;
    return m_module ? KResult::Ok : KResult::Fail;
}

KRESULT FileIEditorExtensions::EX_execute()
{
    if (memapi()) {
        switch (m_type) {
        case Open:
            ExecOpen();
            break;
        case Import:
            ExecImport();
            break;
        case Save:
        case SaveAs:
            if (m_type == Save)
                ExecSave();
            else
                ExecSaveAs();
            // A save the user called off tells the session, which may be
            // holding a new or open back until this save is done.
            if (!m_saved) {
                // m_saved stays false when the dialog was cancelled, the overwrite was refused or
                // there is no voice data. Example: in Save As the user cancels, the name is empty,
                // DoSave returns before setting m_saved, and fileSaveCancelled is emitted.
                memapi()->MAPI_slotSignal(SLOT(fileSaveCancelled()), this, SIGNAL(fileSaveCancelled()), true);
                // Connected only around this one emit, so the session slot receives exactly this
                // emission.
                emit fileSaveCancelled();
                memapi()->MAPI_slotSignal(SLOT(fileSaveCancelled()), this, SIGNAL(fileSaveCancelled()), false);
            }
            break;
        case New:
            // The session asks about unsaved changes itself.
            memapi()->MAPI_slotSignal(SLOT(fileNew()), this, SIGNAL(fileNew()), true);
            // Uses the same connect, emit and disconnect pattern as the save cancellation.
            emit fileNew();
            memapi()->MAPI_slotSignal(SLOT(fileNew()), this, SIGNAL(fileNew()), false);
            break;
        }
    }
    deleteLater();
    return KResult::Ok;
}

// The dialog starts in the current directory. An empty result (cancel) sends nothing; otherwise
// fileOpen carries the name and the import flag, which is true only for Import.
void FileIEditorExtensions::openWith(const char *objectName, const char *filter, bool import)
{
    NS_Utilities::FileDialogRequest request;
    request.kind = NS_Utilities::FileDialogRequest::Open;
    request.caption = QApplication::translate("@default", "Choose a File to Open");
    request.startName = QDir::currentPath();
    request.filter = QLatin1String(filter);
    (void)objectName;
    const QString name = NS_Utilities::showFileDialog(request);
    if (name.isEmpty())
        return;
    memapi()->MAPI_slotSignal(SLOT(fileOpen(const QString &, const bool)), this,
                              SIGNAL(fileOpen(const QString &, const bool)), true);
    emit fileOpen(name, import);
    memapi()->MAPI_slotSignal(SLOT(fileOpen(const QString &, const bool)), this,
                              SIGNAL(fileOpen(const QString &, const bool)), false);
}

void FileIEditorExtensions::ExecOpen()
{
    openWith("Open Velkarn File", FileNames::filter_open, false);
}

void FileIEditorExtensions::ExecImport()
{
    openWith("Open Tembrel File", FileNames::filter_import_voice, true);
}

void FileIEditorExtensions::ExecSave()
{
    IZantorVoiceData *data = voiceDataOf(memapi());
    if (!data)
        return;
    // A document with no current file name goes through the Save As dialog; otherwise it is saved
    // under its own name with no overwrite question.
    QString name = data->getCurrentFileName();
    if (name.isEmpty())
        ExecSaveAs();
    else
        DoSave(name, false);
}

void FileIEditorExtensions::ExecSaveAs()
{
    QString name = getSaveFileName();
    DoSave(name, true);
}

// Returns an empty string on cancel or when the base name is empty, and appends ".zkf" only when
// there is no suffix. Examples: "bank" becomes "bank.zkf", "bank.old" is kept, and ".zkf" has an
// empty base name and gives "".
QString FileIEditorExtensions::getSaveFileName()
{
    IZantorVoiceData *data = voiceDataOf(memapi());
    if (!data)
        return QString();
    QString start = data->getCurrentFileName();
    if (start.isEmpty())
        start = QDir::currentPath();
    NS_Utilities::FileDialogRequest request;
    request.kind = NS_Utilities::FileDialogRequest::Save;
    request.caption = QApplication::translate("@default", "Choose a filename to save under");
    request.startName = start;
    request.filter = QLatin1String(FileNames::filter_save);
    QString name = NS_Utilities::showFileDialog(request);
    const QFileInfo info(name);
    if (name.isEmpty() || info.baseName().isEmpty())
        return QString();
    if (info.completeSuffix().isEmpty())
        name += QLatin1String(FileNames::file_extension);
    return name;
}

void FileIEditorExtensions::DoSave(QString &name, bool askOverwrite)
{
    if (name.isEmpty())
        return;
    // Only Save As asks, and only when the file exists. No is both the default and the escape
    // button, so any answer except Yes stops the save.
    if (askOverwrite && QFileInfo::exists(name)) {
        NS_Utilities::MessageBoxRequest request;
        request.kind = NS_Utilities::MessageBoxRequest::Warning;
        request.parent = qobject_cast<QWidget *>(parent());
        request.caption = DialogSupport::editorCaption();
        request.text = QApplication::translate("@default", "Overwrite \n'%1'?").arg(name);
        request.buttons = QMessageBox::Yes | QMessageBox::No;
        request.defaultButton = QMessageBox::No;
        request.escapeButton = QMessageBox::No;
        if (NS_Utilities::showMessageBox(request) != QMessageBox::Yes)
            return;
    }
    memapi()->MAPI_slotSignal(SLOT(fileSave(const QString &)), this, SIGNAL(fileSave(const QString &)), true);
    // Set before the emit, so EX_execute skips the cancellation once the save request has been
    // sent.
    m_saved = true;
    emit fileSave(name);
    memapi()->MAPI_slotSignal(SLOT(fileSave(const QString &)), this, SIGNAL(fileSave(const QString &)), false);
}
