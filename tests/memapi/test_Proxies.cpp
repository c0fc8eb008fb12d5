// Proxies, observer delivery to the GUI thread, notifiers, copy and paste
// records and the name observer, on a fake memory built on StdIMemAPI.
#include "FakeMemAPI.h"

#include "appserver/CAppServer.h"
#include "memapi/CSimpleNotifier_KELVA.h"
#include "memapi/TNameObserver_KELVA.h"
#include "memapi/TParamInfo.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <thread>
#include <vector>

namespace {

// Records the values a notifier reports.
struct ValueSpy
{
    // The lambda captures this with no context object, so the spy must stay alive while the
    // notifier can still emit.
    explicit ValueSpy(CSimpleNotifier_KELVA *n)
    {
        QObject::connect(n, &CSimpleNotifier_KELVA::valueChanged, [this](int v) { values.push_back(v); });
    }
    int count() const { return int(values.size()); }
    std::vector<int> values;
};

struct NameSpy
{
    explicit NameSpy(TNameObserver_KELVA *o)
    {
        // qOverload selects the const QString & signature among nameChange's overloads.
        QObject::connect(o, qOverload<const QString &>(&TNameObserver_KELVA::nameChange),
                         [this](const QString &t) { names << t; });
    }
    QStringList names;
};

class ProxyTest : public ::testing::Test
{
protected:
    void SetUp() override { m_server = CAppServer::Instance(); }
    // Posted events are flushed before the server is released, so no queued delivery runs after
    // it.
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents();
        m_server->release();
    }
    // Runs every queued event on the calling thread, in place of an event loop.
    static void deliver() { QCoreApplication::sendPostedEvents(); }

    CAppServer *m_server = nullptr;
};

// A proxy that only counts what reaches it and on which thread.
class CountingProxy : public QObject, public TMemProxy_KELVA
{
    Q_OBJECT
public:
    ~CountingProxy() override { detachFromMemory(); }
    // Registers only when bound and when observerKey accepts the address. A second call registers
    // again under the same key.
    void connectMemAPI() override
    {
        uint32_t key = 0;
        if (m_memAPI && observerKey(m_address.param, m_address.channel, key))
            m_memAPI->MAPI_registerObserver(this, key, nullptr);
    }
    std::atomic<int> offGui{0};
    int onGui = 0;
public slots:
    // Off the GUI thread it counts the call and asks for a GUI-thread delivery. On the GUI thread
    // it only counts. onGui therefore counts the deliveries that actually ran.
    void process(const Q_UINT8 *, int, Q_UINT32) override
    {
        if (QThread::currentThread() != qApp->thread()) {
            ++offGui;
            MAPI_postObserverEvent(m_memAPI, this);
        } else {
            ++onGui;
        }
    }
};

// A widget bound to a parameter, for showing and hiding.
class ProxyWidget : public QWidget, public TMemProxy_KELVA
{
    Q_OBJECT
public:
    ~ProxyWidget() override { detachFromMemory(); }
    // These widgets never observe. They exist to test connection state and visibility.
    void connectMemAPI() override {}
public slots:
    void process(const Q_UINT8 *, int, Q_UINT32) override {}
};

TEST_F(ProxyTest, AWorkerThreadChangeReachesAGuiProxyExactlyOnce)
{
    FakeMemAPI api;
    CSimpleNotifier_KELVA notifier;
    notifier.setMemAPIaddress(7, 12, 3);
    api.MAPI_assignServer(&notifier, 0);
    ValueSpy spy(&notifier);
    const int before = spy.count();

    std::thread worker([&] {
        for (int i = 1; i <= 10; ++i)
            api.store(7, 12, 3, 100 + i);
    });
    worker.join();
    // Ten stores leave exactly one delivery pending, because later alerts find one already queued.
    EXPECT_EQ(notifier.m_pendingDelivery.load(), 1);
    deliver();
    EXPECT_EQ(notifier.m_pendingDelivery.load(), 0);
    ASSERT_EQ(spy.count() - before, 1);
    // The delivery reads the current value, so it reports the last store, 110, not the first.
    EXPECT_EQ(spy.values.back(), 110);
    EXPECT_EQ(api.m_frequentTasks, 1);
    // The notifier wrote nothing back.
    EXPECT_EQ(api.m_log.size(), 10);
}

