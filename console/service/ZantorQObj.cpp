#include "service/ZantorQObj.h"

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
#include "utilities/DialogSeam.h"
#include "utilities/Utilities.h"

#include <QApplication>
#include <QClipboard>
#include "interfaces/AddOnIdentifiers.h"

#include <QGuiApplication>
#include <QMimeData>
#include <QCoreApplication>
#include <QCursor>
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

namespace {

// Editor modules whose windows the session object opens or closes.
// The dialogs add-on and the voice library module answer to the identifiers
// their own side declares; one header holds both.
const QUuid kDialogsModule = AddOnIds::quuid(AddOnIds::DialogsAddOn);
const QUuid kVoiceLibraryModule = AddOnIds::quuid(AddOnIds::VoiceLibraryModule);
const QUuid kNormalElementModule(QStringLiteral("{2FF2DEBB-C7AD-4FFB-BADC-C349EC4078A9}"));
const QUuid kDetailDialogsModule(QStringLiteral("{CD38DC80-836E-4644-93C8-61FC10C5F9C0}"));
const QUuid kDrumKeyModule(QStringLiteral("{E3D3AD7B-79EA-49DC-8D0F-5EA17650C19C}"));
const QUuid kLFOModule(QStringLiteral("{6E9FAE4D-0CEE-41E7-9DAE-EB76550B2AA6}"));

// Editors of the dialogs add-on: the save action, and the two audition actions.
constexpr int kSaveEditor = 15;
constexpr int kAuditionStoredEditor = 36;
constexpr int kAuditionEditBufferEditor = 34;
constexpr int kVoiceLibraryEditor = 3;

// Preferences read and written here.
constexpr int kPrefTransmitInterval = 516;
constexpr int kPrefPresetVoices = 518;

// The last bank a user voice bank receive asked for, shared by all sessions:
// the repeat after a time-out asks for it again whatever it is called with.
std::atomic<int> s_rememberedBank{0};

std::mutex s_timingLock;
ZantorIMemAPIQObject::Timing s_timing;

using ServiceInternal::MemoryLock;

class WindowOpenMessage : public QEvent
{
public:
    WindowOpenMessage(int type, int a, int b, int c) : QEvent(QEvent::Type(type)), a(a), b(b), c(c) {}
    int a, b, c;
};

class RecallCompleted : public QEvent
{
public:
    RecallCompleted(bool uploading, bool docDirty, bool editBufferDirty)
        : QEvent(QEvent::Type(ZantorIMemAPIQObject::RecallCompletedEventType)),
          uploading(uploading), docDirty(docDirty), editBufferDirty(editBufferDirty)
    {
    }
    bool uploading, docDirty, editBufferDirty;
};

class ZantorQObjTimerStartEvent : public QEvent
{
public:
    ZantorQObjTimerStartEvent(QTimer *timer, int ms)
        : QEvent(QEvent::Type(ZantorIMemAPIQObject::TimerStartEventType)), timer(timer), ms(ms)
    {
    }
    QPointer<QTimer> timer;
    int ms;
};

class ZantorQObjTimerStopEvent : public QEvent
{
public:
    explicit ZantorQObjTimerStopEvent(QTimer *timer)
        : QEvent(QEvent::Type(ZantorIMemAPIQObject::TimerStopEventType)), timer(timer)
    {
    }
    QPointer<QTimer> timer;
};

QEvent *plainEvent(int type)
{
    return new QEvent(QEvent::Type(type));
}

QString translated(const char *text)
{
    return QCoreApplication::translate("@default", text);
}

// The fixed text, and below it why, when the reason is known.
QString withReason(const QString &text, const QString &reason)
{
    return reason.isEmpty() ? text : text + QStringLiteral("\n\n") + reason;
}

void information(QWidget *parent, const QString &caption, const QString &text)
{
    NS_Utilities::MessageBoxRequest r;
    r.kind = NS_Utilities::MessageBoxRequest::Information;
    r.parent = parent;
    r.caption = caption;
    r.text = text;
    r.buttons = QMessageBox::Ok;
    NS_Utilities::showMessageBox(r);
}

} // namespace

void ZantorIMemAPIQObject::setTiming(const Timing &timing)
{
    std::lock_guard<std::mutex> lock(s_timingLock);
    s_timing = timing;
}

ZantorIMemAPIQObject::Timing ZantorIMemAPIQObject::timing()
{
    std::lock_guard<std::mutex> lock(s_timingLock);
    return s_timing;
}

// ---------------------------------------------------------------- life

ZantorIMemAPIQObject::ZantorIMemAPIQObject(ZantorIMemAPI *owner)
    : QObject(nullptr), m_owner(owner), m_nativeParams(std::make_unique<NativeParamsHelper>())
{
    m_bulkTimer = new QTimer(this);
    m_bulkTimer->setSingleShot(true);
    // The transmit steps are the instrument's pacing: a coarse timer would
    // add its slack to every step.
    m_bulkTimer->setTimerType(Qt::PreciseTimer);
    connect(m_bulkTimer, SIGNAL(timeout()), this, SLOT(bulkTimer()));

    if (owner && owner->synthMemory())
        owner->synthMemory()->connectRemoteNotifier(this, "1internalOpenGuiWindow(int,int,int)");

    m_specialTimer = new QTimer(this);
    m_specialTimer->setSingleShot(true);
    m_identityTimer = new QTimer(this);
    m_identityTimer->setSingleShot(true);
    connect(m_identityTimer, SIGNAL(timeout()), this, SLOT(identityReplyTimeOut()));
}

ZantorIMemAPIQObject::~ZantorIMemAPIQObject()
{
    // The notifiers are children and go with the object.
    delete[] m_normalNameNotifiers;
    delete[] m_drumNameNotifiers;
    delete[] m_pluginNameNotifiers;
}

void ZantorIMemAPIQObject::disposeFromService()
{
    detachOwner();
    if (QThread::currentThread() == thread() || !QCoreApplication::instance()) {
        delete this;
        return;
    }
    // The name notifiers are bound to the service that is going: they go now.
    for (CSimpleNotifier_KELVA **array : {m_normalNameNotifiers, m_drumNameNotifiers, m_pluginNameNotifiers}) {
        for (int i = 0; array && i < 10; ++i) {
            delete array[i];
            array[i] = nullptr;
        }
    }
    // The GUI thread may be inside one of this object's posted events or
    // slots right now: the object goes on that thread, once it is back in
    // its event loop.
    deleteLater();
}

CSynthMemory *ZantorIMemAPIQObject::memory() const
{
    ZantorIMemAPI *o = owner();
    return o ? o->synthMemory() : nullptr;
}

QWidget *ZantorIMemAPIQObject::mainWidget() const
{
    ZantorIMemAPI *o = owner();
    if (!o || !NS_Utilities::mainThreadRunning())
        return nullptr;
    return o->MAPI_workspace(nullptr);
}

