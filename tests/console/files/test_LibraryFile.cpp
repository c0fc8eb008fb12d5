// Voice libraries on the reference data: the chunk container of the voice
// map and the flat image of a map without one. Round trips through files and
// streams, where the reference voice map's voices land in the image, loads
// through the converters, the import, the companion file, and the files and
// blocks that are refused with the memory left as it was.
#include "LibraryFixture.h"

#include "files/CLibFileDRVX.h"
#include "files/CXJFToRXXJFConverter.h"
#include "files/XjfLayout.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDataStream>
#include <QFileInfo>

using namespace LibraryFixture;
using namespace XjfLayout;

namespace {

// Gives the uchar pointer the library calls take. It points into a's own storage, so it is valid
// only while a is not resized or reassigned.
uchar *bytes(QByteArray &a)
{
    return reinterpret_cast<uchar *>(a.data());
}

// Reads four bytes at `at` as one big-endian unsigned value. Each byte goes through quint8 first
// so bytes of 0x80 and above do not sign-extend. For example, 00 00 01 00 gives 256.
quint32 be32(const QByteArray &b, int at)
{
    return (quint32(quint8(b.at(at))) << 24) | (quint32(quint8(b.at(at + 1))) << 16)
        | (quint32(quint8(b.at(at + 2))) << 8) | quint32(quint8(b.at(at + 3)));
}

// Reads the voice map's template from the reference data folder. The refusal test scans its chunk
// index to find where the normal voice data begins.
QByteArray templateImage()
{
    return readFile(folders().data.path() + QStringLiteral("/VOZIVUDI/RX1_2/RX1_2(Voice)/RX1_2VOICE.xjt"));
}

// The image the voice map's library makes of the current voice memory.
QByteArray saved(CPrmCtrl &voice)
{
    // With an empty path the library only sizes and fills a buffer in memory; it writes no file.
    CLibraryFile lib(&voice, QString());
    QByteArray image(lib.GetFileSize(), '\0');
    // A GetFileSize of 0, as when the template is missing, gives an empty buffer and an empty
    // result. Callers then fail on the size check instead of saving into nothing.
    if (image.isEmpty() || !lib.LibrarySave(bytes(image), 0))
        return QByteArray();
    return image;
}

// Pairs a voice kind with the bank inside that kind. The test's kinds table is indexed by the
// kind's value, so Normal, Drum and Plugin must stay within 0 to 2.
struct KindAt {
    VoiceKind kind;
    int bank;
};
// Library categories 0-5: normal banks 0 and 1, drums, plug-in banks 0-2.
const KindAt kCategories[6] = {{Normal, 0}, {Normal, 1}, {Drum, 0}, {Plugin, 0}, {Plugin, 1}, {Plugin, 2}};

} // namespace

