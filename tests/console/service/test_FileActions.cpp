// The file actions of the session object as the dialogs add-on drives them:
// the document's name, new, open and save with the save-changes prompt, and
// the import of voice library files with the initial-voice fill.
#include "BulkRig.h"
#include "ServiceFixture.h"
#include "SessionDoubles.h"

#include "console/files/LibraryFixture.h"
#include "console/files/SourceFiles.h"

#include "interfaces/AddOnIdentifiers.h"
#include "model/CPrmCtrl.h"
#include "service/ZantorQObj.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

using namespace ServiceFixture;
using namespace SessionRig;
using BulkRig::Rig;

namespace {

const QUuid kDialogsModule = AddOnIds::quuid(AddOnIds::DialogsAddOn);

class FileActions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.ok());
        ASSERT_TRUE(m_files.isValid());
        ASSERT_TRUE(m_service.loaded());
        api = m_service.api;
        session = qobject_cast<ZantorIMemAPIQObject *>(api->MAPI_qself());
        ASSERT_NE(session, nullptr);
        api->MAPI_associate(nullptr, &prefs, 0, &services);
    }
    void TearDown() override { api->MAPI_associate(nullptr, nullptr, 0, nullptr); }

    QString file(const QString &name) const { return m_files.path() + QLatin1Char('/') + name; }

    // Part 5's volume stands for the document's contents.
    int volume() { return api->MAPI_getIndParam(55, 13, 5, false, nullptr); }
    void edit(int value)
    {
        api->MAPI_setIndParam(55, 13, 5, value, 0xFFFFFFFFu, IMemAPI::PostMarkDirty);
        ASSERT_TRUE(session->isDocDirty());
    }

    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    MessageRecorder m_messages;
    DataFolder m_folder;
    QTemporaryDir m_files;
    Service m_service;
    FakePrefs prefs;
    FakeClientServices services;
    ScriptedDialogs dialogs;
    IMemAPI *api = nullptr;
    ZantorIMemAPIQObject *session = nullptr;
};

TEST_F(FileActions, TheDocumentKeepsItsWholeNameAndTheCurrentFolderStays)
{
    const QString here = QDir::currentPath();
    const struct
    {
        const char *given;
        const char *stored; // null: nothing stored, nothing told
    } cases[] = {
        {"/x/y/song.take2.zkf", "/x/y/song.take2.zkf"},
        {"/x/y/older.zkc", "/x/y/older.zkf"},
        {"/x/y/noext", "/x/y/noext.zkf"},
        {"/x/voices.XJF", nullptr},
        {"/x/voices.xjg", nullptr},
        {"/x/voices.xjf.d/song.zkf", "/x/voices.xjf.d/song.zkf"},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        session->setCurrentFileName(QStringLiteral("/before.zkf"));
        QSignalSpy told(session, SIGNAL(currentFileNameChanged(const QString&)));
        session->setCurrentFileName(QString::fromLatin1(c.given));
        if (c.stored) {
            EXPECT_EQ(session->getCurrentFileName(), QString::fromLatin1(c.stored));
            ASSERT_EQ(told.size(), 1);
            EXPECT_EQ(told.first().at(0).toString(), QString::fromLatin1(c.stored));
        } else {
            EXPECT_EQ(session->getCurrentFileName(), QStringLiteral("/before.zkf"));
            EXPECT_TRUE(told.isEmpty());
        }
    }
    session->setCurrentFileName(QStringLiteral("relative/song.zkf"));
    EXPECT_EQ(session->getCurrentFileName(), QDir(here).absoluteFilePath(QStringLiteral("relative/song.zkf")));
    EXPECT_EQ(QDir::currentPath(), here);
}

