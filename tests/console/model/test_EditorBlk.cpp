// Loading the block map: the definition tables, the address arithmetic, the
// lookups every other part of the map relies on, and the loads that must
// fail (a missing required item or an index that points nowhere).
#include "BlockMapFixture.h"

#include "model/CAsgnStyle.h"
#include "model/CBlkAdrs.h"
#include "model/CStrArray.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using namespace BlockMapFixture;

namespace {

// Hands the array's own storage to the map's calls, which take raw byte pointers. The pointer
// stays valid only while the array lives and keeps its size, so each address is built into a named
// local before it is passed.
uchar *u(QByteArray &b)
{
    return reinterpret_cast<uchar *>(b.data());
}

// Visits every address of every group of every block: for each repeat, the
// repeating bytes of the group's range stepped from its start.
template <typename Fn>
void forEachParameter(CEditorBlk &blk, int adrLen, Fn fn)
{
    // Every helper call here is an ASSERT, so a failure returns from this helper only: the visit
    // stops and the calling test goes on to its own later checks.
    for (int bi = 0; bi < blk.GetBlkCount(); ++bi) {
        BLK b;
        ASSERT_TRUE(blk.GetBlkByNumber(bi, b));
        for (int j = 0; j < b.paramCount; ++j) {
            const BLKPRM &g = b.params[j];
            const BLKADRINFO &r = b.ranges[g.rangeIndex];
            // Repeat index -> address for ranges whose repeating bytes are
            // ordered like the index (the last repeating byte fastest).
            for (int rep = 0; rep < g.repeatCount; ++rep) {
                // Starts from the group's own address, so the last byte and every byte whose range
                // dimension is 1 keep the group's values; only the repeating bytes are rewritten
                // below.
                QByteArray a(reinterpret_cast<const char *>(g.address), adrLen);
                int rest = rep;
                // The index is decoded like a mixed-radix number, from the second-to-last byte
                // towards the first. Example with info0=370000,370F7F,000000,000F00 and group 37
                // 00 12: byte 1 has dimension 16 and byte 0 has dimension 1, so repeat 5 gives 37
                // 05 12.
                for (int k = adrLen - 2; k >= 0; --k) {
                    const int dim = r.high[k] - r.low[k] + 1;
                    if (dim > 1) {
                        // The digit is added to the range's start byte, not to its low bound. The
                        // two agree in the fixture, whose ranges start at 00.
                        a[k] = char(r.start[k] + rest % dim);
                        rest /= dim;
                    }
                }
                // The callback gets its own copy of the address, so it may hand it to calls that
                // write through it without disturbing the next repeat.
                fn(b, g, rep, a);
            }
        }
    }
}

} // namespace

TEST(EditorBlkLoad, FixtureDefinitionTables)
{
    Map m;
    ASSERT_TRUE(m.load(fixtureText()));
    CEditorBlk &blk = m.blk;

    const BLKCOMINFO &ci = blk.GetComInfo();
    EXPECT_TRUE(ci.editMode);
    EXPECT_TRUE(ci.partMode);
    EXPECT_TRUE(ci.libMode);
    EXPECT_EQ(ci.libModeNumber, 3);
    // initial_edit holds two numbers. They fall back to -1 each when the item is absent (see
    // OptionalItemsFallBackToDefaults).
    EXPECT_EQ(ci.initialEdit[0], 2);
    EXPECT_EQ(ci.initialEdit[1], 5);
    EXPECT_TRUE(ci.storeMode);
    EXPECT_EQ(ci.initFile, QStringLiteral("init.ini"));
    EXPECT_TRUE(ci.customMode);
    EXPECT_EQ(ci.saveMode, 2);

    int len = 0;
    // The on form of the voice-mode message is returned together with its length. The pointer
    // belongs to the map and is not freed here.
    uchar *msg = blk.GetVoiceModeData(true, len);
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(hex(QByteArray(reinterpret_cast<char *>(msg), len)), "F0 43 10 7F 1C 01 F7");
    msg = blk.GetVoiceModeData(false, len);
    // The off form differs from the on form only in byte 5, which the on message sets to 01.
    EXPECT_EQ(msg[5], 0);

    EXPECT_EQ(blk.GetVoiceNameTerminator(), ' ');
    char backslash = '\\', zero = 0, space = ' ', a = 'a';
    EXPECT_TRUE(blk.IsInvalidChar(&backslash, false));
    EXPECT_TRUE(blk.IsInvalidChar(&zero, false)); // row "1" absent: code 0
    EXPECT_FALSE(blk.IsInvalidChar(&a, false));
    // The second argument selects a different character set: space is refused only there, and
    // backslash only in the first.
    EXPECT_TRUE(blk.IsInvalidChar(&space, true));
    EXPECT_FALSE(blk.IsInvalidChar(&backslash, true));

    EXPECT_TRUE(blk.IsDisableCmd(9));
    EXPECT_FALSE(blk.IsDisableCmd(6));

    // A rule section with 'size=3' and rows "0" and "2": the missing row
    // repeats row 0; a rule whose section is missing has no entries.
    ASSERT_NE(blk.GetAssignRuleData(0), nullptr);
    // Row 1 is filled as a copy of row 0, moved on by one place: offset 1, and code 3 as row 0
    // sets it.
    const ASSIGN_RULE_DATA &r0 = *blk.GetAssignRuleData(0);
    ASSERT_EQ(r0.entries.size(), 3);
    EXPECT_EQ(r0.entries[1].offset, 1);
    EXPECT_EQ(r0.entries[1].code, 3);
    EXPECT_EQ(r0.entries[2].offset, 2);
    EXPECT_TRUE(blk.GetAssignRuleData(1)->entries.isEmpty());
    // Indexes past the last rule and below zero both give no rule rather than an empty one.
    EXPECT_EQ(blk.GetAssignRuleData(2), nullptr);
    EXPECT_EQ(blk.GetAssignRuleData(-1), nullptr);

    ASSERT_EQ(blk.GetBlkCount(), 3);
    ASSERT_NE(blk.GetNameList(1), nullptr);
    // Block 1 has five names, one per group. These are the five groups whose eight repeats make
    // the 5 * 8 in the visit count below.
    EXPECT_EQ(blk.GetNameList(1)->count(), 5);
    EXPECT_EQ(blk.GetNameList(1)->at(4), QStringLiteral("Cutoff"));
    EXPECT_EQ(blk.GetVolumeNum(), 8);
}

