// How the service's threads meet: what a host thread may do while the GUI
// thread works on the same objects, and what runs under the memory lock.
// Several of these show their fault only under ThreadSanitizer.
#include "ServiceFixture.h"
#include "SessionDoubles.h"

#include "service/TotalRecall.h"
#include "service/ZantorQObj.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace ServiceFixture;
using namespace SessionRig;

namespace {

// Preferences whose window records, as the component's are, are read on the
// GUI thread under the memory lock while the saving thread waits up to 2 s.
class GuiWindowsPrefs : public FakePrefs
{
public:
    static QByteArray windows() { return QByteArray("two windows"); }

    KRESULT writeUIPrefsToStream(QDataStream &stream) override
    {
        struct Gather
        {
            std::mutex mutex;
            std::condition_variable done;
            bool gathered = false;
        };
        auto gather = std::make_shared<Gather>();
        IMemAPI *service = api;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [service, gather] {
                service->MAPI_lock(true);
                service->MAPI_lock(false);
                std::lock_guard<std::mutex> lock(gather->mutex);
                gather->gathered = true;
                gather->done.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock<std::mutex> lock(gather->mutex);
        const bool answered =
            gather->done.wait_for(lock, std::chrono::milliseconds(2000), [&] { return gather->gathered; });
        stream << (answered ? windows() : QByteArray());
        return KResult::Ok;
    }

    IMemAPI *api = nullptr;
};

class LockUse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.ok());
        m_service = std::make_unique<Service>();
        ASSERT_TRUE(m_service->loaded());
        api = m_service->api;
        session = qobject_cast<ZantorIMemAPIQObject *>(api->MAPI_qself());
        ASSERT_NE(session, nullptr);
    }
    void TearDown() override
    {
        if (m_service && api)
            api->MAPI_associate(nullptr, nullptr, 0, nullptr);
        m_service.reset();
    }

    MessageRecorder m_messages;
    DataFolder m_folder;
    std::unique_ptr<Service> m_service;
    IMemAPI *api = nullptr;
    ZantorIMemAPIQObject *session = nullptr;
};

} // namespace

// The host cancels a recall on its thread while the service is torn down
// on another. Nothing but a relaxed flag orders the two, so an engine read
// without the lock the teardown takes it under is a race ThreadSanitizer
// reports.
TEST_F(LockUse, ACancelOnAHostThreadMeetsTheTeardownUnderALock)
{
    std::atomic<bool> cancelled{false};
    std::thread host([&] {
        api->MAPI_cancelRecall();
        cancelled.store(true, std::memory_order_relaxed);
    });
    while (!cancelled.load(std::memory_order_relaxed))
        std::this_thread::yield();
    m_service.reset();
    host.join();
}

// The host lets the service go on its thread while the GUI thread is inside
// one of the session object's posted events: the object must outlive that
// event, and goes once the GUI thread is back in its event loop.
TEST_F(LockUse, ATeardownOnAHostThreadLeavesTheSessionObjectToTheGuiThread)
{
    QPointer<ZantorIMemAPIQObject> guard(session);
    bool tornDown = false;
    bool aliveInsideTheEvent = false;
    QObject::connect(
        session, &ZantorIMemAPIQObject::onDirty, session,
        [&](bool) {
            std::thread host([&] { m_service.reset(); });
            host.join();
            tornDown = true;
            aliveInsideTheEvent = !guard.isNull();
        },
        Qt::DirectConnection);
    // From a host thread the dirty change is posted to the GUI thread.
    std::thread([this] { session->setEditBufferDirty(true); }).join();
    ASSERT_TRUE(processEventsUntil([&] { return tornDown; }));
    EXPECT_TRUE(aliveInsideTheEvent);
    // Deferred deletions run from an event loop; here, asked for.
    EXPECT_TRUE(processEventsUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return guard.isNull();
    })) << "and it goes afterwards";
}

// A save straight from a host thread: the GUI thread reads the windows under
// the memory lock meanwhile, so the save must not hold that lock while it
// waits, or the wait runs out and the windows are missing from the project.
TEST_F(LockUse, ASaveOnAHostThreadKeepsTheWindowsTheGuiThreadReadsUnderTheMemoryLock)
{
    GuiWindowsPrefs prefs;
    prefs.api = api;
    api->MAPI_associate(nullptr, &prefs, 0, nullptr);
    QByteArray bytes;
    std::atomic<bool> saved{false};
    KRESULT result = KResult::Fail;
    std::thread host([&] {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_3_3);
        result = api->MAPI_saveViaStream(out);
        saved = true;
    });
    EXPECT_TRUE(processEventsUntil([&] { return saved.load(); }));
    host.join();
    EXPECT_EQ(result, KResult::Ok);
    QByteArray last;
    QDataStream tail(&last, QIODevice::WriteOnly);
    tail.setVersion(QDataStream::Qt_3_3);
    tail << GuiWindowsPrefs::windows();
    // The windows are the last block but the document's record (its tag,
    // its name and its unsaved mark).
    const qsizetype at = bytes.lastIndexOf(last);
    ASSERT_GE(at, 0) << "the windows are in the stream";
    EXPECT_TRUE(bytes.mid(at + last.size()).startsWith("DOCN"));
    api->MAPI_associate(nullptr, nullptr, 0, nullptr);
}

// Whoever hears of compare mode may take the memory lock from any thread:
// the announcement, also the one that only confirms the mode, comes with no
// lock of the service held.
TEST_F(LockUse, CompareModeIsAnnouncedWithTheMemoryLockFree)
{
    FakePrefs prefs;
    FakeClientServices services;
    api->MAPI_associate(nullptr, &prefs, 0, &services);
    QList<bool> lockFree;
    std::vector<std::thread> others;
    QObject::connect(
        session, &ZantorIMemAPIQObject::enterCompareMode, session,
        [&](bool) {
            auto took = std::make_shared<std::atomic<bool>>(false);
            IMemAPI *service = api;
            others.emplace_back([service, took] {
                service->MAPI_lock(true);
                *took = true;
                service->MAPI_lock(false);
            });
            // Another thread gets the lock at once unless this one holds it.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (!*took && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            lockFree.append(took->load());
        },
        Qt::DirectConnection);
    session->setCompareMode(true);
    session->setCompareMode(true); // only confirmed
    session->setCompareMode(false);
    for (std::thread &t : others)
        t.join();
    EXPECT_EQ(lockFree, QList<bool>({true, true, true}));
    api->MAPI_associate(nullptr, nullptr, 0, nullptr);
}
