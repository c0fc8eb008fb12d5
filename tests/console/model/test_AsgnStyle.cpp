// Assign styles: the built-in encodings both ways on 1- to 4-byte
// parameters (never touching a byte beyond the parameter), the table styles
// read from a definition file, and their minimum and maximum.
#include "BlockMapFixture.h"
#include "FakeBoards.h"

#include "model/CAsgnStyle.h"

#include <gtest/gtest.h>

#include <vector>

using namespace BlockMapFixture;

namespace {

// One table row: converting from under style must give to.
struct Conversion
{
    short style;
    QByteArray from;
    QByteArray to;
};

// Converts from (exactly its size on the heap, so a read past it is caught
// by the address sanitizer) into a zeroed destination followed by guard
// bytes that must stay.
QByteArray convert(CAsgnStyle &s, bool toData, short style, const QByteArray &from, bool *ok = nullptr)
{
    const int n = int(from.size());
    std::vector<uchar> src(from.begin(), from.end());
    // The destination holds n zeroed bytes followed by four 0xEE guard bytes.
    std::vector<uchar> dst(size_t(n) + 4, 0);
    for (int i = n; i < n + 4; ++i)
        dst[size_t(i)] = 0xEE;
    // The width is passed as uchar, so parameters are limited to 255 bytes. ok is filled only when
    // the caller passes a pointer.
    const bool result = toData ? s.MidiToData(style, src.data(), dst.data(), uchar(n))
                               : s.DataToMidi(style, src.data(), dst.data(), uchar(n));
    if (ok)
        *ok = result;
    // A guard byte that changed means the style wrote beyond the parameter's width.
    for (int i = n; i < n + 4; ++i)
        EXPECT_EQ(dst[size_t(i)], 0xEE) << "style " << style << " wrote past " << n << " bytes";
    // Only the parameter's n bytes are returned, so bytes a style leaves alone read as zero, e.g.
    // style 2 on 01 02 gives 12 00.
    return QByteArray(reinterpret_cast<const char *>(dst.data()), n);
}

// Only msb, lsb and productNo are set; the other fields keep whatever the struct's default
// initialisation leaves.
PLUGIN_BOARD_INFO board(int msb, int lsb, int product)
{
    PLUGIN_BOARD_INFO b;
    b.msb = uchar(msb);
    b.lsb = uchar(lsb);
    b.productNo = uchar(product);
    return b;
}

} // namespace

// Covers styles 1 to 8 at several widths. Styles 0, 9, 99 and -1 return their input unchanged in
// these cases.
TEST(AsgnStyle, BuiltInMidiToData)
{
    CAsgnStyle s;
    const Conversion cases[] = {
        {1, bytes({0x01, 0x02, 0x03, 0x04}), bytes({0x12, 0x34, 0x00, 0x00})},
        {1, bytes({0x01, 0x02}), bytes({0x12, 0x00})},
        {1, bytes({0x01}), bytes({0x10})},
        {2, bytes({0x01, 0x02}), bytes({0x12, 0x00})},
        {2, bytes({0x0A}), bytes({0xA0})},
        {3, bytes({0x05, 0x7F}), bytes({0x05, 0x7F})},
        {3, bytes({0x05}), bytes({0x05})},
        {4, bytes({0x7F, 0x7F}), bytes({0x3F, 0xFF})},
        {4, bytes({0x7F, 0x7F, 0x00}), bytes({0x3F, 0xFF, 0x00})},
        {4, bytes({0x7F}), bytes({0x3F})},
        {5, bytes({0x80, 0xFF}), bytes({0x00, 0x7F})},
        {6, bytes({0x01, 0x02, 0x03, 0x04}), bytes({0x12, 0x34, 0x00, 0x00})},
        {6, bytes({0x01, 0x02, 0x03}), bytes({0x12, 0x00, 0x00})},
        {6, bytes({0x01}), bytes({0x00})},
        {7, bytes({0x01, 0x02, 0x03}), bytes({0x00, 0x41, 0x03})},
        {7, bytes({0x01, 0x02}), bytes({0x00, 0x41})},
        {7, bytes({0x01, 0x02, 0x03, 0x04}), bytes({0x00, 0x41, 0x03, 0x00})},
        {8, bytes({0x7F, 0x7F, 0x7F, 0x7F}), bytes({0x0F, 0xFF, 0xFF, 0xFF})},
        {8, bytes({0x01}), bytes({0x00})},
        {0, bytes({0x12, 0x34, 0x56}), bytes({0x12, 0x34, 0x56})},
        {9, bytes({0x92}), bytes({0x92})},
        {99, bytes({0x12, 0x34}), bytes({0x12, 0x34})},
        {-1, bytes({0xAB, 0xCD, 0xEF, 0x01}), bytes({0xAB, 0xCD, 0xEF, 0x01})},
    };
    // The message names the style and the input, so a failing row can be found in the table.
    for (const Conversion &c : cases)
        EXPECT_EQ(hex(convert(s, true, c.style, c.from)), hex(c.to)) << "style " << c.style << " from " << hex(c.from).constData();
}

