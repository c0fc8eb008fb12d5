// The value rules of the older voice formats, through the converters: a
// generated source with a few settings placed by hand, converted, and the
// converted bytes compared with what the rules say. Also the values of the
// conversion tables that the format descriptions fix.
#include "SourceFiles.h"

#include "files/CXJBToXJFConverter.h"
#include "files/CXJDToXJFConverter.h"
#include "files/VoiceConversionTables.h"
#include "files/XjfLayout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <vector>

using namespace XjfLayout;
namespace VC = VoiceConversion;

namespace {

// Gives the converter a writable pointer into the array. QByteArray::data() detaches first, so
// writes land only in this array.
uchar *bytes(QByteArray &a)
{
    return reinterpret_cast<uchar *>(a.data());
}

// Reads two 7-bit bytes, high byte first, as one value: bytes 3 and 5 give 3*128+5 = 389. The
// bytes are not masked, so a byte above 127 gives a larger sum.
int value14(const QByteArray &b, int at)
{
    return quint8(b.at(at)) * 128 + quint8(b.at(at + 1));
}

// Reads a 16-bit effect type, high byte first, using all eight bits of each byte: 0x0E, 0x50 give
// 0xE50.
int type(const QByteArray &b, int at)
{
    return quint8(b.at(at)) * 256 + quint8(b.at(at + 1));
}

// Inverse of type(): 0x140 is stored as 0x01, 0x40.
void setType(QByteArray &b, int at, int t)
{
    b[at] = char(t >> 8);
    b[at + 1] = char(t & 0xFF);
}

// Inverse of value14() for values up to 16383. Higher bits are dropped, so 389 is stored as 3, 5.
void set14(QByteArray &b, int at, int v)
{
    b[at] = char((v >> 7) & 0x7F);
    b[at + 1] = char(v & 0x7F);
}

// An older file with its voices' second blocks cleared, so that only the
// settings a test places are in play.
struct Source {
    // Refers to one of the constexpr layouts, which live for the whole run, so every copy of a
    // Source keeps a valid reference.
    const SourceFiles::Layout &layout;
    QByteArray bytes;
    int common;      // old common block size
    int secondSize;  // old second block sizes: normal, drum, plug-in
    int drumSecond;
    int pluginSecond;

    // Record offset of normal voice v. In the xjb layout, voice 2 starts at 26400 + 880*2 = 28160.
    int normal(int v) const { return layout.normalStart + layout.normalRecord * v; }
    int drum(int d) const { return layout.drumStart + layout.drumRecord * d; }
    int plugin(int bank, int v) const { return layout.pluginStarts[bank] + layout.pluginRecord * v; }
    // The second block follows the common block directly: 28160 + 66 = 28226 for xjb voice 2.
    int normalSecond(int v) const { return normal(v) + common; }
    int drumSecondAt(int d) const { return drum(d) + common; }
    int pluginSecondAt(int bank, int v) const { return plugin(bank, v) + common; }

    // Converts a copy of the source into a zeroed image of kImageSize, so the same Source can be
    // converted again. An empty result means the converter refused, and every test asserts against
    // that before reading offsets.
    QByteArray convert(CZantorFileConverter *c) const
    {
        QByteArray s = bytes;
        QByteArray d(kImageSize, '\0');
        if (!c->DataConv(reinterpret_cast<const uchar *>(s.constData()), int(s.size()), ::bytes(d), kImageSize))
            return QByteArray();
        return d;
    }
};

// The second blocks of the first four voices of each kind cleared.
Source cleared(Source s)
{
    // Only voices 0 to 3 of each kind are cleared, and only in plug-in bank 0. Voices from 4 keep
    // their marker bytes, so a test that uses them either clears their second blocks itself or
    // depends only on the bytes it writes.
    for (int v = 0; v < 4; ++v) {
        // Each replace keeps the length, so every record offset of the layout stays valid.
        s.bytes.replace(s.normalSecond(v), s.secondSize, QByteArray(s.secondSize, '\0'));
        s.bytes.replace(s.drumSecondAt(v), s.drumSecond, QByteArray(s.drumSecond, '\0'));
        s.bytes.replace(s.pluginSecondAt(0, v), s.pluginSecond, QByteArray(s.pluginSecond, '\0'));
    }
    return s;
}

// xjb sizes: common block 66, second blocks 191 normal, 147 drum, 128 plug-in.
Source xjb()
{
    return cleared({SourceFiles::kXjb, SourceFiles::xjb(), 66, 191, 147, 128});
}

// xjd sizes: common block 66, second blocks 228 normal, 183 drum, 164 plug-in. The normal block is
// 37 bytes longer than in xjb.
Source xjd()
{
    return cleared({SourceFiles::kXjd, SourceFiles::xjd(), 66, 228, 183, 164});
}

// Converted positions.
int second(VoiceKind kind, int v)
{
    // Converted second block of voice v in bank 0 of the given kind, right after the converted
    // common block.
    return voiceRecord(kind, 0, v) + kCommonSize;
}
int effect(VoiceKind kind, int v, int e)
{
    // Effect e of a converted voice. As the tests below use it, 0 is reverb, 1 chorus, 2 insertion
    // A and 3 insertion B.
    return second(kind, v) + kSecondBlock[kind].effect[e];
}
int element(int v, int e)
{
    // Converted elements follow the normal second block back to back, kElementSize apart.
    return voiceRecord(Normal, 0, v) + kCommonSize + kSecondBlock[Normal].size + kElementSize * e;
}

// Where the xjb maps take reverb, chorus, insertion A and B and the first
// control slot from in an old normal second block.
constexpr int kXjbNormal[5] = {19, 43, 68, 90, 124};

} // namespace