TEST_F(ProxyTest, TenNotificationsOffTheGuiThreadMakeOneDelivery)
{
    FakeMemAPI api;
    CountingProxy proxy;
    proxy.setMemAPIaddress(1, 2, 3);
    api.MAPI_assignServerChannel(&proxy, 0);
    std::thread([&] {
        for (int i = 0; i < 10; ++i)
            api.m_task->alertProxy(1, 2, 3);
    }).join();
    // All ten alerts reached the proxy off the GUI thread, yet they coalesce into one delivery.
    EXPECT_EQ(proxy.offGui.load(), 10);
    deliver();
    EXPECT_EQ(proxy.onGui, 1);
    EXPECT_EQ(proxy.m_pendingDelivery.load(), 0);
}

TEST_F(ProxyTest, AProxyRegisteredTwiceIsToldOnce)
{
    FakeMemAPI api;
    CountingProxy proxy;
    proxy.setMemAPIaddress(1, 2, 3);
    api.MAPI_assignServerChannel(&proxy, 0);
    proxy.connectMemAPI();
    // Called from the GUI thread, the alert is handled at once, so onGui is 1 without deliver().
    api.m_task->alertProxy(1, 2, 3);
    EXPECT_EQ(proxy.onGui, 1);
}

TEST_F(ProxyTest, ADeliveryForADeletedProxyIsHarmless)
{
    FakeMemAPI api;
    auto *proxy = new CountingProxy;
    proxy->setMemAPIaddress(1, 2, 3);
    api.MAPI_assignServerChannel(proxy, 0);
    std::thread([&] { api.m_task->alertProxy(1, 2, 3); }).join();
    // The proxy goes while its delivery is still queued. The delivery must skip it and still run
    // the frequent tasks once.
    delete proxy;
    deliver();
    EXPECT_EQ(api.m_frequentTasks, 1);
    // Nothing is left observing the address.
    EXPECT_TRUE(api.m_task->alertProxy(1, 2, 3));
}

TEST_F(ProxyTest, ADeliveryOutlivingItsServiceDoesNothing)
{
    auto *api = new FakeMemAPI;
    CountingProxy proxy;
    proxy.setMemAPIaddress(1, 2, 3);
    api->MAPI_assignServerChannel(&proxy, 0);
    std::thread([&] { MAPI_postObserverEvent(api, &proxy); }).join();
    // The proxy is unhooked and the memory deleted before the queued event runs. The delivery then
    // calls nothing and still clears the pending flag.
    proxy.disconnectMemAPI();
    proxy.m_memAPI = nullptr;
    delete api;
    deliver();
    EXPECT_EQ(proxy.onGui, 0);
    EXPECT_EQ(proxy.m_pendingDelivery.load(), 0);
}

// A call that reached a proxy after its destruction would be a use after
// free (the sanitizers stop the test there). What is counted: the notifier
// did reach live proxies while others went, so the race was run, and the
// address still serves a new proxy once exactly.
TEST_F(ProxyTest, ProxiesDestroyedWhileAnotherThreadNotifiesAreNeverCalled)
{
    FakeMemAPI api;
    std::atomic<bool> stop{false};
    std::thread notifier([&] {
        while (!stop.load())
            api.m_task->alertProxy(1, 2, 3);
    });
    int reached = 0;
    // Runs at least 2000 rounds, and up to 200000 while the notifier has not yet met a live proxy,
    // so the race happens even after a slow start.
    for (int i = 0; i < 2000 || (reached == 0 && i < 200000); ++i) {
        auto *proxy = new CountingProxy;
        proxy->setMemAPIaddress(1, 2, 3);
        api.MAPI_assignServerChannel(proxy, 0);
        // Flushing every 50 rounds keeps queued deliveries from piling up across the loop.
        if (i % 50 == 0)
            deliver();
        // Read under the memory lock: the notifier calls proxies under it.
        api.MAPI_lock(true);
        reached += proxy->offGui.load();
        api.MAPI_lock(false);
        delete proxy;
    }
    stop = true;
    notifier.join();
    deliver();
    EXPECT_GT(reached, 0) << "the notifier never met a live proxy";

    // After the churn, a fresh proxy on the same address gets exactly one off-GUI call and one
    // delivery. No stale observer or pending state was left behind.
    CountingProxy last;
    last.setMemAPIaddress(1, 2, 3);
    api.MAPI_assignServerChannel(&last, 0);
    std::thread([&] { api.m_task->alertProxy(1, 2, 3); }).join();
    deliver();
    EXPECT_EQ(last.offGui.load(), 1);
    EXPECT_EQ(last.onGui, 1);
}

