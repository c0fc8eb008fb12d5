// The multi document on the reference data: the voice library, the multi
// image and the mute and solo trailer, as a file and as a stream. Bytes are
// checked against the layout the format fixes (not against our reader), and
// every refused document leaves both maps and the part states as they were.
#include "LibraryFixture.h"

#include "files/CZKFToRXZKFConverter.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDataStream>
#include <QFileInfo>

using namespace LibraryFixture;

namespace {

// Sizes of the three parts of a saved document: the voice library, the multi image, and the whole
// document with its 78-byte trailer. 522,624 + 2,048 + 78 = 524,750, so the trailer starts at
// 524,672 and its flags start at 524,718.
constexpr int kVoiceSize = 522624;
constexpr int kMultiSize = 2048;
constexpr int kDocumentSize = 524750;

// Gives the library and converter calls, which take unsigned byte pointers, a writable view of the
// array's own storage. The array must stay alive and unresized while the pointer is used.
uchar *bytes(QByteArray &a)
{
    return reinterpret_cast<uchar *>(a.data());
}

// Part p's bank select MSB, LSB and program in the multi's stored voice.
QByteArray partVoice(CPrmCtrl &multi, int part)
{
    return voiceBytes(multi, 0, 0, address(0x37, part, 0), 3);
}

// Writes the three bytes that partVoice reads back, in the same order. It returns what
// setVoiceBytes reports, so callers can assert on it.
bool setPartVoice(CPrmCtrl &multi, int part, int msb, int lsb, int program)
{
    QByteArray v(3, '\0');
    v[0] = char(msb);
    v[1] = char(lsb);
    v[2] = char(program);
    return setVoiceBytes(multi, 0, 0, address(0x37, part, 0), v);
}

// Every one of the 16 parts is set, so a part named in neither list ends up neither muted nor
// soloed. Both setters get false as their third argument for each part.
void setParts(CPrmCtrl &multi, std::initializer_list<int> muted, std::initializer_list<int> soloed)
{
    for (int p = 0; p < 16; ++p) {
        multi.SetMuteStatus(p, std::find(muted.begin(), muted.end(), p) != muted.end(), false);
        multi.SetSoloStatus(p, std::find(soloed.begin(), soloed.end(), p) != soloed.end(), false);
    }
}

// The marker followed by the given flag characters. With 32 flags this is 46 + 32 = 78 bytes, the
// size TrailerVariants asserts.
QByteArray trailer(const char *flags)
{
    return QByteArray(CLibraryFile::kMuteSoloMarker) + QByteArray(flags);
}

// The 32 flag characters of the given parts, typed from the format: "M" at
// 2p for a muted part, "S" at 2p + 1 for a soloed one, "." elsewhere.
QByteArray flags(std::initializer_list<int> muted, std::initializer_list<int> soloed)
{
    // Worked example: flags({0, 15}, {2}) puts "M" at 0 and 30 and "S" at 5, with dots everywhere
    // else.
    QByteArray f(32, '.');
    for (int p : muted)
        f[2 * p] = 'M';
    for (int p : soloed)
        f[2 * p + 1] = 'S';
    return f;
}

// A saved document of the current memory.
QByteArray savedDocument(Maps &m, const QString &name = QStringLiteral("saved.zkf"))
{
    // Saves through the multi map to the fixture's path and reads the file back. A failed save
    // yields an empty array, which the callers' size asserts then catch.
    const QString path = file(name);
    CLibraryFile lib(&m.multi, path);
    if (!lib.LibrarySaveAs())
        return QByteArray();
    return readFile(path);
}

} // namespace