// The reverse direction, e.g. style 4 gives 7F 7F from 3F FF but 00 00 from 40 00.
TEST(AsgnStyle, BuiltInDataToMidi)
{
    CAsgnStyle s;
    const Conversion cases[] = {
        {1, bytes({0x12, 0x34, 0x00, 0x00}), bytes({0x01, 0x02, 0x03, 0x04})},
        {1, bytes({0x12, 0x34}), bytes({0x01, 0x02})},
        {1, bytes({0x12}), bytes({0x01})},
        {2, bytes({0x12, 0x00}), bytes({0x01, 0x02})},
        {2, bytes({0x12}), bytes({0x01})},
        {3, bytes({0x12, 0x34}), bytes({0x02, 0x34})},
        {4, bytes({0x3F, 0xFF}), bytes({0x7F, 0x7F})},
        {4, bytes({0x40, 0x00}), bytes({0x00, 0x00})},
        {5, bytes({0xFF, 0x80}), bytes({0x7F, 0x00})},
        {6, bytes({0x12, 0x34}), bytes({0x12, 0x34})},
        {7, bytes({0x00, 0x41, 0x03}), bytes({0x01, 0x02, 0x03})},
        {7, bytes({0x05}), bytes({0x14})},
        {8, bytes({0x0F, 0xFF, 0xFF, 0xFF}), bytes({0x7F, 0x7F, 0x7F, 0x7F})},
        {8, bytes({0x00, 0x01}), bytes({0x00, 0x04})},
        {0, bytes({0x12, 0x34, 0x56}), bytes({0x12, 0x34, 0x56})},
        {-1, bytes({0x80}), bytes({0x80})},
    };
    for (const Conversion &c : cases)
        EXPECT_EQ(hex(convert(s, false, c.style, c.from)), hex(c.to)) << "style " << c.style << " from " << hex(c.from).constData();
}

TEST(AsgnStyle, BuiltInStylesConvertInPlace)
{
    // Source and destination may be one buffer: the result equals a
    // conversion into a separate zeroed buffer, over the bytes it writes.
    CAsgnStyle s;
    // Covers styles 0 to 9, widths 1 to 4 and both directions. The inputs step by 0x1B from 0x35:
    // 35, 50, 6B, 86.
    for (short style = 0; style <= 9; ++style) {
        for (uchar n = 1; n <= 4; ++n) {
            for (bool toData : {true, false}) {
                std::vector<uchar> value(n);
                for (int i = 0; i < n; ++i)
                    value[size_t(i)] = uchar(0x35 + 0x1B * i);
                std::vector<uchar> separate(n, 0);
                std::vector<uchar> inPlace = value;
                if (toData) {
                    // An ASSERT here ends the whole test at the first style that reports failure.
                    ASSERT_TRUE(s.MidiToData(style, value.data(), separate.data(), n));
                    ASSERT_TRUE(s.MidiToData(style, inPlace.data(), inPlace.data(), n));
                } else {
                    ASSERT_TRUE(s.DataToMidi(style, value.data(), separate.data(), n));
                    ASSERT_TRUE(s.DataToMidi(style, inPlace.data(), inPlace.data(), n));
                }
                // This is how many leading bytes each style writes. Bytes past it can differ
                // legitimately: the in-place buffer keeps source bytes where the separate one
                // stays zero. For example, style 6 towards data at width 3 compares 3/2 = 1 byte.
                const int written = style == 1 ? (toData ? 2 : 4) : style == 2 ? (toData ? 1 : 2)
                                  : style == 3 || style == 4 ? 2 : style == 7 ? 3 : style == 8 ? 4
                                  : style == 6 && toData ? n / 2 : n;
                for (int i = 0; i < std::min<int>(written, n); ++i)
                    EXPECT_EQ(inPlace[size_t(i)], separate[size_t(i)]) << "style " << style << " n " << int(n) << " byte " << i;
            }
        }
    }
}