TEST_F(ProxyTest, TheObserverPassesTheLowWordOfItsDataEvent)
{
    FakeMemAPI api;
    CountingProxy proxy;
    proxy.setMemAPIaddress(1, 2, 3);
    api.MAPI_assignServerChannel(&proxy, 0);
    // The observer lives on the GUI thread. A DataEvent sent to it calls the proxy once and is
    // accepted, while any other event type is refused.
    TObserverProxy_KELVA *observer = api.MAPI_findObserver(ObserverKey(1, 2, 3), nullptr);
    ASSERT_NE(observer, nullptr);
    EXPECT_EQ(observer->thread(), qApp->thread());
    TObserverProxy_KELVA::DataEvent data(0x12345678);
    EXPECT_TRUE(QCoreApplication::sendEvent(observer, &data));
    EXPECT_EQ(proxy.onGui, 1);
    QEvent other(QEvent::Type(QEvent::User + 1));
    EXPECT_FALSE(QCoreApplication::sendEvent(observer, &other));
}

TEST_F(ProxyTest, ADeliveryDroppedUndeliveredFreesItsGuard)
{
    // Leak checking of the sanitizer build catches a guard left behind.
    FakeMemAPI api;
    CountingProxy proxy;
    proxy.setMemAPIaddress(1, 2, 3);
    api.MAPI_assignServerChannel(&proxy, 0);
    std::thread([&] { api.m_task->alertProxy(1, 2, 3); }).join();
    // Discards the queued delivery before it can run, so the proxy never sees it.
    QCoreApplication::removePostedEvents(CAppServer::MS());
    deliver();
    EXPECT_EQ(proxy.onGui, 0);
}

TEST_F(ProxyTest, NothingIsPostedOnceTheServiceClosesDown)
{
    FakeMemAPI api;
    CountingProxy proxy;
    proxy.setMemAPIaddress(1, 2, 3);
    proxy.m_memAPI = &api;
    // Once the service is closing down, posting must neither queue an event nor mark the proxy
    // pending.
    api.MAPI_closingDown(true);
    std::thread([&] { MAPI_postObserverEvent(&api, &proxy); }).join();
    EXPECT_EQ(proxy.m_pendingDelivery.load(), 0);
    deliver();
    EXPECT_EQ(proxy.onGui, 0);
}

TEST_F(ProxyTest, AddressesOutsideTheKeyRangeNeverObserve)
{
    FakeMemAPI api;
    CSimpleNotifier_KELVA wide;
    // Param 2048 would share the key of element 1 param 0.
    wide.setMemAPIaddress(0, 2048, 0);
    api.MAPI_assignServer(&wide, 0);
    EXPECT_EQ(api.MAPI_findObserver(ObserverKey(0, 2048, 0), nullptr), nullptr);
    EXPECT_FALSE(api.m_task->alertProxy(0, 2048, 0));
}

TEST_F(ProxyTest, AlertProxyNeedsAnObserverAndNoSuspension)
{
    FakeMemAPI api;
    EXPECT_FALSE(api.m_task->alertProxy(4, 4, 4));
    CountingProxy proxy;
    proxy.setMemAPIaddress(4, 4, 4);
    api.MAPI_assignServerChannel(&proxy, 0);
    // Suspension makes alertProxy return false even though an observer exists. Lifting it restores
    // delivery, which from the GUI thread runs at once.
    api.MAPI_suspendNotifications(true);
    EXPECT_FALSE(api.m_task->alertProxy(4, 4, 4));
    api.MAPI_suspendNotifications(false);
    EXPECT_TRUE(api.m_task->alertProxy(4, 4, 4));
    EXPECT_EQ(proxy.onGui, 1);
}

