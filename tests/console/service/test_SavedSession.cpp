// The editor's state in the host's project: the saved session written and
// read through the host's stream, its older layout, and the streams the
// service refuses, each of which must leave the state as it was.
#include "ServiceFixture.h"
#include "SessionDoubles.h"

#include "files/MemMap_LibraryFile.h"
#include "model/CPrmCtrl.h"
#include "service/ZantorQObj.h"
#include "interfaces/KGuid.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <functional>
#include <utility>

using namespace ServiceFixture;
using namespace SessionRig;

namespace {

QByteArray be32(quint32 n)
{
    return QByteArray::fromHex(QByteArray::number(n, 16).rightJustified(8, '0'));
}

// The warnings given while it lives, on any thread; the handler before it
// still sees them.
class WarningLog
{
public:
    WarningLog()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&WarningLog::handle);
    }
    ~WarningLog()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList containing(const QString &text) const
    {
        QMutexLocker lock(&m_lock);
        return m_lines.filter(text);
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        WarningLog *log = s_current;
        if (!log)
            return;
        if (type == QtWarningMsg) {
            QMutexLocker lock(&log->m_lock);
            log->m_lines.append(message);
        }
        if (log->m_previous)
            log->m_previous(type, context, message);
    }

    static inline WarningLog *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_lock;
    QStringList m_lines;
};

// A saved session around a data stream.
QByteArray sessionAround(const QByteArray &data)
{
    return QByteArray("VKLS2000") + be32(quint32(data.size())) + data;
}

// A preferences map whose first value is a list of texts of 0x40C00000: read
// as Qt reads it, 26 GB reserved for the texts before one is there.
const QByteArray kClaims26GB = QByteArray::fromHex("0101007b 7b7bc02e 00000004 40c00000 007b7b7b c0802e00");

struct State
{
    QVariant name, device, interval;
    QByteArray ui;
    QByteArray voices;
    QList<int> multi;
    QList<int> parts; // mute and solo of the sixteen parts

    bool operator==(const State &o) const
    {
        return name == o.name && device == o.device && interval == o.interval && ui == o.ui && voices == o.voices
            && multi == o.multi && parts == o.parts;
    }
};

class SavedSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.ok());
        ASSERT_TRUE(m_service.loaded());
        api = m_service.api;
        service = m_service.service();
        session = qobject_cast<ZantorIMemAPIQObject *>(api->MAPI_qself());
        ASSERT_NE(session, nullptr);
        // No port: the preferences alone.
        api->MAPI_associate(nullptr, &prefs, 0, nullptr);
        ASSERT_EQ(service->MAPI_prefs(), &prefs);
    }
    void TearDown() override { api->MAPI_associate(nullptr, nullptr, 0, nullptr); }

    // Every voice, the multi's common and part parameters, the part states,
    // the preferences and the user-interface block, made from seed.
    void make(int seed)
    {
        prefs.setProperty(700, QStringLiteral("state %1").arg(seed));
        prefs.setProperty(0, seed % 16);
        prefs.setProperty(516, seed * 5);
        prefs.setUiState(QByteArray("windows of ") + QByteArray::number(seed));
        CPrmCtrl *voice = m_service.root()->voiceMap();
        api->MAPI_lock(true);
        for (short c = 0; c < voice->GetLibCateNum(); ++c)
            for (short v = 0; v < voice->GetVoiceMemCategoryInfo(c).voiceNum; ++v) {
                int size = 0;
                uchar *bytes = voice->GetVoiceMem(c, v, &size);
                for (int i = 0; bytes && i < size; ++i)
                    bytes[i] = uchar((i * 3 + v * 5 + c * 11 + seed * 7) & 0x7F);
            }
        api->MAPI_lock(false);
        for (short part = 0; part < 16; ++part) {
            api->MAPI_setIndParam(55, 13, part, (seed * 9 + part) & 0x7F, 0xFFFFFFFFu, IMemAPI::PostMarkDirty);
            api->MAPI_setIndParam(1, 0, part, part == seed % 16, 0xFFFFFFFFu, IMemAPI::PostMarkDirty);
            api->MAPI_setIndParam(1, 1, part, part == (seed + 5) % 16, 0xFFFFFFFFu, IMemAPI::PostMarkDirty);
        }
    }

    State state()
    {
        State s;
        s.name = prefs.getProperty(700);
        s.device = prefs.getProperty(0);
        s.interval = prefs.getProperty(516);
        s.ui = prefs.uiState();
        CPrmCtrl *voice = m_service.root()->voiceMap();
        api->MAPI_lock(true);
        // The user banks; the preset banks are not the session's.
        for (short c = 0; c < voice->GetLibCateNum(); ++c)
            for (short v = 0; m_service.root()->IsBankEditable(c) && v < voice->GetVoiceMemCategoryInfo(c).voiceNum; ++v) {
                int size = 0;
                const uchar *bytes = voice->GetVoiceMem(c, v, &size);
                if (bytes)
                    s.voices.append(reinterpret_cast<const char *>(bytes), size);
            }
        api->MAPI_lock(false);
        for (short p = 0; p < 127; ++p)
            s.multi.append(api->MAPI_getIndParam(54, p, 0, false, nullptr));
        for (short part = 0; part < 16; ++part) {
            for (short p = 0; p < 58; ++p)
                s.multi.append(api->MAPI_getIndParam(55, p, part, false, nullptr));
            s.parts.append(api->MAPI_getIndParam(1, 0, part, false, nullptr));
            s.parts.append(api->MAPI_getIndParam(1, 1, part, false, nullptr));
        }
        return s;
    }

    QByteArray savedSession()
    {
        MemoryStream out;
        EXPECT_EQ(api->MAPI_saveIStream(&out), KResult::Ok);
        return out.data;
    }

    MessageRecorder m_messages;
    DataFolder m_folder;
    Service m_service;
    FakePrefs prefs;
    IMemAPI *api = nullptr;
    ZantorIMemAPI *service = nullptr;
    ZantorIMemAPIQObject *session = nullptr;
};

TEST_F(SavedSession, RoundTripThroughTheHostStream)
{
    make(3);
    const State saved = state();
    ASSERT_EQ(saved.parts.count(1), 2);
    session->DSL_setDocumentDirty(true);
    const QByteArray bytes = savedSession();
    ASSERT_GT(bytes.size(), 12);
    EXPECT_EQ(bytes.left(8), QByteArray("VKLS2000"));
    const QByteArray length = bytes.mid(8, 4);
    EXPECT_EQ(quint32(uchar(length[0])) << 24 | quint32(uchar(length[1])) << 16 | quint32(uchar(length[2])) << 8
                  | uchar(length[3]),
              quint32(bytes.size() - 12));
    EXPECT_FALSE(session->DSL_documentDirty()) << "the host holds the state now";

    make(8);
    ASSERT_FALSE(state() == saved);
    MemoryStream in(bytes);
    ASSERT_EQ(api->MAPI_loadIStream(&in), KResult::Ok) << service->lastStreamError().toStdString();
    EXPECT_TRUE(state() == saved);
    EXPECT_EQ(in.position, bytes.size());
}

// An edit that comes while the host writes the session is not in what the
// host holds: the document stays modified. A save with no edit meanwhile
// marks it saved.
TEST_F(SavedSession, AnEditDuringTheWriteKeepsTheDocumentModified)
{
    struct EditingStream : MemoryStream
    {
        std::function<void()> edit;
        KRESULT Write(const void *buffer, uint32_t count, uint32_t *written) override
        {
            if (edit)
                std::exchange(edit, nullptr)();
            return MemoryStream::Write(buffer, count, written);
        }
    };
    make(6);
    const int level = api->MAPI_getIndParam(55, 13, 3, false, nullptr);
    EditingStream out;
    out.edit = [&] {
        api->MAPI_setIndParam(55, 13, 3, (level + 1) & 0x7F, 0xFFFFFFFFu, IMemAPI::PostMarkDirty);
    };
    ASSERT_EQ(api->MAPI_saveIStream(&out), KResult::Ok);
    ASSERT_EQ(api->MAPI_getIndParam(55, 13, 3, false, nullptr), (level + 1) & 0x7F) << "the edit was taken";
    EXPECT_TRUE(service->documentModified());
    EXPECT_TRUE(session->DSL_documentDirty());

    MemoryStream again;
    ASSERT_EQ(api->MAPI_saveIStream(&again), KResult::Ok);
    EXPECT_FALSE(service->documentModified());
    EXPECT_FALSE(session->DSL_documentDirty());
}