// A kind at byte 19 and a number at byte 20 become a zero at 19, a bank at 20 and a number at 21.
// Kind 2 splits its number into bank 64 plus number/128 and number%128, so 130 gives 65, 2. Kind 1
// number 127 gives bank 11, number 68, the split of arpeggio(255) = 11*128+68 from the table test.
TEST(ConversionRules, ArpeggioTypesMoveToBankAndNumber)
{
    const struct {
        int kind, number, bank, after;
    } cases[] = {
        {2, 130, 65, 2}, {2, 5, 64, 5}, {0, 25, 1, 14}, {0, 24, 0, 24}, {0, 127, 13, 88}, {1, 127, 11, 68},
        {1, 72, 10, 19},
        // Past the table (kind 1 with a number from 128, kind 3): entry 0.
        {1, 200, 0, 0}, {3, 1, 0, 0},
    };
    Source s = xjb();
    // Case i goes into normal voice i, at bytes 19 and 20 of its common block.
    for (int i = 0; i < int(std::size(cases)); ++i) {
        s.bytes[s.normal(i) + 19] = char(cases[i].kind);
        s.bytes[s.normal(i) + 20] = char(cases[i].number);
    }
    // Plug-in voices keep the kind one byte later in the old format.
    s.bytes[s.plugin(1, 0) + 19] = 2;
    s.bytes[s.plugin(1, 0) + 20] = char(130);
    const QByteArray d = s.convert(CXJBToXJFConverter::create());
    ASSERT_FALSE(d.isEmpty());
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const int c = voiceRecord(Normal, 0, i);
        EXPECT_EQ(d.at(c + 19), 0) << i;
        EXPECT_EQ(d.at(c + 20), cases[i].bank) << i;
        EXPECT_EQ(d.at(c + 21), cases[i].after) << i;
    }
    // Plug-in bank 1 voice 0 must come out as kind 2 number 130 does for a normal voice: 0, 0x41 =
    // 65, 2.
    const int p = voiceRecord(Plugin, 1, 0);
    EXPECT_EQ(d.mid(p + 19, 3), QByteArray::fromHex("004102"));
}

