// The component with the real parameter memory service on the reference
// data folder: connected from a host thread, its ports chosen through the
// preferences as the setup does, an edit reaches the host output.
#include "FakeHost.h"

#include "console/service/ReferenceData.h"
#include "genericeditor/CompIMPInitialise_KELVA.h"
#include "genericeditor/EditorIPrefsQuery_KELVA.h"
#include "genericeditor/TInputOutput_KELVA.h"
#include "model/CPrmCtrl.h"
#include "platform/KCFPlugIn.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <thread>

// The factory the platform's plug-in loader calls; given the initialise interface type, it builds
// a component.
extern "C" void *MacLoaderFactory(void *allocator, KCF::UUIDRef typeId);

namespace {

// Port ids the fake client offers, later stored in the preferences as text.
const QUuid kIn{QStringLiteral("{11111111-0000-4000-8000-000000000001}")};
const QUuid kOut{QStringLiteral("{22222222-0000-4000-8000-000000000001}")};

TEST(ServiceConnection, AnEditThroughTheServiceLeavesByTheChosenHostPort)
{
    // The test's edits go to a temporary copy of the reference data, removed with the directory.
    QTemporaryDir data;
    ASSERT_TRUE(ReferenceData::copyTo(data.path()));
    CPrmCtrl::setModuleFolder(data.path());
    // With no settle delay, the port list is taken without waiting.
    TInputOutput_KELVA::setPortListSettleDelay(0);

    FakeHost::Client client;
    FakeHost::Output output;
    // false registers input ports and true output ports: input handle 7 and output handle 9, as
    // checked below.
    client.setPorts(false, {{7, kIn, QStringLiteral("Instrument In")}});
    client.setPorts(true, {{9, kOut, QStringLiteral("Instrument Out")}});

    KCF::UUID type = KCF::UUIDCreateFromUUIDBytes(kIID_IMPInitialise_bytes);
    auto *component = static_cast<IMPInitialise *>(MacLoaderFactory(nullptr, &type));
    ASSERT_NE(component, nullptr);
    auto *comp = static_cast<CompIMPInitialise_KELVA *>(component);

    // The host connects from its own thread; the service is built there.
    KRESULT connected = KResult::Fail;
    std::thread host([&] {
        uint32_t flags = 0;
        connected = component->MPConnect(&client, &output, 0, 0, &flags);
    });
    host.join();
    ASSERT_EQ(connected, KResult::Ok);
    IMemAPI *api = comp->memAPI();
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(api->MAPI_ioProxy(0), comp->inputOutput(0));
    EXPECT_EQ(api->MAPI_ioProxy(1), comp->inputOutput(1));
    EXPECT_TRUE(comp->inputOutput(1)->receiveChannelMessages()) << "the remote surface's proxy takes channel messages";

    // The ports as the setup stores them, applied by the service.
    comp->prefs()->setProperty(8, QVariant(kIn.toString()));
    comp->prefs()->setProperty(9, QVariant(kOut.toString()));
    // The service reads keys 8 and 9 and maps their GUIDs to the client's handles on proxy 0.
    ASSERT_EQ(api->MAPI_setPortsFromPreferences(), KResult::Ok);
    EXPECT_EQ(comp->inputOutput(0)->outputHandle(), 9u);
    EXPECT_EQ(comp->inputOutput(0)->inputHandle(), 7u);
    EXPECT_EQ(comp->prefs()->getProperty(12).toString(), QStringLiteral("Instrument Out"))
        << "the service read the port name through the proxy's port accessor";

    // Server channel 2's part volume.
    const int before = api->MAPI_getIndParam(0x37, 0x0D, 2, false, nullptr);
    // A value other than the current one, so the set always makes a change to send.
    const int value = before == 100 ? 101 : 100;
    output.clear();
    ASSERT_EQ(api->MAPI_setIndParam(0x37, 0x0D, 2, value, api->MAPI_dirtyAllFlags(nullptr), IMemAPI::PostMarkDirty),
              KResult::Ok);
    const auto sent = output.sent();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].event.type, MPEvent::SysEx);
    EXPECT_EQ(sent[0].event.port, 9u);
    // One SysEx on the chosen output port: the fixed bytes, then the chosen value, then F7.
    EXPECT_EQ(FakeHost::hex(sent[0].sysEx),
              FakeHost::hex(QByteArray::fromHex("7D105F37020D").append(char(value)).append('\xF7')));

    // Disconnect and Release run on another thread while this one processes events, since the
    // teardown finishes on the GUI thread.
    std::thread bye([&] {
        component->MPDisconnect();
        component->Release();
    });
    FakeHost::processEventsUntil([] { return CompIMPInitialise_KELVA::instances() == 0; });
    bye.join();
    EXPECT_EQ(CompIMPInitialise_KELVA::instances(), 0);
    // The component gave back every reference it took, leaving only the test's own on the client
    // and the output.
    EXPECT_EQ(client.refs(), 1);
    EXPECT_EQ(output.refs(), 1);
    // Clears the module folder so later tests do not use the temporary one.
    CPrmCtrl::setModuleFolder(QString());
}

} // namespace