TEST(VoiceLibrary, ReferenceVoicesLandWhereTheConvertersKeepThem)
{
    Maps m;
    ASSERT_TRUE(m.ok());
    // Per kind: the address of the reverb type, of the last control slot's
    // destination and of the record's last block byte, and their record
    // positions.
    const struct {
        QByteArray reverb, control, last;
        int reverbAt, controlAt, lastAt;
    } kinds[3] = {
        {address(0x41, 1, 21), address(0x41, 2, 189 - 114), address(0x45, 3, 158 - 80), 82 + 21, 82 + 189, 947},
        {address(0x49, 0, 12), address(0x49, 1, 180 - 93), address(0x4A, 72, 49), 82 + 12, 82 + 180, 3914},
        {address(0x51, 0, 13), address(0x51, 1, 161 - 83), address(0x52, 0, 102), 82 + 13, 82 + 161, 348},
    };
    // Writes three tags into each voice of every library category, then checks that each one lands
    // at its record position in the saved image.
    for (int c = 0; c < 6; ++c) {
        const auto &k = kinds[kCategories[c].kind];
        for (int v = 0; v < m.voice.GetLibCateInfo(c).voiceNum; ++v) {
            // The tag is unique per category and per voice modulo 16. For example, category 5,
            // voice 17 gives 80 + 1 = 81.
            const char tag = char(c * 16 + (v & 15));
            ASSERT_TRUE(setVoiceBytes(m.voice, c, v, k.reverb, QByteArray(1, tag))) << c;
            ASSERT_TRUE(setVoiceBytes(m.voice, c, v, k.control, QByteArray(1, char(v & 0x3F)))) << c;
            ASSERT_TRUE(setVoiceBytes(m.voice, c, v, k.last, QByteArray(1, char(v ^ c)))) << c;
            // The name, for example "N5-17", must come back in the image padded with spaces to 10
            // bytes.
            m.voice.SetVoiceName(short(c), short(v), QStringLiteral("N%1-%2").arg(c).arg(v));
        }
    }
    const QByteArray image = saved(m.voice);
    ASSERT_EQ(image.size(), kImageSize);
    EXPECT_EQ(image.left(kHeaderSize), SourceFiles::xjfHeader());
    for (int c = 0; c < 6; ++c) {
        const KindAt at = kCategories[c];
        const auto &k = kinds[at.kind];
        for (int v = 0; v < m.voice.GetLibCateInfo(c).voiceNum; ++v) {
            SCOPED_TRACE(QStringLiteral("category %1 voice %2").arg(c).arg(v).toStdString());
            // Each tag is looked for at the record start plus the position from the kinds table.
            // For example, the normal kind's control slot is written at block offset 189 - 114 and
            // read at record byte 82 + 189.
            const int record = voiceRecord(at.kind, at.bank, v);
            const QByteArray name = QStringLiteral("N%1-%2").arg(c).arg(v).toLatin1().leftJustified(10, ' ');
            EXPECT_EQ(image.mid(record, 10), name);
            // The name table entry is 16 bytes: the same 10-byte padded name, then six zero bytes.
            EXPECT_EQ(image.mid(nameEntry(at.kind, at.bank, v), 16), name + QByteArray(6, '\0'));
            EXPECT_EQ(image.at(record + k.reverbAt), char(c * 16 + (v & 15)));
            EXPECT_EQ(image.at(record + k.controlAt), char(v & 0x3F));
            EXPECT_EQ(image.at(record + k.lastAt), char(v ^ c));
        }
    }
}

TEST(VoiceLibrary, FileAndStreamRoundTripsAreExact)
{
    Maps m;
    ASSERT_TRUE(m.ok());
    mark(m.voice, 1, 0, 5);
    const QByteArray library = hash(m.voice);
    const QString path = file(QStringLiteral("roundtrip.xjf"));
    {
        CLibraryFile lib(&m.voice, path);
        // The voice map saves in the chunk container format, unlike the flat image tested at the
        // end.
        ASSERT_TRUE(lib.IsDRVXFormat());
        ASSERT_TRUE(lib.LibrarySaveAs()) << lib.lastError().text().toStdString();
    }
    EXPECT_EQ(QFileInfo(path).size(), kImageSize);

    // The stream is written with the Qt_3_3 data stream version; the refusal test and the loader
    // use the same version.
    QByteArray stream;
    {
        QDataStream out(&stream, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_3_3);
        CLibraryFile lib(&m.voice, QStringLiteral("stream"));
        ASSERT_TRUE(lib.LibrarySave(&out));
    }
    // One block: a 32-bit big-endian length, then the image.
    ASSERT_EQ(stream.size(), 4 + kImageSize);
    EXPECT_EQ(be32(stream, 0), quint32(kImageSize));
    // The stream block's payload must equal the saved file byte for byte.
    EXPECT_EQ(stream.mid(4), readFile(path));

    // Changing the memory first means only a real load can bring the hash back to the saved
    // library.
    mark(m.voice, 2, 0, 5);
    const QByteArray presets = hash(m.voice);
    ASSERT_NE(presets, library);
    {
        CLibraryFile lib(&m.voice, path);
        ASSERT_TRUE(lib.LibraryLoad()) << lib.lastError().text().toStdString();
        // A file in the current format loads without a converter.
        EXPECT_FALSE(lib.IsConvertModule());
    }
    EXPECT_EQ(hash(m.voice), library);

    mark(m.voice, 3, 0, 5);
    {
        QDataStream in(stream);
        in.setVersion(QDataStream::Qt_3_3);
        CLibraryFile lib(&m.voice, QStringLiteral("stream"));
        // Loading from a stream takes two calls: the first reads the block into copy, the second
        // loads memory from that buffer. The memory is checked only after both.
        QByteArray copy(lib.GetFileSize(), '\0');
        ASSERT_TRUE(lib.LibraryLoad(&in, bytes(copy)));
        // The stream must be at its end, so exactly one block was consumed.
        EXPECT_TRUE(in.atEnd());
        ASSERT_TRUE(lib.LibraryLoad(bytes(copy)));
    }
    EXPECT_EQ(hash(m.voice), library);
}

