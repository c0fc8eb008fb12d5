// The document framework: names and filters, the save-changes, overwrite and
// file questions answered through the dialog seam, saves that never lose the
// old file and loads that never lose the old document.
#include "utilities/DialogSeam.h"
#include "utilities/TDocuSaveLoad.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVariant>

#include <deque>

using namespace NS_Utilities;

namespace {

// Answers the questions in order and records what was asked.
class ScriptedDialogs : public IDialogHandler
{
public:
    // Installs itself as the dialog handler for its lifetime and restores the previous one when
    // destroyed, so instances nest: the newest one answers while it lives.
    ScriptedDialogs() { m_previous = setDialogHandler(this); }
    ~ScriptedDialogs() override { setDialogHandler(m_previous); }

    // buttons and files are used from the front, one per question; boxes and dialogs record every
    // request in the order it was made.
    std::deque<QMessageBox::StandardButton> buttons;
    std::deque<QString> files;
    QList<MessageBoxRequest> boxes;
    QList<FileDialogRequest> dialogs;

    QMessageBox::StandardButton messageBox(const MessageBoxRequest &r) override
    {
        boxes.append(r);
        // When the script runs out, it answers with the request's escape button, as a user closing
        // the box would.
        if (buttons.empty())
            return r.escapeButton;
        const auto b = buttons.front();
        buttons.pop_front();
        return b;
    }
    QString fileDialog(const FileDialogRequest &r, QString *selectedFilter) override
    {
        dialogs.append(r);
        if (selectedFilter)
            *selectedFilter = QString();
        // An empty path is how a cancelled file dialog is shown; the case "No, then no file
        // chosen" relies on it.
        if (files.empty())
            return QString();
        const QString f = files.front();
        files.pop_front();
        return f;
    }

private:
    IDialogHandler *m_previous = nullptr;
};

// A document holding one text. Its save can fail halfway, its load can
// fail after reading part of the stream.
class TextDocument : public TDocuSaveLoad
{
public:
    // .txd is registered first, so it is the extension used when no filter picks another.
    TextDocument() { DSL_registerExtension(QStringLiteral(".txd"), QStringLiteral("Text documents")); }

    QString text;
    bool failSave = false;
    int failLoads = 0; // loads to fail, counted down
    bool rejectTest = false;

    QString DSL_moduleName() const override { return QStringLiteral("Text Editor"); }
    void DSL_newSession() override { text.clear(); }
    KRESULT DSL_saveViaStream(QDataStream &s, int) override
    {
        s << text;
        return failSave ? KResult::Fail : KResult::Ok;
    }
    // A partial text is set before the outcome is decided, so a failing load leaves the document
    // changed; the load tests then require that the old text "mine" is still there afterwards.
    KRESULT DSL_loadViaStream(QDataStream &s, int) override
    {
        QString t;
        s >> t;
        // failLoads fails only that many calls; any later call reads the whole text.
        text = t.left(3); // a partly read document
        if (failLoads > 0) {
            --failLoads;
            return KResult::Fail;
        }
        text = t;
        // A text cut short leaves the stream in an error state, and the load fails.
        return s.status() == QDataStream::Ok ? KResult::Ok : KResult::Fail;
    }
    // With rejectTest set, the format check refuses the file before any load.
    KRESULT DSL_loadTest(QDataStream &, int) override { return rejectTest ? KResult::Fail : KResult::Ok; }
    void DSL_eraseCurrentDocument(int) override { text.clear(); }
    // Called after a successful save, this is the only place where saved() becomes true and the
    // dirty flag is cleared.
    void DSL_updateDocumentStatus(QString &fileName) override
    {
        m_name = fileName;
        m_saved = true;
        DSL_setDocumentDirty(false);
    }
    const char *DSL_hostAppName() const override { return "Text Host"; }

