// The service as a host meets it: the core library loaded from the build
// tree, its factory found by name as the component finds it, and no module
// folder set by the test. The data folder must then come from the editor
// component's bundle (lib/kelva21/RX12Editor.bundle), found by its identifier.
#include "ServiceFixture.h"

#include "interfaces/EditorBundle.h"
#include "platform/KCFBundle.h"

#include <gtest/gtest.h>

#include <QDir>

#include <dlfcn.h>

using namespace ServiceFixture;

namespace {

TEST(ServiceFromBundle, StartsOnTheBuildTreesDataFolderWithNoOverride)
{
    ASSERT_TRUE(CPrmCtrl::moduleFolderOverride().isEmpty());
    MessageRecorder messages;

    void *library = dlopen(KELVA_BINARY_DIR "/lib/kelva21/libkelva21_console.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << "the core library is not the build tree's: " << dlerror();
    auto *factoryEntry = reinterpret_cast<IKUnknown *(*)()>(dlsym(library, "MemAPI_Factory"));
    ASSERT_NE(factoryEntry, nullptr) << "MemAPI_Factory is not exported";

    const KCF::Bundle bundle = KCF::BundleGetBundleWithIdentifier(QString::fromLatin1(kEditorBundleIdentifier));
    const QString expected = QDir::cleanPath(QStringLiteral(KELVA_BINARY_DIR "/lib/kelva21/") + kEditorBundleFolderName);
    EXPECT_EQ(bundle.path.toStdString(), expected.toStdString());
    EXPECT_EQ(CPrmCtrl::moduleFolder().toStdString(), expected.toStdString());

    IKUnknown *factory = factoryEntry();
    void *out = nullptr;
    ASSERT_EQ(factory->QueryInterface(IID_IMemAPI(), &out), KResult::Ok);
    auto *api = static_cast<IMemAPI *>(out);
    auto *service = dynamic_cast<ZantorIMemAPI *>(api);
    ASSERT_NE(service, nullptr);
    settle(20);
    for (const auto &m : messages.messages())
        ADD_FAILURE() << m.text.toStdString();
    ASSERT_NE(service->synthMemory()->multiMap(), nullptr);
    ASSERT_NE(service->synthMemory()->voiceMap(), nullptr);
    EXPECT_EQ(service->synthMemory()->multiMap()->GetDataFolder().toStdString(),
              (expected + QStringLiteral("/VOZIVUDI/RX1_2/")).toStdString());
    EXPECT_GT(api->MAPI_getNumElements(nullptr), 0);
    QString bank;
    EXPECT_EQ(api->MAPI_getDisplayStringForValue(0, 5, &bank, nullptr, 0, 0, 0, 0), KResult::Ok);
    EXPECT_FALSE(bank.isEmpty()) << "the bank table did not load from the bundle's data folder";

    EXPECT_EQ(api->Release(), 0u);
    factory->Release();
    settle(20);
}

} // namespace
