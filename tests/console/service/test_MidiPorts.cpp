// The service's MIDI ports: association of both proxies, writes, the stored
// port choices applied with the user settings as fallback, port names looked
// up through the proxy's port accessor, and incoming MIDI routed by port and
// kind with the length the caller gives.
#include "ServiceFixture.h"

#include "interfaces/HostProtocol.h"
#include "interfaces/IMIDIPortAccessor.h"
#include "interfaces/IPrefsQuery_KELVA.h"
#include "service/SettingsKeys.h"
#include "interfaces/GuidConversion.h"

#include <gtest/gtest.h>

#include <QMap>

#include <cstdlib>
#include <cstring>

using namespace ServiceFixture;

namespace {

class FakePrefs : public IPrefsQuery_KELVA
{
public:
    QVariant getProperty(int key) const override
    {
        if (values.contains(key))
            return values.value(key);
        return key == 0 ? QVariant(0) : QVariant();
    }
    QUuid getGUID(bool) const override { return QUuid(); }
    KRESULT setProperty(int key, const QVariant &value) override
    {
        values.insert(key, value);
        return KResult::Ok;
    }
    KRESULT getClientInfo(IMPClientInfo **) override { return KResult::Fail; }
    // Only the stored values, as the component's preferences write them.
    KRESULT writeToStream(QDataStream &stream) override
    {
        stream << values;
        return KResult::Ok;
    }
    KRESULT readFromStream(QDataStream &) override { return KResult::Ok; }
    KRESULT writeUIPrefsToStream(QDataStream &) override { return KResult::Fail; }
    KRESULT readUIPrefsFromStream(QDataStream &) override { return KResult::Fail; }

    QMap<int, QVariant> values;
};

// A recording proxy that also lists the host's ports, as the component's does.
class PortsProxy : public RecordingPort, public IMIDIPortAccessor
{
public:
    void Release() override {}
    QUuid portIdentity(const QString &, bool) const override { return QUuid(); }
    QString portName(const QUuid &) const override { return QString(); }
    int numberOfPlugs(bool output) const override { return int(plugs(output)->size()); }
    TSystemMIDIMap *plugs(bool output) const override { return output ? &outputs : &inputs; }

    QUuid portIdentity(int direction) const override
    {
        return direction == 0 ? chosen[0] : direction == 1 ? chosen[1] : QUuid();
    }
    KRESULT selectPorts(const QUuid ids[2], int plug) override
    {
        selected.append({ids[0], ids[1], plug});
        return KResult::Ok;
    }

    struct Selection
    {
        QUuid in, out;
        int plug;
    };
    mutable TSystemMIDIMap inputs, outputs;
    QUuid chosen[2];
    QList<Selection> selected;
};

// A port that takes the identities it is given, as the component's proxies do.
class SelectingProxy : public PortsProxy
{
public:
    KRESULT selectPorts(const QUuid ids[2], int plug) override
    {
        chosen[0] = ids[0];
        chosen[1] = ids[1];
        return PortsProxy::selectPorts(ids, plug);
    }
};

// The host's progress handler of a total recall: keeps what it is told.
class RecordingProgress : public IMPClientProgressHandler
{
public:
    KRESULT QueryInterface(K_GUID, void **) override { return KResult::NoInterface; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    KRESULT MPProgress(uint32_t reserved, int32_t position, int32_t total, const char16_t *text) override
    {
        reports.append({reserved, position, total, text ? QString::fromUtf16(text) : QString()});
        return KResult::Ok;
    }
    KRESULT MPFailed(uint32_t, KRESULT code) override
    {
        failures.append(code);
        return KResult::Ok;
    }

    struct Report
    {
        uint32_t reserved;
        int32_t position, total;
        QString text;
    };
    QList<Report> reports;
    QList<KRESULT> failures;
};

const QUuid kIn1 = QUuid::fromString(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
const QUuid kIn2 = QUuid::fromString(QStringLiteral("{21111111-2222-3333-4444-555555555555}"));
const QUuid kOut1 = QUuid::fromString(QStringLiteral("{31111111-2222-3333-4444-555555555555}"));
const QUuid kUnknown = QUuid::fromString(QStringLiteral("{91111111-2222-3333-4444-555555555555}"));

// The reply of an RX1 with device number 0.
QByteArray identityReply()
{
    return QByteArray::fromHex("F07E00060243004133060000007FF7");
}

// Counts the identity replies the voice map's engine recognises.
class IdentityListener : public QObject
{
    Q_OBJECT
public:
    int replies = 0;
public slots:
    void onRcvIdentityReply() { ++replies; }
};

class MidiPorts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.ok());
        m_service = std::make_unique<Service>();
        ASSERT_TRUE(m_service->loaded());
        api = m_service->api;
        service = m_service->service();
        root = m_service->root();
    }
    void TearDown() override
    {
        if (api) {
            api->MAPI_associate(nullptr, nullptr, 0, nullptr);
            api->MAPI_associate(nullptr, nullptr, 1, nullptr);
        }
        m_service.reset();
    }

