// The session object as the document: new, open, save and the file name.
#include "service/ZantorQObj.h"
#include "service/ZantorQObj_p.h"

#include "model/CPrmCtrl.h"
#include "remote/CRemoteCtrlMng.h"
#include "files/MemMap_LibraryFile.h"
#include "service/CSynthMemory.h"
#include "service/MemoryLock_p.h"
#include "service/NativeParamsHelper.h"
#include "service/VoiceParamGroups.h"
#include "service/ZantorIMemAPI.h"

#include "interfaces/IClientServices.h"
#include "interfaces/IPrefsQuery_KELVA.h"
#include "memapi/CSimpleNotifier_KELVA.h"
#include "utilities/BoundedStreamReader.h"
#include "utilities/DialogSeam.h"
#include "utilities/Utilities.h"

#include <QApplication>
#include <QClipboard>
#include "interfaces/AddOnIdentifiers.h"

#include <QGuiApplication>
#include <QMimeData>
#include <QCoreApplication>
#include <QCursor>
#include <QDataStream>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

using namespace ServiceInternal::Session;

// ---------------------------------------------------------------- document hooks

QString ZantorIMemAPIQObject::DSL_moduleName() const { return QStringLiteral("Zantor Editor"); }
const char *ZantorIMemAPIQObject::DSL_hostAppName() const { return "Zantor Editor Application Name"; }
KRESULT ZantorIMemAPIQObject::DSL_saveViaStream(QDataStream &, int) { return KResult::Ok; }
KRESULT ZantorIMemAPIQObject::DSL_loadViaStream(QDataStream &, int) { return KResult::Ok; }
void ZantorIMemAPIQObject::DSL_eraseCurrentDocument(int) {}
void ZantorIMemAPIQObject::DSL_updateDocumentStatus(QString &) {}

void ZantorIMemAPIQObject::DSL_newSession()
{
    if (owner())
        DSL_discardCurrentDocument(nullptr, 0);
}

void ZantorIMemAPIQObject::promptSaveChanges(TODO_ITEM item)
{
    static const QString caption = translated("Save Velkarn Information");
    static const QString question = translated("Save the modified Multi-Part data?");
    if (!isDocDirty())
        return;
    NS_Utilities::MessageBoxRequest r;
    r.kind = NS_Utilities::MessageBoxRequest::Warning;
    r.parent = topLevelWidget();
    r.caption = caption;
    r.text = question;
    r.buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    r.defaultButton = QMessageBox::Yes;
    r.escapeButton = QMessageBox::Cancel;
    switch (NS_Utilities::showMessageBox(r)) {
    case QMessageBox::Yes:
        // A document with a name is saved now, before the caller goes on
        // (a failed save keeps it dirty and the caller stops). One without
        // a name waits for the save action to ask for it; its fileSave then
        // carries out the item.
        if (const QString name = getCurrentFileName(); !name.isEmpty()) {
            saveDocument(name);
        } else if (ZantorIMemAPI *o = owner(); o && o->MAPI_cs()) {
            m_todoItem = item;
            QWidget *window = nullptr;
            o->MAPI_cs()->CS_openEditor(kDialogsModule, kSaveEditor, &window, nullptr, true);
        }
        break;
    case QMessageBox::No:
        setDocDirty(false);
        break;
    default:
        break;
    }
}

void ZantorIMemAPIQObject::fileNew()
{
    promptSaveChanges(TodoNewDocument);
    if (isDocDirty())
        return;
    if (ZantorIMemAPI *o = owner()) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        o->resetSettings();
        NotifyAll();
        QApplication::restoreOverrideCursor();
    }
    setDocDirty(false);
    emit newDoc();
    setCurrentFileName(QString());
}

void ZantorIMemAPIQObject::fileOpen(const QString &path, const bool import)
{
    CSynthMemory *root = memory();
    if (!owner() || !root)
        return;
    m_todoPath = path;
    promptSaveChanges(TodoOpenFile);
    if (isDocDirty())
        return;
    m_todoItem = TodoNothing;
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    QString error;
    bool loaded = false;
    bool voicesOnly = false;
    {
        MemoryLock lock(owner());
        loaded = root->loadFile(path, &error, &voicesOnly);
    }
    if (!loaded) {
        QApplication::restoreOverrideCursor();
        information(topLevelWidget(), translated("RX1/RX2 Editor"), withReason(translated("Error opening file"), error));
        return;
    }
    NotifyAll();
    // A voice library brought in voices to the document still open: it
    // neither names the document (a later save would land beside it, on a
    // document of that name) nor leaves it clean. An imported file is not
    // the document either.
    if (!voicesOnly)
        setCurrentFileName(path);
    if (import || voicesOnly)
        setDocDirty(true);
    QApplication::restoreOverrideCursor();
}