TEST(EditorBlkLoad, InitialValuesLandInEveryRepeatOfAllThreeCopies)
{
    Map m;
    ASSERT_TRUE(m.load(fixtureText()));
    // The part block repeats eight times, once per part byte 00 to 07. Every repeat must hold the
    // initial values, not just repeat 0.
    for (int part = 0; part < 8; ++part) {
        QByteArray a = bytes({0x37, part, 0x06});
        uchar out[4] = {};
        // The read returns the parameter's byte length: 2 for the value at 06.
        ASSERT_EQ(m.blk.GetData(0, u(a), out), 2) << part;
        EXPECT_EQ(out[0], 0x00);
        EXPECT_EQ(out[1], 0x00);
        QByteArray v = bytes({0x37, part, 0x10});
        // The value is read through the reference copy and through the default copy as well as the
        // current one. All three must hold the initial 0x64.
        ASSERT_EQ(m.blk.GetDataRef(0, u(v), out), 1);
        EXPECT_EQ(out[0], 0x64);
        uchar *def = nullptr;
        uchar n = 0;
        ASSERT_TRUE(m.blk.GetDef(0, u(v), def, n));
        EXPECT_EQ(def[0], 0x64);
    }
    // The 2-byte tempo: row 0 gives 01, its continuation row 7F; the
    // continuation's limits are byte 1 of the limits.
    QByteArray tempo = bytes({0x36, 0x00, 0x20});
    PRMINFO info;
    ASSERT_TRUE(m.blk.GetPrmInfo(0, u(tempo), info));
    EXPECT_EQ(info.length, 2);
    EXPECT_EQ(info.assignStyle, 4);
    EXPECT_EQ(info.name, QStringLiteral("Tempo"));
    EXPECT_EQ(info.minimum[0], 0x00);
    EXPECT_EQ(info.maximum[0], 0x3F);
    EXPECT_EQ(info.maximum[1], 0x7F);
    uchar out[2] = {};
    ASSERT_EQ(m.blk.GetData(0, u(tempo), out), 2);
    EXPECT_EQ(out[0], 0x01);
    EXPECT_EQ(out[1], 0x7F);
}

// Each address produced by the repeat decoding must resolve back to its own block and group. It
// must also read the same bytes by address as by explicit repeat.
TEST(EditorBlkLoad, EveryParameterIsFoundByItsAddress)
{
    Map m;
    ASSERT_TRUE(m.load(fixtureText()));
    int visited = 0;
    forEachParameter(m.blk, 3, [&](const BLK &b, const BLKPRM &g, int rep, QByteArray a) {
        ++visited;
        BLKPRM found;
        int index = -1;
        BLK fb;
        ASSERT_TRUE(m.blk.GetBlkPrmAndOffset(0, u(a), fb, found, index)) << hex(a).constData();
        EXPECT_EQ(found.address, g.address);
        EXPECT_EQ(QByteArray(fb.name), QByteArray(b.name));
        EXPECT_EQ(m.blk.GetParamSize(0, u(a)), g.length);
        uchar out[8] = {};
        ASSERT_EQ(m.blk.GetData(0, u(a), out), g.length);
        // A repeat's bytes sit one stride after the previous repeat's. For example, data offset 2,
        // repeat 3 and stride 64 give byte 2 + 3 * 64 = 194 of the block memory.
        const int pos = g.dataOffset + rep * b.ranges[g.rangeIndex].stride;
        EXPECT_EQ(QByteArray(reinterpret_cast<char *>(out), g.length),
                  QByteArray(reinterpret_cast<char *>(b.curData + pos), g.length));
        // The explicit-repeat form reads the same bytes.
        uchar viaRepeat[8] = {};
        EXPECT_EQ(m.blk.GetData(0, rep, g.address, viaRepeat), g.length);
        EXPECT_EQ(std::memcmp(out, viaRepeat, g.length), 0);
    });
    // Three groups of the non-repeating common block, five groups in each of 8 parts, and two
    // groups in each of 4 repeats of the third block: 51 addresses.
    EXPECT_EQ(visited, 3 + 5 * 8 + 2 * 4);
}