// Four normal voices, one per effect family. Each gets an old type and parameters at that family's
// offset in the old second block.
TEST(ConversionRules, XjbEffectParametersArePlacedByTheirTypesRow)
{
    Source s = xjb();
    // Voice 0: reverb 0x140 with old parameters 1-10.
    setType(s.bytes, s.normalSecond(0) + kXjbNormal[0], 0x140);
    // Old parameters follow the 2-byte type as 14-bit values, two bytes each.
    for (int i = 0; i < 10; ++i)
        set14(s.bytes, s.normalSecond(0) + kXjbNormal[0] + 2 + 2 * i, i + 1);
    // Voice 1: a reverb type the list lacks.
    setType(s.bytes, s.normalSecond(1) + kXjbNormal[0], 0x150);
    for (int i = 0; i < 10; ++i)
        set14(s.bytes, s.normalSecond(1) + kXjbNormal[0] + 2 + 2 * i, 100 + i);
    // Voice 2: chorus 0x210, old parameters 0, 7, 64, 127, 5.
    setType(s.bytes, s.normalSecond(2) + kXjbNormal[1], 0x210);
    const int chorus[] = {0, 7, 64, 127, 5, 6, 7, 8, 9, 10};
    for (int i = 0; i < 10; ++i)
        set14(s.bytes, s.normalSecond(2) + kXjbNormal[1] + 2 + 2 * i, chorus[i]);
    // Voice 3: insertion B 0xE50 with a first parameter code of 1.
    setType(s.bytes, s.normalSecond(3) + kXjbNormal[3], 0xE50);
    // Insertion B is given 16 old parameters, each with high byte 3 and low byte i.
    for (int i = 0; i < 16; ++i)
        set14(s.bytes, s.normalSecond(3) + kXjbNormal[3] + 2 + 2 * i, 3 * 128 + i);
    // Overwrites the low byte of the first parameter with 1, the code the converter translates.
    s.bytes[s.normalSecond(3) + kXjbNormal[3] + 3] = 1;

    const QByteArray d = s.convert(CXJBToXJFConverter::create());
    ASSERT_FALSE(d.isEmpty());
    const int rev = effect(Normal, 0, 0);
    EXPECT_EQ(type(d, rev), 0x140);
    // Old P0-P8 stay in slots 0-8 and slot 9 is zero. Old P9 moves to slot 10, and slots 11-15
    // take the fixed values 4, 64, 7, 64, 0.
    const int expected[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 10, 4, 64, 7, 64, 0};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(value14(d, rev + 2 + 2 * i), expected[i]) << "P" << i;

    const int unknown = effect(Normal, 1, 0);
    // A type missing from the placement list zeroes the whole converted effect, type and
    // parameters alike.
    EXPECT_EQ(d.mid(unknown, kEffectSize), QByteArray(kEffectSize, '\0'));

    const int cho = effect(Normal, 2, 1);
    // Chorus 0x210 is rewritten as 0x218.
    EXPECT_EQ(type(d, cho), 0x218);
    // Old P1-P3 of 7, 64 and 127 become chorusTranslationA at those indices (40, 1950, 7400, as
    // the table test fixes). Old P0 of 0 becomes 1.
    const int translated[4] = {1, 40, 1950, 7400};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(value14(d, cho + 2 + 2 * i), translated[i]) << "P" << i;
    EXPECT_EQ(value14(d, cho + 2 + 2 * 4), 5);   // old P4 to slot 4
    EXPECT_EQ(value14(d, cho + 2 + 2 * 12), 7);  // old P6 to slot 12
    EXPECT_EQ(value14(d, cho + 2 + 2 * 15), 10); // old P9 to slot 15

    const int insB = effect(Normal, 3, 3);
    EXPECT_EQ(type(d, insB), 0xE50);
    // Code 1 in the low byte of the first parameter becomes 8. The high byte 3 stays, and
    // parameters 1-15 are copied as they were.
    EXPECT_EQ(d.at(insB + 3), 8);
    EXPECT_EQ(d.at(insB + 2), 3);
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(value14(d, insB + 2 + 2 * i), 3 * 128 + i) << "P" << i;
}

// Insertion A types 0xA08 and 0xF18 drop to 0xA00 and 0xF10 for normal and drum voices, while
// 0xA00 and 0xF10 stay. Old byte 4 of the second block sets converted bytes 4 and 15: 5 gives 1
// and 4, 27 gives 5 and 0, and 40 gives 0 and 0.
TEST(ConversionRules, InsertionTypesAndConnectionBytes)
{
    const struct {
        int a, aAfter;
    } types[] = {{0xA00, 0xA00}, {0xA08, 0xA00}, {0xF10, 0xF10}, {0xF18, 0xF10}};
    const struct {
        int old, byte4, byte15;
    } connections[] = {{0, 0, 0}, {5, 1, 4}, {12, 1, 11}, {14, 2, 10}, {20, 2, 4}, {27, 5, 0}, {40, 0, 0}};
    Source s = xjb();
    for (int v = 0; v < 4; ++v) {
        setType(s.bytes, s.normalSecond(v) + kXjbNormal[2], types[v].a);
        // The old drum second block keeps insertion A at offset 61, while the normal block keeps
        // it at 68.
        setType(s.bytes, s.drumSecondAt(v) + 61, types[v].a); // drum insertion A
    }
    for (int v = 0; v < int(std::size(connections)); ++v)
        s.bytes[s.normalSecond(10 + v) + 4] = char(connections[v].old);
    const QByteArray d = s.convert(CXJBToXJFConverter::create());
    ASSERT_FALSE(d.isEmpty());
    for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(type(d, effect(Normal, v, 2)), types[v].aAfter) << v;
        EXPECT_EQ(type(d, effect(Drum, v, 2)), types[v].aAfter) << v;
    }
    for (int v = 0; v < int(std::size(connections)); ++v) {
        EXPECT_EQ(d.at(second(Normal, 10 + v) + 4), connections[v].byte4) << connections[v].old;
        EXPECT_EQ(d.at(second(Normal, 10 + v) + 15), connections[v].byte15) << connections[v].old;
    }
}