// Each refused stream leaves preferences, memory, part states and the
// user-interface block as they were, and says why.
TEST_F(SavedSession, RefusedStreamsChangeNothing)
{
    make(4);
    QByteArray good = savedSession();
    ASSERT_FALSE(good.isEmpty());
    const auto patched = [&good](int at, const QByteArray &with) {
        QByteArray b = good;
        b.replace(at, with.size(), with);
        return b;
    };
    // The voice library block begins with its length 0007F980 after the
    // preferences; a foreign header there makes the libraries refuse.
    const int voiceBlock = int(good.indexOf(QByteArray::fromHex("0007F980")));
    ASSERT_GT(voiceBlock, 12);
    const struct
    {
        const char *name;
        QByteArray stream;
    } cases[] = {
        {"version 2001", patched(4, "2001")},
        {"cut in the middle", good.left(good.size() / 2)},
        {"cut in the length", good.left(10)},
        {"a length of almost 4 GiB", patched(8, QByteArray::fromHex("FFFFFFF0"))},
        {"a length one byte past the data", patched(8, be32(quint32(good.size() - 12 + 1)))},
        {"a voice library with a foreign header", patched(voiceBlock + 4, "XXXX")},
        {"nothing", QByteArray()},
        {"preferences that claim 26 GB", sessionAround(kClaims26GB)},
        {"preferences with a list of a billion values",
         sessionAround(QByteArray::fromHex("00000001 00000001 00000002 40000000 00000010 00000001"))},
    };
    make(9);
    const State before = state();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream in(c.stream);
        EXPECT_NE(api->MAPI_loadIStream(&in), KResult::Ok);
        EXPECT_TRUE(state() == before);
    }
    MemoryStream in(patched(voiceBlock + 4, "XXXX"));
    EXPECT_EQ(api->MAPI_loadIStream(&in), KResult::Fail);
    EXPECT_FALSE(service->lastStreamError().isEmpty()) << "the reason is kept for the one who shows it";
    MemoryStream claims(sessionAround(kClaims26GB));
    EXPECT_EQ(api->MAPI_loadIStream(&claims), KResult::Fail);
    EXPECT_TRUE(service->lastStreamError().startsWith(QLatin1String("the preferences: byte 0: ")))
        << service->lastStreamError().toStdString();

    // The same bytes straight to the data stream's reader.
    QDataStream direct(kClaims26GB);
    direct.setVersion(QDataStream::Qt_3_3);
    EXPECT_EQ(api->MAPI_loadViaStream(direct), KResult::Fail);
    EXPECT_TRUE(state() == before);
    EXPECT_FALSE(service->lastStreamError().isEmpty());

    // A save whose host stream fails says so.
    MemoryStream broken;
    broken.failWritesAt = 100;
    EXPECT_NE(api->MAPI_saveIStream(&broken), KResult::Ok);
}

// The library part may end without the part-state block; what follows it,
// the user-interface block, is still read.
TEST_F(SavedSession, WithoutThePartStateBlockTheNextBlockIsKept)
{
    make(5);
    const State saved = state();
    const QByteArray bytes = savedSession();
    const int marker = int(bytes.indexOf(CLibraryFile::kMuteSoloMarker));
    ASSERT_GT(marker, 16);
    QByteArray cut = bytes;
    cut.remove(marker - 4, 4 + CLibraryFile::kTrailerSize);
    cut.replace(8, 4, be32(quint32(cut.size() - 12)));

    make(6);
    MemoryStream in(cut);
    ASSERT_EQ(api->MAPI_loadIStream(&in), KResult::Ok) << service->lastStreamError().toStdString();
    const State loaded = state();
    EXPECT_EQ(loaded.ui, saved.ui);
    EXPECT_EQ(loaded.voices, saved.voices);
    EXPECT_EQ(loaded.parts.count(1), 0) << "no part states: solo and mute are off";
}