    bool saved() const { return m_saved; }
};

// Gives an empty array when the file cannot be opened, so a missing file never matches saved
// contents.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the file directly, as one text in the Qt 3 layout, without going through the framework.
void writeDocument(const QString &path, const QString &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QDataStream s(&f);
    s.setVersion(QDataStream::Qt_3_3);
    s << text;
}

TEST(DocumentFramework, NamesFiltersAndHeaders)
{
    TextDocument doc;
    doc.DSL_registerExtension(QStringLiteral(".old"), QStringLiteral("Old texts"));
    // The filter string joins the registered extensions in the order they were registered.
    EXPECT_EQ(doc.DSL_prompt(), QStringLiteral("Text documents( *.txd);;Old texts( *.old)"));

    struct Case { const char *name; const char *filter; const char *expected; int index; };
    const Case cases[] = {
        {"/a.b/c", nullptr, "/a.b/c.txd", 0},       // the only dot is in a folder
        {"/x/song.zkf", nullptr, "/x/song.txd", 0}, // its own extension goes
        {"/x/song", "Old texts( *.OLD)", "/x/song.old", 1},
    };
    for (const Case &c : cases) {
        QString name = QString::fromLatin1(c.name);
        // Without a filter, the first extension replaces any extension already in the file name,
        // giving index 0. A dot inside a folder name is not an extension. A filter naming ".OLD"
        // in upper case still picks the registered ".old", at index 1.
        EXPECT_EQ(doc.DSL_appendExt(name, c.filter ? QString::fromLatin1(c.filter) : QString()), c.index) << c.name;
        EXPECT_EQ(name, QString::fromLatin1(c.expected));
    }

    // The untitled counter moves once per unnamed document.
    const QString first = doc.DSL_documentName();
    EXPECT_EQ(first, QStringLiteral("Untitled 1"));
    EXPECT_EQ(doc.DSL_documentName(), first);
    EXPECT_EQ(TextDocument().DSL_documentName(), QStringLiteral("Untitled 1"));

    // A requested version of 2.0 passes against the file's 2.5 and 3.1 does not; the text "K"
    // matches only as the fourth field. A three-field header fails both checks.
    const QVariant header(QStringLiteral("x;2.5;y;K"));
    EXPECT_TRUE(doc.DSL_checkFileFormat(2.0f, header));
    EXPECT_FALSE(doc.DSL_checkFileFormat(3.1f, header));
    EXPECT_TRUE(doc.DSL_checkFileFormat(QStringLiteral("K"), header));
    const QVariant three(QStringLiteral("x;2.5;K"));
    EXPECT_FALSE(doc.DSL_checkFileFormat(2.0f, three));
    EXPECT_FALSE(doc.DSL_checkFileFormat(QStringLiteral("K"), three));

    // The caption is the title, then " - " and the module name; with an empty module name it is
    // the title alone.
    EXPECT_EQ(TDocuSaveLoad::documentCaption(QStringLiteral("Multi"), nullptr, QStringLiteral("Save Changes...")),
              QStringLiteral("Save Changes... - Multi"));
    EXPECT_EQ(TDocuSaveLoad::documentCaption(QString(), nullptr, QStringLiteral("Save Changes...")),
              QStringLiteral("Save Changes..."));
}

// The save-changes question of a modified document, as the user answers it.
TEST(DocumentFramework, SaveChangesPrompt)
{
    QTemporaryDir dir;
    struct Case { QMessageBox::StandardButton answer; KRESULT result; bool dirtyAfter; bool savedAfter; bool fileWritten; };
    const Case cases[] = {
        {QMessageBox::Yes, KResult::Ok, false, true, true},
        {QMessageBox::No, KResult::Ok, false, false, false},
        {QMessageBox::Cancel, KResult::Aborted, true, false, false},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(round);
        // Each round gets its own file, dialog script and document, so no answer or saved state
        // carries over.
        const QString path = dir.path() + QStringLiteral("/doc%1.txd").arg(round++);
        ScriptedDialogs dialogs;
        dialogs.buttons = {c.answer};
        dialogs.files = {path};
        TextDocument doc;
        doc.text = QStringLiteral("changed");
        doc.DSL_setDocumentDirty(true);
        // Yes saves through the file dialog to path and clears dirty. No discards without saving
        // and also clears dirty. Cancel gives Aborted and keeps the document as it was.
        EXPECT_EQ(doc.DSL_discardCurrentDocument(nullptr, 0), c.result);
        EXPECT_EQ(doc.DSL_documentDirty(), c.dirtyAfter);
        EXPECT_EQ(doc.saved(), c.savedAfter);
        EXPECT_EQ(QFile::exists(path), c.fileWritten);
        ASSERT_EQ(dialogs.boxes.size(), 1);
        EXPECT_EQ(dialogs.boxes.first().text, QStringLiteral("Save changes to Untitled 1?"));
        EXPECT_EQ(dialogs.boxes.first().caption, QStringLiteral("Save Changes..."));
    }

    // A clean document is not asked about.
    ScriptedDialogs dialogs;
    TextDocument clean;
    // With no script, any question asked would have been recorded, so an empty record shows that
    // none was asked.
    EXPECT_EQ(clean.DSL_discardCurrentDocument(nullptr, 0), KResult::Ok);
    EXPECT_TRUE(dialogs.boxes.isEmpty());
}

TEST(DocumentFramework, SavesNeverLoseTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/song.txd");
    writeDocument(path, QStringLiteral("old contents"));
    const QByteArray old = contents(path);

    // Refusing to overwrite is a cancel: no error box, the file untouched.
    {
        // The chosen file already exists, so the overwrite question comes before any writing.
        ScriptedDialogs dialogs;
        dialogs.files = {path};
        dialogs.buttons = {QMessageBox::No};
        TextDocument doc;
        doc.text = QStringLiteral("new");
        doc.DSL_setDocumentDirty(true);
        EXPECT_EQ(doc.DSL_save(nullptr, 0), KResult::Aborted);
        ASSERT_EQ(dialogs.boxes.size(), 1);
        EXPECT_EQ(dialogs.boxes.first().kind, MessageBoxRequest::Question);
        EXPECT_EQ(contents(path), old);
        EXPECT_TRUE(doc.DSL_documentDirty());
    }
    // A save that fails halfway leaves the old file byte for byte.
    {
        // The save writes its bytes and then fails. The old bytes must survive, and only one file
        // may remain, so whatever was written did not replace the old file.
        ScriptedDialogs dialogs;
        dialogs.files = {path};
        dialogs.buttons = {QMessageBox::Yes};
        TextDocument doc;
        doc.text = QStringLiteral("a much longer new text that would overwrite the old one");
        doc.failSave = true;
        EXPECT_EQ(doc.DSL_save(nullptr, 0), KResult::Fail);
        EXPECT_EQ(contents(path), old);
        EXPECT_TRUE(doc.DSL_documentDirty());
        EXPECT_FALSE(doc.saved());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "no temporary file is left";
    }
    // Yes replaces the file; the next save goes to it without asking.
    {
        ScriptedDialogs dialogs;
        dialogs.files = {path};
        dialogs.buttons = {QMessageBox::Yes};
        TextDocument doc;
        doc.text = QStringLiteral("new");
        ASSERT_EQ(doc.DSL_save(nullptr, 0), KResult::Ok);
        EXPECT_TRUE(doc.saved());
        EXPECT_EQ(doc.DSL_documentName(), path);
        doc.text = QStringLiteral("newer");
        ASSERT_EQ(doc.DSL_save(nullptr, 0), KResult::Ok);
        // Only one file dialog was shown for both saves. The nested handler created next takes
        // over the load's file dialog, so it does not count toward this total.
        EXPECT_EQ(dialogs.dialogs.size(), 1);
        TextDocument check;
        ScriptedDialogs reader;
        reader.files = {path};
        ASSERT_EQ(check.DSL_load(nullptr, 0), KResult::Ok);
        EXPECT_EQ(check.text, QStringLiteral("newer"));
    }
    // A folder that cannot be written: an error box, the document still dirty.
    {
        ScriptedDialogs dialogs;
        // With no button script, only the error box is asked for. It uses the module name as its
        // caption.
        dialogs.files = {dir.path() + QStringLiteral("/missing/folder/x.txd")};
        TextDocument doc;
        doc.text = QStringLiteral("x");
        doc.DSL_setDocumentDirty(true);
        EXPECT_EQ(doc.DSL_save(nullptr, 0), KResult::Fail);
        ASSERT_EQ(dialogs.boxes.size(), 1);
        EXPECT_EQ(dialogs.boxes.first().kind, MessageBoxRequest::Critical);
        EXPECT_TRUE(dialogs.boxes.first().text.startsWith(QStringLiteral("Could not open '")));
        EXPECT_EQ(dialogs.boxes.first().caption, QStringLiteral("Text Editor"));
        EXPECT_TRUE(doc.DSL_documentDirty());
    }
}

TEST(DocumentFramework, LoadsNeverLoseTheOldDocument)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/other.txd");
    writeDocument(path, QStringLiteral("the other document"));