TEST(VoiceLibrary, LoadKeepsTheCategoriesOutsideTheLibrary)
{
    Maps m;
    ASSERT_TRUE(m.ok());
    const QString path = file(QStringLiteral("categories.xjf"));
    CLibraryFile(&m.voice, path).LibrarySaveAs();
    mark(m.voice, 4); // every category, presets too
    QByteArray presetsBefore;
    // Takes 948 bytes of voice 7 from categories 6 to 10, outside the six library categories, as a
    // sample that the load must leave alone.
    for (int c = 6; c < 11; ++c)
        presetsBefore += QByteArray(reinterpret_cast<const char *>(m.voice.GetVoiceMem(short(c), 7, nullptr)), 948);
    CLibraryFile lib(&m.voice, path);
    ASSERT_TRUE(lib.LibraryLoad());
    QByteArray presetsAfter;
    for (int c = 6; c < 11; ++c)
        presetsAfter += QByteArray(reinterpret_cast<const char *>(m.voice.GetVoiceMem(short(c), 7, nullptr)), 948);
    EXPECT_EQ(presetsAfter, presetsBefore);
}

TEST(VoiceLibrary, OlderFilesLoadThroughTheConverters)
{
    Maps m;
    ASSERT_TRUE(m.ok());
    // An xjb library whose first normal voice has reverb 0x140 with old
    // parameters 1-10: on load they land on the voice map's named
    // parameters of the current layout.
    QByteArray xjb = SourceFiles::xjb();
    // The reverb type is stored big-endian at 19 and 20 (0x0140). The ten old parameters follow as
    // two-byte values 1 to 10, starting at 21.
    const int second = SourceFiles::kXjb.normalStart + 66;
    xjb[second + 19] = 0x01;
    xjb[second + 20] = 0x40;
    for (int i = 0; i < 10; ++i) {
        xjb[second + 21 + 2 * i] = 0;
        xjb[second + 22 + 2 * i] = char(i + 1);
    }
    const QString path = file(QStringLiteral("older.xjb"));
    ASSERT_TRUE(writeFile(path, xjb));
    mark(m.voice, 5, 0, 5);
    int size = 0;
    // Snapshots a voice of normal bank 1 and one of the drums, which the xjb load must not touch.
    // The drum size comes back through the size argument.
    const QByteArray bank1 = QByteArray(reinterpret_cast<const char *>(m.voice.GetVoiceMem(1, 17, &size)), 948);
    const QByteArray drum20 = QByteArray(reinterpret_cast<const char *>(m.voice.GetVoiceMem(2, 20, &size)), size);

    CLibraryFile lib(&m.voice, path);
    ASSERT_TRUE(lib.LibraryLoad()) << lib.lastError().text().toStdString();
    EXPECT_TRUE(lib.IsConvertModule());
    // The converter used must be the very module that create() returns.
    EXPECT_EQ(lib.GetConvertModule(), CXJFToRXXJFConverter::create());
    EXPECT_EQ(voiceBytes(m.voice, 0, 0, address(0x41, 1, 21), 2), QByteArray::fromHex("0140"));
    // Old P9 moved to the eleventh parameter, then the row's defaults.
    const char expected[] = {0, 9, 0, 0, 0, 10, 0, 4, 0, 64, 0, 7, 0, 64, 0, 0};
    // The 16 bytes start at the ninth two-byte parameter: 21 is the type, 2 skips the type, and 2
    // * 8 skips parameters 1 to 8. So they cover parameters 9 to 16.
    EXPECT_EQ(voiceBytes(m.voice, 0, 0, address(0x41, 1, 21 + 2 + 2 * 8), 16), QByteArray(expected, 16));
    // Banks the xjb format lacks keep their voices.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(m.voice.GetVoiceMem(1, 17, &size)), 948), bank1);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(m.voice.GetVoiceMem(2, 20, &size)), size), drum20);
}

