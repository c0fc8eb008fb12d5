// Finding the add-ons in the bundle: which files are tried, in which order,
// which are kept, and what happens to them over the component's life.
#include "EditorFixture.h"

#include "interfaces/EditorBundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

using namespace EditorFixture;

namespace {

class AddOnDiscovery : public Test
{
protected:
    void SetUp() override
    {
        Test::SetUp();
        ASSERT_TRUE(m_tree.isValid());
        const QString root = m_tree.path();
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("sub")));
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Contents/Linux")));
        place(FAKE_ADDON_GOOD, QStringLiteral("zeta.so"));
        place(FAKE_ADDON_GOOD, QStringLiteral("Alpha.so"));
        place(FAKE_ADDON_GOOD, QStringLiteral("beta.SO"));
        place(FAKE_ADDON_GOOD, QStringLiteral("sub/delta.so"));
        place(FAKE_ADDON_GOOD, QStringLiteral("gamma.so.txt"));
        place(FAKE_ADDON_NULL, QStringLiteral("null.so"));
        place(FAKE_ADDON_NOSYMBOL, QStringLiteral("nosymbol.so"));
        // The component's own library, wherever its code runs from.
        place(FAKE_ADDON_GOOD, QLatin1String(kEditorComponentFile));
        ASSERT_TRUE(QFile::link(root + QStringLiteral("/Alpha.so"), root + QStringLiteral("/link.so")));
        ASSERT_TRUE(QFile::link(root + QStringLiteral("/sub"), root + QStringLiteral("/linkdir")));

        // A component made after the tree exists, scanning it.
        component->Release();
        component = nullptr;
        ASSERT_TRUE(FakeHost::processEventsUntil([] { return CompIMPInitialise_KELVA::instances() == 0; }));
        CompIMPInitialise_KELVA::setAddOnFolder(root);
        component = makeComponent();
        comp = static_cast<CompIMPInitialise_KELVA *>(component);
        for (TAddOnDescriptor *descriptor : comp->modules()->descriptors())
            fake(descriptor)->setLog(&log);
    }

    void place(const char *library, const QString &name)
    {
        ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(library), m_tree.filePath(name))) << qPrintable(name);
    }
    static FakeAddOns::FakeAddOn *fake(TAddOnDescriptor *descriptor)
    {
        return static_cast<FakeAddOns::FakeAddOn *>(descriptor->addOn);
    }
    QStringList found() const
    {
        QStringList names;
        for (TAddOnDescriptor *descriptor : comp->modules()->descriptors())
            names.append(fake(descriptor)->name());
        return names;
    }

    QTemporaryDir m_tree;
};

} // namespace

TEST_F(AddOnDiscovery, EveryLibraryEndingInSoInAnyCaseIsTriedInNameOrderAndOnlyAddOnsAreKept)
{
    EXPECT_EQ(found(), QStringList({"Alpha.so", "beta.SO", "delta.so", "zeta.so"}));
    QString path;
    EXPECT_EQ(ui()->CS_modulePath(comp->modules()->at(2)->addOn, path), KResult::Ok);
    EXPECT_EQ(path, m_tree.filePath(QStringLiteral("sub")));
    EXPECT_TRUE(log.lines(QStringLiteral("init")).isEmpty()) << "nothing is initialised by the scan";
}

TEST_F(AddOnDiscovery, AddOnsAreInitialisedAndToldEventsInOrderReleasedInReverseAndNeverUnloaded)
{
    ASSERT_EQ(connect(), KResult::Ok);
    EXPECT_EQ(log.lines(QStringLiteral("init")),
              QStringList({"init Alpha.so services", "init beta.SO services", "init delta.so services",
                           "init zeta.so services"}));
    comp->initializeAddOnModules(ui());
    EXPECT_EQ(log.lines(QStringLiteral("init")).size(), 4) << "once";
    comp->doNotifyAboutUIEvent(1);
    EXPECT_EQ(log.lines(QStringLiteral("ui")),
              QStringList({"ui Alpha.so 1", "ui beta.SO 1", "ui delta.so 1", "ui zeta.so 1"}));
    EXPECT_EQ(service.m_lastUiEvent.load(), 1);

    component->MPDisconnect();
    component->Release();
    component = nullptr;
    ASSERT_TRUE(FakeHost::processEventsUntil([] { return CompIMPInitialise_KELVA::instances() == 0; }));
    EXPECT_EQ(log.lines(QStringLiteral("release")),
              QStringList({"release zeta.so", "release delta.so", "release beta.SO", "release Alpha.so"}));
    // Their code stays mapped: something of it may still be on its way.
    for (const char *name : {"Alpha.so", "beta.SO", "sub/delta.so", "zeta.so", "null.so"}) {
        void *handle = dlopen(QFile::encodeName(m_tree.filePath(QLatin1String(name))).constData(),
                              RTLD_LAZY | RTLD_NOLOAD);
        EXPECT_NE(handle, nullptr) << name;
        if (handle)
            dlclose(handle);
    }
}

TEST_F(AddOnDiscovery, WindowsOfLoadedLibrariesOpenFromTheMenusAndAreSavedWithTheState)
{
    ASSERT_EQ(connect(), KResult::Ok);
    activatePage();
    ASSERT_EQ(page->Show(1), KResult::Ok);
    // Each add-on's default editor opened.
    ASSERT_EQ(windows().size(), 4);
    // Their windows' classes come from the libraries; the component still
    // finds their extensions and add-ons when it saves them.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_3_3);
    ASSERT_EQ(ui()->CS_saveViaStream(out), KResult::Ok);
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_3_3);
    QStringList keys;
    for (;;) {
        QVariant key, geometry, data, state;
        in >> key >> geometry >> data >> state;
        if (!key.isValid())
            break;
        keys.append(key.toString());
    }
    ASSERT_EQ(keys.size(), 4);
    EXPECT_EQ(keys.first(), CUserInterfaceServer_KELVA::windowKey(1, fake(comp->modules()->at(0))->id()));
}

TEST(AddOnFolder, IsTheTopFolderOfTheComponentsBundle)
{
    const QString folder = CompIMPInitialise_KELVA::addOnFolder();
    EXPECT_TRUE(folder.endsWith(QLatin1String(kEditorBundleFolderName))) << qPrintable(folder);
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/Contents/Info.ini")).isFile());
}
