// The service end to end on the reference data folder: bound by named
// address, edited through IMemAPI, heard on the recording port and seen by
// the bound proxy.
#include "ServiceFixture.h"

#include "memapi/CSimpleNotifier_KELVA.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QThread>

using namespace ServiceFixture;

namespace {

class ServiceEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.ok());
        m_service = std::make_unique<Service>();
        ASSERT_NE(m_service->api, nullptr);
        ASSERT_TRUE(m_service->loaded()) << loadFailure(m_messages);
        api = m_service->api;
        ASSERT_EQ(api->MAPI_associate(&port, nullptr, 0, nullptr), KResult::Ok);
    }

    void TearDown() override
    {
        if (api)
            api->MAPI_associate(nullptr, nullptr, 0, nullptr);
        m_service.reset();
    }

    // A value of the parameter other than its current one, inside its bounds.
    int otherValue(short e, short p, short c) const
    {
        const int v = api->MAPI_getIndParam(e, p, c, false, nullptr);
        const int max = api->MAPI_getIndParamMax(e, p, c, nullptr);
        return v < max ? v + 1 : v - 1;
    }

    MessageRecorder m_messages;
    DataFolder m_folder;
    std::unique_ptr<Service> m_service;
    IMemAPI *api = nullptr;
    RecordingPort port;
};

TEST_F(ServiceEndToEnd, PartVolumeByNamedAddressIsSentOnceAndSeenOnceOnTheGuiThread)
{
    EXPECT_TRUE(m_messages.messages().isEmpty());
    QObject owner;
    CSimpleNotifier_KELVA *notifier = CSimpleNotifier_KELVA::Create(
        *api, &owner, QStringLiteral("FEkMixPart/kPartVolume"), 2, nullptr);
    ASSERT_NE(notifier, nullptr);
    // Server channel 2 of the mixer's part volume: device address 37 02 0D.
    EXPECT_EQ(notifier->m_address.element, 0x37);
    EXPECT_EQ(notifier->m_address.channel, 0x02);
    EXPECT_EQ(notifier->m_address.param, 0x0D);
    EXPECT_TRUE(notifier->m_connected);

    QList<int> seen;
    QList<QThread *> threads;
    QObject::connect(notifier, &CSimpleNotifier_KELVA::valueChanged, &owner, [&](int v) {
        seen.append(v);
        threads.append(QThread::currentThread());
    });
    settle();
    seen.clear();
    threads.clear();
    port.clear();

    const int value = otherValue(0x37, 0x0D, 2);
    auto *service = m_service->service();
    EXPECT_FALSE(service->documentModified());
    ASSERT_EQ(api->MAPI_setIndParam(0x37, 0x0D, 2, value, api->MAPI_dirtyAllFlags(nullptr), IMemAPI::PostMarkDirty),
              KResult::Ok);
    EXPECT_EQ(api->MAPI_getIndParam(0x37, 0x0D, 2, false, nullptr), value);
    EXPECT_TRUE(service->documentModified());

    // The template F0 7D 1n 5F, the address, the value, F7.
    ASSERT_EQ(port.messages().size(), 1);
    EXPECT_EQ(port.messages().first().toHex(' '),
              QByteArray::fromHex("F07D105F37020D").append(char(value)).append('\xF7').toHex(' '));

    settle();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.first(), value);
    EXPECT_EQ(threads.first(), QCoreApplication::instance()->thread());

    // The same value again: nothing sent, nobody told, still success.
    port.clear();
    seen.clear();
    EXPECT_EQ(api->MAPI_setIndParam(0x37, 0x0D, 2, value, 0xFFFFFFFFu, IMemAPI::PostMarkDirty), KResult::Ok);
    settle(50);
    EXPECT_TRUE(port.messages().isEmpty());
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(ServiceEndToEnd, PartBankAndProgramAreSentAgainWhenUnchanged)
{
    for (short param : {0, 1, 2}) {
        const int value = api->MAPI_getIndParam(0x37, param, 5, false, nullptr);
        port.clear();
        EXPECT_EQ(api->MAPI_setIndParam(0x37, param, 5, value, 0xFFFFFFFFu, IMemAPI::PostMarkDirty), KResult::Ok);
        EXPECT_EQ(port.messages().size(), 1) << "param " << param;
    }
}

TEST_F(ServiceEndToEnd, RefusedWriteLeavesTheDocumentClean)
{
    auto *service = m_service->service();
    // Element 7E is no block of the map.
    EXPECT_EQ(api->MAPI_setIndParam(0x7E, 5, 0, 7, 0xFFFFFFFFu, IMemAPI::PostMarkDirty), KResult::Fail);
    EXPECT_FALSE(service->documentModified());
    EXPECT_TRUE(port.messages().isEmpty());
}

