// A whole multi received from the (virtual) instrument while the mixer is
// open: afterwards every control shows the received memory, exactly as a
// mixer bound afresh would, and the refresh sends nothing to the instrument.
#include "MixerFixture.h"

#include "console/service/BulkRig.h"

#include "service/CSynthMemory.h"
#include "widgets/CDial_KELVA.h"
#include "widgets/CFader_KELVA.h"
#include "widgets/CLabelDisplay_KELVA.h"
#include "widgets/COnOffButton_KELVA.h"
#include "widgets/CPopup_KELVA.h"

#include <QMutex>

#include <atomic>
#include <thread>

using namespace MixerFixture;

namespace {

// What the component's port proxy does with what arrives: hands it to the
// service's port 0.
class ServicePort final : public TMIDIReaderRefConInterface
{
public:
    explicit ServicePort(IMemAPI *api) : m_api(api) {}
    int read(int count, const void *bytes, bool sysEx, bool channelMessage) override
    {
        return m_api->MAPI_readMIDIFromPort(0, bytes, count, sysEx, channelMessage) == KResult::Ok ? count : 0;
    }

private:
    IMemAPI *m_api;
};

// The receiving dialog's part: at the end of the receive every observer is
// refreshed on the GUI thread, as the session object does.
class ReceiveEnd : public QObject
{
    Q_OBJECT
public:
    ZantorIMemAPI *service = nullptr;
    std::atomic<bool> refreshed{false};
    std::atomic<int> errors{0};

public slots:
    void onRcvProgressChanged(int percent)
    {
        if (percent >= 100)
            QMetaObject::invokeMethod(this, [this] {
                service->notifyAllObservers();
                refreshed = true;
            }, Qt::QueuedConnection);
    }
    void OnRcvErrorOccured(int) { ++errors; }
    void onRcvBulk() {}
    void onSendProgressChanged(int, int) {}
};

// Everything the mixer's controls show.
QStringList shown(LayerIEditorExtensions *page)
{
    QStringList out;
    for (QWidget *w : page->findChildren<QWidget *>()) {
        const QString name = w->objectName();
        if (auto *dial = qobject_cast<CDial_KELVA *>(w))
            out << QStringLiteral("%1 %2 = %3").arg(name).arg(dial->m_address.channel).arg(dial->value());
        else if (auto *fader = qobject_cast<CFader_KELVA *>(w))
            out << QStringLiteral("%1 %2 = %3").arg(name).arg(fader->m_address.channel).arg(fader->value());
        else if (auto *popup = qobject_cast<CPopup_KELVA *>(w))
            out << QStringLiteral("popup %1 = %2").arg(popup->m_address.param).arg(popup->currentSelection());
        else if (auto *button = qobject_cast<COnOffButton_KELVA *>(w))
            out << QStringLiteral("%1 %2 = %3").arg(name).arg(button->m_address.channel).arg(button->isChecked());
        else if (auto *label = qobject_cast<CLabelDisplay_KELVA *>(w))
            out << QStringLiteral("%1 = %2").arg(name, label->text());
    }
    return out;
}

class MultiReceive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = CAppServer::Instance();
        ASSERT_TRUE(m_folder.ok());
        ASSERT_TRUE(instrument.load(m_folder.path() + QStringLiteral("/VOZIVUDI/RX1_2")))
            << instrument.errorString().toStdString();
        link = std::make_unique<InstrumentLink>(instrument);
        link->setTimeScale(0);
        // The host makes the service and connects its port on a thread of its own.
        std::thread host([this] {
            m_service = std::make_unique<ServiceFixture::Service>();
            if (m_service->api)
                m_service->api->MAPI_associate(link->port(), nullptr, 0, nullptr);
        });
        host.join();
        ASSERT_NE(m_service->api, nullptr);
        ASSERT_TRUE(m_service->loaded()) << ServiceFixture::loadFailure(m_messages);
        api = m_service->api;
        end.service = m_service->service();
        m_reader = std::make_unique<ServicePort>(api);
        link->setReceiver(m_reader.get());
    }
    void TearDown() override
    {
        if (link)
            link->stop();
        if (api)
            api->MAPI_associate(nullptr, nullptr, 0, nullptr);
        m_service.reset();
        if (m_server)
            m_server->release();
    }

    CAppServer *m_server = nullptr;
    ServiceFixture::MessageRecorder m_messages;
    ServiceFixture::DataFolder m_folder;
    VirtualInstrument instrument;
    std::unique_ptr<InstrumentLink> link;
    std::unique_ptr<ServiceFixture::Service> m_service;
    std::unique_ptr<ServicePort> m_reader;
    IMemAPI *api = nullptr;
    ReceiveEnd end;
    RecordingServices services;
};

TEST_F(MultiReceive, EveryControlShowsTheReceivedMultiAndNothingIsSent)
{
    Mixer open(api, &services);
    ASSERT_NE(open.page, nullptr);
    open.window->show();
    drain();
    const QStringList before = shown(open.page);
    ASSERT_GT(before.size(), 16 * 12);

    instrument.fillPattern(7);
    BulkRig::useKnownBanks(instrument);
    api->MAPI_lock(true);
    m_service->root()->requestMultiBulk(&end, 30);
    api->MAPI_lock(false);
    ASSERT_TRUE(link->waitUntilIdle(10000));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return end.refreshed.load(); }));
    EXPECT_EQ(end.errors.load(), 0);
    const int heard = int(instrument.received().size());
    drain();
    const QStringList after = shown(open.page);

    // A mixer bound now shows the received memory; the open one must match it.
    Mixer fresh(api, &services);
    ASSERT_NE(fresh.page, nullptr);
    drain();
    const QStringList expected = shown(fresh.page);
    ASSERT_EQ(after.size(), expected.size());
    for (int i = 0; i < after.size(); ++i)
        EXPECT_EQ(after.at(i).toStdString(), expected.at(i).toStdString()) << before.value(i).toStdString();
    int changed = 0;
    for (int i = 0; i < before.size() && i < after.size(); ++i)
        changed += before.at(i) != after.at(i);
    EXPECT_GT(changed, before.size() / 2) << "the received multi changed too little to tell";

    // Neither the refresh nor the new mixer told the instrument anything.
    ASSERT_TRUE(link->waitUntilIdle(10000));
    EXPECT_EQ(int(instrument.received().size()), heard);
}

} // namespace

#include "test_MultiReceive.moc"