TEST(VoiceLibrary, BadFilesAreRefusedWithTheirReasonAndChangeNothing)
{
    Maps m;
    ASSERT_TRUE(m.ok());
    mark(m.voice, 6, 0, 5);
    const QByteArray good = saved(m.voice);
    ASSERT_EQ(good.size(), kImageSize);
    // The first index record of the normal voice data chunk (NDAT).
    const QByteArray tpl = templateImage();
    int ndat = -1;
    // Each index entry is 8 bytes: a four-letter tag, then a big-endian offset. The chunk's data
    // starts 32 bytes after that offset, and the last NDAT match wins.
    for (int p = 128; p < 576; p += 8)
        if (tpl.mid(p, 4) == "NDAT")
            ndat = int(be32(tpl, p + 4)) + 32;
    ASSERT_GT(ndat, 0);
    // The four bytes here are patched as the first voice's offset, so each refusal is expected to
    // point at them.
    const int index = ndat + 8;
    // A normal voice (948 bytes) starting 947 bytes before the end.
    const quint32 pastEnd32 = quint32(kImageSize - 947 - ndat + 32);
    // Formats the value as eight hex digits, giving its four big-endian bytes.
    const QByteArray pastEnd = QByteArray::fromHex(QByteArray::number(pastEnd32, 16).rightJustified(8, '0'));
    const struct {
        const char *what;
        QByteArray bytes;
        qint64 offset; // where the reason points, -1: none
    } cases[] = {
        {"empty", QByteArray(), -1},
        {"one byte", QByteArray(1, 'x'), -1},
        {"one byte short", good.left(kImageSize - 1), 0},
        {"one byte long", good + 'x', 0},
        {"foreign header", patched(good, 3, "9"), 0},
        {"voice offset past the end", patched(good, index, QByteArray::fromHex("7FFFFFF0")), index},
        {"voice offset of 4 GB", patched(good, index, QByteArray::fromHex("FFFFFFFF")), index},
        {"voice ending one byte past the end", patched(good, index, pastEnd), index},
        {"xjb one byte short", SourceFiles::xjb().left(SourceFiles::kXjb.size - 1), 0},
        {"xjd with a wrong header end", SourceFiles::xjd().replace(15, 1, " "), 0},
    };
    // Each refused file must leave the whole fixture's memory with this hash.
    const QByteArray before = hash(m);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same file, so no earlier case's content survives.
        const QString path = file(QStringLiteral("bad.xjf"));
        ASSERT_TRUE(writeFile(path, c.bytes));
        CLibraryFile lib(&m.voice, path);
        EXPECT_FALSE(lib.LibraryLoad());
        EXPECT_FALSE(lib.lastError().message.isEmpty());
        EXPECT_EQ(lib.lastError().file, path);
        // Cases with -1 only need some reason; an offset of 0 points at the start of the file.
        if (c.offset >= 0) {
            EXPECT_EQ(lib.lastError().offset, c.offset) << lib.lastError().text().toStdString();
        }
        EXPECT_EQ(hash(m), before);
    }
    // A path that does not exist, and then a folder, must be refused the same way.
    CLibraryFile missing(&m.voice, file(QStringLiteral("no such file.xjf")));
    EXPECT_FALSE(missing.LibraryLoad());
    EXPECT_FALSE(missing.lastError().message.isEmpty());
    CLibraryFile folder(&m.voice, folders().files.path());
    EXPECT_FALSE(folder.LibraryLoad());
    EXPECT_EQ(hash(m), before);
}

