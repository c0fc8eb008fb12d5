/*
 * Tests the registry that maps factory UUIDs to factory functions and to the plug-in types each
 * factory announces. PlugInInstanceCreate calls a factory only when both the factory and the type
 * are registered, and it passes the type through. The second test copies the built test module
 * into a bundle, loads its exported factory with PlugInLoadFactory, and then finds that bundle by
 * identifier. Registrations are process-wide, so each test unregisters its factory at the end.
 */
#include "platform/KCFBundle.h"
#include "platform/KCFPlugIn.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The bytes differ only in the last one, so uuid(1), uuid(2), uuid(3) and uuid(10) are distinct
// ids.
KCF::UUID uuid(uint8_t last)
{
    uint8_t bytes[16] = {0x3C, 0x0F, 0x71, 0x52, 0x9E, 0x44, 0x4A, 0x18,
                         0xB7, 0x06, 0x2E, 0x5D, 0x81, 0xC9, 0x40, last};
    return KCF::UUIDCreateFromUUIDBytes(bytes);
}

// Record every call to countingFactory and the type it was given.
int g_calls = 0;
KCF::UUID g_seenType;

void *countingFactory(void *, KCF::UUIDRef type)
{
    ++g_calls;
    g_seenType = *type;
    // A static object gives a non-null result that outlives the call.
    static int object = 0;
    return &object;
}

void *otherFactory(void *, KCF::UUIDRef)
{
    return nullptr;
}

TEST(KCFPlugIn, CreatesThroughRegisteredFactoryForAnnouncedTypesOnly)
{
    const KCF::UUID factory = uuid(1), type = uuid(2), other = uuid(3);
    g_calls = 0;

    // Before any registration nothing can be made, no type can be announced for the unknown
    // factory, and a null function is refused.
    EXPECT_EQ(KCF::PlugInInstanceCreate(nullptr, &factory, &type), nullptr);
    EXPECT_FALSE(KCF::PlugInRegisterPlugInType(&factory, &type)) << "no such factory yet";
    EXPECT_FALSE(KCF::PlugInRegisterFactoryFunction(&factory, nullptr));

    ASSERT_TRUE(KCF::PlugInRegisterFactoryFunction(&factory, countingFactory));
    // Registering the same function again succeeds, but registering a different function under a
    // taken id fails.
    EXPECT_TRUE(KCF::PlugInRegisterFactoryFunction(&factory, countingFactory)) << "the same function again";
    EXPECT_FALSE(KCF::PlugInRegisterFactoryFunction(&factory, otherFactory));
    // The factory is not called for an unannounced type: g_calls is still 1 after the next
    // successful create.
    EXPECT_EQ(KCF::PlugInInstanceCreate(nullptr, &factory, &type), nullptr) << "type not announced";

    ASSERT_TRUE(KCF::PlugInRegisterPlugInType(&factory, &type));
    EXPECT_NE(KCF::PlugInInstanceCreate(nullptr, &factory, &type), nullptr);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_seenType, type);
    // An unannounced type or an unknown factory id gives null without calling the factory.
    EXPECT_EQ(KCF::PlugInInstanceCreate(nullptr, &factory, &other), nullptr);
    EXPECT_EQ(KCF::PlugInInstanceCreate(nullptr, &other, &type), nullptr);
    EXPECT_EQ(g_calls, 1);

    // Unregistering twice fails the second time, and the id no longer creates anything.
    EXPECT_TRUE(KCF::PlugInUnregisterFactory(&factory));
    EXPECT_FALSE(KCF::PlugInUnregisterFactory(&factory));
    EXPECT_EQ(KCF::PlugInInstanceCreate(nullptr, &factory, &type), nullptr);
}

// The host's way: load a module of a bundle by path, register its exported
// factory; the bundle is then found among the loaded modules by identifier.
TEST(KCFPlugIn, LoadsFactoryFromModuleInsideBundle)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString top = tmp.path() + QLatin1String("/Loaded.bundle");
    ASSERT_TRUE(QDir().mkpath(top + QLatin1String("/Contents/Linux")));
    {
        QFile ini(top + QLatin1String("/Contents/Info.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The identifier line sits under a section header, with spaces around = and CRLF line
        // endings; the loaded bundle is still found by it below.
        ini.write("[General]\r\nIdentifier = org.kelva-editor.test.loaded\r\n");
    }
    const QString module = top + QLatin1String("/Contents/Linux/libtestmodule.so");
    // KELVA_TEST_MODULE names the built test module, which is copied into the bundle's
    // Contents/Linux folder.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KELVA_TEST_MODULE), module));

    // These bytes match kType in the test module, whose factory answers only for that type.
    const uint8_t typeBytes[16] = {0x6A, 0x11, 0x3E, 0x90, 0x0C, 0x52, 0x4B, 0x7D,
                                   0x95, 0x21, 0x44, 0xE0, 0x1F, 0x8B, 0x63, 0x2D};
    const KCF::UUID type = KCF::UUIDCreateFromUUIDBytes(typeBytes);
    const KCF::UUID factory = uuid(10);

    // The bundle is unknown until its module is loaded.
    EXPECT_TRUE(KCF::BundleGetBundleWithIdentifier(QStringLiteral("org.kelva-editor.test.loaded")).isNull());

    QString error;
    // A missing file and a missing symbol both fail with error text, and the second names the
    // symbol.
    EXPECT_FALSE(KCF::PlugInLoadFactory(tmp.path() + QLatin1String("/missing.so"), "kelva_test_factory",
                                        &factory, &type, &error));
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    EXPECT_FALSE(KCF::PlugInLoadFactory(module, "no_such_symbol", &factory, &type, &error));
    EXPECT_TRUE(error.contains(QLatin1String("no_such_symbol"))) << error.toStdString();

    ASSERT_TRUE(KCF::PlugInLoadFactory(module, "kelva_test_factory", &factory, &type, &error))
        << error.toStdString();
    // The instance is the module's own string, so the call really went into the loaded code.
    const char *made = static_cast<const char *>(KCF::PlugInInstanceCreate(nullptr, &factory, &type));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made, "made by the test module");

    const KCF::Bundle bundle = KCF::BundleGetBundleWithIdentifier(QStringLiteral("org.kelva-editor.test.loaded"));
    EXPECT_EQ(bundle.path, top);
    EXPECT_EQ(KCF::BundleCopyResourcesDirectoryPath(bundle), top + QLatin1String("/Contents/Resources"));
    // Unregistered so that the process-wide registry no longer holds this id for later tests.
    KCF::PlugInUnregisterFactory(&factory);
}

} // namespace