    MessageRecorder m_messages;
    DataFolder m_folder;
    std::unique_ptr<Service> m_service;
    IMemAPI *api = nullptr;
    ZantorIMemAPI *service = nullptr;
    CSynthMemory *root = nullptr;
};

TEST_F(MidiPorts, AssociationKeepsBothProxiesAndSendsThroughPortZero)
{
    EXPECT_EQ(api->MAPI_proxiesNeeded(), 2);
    RecordingPort port0;
    RecordingPort port1;
    FakePrefs prefs;
    prefs.values.insert(0, 3);
    // Only the pointer is kept and handed out; nothing is called on it.
    static char token;
    auto *services = reinterpret_cast<IClientServices *>(&token);

    // An index beyond the two ports keeps nothing but the client services.
    EXPECT_EQ(api->MAPI_associate(&port0, &prefs, 2, services), KResult::InvalidArg);
    EXPECT_EQ(api->MAPI_cs(), services);
    EXPECT_EQ(api->MAPI_ioProxy(0), nullptr);
    EXPECT_EQ(api->MAPI_prefs(), nullptr);

    ASSERT_EQ(api->MAPI_associate(&port0, &prefs, 0, nullptr), KResult::Ok);
    ASSERT_EQ(api->MAPI_associate(&port1, &prefs, 1, nullptr), KResult::Ok);
    // The remote surface brings the panel up to date through its new port.
    EXPECT_FALSE(port1.messages().isEmpty());
    port1.clear();
    EXPECT_EQ(api->MAPI_cs(), services); // null leaves the stored one
    EXPECT_EQ(api->MAPI_ioProxy(0), &port0);
    EXPECT_EQ(api->MAPI_ioProxy(1), &port1);
    EXPECT_EQ(api->MAPI_ioProxy(2), nullptr);
    EXPECT_EQ(api->MAPI_prefs(), &prefs);
    EXPECT_TRUE(port1.receiveChannelMessages());
    EXPECT_FALSE(port0.receiveChannelMessages());
    // Whether the preset voices came from the cache, for the dialogs.
    ASSERT_TRUE(prefs.values.contains(518));
    EXPECT_EQ(prefs.values.value(518).toInt(), root->voiceMap()->HasPresetVoices() ? 1 : 0);

    // Bytes go to port 0 only; the maps carry the preference's device number.
    const QByteArray bytes = QByteArray::fromHex("F07E000601F7");
    EXPECT_EQ(api->MAPI_writeMIDI(bytes.constData(), int(bytes.size())), KResult::Ok);
    api->MAPI_lock(true);
    root->sendIdentityReqBulk(nullptr);
    api->MAPI_lock(false);
    ASSERT_EQ(port0.messages().size(), 2);
    EXPECT_EQ(port0.messages().at(0), bytes);
    EXPECT_EQ(port0.messages().at(1).toHex().toUpper(), QByteArray("F07E030601F7"));
    EXPECT_TRUE(port1.messages().isEmpty());
    EXPECT_EQ(api->MAPI_writeMIDI(nullptr, 4), KResult::InvalidArg);

    // Detached: writes go nowhere.
    port0.clear();
    api->MAPI_associate(nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(api->MAPI_writeMIDI(bytes.constData(), int(bytes.size())), KResult::Ok);
    EXPECT_TRUE(port0.messages().isEmpty());
}

TEST_F(MidiPorts, ConnectedPortNeedsAProxyWithAChosenPort)
{
    PortsProxy proxy;
    EXPECT_FALSE(service->connected_port(0, 0));
    api->MAPI_associate(&proxy, nullptr, 0, nullptr);
    proxy.chosen[0] = kIn1;
    EXPECT_TRUE(service->connected_port(0, 0));
    EXPECT_FALSE(service->connected_port(0, 1)); // output identity null
    EXPECT_FALSE(service->connected_port(1, 0)); // no port 1 proxy
    EXPECT_FALSE(service->connected_port(2, 0));
}

// Port 0 needs both directions for a recall; the stored choices are tried
// first, and only a port that still has none is reported to the host.
TEST_F(MidiPorts, TotalRecallReportsPortsThatAreNotSetUpAfterTryingTheStoredChoices)
{
    const QString notSetUp = QStringLiteral("RX1/RX2 Editor ports are not setup!");
    FakePrefs stored;
    stored.values.insert(8, kIn1.toString());
    stored.values.insert(9, kOut1.toString());
    FakePrefs inputOnly;
    inputOnly.values.insert(8, kIn1.toString());
    inputOnly.values.insert(9, QStringLiteral("not an identity"));

    struct Case
    {
        const char *what;
        bool selecting;   // the port takes the choices it is given
        bool chosen;      // both identities chosen already
        FakePrefs *prefs;
        bool reported;
    };
    const Case cases[] = {
        {"no preferences", true, false, nullptr, true},
        {"stored choices the port does not take", false, false, &stored, true},
        {"only an input stored", true, false, &inputOnly, true},
        {"stored choices taken", true, false, &stored, false},
        {"ports chosen already", false, true, nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SelectingProxy selecting;
        PortsProxy plain;
        PortsProxy &port = c.selecting ? selecting : plain;
        if (c.chosen) {
            port.chosen[0] = kIn1;
            port.chosen[1] = kOut1;
        }
        ASSERT_EQ(api->MAPI_associate(&port, c.prefs, 0, nullptr), KResult::Ok);
        RecordingProgress progress;
        const KRESULT result = api->MAPI_totalRecall(nullptr, true, 0, &progress, nullptr);
        // The stored choices are tried only when the port lacks one.
        EXPECT_EQ(port.selected.size(), c.chosen || !c.prefs ? 0 : 1);
        EXPECT_TRUE(progress.failures.isEmpty());
        if (c.reported) {
            EXPECT_EQ(result, KResult::Fail);
            ASSERT_EQ(progress.reports.size(), 1);
            EXPECT_EQ(progress.reports[0].reserved, 0u);
            EXPECT_EQ(progress.reports[0].position, 0);
            EXPECT_EQ(progress.reports[0].total, 100);
            EXPECT_EQ(progress.reports[0].text, notSetUp);
            // Without a handler the failure is still the result.
            EXPECT_EQ(api->MAPI_totalRecall(nullptr, false, 3, nullptr, nullptr), KResult::Fail);
        } else {
            EXPECT_NE(result, KResult::Fail);
            EXPECT_TRUE(progress.reports.isEmpty());
            EXPECT_TRUE(service->connected_port(0, 0) && service->connected_port(0, 1));
            // Started on the GUI thread, the recall runs on from the event
            // loop: it ends here, before its handler goes.
            api->MAPI_cancelRecall();
            QCoreApplication::sendPostedEvents();
        }
        api->MAPI_associate(nullptr, nullptr, 0, nullptr);
    }
}

TEST_F(MidiPorts, RecallFeatureSetDescribesTheFeatures)
{
    uint32_t features = 7, reserved = 7, preferred = 7;
    bool flag = true;
    char16_t *names = nullptr;
    ASSERT_EQ(api->MAPI_recallFeatureSet(&features, &names, &reserved, &flag, &preferred), KResult::Ok);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(QString::fromUtf16(names), QStringLiteral("All;Multi;Normal User 1;Normal User 2;Drum User"));
    std::free(names);
    EXPECT_EQ(features, 0xFFFFFFFFu);
    EXPECT_EQ(reserved, 0u);
    EXPECT_FALSE(flag);
    EXPECT_EQ(preferred, 1u);
    EXPECT_EQ(api->MAPI_recallFeatureSet(nullptr, nullptr, nullptr, nullptr, nullptr), KResult::Ok);
}

TEST_F(MidiPorts, ResetHandsThePortsToTheRebuiltMemory)
{
    RecordingPort port0;
    FakePrefs prefs;
    api->MAPI_associate(&port0, &prefs, 0, nullptr);
    const int before = api->MAPI_getIndParam(0x37, 0x0D, 2, false, nullptr);
    const int other = before == 100 ? 101 : 100;
    ASSERT_EQ(api->MAPI_setIndParam(0x37, 0x0D, 2, other, 0, IMemAPI::PostNothing), KResult::Ok);

    service->resetSettings();
    EXPECT_TRUE(m_service->loaded());
    EXPECT_EQ(api->MAPI_ioProxy(0), &port0);
    EXPECT_EQ(api->MAPI_prefs(), &prefs);
    // The edited part volume is back at its default.
    const int now = api->MAPI_getIndParam(0x37, 0x0D, 2, false, nullptr);
    EXPECT_EQ(now, before);
    // The new maps send through the same port, and a second reset rebuilds
    // as the first did.
    port0.clear();
    ASSERT_EQ(api->MAPI_setIndParam(0x37, 0x0D, 2, now == 90 ? 91 : 90, 0, IMemAPI::PostNothing), KResult::Ok);
    EXPECT_EQ(port0.messages().size(), 1);
    service->resetSettings();
    EXPECT_EQ(api->MAPI_getIndParam(0x37, 0x0D, 2, false, nullptr), before);
}

TEST_F(MidiPorts, PortDescriptorsAreFoundByIdentityAndTheListIsFreed)
{
    PortsProxy proxy;
    proxy.inputs.insert(kIn1, QStringLiteral("1;Keys In"));
    proxy.inputs.insert(kIn2, QStringLiteral("2;Pads In"));
    proxy.outputs.insert(kOut1, QStringLiteral("1;Synth Out"));
    EXPECT_EQ(ZantorIMemAPI::FindPortDescriptor(kIn2, false, &proxy).toString(), QStringLiteral("Pads In"));
    EXPECT_EQ(ZantorIMemAPI::FindPortDescriptor(kOut1, true, &proxy).toString(), QStringLiteral("Synth Out"));
    // Looked up in the asked direction only.
    EXPECT_EQ(ZantorIMemAPI::FindPortDescriptor(kOut1, false, &proxy).toString(), QString());
    EXPECT_EQ(ZantorIMemAPI::FindPortDescriptor(kUnknown, false, &proxy).toString(), QString());
    // A proxy without port lists.
    RecordingPort plain;
    const QVariant none = ZantorIMemAPI::FindPortDescriptor(kIn1, false, &plain);
    EXPECT_TRUE(none.isValid());
    EXPECT_EQ(none.toString(), QString());

    tagMPPORTDATA list{};
    list.count = 2;
    list.entries = static_cast<tagMPPORTENTRY *>(std::calloc(2, sizeof(tagMPPORTENTRY)));
    list.entries[0].name = static_cast<char16_t *>(std::calloc(4, sizeof(char16_t)));
    ZantorIMemAPI::ReleaseMPPORTMemory(list);
    EXPECT_EQ(list.entries, nullptr);
    EXPECT_EQ(list.count, 2);
    ZantorIMemAPI::ReleaseMPPORTMemory(list); // without an array: left alone
}

// One test for everything that touches the user settings: the store is
// shared by the tests of this build.
TEST_F(MidiPorts, StoredPortChoicesAreAppliedWithTheSettingsAsFallback)
{
    CEditorSettings settings;
    const QStringList keys = {SettingsKey::InGuid, SettingsKey::OutGuid, SettingsKey::InRGuid,
                              SettingsKey::OutRGuid, SettingsKey::ConsoleID, SettingsKey::DumpTransmitInterval};
    QMap<QString, QVariant> saved;
    for (const QString &k : keys) {
        if (settings.contains(k))
            saved.insert(k, settings.value(k));
        settings.remove(k);
    }

    PortsProxy port0, port1;
    port0.inputs.insert(kIn1, QStringLiteral("1;Keys In"));
    port0.outputs.insert(kOut1, QStringLiteral("1;Synth Out"));
    port1.inputs.insert(kIn2, QStringLiteral("2;Panel In"));
    RecordingPort capture;

    // The identity request sent through the capture port, as the device number makes it.
    const auto identityRequest = [&](FakePrefs &prefs) {
        capture.clear();
        api->MAPI_associate(&capture, &prefs, 0, nullptr);
        api->MAPI_lock(true);
        root->sendIdentityReqBulk(nullptr);
        api->MAPI_lock(false);
        return capture.messages().size() == 1 ? capture.messages().at(0).toHex().toUpper() : QByteArray("(none)");
    };

    // Without preferences nothing is touched.
    EXPECT_EQ(api->MAPI_setPortsFromPreferences(), KResult::Unexpected);

    {
        SCOPED_TRACE("preferences hold null identities, the settings the choices");
        FakePrefs prefs;
        prefs.values.insert(8, QUuid().toString());
        prefs.values.insert(11, QStringLiteral("old name"));
        prefs.values.insert(14, QStringLiteral("untouched"));
        prefs.values.insert(512, kIn2.toString());
        prefs.values.insert(513, kUnknown.toString());
        settings.setValue(SettingsKey::InGuid, kIn1.toString());
        settings.setValue(SettingsKey::OutGuid, QStringLiteral("not an identity"));
        settings.setValue(SettingsKey::InRGuid, kIn1.toString()); // preference 512 wins
        settings.setValue(SettingsKey::ConsoleID, 5);
        settings.setValue(SettingsKey::DumpTransmitInterval, 40);
        settings.sync();
        api->MAPI_associate(&port0, &prefs, 0, nullptr);
        api->MAPI_associate(&port1, &prefs, 1, nullptr);

        ASSERT_EQ(api->MAPI_setPortsFromPreferences(), KResult::Ok);
        EXPECT_EQ(prefs.values.value(8).toString(), kIn1.toString());
        // A malformed stored identity is written back as the null one.
        EXPECT_EQ(prefs.values.value(9).toString(), QUuid().toString());
        EXPECT_EQ(prefs.values.value(512).toString(), kIn2.toString());
        EXPECT_EQ(prefs.values.value(0).toInt(), 5);
        EXPECT_EQ(prefs.values.value(516).toInt(), 40);
        EXPECT_EQ(prefs.values.value(11).toString(), QStringLiteral("Keys In"));
        EXPECT_FALSE(prefs.values.contains(12)); // no port has the null identity
        EXPECT_EQ(prefs.values.value(514).toString(), QStringLiteral("Panel In"));
        EXPECT_FALSE(prefs.values.contains(515)); // unknown identity: name left alone
        EXPECT_EQ(prefs.values.value(14).toString(), QStringLiteral("untouched"));

        ASSERT_EQ(port0.selected.size(), 1);
        EXPECT_EQ(port0.selected.at(0).in, kIn1);
        EXPECT_EQ(port0.selected.at(0).out, QUuid());
        EXPECT_EQ(port0.selected.at(0).plug, 0);
        ASSERT_EQ(port1.selected.size(), 1);
        EXPECT_EQ(port1.selected.at(0).in, kIn2);
        EXPECT_EQ(port1.selected.at(0).out, kUnknown); // selected although no port has it
        EXPECT_EQ(port1.selected.at(0).plug, 1);

        // The device number reaches the messages.
        EXPECT_EQ(identityRequest(prefs), QByteArray("F07E050601F7"));
        api->MAPI_associate(nullptr, nullptr, 1, nullptr);
    }
    {
        SCOPED_TRACE("device 0 and no settings; a stored device number that is no device");
        for (const QVariant &stored : {QVariant(), QVariant(200)}) {
            settings.remove(SettingsKey::ConsoleID);
            if (stored.isValid())
                settings.setValue(SettingsKey::ConsoleID, stored);
            settings.sync();
            FakePrefs prefs;
            api->MAPI_associate(nullptr, &prefs, 0, nullptr);
            ASSERT_EQ(api->MAPI_setPortsFromPreferences(), KResult::Ok);
            ASSERT_TRUE(prefs.values.contains(0));
            EXPECT_EQ(prefs.values.value(0).toInt(), 0);
            EXPECT_EQ(identityRequest(prefs), QByteArray("F07E000601F7"));
        }
    }
    {
        SCOPED_TRACE("a stored device 1 (0) and a stored 0 ms are choices, not gaps");
        settings.setValue(SettingsKey::ConsoleID, 5);
        settings.setValue(SettingsKey::DumpTransmitInterval, 40);
        settings.sync();
        FakePrefs prefs;
        prefs.values.insert(0, 0);
        prefs.values.insert(516, 0);
        api->MAPI_associate(nullptr, &prefs, 0, nullptr);
        ASSERT_EQ(api->MAPI_setPortsFromPreferences(), KResult::Ok);
        EXPECT_EQ(prefs.values.value(0), QVariant(0));
        EXPECT_EQ(prefs.values.value(516), QVariant(0));
        EXPECT_EQ(identityRequest(prefs), QByteArray("F07E000601F7"));
    }

    for (const QString &k : keys)
        settings.remove(k);
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        settings.setValue(it.key(), it.value());
}

TEST_F(MidiPorts, IncomingMidiIsRoutedByPortAndKind)
{
    RecordingPort port0;
    api->MAPI_associate(&port0, nullptr, 0, nullptr);
    IdentityListener listener;
    api->MAPI_lock(true);
    root->sendIdentityReqBulk(&listener);
    api->MAPI_lock(false);

    const QByteArray reply = identityReply();
    const QByteArray bare = reply.mid(1); // as the host delivers it, without F0
    const struct {
        const char *name;
        int port;
        QByteArray bytes;
        int length;
        bool sysEx;
        bool channel;
        int heard;
    } cases[] = {
        {"whole message", 0, reply, int(reply.size()), true, false, 1},
        {"without its F0", 0, bare, int(bare.size()), true, false, 1},
        {"with its F0, flagged plain", 0, reply, int(reply.size()), false, false, 1},
        {"flagged as a channel message", 0, reply, int(reply.size()), true, true, 0},
        {"on the remote port", 1, reply, int(reply.size()), true, false, 0},
        {"cut short by the given length", 0, reply, int(reply.size()) - 2, true, false, 0},
        {"zero length", 0, reply, 0, true, false, 0},
    };
    for (const auto &c : cases) {
        listener.replies = 0;
        // Exactly length bytes in a buffer of their own, so a read beyond is caught.
        QByteArray exact = c.bytes.left(c.length);
        EXPECT_EQ(api->MAPI_readMIDIFromPort(c.port, c.length ? exact.constData() : nullptr, c.length, c.sysEx,
                                             c.channel),
                  KResult::Ok)
            << c.name;
        EXPECT_EQ(listener.replies, c.heard) << c.name;
    }

    // Without a port, the kind alone decides.
    listener.replies = 0;
    EXPECT_EQ(api->MAPI_readMIDI(bare.constData(), int(bare.size()), true, false), KResult::Ok);
    EXPECT_EQ(listener.replies, 1);
    EXPECT_EQ(api->MAPI_readMIDI(reply.constData(), int(reply.size()), true, true), KResult::Ok);
    EXPECT_EQ(listener.replies, 1);

    // A channel message reaches the remote surface only from the remote
    // port: the fader move of part 1 changes nothing on port 0, and on port 1
    // it sets the part's volume, which goes out to the instrument.
    const int volume = api->MAPI_getIndParam(0x37, 0x0D, 0, false, nullptr);
    const unsigned char fader[3] = {0xE0, 0x10, 0x7F};
    EXPECT_EQ(api->MAPI_readMIDIFromPort(0, fader, 3, false, true), KResult::Ok);
    EXPECT_EQ(api->MAPI_getIndParam(0x37, 0x0D, 0, false, nullptr), volume);
    EXPECT_EQ(port0.messages().size(), 1); // only the identity request went out
    EXPECT_EQ(api->MAPI_readMIDIFromPort(1, fader, 3, false, true), KResult::Ok);
    EXPECT_EQ(api->MAPI_getIndParam(0x37, 0x0D, 0, false, nullptr), 126); // position 1017 of 1023
    ASSERT_EQ(port0.messages().size(), 2);
    EXPECT_EQ(port0.messages().at(1).toHex().toUpper(), QByteArray("F07D105F37000D7EF7"));
}

} // namespace

#include "test_MidiPorts.moc"