TEST_F(ServiceEndToEnd, MuteSoloAndPartSwitchElementsReadBackAndTellTheirObservers)
{
    struct Case
    {
        short element, param, channel;
    };
    // Mute and solo of part 3, receive switch 9 (in byte 32) of part 4.
    for (const Case c : {Case{1, 0, 3}, Case{1, 1, 3}, Case{2, 9, 4}}) {
        SCOPED_TRACE(testing::Message() << c.element << "/" << c.param << "/" << c.channel);
        EXPECT_EQ(api->MAPI_getIndParamMin(c.element, c.param, c.channel, nullptr), 0);
        EXPECT_EQ(api->MAPI_getIndParamMax(c.element, c.param, c.channel, nullptr), 1);
        const int before = api->MAPI_getIndParam(c.element, c.param, c.channel, false, nullptr);
        EXPECT_EQ(api->MAPI_setIndParam(c.element, c.param, c.channel, !before, 0xFFFFFFFFu, IMemAPI::PostMarkDirty),
                  KResult::Ok);
        EXPECT_EQ(api->MAPI_getIndParam(c.element, c.param, c.channel, false, nullptr), int(!before));
        // Unchanged: nothing at all happens.
        port.clear();
        EXPECT_EQ(api->MAPI_setIndParam(c.element, c.param, c.channel, !before, 0xFFFFFFFFu, IMemAPI::PostMarkDirty),
                  KResult::Ok);
        EXPECT_TRUE(port.messages().isEmpty());
        // Virtual elements read as dirty, real blocks never.
        EXPECT_EQ(api->MAPI_getIndParamDirty(c.element, c.param, c.channel, 1, false), KResult::Ok);
    }
    // The receive switch is bit 1 of the part's second receive-switch byte.
    EXPECT_EQ(bool(api->MAPI_getIndParam(0x37, 32, 4, false, nullptr) & 0x02),
              bool(api->MAPI_getIndParam(2, 9, 4, false, nullptr)));
    api->MAPI_setIndParam(2, 9, 4, 1, 0xFFFFFFFFu, IMemAPI::PostMarkDirty);
    EXPECT_TRUE(api->MAPI_getIndParam(0x37, 32, 4, false, nullptr) & 0x02);
    api->MAPI_setIndParam(2, 9, 4, 0, 0xFFFFFFFFu, IMemAPI::PostMarkDirty);
    EXPECT_FALSE(api->MAPI_getIndParam(0x37, 32, 4, false, nullptr) & 0x02);
    EXPECT_EQ(api->MAPI_getIndParamDirty(0x37, 32, 4, 0xFFFFFFFFu, false), KResult::Fail);
    // Params beyond the three switches of element 1 read 0 and take anything.
    EXPECT_EQ(api->MAPI_getIndParam(1, 7, 4, false, nullptr), 0);
    EXPECT_EQ(api->MAPI_setIndParam(1, 7, 4, 1, 0, IMemAPI::PostMarkDirty), KResult::Ok);
    EXPECT_EQ(api->MAPI_getIndParam(1, 7, 4, false, nullptr), 0);
}

TEST_F(ServiceEndToEnd, AtMostThreePartsHoldTheInsertSwitch)
{
    auto *service = m_service->service();
    for (short part = 0; part < 16; ++part)
        api->MAPI_setIndParam(1, 2, part, 0, 0xFFFFFFFFu, IMemAPI::PostMarkDirty);
    for (short part : {0, 5, 9})
        EXPECT_EQ(api->MAPI_setIndParam(1, 2, part, 1, 0xFFFFFFFFu, IMemAPI::PostMarkDirty), KResult::Ok);
    // A fourth part is refused by the map, and the writer learns it (the
    // switch shows itself off again); the document has not changed.
    service->setDocumentModified(false);
    EXPECT_EQ(api->MAPI_setIndParam(1, 2, 12, 1, 0xFFFFFFFFu, IMemAPI::PostMarkDirty), KResult::Fail);
    EXPECT_FALSE(service->documentModified());
    // Switching off a part that is off is no refusal.
    EXPECT_EQ(api->MAPI_setIndParam(1, 2, 13, 0, 0xFFFFFFFFu, IMemAPI::PostMarkDirty), KResult::Ok);
    int on = 0;
    for (short part = 0; part < 16; ++part)
        on += api->MAPI_getIndParam(1, 2, part, false, nullptr);
    EXPECT_EQ(on, 3);
    EXPECT_EQ(api->MAPI_getIndParam(1, 2, 12, false, nullptr), 0);
    // Freeing one makes room again.
    api->MAPI_setIndParam(1, 2, 5, 0, 0xFFFFFFFFu, IMemAPI::PostMarkDirty);
    EXPECT_TRUE(service->documentModified());
    service->setDocumentModified(false);
    api->MAPI_setIndParam(1, 2, 12, 1, 0xFFFFFFFFu, IMemAPI::PostMarkDirty);
    EXPECT_EQ(api->MAPI_getIndParam(1, 2, 12, false, nullptr), 1);
    EXPECT_TRUE(service->documentModified());
}