QWidget *ZantorIMemAPIQObject::topLevelWidget() const
{
    QWidget *w = mainWidget();
    return w ? w->window() : nullptr;
}

int ZantorIMemAPIQObject::getTransmitInterval() const
{
    ZantorIMemAPI *o = owner();
    IPrefsQuery_KELVA *prefs = o ? o->MAPI_prefs() : nullptr;
    if (!prefs)
        return DefaultTransmitIntervalMs;
    return std::max(0, prefs->getProperty(kPrefTransmitInterval).toInt());
}

void ZantorIMemAPIQObject::startTimer(QTimer *timer, int ms)
{
    if (!timer)
        return;
    if (QThread::currentThread() == timer->thread()) {
        timer->stop();
        timer->setSingleShot(true);
        timer->start(ms);
        return;
    }
    QCoreApplication::postEvent(this, new ZantorQObjTimerStartEvent(timer, ms));
}

void ZantorIMemAPIQObject::stopTimer(QTimer *timer)
{
    if (!timer)
        return;
    if (QThread::currentThread() == timer->thread()) {
        timer->stop();
        return;
    }
    // Its running state cannot be read safely from here: the stop is
    // posted whatever it is, and finds the timer stopped or not.
    QCoreApplication::postEvent(this, new ZantorQObjTimerStopEvent(timer));
}

void ZantorIMemAPIQObject::customEvent(QEvent *event)
{
    if (QThread::currentThread() != thread())
        return;
    switch (int(event->type())) {
    case WindowOpenEventType: {
        auto *m = static_cast<WindowOpenMessage *>(event);
        internalOpenGuiWindow(m->a, m->b, m->c);
        break;
    }
    case RemoteFocusEventType:
        internalRemoteControlFocusSlot();
        break;
    case NotifyAllEventType:
        m_pendingNotifyAll.fetch_sub(1);
        NotifyAll();
        break;
    case DirtyChangedEventType:
        m_dirtyEventPending = false;
        announceDirty();
        break;
    case ReceiveCompletedEventType:
        endOfReceive();
        break;
    case RecallCompletedEventType: {
        auto *m = static_cast<RecallCompleted *>(event);
        OnRecallComplete(m->uploading, m->docDirty, m->editBufferDirty);
        break;
    }
    case TimerStartEventType: {
        auto *m = static_cast<ZantorQObjTimerStartEvent *>(event);
        if (m->timer)
            startTimer(m->timer, m->ms);
        break;
    }
    case TimerStopEventType: {
        auto *m = static_cast<ZantorQObjTimerStopEvent *>(event);
        if (m->timer)
            m->timer->stop();
        break;
    }
    default:
        QObject::customEvent(event);
        break;
    }
}

// ---------------------------------------------------------------- dirty flag

void ZantorIMemAPIQObject::dirty(bool bDirty)
{
    if (m_editBufferDirty.load() == bDirty)
        return;
    {
        QMutexLocker lock(&m_mutex);
        m_editBufferDirty = bDirty;
    }
    announceDirty();
}

void ZantorIMemAPIQObject::announceDirty()
{
    if (QThread::currentThread() != thread()) {
        // One announcement queued at a time; it tells the flag as it is then.
        if (!m_dirtyEventPending.exchange(true))
            QCoreApplication::postEvent(this, plainEvent(DirtyChangedEventType));
        return;
    }
    const bool now = m_editBufferDirty.load();
    if (now == m_announcedDirty)
        return;
    m_announcedDirty = now;
    emit onDirty(now);
}

// ---------------------------------------------------------------- refresh, windows, focus

void ZantorIMemAPIQObject::NotifyAll()
{
    if (QThread::currentThread() == thread()) {
        if (ZantorIMemAPI *o = owner())
            o->notifyAllObservers();
        return;
    }
    if (m_pendingNotifyAll.fetch_add(1) + 1 > 0) {
        m_pendingNotifyAll.fetch_sub(1); // a refresh is already queued
        return;
    }
    QCoreApplication::postEvent(this, plainEvent(NotifyAllEventType));
}

void ZantorIMemAPIQObject::uiEvent(unsigned code)
{
    m_lastUiEvent = code;
    ++m_uiEvents;
}

void ZantorIMemAPIQObject::internalOpenGuiWindow(int a, int b, int c)
{
    if (QThread::currentThread() != thread()) {
        QCoreApplication::postEvent(this, new WindowOpenMessage(WindowOpenEventType, a, b, c));
        return;
    }
    // The surface reports an edit made on the panel this way.
    if (a == -1 && b == -1 && c == -1)
        dirty(true);
    else
        emit openGuiWindow(a, b, c);
}

void ZantorIMemAPIQObject::internalRemoteControlFocus(int element, int channel, int index)
{
    if (QThread::currentThread() == thread()) {
        emit remoteControlFocus(element, channel, index);
        return;
    }
    QMutexLocker lock(&m_mutex);
    m_focusElement = element;
    m_focusChannel = channel;
    m_focusParam = index;
    if (m_pendingFocus.fetch_add(1) + 1 > 0) {
        m_pendingFocus.fetch_sub(1); // the queued delivery takes the latest address
        return;
    }
    QCoreApplication::postEvent(this, new WindowOpenMessage(RemoteFocusEventType, element, channel, index));
}

void ZantorIMemAPIQObject::internalRemoteControlFocusSlot()
{
    int element, channel, param;
    {
        QMutexLocker lock(&m_mutex);
        element = m_focusElement;
        channel = m_focusChannel;
        param = m_focusParam;
        m_pendingFocus.fetch_sub(1);
    }
    if (element != -1 && channel != -1 && param != -1)
        emit remoteControlFocus(element, channel, param);
}

void ZantorIMemAPIQObject::updateRemote()
{
    CSynthMemory *root = memory();
    if (!root)
        return;
    MemoryLock lock(owner());
    if (CPrmCtrl *multi = root->multiMap())
        multi->GetRemoteCtrlMng()->Refresh(15);
}

void ZantorIMemAPIQObject::OnRecallComplete(bool bUploading, bool bDocDirty, bool bEditBufferDirty)
{
    if (!owner())
        return;
    if (QThread::currentThread() != thread()) {
        QCoreApplication::postEvent(this, new RecallCompleted(bUploading, bDocDirty, bEditBufferDirty));
        return;
    }
    TDocuSaveLoad::dirty = bDocDirty || bEditBufferDirty;
    if (!bUploading && bDocDirty)
        setDocDirty(true);
}