TEST(MultiDocument, FileHoldsLibraryMultiAndTrailerAtTheirOffsets)
{
    Maps m;
    ASSERT_TRUE(m.ok());
    // The voice map, the multi and the part states each get distinct content, so every offset
    // checked below comes from memory rather than from defaults.
    mark(m.voice, 1, 0, 5);
    mark(m.multi, 1);
    ASSERT_TRUE(setPartVoice(m.multi, 4, 63, 5, 12));
    setParts(m.multi, {0, 15}, {2});
    const QByteArray doc = savedDocument(m);
    ASSERT_EQ(doc.size(), kDocumentSize);
    // The voice library first, as the voice map writes it alone.
    CLibraryFile voice(&m.voice, QString());
    // A CLibraryFile over the voice map with no path saves into the caller's buffer at offset 0.
    // The document's first 522,624 bytes must equal this buffer.
    QByteArray library(kVoiceSize, '\0');
    ASSERT_TRUE(voice.LibrarySave(bytes(library), 0));
    EXPECT_EQ(doc.left(kVoiceSize), library);
    // The multi image, its header and part 5's record at 523,501 + 58 x 4.
    EXPECT_EQ(doc.mid(kVoiceSize, 24), "KV RX1_2 MULTI Ver 01.00");
    // Part index 4 is part 5, so its record sits 4 x 58 bytes past the first record. 3F 05 0C are
    // the 63, 5 and 12 set above.
    EXPECT_EQ(doc.mid(523501 + 58 * 4, 3), QByteArray::fromHex("3F050C"));
    // The trailer: parts 1 and 16 muted, part 3 soloed.
    EXPECT_EQ(doc.mid(524672, 46), "mutesolo:A7C5FEA3-5949-49e4-A822-822B7F0AC2BF|");
    EXPECT_EQ(doc.mid(524672 + 46, 2), "M.");
    EXPECT_EQ(doc.mid(524672 + 50, 2), ".S");
    EXPECT_EQ(doc.mid(524672 + 76, 2), "M.");
    EXPECT_EQ(doc.right(32), flags({0, 15}, {2}));
}

TEST(MultiDocument, LoadRestoresVoicesMultiAndPartsWithTheConvertersFixUps)
{
    Maps m;
    ASSERT_TRUE(m.ok());
    mark(m.voice, 2, 0, 5);
    mark(m.multi, 2);
    // Part 5 gets 63/5/12, which the load rewrites. Part 6 gets 63/8/12 and is expected to come
    // back unchanged.
    ASSERT_TRUE(setPartVoice(m.multi, 4, 63, 5, 12));
    ASSERT_TRUE(setPartVoice(m.multi, 5, 63, 8, 12));
    setParts(m.multi, {0, 15}, {2});
    const QString path = file(QStringLiteral("load.zkf"));
    ASSERT_TRUE(CLibraryFile(&m.multi, path).LibrarySaveAs());
    const QByteArray voices = hash(m.voice);

    // Memory is overwritten with other marks and part states, so every expected value after the
    // load can only have come from the file.
    mark(m.voice, 3, 0, 5);
    mark(m.multi, 3);
    setParts(m.multi, {4}, {5, 6});
    CLibraryFile lib(&m.multi, path);
    ASSERT_TRUE(lib.LibraryLoad()) << lib.lastError().text().toStdString();
    EXPECT_EQ(hash(m.voice), voices);
    EXPECT_EQ(partVoice(m.multi, 4), QByteArray::fromHex("3F0000")); // 63/5 became 63/0, program 0
    EXPECT_EQ(partVoice(m.multi, 5), QByteArray::fromHex("3F080C"));
    for (int p = 0; p < 16; ++p) {
        EXPECT_EQ(m.multi.IsMuteStatus(p), p == 0 || p == 15) << p;
        EXPECT_EQ(m.multi.IsSoloStatus(p), p == 2) << p;
    }
    // A document with a recognised trailer applies the part states and does not count as a
    // library-only load.
    EXPECT_TRUE(lib.IsMuteSoloApplied());
    EXPECT_FALSE(lib.IsLibraryLoad());
}