// Open guarded by the save prompt: what each answer does to the document
// and to the file the document was saved in.
TEST_F(FileActions, OpenAfterTheSavePrompt)
{
    edit(11);
    session->fileSave(file(QStringLiteral("a.zkf")));
    ASSERT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxes.first().text.toStdString();
    ASSERT_FALSE(session->isDocDirty());
    ASSERT_EQ(session->getCurrentFileName(), file(QStringLiteral("a.zkf")));

    const struct
    {
        const char *name;
        QMessageBox::StandardButton answer;
        const char *documentName; // the document's name before the open; "" none
        bool opened;              // a.zkf was loaded
        bool savedFirst;          // the edit reached the document's file before
        bool saveActionOpened;    // the dialogs add-on was asked for a name
    } cases[] = {
        {"cancel", QMessageBox::Cancel, "b.zkf", false, false, false},
        {"no", QMessageBox::No, "b.zkf", true, false, false},
        {"yes with a name", QMessageBox::Yes, "b.zkf", true, true, false},
        {"yes without a name", QMessageBox::Yes, "", false, false, true},
        {"yes, the save fails", QMessageBox::Yes, "missing/b.zkf", false, false, false},
    };
    int edited = 30;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ++edited;
        QFile::remove(file(QStringLiteral("b.zkf")));
        session->setCurrentFileName(QString());
        if (*c.documentName)
            session->setCurrentFileName(file(QString::fromLatin1(c.documentName)));
        const QString nameBefore = session->getCurrentFileName();
        edit(edited);
        services.opened.clear();
        dialogs.boxes.clear();
        dialogs.buttons = {c.answer};

        session->fileOpen(file(QStringLiteral("a.zkf")), false);

        ASSERT_GE(dialogs.boxes.size(), 1);
        EXPECT_EQ(dialogs.boxes.first().text, QStringLiteral("Save the modified Multi-Part data?"));
        EXPECT_EQ(volume(), c.opened ? 11 : edited);
        EXPECT_EQ(session->isDocDirty(), !c.opened);
        EXPECT_EQ(session->getCurrentFileName(), c.opened ? file(QStringLiteral("a.zkf")) : nameBefore);
        EXPECT_EQ(QFile::exists(file(QStringLiteral("b.zkf"))), c.savedFirst);
        EXPECT_EQ(services.opened.contains(qMakePair(kDialogsModule, 15)), c.saveActionOpened);
        if (c.savedFirst) {
            // b.zkf holds the edit made before the open.
            session->fileOpen(file(QStringLiteral("b.zkf")), false);
            EXPECT_EQ(volume(), edited);
        }
        if (QString::fromLatin1(c.documentName).startsWith(QLatin1String("missing"))) {
            ASSERT_EQ(dialogs.boxes.size(), 2);
            EXPECT_TRUE(dialogs.boxes.last().text.startsWith(QLatin1String("Error saving file")));
        }
    }

    // Without a name the save action asks for one and ends in fileSave,
    // which saves and then opens what was asked for.
    ASSERT_TRUE(session->isDocDirty());
    dialogs.buttons.clear();
    session->fileSave(file(QStringLiteral("c.zkf")));
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("c.zkf"))));
    EXPECT_EQ(volume(), 11) << "a.zkf was opened after the save";
    EXPECT_EQ(session->getCurrentFileName(), file(QStringLiteral("a.zkf")));
    EXPECT_FALSE(session->isDocDirty());
}

// A save the prompt asked for and the user then called off leaves nothing
// behind: a later, unrelated save neither opens nor wipes the document.
TEST_F(FileActions, ACancelledSaveDropsTheHeldBackNewAndOpen)
{
    edit(11);
    session->fileSave(file(QStringLiteral("a.zkf")));
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "open" : "new");
        session->setCurrentFileName(QString());
        edit(open ? 44 : 45);
        services.opened.clear();
        dialogs.buttons = {QMessageBox::Yes};
        if (open)
            session->fileOpen(file(QStringLiteral("a.zkf")), false);
        else
            session->fileNew();
        ASSERT_TRUE(services.opened.contains(qMakePair(kDialogsModule, 15)));
        session->fileSaveCancelled();

        dialogs.buttons.clear();
        session->fileSave(file(QStringLiteral("later.zkf")));
        EXPECT_EQ(volume(), open ? 44 : 45) << "the held-back request ran";
        EXPECT_EQ(session->getCurrentFileName(), file(QStringLiteral("later.zkf")));
        EXPECT_FALSE(session->isDocDirty());
    }
}

