/*
 * Checks the NS_Utilities helpers with GoogleTest: the main-thread test, sorted directory listing
 * with and without recursion, resource-folder lookup through registered bundles, widget counting,
 * popup cancelling, and the mapping of keyboard modifiers to bits. Fixtures build real files,
 * symbolic links and bundle trees under QTemporaryDir folders, which are removed when they go out
 * of scope. Each bundle test registers its folder with KCF and unregisters it before it ends, so
 * later lookups fall back to the program's own folder. Tests that need the platform to show a
 * popup or report held keys skip themselves when it does not.
 */
#include "platform/KCFBundle.h"
#include "utilities/Utilities.h"
#include "utilities/Utilities_p.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#ifdef KELVA_HAVE_QTEST
#include <QTest>
#endif

#include <thread>

namespace {

void touch(const QString &path)
{
    // Opening for writing creates an empty file; a failed ASSERT here only returns from this
    // helper, so the calling test carries on with the failure recorded.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

// A bundle tree: <parent>/<name>.bundle/Contents/{Info.ini,Resources}.
QString makeBundle(const QString &parent, const QString &name, const QString &identifier)
{
    const QString top = parent + QLatin1Char('/') + name + QLatin1String(".bundle");
    // mkpath creates Contents, Resources and any missing parents in one call.
    QDir().mkpath(top + QLatin1String("/Contents/Resources"));
    QFile ini(top + QLatin1String("/Contents/Info.ini"));
    if (ini.open(QIODevice::WriteOnly))
        ini.write("Identifier=" + identifier.toLatin1() + "\n");
    // The bundle's top folder is returned even if Info.ini could not be written; the registration
    // check in the caller then decides.
    return top;
}

TEST(Utilities, MainThreadRunningOnlyOnTheApplicationThread)
{
    // The test body runs on the thread that created the application object, so this must be true
    // here.
    EXPECT_TRUE(NS_Utilities::mainThreadRunning());
    // Starts true so that a false result proves the worker actually ran and wrote it; join() makes
    // the write visible before it is read.
    bool onWorker = true;
    std::thread worker([&onWorker] { onWorker = NS_Utilities::mainThreadRunning(); });
    worker.join();
    EXPECT_FALSE(onWorker);
}

class EnumDirectory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A file named link points at b, and a folder link named linkdir points at s; neither
        // appears in the expected lists below, so links of both kinds are expected to be left out.
        ASSERT_TRUE(m_tmp.isValid());
        m_root = m_tmp.path();
        // t follows s, so s's files must be inserted between b and t.
        touch(m_root + QLatin1String("/b"));
        touch(m_root + QLatin1String("/A"));
        touch(m_root + QLatin1String("/t"));
        QDir(m_root).mkdir(QStringLiteral("s"));
        touch(m_root + QLatin1String("/s/c"));
        QFile::link(m_root + QLatin1String("/b"), m_root + QLatin1String("/link"));
        QFile::link(m_root + QLatin1String("/s"), m_root + QLatin1String("/linkdir"));
    }
    QStringList paths(std::initializer_list<const char *> names) const
    {
        QStringList list;
        for (const char *n : names)
            list << m_root + QLatin1Char('/') + QLatin1String(n);
        return list;
    }

    QTemporaryDir m_tmp;
    QString m_root;
};

TEST_F(EnumDirectory, ListsFilesInSortOrderDepthFirst)
{
    QDir folder(m_root); // sorted by name, case ignored
    QStringList files;
    // With recursion, s itself is not listed, but its file c is inserted at s's sorted place,
    // between b and t.
    NS_Utilities::enumDirectory(folder, files, true);
    EXPECT_EQ(files, paths({"A", "b", "s/c", "t"}));

    // The list starts non-empty to show that enumDirectory appends to it rather than clearing it;
    // without recursion the folder s adds nothing.
    QStringList flat(QStringList() << QStringLiteral("kept"));
    NS_Utilities::enumDirectory(folder, flat, false);
    EXPECT_EQ(flat, QStringList() << QStringLiteral("kept") << paths({"A", "b", "t"}));
}

TEST_F(EnumDirectory, MissingFolderAddsNothing)
{
    QDir folder(m_root + QLatin1String("/nothing-here"));
    QStringList files;
    NS_Utilities::enumDirectory(folder, files, true);
    // A folder that does not exist is no error: the list is simply left empty.
    EXPECT_TRUE(files.isEmpty());
}

TEST(ModuleLocation, FindsBundleByIdentifierElseTheMainBundle)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString top = makeBundle(tmp.path(), QStringLiteral("Found"), QStringLiteral("org.kelva-editor.test.found"));
    ASSERT_TRUE(KCF::BundleRegisterFolder(top));

    QString id = QStringLiteral("org.kelva-editor.test.found");
    // A registered identifier resolves to Contents/Resources inside that bundle's top folder.
    EXPECT_EQ(NS_Utilities::moduleLocation(&id), top + QLatin1String("/Contents/Resources"));

    // The test program lies in no bundle: its folder stands for the main
    // bundle and holds the resources.
    const QString mainResources = QCoreApplication::applicationDirPath();
    QString unknown = QStringLiteral("org.kelva-editor.test.nobody");
    EXPECT_EQ(NS_Utilities::moduleLocation(&unknown), mainResources);
    // A null pointer, an unknown identifier and an empty one all give the same fallback folder.
    EXPECT_EQ(NS_Utilities::moduleLocation(nullptr), mainResources);
    QString empty;
    EXPECT_EQ(NS_Utilities::moduleLocation(&empty), mainResources);

    KCF::BundleUnregisterFolder(top);
    // After unregistering, the same identifier no longer matches and falls back too.
    EXPECT_EQ(NS_Utilities::moduleLocation(&id), mainResources);
}

