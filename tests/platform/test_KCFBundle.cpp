/*
 * Checks how bundle folders are found and named. makeBundle lays out a folder with
 * Contents/Resources and, when given, an Info.ini. BundleForFilePath maps a file below Contents to
 * the innermost enclosing folder named with a .bundle suffix, and BundleCopyResourcesDirectoryPath
 * derives the resources path from that bundle. Folders can also be registered under the identifier
 * their Info.ini names, with later registrations shadowing earlier ones. A plain executable counts
 * as a flat main bundle rooted in its own folder.
 */
#include "platform/KCFBundle.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

QString makeBundle(const QString &parent, const QString &name, const QByteArray &ini)
{
    const QString top = parent + QLatin1Char('/') + name;
    QDir().mkpath(top + QLatin1String("/Contents/Resources"));
    // A null ini writes no Info.ini at all, unlike an empty one; a failed open is ignored.
    if (!ini.isNull()) {
        QFile f(top + QLatin1String("/Contents/Info.ini"));
        if (f.open(QIODevice::WriteOnly))
            f.write(ini);
    }
    return top;
}

TEST(KCFBundle, BundleOfAFile)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.path();
    makeBundle(root, QStringLiteral("Outer.bundle"), "Identifier=org.kelva-editor.outer\n");
    makeBundle(root + QLatin1String("/Outer.bundle/Contents/PlugIns"), QStringLiteral("Inner.bundle"),
               "Identifier=org.kelva-editor.inner\n");

    struct Case { const char *file; const char *bundle; const char *identifier; };
    // Nested bundles resolve to the innermost one. A file under PlugIns but outside Inner.bundle
    // still belongs to Outer.
    const Case cases[] = {
        {"/Outer.bundle/Contents/Linux/libx.so", "/Outer.bundle", "org.kelva-editor.outer"},
        {"/Outer.bundle/Contents/PlugIns/liby.so", "/Outer.bundle", "org.kelva-editor.outer"},
        {"/Outer.bundle/Contents/PlugIns/Inner.bundle/Contents/Linux/libz.so",
         "/Outer.bundle/Contents/PlugIns/Inner.bundle", "org.kelva-editor.inner"},
        {"/Outer.bundle/libx.so", nullptr, nullptr},           // not below Contents
        {"/Outer.bundleX/Contents/libx.so", nullptr, nullptr},
        {"/.bundle/Contents/libx.so", nullptr, nullptr},       // a hidden folder, no name
        {"/Plain/Contents/libx.so", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const KCF::Bundle b = KCF::BundleForFilePath(root + QLatin1String(c.file));
        // A file with no bundle gives a null bundle, and its resources path is empty.
        if (!c.bundle) {
            EXPECT_TRUE(b.isNull());
            EXPECT_TRUE(KCF::BundleCopyResourcesDirectoryPath(b).isEmpty());
            continue;
        }
        EXPECT_EQ(b.path, root + QLatin1String(c.bundle));
        EXPECT_EQ(b.identifier, QLatin1String(c.identifier));
        EXPECT_EQ(KCF::BundleCopyResourcesDirectoryPath(b), root + QLatin1String(c.bundle) + QLatin1String("/Contents/Resources"));
    }
}

TEST(KCFBundle, RegisteredFolders)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString id = QStringLiteral("org.kelva-editor.test.registered");
    const QString none = makeBundle(tmp.path(), QStringLiteral("NoInfo.bundle"), QByteArray());
    const QString blank = makeBundle(tmp.path(), QStringLiteral("Blank.bundle"), "Identifier=\n");
    const QString first = makeBundle(tmp.path(), QStringLiteral("First.bundle"), "Identifier=" + id.toLatin1() + "\n");
    const QString second = makeBundle(tmp.path(), QStringLiteral("Second"), "Identifier=" + id.toLatin1() + "\n");

    // Three registrations are refused: a folder without Info.ini, one whose identifier is blank,
    // and an empty path.
    EXPECT_FALSE(KCF::BundleRegisterFolder(none));
    EXPECT_FALSE(KCF::BundleRegisterFolder(blank));
    EXPECT_FALSE(KCF::BundleRegisterFolder(QString()));
    EXPECT_TRUE(KCF::BundleGetBundleWithIdentifier(id).isNull());
    EXPECT_TRUE(KCF::BundleGetBundleWithIdentifier(QString()).isNull());

    // A trailing slash is accepted; the stored path has none, as the comparison below shows.
    ASSERT_TRUE(KCF::BundleRegisterFolder(first + QLatin1Char('/')));
    EXPECT_EQ(KCF::BundleGetBundleWithIdentifier(id).path, first);
    EXPECT_TRUE(KCF::BundleGetBundleWithIdentifier(id.toUpper()).isNull()) << "identifiers compare exactly";

    // Second has no .bundle suffix yet still registers. It shadows First for the same identifier
    // until it is unregistered.
    ASSERT_TRUE(KCF::BundleRegisterFolder(second));
    EXPECT_EQ(KCF::BundleGetBundleWithIdentifier(id).path, second) << "the later registration wins";
    KCF::BundleUnregisterFolder(second);
    EXPECT_EQ(KCF::BundleGetBundleWithIdentifier(id).path, first);
    KCF::BundleUnregisterFolder(first);
    EXPECT_TRUE(KCF::BundleGetBundleWithIdentifier(id).isNull());
}

TEST(KCFBundle, PlainExecutableIsAFlatMainBundle)
{
    char exe[4096];
    // readlink adds no terminator, so one byte is left spare and the length n is used to build the
    // string.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    const QString folder = QFileInfo(QFile::decodeName(QByteArray(exe, int(n)))).absolutePath();

    // With no bundle around the test binary, the main bundle is the binary's folder. It has no
    // identifier, and that folder doubles as the resources directory.
    const KCF::Bundle main = KCF::BundleGetMainBundle();
    EXPECT_EQ(main.path, folder);
    EXPECT_TRUE(main.identifier.isEmpty());
    EXPECT_EQ(KCF::BundleCopyResourcesDirectoryPath(main), folder);
}

} // namespace