// The document is named after the file written: a name with another
// extension is kept as it is, so the next save writes the same file.
TEST_F(FileActions, TheSavedDocumentIsNamedAfterTheFileWritten)
{
    edit(21);
    session->fileSave(file(QStringLiteral("song.multi")));
    ASSERT_TRUE(QFile::exists(file(QStringLiteral("song.multi"))));
    EXPECT_EQ(session->getCurrentFileName(), file(QStringLiteral("song.multi")));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("song.zkf"))));
}

TEST_F(FileActions, AFailedOpenChangesNothing)
{
    edit(11);
    session->fileSave(file(QStringLiteral("a.zkf")));
    QFile good(file(QStringLiteral("a.zkf")));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray document = good.readAll();
    writeFile(QStringLiteral("short.zkf"), document.left(document.size() - 100));
    QByteArray foreign = document;
    foreign.replace(0, 4, "XXXX");
    writeFile(QStringLiteral("foreign.zkf"), foreign);
    edit(42);

    for (const char *name : {"short.zkf", "foreign.zkf", "none.zkf"}) {
        SCOPED_TRACE(name);
        dialogs.boxes.clear();
        dialogs.buttons = {QMessageBox::No}; // give the edit up, then the open fails
        session->dirty(true);
        session->fileOpen(file(QString::fromLatin1(name)), false);
        ASSERT_EQ(dialogs.boxes.size(), 2);
        EXPECT_TRUE(dialogs.boxes.last().text.startsWith(QLatin1String("Error opening file")));
        EXPECT_GT(dialogs.boxes.last().text.size(), QStringLiteral("Error opening file").size())
            << "the reason is shown";
        EXPECT_EQ(volume(), 42);
        EXPECT_EQ(session->getCurrentFileName(), file(QStringLiteral("a.zkf")));
    }

    // An import of a document leaves it dirty: it is not the document.
    dialogs.buttons = {QMessageBox::No};
    session->fileOpen(file(QStringLiteral("a.zkf")), true);
    EXPECT_EQ(volume(), 11);
    EXPECT_TRUE(session->isDocDirty());
}

