// The factory, the service's identity and reference counting, creation on a
// host thread, and a service whose memory maps could not be built.
#include "ServiceFixture.h"

#include "memapi/CSimpleNotifier_KELVA.h"
#include "memapi/MemAPITask_KELVA.h"
#include "remote/CRemoteCtrlMng.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>
#include <vector>

using namespace ServiceFixture;

namespace {

const K_GUID kOther(0x12345678, 0x1234, 0x5678, 1, 2, 3, 4, 5, 6, 7, 8);

TEST(ServiceFactory, OneFactoryPerProcessUntilItsLastRelease)
{
    IKUnknown *first = MemAPI_Factory();
    IKUnknown *second = MemAPI_Factory();
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->Release(), 1u);
    EXPECT_EQ(ZantorMemAPIFactory::singleton(), first);
    EXPECT_EQ(first->Release(), 0u);
    EXPECT_EQ(ZantorMemAPIFactory::singleton(), nullptr);
    IKUnknown *third = MemAPI_Factory();
    EXPECT_NE(third, nullptr);
    EXPECT_EQ(ZantorMemAPIFactory::singleton(), third);
    third->Release();
}

// Host threads take and give back the factory at the same time: a caller
// must never be handed a factory whose last reference is being given back
// (it is deleted under the caller's hands), so while a caller holds one it is
// the living factory.
TEST(ServiceFactory, TakenWhileItsLastReferenceGoesItIsNeverHandedOutDying)
{
    std::atomic<int> stale{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&stale] {
            for (int i = 0; i < 20000; ++i) {
                IKUnknown *factory = MemAPI_Factory();
                if (ZantorMemAPIFactory::singleton() != factory)
                    ++stale;
                factory->Release();
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(stale.load(), 0);
    EXPECT_EQ(ZantorMemAPIFactory::singleton(), nullptr);
}

TEST(ServiceFactory, OnlyIMemAPIIsServedAndEveryRequestMakesANewService)
{
    MessageRecorder messages;
    DataFolder folder(false);
    IKUnknown *factory = MemAPI_Factory();
    void *out = reinterpret_cast<void *>(1);
    EXPECT_EQ(factory->QueryInterface(IID_IUnknown(), &out), KResult::NoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory->QueryInterface(IID_IMemAPI(), nullptr), KResult::NoInterface);

    void *a = nullptr, *b = nullptr;
    ASSERT_EQ(factory->QueryInterface(IID_IMemAPI(), &a), KResult::Ok);
    ASSERT_EQ(factory->QueryInterface(IID_IMemAPI(), &b), KResult::Ok);
    EXPECT_NE(a, b);
    auto *service = static_cast<IMemAPI *>(a);

    // The service answers for IUnknown and IMemAPI with itself.
    for (const K_GUID &iid : {IID_IUnknown(), IID_IMemAPI()}) {
        void *self = nullptr;
        EXPECT_EQ(service->QueryInterface(iid, &self), KResult::Ok);
        EXPECT_EQ(self, a);
        EXPECT_EQ(service->Release(), 1u);
    }
    void *none = a;
    EXPECT_EQ(service->QueryInterface(kOther, &none), KResult::NoInterface);
    EXPECT_EQ(none, nullptr);

    EXPECT_EQ(service->Release(), 0u);
    EXPECT_EQ(static_cast<IMemAPI *>(b)->Release(), 0u);
    factory->Release();
}

// The blinking timer of a service that has no session object yet belongs to
// no parent: it must still go with the service, not go on flipping the phase
// of a freed service every tick.
TEST(ServiceLifecycle, TheBlinkingTimerGoesWithTheService)
{
    MessageRecorder messages;
    DataFolder folder(false);
    IKUnknown *factory = MemAPI_Factory();
    void *out = nullptr;
    ASSERT_EQ(factory->QueryInterface(IID_IMemAPI(), &out), KResult::Ok);
    auto *service = static_cast<IMemAPI *>(out);
    KRESULT error = KResult::Fail;
    QPointer<QTimer> timer = service->MAPI_blinkingTimer(nullptr, &error);
    EXPECT_EQ(error, KResult::Ok);
    ASSERT_FALSE(timer.isNull());
    EXPECT_EQ(service->Release(), 0u);
    factory->Release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(timer.isNull());
    delete timer.data(); // a failed run must not leave it ticking into the next tests
}

// A control bound again to another service listens to that one only: the
// first must not keep it as an observer, or its notification thread goes on
// calling the control, also while the control is being destroyed.
TEST(ServiceLifecycle, AControlBoundToAnotherServiceIsNoLongerObservedByTheFirst)
{
    MessageRecorder messages;
    DataFolder folder(false);
    IKUnknown *factory = MemAPI_Factory();
    void *a = nullptr, *b = nullptr;
    ASSERT_EQ(factory->QueryInterface(IID_IMemAPI(), &a), KResult::Ok);
    ASSERT_EQ(factory->QueryInterface(IID_IMemAPI(), &b), KResult::Ok);
    auto *first = static_cast<IMemAPI *>(a);
    auto *second = static_cast<IMemAPI *>(b);
    {
        QObject owner;
        auto *notifier =
            CSimpleNotifier_KELVA::Create(*first, &owner, QStringLiteral("FEkMixPart/kPartVolume"), 2, nullptr);
        ASSERT_NE(notifier, nullptr);
        ASSERT_TRUE(notifier->m_connected);
        const uint32_t key = ObserverKey(notifier->m_address.element, notifier->m_address.param,
                                         notifier->m_address.channel);
        TObserverProxy_KELVA *old = first->MAPI_findObserver(key, nullptr);
        ASSERT_NE(old, nullptr);

        EXPECT_EQ(second->MAPI_assignServerChannel(notifier, 2), KResult::Ok);
        EXPECT_EQ(notifier->m_memAPI, second);
        EXPECT_NE(second->MAPI_findObserver(key, nullptr), nullptr);
        // True only when the first service still had the control connected.
        EXPECT_FALSE(QObject::disconnect(old, "2trigger(const Q_UINT8*,int,Q_UINT32)", notifier,
                                         "1process(const Q_UINT8*,int,Q_UINT32)"));
    }
    EXPECT_EQ(first->Release(), 0u);
    EXPECT_EQ(second->Release(), 0u);
    factory->Release();
}

// The host connects on a thread of its own: the service is made and
// destroyed there, its message box still appears on the GUI thread, and a
// service whose maps failed answers every operation without touching them.
TEST(ServiceFailedBuild, MadeOnAHostThreadReportsOnTheGuiThreadAndStaysSafe)
{
    MessageRecorder messages;
    DataFolder folder(false);
    IMemAPI *api = nullptr;
    IKUnknown *factory = nullptr;
    std::thread host([&] {
        factory = MemAPI_Factory();
        void *out = nullptr;
        factory->QueryInterface(IID_IMemAPI(), &out);
        api = static_cast<IMemAPI *>(out);
    });
    host.join();
    ASSERT_NE(api, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return !messages.messages().isEmpty(); }));
    settle(50);
    const auto shown = messages.messages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().caption, QStringLiteral("RX1/RX2 Velkarn"));
    // The fixed text, and under it why: the definition file is not there.
    const QString fixed = QStringLiteral("Failed creating memory map!\n - Check your VOZivudi folder is installed correctly");
    EXPECT_TRUE(shown.first().text.startsWith(fixed + QStringLiteral("\n\n"))) << shown.first().text.toStdString();
    EXPECT_TRUE(shown.first().text.contains(QStringLiteral("MERX1_2.tpm: the file is missing or cannot be read")))
        << shown.first().text.toStdString();
    EXPECT_TRUE(shown.first().onGuiThread);

    RecordingPort port;
    auto *service = dynamic_cast<ZantorIMemAPI *>(api);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->synthMemory()->multiMap(), nullptr);
    // Every operation, twice: the second call must be as safe as the first.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(api->MAPI_associate(&port, nullptr, 0, nullptr), KResult::Ok);
        EXPECT_EQ(api->MAPI_getNumElements(nullptr), 0);
        EXPECT_EQ(api->MAPI_getNumParams(55, nullptr), 0);
        for (short element : {short(55), short(1), short(2)}) {
            EXPECT_EQ(api->MAPI_getIndParam(element, 13, 2, false, nullptr), 0);
            EXPECT_EQ(api->MAPI_setIndParam(element, 1, 2, 1, 0xFFFFFFFFu, IMemAPI::PostMarkDirty), KResult::Fail);
        }
        EXPECT_EQ(api->MAPI_getIndParamMax(55, 13, 2, nullptr), 0);
        EXPECT_EQ(api->MAPI_getIndParamMin(55, 13, 2, nullptr), 0);
        EXPECT_FALSE(service->documentModified());
        QString text;
        EXPECT_EQ(api->MAPI_getDisplayStringForValue(2, 0, &text, nullptr, 12, 0, 55, 13), KResult::Ok);
        EXPECT_EQ(text, QStringLiteral("12"));
        for (int kind = 1; kind <= 7; ++kind) {
            EXPECT_EQ(api->MAPI_getDisplayStringForValue(2, kind, &text, nullptr, 3, 0, 55, 13), KResult::Ok);
            EXPECT_TRUE(text.isEmpty()) << kind;
        }
        bool shownState = false, enabled = true;
        EXPECT_EQ(api->MAPI_getIndParamEditState(55, 13, 2, shownState, enabled), KResult::Fail);
        unsigned char address[3] = {};
        EXPECT_EQ(service->MAPI_getParamAddress(55, 0, address), 1);
        unsigned char blockFlags = 0xFF;
        unsigned char *paramFlags = address;
        EXPECT_EQ(service->MAPI_getBlkAndParamDirtyFlag(55, blockFlags, paramFlags), 0);
        EXPECT_EQ(paramFlags, nullptr);

        QObject owner;
        auto *notifier = CSimpleNotifier_KELVA::Create(*api, &owner, QStringLiteral("FEkMixPart/kPartVolume"), 2, nullptr);
        EXPECT_EQ(notifier->m_address.element, 55);
        notifier->setValue(99);
        service->notifyAllObservers();
        service->trigerMemAPITask(55, 31, 2);
        EXPECT_NE(api->MAPI_memApiTaskObject(nullptr), nullptr);
        settle(20);
        EXPECT_TRUE(port.messages().isEmpty());
    }
    api->MAPI_associate(nullptr, nullptr, 0, nullptr);

    // Destroyed on the host thread too, while its notification thread sleeps.
    std::thread leave([&] {
        EXPECT_EQ(api->Release(), 0u);
        factory->Release();
    });
    leave.join();
    settle(20);
}