TEST(EditorBlkLoad, AddressArithmetic)
{
    // info0=370000,370F7F,000000,000F00,64: 16 repeats; 37 05 12 lies in the
    // range with base 37 00 12 and repeat index 5.
    uchar start[3] = {0x37, 0x00, 0x00}, end[3] = {0x37, 0x0F, 0x7F};
    uchar low[3] = {0, 0, 0}, high[3] = {0, 0x0F, 0};
    BLKADRINFO r{start, end, low, high, 64};
    uchar a[3] = {0x37, 0x05, 0x12};
    // The repeat count is the product of (high - low + 1) over the bytes: 1 * 16 * 1 = 16.
    EXPECT_EQ(CEditorBlk::GetRepeatCount(low, high, 3), 16);
    EXPECT_EQ(CEditorBlk::GetRepeatCount(a, 3, r), 5);
    EXPECT_EQ(CEditorBlk::GetRepeatCount(a, 3, start, high, low), 5);

    uchar dst[200] = {};
    char value[] = "7F40";
    // Parses one byte (7F) from the hex text and stores it three times, 64 bytes apart, starting
    // at dst + 3. Bytes 3, 67 and 131 are set, and byte 4 stays 0 because only one byte is taken
    // from "7F40".
    CEditorBlk::SetGmemRepeat(value, dst + 3, 1, 64, 3);
    EXPECT_EQ(dst[3], 0x7F);
    EXPECT_EQ(dst[67], 0x7F);
    EXPECT_EQ(dst[131], 0x7F);
    EXPECT_EQ(dst[4], 0x00);

    Map m;
    ASSERT_TRUE(m.load(fixtureText()));
    BLK part;
    ASSERT_TRUE(m.blk.GetBlkByNumber(1, part));
    uchar base[3];
    uchar in[3] = {0x37, 0x05, 0x12};
    // The base address zeroes the repeating byte and keeps the others, so 37 05 12 maps to repeat
    // 0 at 37 00 12.
    ASSERT_TRUE(m.blk.GetBassAdrs(in, part, base));
    EXPECT_EQ(hex(QByteArray(reinterpret_cast<char *>(base), 3)), "37 00 12");
    uchar outside[3] = {0x37, 0x08, 0x12};
    // The part block covers part bytes 00 to 07 only, so 37 08 12 has no base.
    EXPECT_FALSE(m.blk.GetBassAdrs(outside, part, base));

    EXPECT_EQ(m.blk.GetBlkNumber(0, in), 1);
    EXPECT_EQ(m.blk.GetBlkNumber(0, outside), 0); // none: the same as block 0
    EXPECT_FALSE(m.blk.IsParam(0, outside));
    EXPECT_FALSE(m.blk.IsParam(1, in)); // a type without an address length
    uchar noGroup[3] = {0x37, 0x01, 0x13};
    // 37 01 13 lies inside the part range, but no group has parameter byte 13. It is not a
    // parameter, and its size reads as 0.
    EXPECT_FALSE(m.blk.IsParam(0, noGroup));
    EXPECT_EQ(m.blk.GetParamSize(0, noGroup), 0);

    BLK key;
    key.memSize = 64;
    key.midiType = 0;
    key.rowCount = 2;
    char name[] = "Elem";
    key.name = name;
    BLK found;
    // The key holds memory size, MIDI type, row count and name. With those of Elem it finds block
    // 2's data; changing the row count to 3 alone is enough for no block to match.
    ASSERT_TRUE(m.blk.GetBlk(key, found));
    EXPECT_EQ(found.curData, m.blk.GetBlkByNumber(2, part) ? part.curData : nullptr);
    key.rowCount = 3;
    EXPECT_FALSE(m.blk.GetBlk(key, found));
}

