// Finding the add-ons in the bundle: which files are tried, in which order,
// which are kept, and what happens to them over the component's life.
#include "EditorFixture.h"

#include "interfaces/EditorBundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>

#include <dlfcn.h>
#include <unistd.h>

using namespace EditorFixture;

namespace {

// What this process writes to standard error while it lives, at the level
// of the file descriptor, as a user of the host would see it.
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        std::fflush(stderr);
        if (m_file.open()) {
            m_saved = dup(STDERR_FILENO);
            dup2(m_file.handle(), STDERR_FILENO);
        }
    }
    ~StandardErrorCapture() { text(); }
    bool isValid() const { return m_saved >= 0; }
    // Ends the capture; what was written.
    QString text()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
            m_saved = -1;
            m_file.seek(0);
            m_text = QString::fromLocal8Bit(m_file.readAll());
        }
        return m_text;
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
    QString m_text;
};

// Why the dynamic loader will not give this process path's factory, in its
// own words; empty when it will.
QString loaderReason(const QString &path)
{
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle)
        return QString::fromLocal8Bit(dlerror());
    dlerror();
    const QString why = dlsym(handle, KELVA_FACTORY_SYMBOL) ? QString() : QString::fromLocal8Bit(dlerror());
    dlclose(handle);
    return why;
}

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
        place(FAKE_ADDON_NEEDSLIBRARY, QStringLiteral("needslibrary.so"));
        // A library cut short, as a broken copy leaves it.
        {
            QFile whole(QString::fromLocal8Bit(FAKE_ADDON_GOOD));
            QFile cut(m_tree.filePath(QStringLiteral("cut.so")));
            ASSERT_TRUE(whole.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
            ASSERT_EQ(cut.write(whole.read(200)), 200);
        }
        // The component's own library, wherever its code runs from.
        place(FAKE_ADDON_GOOD, QLatin1String(kEditorComponentFile));
        ASSERT_TRUE(QFile::link(root + QStringLiteral("/Alpha.so"), root + QStringLiteral("/link.so")));
        ASSERT_TRUE(QFile::link(root + QStringLiteral("/sub"), root + QStringLiteral("/linkdir")));

        // A component made after the tree exists, scanning it.
        component->Release();
        component = nullptr;
        ASSERT_TRUE(FakeHost::processEventsUntil([] { return CompIMPInitialise_KELVA::instances() == 0; }));
        CompIMPInitialise_KELVA::setAddOnFolder(root);
        {
            StandardErrorCapture capture;
            ASSERT_TRUE(capture.isValid());
            component = makeComponent();
            m_scanReport = capture.text();
        }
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
    // What the component wrote to standard error while it scanned the tree.
    QString m_scanReport;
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

// A library that does not load or has no factory is named on standard error
// with what the loader said, once; the others are not: the good add-ons and
// the one whose factory refuses.
TEST_F(AddOnDiscovery, LibrariesThatDoNotLoadAreReportedWithTheLoadersReason)
{
    const struct
    {
        const char *file;
        bool reported;
    } cases[] = {
        {"needslibrary.so", true}, // a library it needs is not found
        {"cut.so", true},          // not a whole library
        {"nosymbol.so", true},     // no factory
        {"null.so", false},
        {"Alpha.so", false},
        {"sub/delta.so", false},
    };
    const QStringList lines = m_scanReport.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    int reported = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = m_tree.filePath(QLatin1String(c.file));
        const QStringList naming = lines.filter(path + QLatin1Char(':'));
        if (!c.reported) {
            EXPECT_TRUE(naming.isEmpty()) << naming.join(QLatin1Char('\n')).toStdString();
            continue;
        }
        ++reported;
        const QString reason = loaderReason(path);
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_EQ(naming.size(), 1) << "standard error:\n" << m_scanReport.toStdString();
        if (naming.isEmpty())
            continue;
        EXPECT_TRUE(naming.first().contains(reason)) << naming.first().toStdString() << "\nthe loader says: "
                                                     << reason.toStdString();
    }
    // The same reports, for a caller that must say why an add-on is missing.
    const QStringList failures = comp->modules()->loadFailures;
    ASSERT_EQ(failures.size(), reported) << failures.join(QLatin1Char('\n')).toStdString();
    for (const QString &failure : failures)
        EXPECT_EQ(lines.filter(failure).size(), 1) << failure.toStdString();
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