// The File menu's Import Voice opens a voice library as it opens a
// document: its voices replace the voice memory's, while the multi, the
// parts and the document's name stay and the document is dirty. A file that
// is neither a whole document nor a voice library is refused with its
// reason and nothing changed.
TEST_F(FileActions, OpeningAVoiceLibraryTakesItsVoicesAlone)
{
    CPrmCtrl &voice = *m_service.root()->voiceMap();
    CPrmCtrl &multi = *m_service.root()->multiMap();
    const auto markVoices = [&](int seed) {
        api->MAPI_lock(true);
        LibraryFixture::mark(voice, seed, 0, 5);
        api->MAPI_lock(false);
    };
    const auto voices = [&] { return LibraryFixture::hash(voice); };
    // The stored multi, the parts' mute and solo, and the multi being edited.
    const auto multiState = [&] {
        QByteArray edit;
        EXPECT_TRUE(multi.GetVceMem()->CopyTempBuff(0, &edit));
        return LibraryFixture::hash(multi) + edit;
    };
    const auto read = [&](const QString &name) {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    markVoices(1);
    session->fileSave(file(QStringLiteral("library.zkf")));
    const QByteArray libraryVoices = voices();
    const QByteArray document = read(QStringLiteral("library.zkf"));
    ASSERT_EQ(document.size(), 524750);
    const QByteArray library = document.left(522624);
    markVoices(2);
    edit(11);
    api->MAPI_setIndParam(1, 0, 3, 1, 0xFFFFFFFFu, IMemAPI::PostNothing); // part 4 muted
    session->fileSave(file(QStringLiteral("a.zkf")));
    ASSERT_FALSE(session->isDocDirty());

    const struct
    {
        const char *name;
        QByteArray bytes;
        bool import;
        bool loads;
    } cases[] = {
        {"library.xjf", library, true, true},
        {"other.xjf", SourceFiles::xjf(), true, true},
        {"voices.xjb", SourceFiles::xjb(), true, true},
        {"voices.xjd", SourceFiles::xjd(), true, true},
        {"voices.xjg", SourceFiles::xjg(), true, true},
        {"opened.xjf", library, false, true}, // through Open: still not the document
        {"cut.xjf", library.chopped(1), true, false},
        {"cut.zkf", document.chopped(1), true, false},
        {"untrailed.zkf", document.left(524672), true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QString::fromLatin1(c.name), c.bytes);
        session->setDocDirty(false);
        session->fileOpen(file(QStringLiteral("a.zkf")), false);
        ASSERT_FALSE(session->isDocDirty());
        ASSERT_EQ(session->getCurrentFileName(), file(QStringLiteral("a.zkf")));
        const QByteArray voicesBefore = voices();
        const QByteArray multiBefore = multiState();
        ASSERT_NE(voicesBefore, libraryVoices);
        dialogs.boxes.clear();

        session->fileOpen(file(QString::fromLatin1(c.name)), c.import);

        EXPECT_EQ(multiState(), multiBefore);
        EXPECT_EQ(volume(), 11);
        EXPECT_EQ(api->MAPI_getIndParam(1, 0, 3, false, nullptr), 1) << "part 4 stays muted";
        EXPECT_EQ(session->getCurrentFileName(), file(QStringLiteral("a.zkf")));
        EXPECT_EQ(session->isDocDirty(), c.loads);
        EXPECT_EQ(voices() != voicesBefore, c.loads);
        if (c.bytes == library) {
            EXPECT_EQ(voices(), libraryVoices);
        }
        if (c.loads) {
            EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxes.first().text.toStdString();
        } else {
            ASSERT_EQ(dialogs.boxes.size(), 1);
            EXPECT_TRUE(dialogs.boxes.first().text.startsWith(QLatin1String("Error opening file")));
            EXPECT_TRUE(dialogs.boxes.first().text.contains(QString::fromLatin1(c.name)))
                << "the reason names the file: " << dialogs.boxes.first().text.toStdString();
        }
    }
}

// Import of the voice library formats: the library comes back, and the
// voices the older formats lack hold the initial voice.
TEST_F(FileActions, ImportFillsWhatTheOlderFormatLacks)
{
    CPrmCtrl *voice = m_service.root()->voiceMap();
    // The editor's own voices are no initial voices: a library that keeps
    // them where its file has none would show them.
    api->MAPI_lock(true);
    for (short bank = 0; bank < 3; ++bank)
        for (short v = 0; v < voice->GetVoiceMemCategoryInfo(bank).voiceNum; ++v) {
            int size = 0;
            uchar *bytes = voice->GetVoiceMem(bank, v, &size);
            for (int i = 0; i < size; ++i)
                bytes[i] = uchar((i * 5 + v + bank * 3) & 0x7F);
        }
    api->MAPI_lock(false);
    // The initial voice's name and blocks, from a voice made initial.
    QString category;
    ASSERT_TRUE(session->initVoice(0, 127));
    const QString initName = session->voiceNameCategory(0, 127, category).trimmed();
    ASSERT_TRUE(session->initVoice(2, 31));
    const QString initDrumName = session->voiceNameCategory(2, 31, category).trimmed();
    ASSERT_FALSE(initName.isEmpty());
    const auto isInitial = [&](CLibraryFile *lib, short bank, short v) {
        // Copied into a main voice, the import voice reads as the initial one.
        const short scratch = bank == 2 ? 30 : 126;
        if (!session->copyToMainVoices(lib, bank, v, bank, scratch, false))
            return false;
        const short reference = bank == 2 ? 31 : 127;
        for (const QByteArray &a : Rig::itemAddresses(*voice, bank, 0))
            if (Rig::storedDump(*voice, bank, scratch, a) != Rig::storedDump(*voice, bank == 2 ? 2 : 0, reference, a))
                return false;
        return true;
    };

    const struct
    {
        const char *name;
        QByteArray bytes;
        bool bank1Initial;  // Normal User 2
        int drumFrom;       // first drum voice filled; 32: none
    } cases[] = {
        {"voices.xjb", SourceFiles::xjb(), true, 16},
        {"voices.xjc", SourceFiles::xjb(), true, 16}, // the fill follows the extension
        {"voices.xjd", SourceFiles::xjd(), false, 32},
        {"voices.xjg", SourceFiles::xjg(), false, 32},
        {"voices.xjf", SourceFiles::xjf(), false, 32},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QString::fromLatin1(c.name), c.bytes);
        dialogs.boxes.clear();
        IZantorVoiceData::ImportLibrary lib = session->openImportFile(file(QString::fromLatin1(c.name)));
        ASSERT_NE(lib.get(), nullptr) << (dialogs.boxes.isEmpty() ? "" : dialogs.boxes.first().text.toStdString());
        EXPECT_TRUE(dialogs.boxes.isEmpty());
        EXPECT_FALSE(isInitial(lib.get(), 0, 0)) << "the file's own voice";
        EXPECT_EQ(isInitial(lib.get(), 1, 5), c.bank1Initial);
        EXPECT_EQ(session->importVoiceName(lib.get(), 1, 5) == initName, c.bank1Initial);
        if (c.drumFrom < 32) {
            EXPECT_TRUE(isInitial(lib.get(), 2, short(c.drumFrom)));
            EXPECT_EQ(session->importVoiceName(lib.get(), 2, 31), initDrumName);
            EXPECT_FALSE(isInitial(lib.get(), 2, short(c.drumFrom - 1)));
        }
        // A voice beyond its bank is neither named nor copied.
        EXPECT_TRUE(session->importVoiceName(lib.get(), 2, 32).isNull());
        EXPECT_FALSE(session->copyToMainVoices(lib.get(), 2, 32, 2, 0, false));
        lib.reset();
    }

    for (const char *name : {"voices.zkh", "voices.txt", "missing.xjb"}) {
        SCOPED_TRACE(name);
        dialogs.boxes.clear();
        EXPECT_EQ(session->loadImportFile(file(QString::fromLatin1(name))), nullptr);
        ASSERT_EQ(dialogs.boxes.size(), 1);
        EXPECT_TRUE(dialogs.boxes.first().text.startsWith(QLatin1String("Error opening file")));
    }
}