// Each case clears one normal voice's whole 191-byte second block, then sets both insertion types
// and the first control slot's destination. The converted destination depends on the types: with
// none, 33 gives 40 and 200 gives 0; with insertion A 0x931, 8 gives 13; with 0x500 or the unknown
// 0x000, 8 gives 9.
TEST(ConversionRules, ControlSlotsFollowTheirEffectParameters)
{
    const struct {
        int insA, insB, destination, after;
    } cases[] = {
        {0x931, 0, 8, 13},     {0x500, 0, 8, 9},       {0x000, 0, 8, 9},  // unknown type: row 0
        {0x500, 0x250, 15, 0}, {0x500, 0x250, 14, 20}, {0x500, 0x999, 15, 21}, // not found: kept
        {0, 0, 62, 39},        {0, 0, 63, 0},          {0, 0, 13, 13},   {0, 0, 33, 40}, {0, 0, 200, 0},
    };
    Source s = xjb();
    for (int v = 0; v < int(std::size(cases)); ++v) {
        const int sec = s.normalSecond(v);
        s.bytes.replace(sec, 191, QByteArray(191, '\0'));
        setType(s.bytes, sec + kXjbNormal[2], cases[v].insA);
        setType(s.bytes, sec + kXjbNormal[3], cases[v].insB);
        // Byte 2 of the first slot is its destination. Byte 5 past the slot start gets source 4,
        // which every case expects back as 12.
        s.bytes[sec + kXjbNormal[4] + 2] = char(cases[v].destination);
        s.bytes[sec + kXjbNormal[4] + 5] = 4; // slot 2: source 4
    }
    // Plug-in voices swap sources 4 and 6 in the effect step.
    const int plg = s.pluginSecondAt(0, 0) + 84 + 34; // old second byte of the first slot
    s.bytes[plg] = 4;
    s.bytes[plg + 5] = 6;
    const QByteArray d = s.convert(CXJBToXJFConverter::create());
    ASSERT_FALSE(d.isEmpty());
    for (int v = 0; v < int(std::size(cases)); ++v) {
        // First control slot of the converted normal second block.
        const int slot = second(Normal, v) + kSecondBlock[Normal].controls;
        EXPECT_EQ(quint8(d.at(slot + 2)), cases[v].after) << v;
        EXPECT_EQ(d.at(slot + 5), 12) << v; // source table: 4 becomes 12
    }
    const int slot = second(Plugin, 0) + kSecondBlock[Plugin].controls;
    // Old 4 becomes 12 and old 6 becomes 4, the controlSource values for 4 and 6.
    EXPECT_EQ(d.at(slot), 12);
    EXPECT_EQ(d.at(slot + 5), 4);
}