    struct Case
    {
        const char *what;
        QMessageBox::StandardButton saveAnswer;
        bool chooseFile;
        bool failLoad;
        bool rejectTest;
        KRESULT result;
        const char *textAfter;
        bool dirtyAfter;
    };
    // Only a successful load replaces the text and clears dirty. Every other path keeps "mine" and
    // the dirty flag, whether it ends in Aborted or Fail.
    const Case cases[] = {
        {"No, then no file chosen", QMessageBox::No, false, false, false, KResult::Aborted, "mine", true},
        {"Cancel", QMessageBox::Cancel, true, false, false, KResult::Aborted, "mine", true},
        {"No, then a load that fails", QMessageBox::No, true, true, false, KResult::Fail, "mine", true},
        {"No, then a file of another kind", QMessageBox::No, true, false, true, KResult::Fail, "mine", true},
        {"No, then a good file", QMessageBox::No, true, false, false, KResult::Ok, "the other document", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDialogs dialogs;
        dialogs.buttons = {c.saveAnswer};
        if (c.chooseFile)
            dialogs.files = {path};
        TextDocument doc;
        doc.text = QStringLiteral("mine");
        doc.DSL_setDocumentDirty(true);
        doc.failLoads = c.failLoad ? 1 : 0;
        doc.rejectTest = c.rejectTest;
        EXPECT_EQ(doc.DSL_load(nullptr, 0), c.result);
        EXPECT_EQ(doc.text, QString::fromLatin1(c.textAfter));
        EXPECT_EQ(doc.DSL_documentDirty(), c.dirtyAfter);
        // The format refusal's box comes after the save-changes question, so it is the last box
        // shown.
        if (c.rejectTest) {
            EXPECT_EQ(dialogs.boxes.last().text, QStringLiteral("Different Kinds of Data!"));
        }
    }

    // A file that cannot be read: an error box naming it.
    ScriptedDialogs dialogs;
    dialogs.files = {dir.path() + QStringLiteral("/absent.txd")};
    // This document is never marked dirty, so the only box shown is the read error.
    TextDocument doc;
    doc.text = QStringLiteral("mine");
    EXPECT_EQ(doc.DSL_load(nullptr, 0), KResult::Fail);
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_TRUE(dialogs.boxes.first().text.contains(QStringLiteral("absent.txd")));
    EXPECT_EQ(doc.text, QStringLiteral("mine"));
}

// A file far larger than any document is refused before it is read: the old
// document stays and the box says why.
TEST(DocumentFramework, AFileLargerThanAnyDocumentIsRefusedUnread)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/huge.txd");
    writeDocument(path, QStringLiteral("huge"));
    {
        QFile f(path);
        // 64 × 1024 × 1024 = 67108864, the size the box must quote. The resize extends the file
        // without writing data.
        ASSERT_TRUE(f.resize(qint64(64) * 1024 * 1024)); // sparse: nothing is written
    }
    ScriptedDialogs dialogs;
    dialogs.files = {path};
    TextDocument doc;
    doc.text = QStringLiteral("mine");
    EXPECT_EQ(doc.DSL_load(nullptr, 0), KResult::Fail);
    EXPECT_EQ(doc.text, QStringLiteral("mine"));
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_TRUE(dialogs.boxes.first().text.contains(QStringLiteral("huge.txd"))) << dialogs.boxes.first().text.toStdString();
    EXPECT_TRUE(dialogs.boxes.first().text.contains(QStringLiteral("67108864 bytes")))
        << dialogs.boxes.first().text.toStdString();
}

} // namespace