TEST_F(FileActions, ImportVoicesReachTheClipboardAndTheMemoryStays)
{
    writeFile(QStringLiteral("voices.xjf"), SourceFiles::xjf());
    IZantorVoiceData::ImportLibrary lib = session->openImportFile(file(QStringLiteral("voices.xjf")));
    ASSERT_NE(lib.get(), nullptr);
    CPrmCtrl *voice = m_service.root()->voiceMap();
    const auto bank = [&] {
        QByteArray all;
        for (short v = 0; v < 128; ++v) {
            int size = 0;
            const uchar *b = voice->GetVoiceMem(0, v, &size);
            all.append(reinterpret_cast<const char *>(b), size);
        }
        return all;
    };
    const QByteArray before = bank();
    ASSERT_TRUE(session->copyToClipboard(0, 2, 3, lib.get()));
    EXPECT_EQ(bank(), before) << "the voice memory is given back";
    // Pasted, the clipboard's voices are the import voices.
    ASSERT_TRUE(session->pasteFromClipboard(1, 0));
    ASSERT_TRUE(session->copyToMainVoices(lib.get(), 0, 2, 1, 10, false));
    for (const QByteArray &a : Rig::itemAddresses(*voice, 0, 0))
        EXPECT_EQ(Rig::storedDump(*voice, 1, 0, a), Rig::storedDump(*voice, 1, 10, a)) << a.toHex().constData();
    lib.reset();
}

