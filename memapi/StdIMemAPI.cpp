/*
 * Holds the state every parameter memory service shares and answers the interface operations that
 * need no instrument knowledge. initialize makes the recursive memory mutex, resets the fields and
 * only then publishes the service in the shared lifetime record. terminate withdraws it from that
 * record first, so queued deliveries and blink ticks stop using it, and only then deletes the
 * mutex, the blink timer and the session object. Observer registration keeps one observer proxy
 * per key and connects its trigger signal directly to each proxy's process slot.
 */
#include "StdIMemAPI.h"

#include "TMemProxy_KELVA.h"

#include "interfaces/IPrefsQuery_KELVA.h"

#include "memapi/MemLocker.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace {

// Qt's string connect form: the leading 2 marks a signal and the leading 1 a slot, as the SIGNAL
// and SLOT macros add them.
const char kTriggerSignal[] = "2trigger(const Q_UINT8*,int,Q_UINT32)";
const char kProcessSlot[] = "1process(const Q_UINT8*,int,Q_UINT32)";

// Key of one editor association: element 3, param 10, channel 1, index 0 give "3;10;1;0"; the
// separators keep 1,23 and 12,3 apart.
QString associationKey(short element, short param, short channel, int index)
{
    return QStringLiteral("%1;%2;%3;%4").arg(element).arg(param).arg(channel).arg(index);
}

} // namespace

StdIMemAPI::StdIMemAPI()
    : m_life(std::make_shared<Internal::ServiceLife>())
{
    m_observers.reserve(17);
}

// Clears the service from the lifetime record even when terminate did not run, so a delivery or
// blink tick still holding the record sees null.
StdIMemAPI::~StdIMemAPI()
{
    {
        std::lock_guard<std::recursive_mutex> life(m_life->lock);
        m_life->service = nullptr;
    }
    qDeleteAll(m_observers);
    m_observers.clear();
}

KRESULT StdIMemAPI::initialize()
{
    // The mutex comes first: the guarded fields below are written under it, and MemLocker locks
    // nothing while it is null.
    m_memMutex = new MemoryMutex;
    m_qself = nullptr;
    m_blinkTimer = nullptr;
    m_memTask = nullptr;
    m_ioProxy = nullptr;
    m_prefs = nullptr;
    m_cs = nullptr;
    m_deviceNumber = 0;
    m_ignoreIntermediate = false;
    m_online = 1;
    m_blinkPhase = false;
    {
        // m_closing and m_suspendCount are guarded by the mutex, so even their start values are
        // written with it held.
        MemLocker lock(m_memMutex);
        m_closing = false;
        m_suspendCount = 0;
    }
    m_workspace = nullptr;
    {
        // Published last, once every field has its start value, so a delivery that finds the
        // service in the record finds it ready.
        std::lock_guard<std::recursive_mutex> life(m_life->lock);
        m_life->service = this;
    }
    return KResult::Ok;
}

KRESULT StdIMemAPI::terminate()
{
    {
        // Waits for a delivery that is using the service right now.
        std::lock_guard<std::recursive_mutex> life(m_life->lock);
        m_life->service = nullptr;
    }
    // The pointer is cleared before the delete, so MAPI_lock and MAPI_tryLock see null from here
    // on, not a freed mutex.
    MemoryMutex *mutex = m_memMutex;
    m_memMutex = nullptr;
    delete mutex;
    QObject *session = m_qself;
    m_qself = nullptr;
    QTimer *blink = m_blinkTimer;
    m_blinkTimer = nullptr;
    // Made before there was a session object, the timer has no parent to go
    // with. Off its thread it can only be deleted later; a tick until then
    // finds the service gone.
    if (blink && !blink->parent()) {
        if (blink->thread() == QThread::currentThread())
            delete blink;
        else
            blink->deleteLater();
    }
    delete session; // a timer made with the session object goes with it
    return KResult::Ok;
}

KRESULT StdIMemAPI::MAPI_suspended() const
{
    MemLocker lock(m_memMutex);
    // Ok while at least one suspension is open: two suspends and one resume leave the count at 1,
    // still suspended.
    return m_suspendCount > 0 ? KResult::Ok : KResult::Fail;
}

KRESULT StdIMemAPI::MAPI_stringList(int, QStringList *) const { return KResult::NotImplemented; }

KRESULT StdIMemAPI::MAPI_translateErrorCode(KRESULT code, QString *text)
{
    // Only a null text fails; the code is rendered in lowercase hex without padding, so 255 gives
    // "error code:0xff".
    if (!text)
        return KResult::Fail;
    *text = QStringLiteral("error code:0x%1").arg(uint32_t(code), 0, 16);
    return KResult::Ok;
}