void ZantorIMemAPIQObject::flushLinkedParam(const QString &group, int channel)
{
    ZantorIMemAPI *o = owner();
    if (!o)
        return;
    const QByteArray name = group.toLatin1();
    const NS_LookupUtility::valentry *entries = VoiceParamGroups::group(name.constData());
    if (!entries || !entries->name)
        return;
    struct Remembered
    {
        int element, channel, param, value;
    };
    QList<Remembered> values;
    int ch = 0;
    for (const NS_LookupUtility::valentry *e = entries; e->name; ++e) {
        int element = e->element;
        if (e->element > 255) {
            element = e->element >> 8;
            ch = e->element & 0xFF;
        }
        if (channel != -1)
            ch = channel;
        values.append({element, ch, e->param,
                       o->MAPI_getIndParam(short(element), short(e->param), short(ch), false, nullptr)});
    }
    // Changing the group's first parameter away and back makes the
    // instrument apply the group's links again.
    const Remembered &last = values.last();
    o->MAPI_setIndParam(short(last.element), 0, short(last.channel), values.first().value == 0 ? 1 : 0, 0,
                        IMemAPI::EPostAction(0));
    for (const Remembered &r : values)
        o->MAPI_setIndParam(short(r.element), short(r.param), short(r.channel), r.value, 0, IMemAPI::EPostAction(0));
}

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
        if (!m_currentFileName.isEmpty()) {
            saveDocument(m_currentFileName);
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
    m_currentFileName = QFileInfo(path).absoluteFilePath();
    emit currentFileNameChanged(m_currentFileName);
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
        m_currentFileName = name;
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
    m_currentFileName = folder + file.completeBaseName() + QStringLiteral(".zkf");
    emit currentFileNameChanged(m_currentFileName);
}

QString ZantorIMemAPIQObject::getCurrentFileName() { return m_currentFileName; }

void ZantorIMemAPIQObject::CloseUnwantedEditorWindows()
{
    ZantorIMemAPI *o = owner();
    CSynthMemory *root = memory();
    IClientServices *cs = o ? o->MAPI_cs() : nullptr;
    if (!root || !cs)
        return;
    int current = -1;
    {
        MemoryLock lock(o);
        CPrmCtrl *voice = root->voiceMap();
        if (!voice)
            return;
        current = voice->GetBulk()->GetEditBuffCategory();
        const int remembered = root->editBufferCategory();
        root->setEditBufferCategory(current);
        if (remembered == -1 || remembered == current)
            return;
    }
    const struct
    {
        const QUuid &module;
        int first, last;
    } windows[] = {
        {kNormalElementModule, 1, 4},
        {kDetailDialogsModule, 1, 35},
        {kDrumKeyModule, 1, 1},
        {kLFOModule, 1, 4},
    };
    for (const auto &w : windows) {
        for (int sub = w.first; sub <= w.last; ++sub) {
            QWidget *window = nullptr;
            if (cs->CS_isEditorOpened(w.module, sub, &window) == KResult::Ok && window)
                cs->CS_closeEditor(window);
        }
    }
}

// ---------------------------------------------------------------- voice data

void *ZantorIMemAPIQObject::loadImportFile(QString path)
{
    const int code = CLibraryFile::GetFormatCode(path);
    if (code < 0 || code > 4) {
        information(topLevelWidget(), translated("RX1/RX2 Editor"), translated("Error opening file"));
        return nullptr;
    }
    CSynthMemory *root = memory();
    if (!owner() || !root)
        return nullptr;
    MemoryLock lock(owner());
    QString error;
    std::unique_ptr<CLibraryFile> lib(root->GetVoiceImportLibrary(path, &error));
    if (!lib) {
        lock.unlock();
        // The import action shows the wait cursor while it opens the file.
        if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        information(topLevelWidget(), translated("RX1/RX2 Editor"), withReason(translated("Error opening file"), error));
        return nullptr;
    }
    if (code == 3)
        return lib.release();

    // The voices an older format lacks become the initial voice. The rows
    // follow the file's extension; a column whose end is 0 has no bank.
    static const int kStart[5][7] = {
        {128, 0, 0, 16, 64, 64, 64},    // xjb
        {128, 0, 0, 16, 64, 64, 64},    // xjc
        {128, 128, 0, 32, 64, 64, 0},   // xjd
        {128, 128, 0, 32, 64, 64, 64},  // (the current format: nothing)
        {128, 128, 128, 32, 64, 64, 0}, // xjg
    };
    static const int kEnd[7] = {128, 128, 0, 32, 64, 64, 64};
    CPrmCtrl *voiceMap = root->voiceMap();
    int bank = -1;
    for (int column = 0; column < 7; ++column) {
        if (kEnd[column] == 0)
            continue;
        ++bank;
        int size = 0;
        const uchar *init = root->GetInitVoiceData(bank, size);
        if (!init || size <= 0)
            continue;
        for (int v = kStart[code][column]; v < kEnd[column]; ++v) {
            // A voice the bank does not have is not filled.
            if (v >= lib->GetDirectorySize(short(bank)) || v >= voiceMap->GetVoiceMemCategoryInfo(bank).voiceNum)
                break;
            int voiceSize = 0;
            uchar *voice = voiceMap->GetVoiceMem(short(bank), short(v), &voiceSize);
            if (!voice || voiceSize != size)
                continue;
            // The library takes the voice from the voice memory: the initial
            // voice stands there for the moment the copy takes.
            const QByteArray kept(reinterpret_cast<const char *>(voice), voiceSize);
            std::memcpy(voice, init, size_t(size));
            lib->PutVoice(short(bank), short(v), short(bank), short(v));
            std::memcpy(voice, kept.constData(), size_t(voiceSize));
        }
    }
    return lib.release();
}

void ZantorIMemAPIQObject::closeImportFile(void *lib)
{
    if (!lib)
        return;
    if (m_monitorImport == lib)
        m_monitorImport = nullptr;
    delete static_cast<CLibraryFile *>(lib);
}

bool ZantorIMemAPIQObject::copyToMainVoices(void *lib, short srcBank, short srcVoice, short dstBank, short dstVoice,
                                            bool notify)
{
    CSynthMemory *root = memory();
    if (!root || !lib)
        return false;
    auto *library = static_cast<CLibraryFile *>(lib);
    bool copied = false;
    {
        MemoryLock lock(owner());
        CPrmCtrl *voiceMap = root->voiceMap();
        if (!voiceMap || srcBank < 0 || srcVoice < 0 || srcVoice >= library->GetDirectorySize(srcBank)
            || !voiceMap->GetVoiceMem(dstBank, dstVoice, nullptr))
            return false;
        CPrmCtrl *previous = library->AttachPrmCtrl(voiceMap);
        copied = library->CopyVoiceDataToLibrary(srcBank, srcVoice, dstBank, dstVoice, false);
        library->AttachPrmCtrl(previous);
    }
    if (copied && notify)
        NotifyAll();
    return copied;
}

QString ZantorIMemAPIQObject::importBankName(void *, short bank)
{
    return isBankEditable(bank) ? bankName(bank) : QString();
}

