// The host has no Qt: the server starts the application and the test plays
// the host's event loop, firing its timers by hand.
#include "appserver/CAppServer.h"
#include "appserver/TMarshallEvent_KELVA.h"
#include "platform/HostEventLoopTimer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <thread>
#include <vector>

namespace {

// Plays one turn of the host's event loop by firing the installed host timers by hand. Every test
// calls it where a real host would return to its loop.
void tick()
{
    KHost::RunEventLoopTimers(false);
}

// The target starts as a non-null pointer that is no real object, and the value starts at -1. A
// call that passed nullptr or 0 can then be told apart from no call at all.
struct Recorded
{
    QObject *target = reinterpret_cast<QObject *>(1);
    int value = -1;
    int calls = 0;
};
Recorded g_rec;

// Stores what the delivered call received and counts the calls, so the test can check that it ran
// exactly once, with the posted target and value.
void recordInt(QObject *target, int value)
{
    g_rec.target = target;
    g_rec.value = value;
    ++g_rec.calls;
}

TEST(AppServerHostLoop, StartsQtPumpsItAndQuitsOnTheTickAfterTheLastRelease)
{
    // There is no Qt application before the first Instance, so the server has to create one. This
    // is the host-without-Qt case.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    CAppServer *server = CAppServer::Instance();
    ASSERT_NE(qApp, nullptr);
    EXPECT_EQ(server->app(), qApp);
    // Starting Qt installs exactly one host timer, which is the pump that tick() fires.
    EXPECT_EQ(KHost::InstalledEventLoopTimers(), 1);
    ASSERT_NE(CAppServer::MS(), nullptr);

    EXPECT_EQ(CAppServer::Instance(), server);
    // Each Instance call counts one use, so two calls give 2 and every Instance needs its own
    // release.
    EXPECT_EQ(server->usageCount(), 2);
    server->release();
    EXPECT_EQ(server->usageCount(), 1);

    QObject target;
    g_rec = Recorded();
    QCoreApplication::postEvent(CAppServer::MS(), new TMarshallEvent_KELVA(&target, &recordInt, 7));
    // Posting only queues the call; nothing runs until the host loop ticks.
    EXPECT_EQ(g_rec.calls, 0);
    tick();
    EXPECT_EQ(g_rec.calls, 1);
    EXPECT_EQ(g_rec.target, &target);
    EXPECT_EQ(g_rec.value, 7);

    // This is the last release: the count goes from 1 to 0.
    server->release();
    // Qt is not deleted inside the release, only by the next tick.
    EXPECT_NE(QCoreApplication::instance(), nullptr);
    // The tick after the last release ends Qt, removes its timer and leaves MS() null.
    tick();
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(KHost::InstalledEventLoopTimers(), 0);
    EXPECT_EQ(CAppServer::MS(), nullptr);

    // A later user starts Qt again.
    server = CAppServer::Instance();
    // Instance after a quit builds a fresh application rather than finding the old one.
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    EXPECT_NE(CAppServer::MS(), nullptr);
    server->release();
    tick();
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(KHost::InstalledEventLoopTimers(), 0);
}

TEST(AppServerHostLoop, ANewUserBeforeTheQuitTickTakesTheApplicationOver)
{
    // The use count drops to 0 and a quit is owed, but the application still exists because no
    // tick has run.
    CAppServer::Instance()->release();
    QCoreApplication *app = QCoreApplication::instance();
    ASSERT_NE(app, nullptr);

    CAppServer *server = CAppServer::Instance();
    // The new user comes before the tick, so that tick must keep both the application and its
    // timer.
    tick();
    EXPECT_EQ(QCoreApplication::instance(), app) << "quit must not run under a live server";
    EXPECT_EQ(KHost::InstalledEventLoopTimers(), 1);

    // ...and the quit is still owed when this server goes.
    server->release();
    tick();
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(KHost::InstalledEventLoopTimers(), 0);
}

TEST(AppServerHostLoop, DeferredDeletesRunUnderThePump)
{
    CAppServer *server = CAppServer::Instance();
    QPointer<QObject> doomed = new QObject;
    // deleteLater only queues a deferred delete. The object survives until the pump processes it.
    doomed->deleteLater();
    tick();
    EXPECT_TRUE(doomed.isNull());
    server->release();
    tick();
}

bool g_timerFired = false;
// Starts true, so the check fails if the nested pump never ran.
bool g_firedDuringNestedPump = true;

// Ticks again from inside a call that the outer tick is delivering, then notes whether the Qt
// timer had fired by that point.
void nestedPump(QObject *)
{
    tick();
    g_firedDuringNestedPump = g_timerFired;
}

TEST(AppServerHostLoop, QtTimersFireFromTheOuterPumpOnly)
{
    CAppServer *server = CAppServer::Instance();
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [] { g_timerFired = true; });
    timer.start();
    // Waits until the 1 ms timer is overdue, so a false g_timerFired can only mean the timer was
    // held back, not that it was not yet due.
    QThread::msleep(20);