// xjd elements are 155 bytes each and start 4 bytes past the normal second block. Voice 0 checks
// wave and level; voice 1 checks the cutoff, the pitch and the table-driven bytes.
TEST(ConversionRules, ElementRules)
{
    Source s = xjd();
    // The element block of the xjd format is copied byte for byte.
    const auto el = [&s](int v, int e) { return s.normal(v) + 66 + 228 + 4 + 155 * e; };
    // Voice 0, element 0: wave 300 (+40) at level 110; element 1: wave 92
    // (-24) at level 20; element 2: wave bank 1, no wave rule.
    const struct {
        int e, bank, wave, level, levelAfter;
    } waves[] = {{0, 0, 300, 110, 112}, {1, 0, 92, 20, 16}, {2, 1, 92, 20, 20}, {3, 0, 1000, 64, 64}};
    // Bank at byte 1, 14-bit wave at byte 3, level at byte 59.
    for (const auto &w : waves) {
        const int at = el(0, w.e);
        s.bytes[at + 1] = char(w.bank);
        set14(s.bytes, at + 3, w.wave);
        s.bytes[at + 59] = char(w.level);
    }
    // Voice 1: the cutoff keeps when the factor is 0 (byte 37 = 126, 127) or
    // the cutoff is 0; the pitch keeps with no key follow; byte 38 = 0.
    for (int e = 0; e < 4; ++e) {
        const int at = el(1, e);
        s.bytes[at + 33] = char(e < 2 ? 90 : 0);
        s.bytes[at + 37] = char(e == 0 ? 126 : e == 1 ? 127 : 10);
        s.bytes[at + 153] = 0;
        s.bytes[at + 90] = char(e & 1);
        s.bytes[at + 91] = char(17 + e);
        s.bytes[at + 38] = char(e == 0 ? 0 : 5);
        s.bytes[at + 89] = char(9 + e);
        s.bytes[at + 17] = char(e == 3 ? 200 : 40);
        s.bytes[at + 149] = char(17);
        s.bytes[at + 154] = char(64);
    }
    const QByteArray d = s.convert(CXJDToXJFConverter::create());
    ASSERT_FALSE(d.isEmpty());
    for (const auto &w : waves) {
        const int at = element(0, w.e);
        // Elements 0 and 1, on bank 0, take a new level (110 to 112, 20 to 16). The bank 1 element
        // keeps its level.
        EXPECT_EQ(quint8(d.at(at + 59)), w.levelAfter) << w.e;
        // Bank 0 waves go through VC::wave(). Other banks keep the wave number.
        EXPECT_EQ(value14(d, at + 3), w.bank == 0 ? VC::wave(w.wave) : w.wave) << w.e;
    }
    // Wave 1000 becomes 1334, the same value the table test fixes.
    EXPECT_EQ(value14(d, element(0, 3) + 3), 1334);
    for (int e = 0; e < 4; ++e) {
        const int at = element(1, e);
        EXPECT_EQ(quint8(d.at(at + 33)), e < 2 ? 90 : 0) << e;
        EXPECT_EQ(d.at(at + 90), e & 1) << e;
        EXPECT_EQ(d.at(at + 91), 17 + e) << e;
        // A byte 38 of zero becomes 127; other values stay.
        EXPECT_EQ(quint8(d.at(at + 38)), e == 0 ? 127 : 5) << e;
        const int byte89[4] = {21, 10, 11, 12};
        // Byte 89 of 9 becomes 21, which is byte89(9). Elements 1-3 keep 10, 11 and 12.
        EXPECT_EQ(d.at(at + 89), byte89[e]) << e;
        EXPECT_EQ(d.at(at + 17), e == 3 ? 127 : 7) << e; // past the table: its last value
        // Byte 149 of 17 becomes 2, which is byte149(17). Byte 154 of 64 becomes 11, the byte149
        // value at 64.
        EXPECT_EQ(d.at(at + 149), 2) << e;
        EXPECT_EQ(d.at(at + 154), 11) << e;
    }
}

