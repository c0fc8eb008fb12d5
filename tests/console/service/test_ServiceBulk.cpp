// Bulk receive and transmit through the service, against the virtual
// instrument: the service made on a host thread, the instrument's replies
// handed to MAPI_readMIDIFromPort from the link's delivery thread as the
// host's pusher thread hands them, the transfers started by the memory
// root's starters with a receiver standing in for the session object.
#include "BulkRig.h"
#include "ServiceFixture.h"

#include "memapi/CSimpleNotifier_KELVA.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

using Event = VirtualInstrument::Event;
using BulkRig::hex;
using BulkRig::Rig;

namespace {

// The editor component's proxy side: what arrives goes to the service's port.
class ServicePort final : public TMIDIReaderRefConInterface
{
public:
    ServicePort(IMemAPI *api, int port) : m_api(api), m_port(port) {}
    int read(int count, const void *bytes, bool sysEx, bool channelMessage) override
    {
        return m_api->MAPI_readMIDIFromPort(m_port, bytes, count, sysEx, channelMessage) == KResult::Ok ? count
                                                                                                          : 0;
    }

private:
    IMemAPI *m_api;
    int m_port;
};

// Slots of the session object's names. At the end of a receive it refreshes
// every observer on the GUI thread, as the session object's end of receive
// does.
class SessionStandIn : public QObject
{
    Q_OBJECT
public:
    ZantorIMemAPI *service = nullptr;

    QList<int> progress() const { QMutexLocker l(&m_lock); return m_progress; }
    QList<int> errors() const { QMutexLocker l(&m_lock); return m_errors; }
    QList<int> sendProgress() const { QMutexLocker l(&m_lock); return m_send; }
    int bulks() const { return m_bulks.load(); }
    bool reportsOnGuiThread() const { return m_onGui.load(); }
    bool refreshed() const { return m_refreshed.load(); }

public slots:
    void onRcvProgressChanged(int percent)
    {
        note();
        {
            QMutexLocker l(&m_lock);
            m_progress.append(percent);
        }
        if (percent >= 100) {
            QMetaObject::invokeMethod(
                this, [this] {
                    service->notifyAllObservers();
                    m_refreshed = true;
                },
                Qt::QueuedConnection);
        }
    }
    void OnRcvErrorOccured(int code)
    {
        note();
        QMutexLocker l(&m_lock);
        m_errors.append(code);
    }
    void onRcvBulk()
    {
        note();
        ++m_bulks;
    }
    void onSendProgressChanged(int percent, int)
    {
        QMutexLocker l(&m_lock);
        m_send.append(percent);
    }

private:
    void note()
    {
        if (QThread::currentThread() == qApp->thread())
            m_onGui = true;
    }

    mutable QMutex m_lock;
    QList<int> m_progress, m_errors, m_send;
    std::atomic<int> m_bulks{0};
    std::atomic<bool> m_onGui{false};
    std::atomic<bool> m_refreshed{false};
};

class ServiceBulk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.ok());
        ASSERT_TRUE(instrument.load(m_folder.path() + QStringLiteral("/VOZIVUDI/RX1_2"))) << instrument.errorString().toStdString();
        link = std::make_unique<InstrumentLink>(instrument);
        link->setTimeScale(0);
        // The host makes the service and associates its port on a thread of its own.
        std::thread host([this] {
            m_service = std::make_unique<ServiceFixture::Service>();
            if (m_service->api)
                m_service->api->MAPI_associate(link->port(), nullptr, 0, nullptr);
        });
        host.join();
        ASSERT_NE(m_service->api, nullptr);
        ASSERT_TRUE(m_service->loaded());
        api = m_service->api;
        root = m_service->root();
        session.service = m_service->service();
        m_reader = std::make_unique<ServicePort>(api, 0);
        link->setReceiver(m_reader.get());
    }

    void TearDown() override
    {
        if (link)
            link->stop();
        if (api)
            api->MAPI_associate(nullptr, nullptr, 0, nullptr);
        m_service.reset();
    }

    // Runs f under the service's memory lock, as every caller of the root does.
    template <typename F>
    void locked(F f)
    {
        api->MAPI_lock(true);
        f();
        api->MAPI_lock(false);
    }

    CPrmCtrl &multi() { return *root->multiMap(); }
    void receiveMulti(bool ignoreSpecial);

    // The editor's multi, stored and in the edit buffer, against the instrument's.
    void expectMultiEqual()
    {
        const QList<QByteArray> addresses = Rig::itemAddresses(multi(), 0, 0);
        ASSERT_EQ(addresses.size(), 21);
        for (const QByteArray &a : addresses) {
            const QByteArray expected = instrument.dumpData(a);
            ASSERT_FALSE(expected.isEmpty()) << a.toHex().constData();
            EXPECT_EQ(Rig::storedDump(multi(), 0, 0, a), expected) << a.toHex().constData();
            EXPECT_EQ(Rig::editDump(multi(), a), expected) << a.toHex().constData();
        }
    }

    ServiceFixture::MessageRecorder m_messages;
    ServiceFixture::DataFolder m_folder;
    VirtualInstrument instrument;
    std::unique_ptr<InstrumentLink> link;
    std::unique_ptr<ServiceFixture::Service> m_service;
    std::unique_ptr<ServicePort> m_reader;
    IMemAPI *api = nullptr;
    CSynthMemory *root = nullptr;
    SessionStandIn session;
};