TEST(MultiDocument, OnlyAWholeSoundDocumentLoads)
{
    Maps m;
    ASSERT_TRUE(m.ok());
    mark(m.voice, 4, 0, 5);
    const QByteArray good = savedDocument(m);
    ASSERT_EQ(good.size(), kDocumentSize);
    // Cuts the good document to size bytes, or pads it with zeros past its end. For example,
    // sized(524751) is the whole document plus one zero byte.
    const auto sized = [&good](int size) {
        QByteArray b = good.left(size);
        b.append(QByteArray(qMax(0, size - int(good.size())), '\0'));
        return b;
    };
    // The sizes sit one byte either side of the library end (522,624) and of the whole document,
    // around 524,672 (library plus multi, no trailer bytes at all), and at +1 to +5 past it. The
    // rest are patched headers and an out-of-range voice offset. Every case must be refused.
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"522,623 bytes", sized(522623)},
        {"522,625 bytes", sized(522625)},
        {"524,671 bytes", sized(524671)},
        {"library and multi without trailer", sized(524672)},
        {"524,673 bytes", sized(524673)},
        {"524,675 bytes", sized(524675)},
        {"524,676 bytes", sized(524676)},
        {"524,677 bytes", sized(524677)},
        {"524,749 bytes", sized(524749)},
        {"524,751 bytes", sized(524751)},
        {"foreign voice library header", patched(good, 0, "X")},
        {"foreign catalogue", patched(good, 300, QByteArray(1, '\x55'))},
        {"foreign multi header", patched(good, kVoiceSize + 3, "X")},
        {"voice offset past the end", patched(good, 31520 + 8, QByteArray::fromHex("7FFFFFF0"))},
    };
    // This state differs from the one the good document was saved from, so any change a refused
    // load made would show in the hash.
    mark(m.voice, 5, 0, 5);
    mark(m.multi, 5);
    setParts(m.multi, {1, 3}, {7});
    const QByteArray before = hash(m);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = file(QStringLiteral("bad.zkf"));
        ASSERT_TRUE(writeFile(path, c.bytes));
        CLibraryFile lib(&m.multi, path);
        EXPECT_FALSE(lib.LibraryLoad());
        EXPECT_FALSE(lib.IsLibraryLoad());
        EXPECT_FALSE(lib.lastError().message.isEmpty());
        EXPECT_EQ(hash(m), before);
        // OpenLibraryFile, through an object with no path, must refuse the same bytes and leave
        // memory alone as well.
        CLibraryFile open(&m.multi, QString());
        EXPECT_FALSE(open.OpenLibraryFile(path));
        EXPECT_EQ(hash(m), before);
    }
    // The unpatched document still loads onto the same memory, so the refusals above come from the
    // bytes. The changed hash shows that this load replaced the state.
    const QString path = file(QStringLiteral("good.zkf"));
    ASSERT_TRUE(writeFile(path, good));
    EXPECT_TRUE(CLibraryFile(&m.multi, path).LibraryLoad());
    EXPECT_NE(hash(m), before);
}