    QCoreApplication::postEvent(CAppServer::MS(), new TMarshallEvent_KELVA(nullptr, &nestedPump));
    tick();
    // The nested tick must not fire the timer; the outer tick fires it after the handler returns.
    EXPECT_FALSE(g_firedDuringNestedPump);
    EXPECT_TRUE(g_timerFired);
    server->release();
    tick();
}

bool g_aliveAfterNestedPump = false;

// Records whether Qt still exists just after a nested tick that follows the last release.
void nestedPumpAfterTheLastRelease(QObject *)
{
    tick();
    g_aliveAfterNestedPump = QCoreApplication::instance() != nullptr;
}

// The last release asks the next tick to end Qt. A tick nested in a handler
// of the outer one must not: the outer tick is still delivering that
// handler's event. The outer tick ends Qt when it is done.
TEST(AppServerHostLoop, ANestedPumpLeavesTheQuitToTheOuterOne)
{
    CAppServer *server = CAppServer::Instance();
    // The call is posted before the last release, so the quit tick is the one that delivers it.
    QCoreApplication::postEvent(CAppServer::MS(), new TMarshallEvent_KELVA(nullptr, &nestedPumpAfterTheLastRelease));
    server->release();
    tick();
    EXPECT_TRUE(g_aliveAfterNestedPump);
    // Qt is gone once the outer tick finishes, even though the nested tick left it alive.
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(KHost::InstalledEventLoopTimers(), 0);
}

std::vector<int> g_order;
Qt::HANDLE g_guiThread = nullptr;
// Starts true and is ANDed on each call, so a single call off the GUI thread makes it false.
bool g_allOnGui = true;

void appendInOrder(QObject *, int value)
{
    g_allOnGui = g_allOnGui && QThread::currentThreadId() == g_guiThread;
    g_order.push_back(value);
}

TEST(AppServerHostLoop, CallsFromAWorkerArriveInOrderOnTheGuiThread)
{
    CAppServer *server = CAppServer::Instance();
    g_guiThread = QThread::currentThreadId();
    QObject target;
    // The worker posts 100 calls from a non-GUI thread. The join makes sure all of them are queued
    // before the single tick.
    std::thread worker([&target] {
        for (int i = 0; i < 100; ++i)
            QCoreApplication::postEvent(CAppServer::MS(), new TMarshallEvent_KELVA(&target, &appendInOrder, i));
    });
    worker.join();
    tick();
    // One tick delivers the whole queue in the order it was posted.
    ASSERT_EQ(g_order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(g_order[i], i);
    EXPECT_TRUE(g_allOnGui);
    server->release();
    tick();
}

bool g_textDelivered = false;
bool g_undeliveredDestroyed = false;

// Flags a delivery through its callback and a destruction through its destructor. This lets the
// test see a call that was destroyed without ever running.
struct ObservedTextCall : TMarshallEvent_KELVA
{
    ObservedTextCall(QObject *target, QString *text)
        : TMarshallEvent_KELVA(target, [](QObject *, QString *) { g_textDelivered = true; }, text)
    {
    }
    ~ObservedTextCall() override { g_undeliveredDestroyed = true; }
};

TEST(AppServerHostLoop, ACallStillQueuedWhenQtEndsIsDeletedWithItsText)
{
    CAppServer *server = CAppServer::Instance();
    // Posted by a Qt timer of the quit tick, after that tick's delivery of
    // posted events, so the application ends with the call still queued.
    QTimer *timer = new QTimer(qApp);
    timer->setSingleShot(true);
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, [] {
        QCoreApplication::postEvent(CAppServer::MS(),
                                    new ObservedTextCall(nullptr, new QString(QStringLiteral("never shown"))));
    });
    timer->start();
    // The sleep makes the 1 ms timer due in the quit tick, so it posts the call after that tick
    // has delivered posted events.
    QThread::msleep(20);
    server->release();
    tick();
    // Qt has ended; the call queued too late was never run but was still destroyed.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_FALSE(g_textDelivered);
    EXPECT_TRUE(g_undeliveredDestroyed);
}

TEST(AppServerHostLoop, BusyCursorStacksAndIsGoneAfterTheNextDelivery)
{
    CAppServer *server = CAppServer::Instance();
    // The two calls stack two wait-cursor overrides.
    CAppServer::PrepareForBusyAction();
    CAppServer::PrepareForBusyAction();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // A single tick clears both stacked overrides.
    tick();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Off the GUI thread it does nothing.
    std::thread([] { CAppServer::PrepareForBusyAction(); }).join();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    server->release();
    tick();
}

} // namespace
