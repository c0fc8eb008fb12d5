// The host already runs a Qt application: the server uses it, installs no
// pump of its own and never quits it.
#include "appserver/CAppServer.h"
#include "appserver/TMarshallEvent_KELVA.h"
#include "platform/HostEventLoopTimer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// One delivered call: its target, its value, and whether it ran on the application's thread.
struct Call
{
    QObject *target;
    int value;
    bool onGui;
};
std::vector<Call> g_calls;

void record(QObject *target, int value)
{
    // onGui compares the running thread with the thread the Qt application lives on.
    g_calls.push_back({target, value, QThread::currentThread() == qApp->thread()});
}

TEST(AppServerQtApp, UsesTheRunningApplicationAndNeverQuitsIt)
{
    // The application exists before the first Instance, so the server must adopt it.
    QCoreApplication *host = QCoreApplication::instance();
    CAppServer *server = CAppServer::Instance();
    EXPECT_EQ(server->app(), host);
    // No host timers are installed, because Qt's own loop pumps events here.
    EXPECT_EQ(KHost::InstalledEventLoopTimers(), 0);
    ASSERT_NE(CAppServer::MS(), nullptr);
    EXPECT_EQ(CAppServer::MS()->thread(), host->thread());

    server->release();
    // Even after the last release and a pass of the loop, the application is neither deleted nor
    // closing down.
    QCoreApplication::processEvents();
    EXPECT_EQ(QCoreApplication::instance(), host);
    EXPECT_FALSE(QCoreApplication::closingDown());
    // The dispatcher stays with the application, for the next server.
    EXPECT_NE(CAppServer::MS(), nullptr);
}

TEST(AppServerQtApp, FirstCallsFromTwoThreadsShareOneServer)
{
    std::atomic<bool> go{false};
    CAppServer *seen[2] = {nullptr, nullptr};
    auto first = [&](int i) {
        // Both threads spin on the flag, so their first Instance calls come as close together as
        // possible.
        while (!go.load()) {
        }
        seen[i] = CAppServer::Instance();
    };
    std::thread a(first, 0), b(first, 1);
    go = true;
    a.join();
    b.join();
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    // Two first calls make one server with two uses, which is why the test releases twice below.
    EXPECT_EQ(seen[0]->usageCount(), 2);
    // MS() lives on the application's thread even when the first Instance came from a worker.
    EXPECT_EQ(CAppServer::MS()->thread(), qApp->thread());
    seen[0]->release();
    seen[0]->release();
}

TEST(AppServerQtApp, LastReleaseOffTheGuiThreadKeepsTheServerForTheNextUser)
{
    CAppServer *server = CAppServer::Instance();
    // The last release runs on a worker thread. The count reaches 0, but the same server is handed
    // to the next Instance, which counts from 1 again.
    std::thread([server] { server->release(); }).join();
    EXPECT_EQ(server->usageCount(), 0);
    EXPECT_EQ(CAppServer::Instance(), server);
    EXPECT_EQ(server->usageCount(), 1);
    server->release();
}

TEST(AppServerQtApp, CallsRunOnTheGuiThreadInOrderAndSeeDeletedTargetsAsNull)
{
    CAppServer *server = CAppServer::Instance();
    g_calls.clear();
    QObject kept;
    QPointer<QObject> gone = new QObject;
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            QCoreApplication::postEvent(CAppServer::MS(), new TMarshallEvent_KELVA(&kept, &record, i));
        QCoreApplication::postEvent(CAppServer::MS(), new TMarshallEvent_KELVA(gone.data(), &record, 50));
    });
    worker.join();
    // The target is deleted after its call was posted but before delivery.
    delete gone.data();
    // Delivers all 51 calls. The one whose target was deleted receives nullptr, while the other 50
    // keep their target and order.
    QCoreApplication::sendPostedEvents();

    ASSERT_EQ(g_calls.size(), 51u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(g_calls[i].value, i);
        EXPECT_EQ(g_calls[i].target, &kept);
        EXPECT_TRUE(g_calls[i].onGui);
    }
    EXPECT_EQ(g_calls[50].target, nullptr);
    EXPECT_EQ(g_calls[50].value, 50);
    server->release();
}

// A target type that also derives IWithoutProtection. The test checks that a call on it still
// reaches its callback with the same pointer.
struct Unprotected : QObject, IWithoutProtection
{
};

QObject *g_seen = nullptr;
// Starts as a non-null pointer that is no real object, so a later nullptr shows that the call
// cleared it.
QObject *g_other = reinterpret_cast<QObject *>(1);
int g_a = 0, g_b = 0, g_c = 0;
unsigned g_u = 0;
QString g_text;

TEST(AppServerQtApp, EveryCallKindReachesItsCallback)
{
    CAppServer *server = CAppServer::Instance();
    QObject target;
    QObject other;
    QPointer<QObject> vanishing = new QObject;
    Unprotected raw;
    QObject *ms = CAppServer::MS();

    // A call with no target and no arguments delivers nullptr as its target.
    QCoreApplication::postEvent(ms, new TMarshallEvent_KELVA(nullptr, [](QObject *t) { g_seen = t; }));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(g_seen, nullptr);

    // The value lies above the int range, which checks that an unsigned argument arrives
    // unchanged.
    QCoreApplication::postEvent(ms, new TMarshallEvent_KELVA(&target, [](QObject *, unsigned u) { g_u = u; }, 0xFFFFFFFEu));
    QCoreApplication::postEvent(ms, new TMarshallEvent_KELVA(&target, [](QObject *, QObject *o) { g_other = o; }, &other));
    QCoreApplication::postEvent(ms, new TMarshallEvent_KELVA(&target, [](QObject *, int a, int b, int c) {
        g_a = a;
        g_b = b;
        g_c = c;
    }, 1, -2, 3));
    // The callback copies the text out of the posted QString pointer.
    QCoreApplication::postEvent(ms, new TMarshallEvent_KELVA(&target, [](QObject *, QString *s) { g_text = *s; },
                                                             new QString(QStringLiteral("text"))));
    QCoreApplication::postEvent(ms, new TMarshallEvent_KELVA(&raw, [](QObject *t) { g_seen = t; }));
    // One flush delivers all five queued calls, each to its own callback.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(g_u, 0xFFFFFFFEu);
    EXPECT_EQ(g_other, &other);
    EXPECT_EQ(g_a, 1);
    EXPECT_EQ(g_b, -2);
    EXPECT_EQ(g_c, 3);
    EXPECT_EQ(g_text, QStringLiteral("text"));
    EXPECT_EQ(g_seen, &raw);

    // The second object of a 1259 is guarded as well.
    QCoreApplication::postEvent(ms, new TMarshallEvent_KELVA(&target, [](QObject *, QObject *o) { g_other = o; },
                                                             vanishing.data()));
    delete vanishing.data();
    // The second object was deleted while its call was queued, so it arrives as nullptr.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(g_other, nullptr);
    server->release();
}

TEST(AppServerQtApp, TheDispatcherSwallowsOtherEvents)
{
    CAppServer *server = CAppServer::Instance();
    QEvent other(QEvent::Type(QEvent::User + 7));
    // sendEvent returns true for an event type the code does not use, so the event counts as
    // handled.
    EXPECT_TRUE(QCoreApplication::sendEvent(CAppServer::MS(), &other));
    server->release();
}

} // namespace
