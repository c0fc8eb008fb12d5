// The service's notification thread: what the multi map queues as changed
// reaches the observers, several entries per wake-up, and a part's
// receive-switch bytes fan out to the part switches of element 2.
#include "ServiceFixture.h"

#include "memapi/MemAPITask_KELVA.h"
#include "memapi/TMemProxy_KELVA.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QThread>

#include <algorithm>
#include <thread>

using namespace ServiceFixture;

namespace {

// Records every notification with the thread it came on.
class Recorder : public QObject, public TMemProxyBasic
{
    Q_OBJECT
public:
    struct Hit
    {
        uint32_t key;
        QThread *thread;
    };

    Recorder(IMemAPI *api, uint32_t key) : m_api(api), m_key(key) { api->MAPI_registerObserver(this, key, nullptr); }
    ~Recorder() override { m_api->MAPI_unregisterObserver(this, m_key); }

    static QList<Hit> hits()
    {
        QMutexLocker lock(&s_lock);
        return s_hits;
    }
    static void clear()
    {
        QMutexLocker lock(&s_lock);
        s_hits.clear();
    }

public slots:
    void process(const Q_UINT8 *, int, Q_UINT32) override
    {
        QMutexLocker lock(&s_lock);
        s_hits.append({m_key, QThread::currentThread()});
    }

private:
    IMemAPI *m_api;
    uint32_t m_key;
    static QMutex s_lock;
    static QList<Hit> s_hits;
};

QMutex Recorder::s_lock;
QList<Recorder::Hit> Recorder::s_hits;

class NotificationTask : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.ok());
        m_service = std::make_unique<Service>();
        ASSERT_NE(m_service->api, nullptr);
        ASSERT_TRUE(m_service->loaded()) << loadFailure(m_messages);
        api = m_service->api;
        Recorder::clear();
    }
    void TearDown() override
    {
        m_recorders.clear();
        m_service.reset();
    }

    void observe(int element, int param, int channel)
    {
        m_recorders.push_back(std::make_unique<Recorder>(api, ObserverKey(element, param, channel)));
    }

    MessageRecorder m_messages;
    DataFolder m_folder;
    std::unique_ptr<Service> m_service;
    IMemAPI *api = nullptr;
    std::vector<std::unique_ptr<Recorder>> m_recorders;
};

TEST_F(NotificationTask, AddressesQueuedWhileTheTaskWaitsAreAllDeliveredOnItsThread)
{
    MemAPITask_KELVA *task = api->MAPI_memApiTaskObject(nullptr);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(api->MAPI_memApiTaskObject(nullptr), task);
    // Entries are element, channel, param; observers are keyed element, param, channel.
    observe(1, 0, 3);
    observe(1, 1, 4);
    observe(2, 5, 6);

    CPrmCtrl *map = m_service->root()->multiMap();
    // Queued while the test holds the memory lock: the task is woken three
    // times but can take nothing until the lock is free, then takes all.
    api->MAPI_lock(true);
    map->EditorAddressChanged({1, 3, 0});
    map->EditorAddressChanged({1, 4, 1});
    map->EditorAddressChanged({2, 6, 5});
    EXPECT_TRUE(Recorder::hits().isEmpty());
    api->MAPI_lock(false);
    ASSERT_TRUE(processEventsUntil([] { return Recorder::hits().size() >= 3; }));
    settle(30);
    const auto hits = Recorder::hits();
    ASSERT_EQ(hits.size(), 3);
    QList<uint32_t> keys;
    for (const auto &h : hits) {
        keys.append(h.key);
        EXPECT_EQ(h.thread, task);
    }
    std::sort(keys.begin(), keys.end());
    QList<uint32_t> expected{ObserverKey(1, 0, 3), ObserverKey(1, 1, 4), ObserverKey(2, 5, 6)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected);
    int e = 0, c = 0, p = 0;
    api->MAPI_lock(true);
    EXPECT_FALSE(map->GetEditorAddressChange(e, c, p));
    api->MAPI_lock(false);
}

TEST_F(NotificationTask, ReceiveSwitchBytesFanOutToThePartSwitches)
{
    observe(55, 32, 3);
    for (int p = 7; p <= 16; ++p)
        observe(2, p, 3);
    auto *service = m_service->service();

    // The service's own edit: on the caller's thread, the byte first.
    service->trigerMemAPITask(55, 32, 3);
    auto hits = Recorder::hits();
    ASSERT_EQ(hits.size(), 9);
    EXPECT_EQ(hits[0].key, ObserverKey(55, 32, 3));
    for (int i = 1; i < 9; ++i) {
        EXPECT_EQ(hits[i].key, ObserverKey(2, 7 + i, 3));
        EXPECT_EQ(hits[i].thread, QThread::currentThread());
    }

    // Queued by the map (byte 33: switches 16 to 23): on the task thread.
    Recorder::clear();
    MemAPITask_KELVA *task = api->MAPI_memApiTaskObject(nullptr);
    api->MAPI_lock(true);
    m_service->root()->multiMap()->EditorAddressChanged({55, 3, 33});
    api->MAPI_lock(false);
    ASSERT_TRUE(processEventsUntil([] { return !Recorder::hits().isEmpty(); }));
    settle(30);
    hits = Recorder::hits();
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].key, ObserverKey(2, 16, 3));
    EXPECT_EQ(hits[0].thread, task);

    // A negative element tells nobody.
    Recorder::clear();
    service->trigerMemAPITask(-1, 32, 3);
    EXPECT_TRUE(Recorder::hits().isEmpty());
}

TEST_F(NotificationTask, NotifyAllObserversRefreshesEveryObserverOnTheGuiThreadOnly)
{
    observe(55, 13, 0);
    observe(1, 0, 2);
    auto *service = m_service->service();
    std::thread other([service] { service->notifyAllObservers(); });
    other.join();
    EXPECT_TRUE(Recorder::hits().isEmpty());
    service->notifyAllObservers();
    EXPECT_EQ(Recorder::hits().size(), 2);
}

} // namespace

#include "test_NotificationTask.moc"