// The cutoff moves to the nearest entry of curve A, then of curve B, and the
// pitch to the last entry its key offset reaches, over the whole tables:
// below the first entry, past the last, and the pitch table's end.
TEST(ConversionRules, ElementCutoffAndPitchSearchTheirTables)
{
    // Row n is written to element n%4 of voice n/4, so rows 4-7 land on voice 1.
    Source s = xjd();
    const auto el = [&s](int v, int e) { return s.normal(v) + 66 + 228 + 4 + 155 * e; };
    const struct {
        int byte33, byte37, byte90, byte91, byte149, byte153;
        int cutoff, pitch90, pitch91;
    } rows[] = {
        {64, 8, 0, 10, 0, 2, 56, 0, 10},     {100, 0, 0, 100, 1, 100, 108, 1, 52},
        {127, 0, 1, 127, 1, 200, 127, 1, 127}, {5, 4, 1, 0, 0, 1, 0, 1, 0},
        {30, 2, 0, 0, 1, 255, 31, 1, 76},    {1, 64, 0, 127, 0, 0, 0, 0, 127},
        {90, 3, 1, 50, 1, 3, 89, 1, 52},     {120, 1, 0, 64, 0, 77, 125, 0, 94},
    };
    for (int n = 0; n < int(std::size(rows)); ++n) {
        const int at = el(n / 4, n % 4);
        s.bytes[at + 33] = char(rows[n].byte33);
        s.bytes[at + 37] = char(rows[n].byte37);
        s.bytes[at + 90] = char(rows[n].byte90);
        s.bytes[at + 91] = char(rows[n].byte91);
        s.bytes[at + 149] = char(rows[n].byte149);
        s.bytes[at + 153] = char(rows[n].byte153);
    }
    const QByteArray d = s.convert(CXJDToXJFConverter::create());
    ASSERT_FALSE(d.isEmpty());
    for (int n = 0; n < int(std::size(rows)); ++n) {
        const int at = element(n / 4, n % 4);
        EXPECT_EQ(quint8(d.at(at + 33)), rows[n].cutoff) << n;
        EXPECT_EQ(d.at(at + 90), rows[n].pitch90) << n;
        EXPECT_EQ(d.at(at + 91), rows[n].pitch91) << n;
    }

    // Equal entries: the last of them; equal distances: the lower entry.
    EXPECT_EQ(VC::nearestOnCurveA(VC::curveA(0) - 1, -1), 0);
    EXPECT_EQ(VC::nearestOnCurveA(VC::curveA(0), -1), 4);
    EXPECT_EQ(VC::nearestOnCurveB(VC::curveB(0), -1), 8);
    EXPECT_EQ(VC::nearestOnCurveA((VC::curveA(17) + VC::curveA(18)) / 2, -1), 17);
    EXPECT_EQ(VC::nearestOnCurveA((VC::curveA(17) + VC::curveA(18)) / 2 + 1, -1), 18);
    // Curve A's top entry returns the second argument, -1, here. Curve B does the same for
    // INT64_MAX with 90.
    EXPECT_EQ(VC::nearestOnCurveA(VC::curveA(127), -1), -1);
    EXPECT_EQ(VC::nearestOnCurveB(INT64_MAX, 90), 90);
    EXPECT_EQ(VC::lastPitchAtMost(0, VC::pitch(0)), 0);
    EXPECT_EQ(VC::lastPitchAtMost(1, VC::pitch(1) - 1), 0);
    EXPECT_EQ(VC::lastPitchAtMost(127, VC::pitch(128)), 128);
    // Key offset 200 with no limit reaches index 255, the end of the 256-entry pitch table.
    EXPECT_EQ(VC::lastPitchAtMost(200, INT64_MAX), 255);
}

// Old element byte 92 lands at converted byte 94. xjb elements are 152 bytes and start right after
// the 191-byte second block. Both cases fit twice the old value plus 8, mod 256: 2*10+8 = 28, and
// 2*200+8 = 408, less 256, gives 152.
TEST(ConversionRules, XjbElementByte94DoublesAndWraps)
{
    Source s = xjb();
    s.bytes[s.normal(0) + 66 + 191 + 92] = char(200);
    s.bytes[s.normal(0) + 66 + 191 + 152 + 92] = char(10);
    const QByteArray d = s.convert(CXJBToXJFConverter::create());
    ASSERT_FALSE(d.isEmpty());
    EXPECT_EQ(quint8(d.at(element(0, 0) + 94)), 152);
    EXPECT_EQ(quint8(d.at(element(0, 1) + 94)), 28);
    EXPECT_EQ(d.at(element(0, 3) + 2), 3);
}