int ZantorIMemAPIQObject::importBankType(void *, short bank)
{
    return isBankEditable(bank) ? bankType(bank) : -1;
}

QString ZantorIMemAPIQObject::importVoiceName(void *lib, short bank, short voice)
{
    if (!lib || !memory())
        return QString();
    auto *library = static_cast<CLibraryFile *>(lib);
    MemoryLock lock(owner());
    if (voice < 0 || voice >= library->GetDirectorySize(bank))
        return QString();
    const QString name = library->GetDirectryName(bank, voice);
    return name.isEmpty() ? QString() : name;
}

QString ZantorIMemAPIQObject::bankName(short bank)
{
    CSynthMemory *root = memory();
    if (!root || bank < 0)
        return QString();
    MemoryLock lock(owner());
    QString name;
    root->GetBankName(bank, name);
    return name.isEmpty() ? QString() : name;
}

int ZantorIMemAPIQObject::bankType(short bank)
{
    CSynthMemory *root = memory();
    if (!root || bank < 0)
        return -1;
    MemoryLock lock(owner());
    return root->GetBankType(bank);
}

QString ZantorIMemAPIQObject::shortBankName(int msb, int lsb)
{
    CSynthMemory *root = memory();
    if (!root)
        return QString();
    MemoryLock lock(owner());
    QString name;
    if (!root->GetShortBankName(msb, lsb, name) || name.isEmpty())
        return QString();
    return name;
}

int ZantorIMemAPIQObject::bankTableID(int part)
{
    CSynthMemory *root = memory();
    if (!root)
        return 0;
    MemoryLock lock(owner());
    int id = 0;
    return root->GetBankTableID(part, id) ? id : 0;
}

bool ZantorIMemAPIQObject::isBankEditable(short bank)
{
    CSynthMemory *root = memory();
    if (!root)
        return false;
    MemoryLock lock(owner());
    return root->IsBankEditable(bank);
}

QString ZantorIMemAPIQObject::nthDisplayBank(short n, short &tableId, short &msb, short &lsb)
{
    tableId = msb = lsb = 0;
    CSynthMemory *root = memory();
    if (!root)
        return QString();
    QString name;
    int kind = 0, m = 0, l = 0, id = 0;
    {
        MemoryLock lock(owner());
        if (!root->GetDisplayBankInfo(n, name, kind, m, l, id))
            return QString();
    }
    msb = short(m);
    lsb = short(l);
    tableId = short(id);
    return kind == 1 ? bankName(short(id)) : name;
}

QString ZantorIMemAPIQObject::voiceName(short bank, short voice)
{
    CSynthMemory *root = memory();
    if (!root)
        return QString();
    MemoryLock lock(owner());
    QString name;
    return root->GetVoiceNameInBank(bank, voice, name) ? name : QString();
}

QString ZantorIMemAPIQObject::voiceNameCategory(short bank, short voice, QString &category)
{
    category = QString();
    CSynthMemory *root = memory();
    if (!root)
        return QString();
    MemoryLock lock(owner());
    QString name;
    if (!root->GetVoiceNameInBank(bank, voice, name, category)) {
        category = QString();
        return QString();
    }
    return name;
}

void ZantorIMemAPIQObject::setVoiceName(short bank, short voice, const QString &name)
{
    CSynthMemory *root = memory();
    if (!root)
        return;
    MemoryLock lock(owner());
    root->SetVoiceName(bank, voice, name);
}

bool ZantorIMemAPIQObject::initVoice(short bank, short voice)
{
    CSynthMemory *root = memory();
    if (!root)
        return false;
    MemoryLock lock(owner());
    return root->InitVoice(bank, voice);
}

bool ZantorIMemAPIQObject::loadToEditBuffer(short bank, short voice, bool monitor)
{
    ZantorIMemAPI *o = owner();
    CSynthMemory *root = memory();
    if (!o || !root || !o->MAPI_cs())
        return false;
    QPointer<ZantorIMemAPIQObject> self(this);
    bool copied = false;
    {
        MemoryLock lock(o);
        copied = root->CopyVoiceToEditBuffer(bank, voice);
    }
    if (!copied || !self)
        return false;
    if (monitor) {
        setMonitorVoice(-1, 0, nullptr, true);
        QWidget *window = nullptr;
        o->MAPI_cs()->CS_openEditor(kVoiceLibraryModule, kVoiceLibraryEditor, &window, nullptr, true);
    }
    if (!self)
        return false;
    dirty(false);
    {
        MemoryLock lock(o);
        root->setCompareMode(false);
    }
    CloseUnwantedEditorWindows();
    {
        MemoryLock lock(o);
        if (CPrmCtrl *voiceMap = root->voiceMap())
            voiceMap->ResetLink();
    }
    flush(false);
    emit editBufferLoaded(bank, voice);
    emit enterCompareMode(false);
    NotifyAll();
    return true;
}

bool ZantorIMemAPIQObject::storeEditBuffer(short bank, short voice)
{
    CSynthMemory *root = memory();
    if (!root)
        return false;
    {
        MemoryLock lock(owner());
        if (!root->CopyEditBufferToVoice(bank, voice))
            return false;
    }
    NotifyAll();
    // Stored: the edit buffer has no changes of its own any more.
    m_editBufferDirty = false;
    m_voiceLibraryDirty = true;
    emit voiceStored(bank, voice);
    return true;
}

void ZantorIMemAPIQObject::setCompareMode(bool on)
{
    ZantorIMemAPI *o = owner();
    CSynthMemory *root = memory();
    IClientServices *cs = o ? o->MAPI_cs() : nullptr;
    if (!root || !cs)
        return;
    short id = 0, bank = -1, voice = -1;
    bool already = false;
    {
        MemoryLock lock(o);
        already = root->compareMode() == on;
        if (!already) {
            m_switchingCompare = true;
            root->setCompareMode(on);
            if (CPrmCtrl *voiceMap = root->voiceMap())
                voiceMap->GetEditBufferInfo(id, bank, voice);
        }
    }
    // Its receivers run with no lock of ours held.
    if (already) {
        emit enterCompareMode(on);
        return;
    }
    QWidget *window = nullptr;
    if (on) {
        cs->CS_openEditor(kDialogsModule, kAuditionStoredEditor, &window, nullptr, true);
        if (bank != -1 && voice != -1) {
            MemoryLock lock(o);
            // The voice memory keeps the edit (with the boards' blocks) until
            // compare mode is left.
            CPrmCtrl *voiceMap = root->voiceMap();
            if (voiceMap) {
                voiceMap->GetVceMem()->cacheEditBuffer(nullptr, true);
                if (root->CopyVoiceToEditBuffer(bank, voice))
                    voiceMap->ResetLink();
            }
        }
    } else {
        if (bank != -1 && voice != -1) {
            MemoryLock lock(o);
            if (CPrmCtrl *voiceMap = root->voiceMap())
                voiceMap->GetVceMem()->restoreEditBuffer(nullptr, true);
        }
        cs->CS_openEditor(kDialogsModule, kAuditionEditBufferEditor, &window, nullptr, true);
        MemoryLock lock(o);
        if (CPrmCtrl *voiceMap = root->voiceMap())
            voiceMap->ResetLink();
    }
    m_switchingCompare = false;
    NotifyAll();
    emit editBufferLoaded(-2, -2);
    emit enterCompareMode(on);
}