TEST(VoiceLibraryStream, BlocksOfAnyOtherLengthAreRefused)
{
    Maps m;
    ASSERT_TRUE(m.ok());
    const QByteArray good = saved(m.voice);
    // Writes a big-endian 32-bit length and then raw bytes. The two can disagree, which is how the
    // bad blocks below are built.
    const auto block = [](quint32 length, const QByteArray &data) {
        QByteArray s;
        QDataStream out(&s, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_3_3);
        out << length;
        out.writeRawData(data.constData(), int(data.size()));
        return s;
    };
    QByteArray nullArray;
    {
        QDataStream out(&nullArray, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_3_3);
        out << QByteArray(); // a null array: FF FF FF FF
    }
    ASSERT_EQ(nullArray, QByteArray(4, char(0xFF)));
    const struct {
        const char *what;
        QByteArray stream;
    } cases[] = {
        {"one byte short", block(kImageSize - 1, good.left(kImageSize - 1))},
        {"one byte long", block(kImageSize + 1, good + 'x')},
        {"empty", block(0, QByteArray())},
        {"null", nullArray},
        {"cut off", block(kImageSize, good.left(1000))},
        {"no length", QByteArray(2, '\0')},
        {"foreign header", block(kImageSize, QByteArray("X") + good.mid(1))},
    };
    // The memory is changed before the cases, so a partial load would show in the hash.
    mark(m.voice, 7, 0, 5);
    const QByteArray before = hash(m);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDataStream in(c.stream);
        in.setVersion(QDataStream::Qt_3_3);
        CLibraryFile lib(&m.voice, QStringLiteral("stream"));
        // The buffer has the size of a good image; a refused block must leave the memory hash
        // unchanged.
        QByteArray copy(lib.GetFileSize(), '\0');
        EXPECT_FALSE(lib.LibraryLoad(&in, bytes(copy)));
        EXPECT_FALSE(lib.lastError().message.isEmpty());
        EXPECT_EQ(hash(m), before);
    }
}

TEST(VoiceImport, OlderLibrariesOpenThroughAConverterAndCopyVoiceByVoice)
{
    Maps m;
    ASSERT_TRUE(m.ok());
    QByteArray xjd = SourceFiles::xjd();
    // Normal voice 5 of the second bank is called "Imported".
    xjd.replace(SourceFiles::kXjd.normalStart + SourceFiles::kXjd.normalRecord * (128 + 5), 10, "Imported  ");
    const QString path = file(QStringLiteral("import.xjd"));
    ASSERT_TRUE(writeFile(path, xjd));
    const QByteArray before = hash(m);

    CLibraryFile lib(&m.voice, path);
    ASSERT_TRUE(lib.OpenLibraryFile2()) << lib.lastError().text().toStdString();
    EXPECT_EQ(hash(m), before); // opening changes nothing
    EXPECT_TRUE(lib.IsConvertModule());
    // The converter named for every voice library is the RX step: its bank
    // sizes, not the xjd format's.
    EXPECT_EQ(lib.GetConvertModule(), CXJFToRXXJFConverter::create());
    // The converter's bank sizes for the six library categories, in the same order as kCategories.
    const int sizes[6] = {128, 128, 32, 64, 64, 64};
    for (int bank = 0; bank < 6; ++bank)
        EXPECT_EQ(lib.GetConvertDirectorySize(short(bank)), sizes[bank]) << bank;
    EXPECT_EQ(lib.GetDirectorySize(1), 128);
    EXPECT_EQ(lib.GetDirectryName(1, 5), QStringLiteral("Imported"));

    // Into normal bank 0, voice 9 (the reference banks allow a name twice).
    m.voice.SetVoiceName(0, 3, QStringLiteral("Imported"));
    ASSERT_TRUE(lib.CopyVoiceDataToLibrary(1, 5, 0, 9, true));
    EXPECT_EQ(m.voice.GetVoiceName(0, 9), QStringLiteral("Imported"));
    int layout = -1;
    // Returns the opened file's record for bank 1, voice 5 and its layout index. Layout 0 is the
    // one compared below.
    const uchar *record = lib.GetVoiceAddress(1, 5, layout);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(layout, 0);
    // 34 bytes from the reverb type must match the imported record at 82 + 21, the same position
    // the kinds table gives the normal kind.
    EXPECT_EQ(voiceBytes(m.voice, 0, 9, address(0x41, 1, 21), 34),
              QByteArray(reinterpret_cast<const char *>(record) + 82 + 21, 34));
    // A file no converter knows opens nothing.
    const QString text = file(QStringLiteral("notes.xjb"));
    ASSERT_TRUE(writeFile(text, "not a library"));
    CLibraryFile none(&m.voice, text);
    EXPECT_FALSE(none.OpenLibraryFile2());
    EXPECT_FALSE(none.IsVoiceData());
}

