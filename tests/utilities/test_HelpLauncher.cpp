// Opening help documents (the desktop's opener is replaced by a recorder, so
// nothing is launched) and closing a running modal dialog.
#include "platform/KCFBundle.h"
#include "support/ModalWatch.h"
#include "utilities/DialogSeam.h"
#include "utilities/HelpLauncher.h"
#include "utilities/TModalDialogObserver_KELVA.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <thread>

using namespace NS_Utilities;

namespace {

// Stands in for the desktop's opener of local files.
class Opener : public QObject
{
    Q_OBJECT
public slots:
    // QDesktopServices calls this slot for file URLs once SetUp has registered it, so the local
    // path is recorded and nothing is opened.
    void open(const QUrl &url) { opened << url.toLocalFile(); }

public:
    QStringList opened;
};

// Answers message boxes as a user would, and remembers them.
class Boxes : public IDialogHandler
{
public:
    // Records every request and answers Ok; fileDialog always returns an empty path.
    QMessageBox::StandardButton messageBox(const MessageBoxRequest &request) override
    {
        shown << request;
        return QMessageBox::Ok;
    }
    QString fileDialog(const FileDialogRequest &, QString *) override { return QString(); }
    QList<MessageBoxRequest> shown;
};

class Help : public ::testing::Test
{
protected:
    // Routes file URLs to the recorder and dialogs to Boxes. It then builds, in a temporary
    // directory, a bundle folder with an identifier in Contents/Info.ini and a manual in Contents
    // next to Resources, and registers the folder with KCF. TearDown undoes these steps and
    // restores the previous dialog handler, so later tests are not answered by this fixture.
    void SetUp() override
    {
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
        previous = setDialogHandler(&boxes);
        ASSERT_TRUE(dir.isValid());
        bundle = dir.filePath(QStringLiteral("Help.bundle"));
        ASSERT_TRUE(QDir().mkpath(bundle + QStringLiteral("/Contents/Resources")));
        QFile info(bundle + QStringLiteral("/Contents/Info.ini"));
        ASSERT_TRUE(info.open(QIODevice::WriteOnly));
        info.write("Identifier=org.kelva-editor.test.help\n");
        info.close();
        manual = bundle + QStringLiteral("/Contents/Manual.pdf");
        QFile doc(manual);
        ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
        doc.write("%PDF-1.4\n");
        ASSERT_TRUE(KCF::BundleRegisterFolder(bundle));
    }

    void TearDown() override
    {
        KCF::BundleUnregisterFolder(bundle);
        setDialogHandler(previous);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    Opener opener;
    Boxes boxes;
    IDialogHandler *previous = nullptr;
    QTemporaryDir dir;
    QString bundle;
    QString manual;
};

// FinderLaunch checks its arguments before opening anything: a count of zero or a null list gives
// -50, and a first entry that was default-constructed gives -43 with nothing opened. With two
// files it opens the first and stops with -43 at the missing second.
TEST_F(Help, FilesOpenInOrderUntilTheFirstThatIsMissing)
{
    const FSRef none[1] = {};
    const FSRef two[] = {{manual}, {manual + QStringLiteral(".missing")}};
    EXPECT_EQ(FinderLaunch(0, two), -50);
    EXPECT_EQ(FinderLaunch(1, nullptr), -50);
    EXPECT_EQ(FinderLaunch(1, none), -43);
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_EQ(FinderLaunch(2, two), -43);
    EXPECT_EQ(opener.opened, QStringList{manual});

    opener.opened.clear();
    // A file URL and a plain path both open through the handler; the https URL is refused, so only
    // two opens are recorded.
    EXPECT_TRUE(LaunchHelpSystem(QUrl::fromLocalFile(manual).toString(), nullptr));
    EXPECT_TRUE(LaunchHelpSystem(manual, nullptr));
    EXPECT_FALSE(LaunchHelpSystem(QStringLiteral("https://example.invalid/manual.pdf"), nullptr));
    EXPECT_EQ(opener.opened, (QStringList{manual, manual}));
}

// The bundle is found by its identifier, and the document is looked for in Contents, the folder
// that holds Resources. A missing document opens nothing and shows one warning, with the help
// title as its caption, that names the full path that was tried.
TEST_F(Help, TheDocumentIsTakenBesideTheResourcesFolderOrAWarningSaysWhereItWasLookedFor)
{
    QString id = QStringLiteral("org.kelva-editor.test.help");
    ShowHelpDocumentation(QStringLiteral("Editor help"), nullptr, QStringLiteral("Manual.pdf"), &id);
    EXPECT_EQ(opener.opened, QStringList{manual});
    EXPECT_TRUE(boxes.shown.isEmpty());

    ShowHelpDocumentation(QStringLiteral("Editor help"), nullptr, QStringLiteral("Other.pdf"), &id);
    EXPECT_EQ(opener.opened.size(), 1);
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].kind, MessageBoxRequest::Warning);
    EXPECT_EQ(boxes.shown[0].caption, QStringLiteral("Editor help"));
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Failed to load \"%1\" help document.\r\nPlease try re-installing "
                                                  "the package.")
                                       .arg(QDir(bundle).filePath(QStringLiteral("Contents/Other.pdf"))));
}