// The document's name and unsaved mark come back with the state, whatever
// they were meanwhile; a state saved before it carried them loads as ever and
// leaves the document unnamed.
TEST_F(SavedSession, TheDocumentsNameAndUnsavedMarkComeBack)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const struct
    {
        const char *name; // "" unnamed
        bool unsaved;
    } cases[] = {{"live.bak", true}, {"live.zkf", false}, {"", true}};
    QByteArray named;
    State namedState;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        make(7);
        // Named as a save leaves it: the name written, whatever its extension.
        const QString name = *c.name ? folder.filePath(QString::fromLatin1(c.name)) : QString();
        if (name.isEmpty())
            session->setCurrentFileName(QString());
        else
            session->fileSave(name);
        ASSERT_EQ(session->getCurrentFileName(), name);
        session->setDocDirty(c.unsaved);
        const QByteArray bytes = savedSession();
        if (!name.isEmpty()) {
            named = bytes;
            namedState = state();
        }

        session->setCurrentFileName(folder.filePath(QStringLiteral("other.zkf")));
        session->setDocDirty(!c.unsaved);
        QSignalSpy told(session, &ZantorIMemAPIQObject::currentFileNameChanged);
        MemoryStream in(bytes);
        ASSERT_EQ(api->MAPI_loadIStream(&in), KResult::Ok) << service->lastStreamError().toStdString();
        EXPECT_EQ(in.position, bytes.size());
        EXPECT_EQ(session->getCurrentFileName(), name);
        EXPECT_EQ(session->isDocDirty(), c.unsaved);
        ASSERT_EQ(told.size(), 1) << "the toolbar is told the name";
        EXPECT_EQ(told.first().first().toString(), name);
    }

    // Without the record (tag, name, mark) at its end, as states were saved
    // before: it loads, and the document has no name.
    const qsizetype record = 4 + 4 + 2 * folder.filePath(QStringLiteral("live.zkf")).size() + 1;
    QByteArray older = named.chopped(record);
    older.replace(8, 4, be32(quint32(older.size() - 12)));
    make(9);
    session->setCurrentFileName(folder.filePath(QStringLiteral("other.zkf")));
    MemoryStream in(older);
    ASSERT_EQ(api->MAPI_loadIStream(&in), KResult::Ok) << service->lastStreamError().toStdString();
    EXPECT_TRUE(state() == namedState);
    EXPECT_TRUE(session->getCurrentFileName().isEmpty());
}

// A window block that cannot be read does not decide the load, but the
// document record after it is not looked for where the failed read left the
// stream: the document is left unnamed, the windows as they were, and the
// warning says why.
TEST_F(SavedSession, AWindowBlockThatCannotBeReadLeavesTheDocumentUnnamedAndSaysWhy)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    make(5);
    prefs.setUiState(QByteArray("the window block"));
    session->setCurrentFileName(folder.filePath(QStringLiteral("live.zkf")));
    QByteArray bytes = savedSession();
    // The fake preferences write the block as a byte array: its length now
    // claims more than the stream holds.
    const int block = int(bytes.indexOf("the window block")) - 4;
    ASSERT_GT(block, 12);
    bytes.replace(block, 4, be32(0x7FFFFFF0));

    make(6);
    const QByteArray windows = prefs.uiState();
    WarningLog warnings;
    MemoryStream in(bytes);
    ASSERT_EQ(api->MAPI_loadIStream(&in), KResult::Ok) << service->lastStreamError().toStdString();
    EXPECT_EQ(prefs.uiState(), windows);
    EXPECT_TRUE(session->getCurrentFileName().isEmpty());
    EXPECT_EQ(warnings.containing(QStringLiteral("document record")),
              QStringList({QStringLiteral("Editor state: the document record is not used, the saved windows before it "
                                          "could not be read; the document is left unnamed.")}));
}

