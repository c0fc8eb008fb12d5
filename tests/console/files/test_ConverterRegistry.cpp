// The converter registry: its order, recognition by exact length and
// header (a refused file leaves the destination as it was), the format codes
// of file names, the bank sizes, and the multi document converter's
// fix-ups.
#include "SourceFiles.h"

#include "files/CXJBToXJFConverter.h"
#include "files/CXJDToXJFConverter.h"
#include "files/CXJFToRXXJFConverter.h"
#include "files/CXJGToXJFConverter.h"
#include "files/CZKFToRXZKFConverter.h"
#include "files/MemMap_LibraryFile.h"
#include "files/XjfLayout.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <functional>

namespace {

// Gives the converter a writable pointer into the array; data() detaches first.
uchar *bytes(QByteArray &a)
{
    return reinterpret_cast<uchar *>(a.data());
}

// SHA-1 of a buffer, used to show that a refused destination is unchanged.
QByteArray hash(const QByteArray &a)
{
    return QCryptographicHash::hash(a, QCryptographicHash::Sha1);
}

// A multi document: the xjf image, a 2,048-byte multi and a trailer.
QByteArray document(int size = 524750)
{
    // A 522,624-byte xjf image, then the multi and the mute/solo trailer. Resize then cuts or
    // extends to size, so 524,672 holds the library and multi alone.
    QByteArray d = SourceFiles::xjf();
    d += SourceFiles::filled(2048);
    d += QByteArray(CLibraryFile::kMuteSoloMarker) + QByteArray(32, '.');
    d.resize(size);
    return d;
}

} // namespace

// Calling create() before initialise, and initialising twice, must not add entries. The registry
// holds five converters, each the same pointer create() returns.
TEST(ConverterRegistry, HoldsTheFiveConvertersOnceInDispatchOrder)
{
    // Made out of order (as a caller of a single converter may), then all.
    CXJGToXJFConverter::create();
    CXJBToXJFConverter::create();
    CZantorFileConverter::initialise();
    CZantorFileConverter::initialise();
    const std::vector<CZantorFileConverter *> r = CZantorFileConverter::registry();
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0], CZKFToRXZKFConverter::create());
    EXPECT_EQ(r[1], CXJFToRXXJFConverter::create());
    EXPECT_EQ(r[2], CXJBToXJFConverter::create());
    EXPECT_EQ(r[3], CXJDToXJFConverter::create());
    EXPECT_EQ(r[4], CXJGToXJFConverter::create());
}