TEST(EditorBlkLoad, SteppingThroughGroupsAndRepeats)
{
    Map m;
    ASSERT_TRUE(m.load(fixtureText()));
    // Parameter number n of the part block: group n mod 5, repeat n / 5.
    struct Case
    {
        unsigned block;
        int n;
        bool ok;
        const char *address;
    };
    const Case cases[] = {
        {1, 0, true, "37 00 10"},  {1, 4, true, "37 00 06"}, {1, 6, true, "37 01 11"},
        {1, 39, true, "37 07 06"}, {1, 40, false, ""},       // repeat 8 does not exist
        {1, -1, false, ""},        {3, 0, false, ""},         // no such block
        {0, 2, true, "36 00 20"},  {0, 3, false, ""},         // the common block does not repeat
        {2, 7, true, "47 03 06"},
    };
    for (const Case &c : cases) {
        uchar out[3] = {};
        EXPECT_EQ(m.blk.GetParamAddress(c.block, c.n, out), c.ok) << c.block << "/" << c.n;
        if (c.ok) {
            EXPECT_EQ(hex(QByteArray(reinterpret_cast<char *>(out), 3)), QByteArray(c.address)) << c.n;
        }
    }

    QByteArray a = bytes({0x37, 0x03, 0x11});
    uchar *out = nullptr;
    // The step counts from the given address's own group (group 1 here) and lands in repeat 0: +2
    // reaches group 3 at 37 00 05, and -1 reaches group 0 at 37 00 10. The result is allocated by
    // the call and released with delete[].
    ASSERT_TRUE(m.blk.GetAddress(0, u(a), 2, out));
    EXPECT_EQ(hex(QByteArray(reinterpret_cast<char *>(out), 3)), "37 00 05");
    delete[] out;
    ASSERT_TRUE(m.blk.GetAddress(0, u(a), -1, out));
    EXPECT_EQ(hex(QByteArray(reinterpret_cast<char *>(out), 3)), "37 00 10");
    delete[] out;
    // From group 1, -2 and +4 would fall outside groups 0 to 4, so both are refused.
    EXPECT_FALSE(m.blk.GetAddress(0, u(a), -2, out));
    EXPECT_FALSE(m.blk.GetAddress(0, u(a), 4, out));

    // The byte before a value is read only inside the block.
    QByteArray first = bytes({0x37, 0x00, 0x10});
    uchar prev[1] = {0xAA};
    // 37 00 10 is the first group of the block, so no byte precedes it and nothing is read.
    EXPECT_FALSE(m.blk.GetData(0, u(first), prev, -1));
    QByteArray pan = bytes({0x37, 0x02, 0x11});
    // The byte before part 2's pan is part 2's volume, which holds the initial 0x64.
    ASSERT_TRUE(m.blk.GetData(0, u(pan), prev, -1));
    EXPECT_EQ(prev[0], 0x64);
}

TEST(EditorBlkLoad, BankBlockLayouts)
{
    Map m;
    ASSERT_TRUE(m.load(fixtureText()));
    CBlkAdrs adrs;
    adrs.InitSet(&m.formats);
    ASSERT_TRUE(adrs.MakeList(m.path));
    // bank_block_adrs_list gives two layouts. Layout 1 lists two blocks, and its first is the part
    // block of MIDI type 0.
    ASSERT_EQ(adrs.GetLayoutCount(), 2);
    ASSERT_EQ(adrs.GetBlkAdrsSize(1), 2);
    LIBVCEDATA_ADRS e = adrs.GetVceDataFileBlk(1, 0);
    EXPECT_EQ(e.midiType, 0);
    EXPECT_EQ(hex(QByteArray(reinterpret_cast<char *>(e.address), 3)), "37 00 00");
    // A layout past the list has no blocks, and an entry past a layout's blocks has a null
    // address.
    EXPECT_EQ(adrs.GetBlkAdrsSize(2), 0);
    EXPECT_EQ(adrs.GetVceDataFileBlk(0, 2).address, nullptr);

    // Giving a layout entry the MIDI type that has no address length makes the bank table refuse
    // to load. The block map itself still loads, because it reads other sections.
    QByteArray text = setItem(fixtureText(), "Layout0", "1", "1,360000");
    Map typeWithoutAddress;
    ASSERT_TRUE(typeWithoutAddress.load(text));
    CBlkAdrs failing;
    failing.InitSet(&typeWithoutAddress.formats);
    EXPECT_FALSE(failing.MakeList(typeWithoutAddress.path));

    Map empty;
    // A list of size 0 loads with no layouts.
    ASSERT_TRUE(empty.load(setItem(fixtureText(), "bank_block_adrs_list", "size", "0")));
    CBlkAdrs none;
    none.InitSet(&empty.formats);
    EXPECT_TRUE(none.MakeList(empty.path));
    EXPECT_EQ(none.GetLayoutCount(), 0);
}

// Each edit of the fixture and whether the map must still load.
struct LoadCase
{
    const char *what;
    QByteArray (*edit)(const QByteArray &);
    bool loads;
};

// The lambdas capture nothing, so they convert to the plain function pointer that LoadCase holds.
#define DROP_SECTION(s) [](const QByteArray &t) { return removeSection(t, s); }
#define DROP_ITEM(s, k) [](const QByteArray &t) { return removeItem(t, s, k); }
#define SET_ITEM(s, k, v) [](const QByteArray &t) { return setItem(t, s, k, v); }