TEST_F(SavedSession, OlderLayout)
{
    const QUuid ids[4] = {QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()};
    const auto older = [&ids](bool withLibraries, const QByteArray &voiceImage, const QByteArray &multiImage) {
        QByteArray b(236, '\0');
        b[1] = char(7);
        for (const QUuid &id : ids) {
            b += QByteArray(4, '\0');
            b += id.toRfc4122(); // textual byte order, as the identity's bytes
        }
        b += withLibraries ? QByteArray::fromHex("01000000") : QByteArray(4, '\0');
        if (withLibraries)
            b += voiceImage + multiImage;
        return b;
    };

    // Flag 0: port identities and device number only.
    make(2);
    State before = state();
    MemoryStream plain(older(false, {}, {}));
    ASSERT_EQ(api->MAPI_loadIStream(&plain), KResult::Ok);
    EXPECT_EQ(prefs.getProperty(9).toString(), ids[0].toString()) << "port 0 output";
    EXPECT_EQ(prefs.getProperty(8).toString(), ids[1].toString()) << "port 0 input";
    EXPECT_EQ(prefs.getProperty(513).toString(), ids[2].toString()) << "port 1 output";
    EXPECT_EQ(prefs.getProperty(512).toString(), ids[3].toString()) << "port 1 input";
    EXPECT_EQ(prefs.getProperty(0).toInt(), 7);
    State after = state();
    EXPECT_EQ(after.voices, before.voices);
    EXPECT_EQ(after.multi, before.multi);

    // Flag 1: both images, made from a known state.
    make(11);
    const State images = state();
    CSynthMemory *root = m_service.root();
    QByteArray voiceImage(root->voiceLibrarySize(), '\0');
    QByteArray multiImage(root->multiLibrarySize(), '\0');
    api->MAPI_lock(true);
    root->multiMap()->CopyFromEditBuff(0, 0);
    ASSERT_TRUE(CLibraryFile(root->voiceMap(), QString()).LibrarySave(reinterpret_cast<uchar *>(voiceImage.data()), 0));
    ASSERT_TRUE(CLibraryFile(root->multiMap(), QString()).LibrarySave(reinterpret_cast<uchar *>(multiImage.data()), 0));
    api->MAPI_lock(false);

    // Cut inside the multi image: refused, and the port identities are
    // not taken either.
    make(12);
    prefs.remove(8);
    before = state();
    MemoryStream cut(older(true, voiceImage, multiImage).chopped(10));
    EXPECT_EQ(api->MAPI_loadIStream(&cut), KResult::Fail);
    EXPECT_TRUE(state() == before);
    EXPECT_FALSE(prefs.has(8));

    MemoryStream whole(older(true, voiceImage, multiImage));
    ASSERT_EQ(api->MAPI_loadIStream(&whole), KResult::Ok) << service->lastStreamError().toStdString();
    after = state();
    EXPECT_EQ(after.voices, images.voices);
    EXPECT_EQ(after.multi, images.multi);
    EXPECT_EQ(after.parts.count(1), 0) << "the older layout carries no part states";
}

TEST_F(SavedSession, WithoutPreferencesNothingIsWrittenOrRead)
{
    api->MAPI_associate(nullptr, nullptr, 0, nullptr);
    MemoryStream out;
    EXPECT_EQ(api->MAPI_saveIStream(&out), KResult::Unexpected);
    EXPECT_TRUE(out.data.isEmpty()) << "no tags before the check that failed";
    MemoryStream in(QByteArray("VKLS2000") + QByteArray(4, '\0'));
    EXPECT_EQ(api->MAPI_loadIStream(&in), KResult::Unexpected);
    EXPECT_EQ(in.position, 0);
}

} // namespace