bool ZantorIMemAPIQObject::compareMode()
{
    CSynthMemory *root = memory();
    if (!root)
        return false;
    MemoryLock lock(owner());
    return root->compareMode();
}

// ---------------------------------------------------------------- voice clipboard

namespace {

const char kVoiceMimeType[] = "application/x-quorvel-zantor-editor-2";

QClipboard *clipboard()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// The voice record on the clipboard; empty when it holds none.
QByteArray clipboardRecord()
{
    QClipboard *board = clipboard();
    const QMimeData *data = board ? board->mimeData(QClipboard::Clipboard) : nullptr;
    return data ? data->data(QString::fromLatin1(kVoiceMimeType)) : QByteArray();
}

// Hands a voice record to the clipboard. Called with no lock held: the
// clipboard tells its listeners at once.
void putOnClipboard(QClipboard *board, const QByteArray &record)
{
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(kVoiceMimeType), record);
    board->setMimeData(data, QClipboard::Clipboard);
}

} // namespace

bool ZantorIMemAPIQObject::copyToClipboardImpl(short bank, short first, short last)
{
    CSynthMemory *root = memory();
    QClipboard *board = clipboard();
    if (!board || !root || first < 0 || last < 0)
        return false;
    QByteArray record;
    {
        MemoryLock lock(owner());
        if (!root->GetDataForClipboard(bank, first, last, record))
            return false;
    }
    putOnClipboard(board, record);
    return true;
}

bool ZantorIMemAPIQObject::copyToClipboard(short bank, short first, short last, void *lib)
{
    CSynthMemory *root = memory();
    if (!root || first < 0 || last < 0)
        return false;
    {
        MemoryLock lock(owner());
        if (!root->voiceMap())
            return false;
    }
    // The caller learns whether the voices are on the clipboard.
    if (!lib)
        return copyToClipboardImpl(bank, first, last);

    // Voices of an import library go through the voice memory: each is put
    // in its place for the copy, and the voice memory is given back after.
    // All of it under one hold of the memory lock, so that no receive or
    // remote edit of the bank comes between and is undone by the giving back.
    QClipboard *board = clipboard();
    if (!board)
        return false;
    QByteArray record;
    bool copied = false;
    {
        MemoryLock lock(owner());
        CPrmCtrl *voiceMap = root->voiceMap();
        std::vector<QByteArray> saved;
        for (int v = first; v <= last; ++v) {
            int size = 0;
            const uchar *bytes = voiceMap->GetVoiceMem(bank, short(v), &size);
            saved.push_back(bytes && size > 0 ? QByteArray(reinterpret_cast<const char *>(bytes), size)
                                              : QByteArray());
        }
        for (int v = first; v <= last; ++v)
            copyToMainVoices(lib, bank, short(v), bank, short(v), false);
        copied = root->GetDataForClipboard(bank, first, last, record);
        for (int v = first; v <= last; ++v) {
            const QByteArray &bytes = saved[size_t(v - first)];
            if (!bytes.isEmpty())
                voiceMap->CopyVoiceMem(bank, reinterpret_cast<const uchar *>(bytes.constData()), bank, short(v));
        }
    }
    if (copied)
        putOnClipboard(board, record);
    return copied;
}

bool ZantorIMemAPIQObject::pasteFromClipboard(short bank, short voice)
{
    CSynthMemory *root = memory();
    if (!clipboard() || !root || !isBankEditable(bank))
        return false;
    const QByteArray record = clipboardRecord();
    if (record.isEmpty())
        return false;
    MemoryLock lock(owner());
    return root->SetDataFromClipboard(bank, voice, record);
}

bool ZantorIMemAPIQObject::canPasteFromClipboard(short bank, short)
{
    CSynthMemory *root = memory();
    if (!clipboard() || !root || !isBankEditable(bank))
        return false;
    const QByteArray record = clipboardRecord();
    if (record.size() <= 1)
        return false;
    // The record's source bank is kept as a signed byte.
    return bankType(short(static_cast<signed char>(record.at(1)))) == bankType(bank);
}

bool ZantorIMemAPIQObject::moveVoices(short bank, short first, short last, short to)
{
    CSynthMemory *root = memory();
    if (!root)
        return false;
    {
        MemoryLock lock(owner());
        if (!root->MoveVoicesInBank(bank, first, last, to))
            return false;
    }
    NotifyAll();
    return true;
}

void ZantorIMemAPIQObject::getEditBufferVoice(short &bank, short &voice, bool &noSource)
{
    CSynthMemory *root = memory();
    CPrmCtrl *voiceMap = root ? root->voiceMap() : nullptr;
    if (!voiceMap) {
        bank = voice = -1;
        noSource = true;
        return;
    }
    MemoryLock lock(owner());
    short id = 0;
    noSource = voiceMap->GetEditBufferInfo(id, bank, voice) != 0;
}

void ZantorIMemAPIQObject::setMonitorMode(bool on) { m_monitorMode = on; }
bool ZantorIMemAPIQObject::monitorMode() { return m_monitorMode; }

void ZantorIMemAPIQObject::setCurrDrumKeyChannel(int channel)
{
    m_drumKeyChannel = channel;
    emit signalDrumKeyNoteChange(channel);
}

int ZantorIMemAPIQObject::getCurrDrumKeyChannel() { return m_drumKeyChannel; }
bool ZantorIMemAPIQObject::isEditBufferDirty() { return m_editBufferDirty.load(); }
void ZantorIMemAPIQObject::setEditBufferDirty(bool d) { dirty(d); }
bool ZantorIMemAPIQObject::isVoiceLibraryDirty() { return m_voiceLibraryDirty; }
void ZantorIMemAPIQObject::setVoiceLibraryDirty(bool d) { m_voiceLibraryDirty = d; }
bool ZantorIMemAPIQObject::isDocDirty() { return isEditBufferDirty(); }
void ZantorIMemAPIQObject::setDocDirty(bool d) { setEditBufferDirty(d); }

QString ZantorIMemAPIQObject::nameFromNotifiers(CSimpleNotifier_KELVA **notifiers) const
{
    QString text;
    for (int i = 0; i < 10; ++i) {
        const int c = notifiers[i]->getValue() & 0xFF;
        if (c == 0)
            break;
        text += QChar::fromLatin1(char(c));
    }
    return text;
}