const LoadCase kLoadCases[] = {
    {"fixture as is", [](const QByteArray &t) { return t; }, true},
    // Required sections and items.
    {"no [common_info]", DROP_SECTION("common_info"), false},
    {"no edit_mode", DROP_ITEM("common_info", "edit_mode"), false},
    {"voice mode without [voice_mode]", DROP_SECTION("voice_mode"), false},
    {"no mode_off", DROP_ITEM("voice_mode", "mode_off"), false},
    {"no voice midi_format", DROP_ITEM("voice_mode", "midi_format"), false},
    {"part mode without [part_mode]", DROP_SECTION("part_mode"), false},
    {"no part_max", DROP_ITEM("part_mode", "part_max"), false},
    {"no waitTime", DROP_ITEM("part_mode", "waitTime"), false},
    {"no part assign row", DROP_ITEM("part_mode", "1"), false},
    {"no disable_cmd row", DROP_ITEM("disable_cmd", "1"), false},
    {"no AssignRule row", DROP_ITEM("AssignRule", "1"), false},
    {"rule without size", DROP_ITEM("Rule0", "size"), false},
    {"no [block_list]", DROP_SECTION("block_list"), false},
    {"no block_list row", DROP_ITEM("block_list", "2"), false},
    {"no block section", DROP_SECTION("Elem"), false},
    {"no MemSize", DROP_ITEM("Part", "MemSize"), false},
    {"no midi", DROP_ITEM("Part", "midi"), false},
    {"no adrsInfoSize", DROP_ITEM("Part", "adrsInfoSize"), false},
    {"no Name", DROP_ITEM("Part", "Name"), false},
    {"no BlkPrmSize", DROP_ITEM("Part", "BlkPrmSize"), false},
    {"no block size", DROP_ITEM("Part", "size"), false},
    {"no group row", DROP_ITEM("Part", "3"), false},
    {"no continuation row", DROP_ITEM("Part", "5"), false},
    {"custom_mode without save_mode", DROP_ITEM("save_info", "save_mode"), false},
    {"no solo_mode", DROP_ITEM("solo_mute_info", "solo_mode"), false},
    {"no volume midi_format", DROP_ITEM("solo_mute_info", "midi_format"), false},
    {"no [InitLinkList]", DROP_SECTION("InitLinkList"), false},
    {"no [Init adrs]", DROP_SECTION("Init adrs"), false},
    {"no [InitDataMapList]", DROP_SECTION("InitDataMapList"), false},
    {"no [Init data]", DROP_SECTION("Init data"), false},
    {"no address set section", DROP_SECTION("AdrsSet1"), false},
    {"no key map section", DROP_SECTION("Map1"), false},
    {"no key map row", DROP_ITEM("Map1", "1"), false},
    {"no data set prmSize", DROP_ITEM("Data0", "prmSize"), false},
    {"no link row", DROP_ITEM("InitLinkList", "1"), false},
    // Types without an address length.
    {"block of a type without address", SET_ITEM("Part", "midi", "1"), false},
    {"volumes of a type without address", SET_ITEM("solo_mute_info", "midi_format", "1"), false},
    {"part assign of a type without address", SET_ITEM("part_mode", "0", "1,360010,1,05"), false},
    {"address rule of a type without address", SET_ITEM("AdrsSet0", "0", "1,000005,FFFF00"), false},
    // Indexes that point nowhere.
    {"range index past the ranges", SET_ITEM("Part", "0", "370010,1,0,1,00,7F,64,0,0,-1,PartVolume"), false},
    {"more groups than rows", SET_ITEM("Part", "BlkPrmSize", "6"), false},
    {"values past the block memory", SET_ITEM("Part", "MemSize", "455"), false},
    {"negative data offset", SET_ITEM("Part", "0", "370010,0,-1,1,00,7F,64,0,0,-1,PartVolume"), false},
    {"zero length", SET_ITEM("Common", "1", "360011,0,17,0,00,7F,00,0,0,-1,Spare"), false},
    {"low bound above high bound", SET_ITEM("Part", "info0", "370000,37077F,000700,000000,64"), false},
    {"repeats beyond the int range",
     [](const QByteArray &t) {
         // A four-byte address repeating over every value of each byte:
         // 256^4 repeats.
         QByteArray s = setItem(t, "RuleFmt", "adrsLen", "4");
         // The list grows to four rows, and row 3 is added after row 2 with the same \r line
         // ending the file's other lines carry.
         s = setItem(s, "block_list", "size", "4");
         s = edit(s, [](const QByteArray &section, const QByteArray &line) {
             return section == "block_list" && line.startsWith("2=") ? line + "\n3=Wide\r" : line;
         });
         // The Wide block's range spans every value of all four bytes, with each byte repeating:
         // 256^4 = 4294967296 repeats, which does not fit an int. The load must refuse it.
         return s + "[Wide]\r\nMemSize=16\r\nmidi=2\r\nadrsInfoSize=1\r\n"
                    "info0=00000000,FFFFFFFF,00000000,FFFFFFFF,0\r\nName=Wide\r\nBlkPrmSize=1\r\nsize=1\r\n"
                    "0=00000000,0,0,1,00,7F,00,0,0,-1,W\r\n";
     },
     false},
    {"a block list naming one section twice", SET_ITEM("block_list", "2", "Common"), false},
    {"a block list naming a one-megabyte block again and again",
     [](const QByteArray &t) {
         // Common is made one mebibyte, and rows 3 to 19 all name it again. The case expects the
         // repeated section to stop the load.
         QByteArray s = setItem(t, "Common", "MemSize", "1048576");
         s = setItem(s, "block_list", "size", "20");
         return edit(s, [](const QByteArray &section, const QByteArray &line) {
             QByteArray out = line;
             if (section == "block_list" && line.startsWith("2="))
                 for (int i = 3; i < 20; ++i)
                     out += "\n" + QByteArray::number(i) + "=Common\r";
             return out;
         });
     },
     false},
    // Indexes between tables are resolved when used (the write tests show
    // what a dangling one does): the file loads.
    {"link index past the links", SET_ITEM("Part", "2", "370012,0,2,1,00,03,00,0,0,2,ElemType"), true},
    {"link index below -1", SET_ITEM("Part", "2", "370012,0,2,1,00,03,00,0,0,-2,ElemType"), true},
    {"assign rule past the rules", SET_ITEM("part_mode", "1", "0,360011,1,06,2"), true},
    {"link naming a missing address set", SET_ITEM("InitLinkList", "1", "2,1"), true},
    {"link naming a missing key map", SET_ITEM("InitLinkList", "1", "1,2"), true},
    {"key naming a missing data set", SET_ITEM("Map1", "1", "01,5"), true},
    {"data item of length 0", SET_ITEM("Data2", "0", "0,00,7F,55,0,0,T2"), false},
    // Optional sections and items.
    {"no init_file", DROP_ITEM("common_info", "init_file"), true},
    {"no lib_mode", DROP_ITEM("common_info", "lib_mode"), true},
    {"no initial_edit", DROP_ITEM("common_info", "initial_edit"), true},
    {"no store_mode", DROP_ITEM("common_info", "store_mode"), true},
    {"no voice_mode item", DROP_ITEM("common_info", "voice_mode"), true},
    {"no part_mode item", DROP_ITEM("common_info", "part_mode"), true},
    {"no automatic_midi_ch", DROP_ITEM("part_mode", "automatic_midi_ch"), true},
    {"no [voice_name_info]", DROP_SECTION("voice_name_info"), true},
    {"no terminator", DROP_ITEM("voice_name_info", "terminator"), true},
    {"no [disable_cmd]", DROP_SECTION("disable_cmd"), true},
    {"no midiformat", DROP_ITEM("Part", "midiformat"), true},
    {"no range row", DROP_ITEM("Elem", "info0"), true},
    {"no [save_info]", DROP_SECTION("save_info"), true},
    {"no [solo_mute_info]", DROP_SECTION("solo_mute_info"), true},
    {"no volume rows", DROP_ITEM("solo_mute_info", "3"), true},
    {"solo_mute size 0", SET_ITEM("solo_mute_info", "size", "0"), true},
    {"missing data continuation row", DROP_ITEM("Data0", "2"), true},
    {"empty link tables",
     [](const QByteArray &t) {
         // All four link tables are emptied. The only two rows that used a link get -1, so nothing
         // points into the empty tables and the file loads.
         QByteArray s = setItem(t, "InitLinkList", "size", "0");
         s = setItem(s, "Init adrs", "size", "0");
         s = setItem(s, "InitDataMapList", "size", "0");
         s = setItem(s, "Init data", "size", "0");
         s = setItem(s, "Part", "2", "370012,0,2,1,00,03,00,0,0,-1,ElemType");
         return setItem(s, "Elem", "0", "470001,0,1,1,00,01,00,0,0,-1,ElemSw");
     },
     true},
    {"no [AssignRule] and no rule used",
     [](const QByteArray &t) {
         // Without [AssignRule], the part-mode row also loses its rule field, so no rule is asked
         // for and the file loads.
         return setItem(removeSection(t, "AssignRule"), "part_mode", "1", "0,360011,1,06");
     },
     true},
};

