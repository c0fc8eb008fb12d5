#include "CAppServer.h"

#include "CApplication_p.h"
#include "TMarshallEvent_KELVA.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QThread>

#include <mutex>

namespace {

// Guards Instance, release, the constructor, the destructor and the quit
// step. A function-local static: two threads making the first call must not
// both create it. A standard mutex, so that thread checkers see it.
std::recursive_mutex &serverLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// All under serverLock.
CAppServer *s_singleton = nullptr;
// The application this library started, or null when the host runs its own.
// It outlives the server that started it until the quit tick, so a server
// made in between takes it over instead of leaving it running unowned.
Internal::CApplication *s_application = nullptr;
// 0 running, 1 quit requested, 2 quit being performed.
int quitRequestCount = 0;

std::atomic<QObject *> s_marshallDispatcher{nullptr};

// GUI thread only: how deep the pump is nested (a pump running while posted
// events of an outer pump are being delivered).
int s_timerActivated = 0;

int s_argc = 0;

// The receiver of every marshalled call; it handles nothing else.
class CMarshallDispatcher : public QObject
{
public:
    bool event(QEvent *e) override
    {
        if (!e)
            return false;
        TMarshallEvent_KELVA::takeOver();
        const int type = int(e->type());
        if (type >= TMarshallEvent_KELVA::CallTarget && type <= TMarshallEvent_KELVA::CallTargetText) {
            if (auto *call = dynamic_cast<TMarshallEvent_KELVA *>(e))
                call->process();
            return false;
        }
        return true;
    }
};

// Qt post routine: the dispatcher goes with the application that runs it.
void release_marshalling_object()
{
    delete s_marshallDispatcher.exchange(nullptr);
}

void restoreBusyCursorCallback(QObject *)
{
    QGuiApplication::restoreOverrideCursor();
}

bool onGuiThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Fires the due Qt timers once, without waiting. Qt 6 has no call that fires
// timers alone: its event dispatchers fire them only from processEvents,
// which in the same pass takes the window system's events (input, expose)
// and socket notices, and those reach Qt by no other way. With a host that
// runs no Qt this pump is all that drives Qt, so a pass without them would
// leave the editor's windows deaf; a zero-time QTimer is no way out either,
// as it fires through the same pass. Re-entry is guarded by TimerAction:
// only the outermost pump gets here, a pump nested in a handler of this pass
// only delivers posted events, and only the outermost quits Qt.
void activateTimers()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The pump: runs every 1 ms on the host's main thread, which is the Qt GUI
// thread of an application this library started.
void TimerAction(KHost::EventLoopTimerRef, void *)
{
    if (QCoreApplication::instance()) {
        const int outer = s_timerActivated++;
        QCoreApplication::sendPostedEvents();
        if (outer == 0) {
            // Without a running loop, deletes requested outside any event
            // delivery wait for an explicit request; a nested pump must not
            // delete objects whose handlers are still on the stack.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            activateTimers();
        }
        --s_timerActivated;
    }

    // A nested pump runs inside a handler of the outer one: the application
    // it would delete is still on the stack. The outer pump quits instead.
    if (s_timerActivated != 0)
        return;
    std::lock_guard<std::recursive_mutex> locker(serverLock());
    if (quitRequestCount == 1) {
        quitRequestCount = 2;
        QCoreApplication::exit(0);
        Internal::CApplication *app = s_application;
        s_application = nullptr;
        // Removes this timer; the post routine deletes the dispatcher.
        delete app;
    }
}

Internal::CApplication *createPluginApplication()
{
    QApplication::setDesktopSettingsAware(false);
    // The host keeps its own menu bar.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar, true);
    s_argc = 0;
    return new Internal::CApplication(s_argc);
}

} // namespace

namespace Internal {

CApplication::CApplication(int &argc)
    : QApplication(argc, nullptr)
{
    m_pumpTimer = KHost::InstallEventLoopTimer(0.0, 0.001, &TimerAction, nullptr);
}

CApplication::~CApplication()
{
    KHost::RemoveEventLoopTimer(m_pumpTimer);
    m_pumpTimer = nullptr;
}

} // namespace Internal

CAppServer::CAppServer()
    : m_count(1)
{
    std::lock_guard<std::recursive_mutex> locker(serverLock());
    if (s_application && quitRequestCount == 1) {
        // The last server went but its quit tick has not come yet: keep the
        // application and own it, so that it still quits with this server.
        quitRequestCount = 0;
    } else {
        quitRequestCount = 0;
        if (!QCoreApplication::instance())
            s_application = createPluginApplication();
    }
    if (!s_marshallDispatcher.load()) {
        auto *dispatcher = new CMarshallDispatcher;
        QCoreApplication *app = QCoreApplication::instance();
        if (app && dispatcher->thread() != app->thread())
            dispatcher->moveToThread(app->thread());
        s_marshallDispatcher.store(dispatcher);
        qAddPostRoutine(release_marshalling_object);
    }
}

CAppServer::~CAppServer()
{
    std::lock_guard<std::recursive_mutex> locker(serverLock());
    if (s_application && !QCoreApplication::closingDown()) {
        if (QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance(s_application->thread()))
            d->wakeUp();
        ++quitRequestCount;
    }
}

CAppServer *CAppServer::Instance()
{
    std::lock_guard<std::recursive_mutex> locker(serverLock());
    if (s_singleton)
        s_singleton->m_count.fetch_add(1);
    else
        s_singleton = new CAppServer;
    return s_singleton;
}

void CAppServer::release()
{
    std::lock_guard<std::recursive_mutex> locker(serverLock());
    const int32_t before = m_count.fetch_sub(1);
    if (before == 1 && onGuiThread()) {
        s_singleton = nullptr;
        delete this;
    }
}

int32_t CAppServer::use()
{
    return m_count.fetch_add(1);
}

int32_t CAppServer::usageCount() const
{
    return m_count.load();
}

QApplication *CAppServer::app() const
{
    return qobject_cast<QApplication *>(QCoreApplication::instance());
}

QObject *CAppServer::MS()
{
    return s_marshallDispatcher.load();
}

QObject *CAppServer::ms() const
{
    return MS();
}

void CAppServer::PrepareForBusyAction()
{
    auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    QObject *dispatcher = s_marshallDispatcher.load();
    if (!gui || QCoreApplication::closingDown() || !dispatcher || QThread::currentThread() != gui->thread())
        return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    QCoreApplication::postEvent(dispatcher, new TMarshallEvent_KELVA(nullptr, &restoreBusyCursorCallback));
}

void milisecondDelay(long ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}