void ZantorIMemAPIQObject::voiceNameChangedImpl(CSimpleNotifier_KELVA **notifiers, int type)
{
    if (!notifiers)
        return;
    for (int i = 0; i < 10; ++i)
        if (!notifiers[i])
            return;
    emit editVoiceNameChanged(nameFromNotifiers(notifiers), type);
}

void ZantorIMemAPIQObject::voiceNameChangedNormal(int) { voiceNameChangedImpl(m_normalNameNotifiers, 0); }
void ZantorIMemAPIQObject::voiceNameChangedDrum(int) { voiceNameChangedImpl(m_drumNameNotifiers, 1); }
void ZantorIMemAPIQObject::voiceNameChangedPlugin(int) { voiceNameChangedImpl(m_pluginNameNotifiers, 2); }

void ZantorIMemAPIQObject::ObserveEditVoiceName()
{
    ZantorIMemAPI *o = owner();
    if (!o || (m_normalNameNotifiers && m_drumNameNotifiers && m_pluginNameNotifiers))
        return;
    const struct
    {
        CSimpleNotifier_KELVA **&array;
        const char *address;
        const char *slot;
    } kinds[] = {
        {m_normalNameNotifiers, "00kNormalCommonExtra/kNrmComVoiceName", "1voiceNameChangedNormal(int)"},
        {m_drumNameNotifiers, "00kDrumCommonExtra/kDrmComVoiceName", "1voiceNameChangedDrum(int)"},
        {m_pluginNameNotifiers, "00kPluginCommonExtra/kPlgComVoiceName", "1voiceNameChangedPlugin(int)"},
    };
    for (const auto &k : kinds) {
        delete[] k.array;
        k.array = new CSimpleNotifier_KELVA *[10]();
    }
    for (int i = 1; i <= 10; ++i) {
        for (const auto &k : kinds) {
            auto *notifier = new CSimpleNotifier_KELVA(this);
            k.array[i - 1] = CSimpleNotifier_KELVA::Create(
                *o, this, QString::fromLatin1(k.address) + QString::number(i), 0, k.slot, notifier);
        }
    }
}

void ZantorIMemAPIQObject::getEditVoiceType(int &type, QString &typeName)
{
    short bank = -1, voice = -1;
    bool noSource = true;
    getEditBufferVoice(bank, voice, noSource);
    const QString name = bankName(bank);
    if (name.contains(QLatin1String("Norm"))) {
        type = 0;
        typeName = QStringLiteral("Normal");
    } else if (name.contains(QLatin1String("Drum"))) {
        type = 1;
        typeName = QStringLiteral("Drum");
    } else {
        type = 2;
        typeName = QStringLiteral("Plugin");
    }
}

QString ZantorIMemAPIQObject::getEditVoiceName()
{
    if (!m_normalNameNotifiers || !m_drumNameNotifiers || !m_pluginNameNotifiers)
        return QString();
    int type = 0;
    QString typeName;
    getEditVoiceType(type, typeName);
    CSimpleNotifier_KELVA **array =
        type == 1 ? m_drumNameNotifiers : type == 2 ? m_pluginNameNotifiers : m_normalNameNotifiers;
    return nameFromNotifiers(array);
}

void ZantorIMemAPIQObject::setEditVoiceName(const QString &name, int type)
{
    if (m_switchingCompare)
        return;
    CSimpleNotifier_KELVA **array =
        type == 1 ? m_drumNameNotifiers : type == 2 ? m_pluginNameNotifiers : m_normalNameNotifiers;
    if (!array)
        return;
    const QByteArray bytes = name.toLatin1();
    for (int i = 0; i < 10; ++i)
        array[i]->setValue(i < bytes.size() ? uchar(bytes.at(i)) : 0);
}

bool ZantorIMemAPIQObject::getVoiceData(short bank, short first, short last, QByteArray &out)
{
    CSynthMemory *root = memory();
    if (!root)
        return false;
    MemoryLock lock(owner());
    return root->GetDataForClipboard(bank, first, last, out);
}

bool ZantorIMemAPIQObject::setVoiceData(short bank, short voice, const QByteArray &data)
{
    CSynthMemory *root = memory();
    if (!root)
        return false;
    MemoryLock lock(owner());
    return root->SetDataFromClipboard(bank, voice, data);
}

void ZantorIMemAPIQObject::selectPluginBoard(int board, bool flag)
{
    CSynthMemory *root = memory();
    if (!root)
        return;
    MemoryLock lock(owner());
    if (CPrmCtrl *voiceMap = root->voiceMap())
        voiceMap->SelectPlugInBoard(board, flag);
}

void ZantorIMemAPIQObject::initPluginBoardData()
{
    CSynthMemory *root = memory();
    if (!root)
        return;
    MemoryLock lock(owner());
    if (CPrmCtrl *voiceMap = root->voiceMap()) {
        voiceMap->InitPlugInBoardData();
        voiceMap->SelectPlugInBoard(voiceMap->GetSelectedPlugInBoardNo(), voiceMap->GetBoardCheck());
    }
}

void ZantorIMemAPIQObject::setPluginBoardCheck(bool on)
{
    CSynthMemory *root = memory();
    if (!root)
        return;
    MemoryLock lock(owner());
    if (CPrmCtrl *voiceMap = root->voiceMap())
        voiceMap->SelectPlugInBoard(voiceMap->GetSelectedPlugInBoardNo(), on);
}

void ZantorIMemAPIQObject::NP_editorClosing(const QString &board)
{
    if (m_nativeParams)
        m_nativeParams->editorClosing(board);
}

void ZantorIMemAPIQObject::NP_setCurrentNativeParamsEditor(const QString &board, QWidget *editor)
{
    if (m_nativeParams)
        m_nativeParams->setCurrentNativeParamsEditor(board, editor);
}

bool ZantorIMemAPIQObject::NP_anyPluginNativeParamsDialogsOpen()
{
    return m_nativeParams && m_nativeParams->anyPluginNativeParamsDialogsOpen();
}

QWidget *ZantorIMemAPIQObject::NP_closeAllButOneNativeParamsDialog(const QString &board, bool all,
                                                                   IClientServices *services)
{
    return m_nativeParams ? m_nativeParams->closeAllButOneNativeParamsDialog(board, all, services) : nullptr;
}

bool ZantorIMemAPIQObject::setMonitorVoice(int bank, int voice, void *lib, bool force)
{
    if (!force && bank == m_monitorBank && voice == m_monitorVoice && lib == m_monitorImport)
        return false;
    m_monitorBank = bank;
    m_monitorVoice = voice;
    m_monitorImport = lib;
    return bank != -2;
}

void ZantorIMemAPIQObject::getMonitorVoice(int &bank, int &voice, void *&lib)
{
    bank = m_monitorBank;
    voice = m_monitorVoice;
    lib = m_monitorImport;
}