// The timer fires inside exec's event loop, where the observer must see a running dialog. A call
// from another thread leaves it open, and the call on the GUI thread only schedules the close,
// which takes effect once the lambda returns.
TEST(ModalDialogObserver, ARunningModalDialogIsFoundAndClosedFromTheEventLoop)
{
    TModalDialogObserver_KELVA observer(nullptr);
    EXPECT_FALSE(observer.moreProcessingNeeded());
    observer.cancelAllDialogs();   // none running: nothing happens

    QDialog dialog;
    bool seenRunning = false;
    bool closedByOtherThread = false;
    QTimer::singleShot(0, &dialog, [&] {
        seenRunning = observer.moreProcessingNeeded();
        // Off the GUI thread it does nothing.
        std::thread([&] { observer.cancelAllDialogs(); }).join();
        QCoreApplication::processEvents();
        closedByOtherThread = !dialog.isVisible();
        observer.cancelAllDialogs();
        // Still open until control returns to the event loop.
        EXPECT_TRUE(dialog.isVisible());
    });
    // Ends the dialog should the observer not: no modal loop holds the test.
    const TestSupport::ModalWatch limit({}, TestSupport::everyWindow, 20000);
    EXPECT_EQ(dialog.exec(), int(QDialog::Rejected));
    EXPECT_FALSE(limit.timedOut) << "the observer left " << limit.atTimeout.toStdString();
    EXPECT_TRUE(seenRunning);
    EXPECT_FALSE(closedByOtherThread);
    // Once exec has returned, no modal dialog is left to report.
    EXPECT_FALSE(observer.moreProcessingNeeded());
}

// Refuses reject() while "busy", as a transfer dialog does; only its
// teardown slot ends it.
class BusyDialog : public QDialog
{
    Q_OBJECT
public:
    bool aborted = false;
    // reject does nothing, so the test passes only if cancelAllDialogs ends this dialog through
    // abortForTeardown, which aborted records.
    void reject() override {}

public slots:
    void abortForTeardown()
    {
        aborted = true;
        done(QDialog::Rejected);
    }
};

TEST(ModalDialogObserver, ADialogThatRefusesToCloseIsEndedThroughItsTeardownSlot)
{
    TModalDialogObserver_KELVA observer(nullptr);
    BusyDialog dialog;
    QTimer::singleShot(0, &dialog, [&] { observer.cancelAllDialogs(); });
    const TestSupport::ModalWatch limit({}, TestSupport::everyWindow, 20000);
    EXPECT_EQ(dialog.exec(), int(QDialog::Rejected));
    EXPECT_FALSE(limit.timedOut) << "the observer left " << limit.atTimeout.toStdString();
    EXPECT_TRUE(dialog.aborted);
    EXPECT_FALSE(observer.moreProcessingNeeded());
}

} // namespace

#include "test_HelpLauncher.moc"