// The import voices pass through the voice memory on their way to the
// clipboard. An edit of that bank that comes once the clipboard holds them
// (here from the clipboard's own signal) is the user's and stays.
TEST_F(FileActions, AnEditAfterTheImportCopyIsNotUndone)
{
    writeFile(QStringLiteral("voices.xjf"), SourceFiles::xjf());
    IZantorVoiceData::ImportLibrary lib = session->openImportFile(file(QStringLiteral("voices.xjf")));
    ASSERT_NE(lib.get(), nullptr);
    CPrmCtrl *voice = m_service.root()->voiceMap();
    const auto voiceBytes = [&](short v) {
        int size = 0;
        const uchar *b = voice->GetVoiceMem(0, v, &size);
        return b ? QByteArray(reinterpret_cast<const char *>(b), size) : QByteArray();
    };
    QByteArray edited;
    const QMetaObject::Connection c = QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [&] {
        api->MAPI_lock(true);
        int size = 0;
        uchar *b = voice->GetVoiceMem(0, 2, &size);
        if (b && size > 0) {
            b[size - 1] = uchar(~b[size - 1] & 0x7F);
            edited = QByteArray(reinterpret_cast<const char *>(b), size);
        }
        api->MAPI_lock(false);
    });
    const auto disconnect = qScopeGuard([c] { QObject::disconnect(c); });
    ASSERT_TRUE(session->copyToClipboard(0, 2, 3, lib.get()));
    ASSERT_FALSE(edited.isEmpty()) << "the clipboard told of its data";
    EXPECT_EQ(voiceBytes(2), edited);
    lib.reset();
}

// An import voice is auditioned by sending it to the instrument's edit
// buffer; the voice memory does not change.
TEST_F(FileActions, AnImportVoiceIsAuditioned)
{
    RecordingPort port;
    api->MAPI_associate(&port, &prefs, 0, &services);
    writeFile(QStringLiteral("voices.xjf"), SourceFiles::xjf());
    IZantorVoiceData::ImportLibrary lib = session->openImportFile(file(QStringLiteral("voices.xjf")));
    ASSERT_NE(lib.get(), nullptr);
    CPrmCtrl *voice = m_service.root()->voiceMap();
    const QByteArray common = QByteArray::fromHex("410000");
    const QByteArray stored = Rig::storedDump(*voice, 0, 4, common);

    QSignalSpy progress(session, SIGNAL(bulkProgressChanged(int)));
    session->monitorImportVoice(lib.get(), 0, 4);
    EXPECT_EQ(Rig::storedDump(*voice, 0, 4, common), stored) << "the stored voice is back at once";
    ASSERT_TRUE(processEventsUntil([&] { return !progress.isEmpty() && progress.last().at(0).toInt() == 100; }));

    // The common block went out with the import voice's bytes.
    ASSERT_TRUE(session->copyToMainVoices(lib.get(), 0, 4, 1, 20, false));
    const QByteArray expected = Rig::storedDump(*voice, 1, 20, common);
    ASSERT_NE(expected, stored);
    bool sent = false;
    for (const QByteArray &m : port.messages())
        if (m.size() > 11 && m.mid(6, 3) == common)
            sent = sent || m.mid(9, m.size() - 11) == expected;
    EXPECT_TRUE(sent);
    EXPECT_EQ(Rig::storedDump(*voice, 0, 4, common), stored);
    lib.reset();
}

} // namespace