// A multi receive started through the memory root; with ignoreSpecial the
// instrument ignores the special request and the plain one follows.
void ServiceBulk::receiveMulti(bool ignoreSpecial)
{
    instrument.fillPattern(ignoreSpecial ? 23 : 7);
    BulkRig::useKnownBanks(instrument);
    VirtualInstrument::Faults faults;
    faults.ignoreSpecialRequests = ignoreSpecial;
    instrument.setFaults(faults);

    // Part 3's volume is watched on the GUI thread.
    QObject owner;
    CSimpleNotifier_KELVA *notifier =
        CSimpleNotifier_KELVA::Create(*api, &owner, QStringLiteral("FEkMixPart/kPartVolume"), 3, nullptr);
    ASSERT_NE(notifier, nullptr);
    ServiceFixture::settle();
    std::atomic<int> seen{-1};
    std::atomic<bool> seenOffGui{false};
    QObject::connect(notifier, &CSimpleNotifier_KELVA::valueChanged, &owner, [&](int v) {
        seen = v;
        if (QThread::currentThread() != qApp->thread())
            seenOffGui = true;
    });

    locked([&] { root->requestMultiBulk(&session, 30); });
    ASSERT_TRUE(link->waitUntilIdle(10000));
    if (ignoreSpecial) {
        EXPECT_EQ(session.bulks(), 0);
        // The session object's fall-back: the same starter, plain.
        locked([&] { root->requestMultiBulk(&session, -1); });
    }
    ASSERT_TRUE(ServiceFixture::processEventsUntil([&] { return session.refreshed(); }));
    ASSERT_TRUE(link->waitUntilIdle(10000));

    const auto log = instrument.received();
    ASSERT_GE(log.size(), ignoreSpecial ? 2 : 1);
    if (ignoreSpecial) {
        EXPECT_EQ(log.at(0).event, Event::SpecialRequestIgnored);
        EXPECT_EQ(log.at(1).event, Event::BulkRequest);
    } else {
        EXPECT_EQ(log.at(0).event, Event::SpecialRequest);
    }
    // Header, 21 dumps and footer, each reported once although the receiver
    // was connected again by the retry.
    EXPECT_EQ(session.bulks(), 23);
    ASSERT_FALSE(session.progress().isEmpty());
    EXPECT_EQ(session.progress().last(), 100);
    EXPECT_TRUE(session.errors().isEmpty());
    // The reports come on the delivery thread, never on the GUI thread.
    EXPECT_FALSE(session.reportsOnGuiThread());
    expectMultiEqual();

    // The observer re-read the received value on the GUI thread.
    const int volume = api->MAPI_getIndParam(0x37, 0x0D, 3, false, nullptr);
    const QByteArray wire = instrument.parameter(hex("37030D"), 1);
    ASSERT_EQ(wire.size(), 1);
    EXPECT_EQ(volume, uchar(wire.at(0)));
    ServiceFixture::processEventsUntil([&] { return seen.load() == volume; });
    EXPECT_EQ(seen.load(), volume);
    EXPECT_FALSE(seenOffGui.load());
}

TEST_F(ServiceBulk, MultiReceiveFillsTheEditorByteForByteAndRefreshesObserversOnTheGuiThread)
{
    receiveMulti(false);
}

TEST_F(ServiceBulk, IgnoredSpecialRequestFallsBackToThePlainOneWithoutDoubleReports)
{
    receiveMulti(true);
}

TEST_F(ServiceBulk, StoppedReceiveReportsNothingMore)
{
    instrument.fillPattern(5);
    // The replies wait for the memory lock, so they all find the engines stopped.
    locked([&] {
        root->requestMultiBulk(&session, -1);
        root->stopBulkRequest();
    });
    ASSERT_TRUE(link->waitUntilIdle(10000));
    EXPECT_FALSE(link->delivered().isEmpty());
    EXPECT_EQ(session.bulks(), 0);
    EXPECT_TRUE(session.progress().isEmpty());
    EXPECT_EQ(multi().GetBulk()->GetRequestState(), CBulk::StateIdle);
}

TEST_F(ServiceBulk, EditsThenMultiTransmitMakeTheInstrumentEqualTheEditor)
{
    instrument.fillPattern(3);
    // An edit goes out as a parameter change.
    const int other = api->MAPI_getIndParam(0x37, 0x0D, 5, false, nullptr) == 100 ? 101 : 100;
    ASSERT_EQ(api->MAPI_setIndParam(0x37, 0x0D, 5, other, api->MAPI_dirtyAllFlags(nullptr), IMemAPI::PostNothing),
              KResult::Ok);
    ASSERT_TRUE(link->waitUntilIdle(10000));
    EXPECT_EQ(uchar(instrument.parameter(hex("37050D"), 1).at(0)), uchar(other));

    instrument.clearReceived();
    locked([&] { root->sendMultiBulk(&session); });
    EXPECT_EQ(root->lastTransmissionMap(), &multi());
    // The pacing timer's work, without pauses.
    for (int guard = 0; guard < 1000; ++guard) {
        bool more = false;
        locked([&] { more = root->continueBulkSend(); });
        if (!more)
            break;
    }
    ASSERT_TRUE(link->waitUntilIdle(10000));

    for (const QByteArray &a : Rig::itemAddresses(multi(), 0, 0))
        EXPECT_EQ(instrument.dumpData(a), Rig::editDump(multi(), a)) << a.toHex().constData();
    int headers = 0, footers = 0;
    for (const auto &r : instrument.received()) {
        headers += r.event == Event::HeaderTaken;
        footers += r.event == Event::FooterTaken;
    }
    EXPECT_EQ(headers, 1);
    EXPECT_EQ(footers, 1);
    ASSERT_FALSE(session.sendProgress().isEmpty());
    EXPECT_EQ(session.sendProgress().last(), 100);
}

} // namespace

#include "test_ServiceBulk.moc"