TEST(ConversionRules, XjdKeysAndTypes)
{
    Source s = xjd();
    // Drum keys start 4 bytes past the 183-byte xjd drum second block and are 50 bytes each.
    const int key = s.drum(0) + 66 + 183 + 4;
    // Key 0: wave type 0 with wave number 0; key 1: no group.
    s.bytes[key + 0] = 1;
    s.bytes[key + 1] = 0;
    s.bytes[key + 6] = 0;
    s.bytes[key + 7] = 0;
    // Second key: byte 1 set and bytes 8-9 zero. These come out as 0x3F, 0x10.
    s.bytes[key + 50 + 1] = 1;
    s.bytes[key + 50 + 8] = 0;
    s.bytes[key + 50 + 9] = 0;
    // Normal voice 0: chorus 0x240; voice 1: 0x248; voice 2: insertion B
    // 0xE50 with code 0.
    for (int v = 0; v < 2; ++v) {
        const int cho = s.normalSecond(v) + 55; // xjd moves bytes 15-227 to 17-229
        setType(s.bytes, cho, v == 0 ? 0x240 : 0x248);
        for (int i = 0; i < 16; ++i)
            set14(s.bytes, cho + 2 + 2 * i, 10 + i);
    }
    // Insertion B of xjd normal voice 2 sits at second-block offset 126, with code 0 in the low
    // byte of its first parameter. It comes out as 11, where xjb code 1 gives 8.
    setType(s.bytes, s.normalSecond(2) + 126, 0xE50);
    s.bytes[s.normalSecond(2) + 126 + 3] = 0;
    // Plug-in voice 0: insertion A 0xA08, insertion B 0xF18, sources 4 and 6.
    setType(s.bytes, s.pluginSecondAt(0, 0) + 86, 0xA08);
    setType(s.bytes, s.pluginSecondAt(0, 0) + 120, 0xF18);
    s.bytes[s.pluginSecondAt(0, 0) + 154] = 4;
    s.bytes[s.pluginSecondAt(0, 0) + 159] = 6;

    const QByteArray d = s.convert(CXJDToXJFConverter::create());
    ASSERT_FALSE(d.isEmpty());
    // First converted drum key, straight after the converted drum second block.
    const int out = voiceRecord(Drum, 0, 0) + kCommonSize + kSecondBlock[Drum].size;
    EXPECT_EQ(d.at(out + 0), 0);
    EXPECT_EQ(value14(d, out + 6), 1);
    EXPECT_EQ(d.mid(out + 50 + 8, 2), QByteArray::fromHex("3F10"));

    const int cho0 = effect(Normal, 0, 1);
    EXPECT_EQ(type(d, cho0), 0x210);
    // 0x240 becomes 0x210 with its parameters regrouped. Slots 0-3 hold old P0 (10), slots 4-5 old
    // P2-P3, slot 9 old P9, slots 12-15 old P5-P8, and the rest are zero.
    const int after0[16] = {10, 10, 10, 10, 12, 13, 0, 0, 0, 19, 0, 0, 15, 16, 17, 18};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(value14(d, cho0 + 2 + 2 * i), after0[i]) << "0x240 P" << i;
    const int cho1 = effect(Normal, 1, 1);
    EXPECT_EQ(type(d, cho1), 0x220);
    // 0x248 becomes 0x220 with a different regrouping, which puts the value 129 in slots 5 and 6.
    const int after1[16] = {10, 12, 10, 12, 13, 129, 129, 0, 0, 19, 0, 0, 15, 16, 17, 18};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(value14(d, cho1 + 2 + 2 * i), after1[i]) << "0x248 P" << i;
    EXPECT_EQ(d.at(effect(Normal, 2, 3) + 3), 11);

    EXPECT_EQ(type(d, effect(Plugin, 0, 2)), 0xA00);
    EXPECT_EQ(type(d, effect(Plugin, 0, 3)), 0xF10);
    EXPECT_EQ(d.at(second(Plugin, 0) + 154), 12);
    EXPECT_EQ(d.at(second(Plugin, 0) + 159), 4);
}