void ZantorIMemAPIQObject::flush(bool full)
{
    CSynthMemory *root = memory();
    if (root) {
        MemoryLock lock(owner());
        if (CPrmCtrl *voiceMap = root->voiceMap()) {
            auto relink = [voiceMap](uchar hi, uchar mid) {
                uchar address[3] = {hi, mid, 0};
                PRMINFO info;
                if (!voiceMap->GetPrmInfo(0, address, info))
                    return;
                uchar *data = nullptr;
                uchar size = 0;
                if (voiceMap->GetData(0, address, data, size) && data)
                    voiceMap->ResetLink(0, address, data, size, info.linkIndex);
            };
            for (int i = 0; i < 4; ++i)
                relink(0x44, uchar(i));
            relink(0x4A, uchar(getCurrDrumKeyChannel()));
        }
    }
    emit editBufferLoaded(full ? -2 : -1, full ? -2 : -1);
    NotifyAll();
}

void ZantorIMemAPIQObject::suppressMIDI(bool on)
{
    CSynthMemory *root = memory();
    CPrmCtrl *voiceMap = root ? root->voiceMap() : nullptr;
    if (!voiceMap)
        return;
    // An unbalanced release must not leave the count below zero, where the
    // next suppression would not silence the output.
    if (on)
        ++m_suppressCount;
    else if (m_suppressCount > 0)
        --m_suppressCount;
    MemoryLock lock(owner());
    voiceMap->SuppressMIDI(m_suppressCount >= 1);
}

QString ZantorIMemAPIQObject::voiceNameAndCategory(short msb, short lsb, short voice, QString &category)
{
    CSynthMemory *root = memory();
    if (!root)
        return QString();
    QString name;
    int kind = 0, m = 0, l = 0, id = 0;
    bool found = false;
    {
        MemoryLock lock(owner());
        for (int n = 0; root->GetDisplayBankInfo(n, name, kind, m, l, id); ++n) {
            if (m == msb && l == lsb) {
                found = true;
                break;
            }
        }
    }
    if (!found)
        return QString();
    if (kind == 1)
        return voiceNameCategory(short(id), voice, category);
    category = QString();
    MemoryLock lock(owner());
    CPrmCtrl *voiceMap = root->voiceMap();
    return voiceMap ? voiceMap->GetStrTblKeyData(uint(id), uint(voice)) : QString();
}

// ---------------------------------------------------------------- bulk receive

void ZantorIMemAPIQObject::requestPresetVoiceBulk() { specialRequest(PresetRequest, -1); }
void ZantorIMemAPIQObject::requestMultiBulk() { specialRequest(MultiRequest, -1); }
void ZantorIMemAPIQObject::requestUserVoiceBulk(int bank) { specialRequest(UserBankRequest, bank); }
void ZantorIMemAPIQObject::specialBulkRequestTimeOuted() { requestUserVoiceBulk(-1); }

void ZantorIMemAPIQObject::startRequest(RequestKind kind, int interval)
{
    CSynthMemory *root = memory();
    switch (kind) {
    case PresetRequest:
        root->requestPresetVoiceBulk(this, interval);
        break;
    case MultiRequest:
        root->requestMultiBulk(this, interval);
        break;
    case UserBankRequest:
        root->requestUserVoiceBulk(s_rememberedBank.load(), this, interval);
        break;
    }
}

void ZantorIMemAPIQObject::specialRequest(RequestKind kind, int bank)
{
    ZantorIMemAPI *o = owner();
    if (!o || !memory())
        return;
    // The first dump takes the request back to idle on the MIDI thread under
    // the same lock, so the two never cross.
    MemoryLock lock(o);
    int expected = 0;
    if (m_requestState.compare_exchange_strong(expected, 1)) {
        if (kind == UserBankRequest)
            s_rememberedBank = bank;
        m_specialKind = kind;
        startRequest(kind, getTransmitInterval());
        {
            QMutexLocker guard(&m_mutex);
            if (!m_specialConnection)
                m_specialConnection = connect(m_specialTimer, &QTimer::timeout, this,
                                              &ZantorIMemAPIQObject::onSpecialTimerFired, Qt::UniqueConnection);
        }
        startTimer(m_specialTimer, timing().specialRequestTimeoutMs);
        return;
    }
    expected = 1;
    if (m_requestState.compare_exchange_strong(expected, 0)) {
        // No dump came: the instrument may not know the special request.
        releaseSpecialTimer();
        startRequest(kind, -1);
    }
}

void ZantorIMemAPIQObject::onSpecialTimerFired()
{
    RequestKind kind;
    {
        MemoryLock lock(owner());
        // A dump that came meanwhile ended the wait.
        if (m_requestState.load() != 1)
            return;
        kind = m_specialKind;
    }
    switch (kind) {
    case PresetRequest:
        requestPresetVoiceBulk();
        break;
    case MultiRequest:
        requestMultiBulk();
        break;
    case UserBankRequest:
        specialBulkRequestTimeOuted();
        break;
    }
}

void ZantorIMemAPIQObject::releaseSpecialTimer()
{
    QMutexLocker guard(&m_mutex);
    disconnect(m_specialConnection);
    m_specialConnection = {};
    stopTimer(m_specialTimer);
}

void ZantorIMemAPIQObject::onRcvBulk()
{
    if (m_requestState.exchange(0) == 1)
        releaseSpecialTimer();
}

void ZantorIMemAPIQObject::onRcvProgressChanged(int percent)
{
    emit bulkProgressChanged(percent);
    if (percent < 100 || !owner())
        return;
    if (QThread::currentThread() == thread())
        endOfReceive();
    else
        QCoreApplication::postEvent(this, plainEvent(ReceiveCompletedEventType));
}

void ZantorIMemAPIQObject::endOfReceive()
{
    ZantorIMemAPI *o = owner();
    if (!o)
        return;
    CSynthMemory *root = memory();
    IPrefsQuery_KELVA *prefs = o->MAPI_prefs();
    if (prefs && root) {
        bool presets = false;
        {
            MemoryLock lock(o);
            CPrmCtrl *voiceMap = root->voiceMap();
            presets = voiceMap && voiceMap->HasPresetVoices();
        }
        prefs->setProperty(kPrefPresetVoices, QVariant(presets ? 1 : 0));
    }
    TDocuSaveLoad::dirty = true;
    setDocDirty(true);
    stopBulkRequest();
    NotifyAll();
}

void ZantorIMemAPIQObject::OnRcvErrorOccured(int code)
{
    emit bulkRcvErrorOccurred(code);
}

// ---------------------------------------------------------------- bulk transmit

int ZantorIMemAPIQObject::scaledInterval() const
{
    return int(std::lround(m_sendInterval.load() * timing().transmitIntervalScale));
}