TEST_F(ProxyTest, ProxyAddressAndInformation)
{
    FakeMemAPI api;
    CountingProxy proxy;
    proxy.setMemAPIaddress(1, 2, 3);
    // A channel of -1 keeps the current channel, 3, while the element and param change to 3 and 4.
    proxy.setMemAPIaddress(3, 4, -1);
    EXPECT_EQ(proxy.m_address.element, 3);
    EXPECT_EQ(proxy.m_address.param, 4);
    EXPECT_EQ(proxy.m_address.channel, 3);
    double v = -1, lo = -1, hi = -1;
    bool ok = false;
    proxy.m_memAPI = &api;
    api.m_max.insert(FakeMemAPI::addr(3, 4, 3), 99);
    // 12.9 is stored as 12, so the fraction is dropped, and -0.5 ends as 0. The maximum of 99
    // comes from the memory's table.
    EXPECT_TRUE(proxy.setInformation(12.9));
    EXPECT_EQ(api.m_values.value(FakeMemAPI::addr(3, 4, 3)), 12);
    EXPECT_TRUE(proxy.setInformation(-0.5));
    EXPECT_EQ(api.m_values.value(FakeMemAPI::addr(3, 4, 3)), 0);
    EXPECT_TRUE(proxy.getInformation(v, lo, hi, ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(hi, 99);

    // This proxy was never addressed, so it is not ready and both calls fail.
    CountingProxy unready;
    unready.m_memAPI = &api;
    EXPECT_FALSE(unready.getInformation(v, lo, hi, ok));
    EXPECT_FALSE(unready.setInformation(1));
}

TEST_F(ProxyTest, NamedAddressesParseOnceAndHideWhereTheyDoNotApply)
{
    FakeMemAPI api;
    ProxyWidget bound, unbound, numeric;
    bound.setNamedAddress(QStringLiteral("2/3/0"));
    // Server channel 1 lies within the alternative's range of 0 to 3, so the channel becomes 0 + 1
    // = 1.
    api.MAPI_assignServerChannel(&bound, 1);
    EXPECT_EQ(bound.m_address.channel, 1);
    const int parses = api.m_parses;
    // Setting the same name again parses nothing. A different name parses once more and drops the
    // connection until the proxy is reassigned.
    bound.setNamedAddress(QStringLiteral("2/3/0"));
    EXPECT_EQ(api.m_parses, parses);
    EXPECT_TRUE(bound.m_connected);
    bound.setNamedAddress(QStringLiteral("2/4/0"));
    EXPECT_FALSE(bound.m_connected);
    EXPECT_EQ(api.m_parses, parses + 1);

    unbound.show();
    unbound.setNamedAddress(QStringLiteral("2/3/0"));
    api.MAPI_assignServerChannel(&unbound, 9); // no alternative for channel 9
    EXPECT_TRUE(unbound.isHidden());

    numeric.show();
    // A proxy without a named address is not hidden, whatever the server channel.
    api.MAPI_assignServerChannel(&numeric, 9);
    EXPECT_FALSE(numeric.isHidden());
}

TEST_F(ProxyTest, NotifierFollowsTheMemoryAndWritesItsOwnValues)
{
    FakeMemAPI api;
    api.m_values.insert(FakeMemAPI::addr(5, 6, 1), 40);
    api.m_defaults.insert(FakeMemAPI::addr(5, 6, 1), 64);
    CSimpleNotifier_KELVA n;
    n.setMemAPIaddress(5, 6, 1);
    ValueSpy spy(&n);
    // Assignment makes the notifier process once: it reads 40 and emits it without writing
    // anything back.
    api.MAPI_assignServer(&n, 0);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(n.getValue(), 40);
    EXPECT_TRUE(api.m_log.isEmpty()) << "a notification is not written back";

    // The cached value emits nothing, unless asked to.
    n.setValue(40);
    EXPECT_EQ(spy.count(), 1);
    n.setAlwaysUpdate(true);
    n.setValue(40);
    EXPECT_EQ(spy.count(), 2);
    n.setAlwaysUpdate(false);

    // ...or unless the edit state changed.
    api.m_answerEditState = true;
    api.m_enabled = false;
    n.setValue(40);
    EXPECT_EQ(spy.count(), 3);

    // A new value is written once and logged.
    n.setValue(41);
    EXPECT_EQ(api.m_log, QStringList{QStringLiteral("5/6/1=41")});

    // Writes the memory's default, 64, for the notifier's address.
    n.reset2defaults(0);
    EXPECT_EQ(api.m_values.value(FakeMemAPI::addr(5, 6, 1)), 64);
}

TEST_F(ProxyTest, CopyRecordStreamOrderAndPaste)
{
    FakeMemAPI api;
    api.m_values.insert(FakeMemAPI::addr(0x0102, 0x0304, 0x0506), 0x0A0B0C0D);
    CSimpleNotifier_KELVA n;
    n.setMemAPIaddress(0x0102, 0x0304, 0x0506);
    api.MAPI_assignServer(&n, 0);

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        n.copyParameters(out, 0);
    }
    // The record streams channel, element, param and then value, each big-endian as QDataStream
    // writes them: 0x0506, 0x0102, 0x0304 and 0x0A0B0C0D.
    EXPECT_EQ(bytes, QByteArray::fromHex("0506" "0102" "0304" "0A0B0C0D"));

    TParamInfo record;
    record.element = 0x0102;
    record.channel = 0x0506;
    record.param = 0x0304;
    record.value = 77;
    QByteArray pasted;
    {
        QDataStream out(&pasted, QIODevice::WriteOnly);
        TParamInfoWriter_KELVA(record, &out);
    }
    {
        QDataStream in(pasted);
        n.pasteParameters(in, 0); // the memory says the record does not fit
    }
    EXPECT_EQ(n.getValue(), 0x0A0B0C0D);
    // With m_identical at 1 the record is accepted, and its value 77 is taken.
    api.m_identical = 1;
    {
        QDataStream in(pasted);
        n.pasteParameters(in, 0);
    }
    EXPECT_EQ(n.getValue(), 77);
    {
        // Seven bytes fall short of a full record (the copy above took ten), so the value set just
        // before, 5, stays.
        QDataStream in(pasted.left(7)); // cut short: nothing taken
        api.m_values.insert(FakeMemAPI::addr(0x0102, 0x0304, 0x0506), 5);
        n.pasteParameters(in, 0);
    }
    EXPECT_EQ(n.getValue(), 5);

    // Writer: -1 (bit 15) is the proxy's own param.
    TParamInfoWriter_KELVA own(n, 9, nullptr, -1);
    EXPECT_EQ(own.param, 0x0304);
    // Any param other than -1 is kept as given.
    TParamInfoWriter_KELVA other(n, 9, nullptr, 12);
    EXPECT_EQ(other.param, 12);
}

class SlotReceiver : public QObject
{
    Q_OBJECT
public:
    int plain = 0, withObject = 0;
public slots:
    void changed(int) { ++plain; }
    void changedObj(int, CSimpleNotifier *) { ++withObject; }
};

TEST_F(ProxyTest, CreateConnectsByTheSlotText)
{
    FakeMemAPI api;
    SlotReceiver r;
    // The leading '1' is the code that Qt's SLOT() puts before a slot signature. Create connects
    // by it, and the new notifier's first report calls each slot once.
    auto *a = CSimpleNotifier_KELVA::Create(api, &r, QStringLiteral("1/1/0"), 0, "1changed(int)");
    auto *b = CSimpleNotifier_KELVA::Create(api, &r, QStringLiteral("1/1/0"), 0,
                                            "1changedObj(int,CSimpleNotifier*)");
    EXPECT_EQ(a->parent(), &r);
    EXPECT_EQ(r.plain, 1);
    EXPECT_EQ(r.withObject, 1);
    EXPECT_TRUE(b->memAPIReady());

    // Without a parent, Create leaves the notifier unbound and without a name, so the test deletes
    // it itself.
    auto *lonely = CSimpleNotifier_KELVA::Create(api, nullptr, QStringLiteral("1/1/0"), 0, "1changed(int)");
    EXPECT_FALSE(lonely->memAPIReady());
    EXPECT_TRUE(lonely->namedAddress().isEmpty());
    delete lonely;
}

TEST_F(ProxyTest, RangeNotifierObservesEveryChannelOfItsRange)
{
    FakeMemAPI api;
    // A range of 3 starting at channel 4 observes channels 4, 5 and 6, but not 7.
    auto *n = new CSimpleNotifierRange_KELVA(nullptr, "range", 3);
    n->setMemAPIaddress(2, 2, 4);
    api.MAPI_assignServer(n, 0);
    for (int ch = 4; ch < 7; ++ch)
        EXPECT_NE(api.MAPI_findObserver(ObserverKey(2, 2, ch), nullptr), nullptr) << ch;
    EXPECT_EQ(api.MAPI_findObserver(ObserverKey(2, 2, 7), nullptr), nullptr);
    ValueSpy spy(n);
    // It re-reads its own channel: only always-update reports the others.
    n->setAlwaysUpdate(true);
    api.store(2, 2, 6, 3);
    EXPECT_EQ(spy.count(), 1);
    delete n;
    // Deleted: the observers of all three channels let go of it.
    api.store(2, 2, 4, 9);
    api.store(2, 2, 6, 9);
}

TEST_F(ProxyTest, ValueRangeClipsAndSteps)
{
    FakeMemAPI api;
    CValueRangeProxy_KELVA r;
    // The range is half-open, so 500 clips to 127 and -3 clips to 0.
    r.setRange(0, 128);
    r.setMemAPIaddress(3, 3, 0);
    api.m_values.insert(FakeMemAPI::addr(3, 3, 0), 500);
    api.MAPI_assignServer(&r, 0);
    EXPECT_EQ(r.clipWithinRange(500), 127);
    EXPECT_EQ(r.clipWithinRange(-3), 0);
    r.setValue(127);
    const int writes = api.m_log.size();
    // At the top value of 127, incValue writes nothing. decValue then stores 126.
    r.incValue();
    EXPECT_EQ(api.m_log.size(), writes);
    r.decValue();
    EXPECT_EQ(api.m_values.value(FakeMemAPI::addr(3, 3, 0)), 126);

    // Bounds from the memory (channel 0) when no range was set.
    CValueRangeProxy_KELVA fromMemory;
    api.m_min.insert(FakeMemAPI::addr(3, 4, 0), -5);
    api.m_max.insert(FakeMemAPI::addr(3, 4, 0), 5);
    fromMemory.setMemAPIaddress(3, 4, 2);
    api.MAPI_assignServer(&fromMemory, 0);
    EXPECT_EQ(fromMemory.minimum(), -5);
    EXPECT_EQ(fromMemory.maximum(), 5);

    // Inactive: neither follows nor writes.
    fromMemory.disableActiveMode();
    // The store from memory still lands as 4, but the inactive proxy's setValue(1) does not
    // overwrite it.
    api.store(3, 4, 2, 4);
    fromMemory.setValue(1);
    EXPECT_EQ(api.m_values.value(FakeMemAPI::addr(3, 4, 2)), 4);
}

TEST_F(ProxyTest, NameObserverWritesWordsAndReadsThemBack)
{
    FakeMemAPI api;
    QLineEdit edit;
    // The created observer is deleted and replaced by one built directly with a length of 4. The
    // replacement's nameChange is wired to the edit's setText with a string-based connect.
    TNameObserver_KELVA *shortName = TNameObserver_KELVA::CreateAndConnect(&edit, QStringLiteral("9/20/0"), false);
    ASSERT_NE(shortName, nullptr);
    delete shortName;
    shortName = new TNameObserver_KELVA(&edit, QStringLiteral("9/20/0"), 0, 4);
    QObject::connect(shortName, SIGNAL(nameChange(QString)), &edit, SLOT(setText(QString)));
    api.MAPI_assignServer(shortName, 0);
    deliver();

    shortName->setShortName(QStringLiteral("AB"));
    // "AB" is padded with spaces to four characters and packed into one word, first character in
    // the high byte: 0x41, 0x42, 0x20, 0x20.
    EXPECT_EQ(uint32_t(api.m_values.value(FakeMemAPI::addr(9, 20, 0))), 0x41422020u);
    EXPECT_EQ(edit.text(), QStringLiteral("AB"));

    // A word whose low bytes are zero reads back as "AB", so the trailing zeros do not appear in
    // the name.
    api.m_values.insert(FakeMemAPI::addr(9, 20, 0), 0x41420000);
    shortName->reloadValues();
    deliver();
    EXPECT_EQ(shortName->getName(), QStringLiteral("AB"));

    TNameObserver_KELVA longName(nullptr, QStringLiteral("9/40/0"), 0, 16);
    api.MAPI_assignServer(&longName, 0);
    longName.setShortName(QStringLiteral("no")); // a short name on a long observer is ignored
    EXPECT_TRUE(api.m_values.value(FakeMemAPI::addr(9, 40, 0)) == 0);
    longName.setLongName(QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
    // A 16-character observer spans params 40 to 43, four characters per word. Only the first 16
    // of the 20 letters are stored, so param 43 holds MNOP and param 44 is never written.
    EXPECT_EQ(uint32_t(api.m_values.value(FakeMemAPI::addr(9, 43, 0))), 0x4D4E4F50u);
    EXPECT_FALSE(api.m_values.contains(FakeMemAPI::addr(9, 44, 0)));

    // A change made elsewhere, on another thread, reaches the GUI once.
    NameSpy spy(&longName);
    // The two stores on the worker give one GUI delivery. The name shows the new first eight
    // characters and keeps IJKLMNOP from before.
    std::thread([&] {
        api.store(9, 40, 0, 0x5A5A5A5A);
        api.store(9, 41, 0, 0x5A5A5A5A);
    }).join();
    deliver();
    ASSERT_EQ(spy.names.size(), 1);
    EXPECT_EQ(spy.names.at(0), QStringLiteral("ZZZZZZZZIJKLMNOP"));
}

// A memory that lets one change land right after a read, as a write on the
// notification thread may land while the GUI thread is reloading a name.
class ReadRacingMemAPI : public FakeMemAPI
{
public:
    // Runs afterRead at most once, after the read has released its lock, so the hook may store and
    // alert. The hook is moved out and cleared first, so a read made inside it does not run it
    // again.
    int MAPI_getIndParam(short e, short p, short c, bool d, KRESULT *err) const override
    {
        const int v = FakeMemAPI::MAPI_getIndParam(e, p, c, d, err);
        if (afterRead) {
            const std::function<void()> f = std::move(afterRead);
            afterRead = nullptr;
            f();
        }
        return v;
    }
    mutable std::function<void()> afterRead;
};

TEST_F(ProxyTest, NameObserverShowsAChangeThatLandsWhileItReloads)
{
    ReadRacingMemAPI api;
    TNameObserver_KELVA name(nullptr, QStringLiteral("9/20/0"), 0, 4);
    api.MAPI_assignServer(&name, 0);
    deliver();
    NameSpy spy(&name);

    api.store(9, 20, 0, 0x41414141);  // "AAAA": posts the emit step
    api.afterRead = [&] { api.store(9, 20, 0, 0x42424242); }; // "BBBB", just after the step read "AAAA"
    // The first round runs the step that read AAAA and let BBBB land. The second round handles
    // what that store posted, so the last name reported must be BBBB.
    deliver();
    deliver();
    ASSERT_FALSE(spy.names.isEmpty());
    EXPECT_EQ(spy.names.last(), QStringLiteral("BBBB"));
    EXPECT_EQ(name.getName(), QStringLiteral("BBBB"));
}

} // namespace

#include "test_Proxies.moc"
