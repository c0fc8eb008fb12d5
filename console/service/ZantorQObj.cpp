/*
 * Carries out the session object's life, its cross-thread plumbing, its dirty flag, remote focus,
 * recall completion, the re-sending of linked parameter groups and the voice-parameter-data calls.
 * A call made off the object's thread posts a custom event to the object instead of acting.
 * customEvent, on the object's own thread, turns each event back into a call of the same method,
 * which now takes its direct path. Counters and flags make repeated refresh, focus and dirty
 * requests share a single queued event. The owner pointer is read on each use, so after
 * detachOwner most paths do nothing.
 */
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

#include "service/ZantorQObj_p.h"

using namespace ServiceInternal::Session;

namespace {

// Preferences read here.
constexpr int kPrefTransmitInterval = 516;

// Shared by every instance; setTiming and timing copy the whole struct under s_timingLock, so a
// reader never sees a half-written set of waits.
std::mutex s_timingLock;
ZantorIMemAPIQObject::Timing s_timing;

// Carries three ints across threads; the caller picks the event type, so both window requests and
// remote focus use it.
class WindowOpenMessage : public QEvent
{
public:
    WindowOpenMessage(int type, int a, int b, int c) : QEvent(QEvent::Type(type)), a(a), b(b), c(c) {}
    int a, b, c;
};

// Holds OnRecallComplete's three flags until the call is repeated on the object's thread.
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
    // A QPointer becomes null if the timer is deleted before the event arrives, and customEvent
    // then skips it.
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

    // The leading "1" is the prefix Qt's SLOT macro puts on a slot signature, so the remote
    // notifier reaches internalOpenGuiWindow.
    if (owner && owner->synthMemory())
        owner->synthMemory()->connectRemoteNotifier(this, "1internalOpenGuiWindow(int,int,int)");

    // The special timer gets no connection here, unlike the bulk and identity timers.
    m_specialTimer = new QTimer(this);
    m_specialTimer->setSingleShot(true);
    m_identityTimer = new QTimer(this);
    m_identityTimer->setSingleShot(true);
    connect(m_identityTimer, SIGNAL(timeout()), this, SLOT(identityReplyTimeOut()));
}

// The notifiers are children and go with the object.
ZantorIMemAPIQObject::~ZantorIMemAPIQObject() = default;

// The owner is cleared before anything else, so events still queued find owner() null and return
// early.
void ZantorIMemAPIQObject::disposeFromService()
{
    detachOwner();
    // Without an application object there is no event loop to run deleteLater, so deletion happens
    // at once.
    if (QThread::currentThread() == thread() || !QCoreApplication::instance()) {
        delete this;
        return;
    }
    // The name notifiers are bound to the service that is going: they go now.
    NameNotifiers *const arrays[] = {m_normalNameNotifiers.get(), m_drumNameNotifiers.get(),
                                     m_pluginNameNotifiers.get()};
    for (NameNotifiers *array : arrays) {
        if (!array)
            continue;
        // Entries are set to null rather than removed, so later readers of the arrays can tell a
        // released notifier from a live one.
        for (CSimpleNotifier_KELVA *&notifier : *array) {
            delete notifier;
            notifier = nullptr;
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
    // The workspace is asked for only while the main thread runs; otherwise the result is null.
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
    // A negative preference is clamped; for example -5 gives 0 and 40 gives 40.
    return std::max(0, prefs->getProperty(kPrefTransmitInterval).toInt());
}

void ZantorIMemAPIQObject::startTimer(QTimer *timer, int ms)
{
    if (!timer)
        return;
    // The timer is restarted on its own thread: stop first, so a running timer starts its full ms
    // again, and single shot is forced.
    if (QThread::currentThread() == timer->thread()) {
        timer->stop();
        timer->setSingleShot(true);
        timer->start(ms);
        return;
    }
    // The posted event makes customEvent call startTimer again on this object's thread, where the
    // timer, a child, lives, so that second call takes the direct path.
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
    // Events are handled only on the object's own thread; a delivery on any other thread is
    // ignored.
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
        // The counter goes back down before the refresh, so a request that arrives during
        // NotifyAll queues a new event instead of being absorbed.
        m_pendingNotifyAll.fetch_sub(1);
        NotifyAll();
        break;
    case DirtyChangedEventType:
        // The flag is cleared before the value is read, so a change made after this point posts
        // another announcement.
        m_dirtyEventPending = false;
        announceDirty();
        break;
    case ReceiveCompletedEventType:
        endOfReceive();
        break;
    case TransferEndedEventType: {
        auto *e = static_cast<TransferEndedEvent *>(event);
        tellTransferEnded(e->how, e->serial);
        break;
    }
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
    // An unchanged value returns early, and no event is posted for it.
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
    // Only a change from the last announced value is emitted. For example, true then false set
    // before the queued event runs leaves false equal to the announced false, and nothing is
    // emitted.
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
    // The counter starts at -1. The first off-thread call moves it to 0 and posts. A second call
    // sees 1, steps back to 0 and returns. customEvent brings it back to -1.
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
    // The address is stored under m_mutex before the pending check, so the single queued delivery
    // reads the latest address.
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
        // The decrement happens under the same mutex as the read, so a focus stored after this
        // read posts a new event.
        m_pendingFocus.fetch_sub(1);
    }
    // An address still holding the initial -1 in any field is not announced.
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
    // The owner is checked before posting too, so a detached object queues nothing.
    if (QThread::currentThread() != thread()) {
        QCoreApplication::postEvent(this, new RecallCompleted(bUploading, bDocDirty, bEditBufferDirty));
        return;
    }
    // The document is marked dirty when either flag is set; setDocDirty is called only when not
    // uploading.
    DSL_setDocumentDirty(bDocDirty || bEditBufferDirty);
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
    // The table ends at an entry with a null name; an empty or unknown group does nothing, which
    // also keeps values from being empty below.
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
        // An element above 255 packs the element in its high bits and a channel in its low byte.
        // For example, 0x0203 gives element 2 and channel 3. The channel carries over to the
        // following unpacked entries unless a channel argument other than -1 overrides it.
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
    // Parameter 0 at the last entry's element and channel is written with 1 when the first
    // remembered value is 0, and with 0 otherwise. The loop then writes every remembered value
    // back in order.
    o->MAPI_setIndParam(short(last.element), 0, short(last.channel), values.first().value == 0 ? 1 : 0, 0,
                        IMemAPI::EPostAction(0));
    for (const Remembered &r : values)
        o->MAPI_setIndParam(short(r.element), short(r.param), short(r.channel), r.value, 0, IMemAPI::EPostAction(0));
}

// ---------------------------------------------------------------- voice parameter data

void ZantorIMemAPIQObject::getVoiceParameterData()
{
    if (CSynthMemory *root = memory()) {
        // Each call into the memory root is made while a MemoryLock is held for the owner.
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
        // The lock's scope ends before NotifyAll, so observers are refreshed after the memory lock
        // is released.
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