TEST(VoiceLibrary, CompanionFileGoesBesideTheSavedFileButNeverOverALibrary)
{
    Maps m;
    ASSERT_TRUE(m.ok());
    const QByteArray companion =
        readFile(folders().data.path() + QStringLiteral("/VOZIVUDI/RX1_2/RX1_2(Voice)/RX1_2VOICE.xji"));
    ASSERT_FALSE(companion.isEmpty());
    QDir(folders().files.path()).mkpath(QStringLiteral("dup"));
    const QString dir = folders().files.path() + QStringLiteral("/dup/");

    CLibraryFile lib(&m.voice, QString());
    // The companion takes the saved name up to its first dot, so "song.take.xjf" puts "song.xji"
    // beside it.
    ASSERT_TRUE(lib.LibrarySave(dir + QStringLiteral("song.take.xjf")));
    EXPECT_EQ(readFile(dir + QStringLiteral("song.xji")), companion);
    EXPECT_TRUE(lib.duplicateError().isEmpty());

    // Saving under the companion's own name: the companion would replace
    // the library just saved.
    ASSERT_TRUE(lib.LibrarySave(dir + QStringLiteral("other.xji")));
    EXPECT_EQ(QFileInfo(dir + QStringLiteral("other.xji")).size(), kImageSize);
    EXPECT_FALSE(lib.duplicateError().isEmpty());

    // A failed save writes no companion.
    QFile::remove(dir + QStringLiteral("song.xji"));
    // The folder "missing" does not exist, so the save fails and no companion may appear there.
    EXPECT_FALSE(lib.LibrarySave(dir + QStringLiteral("missing/song.xjf")));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("missing/song.xji")));
}

TEST(VoiceLibrary, AFailedSaveKeepsTheOldFile)
{
    Maps m;
    ASSERT_TRUE(m.ok());
    // A name so long that the save's temporary file (the name and a
    // suffix) cannot be made beside it, even for root.
    const QString path = file(QString(250, QLatin1Char('k')));
    // The old contents must survive the failed save unchanged.
    ASSERT_TRUE(writeFile(path, "the old file"));
    CLibraryFile lib(&m.voice, path);
    EXPECT_FALSE(lib.LibrarySaveAs());
    EXPECT_EQ(lib.lastError().file, path);
    EXPECT_FALSE(lib.lastError().message.isEmpty());
    EXPECT_EQ(readFile(path), "the old file");
}

TEST(VoiceLibrary, TemplateAndCompanionMustBePlainFileNames)
{
    const struct {
        const char *from, *to;
    } cases[] = {
        {"DataFile=RX1_2VOICE.xjt", "DataFile=../RX1_2(Voice)/RX1_2VOICE.xjt"},
        {"DataFile=RX1_2VOICE.xjt", "DataFile=/tmp/RX1_2VOICE.xjt"},
        {"DuplicateFile=RX1_2VOICE.xji", "DuplicateFile=sub/RX1_2VOICE.xji"},
        {"DuplicateFile=RX1_2VOICE.xji", "DuplicateFile=..xji"},
    };
    // Each case rewrites one entry of a copied definition file to hold a folder part or "..". The
    // library must refuse it before reading or writing anything.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.to);
        QTemporaryDir dir;
        ASSERT_TRUE(ReferenceData::copyTo(dir.path()));
        const QString def = dir.path() + QStringLiteral("/VOZIVUDI/RX1_2/RX1_2(Voice)/VERX1_2.tpm");
        QByteArray text = readFile(def);
        ASSERT_TRUE(text.contains(c.from));
        ASSERT_TRUE(writeFile(def, text.replace(c.from, c.to)));
        // The module folder points at the copy only while building, and is restored at once so
        // later tests use the reference data.
        CPrmCtrl::setModuleFolder(dir.path());
        CPrmCtrl voice;
        ASSERT_TRUE(voice.CreatePrmCtrl(1));
        CPrmCtrl::setModuleFolder(folders().data.path());
        const QString path = file(QStringLiteral("plain.xjf"));
        // Removing the target first means the exists check below proves the refused save wrote
        // nothing.
        QFile::remove(path);
        CLibraryFile lib(&voice, path);
        EXPECT_EQ(lib.GetFileSize(), 0);
        // The reason must name the rewritten key, the text before '='.
        EXPECT_TRUE(lib.lastError().message.contains(QString::fromLatin1(c.to).section(QLatin1Char('='), 0, 0)))
            << lib.lastError().text().toStdString();
        EXPECT_FALSE(lib.LibrarySaveAs());
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_FALSE(lib.LibraryLoad());
    }
}