TEST(ServiceFailedBuild, MissingVoiceMapIsReportedAndTheMultiMapStillWorks)
{
    MessageRecorder messages;
    DataFolder folder;
    ASSERT_TRUE(QFile::remove(folder.path() + QStringLiteral("/VOZIVUDI/RX1_2/RX1_2(Voice)/VERX1_2.tpm")));
    Service s;
    ASSERT_NE(s.api, nullptr);
    settle(20);
    const auto shown = messages.messages();
    ASSERT_NE(s.root()->multiMap(), nullptr) << "the reference multi map did not load";
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().text.startsWith(
        QStringLiteral("Failed creating voice memory map!\n - Check your VOZivudi folder is installed correctly\n\n")));
    EXPECT_TRUE(shown.first().text.endsWith(QStringLiteral("VERX1_2.tpm: the file is missing or cannot be read")))
        << shown.first().text.toStdString();
    EXPECT_TRUE(shown.first().onGuiThread);
    EXPECT_EQ(s.root()->voiceMap(), nullptr);

    RecordingPort port;
    s.api->MAPI_associate(&port, nullptr, 0, nullptr);
    const int v = s.api->MAPI_getIndParam(55, 13, 2, false, nullptr);
    EXPECT_EQ(s.api->MAPI_setIndParam(55, 13, 2, v == 0 ? 1 : 0, 0xFFFFFFFFu, IMemAPI::PostMarkDirty), KResult::Ok);
    EXPECT_EQ(port.messages().size(), 1);
    QString text;
    for (int kind : {2, 3, 4, 5, 6, 7}) {
        EXPECT_EQ(s.api->MAPI_getDisplayStringForValue(2, kind, &text, nullptr, 3, 0, 55, 13), KResult::Ok);
        EXPECT_TRUE(text.isEmpty()) << kind;
    }
    s.api->MAPI_associate(nullptr, nullptr, 0, nullptr);
}

// Made on a host thread, the maps' engines and surface still take their
// posted events and timers on the GUI thread.
TEST(ServiceHostThread, MapObjectsLiveOnTheGuiThread)
{
    MessageRecorder messages;
    DataFolder folder;
    std::unique_ptr<Service> s;
    std::thread host([&] { s = std::make_unique<Service>(); });
    host.join();
    ASSERT_NE(s->api, nullptr);
    ASSERT_TRUE(s->loaded()) << loadFailure(messages);
    QThread *gui = QCoreApplication::instance()->thread();
    for (CPrmCtrl *map : {s->root()->multiMap(), s->root()->voiceMap()})
        EXPECT_EQ(map->GetBulk()->thread(), gui);
    // Only the multi map has a surface.
    ASSERT_NE(CRemoteCtrlMng::of(s->root()->multiMap()), nullptr);
    EXPECT_EQ(CRemoteCtrlMng::of(s->root()->multiMap())->thread(), gui);
    EXPECT_EQ(s->root()->voiceMap()->GetRemoteCtrlMng(), nullptr);
    std::thread leave([&] { s.reset(); });
    leave.join();
    settle(20);
    EXPECT_TRUE(messages.messages().isEmpty());
}

} // namespace