TEST(AsgnStyle, TableStylesFromTheDefinitionFile)
{
    // Map is used only to write the fixture to a path of its own; CAsgnStyle then parses that file
    // by itself, with no board table.
    Map m;
    ASSERT_TRUE(m.load(fixtureText()));
    CAsgnStyle s;
    ASSERT_TRUE(s.MakeList(m.path, nullptr));
    ASSERT_EQ(s.GetStyleCount(), 3);

    // Style 100: rows 00 40 00 and 01 00 00, three bytes wide.
    bool ok = false;
    // Data 00 00 01 picks row 1. Data 2 is past the two rows, so it fails and leaves the output
    // zeroed.
    EXPECT_EQ(hex(convert(s, false, 100, bytes({0, 0, 1}), &ok)), "01 00 00");
    EXPECT_TRUE(ok);
    EXPECT_EQ(hex(convert(s, true, 100, bytes({0x00, 0x40, 0x00}), &ok)), "00 00 00");
    EXPECT_TRUE(ok);
    EXPECT_EQ(hex(convert(s, false, 100, bytes({0, 0, 2}), &ok)), "00 00 00"); // untouched
    EXPECT_FALSE(ok);
    // MIDI bytes that match no row fail.
    convert(s, true, 100, bytes({0x7F, 0x7F, 0x7F}), &ok);
    EXPECT_FALSE(ok);

    // Wider parameter: the row right-aligned, and found again from it.
    EXPECT_EQ(hex(convert(s, false, 100, bytes({0, 0, 0, 1}), &ok)), "00 01 00 00");
    EXPECT_EQ(hex(convert(s, true, 100, bytes({0x00, 0x01, 0x00, 0x00}), &ok)), "00 00 00 01");
    EXPECT_TRUE(ok);
    convert(s, true, 100, bytes({0x05, 0x01, 0x00, 0x00}), &ok);
    EXPECT_FALSE(ok);
    // Narrower parameter: the last bytes of the row, both ways, without
    // stepping through the table by the parameter's width.
    EXPECT_EQ(hex(convert(s, false, 100, bytes({0, 0}), &ok)), "40 00");
    EXPECT_EQ(hex(convert(s, true, 100, bytes({0x40, 0x00}), &ok)), "00 00");
    EXPECT_TRUE(ok);
    EXPECT_EQ(hex(convert(s, true, 100, bytes({0x00, 0x00}), &ok)), "00 01");
    EXPECT_TRUE(ok);

    // Minimum and maximum of table styles, sign-extended.
    std::vector<uchar> midi(2, 0), data(2, 0);
    // The same minimum comes out as FF FF at width 2 and FF at width 1, which is the sign
    // extension the comment above refers to.
    ASSERT_TRUE(s.MidiToDataMin(101, midi.data(), data.data(), 2));
    EXPECT_EQ(data, (std::vector<uchar>{0xFF, 0xFF}));
    std::vector<uchar> one(1, 0);
    ASSERT_TRUE(s.MidiToDataMin(101, midi.data(), one.data(), 1));
    EXPECT_EQ(one[0], 0xFF);
    ASSERT_TRUE(s.MidiToDataMax(101, midi.data(), data.data(), 2));
    EXPECT_EQ(data, (std::vector<uchar>{0x00, 0x05}));
    // A built-in style converts the parameter's own limit bytes.
    std::vector<uchar> limit{0x7F, 0x7F};
    // Style 4 applied to the limit 7F 7F gives 3F FF, the same result as in BuiltInMidiToData.
    ASSERT_TRUE(s.MidiToDataMax(4, limit.data(), data.data(), 2));
    EXPECT_EQ(data, (std::vector<uchar>{0x3F, 0xFF}));

    // Unknown table styles convert nothing.
    for (short style : {103, 200, 32767}) {
        convert(s, true, style, bytes({0, 0, 0}), &ok);
        EXPECT_FALSE(ok) << style;
        convert(s, false, style, bytes({0, 0, 0}), &ok);
        EXPECT_FALSE(ok) << style;
        EXPECT_FALSE(s.MidiToDataMin(style, midi.data(), data.data(), 2));
    }
}