// Codes come from the last three characters, case-insensitive, and no dot is needed: "nodotxjf"
// gives 3. "y.zkf.bak" ends in "bak" and gives -1. Several extensions share one code.
TEST(ConverterRegistry, FormatCodesComeFromTheLastThreeCharacters)
{
    const struct {
        const char *name;
        int code;
    } cases[] = {
        {"a.xjb", 0},         {"a.xjc", 1},     {"a.xjd", 2},  {"a.zkb", 2},   {"a.zkg", 2},
        {"Song.XJF", 3},      {"a.zkf", 3},     {"a.zkc", 3},  {"a.xjg", 4},   {"a.zkd", 4},
        {"file.QJF", 5},      {"a.zkh", 5},     {"a.xj", -1},  {"ab", -1},     {"", -1},
        {"/x/y.zkf.bak", -1}, {"nodotxjf", 3},  {"a.txt", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CLibraryFile::GetFormatCode(QString::fromLatin1(c.name)), c.code) << c.name;
}

// Each case converts into a 0xEE-filled destination. Library sources need their exact length, a
// 522,624-byte destination and the header bytes poked here, and each one reports the xjf converter
// as used. Documents need a 524,750-byte destination; sources of 524,672, 524,676 and 524,750
// bytes are taken, but 524,751 is not.
TEST(ConverterRegistry, RecognisesBySizeAndHeaderAndLeavesARefusedDestinationAlone)
{
    CZantorFileConverter::initialise();
    CZantorFileConverter *const rx = CXJFToRXXJFConverter::create();
    CZantorFileConverter *const zkf = CZKFToRXZKFConverter::create();
    const auto poke = [](QByteArray b, int at, char value) {
        b[at] = value;
        return b;
    };
    const auto grow = [](QByteArray b, int by) {
        b.resize(b.size() + by);
        return b;
    };
    const struct {
        const char *what;
        QByteArray source;
        int destination;
        CZantorFileConverter *expected;
    } cases[] = {
        {"xjb", SourceFiles::xjb(), 522624, rx},
        {"xjb one byte short", grow(SourceFiles::xjb(), -1), 522624, nullptr},
        {"xjb one byte long", grow(SourceFiles::xjb(), 1), 522624, nullptr},
        {"xjb header byte 40", poke(SourceFiles::xjb(), 40, 0), 522624, nullptr},
        {"xjd", SourceFiles::xjd(), 522624, rx},
        {"xjd byte 15 not 0", poke(SourceFiles::xjd(), 15, ' '), 522624, nullptr},
        {"xjd header text", poke(SourceFiles::xjd(), 3, '9'), 522624, nullptr},
        {"xjg", SourceFiles::xjg(), 522624, rx},
        {"xjg one byte short", grow(SourceFiles::xjg(), -1), 522624, nullptr},
        {"xjf", SourceFiles::xjf(), 522624, rx},
        {"xjf header byte 40", poke(SourceFiles::xjf(), 40, 0), 522624, nullptr},
        {"xjf header byte 127", poke(SourceFiles::xjf(), 127, 0), 522624, nullptr},
        {"xjf one byte long", grow(SourceFiles::xjf(), 1), 522624, nullptr},
        {"xjb into a document", SourceFiles::xjb(), 524750, nullptr},
        {"document", document(), 524750, zkf},
        {"document of 524,672", document(524672), 524750, zkf},
        {"document of 524,676", document(524676), 524750, zkf},
        {"document of 524,751", document(524751), 524750, nullptr},
        {"document with an xjb library", SourceFiles::xjbHeader() + document().mid(128), 524750, nullptr},
        {"document into 524,676", document(), 524676, nullptr},
        {"xjf into 524,676", SourceFiles::xjf(), 524676, nullptr},
        {"xjb into 522,623", SourceFiles::xjb(), 522623, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray source = c.source;
        QByteArray destination(c.destination, char(0xEE));
        const QByteArray before = hash(destination);
        // used starts as a converter, so a refused case proves that ConvertFile writes nullptr.
        CZantorFileConverter *used = rx;
        const bool ok = CZantorFileConverter::ConvertFile(bytes(source), int(source.size()), bytes(destination),
                                                          int(destination.size()), used);
        EXPECT_EQ(ok, c.expected != nullptr);
        EXPECT_EQ(used, c.expected);
        // Whoever asks first must not turn away a source a converter takes.
        if (c.expected) {
            EXPECT_TRUE(CZantorFileConverter::TakesLength(int(source.size())));
        }
        if (!c.expected) {
            EXPECT_EQ(hash(destination), before);
        }
        EXPECT_EQ(source, c.source); // a converter reads only
    }
}

// Seven bank sizes per converter. Bank -1 and bank 6 give 0 for all five.
TEST(ConverterRegistry, BankSizesOfEachSourceFormat)
{
    const struct {
        CZantorFileConverter *converter;
        int sizes[7];
    } cases[] = {
        {CZKFToRXZKFConverter::create(), {128, 128, 32, 64, 64, 64, 0}},
        {CXJFToRXXJFConverter::create(), {128, 128, 32, 64, 64, 64, 0}},
        {CXJBToXJFConverter::create(), {128, 0, 16, 64, 64, 64, 0}},
        {CXJDToXJFConverter::create(), {128, 128, 32, 64, 64, 0, 0}},
        {CXJGToXJFConverter::create(), {128, 128, 128, 32, 64, 64, 0}},
    };
    for (const auto &c : cases) {
        for (int bank = 0; bank < 7; ++bank)
            EXPECT_EQ(c.converter->GetBankSize(bank), c.sizes[bank]) << c.converter->formatName().toStdString()
                                                                      << " bank " << bank;
        EXPECT_EQ(c.converter->GetBankSize(-1), 0);
    }
}

// ---------------------------------------------------------------------------
// The multi document converter
// ---------------------------------------------------------------------------

namespace {

// The destination is prefilled with 0xEE so that bytes the converter never writes can be seen.
QByteArray convertDocument(const QByteArray &source, QByteArray destination = QByteArray(524750, char(0xEE)))
{
    QByteArray s = source;
    if (!CZKFToRXZKFConverter::create()->DataConv(bytes(s), int(s.size()), bytes(destination),
                                                  int(destination.size())))
        return QByteArray();
    return destination;
}

} // namespace

// Three bytes at 523,233 are rewritten. In the first case 0x01 is cleared and 0xFF becomes 0x07.
// {0x01, 0x00, 0x03} and {0x80, 0x00, 0x10} pass unchanged.
TEST(MultiDocumentConverter, KeepsAtMostThreePartsOnTheInsertionEffects)
{
    const struct {
        quint8 in[3], out[3];
    } cases[] = {
        {{0x00, 0x01, 0xFF}, {0x00, 0x00, 0x07}},
        {{0x01, 0x00, 0x03}, {0x01, 0x00, 0x03}},
        {{0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}},
        {{0xFF, 0xFF, 0x00}, {0x00, 0x07, 0x00}},
        {{0x80, 0x00, 0x10}, {0x80, 0x00, 0x10}},
    };
    for (const auto &c : cases) {
        QByteArray d = document();
        for (int i = 0; i < 3; ++i)
            d[523233 + i] = char(c.in[i]);
        const QByteArray out = convertDocument(d);
        ASSERT_EQ(out.size(), 524750);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(quint8(out.at(523233 + i)), c.out[i]) << int(c.in[0]) << "," << int(c.in[1]) << ","
                                                             << int(c.in[2]) << " byte " << i;
    }
}

TEST(MultiDocumentConverter, MovesPartsOnBanks63_4To7ToBank63_0Program0)
{
    const struct {
        quint8 msb, lsb, program;
        quint8 lsbAfter, programAfter;
    } cases[] = {
        {63, 5, 12, 0, 0}, {63, 4, 1, 0, 0}, {63, 7, 127, 0, 0},
        {63, 8, 12, 8, 12}, {63, 3, 12, 3, 12}, {0, 5, 12, 5, 12},
    };
    QByteArray d = document();
    for (int part = 0; part < 16; ++part) {
        // The 16 parts cycle through the six cases, part % 6.
        const auto &c = cases[part % std::size(cases)];
        // Part records are 58 bytes long, starting at kFirstPart: bank MSB, bank LSB, program.
        const int at = CZKFToRXZKFConverter::kFirstPart + 58 * part;
        d[at] = char(c.msb);
        d[at + 1] = char(c.lsb);
        d[at + 2] = char(c.program);
    }
    const QByteArray out = convertDocument(d);
    ASSERT_EQ(out.size(), 524750);
    for (int part = 0; part < 16; ++part) {
        const auto &c = cases[part % std::size(cases)];
        const int at = CZKFToRXZKFConverter::kFirstPart + 58 * part;
        EXPECT_EQ(quint8(out.at(at)), c.msb) << part;
        EXPECT_EQ(quint8(out.at(at + 1)), c.lsbAfter) << part;
        EXPECT_EQ(quint8(out.at(at + 2)), c.programAfter) << part;
        // The rest of the record is the source's.
        EXPECT_EQ(out.mid(at + 3, 55), d.mid(at + 3, 55)) << part;
    }
}

TEST(MultiDocumentConverter, CopiesOnlyTheBytesAShorterDocumentHas)
{
    for (int size : {524672, 524676}) {
        SCOPED_TRACE(size);
        const QByteArray d = document(size);
        const QByteArray out = convertDocument(d);
        ASSERT_EQ(out.size(), 524750);
        // First byte after the 16 part records, 16*58 = 928 bytes past kFirstPart.
        const int afterParts = CZKFToRXZKFConverter::kFirstPart + 16 * 58;
        EXPECT_EQ(out.mid(afterParts, size - afterParts), d.mid(afterParts));
        // Bytes past the end of the shorter source keep the 0xEE fill.
        EXPECT_EQ(out.mid(size), QByteArray(524750 - size, char(0xEE)));
    }
}

TEST(MultiDocumentConverter, ConvertsTheVoiceLibraryAndKeepsTheTrailer)
{
    QByteArray d = document();
    // Element 0 of normal voice 0 on wave bank 1: the RX step moves it.
    const int element = XjfLayout::voiceRecord(XjfLayout::Normal, 0, 0) + 82 + 230;
    d[element + 1] = 1;
    const QByteArray out = convertDocument(d);
    ASSERT_EQ(out.size(), 524750);
    EXPECT_EQ(out.at(element + 1), 0);
    EXPECT_EQ(out.at(element + 4), 1);
    EXPECT_EQ(out.left(128), SourceFiles::xjfHeader());
    // The last 78 bytes pass through unchanged.
    EXPECT_EQ(out.right(78), d.right(78));
    // Name entries are rebuilt from the records: 10 name bytes, 4 zeros.
    EXPECT_EQ(out.mid(608, 10), d.mid(XjfLayout::voiceRecord(XjfLayout::Normal, 0, 0), 10));
    EXPECT_EQ(out.mid(618, 4), QByteArray(4, '\0'));
    // Bytes 622-639 are not rewritten.
    EXPECT_EQ(out.mid(622, 18), d.mid(622, 18));
}

// A document load converts the multi alone; it must come out as the whole
// document's conversion leaves it, and a document the converter refuses
// must leave the multi untouched.
TEST(MultiDocumentConverter, ConvertsTheMultiAloneAsTheWholeDocumentConversionDoes)
{
    constexpr int kMulti = CZKFToRXZKFConverter::kMultiImage;
    constexpr int kSize = CZKFToRXZKFConverter::kMultiSize;
    ASSERT_EQ(kSize, 2048);
    // Sets every byte at kInsertMask to 0xFF and puts each part on bank 63 with LSB 4 to 9.
    // ConvertMulti must then make the same changes the whole conversion makes.
    QByteArray fixups = document();
    for (int i = 0; i < 3; ++i)
        fixups[CZKFToRXZKFConverter::kInsertMask + i] = char(0xFF);
    for (int part = 0; part < 16; ++part) {
        const int at = CZKFToRXZKFConverter::kFirstPart + 58 * part;
        fixups[at] = char(63);
        fixups[at + 1] = char(4 + part % 6);
        fixups[at + 2] = char(part);
    }
    for (const QByteArray &d : {document(), document(524672), document(524676), fixups}) {
        SCOPED_TRACE(d.size());
        const QByteArray whole = convertDocument(d);
        ASSERT_EQ(whole.size(), 524750);
        // The 0x5A fill shows any byte ConvertMulti leaves unwritten.
        QByteArray multi(kSize, char(0x5A));
        ASSERT_TRUE(CZKFToRXZKFConverter::ConvertMulti(reinterpret_cast<const uchar *>(d.constData()),
                                                       int(d.size()), bytes(multi), kSize));
        EXPECT_EQ(multi, whole.mid(kMulti, kSize));
    }

    QByteArray foreign = document();
    foreign[0] = 'X';
    const struct {
        const char *what;
        QByteArray source;
        int multiLength;
    } refused[] = {
        {"foreign header", foreign, kSize},
        {"one byte short", document(524749), kSize},
        {"library only", SourceFiles::xjf(), kSize},
        {"multi of another size", document(), kSize - 1},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.what);
        // The whole conversion refuses each source too, except the last case: its document is
        // valid and only the multi length is wrong.
        EXPECT_TRUE(convertDocument(r.source).isEmpty() || r.multiLength != kSize);
        QByteArray multi(kSize, char(0x5A));
        EXPECT_FALSE(CZKFToRXZKFConverter::ConvertMulti(reinterpret_cast<const uchar *>(r.source.constData()),
                                                        int(r.source.size()), bytes(multi), r.multiLength));
        EXPECT_EQ(multi, QByteArray(kSize, char(0x5A)));
    }
}