bool ZantorIMemAPIQObject::saveDocument(const QString &path)
{
    CSynthMemory *root = memory();
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    QString error;
    bool saved = false;
    if (root) {
        MemoryLock lock(owner());
        saved = root->saveFile(path, &error);
    }
    QApplication::restoreOverrideCursor();
    if (!saved) {
        information(topLevelWidget(), translated("RX1/RX2 Editor"), withReason(translated("Error saving file"), error));
        return false;
    }
    // Mac type and creator codes: nothing to set here.
    setDocDirty(false);
    emit voiceLibrarySaved();
    // The name is the one written, whatever its extension: the name label and
    // the next save point at that file.
    const QString written = QFileInfo(path).absoluteFilePath();
    {
        QMutexLocker lock(&m_nameMutex);
        m_currentFileName = written;
    }
    emit currentFileNameChanged(written);
    return true;
}

void ZantorIMemAPIQObject::fileSaveCancelled()
{
    // The save the prompt asked for did not happen: the new or open it held
    // back is dropped, so no later save runs it.
    m_todoItem = TodoNothing;
    m_todoPath.clear();
}

void ZantorIMemAPIQObject::fileSave(const QString &path)
{
    saveDocument(path);
    // A new or open the save prompt held back goes on; after a failed save
    // it asks again, the document being still dirty.
    const TODO_ITEM item = m_todoItem;
    m_todoItem = TodoNothing;
    if (item == TodoNewDocument)
        fileNew();
    else if (item == TodoOpenFile)
        fileOpen(m_todoPath, false);
}

void ZantorIMemAPIQObject::setCurrentFileName(const QString &name)
{
    if (name.isEmpty()) {
        {
            QMutexLocker lock(&m_nameMutex);
            m_currentFileName = name;
        }
        emit currentFileNameChanged(name);
        return;
    }
    // An imported voice library does not name the document.
    const QFileInfo file(name);
    const QString extension = file.suffix();
    if (extension.compare(QLatin1String("xjg"), Qt::CaseInsensitive) == 0
        || extension.compare(QLatin1String("xjf"), Qt::CaseInsensitive) == 0)
        return;
    // The whole base name is kept ("song.take2.zkf" stays "song.take2"), so
    // a later save never lands on another document; the process's current
    // folder is left alone.
    QString folder = file.absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString named = folder + file.completeBaseName() + QStringLiteral(".zkf");
    {
        QMutexLocker lock(&m_nameMutex);
        m_currentFileName = named;
    }
    emit currentFileNameChanged(named);
}

QString ZantorIMemAPIQObject::getCurrentFileName()
{
    QMutexLocker lock(&m_nameMutex);
    return m_currentFileName;
}

void ZantorIMemAPIQObject::announceCurrentFileName()
{
    emit currentFileNameChanged(getCurrentFileName());
}

namespace {

// The document record's tag: what the window records before it can never
// begin with (a serialised QVariant begins with its small type number).
constexpr char kDocumentTag[4] = {'D', 'O', 'C', 'N'};

} // namespace

void ZantorIMemAPIQObject::writeDocumentRecord(QDataStream &out)
{
    out.writeRawData(kDocumentTag, 4);
    out << getCurrentFileName() << quint8(isDocDirty() ? 1 : 0);
}

void ZantorIMemAPIQObject::readDocumentRecord(QDataStream &in, bool reachable)
{
    QString name;
    quint8 unsaved = 0;
    bool present = false;
    char tag[4] = {};
    QString why;
    if (!reachable) {
        why = QStringLiteral("the saved windows before it could not be read");
    } else if (!in.atEnd() && in.readRawData(tag, 4) == 4 && std::memcmp(tag, kDocumentTag, 4) == 0) {
        // The name's length is held against the bytes left, as the records before it are.
        if (NS_Utilities::BoundedStreamReader(in).read(name))
            in >> unsaved;
        if (in.status() != QDataStream::Ok)
            why = QStringLiteral("it ends before its name and unsaved mark");
        else if (unsaved > 1)
            why = QStringLiteral("its unsaved mark is %1, not 0 or 1").arg(unsaved);
        else if (!name.isEmpty() && !QFileInfo(name).isAbsolute())
            why = QStringLiteral("its name \"%1\" is not a whole path").arg(name);
        present = why.isEmpty();
    }
    if (!why.isEmpty()) {
        qWarning("Editor state: the document record is not used, %s; the document is left unnamed.",
                 qPrintable(why));
        name.clear();
    }
    {
        QMutexLocker lock(&m_nameMutex);
        m_currentFileName = name;
    }
    if (present)
        setDocDirty(unsaved != 0);
    if (QThread::currentThread() == thread())
        announceCurrentFileName();
    else
        QMetaObject::invokeMethod(this, &ZantorIMemAPIQObject::announceCurrentFileName, Qt::QueuedConnection);
}