TEST(AsgnStyle, PlugInBoardTypeTableGetsARowPerBoard)
{
    Map m;
    ASSERT_TRUE(m.load(fixtureText()));
    FakeBoards boards;
    boards.boards = {board(0x3F, 0x01, 0x10), board(0x3F, 0x02, 0x21)};
    CAsgnStyle s;
    ASSERT_TRUE(s.MakeList(m.path, &boards));
    // Table 1 is the one behind style 101, as the conversions below show.
    const AS_DATA *t = s.GetStyleTable(1);
    ASSERT_NE(t, nullptr);
    // Three rows: a leading 00 00 00, then one per board, each holding msb, lsb and product
    // number.
    ASSERT_EQ(t->rowCount, 3);
    EXPECT_EQ(hex(QByteArray(reinterpret_cast<const char *>(t->rows), 9)), "00 00 00 3F 01 10 3F 02 21");
    // Data 2 selects the second board's row, and that board's bytes map back to index 1.
    EXPECT_EQ(hex(convert(s, false, 101, bytes({0, 0, 2}))), "3F 02 21");
    EXPECT_EQ(hex(convert(s, true, 101, bytes({0x3F, 0x01, 0x10}))), "00 00 01");
}

TEST(AsgnStyle, LoadFailures)
{
    struct Case
    {
        const char *what;
        QByteArray text;
        bool loads;
    };
    const QByteArray t = fixtureText();
    const Case cases[] = {
        {"fixture", t, true},
        {"no [AssignStyleList]", removeSection(t, "AssignStyleList"), false},
        {"no style row", removeItem(t, "AssignStyleList", "2"), false},
        {"no [AssignStyleDataList]", removeSection(t, "AssignStyleDataList"), false},
        {"a table section that does not exist", setItem(t, "AssignStyleDataList", "0", "NoSuchTable"), false},
        {"no prmSize", removeItem(t, "Tbl3", "prmSize"), false},
        {"no table row", removeItem(t, "Tbl3", "1"), false},
        {"a style naming a missing table", setItem(t, "AssignStyleList", "2", "0,2,2"), true},
        {"a board table without its file row", setItem(t, "PlugInBoardType", "size", "0"), false},
    };
    for (const Case &c : cases) {
        // Each case writes into a fresh temporary folder, so no two cases share a path.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("styles.tpm"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.text);
        f.close();
        CAsgnStyle s;
        // No board table is passed, so the PlugInBoardType case fails on its size row alone.
        EXPECT_EQ(s.MakeList(path, nullptr), c.loads) << c.what;
        // ErrorString must be empty exactly when the load succeeds.
        if (c.loads != s.ErrorString().isEmpty())
            ADD_FAILURE() << c.what << ": reason \"" << s.ErrorString().toStdString() << "\"";
    }
}

// A style whose table the file lacks loads and converts nothing, either way,
// while the other styles still work.
TEST(AsgnStyle, AStyleNamingAMissingTableConvertsNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("styles.tpm"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // With this row changed, style 102 names a table the file lacks, yet the file still loads.
    f.write(setItem(fixtureText(), "AssignStyleList", "2", "0,2,2"));
    f.close();
    CAsgnStyle s;
    ASSERT_TRUE(s.MakeList(path, nullptr));
    bool ok = true;
    // Style 102 fails both ways and leaves the output zeroed, while style 100 below still
    // converts.
    EXPECT_EQ(hex(convert(s, true, 102, bytes({0x01}), &ok)), "00");
    EXPECT_FALSE(ok);
    EXPECT_EQ(hex(convert(s, false, 102, bytes({0x01}), &ok)), "00");
    EXPECT_FALSE(ok);
    EXPECT_EQ(s.GetStyleTable(2), nullptr);
    convert(s, true, 100, bytes({0x00}), &ok);
    EXPECT_TRUE(ok);
}

TEST(AsgnStyle, NumbersAndBytes)
{
    uchar five[5] = {0x00, 0x00, 0x00, 0x01, 0x02};
    // Five bytes 00 00 00 01 02 give 0x102. With the first of five bytes set, the expected result
    // is 0xFFFFFFFF, and a width of zero gives 0.
    EXPECT_EQ(CAsgnStyle::ByteToUInt(five, 5), 0x102u);
    uchar big[5] = {0x01, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(CAsgnStyle::ByteToUInt(big, 5), 0xFFFFFFFFu);
    EXPECT_EQ(CAsgnStyle::ByteToUInt(big, 0), 0u);
    uchar out[6];
    // Six bytes are filled most significant first with zero padding, and a single byte keeps the
    // lowest byte, 04.
    CAsgnStyle::IntToByte(0x01020304u, out, 6);
    EXPECT_EQ(hex(QByteArray(reinterpret_cast<char *>(out), 6)), "00 00 01 02 03 04");
    CAsgnStyle::IntToByte(0x01020304u, out, 1);
    EXPECT_EQ(out[0], 0x04);
}