void ZantorIMemAPIQObject::startTransmit(int interval)
{
    m_sendInterval = interval;
    startTimer(m_bulkTimer, scaledInterval());
}

void ZantorIMemAPIQObject::sendMultiBulk()
{
    ZantorIMemAPI *o = owner();
    CSynthMemory *root = memory();
    if (!root)
        return;
    m_lastSendPercent = -1;
    {
        MemoryLock lock(o);
        root->sendMultiBulk(this);
    }
    startTransmit(0);
}

void ZantorIMemAPIQObject::sendUserVoiceBulk(int bank)
{
    ZantorIMemAPI *o = owner();
    CSynthMemory *root = memory();
    if (!root)
        return;
    int state = m_identityState.load();
    if (state == 0) {
        if (!m_identityState.compare_exchange_strong(state, 1))
            return;
        m_identityBank = bank;
        // Queued: the transmit starts from the event loop whoever ended the
        // check. Not to sendUserVoiceBulk itself: a start that finds the
        // answer already taken must not begin a new check.
        connect(this, SIGNAL(identityReplyChecked(int)), this, SLOT(onIdentityChecked(int)),
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
        {
            MemoryLock lock(o);
            root->sendIdentityReqBulk(this);
        }
        startTimer(m_identityTimer, timing().identityTimeoutMs);
        return;
    }
    // Still waiting, or the answer was already taken by an earlier call.
    if (state == 1 || !m_identityState.compare_exchange_strong(state, 0))
        return;
    int interval = getTransmitInterval();
    if (state == 2 && interval < MinIntervalWithoutReplyMs)
        interval = MinIntervalWithoutReplyMs;
    disconnect(this, SIGNAL(identityReplyChecked(int)), nullptr, nullptr);
    stopTimer(m_identityTimer);
    m_lastSendPercent = -1;
    {
        MemoryLock lock(o);
        root->sendUserVoiceBulk(bank, this);
    }
    startTransmit(interval);
}

void ZantorIMemAPIQObject::onIdentityChecked(int bank)
{
    const int state = m_identityState.load();
    if (state == 2 || state == 3)
        sendUserVoiceBulk(bank);
}

void ZantorIMemAPIQObject::onRcvIdentityReply()
{
    // Only the first of reply and time-out is taken.
    int waiting = 1;
    if (!m_identityState.compare_exchange_strong(waiting, 3))
        return;
    stopTimer(m_identityTimer);
    emit identityReplyChecked(m_identityBank.load());
}

void ZantorIMemAPIQObject::identityReplyTimeOut()
{
    int waiting = 1;
    if (!m_identityState.compare_exchange_strong(waiting, 2))
        return;
    emit identityReplyChecked(m_identityBank.load());
}

void ZantorIMemAPIQObject::bulkTimer()
{
    CSynthMemory *root = memory();
    if (!root)
        return;
    bool more = false;
    {
        MemoryLock lock(owner());
        more = root->continueBulkSend();
    }
    if (more)
        startTimer(m_bulkTimer, scaledInterval());
}

void ZantorIMemAPIQObject::monitorVoice(short bank, short voice)
{
    CSynthMemory *root = memory();
    if (!root)
        return;
    m_lastSendPercent = -1;
    {
        MemoryLock lock(owner());
        root->BulkDumpVoice(bank, voice, this);
    }
    startTransmit(0);
}

void ZantorIMemAPIQObject::monitorImportVoice(void *lib, short bank, short voice)
{
    CSynthMemory *root = memory();
    if (!lib || !root)
        return;
    auto *library = static_cast<CLibraryFile *>(lib);
    {
        MemoryLock lock(owner());
        CPrmCtrl *voiceMap = root->voiceMap();
        int size = 0;
        uchar *stored = voiceMap ? voiceMap->GetVoiceMem(bank, voice, &size) : nullptr;
        if (!stored || size <= 0 || voice < 0 || voice >= library->GetDirectorySize(bank))
            return;
        // The send takes its messages from the voice memory when it starts:
        // the import voice stands in the voice's place for that moment and
        // the stored voice is back before anything else can look.
        const QByteArray kept(reinterpret_cast<const char *>(stored), size);
        CPrmCtrl *previous = library->AttachPrmCtrl(voiceMap);
        const bool staged = library->CopyVoiceDataToLibrary(bank, voice, bank, voice, false);
        library->AttachPrmCtrl(previous);
        if (staged) {
            m_lastSendPercent = -1;
            root->BulkDumpVoice(bank, voice, this);
        }
        std::memcpy(stored, kept.constData(), size_t(size));
        if (!staged)
            return;
    }
    startTransmit(0);
}

void ZantorIMemAPIQObject::monitorEditBuffVoice(short bank, short)
{
    CSynthMemory *root = memory();
    CPrmCtrl *voiceMap = root ? root->voiceMap() : nullptr;
    if (!voiceMap)
        return;
    {
        MemoryLock lock(owner());
        short id = 0, category = -1, voice = -1;
        if (voiceMap->GetEditBufferInfo(id, category, voice) != 0)
            return; // no stored voice is the edit buffer's source
        m_lastSendPercent = -1;
        root->BulkDumpEditBuffer(this, bank);
    }
    startTransmit(0);
}

void ZantorIMemAPIQObject::onSendProgressChanged(int percent, int)
{
    if (m_lastSendPercent.exchange(percent) == percent)
        return;
    if (percent == 100)
        stopBulkRequest();
    emit bulkProgressChanged(percent);
}

void ZantorIMemAPIQObject::stopBulkRequest()
{
    {
        QMutexLocker lock(&m_mutex);
        stopTimer(m_identityTimer);
        m_identityState = 0;
        disconnect(this, SIGNAL(identityReplyChecked(int)), nullptr, nullptr);
        stopTimer(m_specialTimer);
        m_requestState = 0;
        disconnect(m_specialConnection);
        m_specialConnection = {};
    }
    // The bulk timer is left running: its next step finds nothing to send.
    if (CSynthMemory *root = memory())
        root->stopBulkRequest();
}

void ZantorIMemAPIQObject::cancelBulkReceive() { stopBulkRequest(); }

// ---------------------------------------------------------------- voice parameter data

void ZantorIMemAPIQObject::getVoiceParameterData()
{
    if (CSynthMemory *root = memory()) {
        MemoryLock lock(owner());
        root->getVoiceParameterData();
    }
}

void ZantorIMemAPIQObject::resetVoiceParameterData()
{
    if (CSynthMemory *root = memory()) {
        {
            MemoryLock lock(owner());
            root->resetVoiceParameterData();
        }
        NotifyAll();
    }
}

void ZantorIMemAPIQObject::deleteVoiceParameterData()
{
    if (CSynthMemory *root = memory()) {
        MemoryLock lock(owner());
        root->deleteVoiceParameterData();
    }
}
