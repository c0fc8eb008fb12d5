// Port lists read on the GUI thread settle on timers: the connection returns
// before any list is read, messages wait for the ports chosen meanwhile,
// the last choice made while the lists settle is the one applied, and
// input keeps flowing while a refresh runs.
#include "ComponentFixture.h"

#include "console/service/ReferenceData.h"
#include "genericeditor/CUserInterfaceServer_KELVA.h"
#include "genericeditor/EditorIPrefsQuery_KELVA.h"
#include "model/CPrmCtrl.h"

#include <QTemporaryDir>

#include <thread>

using namespace ComponentFixture;

namespace {

constexpr int kSettleMs = 20;

class PortSettling : public ComponentFixture::Test
{
protected:
    void SetUp() override
    {
        ComponentFixture::Test::SetUp();
        TInputOutput_KELVA::setPortListSettleDelay(kSettleMs);
    }
    void TearDown() override
    {
        TInputOutput_KELVA::setPortListSettleDelay(0);
        ComponentFixture::Test::TearDown();
    }
    bool settle()
    {
        return FakeHost::processEventsUntil([this] { return !comp->portsSettling(); });
    }
    // What the host output received, as "port: bytes" (F0 put back on
    // system-exclusive data).
    QStringList sent() const
    {
        QStringList out;
        for (const FakeHost::SentEvent &e : output.sent())
            out << QStringLiteral("%1: %2").arg(e.event.port).arg(
                QString::fromLatin1(FakeHost::hex(QByteArray(1, '\xF0') + e.sysEx)));
        return out;
    }
    static QByteArray message(int n) { return QByteArray::fromHex("F07D1000").append(char(n)).append('\xF7'); }
};

// The choices made while the lists settle, in the order a start-up, a
// setup dialog or a project load makes them: the stored ports (applied by
// the dialogs add-on at start), then the user's or the project's. The last
// one is applied once the lists are read, and the only one the host is asked
// for; a message written meanwhile, from any thread, leaves after it, by
// that port and in order.
TEST_F(PortSettling, TheLastChoiceMadeWhileTheListsSettleIsAppliedBeforeAnythingLeaves)
{
    const struct
    {
        const char *name;
        std::vector<std::pair<QUuid, QUuid>> choices;
        QUuid in, out;
        uint32_t outHandle;
    } cases[] = {
        {"the stored ports alone", {{kIn1, kOut1}}, kIn1, kOut1, 21},
        {"a later choice wins", {{kIn1, kOut1}, {kIn2, kOut2}}, kIn2, kOut2, 22},
        {"a later choice of no port wins", {{kIn1, kOut1}, {QUuid(), QUuid()}}, QUuid(), QUuid(), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        client.enumerator.m_calls = 0;
        client.selector.clear();
        output.clear();
        ASSERT_EQ(connect(), KResult::Ok);
        EXPECT_EQ(client.enumerator.m_calls.load(), 0) << "no list is read on the way to the first paint";
        ASSERT_TRUE(comp->portsSettling());
        // The dialogs add-on's start: fresh lists, then the stored choices.
        comp->ui()->CS_updatePortInformation();
        TInputOutput_KELVA *proxy = comp->inputOutput(0);
        for (const auto &choice : c.choices)
            choose(0, choice.first, choice.second);
        EXPECT_EQ(proxy->portIdentity(1), c.choices.back().second) << "the choice as it will be";
        EXPECT_EQ(proxy->write(6, message(1).constData()), 1);
        std::thread host([&] { proxy->write(6, message(2).constData()); });
        host.join();
        EXPECT_TRUE(client.selector.calls().isEmpty());
        EXPECT_TRUE(output.sent().isEmpty()) << "nothing leaves before the ports are applied";

        ASSERT_TRUE(settle());
        EXPECT_EQ(client.enumerator.m_calls.load(), 4) << "one read of each list of each proxy";
        EXPECT_EQ(proxy->choice(0).id, c.in);
        EXPECT_EQ(proxy->choice(1).id, c.out);
        EXPECT_EQ(proxy->outputHandle(), c.outHandle);
        QStringList asked;
        for (const FakeHost::Selection &s : client.selector.calls())
            asked << s.port.toString();
        QStringList expected;
        for (const QUuid &id : {c.out, c.in})
            if (!id.isNull())
                expected << id.toString();
        EXPECT_EQ(asked, expected);
        if (c.outHandle) {
            const QString port = QString::number(c.outHandle);
            EXPECT_EQ(sent(), QStringList({port + ": F0 7D 10 00 01 F7", port + ": F0 7D 10 00 02 F7"}));
        } else {
            EXPECT_TRUE(output.sent().isEmpty());
        }
        EXPECT_EQ(proxy->write(6, message(3).constData()), c.outHandle ? 1 : 0) << "and then at once";
        component->MPDisconnect();
    }
}

// A refresh asked for while one runs: before its input list was read it is
// the same refresh; after, both lists are read once more. Input on the
// chosen port keeps reaching the service while the lists settle.
TEST_F(PortSettling, ARefreshDuringARefreshReadsAgainAndInputKeepsFlowing)
{
    TInputOutput_KELVA::setPortListSettleDelay(0);
    ASSERT_EQ(connect(), KResult::Ok);
    choose(0, kIn1, kOut1);
    TInputOutput_KELVA::setPortListSettleDelay(kSettleMs);
    TInputOutput_KELVA *proxy = comp->inputOutput(0);
    ASSERT_EQ(proxy->inputHandle(), 11u);

    client.enumerator.m_calls = 0;
    bool askedAgain = false;
    client.enumerator.m_during = [&](bool output) {
        // While the second input list is read (both proxies are past their
        // first read then) a port appears and fresh lists are asked for.
        if (!output && client.enumerator.m_calls.load() == 2) {
            askedAgain = true;
            client.setPorts(false, {{11, kIn1, QStringLiteral("In One")}, {13, kIn2, QStringLiteral("In New")}});
            comp->ui()->CS_updatePortInformation();
        }
    };
    comp->ui()->CS_updatePortInformation();
    comp->ui()->CS_updatePortInformation(); // nothing read yet: the same refresh
    ASSERT_TRUE(comp->portsSettling());

    FakeHost::Queue queue;
    queue.addSysEx(11, QByteArray::fromHex("7D105F37020D40F7"));
    ASSERT_EQ(filter()->MPOnEvents(&queue, FakeHost::Queue::pending()), KResult::Ok);
    ASSERT_TRUE(FakeHost::processEventsUntil([&] { return !service.reads().isEmpty(); }));
    EXPECT_EQ(service.reads().at(0).port, 0);

    ASSERT_TRUE(settle());
    client.enumerator.m_during = nullptr;
    EXPECT_TRUE(askedAgain);
    EXPECT_EQ(client.enumerator.m_calls.load(), 8) << "both lists of both proxies, twice";
    EXPECT_EQ(proxy->numberOfPlugs(false), 2) << "the lists read after the port appeared";
    EXPECT_EQ(proxy->inputHandle(), 11u);
}

// The whole path with the parameter memory service on the reference data:
// the stored ports are applied as the dialogs add-on applies them at start,
// and an edit made before the lists settled reaches the instrument after.
TEST(PortSettlingWithTheService, AnEditMadeBeforeThePortsSettleLeavesByTheStoredPort)
{
    QTemporaryDir data;
    ASSERT_TRUE(ReferenceData::copyTo(data.path()));
    CPrmCtrl::setModuleFolder(data.path());
    TInputOutput_KELVA::setPortListSettleDelay(kSettleMs);
    FakeHost::Client client;
    FakeHost::Output output;
    client.setPorts(false, {{7, kIn1, QStringLiteral("Instrument In")}});
    client.setPorts(true, {{9, kOut1, QStringLiteral("Instrument Out")}});
    IMPInitialise *component = makeComponent();
    ASSERT_NE(component, nullptr);
    auto *comp = static_cast<CompIMPInitialise_KELVA *>(component);
    comp->prefs()->setProperty(8, QVariant(kIn1.toString()));
    comp->prefs()->setProperty(9, QVariant(kOut1.toString()));

    uint32_t flags = 0;
    ASSERT_EQ(component->MPConnect(&client, &output, 0, 0, &flags), KResult::Ok);
    IMemAPI *api = comp->memAPI();
    ASSERT_NE(api, nullptr);
    comp->ui()->CS_updatePortInformation();
    ASSERT_EQ(api->MAPI_setPortsFromPreferences(), KResult::Ok);
    const int before = api->MAPI_getIndParam(0x37, 0x0D, 2, false, nullptr);
    const int value = before == 100 ? 101 : 100;
    ASSERT_EQ(api->MAPI_setIndParam(0x37, 0x0D, 2, value, api->MAPI_dirtyAllFlags(nullptr), IMemAPI::PostMarkDirty),
              KResult::Ok);
    EXPECT_TRUE(output.sent().isEmpty());

    ASSERT_TRUE(FakeHost::processEventsUntil([&] { return !comp->portsSettling(); }));
    EXPECT_EQ(comp->inputOutput(0)->inputHandle(), 7u);
    const auto sent = output.sent();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].event.port, 9u);
    EXPECT_EQ(FakeHost::hex(sent[0].sysEx),
              FakeHost::hex(QByteArray::fromHex("7D105F37020D").append(char(value)).append('\xF7')));

    component->MPDisconnect();
    component->Release();
    FakeHost::processEventsUntil([] { return CompIMPInitialise_KELVA::instances() == 0; });
    EXPECT_EQ(CompIMPInitialise_KELVA::instances(), 0);
    TInputOutput_KELVA::setPortListSettleDelay(0);
    CPrmCtrl::setModuleFolder(QString());
}

} // namespace