TEST(EditorBlkLoad, RequiredItemsAndIndexes)
{
    const QByteArray text = fixtureText();
    ASSERT_FALSE(text.isEmpty());
    for (const LoadCase &c : kLoadCases) {
        Map m;
        const QByteArray edited = c.edit(text);
        // Every case except the first must change the text. An edit that names a section or key
        // the fixture does not have would otherwise pass by testing the unchanged file.
        if (std::strcmp(c.what, "fixture as is") != 0) {
            EXPECT_NE(edited, text) << c.what << ": the edit changed nothing";
        }
        EXPECT_EQ(m.load(edited), c.loads) << c.what;
        // A load that stops says where: the file, and why.
        const QString reason = m.blk.ErrorString();
        // The error text is empty exactly when the load succeeds.
        EXPECT_EQ(reason.isEmpty(), c.loads) << c.what << ": \"" << reason.toStdString() << "\"";
        if (!c.loads) {
            // A refusal names the definition file, followed by ": " and the reason.
            EXPECT_TRUE(reason.contains(QLatin1String(".tpm")) && reason.contains(QLatin1String(": ")))
                << c.what << ": \"" << reason.toStdString() << "\"";
        }
    }
}

TEST(EditorBlkLoad, OptionalItemsFallBackToDefaults)
{
    QByteArray t = fixtureText();
    for (const char *key : {"part_mode", "lib_mode", "initial_edit", "store_mode", "voice_mode"})
        t = removeItem(t, "common_info", key);
    t = removeSection(removeSection(t, "save_info"), "voice_name_info");
    t = removeSection(t, "solo_mute_info");
    Map m;
    ASSERT_TRUE(m.load(t));
    const BLKCOMINFO &ci = m.blk.GetComInfo();
    EXPECT_FALSE(ci.partMode);
    EXPECT_FALSE(ci.libMode);
    EXPECT_EQ(ci.initialEdit[0], -1);
    EXPECT_EQ(ci.initialEdit[1], -1);
    EXPECT_FALSE(ci.storeMode);
    EXPECT_FALSE(ci.voiceMode);
    EXPECT_FALSE(ci.customMode);
    EXPECT_EQ(ci.saveMode, 0);
    // With no voice mode, the call returns null and leaves the length untouched, as the -7 shows.
    int len = -7;
    EXPECT_EQ(m.blk.GetVoiceModeData(true, len), nullptr);
    EXPECT_EQ(len, -7);
    EXPECT_EQ(m.blk.GetVoiceNameTerminator(), ' ');
    EXPECT_EQ(m.blk.GetVolumeNum(), 0);
    // Without [solo_mute_info] there are no volumes to solo, so the call fails.
    EXPECT_FALSE(m.blk.SetSoloStatus(0, true));

    // An absent range contains no address.
    Map noRange;
    ASSERT_TRUE(noRange.load(removeItem(fixtureText(), "Elem", "info0")));
    QByteArray a = bytes({0x47, 0x00, 0x06});
    EXPECT_FALSE(noRange.blk.IsParam(0, reinterpret_cast<uchar *>(a.data())));
}