// Checks that every type with a placement row is a known effect type. Also fixes the pair counts
// per family, single entries, extremes and the order of the tables that are searched.
TEST(ConversionTables, HoldTheValuesTheFormatsFix)
{
    EXPECT_EQ(VC::kEffectTypes, 129);
    for (VC::Family f : {VC::Reverb, VC::Chorus, VC::InsertionA, VC::InsertionB})
        for (int i = 0; i < 0x1000; ++i)
            if (VC::placementRow(f, i) >= 0) {
                EXPECT_TRUE(VC::isKnownEffectType(i)) << f << " " << i;
            }
    EXPECT_EQ(VC::pairCount(VC::Reverb), 12);
    EXPECT_EQ(VC::pairCount(VC::Chorus), 26);
    EXPECT_EQ(VC::pairCount(VC::InsertionA), 28);
    EXPECT_EQ(VC::pairCount(VC::InsertionB), 15);

    const struct {
        int (*table)(int);
        int index, value;
    } rows[] = {
        {VC::wave, 0, 0},      {VC::wave, 1, 5},         {VC::wave, 2, 10},        {VC::wave, 5, 15},
        {VC::wave, 11, 4},     {VC::wave, 127, 148},     {VC::wave, 128, 149},     {VC::wave, 1000, 1334},
        {VC::wave, 1309, 1709}, {VC::wave, 1310, 0},     {VC::wave, 1311, 0},      {VC::wave, 1312, 0},
        {VC::level, 80, 12},   {VC::level, 92, -24},     {VC::level, 184, 24},     {VC::level, 1300, -5},
        {VC::factor, 0, 255},  {VC::factor, 8, 128},     {VC::factor, 16, 96},     {VC::factor, 32, 64},
        {VC::factor, 64, 32},  {VC::factor, 100, 11},    {VC::factor, 125, 1},     {VC::factor, 126, 0},
        {VC::factor, 127, 0},  {VC::factor, 128, 0},     {VC::pitch, 0, 8453},     {VC::pitch, 24, 9573},
        {VC::pitch, 25, 9613}, {VC::pitch, 127, 14393},  {VC::pitch, 128, 14453},  {VC::byte17, 0, 0},
        {VC::byte17, 9, 2},    {VC::byte17, 20, 3},      {VC::byte17, 21, 4},      {VC::byte17, 40, 7},
        {VC::byte17, 64, 18},  {VC::byte17, 100, 62},    {VC::byte17, 120, 125},   {VC::byte17, 121, 127},
        {VC::byte149, 16, 1},  {VC::byte149, 17, 2},     {VC::byte149, 64, 11},    {VC::byte149, 100, 39},
        {VC::byte149, 127, 100}, {VC::byte89, 9, 21},    {VC::byte89, 18, 21},     {VC::byte89, 23, 0},
        {VC::chorusTranslationA, 7, 40}, {VC::chorusTranslationA, 64, 1950}, {VC::chorusTranslationA, 127, 7400},
        {VC::chorusTranslationB, 64, 4100}, {VC::chorusTranslationB, 127, 14800},
        {VC::arpeggio, 31, 54}, {VC::arpeggio, 64, 74},  {VC::arpeggio, 128, 3 * 128 + 34},
        {VC::arpeggio, 255, 11 * 128 + 68}, {VC::controlSource, 4, 12}, {VC::controlSource, 6, 4},
        {VC::controlSource, 10, 0}, {VC::destination, 14, 20}, {VC::destination, 32, 38},
        {VC::destination, 33, 40}, {VC::destination, 61, 68},
    };
    for (const auto &r : rows)
        EXPECT_EQ(r.table(r.index), r.value) << r.index;

    // Scans all kWaves entries for the largest wave, the count of nonzero level offsets and the
    // range of those offsets.
    int largestWave = 0, largestArp = 0, levels = 0, lowLevel = 0, highLevel = 0;
    for (int w = 0; w < VC::kWaves; ++w) {
        largestWave = std::max(largestWave, VC::wave(w));
        levels += VC::level(w) != 0;
        lowLevel = std::min(lowLevel, VC::level(w));
        highLevel = std::max(highLevel, VC::level(w));
    }
    for (int i = 0; i < 256; ++i)
        largestArp = std::max(largestArp, VC::arpeggio(i));
    EXPECT_EQ(largestWave, 1858);
    EXPECT_EQ(largestArp, 1768);
    EXPECT_EQ(levels, 120);
    EXPECT_GE(lowLevel, -29);
    EXPECT_LE(highLevel, 40);
    // Pitch must rise strictly over all 256 entries.
    for (int i = 1; i < 256; ++i)
        EXPECT_LT(VC::pitch(i - 1), VC::pitch(i)) << i;
    for (int i = 1; i < 128; ++i) {
        EXPECT_LE(VC::factor(i), VC::factor(i - 1)) << i;
        EXPECT_LE(VC::curveA(i - 1), VC::curveA(i)) << i;
        EXPECT_LE(VC::curveB(i - 1), VC::curveB(i)) << i;
        EXPECT_LT(VC::chorusTranslationA(i - 1), VC::chorusTranslationA(i)) << i;
        EXPECT_LT(VC::chorusTranslationB(i - 1), VC::chorusTranslationB(i)) << i;
        EXPECT_LE(VC::byte17(i - 1), VC::byte17(i)) << i;
        EXPECT_LE(VC::byte149(i - 1), VC::byte149(i)) << i;
    }
    EXPECT_EQ(VC::curveA(64), 3211);
    EXPECT_EQ(VC::curveB(127), 873372);
}