KRESULT StdIMemAPI::MAPI_forceRecursiveUpdate(QWidget *) { return KResult::NotImplemented; }

KRESULT StdIMemAPI::MAPI_associateEditor(short element, short param, short channel, int index, const QUuid &editor,
                                         int subId)
{
    MemLocker lock(m_memMutex);
    // insert replaces an earlier association for the same address, so the last editor set wins.
    m_editorAssociations.insert(associationKey(element, param, channel, index), TEditorAssociation{editor, subId});
    return KResult::Ok;
}

KRESULT StdIMemAPI::MAPI_getAssociatedEditor(short element, short param, short channel, int index, QUuid &editor,
                                             int &subId)
{
    MemLocker lock(m_memMutex);
    const auto it = m_editorAssociations.constFind(associationKey(element, param, channel, index));
    // A missing association is not an error: editor comes back null, subId 0, and the result is
    // still Ok.
    if (it == m_editorAssociations.constEnd()) {
        editor = QUuid();
        subId = 0;
    } else {
        editor = it->editor;
        subId = it->subId;
    }
    return KResult::Ok;
}

KRESULT StdIMemAPI::MAPI_registerWindowControl(const char *, const QUuid &, int) { return KResult::NotImplemented; }
KRESULT StdIMemAPI::MAPI_sendWindowControl(const char *, unsigned short) { return KResult::NotImplemented; }
KRESULT StdIMemAPI::MAPI_performUndoRedo(bool) { return KResult::NotImplemented; }
KRESULT StdIMemAPI::MAPI_save4undo(TMemProxy_KELVA *) { return KResult::NotImplemented; }
KRESULT StdIMemAPI::MAPI_pushUndoObject(QBuffer *) { return KResult::NotImplemented; }
KRESULT StdIMemAPI::MAPI_flushUndoBuffers() { return KResult::NotImplemented; }

KRESULT StdIMemAPI::MAPI_totalRecall(void *, bool, unsigned int, IMPClientProgressHandler *, KRESULT *)
{
    return KResult::Fail;
}

KRESULT StdIMemAPI::MAPI_recallFeatureSet(uint32_t *, char16_t **, uint32_t *, bool *, uint32_t *)
{
    return KResult::NotImplemented;
}

void StdIMemAPI::MAPI_cancelRecall() {}

KRESULT StdIMemAPI::MAPI_ignoreIntermediateChanges() const
{
    return m_ignoreIntermediate.load() ? KResult::Ok : KResult::Fail;
}

KRESULT StdIMemAPI::MAPI_setIgnoreIntermediateChanges(bool ignore) const
{
    m_ignoreIntermediate = ignore;
    return KResult::Ok;
}

KRESULT StdIMemAPI::MAPI_closingDown(bool set) const
{
    MemLocker lock(m_memMutex);
    // A one-way latch: set true marks closing and only initialize clears it; set false just asks.
    // Ok means closing, Fail means running.
    if (set)
        m_closing = true;
    return m_closing ? KResult::Ok : KResult::Fail;
}

QObject *StdIMemAPI::MAPI_qself() const { return m_qself; }

int StdIMemAPI::MAPI_online() const { return m_online.load(); }

KRESULT StdIMemAPI::MAPI_setOnline(unsigned int online)
{
    m_online = int(online);
    return KResult::Ok;
}