// A control bound to a misspelt name is inert: it takes no address (not even
// element 0 param 0, which is the master volume), binds no observer and
// writes nothing when moved, also after it was bound to a real parameter.
TEST_F(ServiceEndToEnd, AnUnknownNameBindsNothingAndWritesNothing)
{
    // Element 0 param 0 is a real parameter that a stray binding would edit.
    {
        QObject owner;
        auto *master = CSimpleNotifier_KELVA::Create(*api, &owner, QStringLiteral("00kCommon/kCommMasterVol"), 0, nullptr);
        ASSERT_TRUE(master->m_connected);
        ASSERT_EQ(master->m_address.element, 0);
        ASSERT_EQ(master->m_address.param, 0);
        ASSERT_TRUE(master->setInformation(otherValue(0, 0, 0)));
        ASSERT_EQ(port.messages().size(), 1);
    }
    const struct
    {
        const char *text;
        int serverChannel;
    } cases[] = {
        {"FEkMixPart/kNothing", 0},
        {"00kNoGroup/kCommMasterVol", 0},
        {"00kCommon/kCommMasterVolume", 0},
        {"FEkMixPart/@kNothing", 0},
        {"00kCommon/#kNothing", 0},
        {"00", 0},
        // The second group's range, named wrongly.
        {"FEkMixPart/kPartVolume;10FEkMixPart/kNothing", 75},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        port.clear();
        const int masterBefore = api->MAPI_getIndParam(0, 0, 0, false, nullptr);
        QObject owner;
        // Bound first to a real parameter, then named again wrongly.
        auto *notifier = CSimpleNotifier_KELVA::Create(*api, &owner, QStringLiteral("FEkMixPart/kPartPan"), 0, nullptr);
        ASSERT_TRUE(notifier->m_connected);
        notifier->setNamedAddress(QString::fromLatin1(c.text));
        EXPECT_EQ(api->MAPI_assignServerChannel(notifier, c.serverChannel), KResult::Ok);
        EXPECT_FALSE(notifier->m_connected);
        EXPECT_FALSE(notifier->memAPIReady());
        EXPECT_EQ(notifier->m_address.element, -1);
        EXPECT_FALSE(notifier->setInformation(5));
        double value = 0, min = 0, max = 0;
        bool ok = false;
        EXPECT_FALSE(notifier->getInformation(value, min, max, ok));
        EXPECT_TRUE(port.messages().isEmpty());
        EXPECT_EQ(api->MAPI_getIndParam(0, 0, 0, false, nullptr), masterBefore);
    }
}

TEST_F(ServiceEndToEnd, NamedAddressAlternativesFollowTheServerChannel)
{
    struct Case
    {
        const char *text;
        int serverChannel;
        int element, channel, param;
    };
    const Case cases[] = {
        {"FEkMixPart/kPartVolume", 5, 55, 5, 13},
        // The second group serves server channels 73 to 88.
        {"FEkMixPart/kPartVolume;10FEkMixPart/kPartPan", 80, 55, 7, 14},
        {"00kCommon/kCommARPSw", 9, 54, 0, 22},
        {"FEkMixPart/@kPartVolume", 3, 55, 3, 16},
        {"FEkMixPart/#kPartVolume", 3, 55, 3, 16},
        // A "#" form serves every server channel, also beyond its range.
        {"FEkMixPart/#kPartVolume;10FEkMixPart/kPartPan", 80, 55, 80, 93},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QObject owner;
        auto *notifier = CSimpleNotifier_KELVA::Create(*api, &owner, QString::fromLatin1(c.text), c.serverChannel, nullptr);
        EXPECT_EQ(notifier->m_address.element, c.element);
        EXPECT_EQ(notifier->m_address.channel, c.channel);
        EXPECT_EQ(notifier->m_address.param, c.param);
    }
    // A negative server channel binds nothing.
    CSimpleNotifier_KELVA loose;
    loose.setNamedAddress(QStringLiteral("FEkMixPart/kPartVolume"));
    EXPECT_EQ(api->MAPI_assignServerChannel(&loose, -1), KResult::Fail);
    EXPECT_EQ(loose.m_memAPI, nullptr);
}

TEST_F(ServiceEndToEnd, TextsAndEditState)
{
    QString text;
    // No display style: the decimal text of the value.
    EXPECT_EQ(api->MAPI_getDisplayStringForValue(2, 0, &text, nullptr, -5, 0, 0, 0), KResult::Ok);
    EXPECT_EQ(text, QStringLiteral("-5"));
    EXPECT_EQ(api->MAPI_getDisplayStringForValue(2, 1, &text, nullptr, 0, 0, 0x37, 0x0D), KResult::Ok);
    EXPECT_EQ(text, QStringLiteral("Volume"));

    bool shown = false, enabled = false;
    EXPECT_EQ(api->MAPI_getIndParamEditState(0x37, 0x0D, 2, shown, enabled), KResult::Ok);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(api->MAPI_getIndParamEditState(0x7E, 0, 0, shown, enabled), KResult::Fail);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(api->MAPI_getNumChannels(-4, nullptr), 73);
    EXPECT_GT(api->MAPI_getNumElements(nullptr), 0);
}

} // namespace