// A block that stops its load is refused with its section and never looked
// into afterwards: neither a range left without its address bytes (a fault
// in an earlier range) nor a block cut short at a faulty group row answers a
// lookup or a write.
TEST(EditorBlkLoad, AFaultyBlockIsNeverLookedInto)
{
    const struct
    {
        const char *name;
        QByteArray section, key, value;
        QByteArray address;
        const char *reason;
    } cases[] = {
        {"a faulty range before an unread one", "Common", "adrsInfoSize", "2\r\ninfo0=360000,36007F,7F0000,400000,0",
         bytes({0x37, 0x00, 0x10}), "[Common] info0"},
        {"a faulty second group row", "Part", "1", "370011,9,1,1,00,7F,40,0,0,-1,PartPan", bytes({0x37, 0x00, 0x10}),
         "range index 9"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Map m;
        // The first case inserts a second info0 with low byte 7F above high byte 40. The second
        // case points a group row at range 9 of a block that has fewer ranges.
        const QByteArray edited = setItem(fixtureText(), c.section, c.key, c.value);
        ASSERT_NE(edited, fixtureText());
        EXPECT_FALSE(m.load(edited));
        const QString reason = m.blk.ErrorString();
        EXPECT_TRUE(reason.contains(QLatin1String("[") + QLatin1String(c.section) + QLatin1String("]")))
            << reason.toStdString();
        EXPECT_TRUE(reason.contains(QLatin1String(c.reason))) << reason.toStdString();
        // 37 00 10 is the part block's first group. In the first case that block is not the faulty
        // one; in the second, its row was read before the faulty row. Neither may answer once the
        // load is refused.
        QByteArray a = c.address;
        uchar value[8] = {0x01};
        uchar *data = nullptr;
        uchar length = 0;
        bool linked = false;
        EXPECT_FALSE(m.blk.IsParam(0, u(a)));
        EXPECT_FALSE(m.blk.GetData(0, u(a), data, length));
        EXPECT_FALSE(m.blk.SetData(0, u(a), value, linked, LINK_ON, MIDI_ON, false, 0xFF));
    }
}

// The reference data folder's multi map, as far as these loaders read it.
TEST(EditorBlkLoad, ReferenceMultiMap)
{
    const QString path = QStringLiteral(KELVA_DATA_DIR "/VOZIVUDI/RX1_2/MERX1_2.tpm");
    // Without the reference data folder the test stops here rather than passing on an empty map.
    ASSERT_TRUE(QFileInfo::exists(path)) << "reference data folder not present";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copy = dir.filePath(QStringLiteral("MERX1_2.tpm"));
    ASSERT_TRUE(QFile::copy(path, copy));

    CMidiFormat formats;
    ASSERT_TRUE(formats.MakeList(copy)) << formats.ErrorString().toStdString();
    FakeOwner owner;
    CEditorBlk blk;
    owner.blk = &blk;
    owner.formats = &formats;
    // The owner holds the formats and the recording port, and the block map sends its parameter
    // changes through that port.
    blk.InitSet(&owner, &formats);
    ASSERT_TRUE(blk.MakeList(copy));
    ASSERT_GT(blk.GetBlkCount(), 0);

    CBlkAdrs adrs;
    adrs.InitSet(&formats);
    EXPECT_TRUE(adrs.MakeList(copy));
    CAsgnStyle styles;
    EXPECT_TRUE(styles.MakeList(copy, nullptr));

    int visited = 0;
    int sent = 0;
    // Addresses are built with the length of MIDI type 0, so blocks of a type with another length
    // are skipped at the check below.
    const int n = CEditorBlk::AdrLenOf(&formats, 0);
    forEachParameter(blk, n, [&](const BLK &b, const BLKPRM &g, int, QByteArray a) {
        if (CEditorBlk::AdrLenOf(&formats, b.midiType) != n)
            return;
        ++visited;
        PRMINFO info;
        ASSERT_TRUE(blk.GetPrmInfo(b.midiType, u(a), info)) << b.name << " " << hex(a).constData();
        EXPECT_EQ(info.length, g.length);
        // Message and data form convert both ways for the stored value.
        uchar midi[256] = {}, data[256] = {}, back[256] = {};
        ASSERT_EQ(blk.GetData(b.midiType, u(a), midi), g.length);
        // Only styles that convert the stored value into data form are checked for the way back.
        if (styles.MidiToData(info.assignStyle, midi, data, info.length)) {
            EXPECT_TRUE(styles.DataToMidi(info.assignStyle, data, back, info.length));
        }
        // Writing the value back sends the parameter change of the block's
        // template through the port.
        BLK found;
        BLKPRM group;
        ASSERT_TRUE(blk.GetBlkPrm(b.midiType, u(a), found, group));
        // The template is the block's send type's parameter-change format. A negative index means
        // there is none, and then no message is checked.
        const int frmt = formats.GetMidiFrmtIndex(found.sendType, MIDI_TYPE::PrmChng);
        const MIDI_FRMT f = formats.GetMidiFrmtInfo(frmt);
        owner.port.clear();
        bool linked = false;
        ASSERT_TRUE(blk.SetData(b.midiType, u(a), midi, linked, LINK_OFF, MIDI_ON, false, 0));
        // Only formats of MIDI type 0 or 4 are checked for the one message. It starts F0, ends F7,
        // and carries the address at adrs_pos with the value bytes right after it.
        if (frmt >= 0 && (f.midi_type == 0 || f.midi_type == 4)) {
            ASSERT_EQ(owner.port.messages().size(), 1) << hex(a).constData();
            const QByteArray msg = owner.port.messages()[0];
            EXPECT_EQ(uchar(msg.at(0)), 0xF0);
            EXPECT_EQ(uchar(msg.at(msg.size() - 1)), 0xF7);
            EXPECT_EQ(msg.mid(f.adrs_pos, n), a);
            EXPECT_EQ(msg.mid(f.adrs_pos + n, g.length), QByteArray(reinterpret_cast<char *>(midi), g.length));
            ++sent;
        }
    });
    // At least one parameter must have gone through the port, or the checks above would all have
    // been skipped.
    EXPECT_GT(sent, 0);
    EXPECT_GT(visited, 0);
}

TEST(EditorBlkLoad, ReplacedGroupRecordsKeepToTheirStorage)
{
    Map m;
    ASSERT_TRUE(m.load(fixtureText()));
    QByteArray a = bytes({0x37, 0x03, 0x11});
    BLKPRM g;
    ASSERT_TRUE(m.blk.GetBlkPrm(0, u(a), g));
    // The group's own name list is kept, so the record can be put back at the end.
    CStrArray *own = g.names;

    // A record wider than the group was read for is refused.
    BLKPRM wide = g;
    wide.length = 2;
    // The group at 11 is one byte long, so a record claiming two bytes is refused.
    EXPECT_FALSE(m.blk.SetBlkPrm(0, u(a), wide));

    // A name list shorter than the repeats: the repeat without a name gets
    // an empty name and the first repeat's limits, never undefined ones.
    CStrArray shortNames;
    shortNames.SetAt(0, QStringLiteral("Only"));
    BLKPRM shortened = g;
    shortened.names = &shortNames;
    ASSERT_TRUE(m.blk.SetBlkPrm(0, u(a), shortened));
    PRMINFO info;
    // The minimum is preset to a pointer no record holds. The check then shows that the lookup
    // overwrites it with the first repeat's limits instead of leaving it.
    info.minimum = reinterpret_cast<uchar *>(0x1);
    ASSERT_TRUE(m.blk.GetPrmInfo(0, u(a), info));
    EXPECT_TRUE(info.name.isEmpty());
    EXPECT_EQ(info.minimum, g.minimum);
    EXPECT_EQ(info.maximum, g.maximum);
    QByteArray first = bytes({0x37, 0x00, 0x11});
    // Repeat 0 still has its name in the shortened list.
    ASSERT_TRUE(m.blk.GetPrmInfo(0, u(first), info));
    EXPECT_EQ(info.name, QStringLiteral("Only"));

    g.names = own;
    // Putting the original record back restores repeat 3's own name.
    ASSERT_TRUE(m.blk.SetBlkPrm(0, u(a), g));
    ASSERT_TRUE(m.blk.GetPrmInfo(0, u(a), info));
    EXPECT_EQ(info.name, QStringLiteral("PartPan"));
}