KRESULT StdIMemAPI::MAPI_registerObserver(TMemProxyBasic *proxy, unsigned int key, TObserverProxy_KELVA *given)
{
    MemLocker lock(m_memMutex);
    // While closing, registration is skipped yet reported Ok; the recursive mutex lets
    // MAPI_closingDown lock again here.
    if (MAPI_closingDown(false) == KResult::Ok)
        return KResult::Ok;
    // One observer proxy per key: a second proxy on the same address reuses it, and given is used
    // only when the key has none yet.
    TObserverProxy_KELVA *observer = MAPI_findObserver(key, nullptr);
    if (!observer) {
        observer = given ? given : new TObserverProxy_KELVA;
        // Its posted events must reach it on the GUI thread.
        QCoreApplication *app = QCoreApplication::instance();
        // moveToThread can only push an object away from its own thread, hence the check that the
        // observer lives on this one.
        if (app && observer->thread() == QThread::currentThread() && observer->thread() != app->thread())
            observer->moveToThread(app->thread());
        m_observers.insert(key, observer);
    }
    // A proxy that is not a QObject still gets Ok, but without a connection no trigger reaches it.
    if (QObject *receiver = dynamic_cast<QObject *>(proxy)) {
        // Direct: process runs on the notifying thread and defers itself.
        // Unique: a proxy registered twice is still told once.
        QObject::connect(observer, kTriggerSignal, receiver, kProcessSlot,
                         Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
    }
    return KResult::Ok;
}

KRESULT StdIMemAPI::MAPI_unregisterObserver(TMemProxyBasic *proxy, unsigned int key)
{
    MemLocker lock(m_memMutex);
    // Only the connection goes; the observer proxy stays in the dictionary and is deleted with the
    // service.
    TObserverProxy_KELVA *observer = m_observers.value(key, nullptr);
    QObject *receiver = dynamic_cast<QObject *>(proxy);
    if (observer && receiver)
        QObject::disconnect(observer, kTriggerSignal, receiver, kProcessSlot);
    return KResult::Ok;
}

TObserverProxy_KELVA *StdIMemAPI::MAPI_findObserver(unsigned int key, KRESULT *error) const
{
    if (error)
        *error = KResult::Ok;
    MemLocker lock(m_memMutex);
    return m_observers.value(key, nullptr);
}

KRESULT StdIMemAPI::MAPI_lock(bool lock) const
{
    // Only a fault of the caller reaches this after terminate.
    if (!m_memMutex)
        return KResult::Unexpected;
    // Each true must be paired with a false on the same thread; nested pairs just count the
    // recursive mutex up and down.
    if (lock)
        lockMemory();
    else
        unlockMemory();
    return KResult::Ok;
}

void StdIMemAPI::lockMemory() const
{
    m_memMutex->lock();
}

void StdIMemAPI::unlockMemory() const
{
    m_memMutex->unlock();
}

KRESULT StdIMemAPI::MAPI_tryLock() const
{
    // The holding thread succeeds again, the mutex being recursive; a holder on another thread
    // makes it fail at once instead of waiting.
    if (!m_memMutex || !m_memMutex->tryLock())
        return KResult::Fail;
    return KResult::Ok;
}

KRESULT StdIMemAPI::MAPI_suspendNotifications(bool suspend) const
{
    MemLocker lock(m_memMutex);
    // Suspensions nest: notifications resume only when every true has been matched by a false and
    // the count is back to 0.
    m_suspendCount += suspend ? 1 : -1;
    return KResult::Ok;
}

KRESULT StdIMemAPI::MAPI_blocked() const { return MAPI_suspended(); }

KRESULT StdIMemAPI::MAPI_associate(TMIDIProxyInOut *proxy, IPrefsQuery_KELVA *prefs, int index,
                                   IClientServices *services)
{
    // Only one MIDI proxy is supported (MAPI_proxiesNeeded answers 1), so any other index is
    // rejected before anything changes.
    if (index != 0)
        return KResult::InvalidArg;
    MemLocker lock(m_memMutex);
    m_ioProxy = proxy;
    m_prefs = prefs;
    // A null services pointer keeps the earlier client services, while proxy and prefs are always
    // replaced.
    if (services)
        m_cs = services;
    m_deviceNumber = 0;
    if (prefs) {
        // Preference property 0, cut to its low byte, gives the device number; anything above 7
        // falls back to 0, so 5 gives 5 and 10 gives 0.
        const unsigned char device = static_cast<unsigned char>(prefs->getProperty(0).toInt() & 0xFF);
        m_deviceNumber = device > 7 ? 0 : device;
    }
    return KResult::Ok;
}

KRESULT StdIMemAPI::MAPI_setWorkspace(QWorkspace *workspace)
{
    m_workspace = workspace;
    return KResult::Ok;
}

QWorkspace *StdIMemAPI::MAPI_workspace(KRESULT *error) const
{
    // The QPointer turns null once the workspace is destroyed, so a vanished workspace reports
    // Fail.
    QWorkspace *w = m_workspace.data();
    if (error)
        *error = w ? KResult::Ok : KResult::Fail;
    return w;
}

TMIDIProxyInOut *StdIMemAPI::MAPI_ioProxy(int index) const { return index == 0 ? m_ioProxy : nullptr; }
int StdIMemAPI::MAPI_proxiesNeeded() const { return 1; }
IClientServices *StdIMemAPI::MAPI_cs() const { return m_cs; }
IPrefsQuery_KELVA *StdIMemAPI::MAPI_prefs() const { return m_prefs; }

QTimer *StdIMemAPI::MAPI_blinkingTimer(bool *phase, KRESULT *error) const
{
    if (error)
        *error = KResult::Ok;
    // Made once, on the first request from the GUI thread; later calls from any thread get the
    // same timer and read the phase.
    if (!m_blinkTimer) {
        // The timer belongs to the GUI thread; nobody else may make it.
        QCoreApplication *app = QCoreApplication::instance();
        if (!app || QThread::currentThread() != app->thread()) {
            if (error)
                *error = KResult::Fail;
            return nullptr;
        }
        // Parented to the session object when there is one, so deleting that object in terminate
        // takes the timer along; otherwise terminate deletes it itself.
        m_blinkTimer = new QTimer(m_qself);
        // The lambda keeps the lifetime record alive and checks it under its lock, so a tick after
        // terminate leaves the freed service untouched.
        QObject::connect(m_blinkTimer, &QTimer::timeout, m_blinkTimer, [this, life = m_life] {
            std::lock_guard<std::recursive_mutex> alive(life->lock);
            if (life->service)
                m_blinkPhase = !m_blinkPhase.load();
        });
        // A tick every 512 ms flips the phase, so one on-off blink cycle lasts 1024 ms.
        m_blinkTimer->start(512);
    }
    if (phase)
        *phase = m_blinkPhase.load();
    return m_blinkTimer;
}

KRESULT StdIMemAPI::MAPI_signalSlot(const char *signal, QObject *receiver, const char *slot, bool connect) const
{
    MemLocker lock(m_memMutex);
    // Connections go through the session object; before setSessionObject, or with any null
    // argument, the result is Fail.
    if (!m_qself || !receiver || !signal || !slot)
        return KResult::Fail;
    const bool ok = connect ? bool(QObject::connect(m_qself, signal, receiver, slot))
                            : QObject::disconnect(m_qself, signal, receiver, slot);
    return ok ? KResult::Ok : KResult::Fail;
}

KRESULT StdIMemAPI::MAPI_slotSignal(const char *slot, QObject *sender, const char *signal, bool connect) const
{
    MemLocker lock(m_memMutex);
    if (!m_qself || !sender || !signal || !slot)
        return KResult::Fail;
    const bool ok = connect ? bool(QObject::connect(sender, signal, m_qself, slot))
                            : QObject::disconnect(sender, signal, m_qself, slot);
    return ok ? KResult::Ok : KResult::Fail;
}

KRESULT StdIMemAPI::MAPI_serviceFrequentTasks() { return KResult::Ok; }
KRESULT StdIMemAPI::MAPI_MPNotify(const tagMPMSG &) { return KResult::False; }
KRESULT StdIMemAPI::MAPI_saveViaStream(QDataStream &) { return KResult::Fail; }
KRESULT StdIMemAPI::MAPI_loadViaStream(QDataStream &) { return KResult::Fail; }

KRESULT StdIMemAPI::MAPI_getIndParamEditState(short, short, short, bool &shown, bool &enabled)
{
    // Defaults to shown and enabled but answers Fail, so TMemProxy_KELVA::setWidgetShowState
    // leaves the widget as it is.
    shown = true;
    enabled = true;
    return KResult::Fail;
}

KRESULT StdIMemAPI::MAPI_saveIStream(IStream *) { return KResult::NotImplemented; }
KRESULT StdIMemAPI::MAPI_loadIStream(IStream *) { return KResult::NotImplemented; }

KRESULT StdIMemAPI::MAPI_readMIDIFromPort(int, const void *bytes, int length, bool sysEx, bool channelMessage)
{
    // The port is ignored: every port feeds the same reader.
    return MAPI_readMIDI(bytes, length, sysEx, channelMessage);
}

KRESULT StdIMemAPI::MAPI_setPortsFromPreferences() { return KResult::Ok; }

KRESULT StdIMemAPI::MAPI_getZR517FromInpatch(short, short, short, bool *, IMemAPI::TSingleBaseAddress *,
                                             KRESULT *error)
{
    // The outcome is reported through error while the result itself is Ok; callers must look at
    // error.
    if (error)
        *error = KResult::NotImplemented;
    return KResult::Ok;
}

KRESULT StdIMemAPI::MAPI_setZR517FromInpatch(short, short, short, int) { return KResult::NotImplemented; }

KRESULT StdIMemAPI::MAPI_reqMeterData(bool, TMemProxyBasic *, short, short, short) const
{
    return KResult::NotImplemented;
}

KRESULT StdIMemAPI::MAPI_meterTable(int, int &, KRESULT *error) const
{
    if (error)
        *error = KResult::NotImplemented;
    return KResult::Ok;
}

KRESULT StdIMemAPI::MAPI_reqTimeCodeCounter(bool, TMemProxyBasic *) const { return KResult::NotImplemented; }

KRESULT StdIMemAPI::MAPI_fsNotifier(KRESULT *error) const
{
    if (error)
        *error = KResult::NotImplemented;
    return KResult::Ok;
}

KRESULT StdIMemAPI::MAPI_uiEvent(unsigned int) { return KResult::Ok; }