TEST(ModuleLocation, LongPathIsReturnedWhole)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QString parent = tmp.path();
    for (int i = 0; i < 5; ++i)
        parent += QLatin1Char('/') + QString(60, QLatin1Char('a' + i));
    const QString top = makeBundle(parent, QStringLiteral("Long"), QStringLiteral("org.kelva-editor.test.long"));
    ASSERT_TRUE(KCF::BundleRegisterFolder(top));

    QString id = QStringLiteral("org.kelva-editor.test.long");
    const QString location = NS_Utilities::moduleLocation(&id);
    const QString expected = top + QLatin1String("/Contents/Resources");
    EXPECT_GT(expected.size(), 256);
    EXPECT_EQ(location, expected);
    EXPECT_TRUE(QDir(location).exists());
    KCF::BundleUnregisterFolder(top);
}

TEST(Utilities, NumberOfWidgets)
{
    QWidget top;
    // The widget passed in counts itself, so a lone widget gives 1.
    EXPECT_EQ(NS_Utilities::numberOfWidgets(&top), 1);
    QWidget *child = new QWidget(&top);
    new QWidget(child);
    new QObject(&top); // not a widget
    EXPECT_EQ(NS_Utilities::numberOfWidgets(&top), 3);
    // With nullptr the count is not limited to one tree; it must at least cover the three widgets
    // alive here.
    EXPECT_GE(NS_Utilities::numberOfWidgets(nullptr), 3);
    // With only three widgets in the tree, the call is expected to hand back the widget it was
    // given.
    EXPECT_EQ(NS_Utilities::checkForSystemLimit(&top, "text", true), &top);
}

TEST(Utilities, CancelPopupWidgetsClosesOnlyOnTheGuiThread)
{
    // With no popup open, a call on the GUI thread still reports true.
    EXPECT_TRUE(NS_Utilities::cancelPopupWidgets());

    QMenu menu;
    menu.addAction(QStringLiteral("entry"));
    menu.popup(QPoint(10, 10));
    QCoreApplication::processEvents();
    // Offscreen and some other platforms never make the menu the active popup, so the rest cannot
    // be checked there.
    if (QApplication::activePopupWidget() != &menu)
        GTEST_SKIP() << "the platform shows no popup";

    bool fromWorker = true;
    std::thread worker([&fromWorker] { fromWorker = NS_Utilities::cancelPopupWidgets(); });
    worker.join();
    // From another thread the call refuses and returns false, and the menu stays open.
    EXPECT_FALSE(fromWorker);
    EXPECT_TRUE(menu.isVisible());

    EXPECT_TRUE(NS_Utilities::cancelPopupWidgets());
    EXPECT_FALSE(menu.isVisible());
}

TEST(Utilities, ModifierBits)
{
    struct Case { Qt::KeyboardModifiers modifiers; int bits; };
    // Meta and Keypad contribute no bits: Shift with Meta gives 0x100, the same as Shift alone
    // would, and all four modifiers give 0x700, so Control with Alt accounts for the 0x600.
    const Case cases[] = {
        {Qt::NoModifier, 0},
        {Qt::ShiftModifier | Qt::MetaModifier, 0x100},
        {Qt::ControlModifier | Qt::AltModifier, 0x600},
        {Qt::MetaModifier | Qt::KeypadModifier, 0},
        {Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier, 0x700},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NS_Utilities::Internal::modifierBits(c.modifiers), c.bits) << c.modifiers.toInt();
}

TEST(Utilities, ModifierStateFollowsTheKeyboard)
{
#ifdef KELVA_HAVE_QTEST
    QWindow window;
    window.show();
    QTest::keyPress(&window, Qt::Key_Shift, Qt::ShiftModifier | Qt::MetaModifier);
    // Some platforms do not report synthetic key presses as held keys; the test only goes on when
    // the queried state matches what was pressed.
    if (QGuiApplication::queryKeyboardModifiers() != (Qt::ShiftModifier | Qt::MetaModifier))
        GTEST_SKIP() << "the platform does not report held keys";
    // modifierState reads the live keyboard and applies the same mapping as modifierBits: 0x100
    // for Shift plus Meta.
    EXPECT_EQ(NS_Utilities::modifierState(), 0x100);
    QTest::keyRelease(&window, Qt::Key_Shift, Qt::NoModifier);
    QTest::keyPress(&window, Qt::Key_Control, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(NS_Utilities::modifierState(), 0x600);
    QTest::keyRelease(&window, Qt::Key_Control, Qt::NoModifier);
    EXPECT_EQ(NS_Utilities::modifierState(), 0);
#else
    GTEST_SKIP() << "needs Qt Test to press keys";
#endif
}

} // namespace