// A voice library on its own is no cut document: its voices load, all of
// them, and the multi and the part states stay. The load answers false (no
// document) and tells through IsLibraryLoad(); opening for the user takes
// documents only.
TEST(MultiDocument, AVoiceLibraryAloneLoadsOnlyItsVoices)
{
    Maps m;
    ASSERT_TRUE(m.ok());
    mark(m.voice, 6, 0, 5);
    // The first 522,624 bytes of a saved document are the voice library on its own.
    const QByteArray library = savedDocument(m).left(kVoiceSize);
    ASSERT_EQ(library.size(), kVoiceSize);
    const QByteArray libraryVoices = hash(m.voice);
    QByteArray farOffset = library;
    // Only the four bytes at 31520 + 8 differ from the saved library. A refusal must report that
    // offset.
    farOffset.replace(31520 + 8, 4, QByteArray::fromHex("7FFFFFF0"));
    const struct {
        const char *what;
        QByteArray bytes;
        bool loads;
        qint64 offset; // of the reason, when refused
    } cases[] = {
        {"the voice library as saved", library, true, -1},
        {"an xjf library through the converter", SourceFiles::xjf(), true, -1},
        {"xjb", SourceFiles::xjb(), true, -1},
        {"xjd", SourceFiles::xjd(), true, -1},
        {"xjg", SourceFiles::xjg(), true, -1},
        {"xjb cut by a byte", SourceFiles::xjb().chopped(1), false, SourceFiles::kXjb.size - 1},
        {"voice offset past the end", farOffset, false, 31520 + 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = file(QStringLiteral("voices.xjf"));
        ASSERT_TRUE(writeFile(path, c.bytes));
        // Memory is re-marked inside the loop, so each case starts from the same state regardless
        // of what the previous case loaded.
        mark(m.voice, 7, 0, 5);
        mark(m.multi, 7);
        setParts(m.multi, {1, 3}, {7});
        const QByteArray voices = hash(m.voice);
        const QByteArray multi = hash(m.multi);

        CLibraryFile lib(&m.multi, path);
        // LibraryLoad answers false even when the voices loaded. c.loads alone decides the library
        // flag and whether the voice hash changes.
        EXPECT_FALSE(lib.LibraryLoad());
        EXPECT_EQ(lib.IsLibraryLoad(), c.loads);
        EXPECT_FALSE(lib.IsMuteSoloApplied());
        EXPECT_EQ(hash(m.multi), multi);
        EXPECT_EQ(hash(m.voice) != voices, c.loads);
        // Only the saved library must restore exactly the voices it was saved from. The converted
        // formats only need to change the map.
        if (c.bytes == library) {
            EXPECT_EQ(hash(m.voice), libraryVoices);
        }
        if (c.loads) {
            EXPECT_TRUE(lib.lastError().isEmpty()) << lib.lastError().text().toStdString();
        } else {
            EXPECT_EQ(lib.lastError().offset, c.offset) << lib.lastError().text().toStdString();
        }

        // OpenLibraryFile takes documents only, so it refuses even the loadable libraries and
        // changes nothing.
        const QByteArray before = hash(m);
        CLibraryFile open(&m.multi, QString());
        EXPECT_FALSE(open.OpenLibraryFile(path));
        EXPECT_FALSE(open.IsLibraryLoad());
        EXPECT_EQ(hash(m), before);
    }
}

// The two-step load of a document: ReadFile(buffer) reads it and changes
// nothing; LibraryLoad(image) then takes its voices, its multi and its part
// states together. A document without its trailer sets the library-load flag
// on this road as on the others.
TEST(MultiDocument, ReadFileThenLoadOfTheImageTakesTheWholeDocument)
{
    for (bool withTrailer : {true, false}) {
        SCOPED_TRACE(withTrailer ? "with its trailer" : "without a trailer");
        Maps m;
        ASSERT_TRUE(m.ok());
        mark(m.voice, 6, 0, 5);
        mark(m.multi, 6);
        setParts(m.multi, {3}, {});
        QByteArray doc = savedDocument(m);
        ASSERT_EQ(doc.size(), kDocumentSize);
        if (!withTrailer)
            doc[524672] = 'x'; // the marker no longer reads as one
        const QString path = file(QStringLiteral("twostep.zkf"));
        ASSERT_TRUE(writeFile(path, doc));
        // The voices the document was saved with; the image load must restore them.
        const QByteArray saved = hash(m.voice);

        mark(m.voice, 7, 0, 5);
        mark(m.multi, 7);
        setParts(m.multi, {}, {9});
        const QByteArray before = hash(m);
        CLibraryFile lib(&m.multi, path);
        // The buffer holds exactly one multi image. ReadFile fills it from the document, and the
        // header check below confirms what it read.
        QByteArray image(kMultiSize, '\0');
        ASSERT_TRUE(lib.ReadFile(bytes(image), ulong(image.size()))) << lib.lastError().text().toStdString();
        EXPECT_EQ(hash(m), before) << "reading changes nothing";
        EXPECT_EQ(image.left(24), "KV RX1_2 MULTI Ver 01.00");
        ASSERT_TRUE(lib.LibraryLoad(bytes(image))) << lib.lastError().text().toStdString();
        EXPECT_EQ(hash(m.voice), saved) << "the document's voices are loaded with its multi";
        // With the trailer, part index 3 comes back muted. Without it, the mute is cleared as
        // well. In both cases the solo set on part 9 before the load is gone.
        EXPECT_EQ(m.multi.IsMuteStatus(3), withTrailer);
        EXPECT_FALSE(m.multi.IsSoloStatus(9));
        EXPECT_EQ(lib.IsMuteSoloApplied(), withTrailer);
        EXPECT_EQ(lib.IsLibraryLoad(), !withTrailer);
    }
}

TEST(MultiDocument, TrailerVariants)
{
    Maps m;
    ASSERT_TRUE(m.ok());
    // All parts are clear before saving, so the saved trailer is all dots and the cases bring
    // their own.
    setParts(m.multi, {}, {});
    const QByteArray good = savedDocument(m);
    ASSERT_EQ(good.size(), kDocumentSize);
    // Upper-case "M" at flag 0 and "S" at flag 3 (2 x 1 + 1) mute part 0 and solo part 1. Lower
    // case and other characters still count as a trailer but set nothing. A marker one character
    // off is not recognised.
    const struct {
        const char *what;
        QByteArray trailer;
        bool applied;
        bool muted0, soloed1;
    } cases[] = {
        {"upper case", trailer("M..S............................"), true, true, true},
        {"lower case", trailer("m..s............................"), true, false, false},
        {"other characters", trailer("XYZW............................"), true, false, false},
        {"marker differs in one character",
         QByteArray("mutesolo:A7C5FEA3-5949-49e4-A822-822B7F0AC2BE|M..S............................"), false,
         false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // 46 marker bytes plus 32 flags, so each case keeps the document at its full 524,750
        // bytes.
        ASSERT_EQ(c.trailer.size(), 78);
        const QString path = file(QStringLiteral("trailer.zkf"));
        ASSERT_TRUE(writeFile(path, good.left(524672) + c.trailer));
        // Parts 0 to 2 are muted and soloed before each load. A part the load cleared then differs
        // from one it left alone, and every part the trailer does not set is expected clear in all
        // four cases.
        setParts(m.multi, {0, 1, 2}, {0, 1, 2});
        CLibraryFile lib(&m.multi, path);
        ASSERT_TRUE(lib.LibraryLoad()) << lib.lastError().text().toStdString();
        EXPECT_EQ(lib.IsMuteSoloApplied(), c.applied);
        EXPECT_EQ(lib.IsLibraryLoad(), !c.applied);
        EXPECT_EQ(m.multi.IsMuteStatus(0), c.muted0);
        EXPECT_EQ(m.multi.IsSoloStatus(1), c.soloed1);
        for (int p = 2; p < 16; ++p) {
            EXPECT_FALSE(m.multi.IsMuteStatus(p)) << p;
            EXPECT_FALSE(m.multi.IsSoloStatus(p)) << p;
        }
        // Opening for the user asks for the trailer.
        setParts(m.multi, {2}, {});
        const QByteArray before = hash(m);
        CLibraryFile open(&m.multi, QString());
        // Opening succeeds only when the marker is recognised. When it is refused, memory stays as
        // it was.
        EXPECT_EQ(open.OpenLibraryFile(path), c.applied);
        if (!c.applied) {
            EXPECT_EQ(hash(m), before);
        }
    }
}

TEST(MultiDocument, TrailerFunctions)
{
    Maps m;
    ASSERT_TRUE(m.ok());
    setParts(m.multi, {0, 15}, {2});
    CLibraryFile lib(&m.multi, QString());
    // GetMuteSoloStatus builds the 78-character trailer from the current part states.
    const std::string t = lib.GetMuteSoloStatus();
    EXPECT_EQ(QByteArray::fromStdString(t), QByteArray(CLibraryFile::kMuteSoloMarker) + flags({0, 15}, {2}));
    // Extraction returns the trailer only when given all 78 bytes. With 77 it returns an empty
    // string.
    EXPECT_EQ(CLibraryFile::ExtractMuteSoloStatus(t.data(), 78), t);
    EXPECT_EQ(CLibraryFile::ExtractMuteSoloStatus(t.data(), 77), std::string());
    // 46 + 31 = 77 characters, one flag short.
    std::string shortOne = t.substr(0, 46 + 31);
    lib.SetMuteSoloStatus(shortOne); // fewer than 32 flags: nothing
    EXPECT_TRUE(m.multi.IsMuteStatus(0));
    EXPECT_FALSE(lib.IsMuteSoloApplied());
    lib.ClearMuteSoloStatus();
    for (int p = 0; p < 16; ++p)
        EXPECT_FALSE(m.multi.IsMuteStatus(p) || m.multi.IsSoloStatus(p)) << p;
    // With no multi map, every flag reads as a dot.
    CLibraryFile none(nullptr, QString());
    EXPECT_EQ(QByteArray::fromStdString(none.GetMuteSoloStatus()), trailer("................................"));
}

// ---------------------------------------------------------------------------
// Stream form
// ---------------------------------------------------------------------------

namespace {

// Writes the voice, multi and trailer blocks through SaveDocumentStream, each as a 32-bit length
// then its bytes. after is appended raw with no length, so a test can check that the loader stops
// at the document's end. An empty result means the save failed.
QByteArray documentStream(Maps &m, const QByteArray &after)
{
    QByteArray s;
    QDataStream out(&s, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_3_3);
    CLibraryFile lib(&m.multi, QStringLiteral("saveViaStream"));
    if (!lib.SaveDocumentStream(out))
        return QByteArray();
    out.writeRawData(after.constData(), int(after.size()));
    return s;
}

} // namespace

TEST(MultiDocumentStream, ThreeBlocksRoundTripAndLeaveWhatFollows)
{
    Maps m;
    ASSERT_TRUE(m.ok());
    mark(m.voice, 6, 0, 5);
    mark(m.multi, 6);
    setParts(m.multi, {3}, {9});
    const QByteArray saved = hash(m);
    const QByteArray s = documentStream(m, "UIPREFS");
    // 4 + 522,624, then 4 + 2,048, then 4 + 78.
    ASSERT_EQ(s.size(), 4 + kVoiceSize + 4 + kMultiSize + 4 + 78 + 7);
    // QDataStream writes integers big-endian. 0x0007F980 = 522,624, 0x800 = 2,048 and 0x4E = 78,
    // the three block lengths.
    EXPECT_EQ(s.left(4), QByteArray::fromHex("0007F980"));
    EXPECT_EQ(s.mid(4 + kVoiceSize, 4), QByteArray::fromHex("00000800"));
    EXPECT_EQ(s.mid(4 + kVoiceSize + 4 + kMultiSize, 4), QByteArray::fromHex("0000004E"));
    EXPECT_EQ(s.mid(4 + kVoiceSize + 4 + kMultiSize + 4, 46), CLibraryFile::kMuteSoloMarker);

    mark(m.voice, 7, 0, 5);
    mark(m.multi, 7);
    setParts(m.multi, {}, {});
    QDataStream in(s);
    in.setVersion(QDataStream::Qt_3_3);
    CLibraryFile lib(&m.multi, QStringLiteral("loadViaStream"));
    ASSERT_TRUE(lib.LoadDocumentStream(in)) << lib.lastError().text().toStdString();
    EXPECT_EQ(hash(m), saved);
    EXPECT_TRUE(lib.IsMuteSoloApplied());
    // The seven raw bytes after the document must still be there for the next reader.
    QByteArray rest(7, '\0');
    EXPECT_EQ(in.readRawData(rest.data(), 7), 7);
    EXPECT_EQ(rest, "UIPREFS");
}

TEST(MultiDocumentStream, WithoutATrailerBlockThePartsAreClearedAndTheNextBytesStay)
{
    Maps m;
    ASSERT_TRUE(m.ok());
    mark(m.multi, 8);
    QByteArray s = documentStream(m, QByteArray());
    // Drops the trailer block (4-byte length + 78 bytes) and appends a block whose length word
    // reads 5, in its place.
    s.chop(4 + 78);
    s += QByteArray::fromHex("0000000500") + "MORE!";
    setParts(m.multi, {1}, {1});
    QDataStream in(s);
    in.setVersion(QDataStream::Qt_3_3);
    CLibraryFile lib(&m.multi, QStringLiteral("loadViaStream"));
    ASSERT_TRUE(lib.LoadDocumentStream(in)) << lib.lastError().text().toStdString();
    EXPECT_FALSE(lib.IsMuteSoloApplied());
    EXPECT_FALSE(m.multi.IsMuteStatus(1));
    EXPECT_FALSE(m.multi.IsSoloStatus(1));
    // Reading the next 32-bit value gives 5. This shows the loader left the following block's
    // length word in the stream.
    quint32 next = 0;
    in >> next;
    EXPECT_EQ(next, 5u);
}

TEST(MultiDocumentStream, AFaultAnywhereChangesNothing)
{
    Maps m;
    ASSERT_TRUE(m.ok());
    mark(m.voice, 9, 0, 5);
    const QByteArray good = documentStream(m, QByteArray());
    ASSERT_FALSE(good.isEmpty());
    // The voice block takes 4 + 522,624 bytes, so the multi's length word starts at multiLength
    // and its header 4 bytes later.
    const int multiLength = 4 + kVoiceSize;
    const struct {
        const char *what;
        QByteArray stream;
    } cases[] = {
        {"multi block one byte short", patched(good, multiLength, QByteArray::fromHex("000007FF"))},
        {"multi block one byte long", patched(good, multiLength, QByteArray::fromHex("00000801"))},
        {"multi with a foreign header", patched(good, multiLength + 4, "X")},
        {"voice block one byte short", patched(good, 0, QByteArray::fromHex("0007F97F"))},
        {"cut inside the multi", good.left(multiLength + 100)},
        {"cut inside the trailer", good.left(good.size() - 10)},
    };
    // This state differs from the saved one, so a partial load by any case would change the hash.
    mark(m.voice, 10, 0, 5);
    mark(m.multi, 10);
    setParts(m.multi, {5}, {6});
    const QByteArray before = hash(m);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDataStream in(c.stream);
        in.setVersion(QDataStream::Qt_3_3);
        CLibraryFile lib(&m.multi, QStringLiteral("loadViaStream"));
        EXPECT_FALSE(lib.LoadDocumentStream(in));
        EXPECT_FALSE(lib.lastError().message.isEmpty());
        EXPECT_EQ(hash(m), before);
    }
}