// The template is kept between library objects: one rewritten on disk must
// still be read again, and one that went missing must be refused.
TEST(VoiceLibrary, ATemplateChangedOnDiskIsReadAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(ReferenceData::copyTo(dir.path()));
    CPrmCtrl::setModuleFolder(dir.path());
    CPrmCtrl voice;
    // The result is kept until the folder is restored, so a failing assert cannot leave the copy
    // as the module folder.
    const bool built = voice.CreatePrmCtrl(1);
    CPrmCtrl::setModuleFolder(folders().data.path());
    ASSERT_TRUE(built);
    const QString tpl = dir.path() + QStringLiteral("/VOZIVUDI/RX1_2/RX1_2(Voice)/RX1_2VOICE.xjt");
    const QByteArray original = readFile(tpl);
    ASSERT_EQ(CLibraryFile(&voice, QString()).GetFileSize(), original.size());
    // A second library must get the same size from the template kept between objects.
    ASSERT_EQ(CLibraryFile(&voice, QString()).GetFileSize(), original.size());

    // Growing the template by 32 bytes must show in the next library's size.
    ASSERT_TRUE(writeFile(tpl, original + QByteArray(32, '\0')));
    EXPECT_EQ(CLibraryFile(&voice, QString()).GetFileSize(), original.size() + 32);

    ASSERT_TRUE(QFile::remove(tpl));
    CLibraryFile missing(&voice, QString());
    // With the template gone the size is 0, and the error names the template file.
    EXPECT_EQ(missing.GetFileSize(), 0);
    EXPECT_TRUE(missing.lastError().file.endsWith(QStringLiteral("/RX1_2VOICE.xjt")));
}

// ---------------------------------------------------------------------------
// The flat image (a multi map without its voice map)
// ---------------------------------------------------------------------------

TEST(FlatLibrary, RoundTripHeaderAndDirectory)
{
    Maps m;
    ASSERT_TRUE(m.ok());
    // Without a voice map the multi map saves the flat image instead of the chunk container.
    m.multi.SetVoiceMap(nullptr);
    mark(m.multi, 9);
    m.multi.SetVoiceName(0, 0, QStringLiteral("Flat"));
    const QByteArray before = hash(m.multi);
    const QString path = file(QStringLiteral("flat.zkf"));
    CLibraryFile lib(&m.multi, path);
    ASSERT_FALSE(lib.IsDRVXFormat());
    ASSERT_TRUE(lib.LibrarySaveAs()) << lib.lastError().text().toStdString();
    const QByteArray image = readFile(path);
    // The flat image is 2048 bytes: header text at 0, "MULTI" at 32, and the first name, padded to
    // 10 bytes, at 64.
    ASSERT_EQ(image.size(), 2048);
    EXPECT_EQ(image.left(24), "KV RX1_2 MULTI Ver 01.00");
    EXPECT_EQ(image.mid(32, 5), "MULTI");
    EXPECT_EQ(image.mid(64, 10), "Flat      ");

    mark(m.multi, 10);
    ASSERT_TRUE(lib.LibraryLoad()) << lib.lastError().text().toStdString();
    EXPECT_EQ(hash(m.multi), before);

    // Opening the flat file lists one directory entry, named after the saved voice.
    ASSERT_TRUE(lib.OpenLibraryFile2());
    EXPECT_EQ(lib.GetDirectorySize(0), 1);
    EXPECT_EQ(lib.GetDirectryName(0, 0), QStringLiteral("Flat"));
    EXPECT_TRUE(lib.CheckFileHeader());

    // A file whose header text is followed by other bytes still matches;
    // one that differs in the text does not, and changes nothing.
    QByteArray other = image;
    // Byte 30 lies after the 24-byte header text, so the load still accepts the file.
    other[30] = 'x';
    ASSERT_TRUE(writeFile(path, other));
    EXPECT_TRUE(lib.LibraryLoad());
    // Byte 5 lies inside the header text, so this load is refused and the memory hash stays as
    // snapshotted.
    other[5] = 'x';
    ASSERT_TRUE(writeFile(path, other));
    mark(m.multi, 11);
    const QByteArray kept = hash(m.multi);
    EXPECT_FALSE(lib.LibraryLoad());
    EXPECT_EQ(hash(m.multi), kept);
}
