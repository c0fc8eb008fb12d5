// The voice converters' block maps, checked with marker input against the
// destinations written down from the format descriptions: every byte a map
// copies must come from its source byte, every byte it sets must hold its
// value, and records, names and bytes a converter does not write keep the
// destination's bytes. Bytes that the value rules change afterwards are left
// to test_ConversionRules.
#include "SourceFiles.h"

#include "files/CXJBToXJFConverter.h"
#include "files/CXJDToXJFConverter.h"
#include "files/CXJFToRXXJFConverter.h"
#include "files/CXJGToXJFConverter.h"
#include "files/XjfLayout.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

using namespace XjfLayout;

namespace {

// The destination fill. A byte still holding 0xEE after conversion was not written, which
// untouched, checkName and checkSpare rely on.
constexpr char kFill = char(0xEE);

uchar *bytes(QByteArray &a)
{
    return reinterpret_cast<uchar *>(a.data());
}

// One line of a block map: t0..t1 <- s0.. (Copy), t0..t1 := value (Set), or
// t0 := 2 x s0 + 8 modulo 256 (Doubled).
struct Rule {
    // t0..t1 are destination offsets within the block. s0 is the source offset within the source
    // block, used by Copy and Doubled. value is used by Set. Doubled takes one byte, since D
    // passes t as both t0 and t1.
    enum Kind { Copy, Set, Doubled } kind;
    int t0, t1, s0, value;
};
Rule C(int t0, int t1, int s0) { return {Rule::Copy, t0, t1, s0, 0}; }
Rule V(int t0, int t1, int value) { return {Rule::Set, t0, t1, 0, value}; }
Rule D(int t, int s) { return {Rule::Doubled, t, t, s, 0}; }

// source and dest are added to the record starts. Offsets in later are skipped by checkRecord
// whatever rule covers them.
struct BlockMap {
    int source; // block start in the source record
    int dest;   // block start in the destination record
    std::vector<Rule> rules;
    std::set<int> later; // bytes a value rule changes afterwards
};

// Inclusive on both ends: range(3, 5) is {3, 4, 5}. If from > to, the set is empty.
std::set<int> range(int from, int to)
{
    std::set<int> s;
    for (int i = from; i <= to; ++i)
        s.insert(i);
    return s;
}

std::set<int> join(std::initializer_list<std::set<int>> sets)
{
    std::set<int> s;
    for (const auto &x : sets)
        s.insert(x.begin(), x.end());
    return s;
}

// Effect regions (type and 16 parameters) and the control slots' source
// and destination bytes of a second block.
std::set<int> effectBytes(VoiceKind kind)
{
    // Each effect region adds kEffectSize bytes. Each control slot is 5 bytes wide and adds its
    // bytes 0 and 2; for slot k = 1 that is controls + 5 and controls + 7.
    const SecondBlock &b = kSecondBlock[kind];
    std::set<int> s;
    for (int e : b.effect)
        s = join({s, range(e, e + kEffectSize - 1)});
    for (int k = 0; k < b.controlSlots; ++k)
        s = join({s, {b.controls + 5 * k, b.controls + 5 * k + 2}});
    return s;
}

// Second-block bytes the xjd value rules rewrite: the insertion types, the
// control sources and, outside plug-in voices, the chorus.
std::set<int> xjdRuleBytes(VoiceKind kind)
{
    const SecondBlock &b = kSecondBlock[kind];
    // Bytes 0 and 1 of effect 2 and bytes 0, 1 and 3 of effect 3. The loop then adds byte 0 of
    // every control slot.
    std::set<int> s = {b.effect[2], b.effect[2] + 1, b.effect[3], b.effect[3] + 1, b.effect[3] + 3};
    for (int k = 0; k < b.controlSlots; ++k)
        s.insert(b.controls + 5 * k);
    if (kind != Plugin)
        s = join({s, range(b.effect[1], b.effect[1] + kEffectSize - 1)});
    return s;
}

// Offsets within the common, element and key blocks whose values a later rule changes, so the maps
// below leave them unchecked.
const std::set<int> kArpeggio = {19, 20, 21};
const std::set<int> kElementRules = {3, 4, 17, 33, 59, 89, 90, 91, 149, 154};
const std::set<int> kKeyRules = {6, 7, 31};

std::vector<Rule> oldCommon(bool plugin)
{
    // The plug-in map is the non-plug-in one shifted by a byte. The plug-in sets byte 19 and
    // copies 20..30 from 19..29; the others copy 0..19, set 20 and copy 21..30 from 20..29. Both
    // then fill 31..81 from a source ending at 36 + 29 = 65, a 66-byte source common block.
    std::vector<Rule> r = plugin ? std::vector<Rule>{C(0, 18, 0), V(19, 19, 0), C(20, 30, 19)}
                                 : std::vector<Rule>{C(0, 19, 0), V(20, 20, 0), C(21, 30, 20)};
    const std::vector<Rule> rest = {V(31, 31, 0), V(32, 32, 2), V(33, 33, 0), C(34, 37, 30), V(38, 38, 1),
                                    V(39, 39, 0), C(40, 41, 34),  V(42, 51, 127), C(52, 81, 36)};
    r.insert(r.end(), rest.begin(), rest.end());
    return r;
}

// Shared by every test and reset at each test's start. Only the first 19 mismatches are reported,
// so a wrong map does not flood the output.
int mismatches = 0;

void checkRecord(const QByteArray &src, int srcRecord, const QByteArray &dst, int dstRecord,
                 const std::vector<BlockMap> &maps, const char *what)
{
    for (const BlockMap &m : maps) {
        for (const Rule &r : m.rules) {
            for (int t = r.t0; t <= r.t1; ++t) {
                if (m.later.count(t))
                    continue;
                // Worked example: rule C(21, 30, 20) at destination byte 25 reads source byte 20 +
                // (25 - 21) = 24 of the block.
                const quint8 s = quint8(src.at(srcRecord + m.source + r.s0 + (t - r.t0)));
                // The quint8 cast makes Doubled wrap. A source of 100 expects 208, and 200 expects
                // 408 - 256 = 152.
                const quint8 expected = r.kind == Rule::Copy ? s
                    : r.kind == Rule::Set                    ? quint8(r.value)
                                                             : quint8(2 * s + 8);
                const quint8 got = quint8(dst.at(dstRecord + m.dest + t));
                if (got != expected && ++mismatches < 20)
                    ADD_FAILURE() << what << ": block at " << m.dest << " byte " << t << " is " << int(got)
                                  << ", expected " << int(expected);
            }
        }
    }
}

// The name entry holds the record's 10 name bytes and 4 zeros; the rest
// keeps the destination's bytes.
void checkName(const QByteArray &dst, VoiceKind kind, int bank, int voice)
{
    const int entry = nameEntry(kind, bank, voice);
    // The 32-byte name entry's first ten bytes must equal the first ten bytes of the record
    // itself.
    EXPECT_EQ(dst.mid(entry, 10), dst.mid(voiceRecord(kind, bank, voice), 10)) << kind << " " << bank << " " << voice;
    EXPECT_EQ(dst.mid(entry + 10, 4), QByteArray(4, '\0'));
    EXPECT_EQ(dst.mid(entry + 14, 18), QByteArray(18, kFill));
}

int recordLength(VoiceKind kind)
{
    // The written length is the 82-byte common block, plus the kind's second block, plus four
    // elements, the drum keys or the third block. Everything from there to the end of the record
    // region is spare.
    return kCommonSize + kSecondBlock[kind].size
        + (kind == Normal ? kElements * kElementSize : kind == Drum ? kKeys * kKeySize : kThirdSize);
}

// A record the converter must not write: record, spare bytes and name.
bool untouched(const QByteArray &dst, VoiceKind kind, int bank, int voice)
{
    // Both the whole record region and its 32-byte name entry must still hold nothing but the
    // fill.
    return dst.mid(voiceRecord(kind, bank, voice), kRegions[kind].record) == QByteArray(kRegions[kind].record, kFill)
        && dst.mid(nameEntry(kind, bank, voice), 32) == QByteArray(32, kFill);
}

QByteArray convert(CZantorFileConverter *c, const QByteArray &source)
{
    // DataConv takes a writable source pointer, so it gets a copy. The destination is a whole
    // image of fill bytes. An empty result means the conversion failed, which the callers' size
    // asserts catch.
    QByteArray s = source;
    QByteArray d(kImageSize, kFill);
    if (!c->DataConv(bytes(s), int(s.size()), bytes(d), int(d.size())))
        return QByteArray();
    return d;
}

// Every written record's spare bytes (after its blocks) keep the fill.
void checkSpare(const QByteArray &dst, VoiceKind kind, int bank, int voice)
{
    const int spare = kRegions[kind].record - recordLength(kind);
    EXPECT_EQ(dst.mid(voiceRecord(kind, bank, voice) + recordLength(kind), spare), QByteArray(spare, kFill));
}

} // namespace

TEST(VoiceConverters, XjbBlocksLandWhereTheCurrentFormatKeepsThem)
{
    const QByteArray src = SourceFiles::xjb();
    const QByteArray dst = convert(CXJBToXJFConverter::create(), src);
    ASSERT_EQ(dst.size(), kImageSize);
    mismatches = 0;
    const auto l = SourceFiles::kXjb;

    std::vector<BlockMap> normal = {
        {0, 0, oldCommon(false), kArpeggio},
        {66, 82,
         {C(0, 14, 0), V(15, 16, 0), C(17, 42, 15), V(43, 54, 0), C(55, 78, 41), V(79, 90, 0), C(91, 115, 65),
          V(116, 127, 0), C(128, 228, 90), V(229, 229, 0)},
         join({effectBytes(Normal), {4, 15}})}};
    // Each xjb element is 152 bytes and each destination element 159. Element 1, for example, goes
    // from source 66 + 191 + 152 = 409 to destination 312 + 159 = 471. V(2, 2, e) writes the
    // element's own index.
    for (int e = 0; e < 4; ++e)
        normal.push_back({66 + 191 + 152 * e, 312 + 159 * e,
                          {C(0, 1, 0), V(2, 2, e), C(3, 17, 3), V(18, 18, 0), C(19, 27, 19), V(28, 28, 11),
                           C(29, 37, 28), V(38, 38, 127), C(39, 87, 38), V(88, 88, 64), C(89, 93, 87), D(94, 92),
                           C(95, 148, 93), C(149, 149, 147), C(150, 153, 148), C(154, 154, 147), V(155, 155, 0),
                           V(156, 158, 127)},
                          kElementRules});
    std::vector<BlockMap> drum = {
        {0, 0, oldCommon(false), kArpeggio},
        {66, 82,
         {C(0, 33, 0), V(34, 45, 0), C(46, 69, 34), V(70, 81, 0), C(82, 106, 58), V(107, 118, 0), C(119, 182, 83)},
         effectBytes(Drum)}};
    // Keys are 50 bytes on both sides. Only the key block's start moves, from 66 + 147 to 82 + 183
    // = 265.
    for (int k = 0; k < kKeys; ++k)
        drum.push_back({66 + 147 + 50 * k, 265 + 50 * k, {C(0, 37, 0), D(38, 38), C(39, 49, 39)}, kKeyRules});
    const std::vector<BlockMap> plugin = {
        {0, 0, oldCommon(true), kArpeggio},
        {66, 82,
         {C(0, 34, 0), V(35, 46, 0), C(47, 70, 35), V(71, 82, 0), C(83, 107, 59), V(108, 119, 0), C(120, 163, 84)},
         effectBytes(Plugin)},
        {66 + 128, 246, {C(0, 102, 0)}, {}}};

    for (int v = 0; v < 128; ++v) {
        checkRecord(src, l.normalStart + l.normalRecord * v, dst, voiceRecord(Normal, 0, v), normal, "normal");
        checkName(dst, Normal, 0, v);
        checkSpare(dst, Normal, 0, v);
        EXPECT_TRUE(untouched(dst, Normal, 1, v)) << v; // the format has one normal bank
    }
    // Drum slots 0 to 15 come from the source; slots 16 to 31 must keep the fill.
    for (int d = 0; d < 32; ++d) {
        if (d < 16) {
            checkRecord(src, l.drumStart + l.drumRecord * d, dst, voiceRecord(Drum, 0, d), drum, "drum");
            checkName(dst, Drum, 0, d);
            checkSpare(dst, Drum, 0, d);
        } else {
            EXPECT_TRUE(untouched(dst, Drum, 0, d)) << d;
        }
    }
    for (int bank = 0; bank < 3; ++bank) {
        for (int v = 0; v < 64; ++v) {
            checkRecord(src, l.pluginStarts[bank] + l.pluginRecord * v, dst, voiceRecord(Plugin, bank, v), plugin,
                        "plug-in");
            checkName(dst, Plugin, bank, v);
            checkSpare(dst, Plugin, bank, v);
        }
    }
    EXPECT_EQ(dst.left(kHeaderSize), QByteArray(kHeaderSize, kFill)); // the header is the caller's
}

TEST(VoiceConverters, XjdBlocksLandWhereTheCurrentFormatKeepsThem)
{
    const QByteArray src = SourceFiles::xjd();
    const QByteArray dst = convert(CXJDToXJFConverter::create(), src);
    ASSERT_EQ(dst.size(), kImageSize);
    mismatches = 0;
    const auto l = SourceFiles::kXjd;

    // Byte 15 is neither copied nor set by these rules; it sits in the skip set with 4.
    std::vector<BlockMap> normal = {
        {0, 0, oldCommon(false), kArpeggio},
        {66, 82, {C(0, 14, 0), V(16, 16, 0), C(17, 229, 15)}, join({xjdRuleBytes(Normal), {4, 15}})}};
    for (int e = 0; e < 4; ++e)
        normal.push_back({66 + 228 + 4 + 155 * e, 312 + 159 * e, {C(0, 154, 0), V(155, 155, 0), V(156, 158, 127)},
                          join({kElementRules, {38}})});

    std::vector<BlockMap> drum = {{0, 0, oldCommon(false), kArpeggio}, {66, 82, {C(0, 182, 0)}, xjdRuleBytes(Drum)}};
    for (int k = 0; k < kKeys; ++k)
        drum.push_back({66 + 183 + 4 + 50 * k, 265 + 50 * k, {C(0, 49, 0)}, join({kKeyRules, {0, 8, 9}})});

    const std::vector<BlockMap> plugin = {
        {0, 0, oldCommon(true), kArpeggio},
        {66, 82, {C(0, 163, 0)}, xjdRuleBytes(Plugin)},
        {66 + 164 + 4, 246, {C(0, 102, 0)}, {}}};

    for (int v = 0; v < 256; ++v) {
        // The 256 source voices fill two banks of 128: voice 200 goes to bank 1, voice 72.
        checkRecord(src, l.normalStart + l.normalRecord * v, dst, voiceRecord(Normal, v / 128, v % 128), normal,
                    "normal");
        checkName(dst, Normal, v / 128, v % 128);
    }
    for (int k = 0; k < 32; ++k) {
        checkRecord(src, l.drumStart + l.drumRecord * k, dst, voiceRecord(Drum, 0, k), drum, "drum");
        checkName(dst, Drum, 0, k);
    }
    for (int bank = 0; bank < 3; ++bank) {
        for (int v = 0; v < 64; ++v) {
            // Only the first two xjd plug-in banks are written; bank 2 keeps the fill.
            if (bank == 2) {
                EXPECT_TRUE(untouched(dst, Plugin, bank, v)) << v;
                continue;
            }
            checkRecord(src, l.pluginStarts[bank] + l.pluginRecord * v, dst, voiceRecord(Plugin, bank, v), plugin,
                        "plug-in");
            checkName(dst, Plugin, bank, v);
        }
    }
}

TEST(VoiceConverters, XjgRecordsAreCopiedAndItsThirdNormalBankDropped)
{
    const QByteArray src = SourceFiles::xjg();
    const QByteArray dst = convert(CXJGToXJFConverter::create(), src);
    ASSERT_EQ(dst.size(), kImageSize);
    mismatches = 0;
    const auto l = SourceFiles::kXjg;

    // The xjg common block is already 82 bytes and is copied whole. Byte 52 is skipped and is
    // expected to hold 2 instead.
    std::vector<BlockMap> normal = {{0, 0, {C(0, 81, 0)}, {52}}, {82, 82, {C(0, 229, 0)}, {}}};
    // Elements are the same 159 bytes on both sides; only the listed bytes are left to the value
    // rules.
    for (int e = 0; e < 4; ++e)
        normal.push_back({82 + 230 + 4 + 159 * e, 312 + 159 * e, {C(0, 158, 0)}, {1, 2, 5, 6, 7, 19, 20, 23}});
    std::vector<BlockMap> drum = {{0, 0, {C(0, 81, 0)}, {52}}, {82, 82, {C(0, 182, 0)}, {}}};
    for (int k = 0; k < kKeys; ++k)
        drum.push_back({82 + 183 + 4 + 50 * k, 265 + 50 * k, {C(0, 49, 0)}, {8, 9}});
    const std::vector<BlockMap> plugin = {{0, 0, {C(0, 81, 0)}, {52}},
                                          {82, 82, {C(0, 163, 0)}, {}},
                                          {82 + 164 + 4, 246, {C(0, 102, 0)}, {}}};

    for (int v = 0; v < 256; ++v) {
        const int rec = voiceRecord(Normal, v / 128, v % 128);
        checkRecord(src, l.normalStart + l.normalRecord * v, dst, rec, normal, "normal");
        EXPECT_EQ(dst.at(rec + 52), 2);
        // The value rules' results: byte 1 is 0, byte 2 is the element index, and bytes 5 to 7,
        // 19, 20 and 23 hold fixed values.
        for (int e = 0; e < 4; ++e) {
            const QByteArray el = dst.mid(rec + 312 + 159 * e, 159);
            EXPECT_EQ(el.at(1), 0);
            EXPECT_EQ(el.at(2), e);
            EXPECT_EQ(el.mid(5, 3), QByteArray::fromHex("010100"));
            EXPECT_EQ(el.mid(19, 2), QByteArray::fromHex("7F7F"));
            EXPECT_EQ(el.at(23), 0);
        }
    }
    for (int k = 0; k < 32; ++k)
        checkRecord(src, l.drumStart + l.drumRecord * k, dst, voiceRecord(Drum, 0, k), drum, "drum");
    // The first 128 source plug-in voices fill banks 0 and 1 of 64: voice 70 goes to bank 1, voice
    // 6.
    for (int v = 0; v < 128; ++v)
        checkRecord(src, l.pluginStarts[0] + l.pluginRecord * v, dst, voiceRecord(Plugin, v / 64, v % 64), plugin,
                    "plug-in");
    for (int v = 0; v < 64; ++v)
        EXPECT_TRUE(untouched(dst, Plugin, 2, v)) << v;
    // No piece of source voices 256-383 reaches the image.
    for (int v = 256; v < 384; v += 37)
        EXPECT_EQ(dst.indexOf(src.mid(l.normalStart + l.normalRecord * v + 100, 48)), -1) << v;
}

TEST(VoiceConverters, XjgDrumKeysWithoutAGroupGetTheDefault)
{
    QByteArray src = SourceFiles::xjg();
    // Key 0's 50-byte record follows the 82-byte common block, the 183-byte drum block and 4 more
    // bytes.
    const int key0 = SourceFiles::kXjg.drumStart + 82 + 183 + 4;
    src[key0 + 8] = 0;
    src[key0 + 9] = 0;
    src[key0 + 50 + 8] = 0; // only one of the two
    src[key0 + 50 + 9] = 5;
    const QByteArray dst = convert(CXJGToXJFConverter::create(), src);
    const int out = voiceRecord(Drum, 0, 0) + 265;
    // Both bytes zero become 3F 10. One zero byte leaves the pair as it was.
    EXPECT_EQ(dst.mid(out + 8, 2), QByteArray::fromHex("3F10"));
    EXPECT_EQ(dst.mid(out + 50 + 8, 2), QByteArray::fromHex("0005"));
}

TEST(VoiceConverters, RxStepFixesWaveBanksAndDrumKeysOfEveryRecord)
{
    QByteArray src = SourceFiles::xjf();
    // Element 2 of normal bank 1, voice 100 is 312 + 2 x 159 bytes into its record; el2 is element
    // 0 of bank 0, voice 3.
    const int el = voiceRecord(Normal, 1, 100) + 312 + 159 * 2; // element 2
    const int el2 = voiceRecord(Normal, 0, 3) + 312;
    src[el + 1] = 1;
    src[el2 + 1] = 2; // another wave bank: kept
    // Drum 31's key 72 starts 265 + 72 x 50 = 3,865 bytes into its record.
    const int key = voiceRecord(Drum, 0, 31) + 265 + 50 * 72; // the last key
    struct KeyCase {
        quint8 in[10];
        quint8 out[10];
    };
    // When byte 1 is 2, the whole ten bytes are replaced. When byte 1 is 1, byte 8 is 63 and byte
    // 9 is in 4 to 7, only byte 9 becomes 0. Byte 9 = 8 or byte 8 = 62 leaves the key as it was.
    const KeyCase keys[] = {
        // byte 1 = 2: a new wave
        {{9, 2, 0, 0, 0, 0, 1, 2, 63, 5}, {0, 0, 0, 0, 0, 0, 7, 76, 63, 5}},
        // byte 1 = 1 with the group 63 and byte 9 in 4-7
        {{9, 1, 0, 0, 0, 0, 1, 2, 63, 5}, {9, 1, 0, 0, 0, 0, 1, 2, 63, 0}},
        {{9, 1, 0, 0, 0, 0, 1, 2, 63, 8}, {9, 1, 0, 0, 0, 0, 1, 2, 63, 8}},
        {{9, 1, 0, 0, 0, 0, 1, 2, 62, 5}, {9, 1, 0, 0, 0, 0, 1, 2, 62, 5}},
    };
    // Differing name entries: the records' names win.
    src.replace(608, 10, "WRONGNAME!");
    // src is reused across cases; each case rewrites only the ten key bytes, so the element and
    // name changes stay in place.
    for (const KeyCase &k : keys) {
        for (int i = 0; i < 10; ++i)
            src[key + i] = char(k.in[i]);
        const QByteArray dst = convert(CXJFToRXXJFConverter::create(), src);
        ASSERT_EQ(dst.size(), kImageSize);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(quint8(dst.at(key + i)), k.out[i]) << "key byte " << i;
        // An element with wave bank 1 becomes 0, 0, its own byte 2, 0, 1. The element with bank 2
        // is copied unchanged.
        const char fixed[] = {0, 0, src.at(el + 2), 0, 1};
        EXPECT_EQ(dst.mid(el, 5), QByteArray(fixed, 5)) << "wave bank 1";
        EXPECT_EQ(dst.mid(el2, 5), src.mid(el2, 5));
        EXPECT_EQ(dst.left(kHeaderSize), SourceFiles::xjfHeader());
        // The name checked at 608 must be the first ten bytes of normal bank 0, voice 0's record,
        // not the WRONGNAME! written into the source.
        EXPECT_EQ(dst.mid(608, 10), src.mid(voiceRecord(Normal, 0, 0), 10));
    }
}

TEST(VoiceConverters, OlderFormatsReachTheRxFormThroughTheirOwnConverter)
{
    // The banks an xjb file lacks carry the destination's voices through the
    // intermediate image.
    QByteArray dst(kImageSize, kFill);
    QByteArray src = SourceFiles::xjb();
    // 948 bytes placed where normal bank 1, voice 5 lives. The xjb source has only a normal bank
    // 0, so nothing should overwrite them.
    const QByteArray keep = QByteArray("KEEP ME!!!") + QByteArray(938, '\x11');
    dst.replace(voiceRecord(Normal, 1, 5), keep.size(), keep);
    // The Rx converter is given the xjb file itself, not an xjf image.
    ASSERT_TRUE(CXJFToRXXJFConverter::create()->DataConv(bytes(src), int(src.size()), bytes(dst), kImageSize));
    EXPECT_EQ(dst.mid(voiceRecord(Normal, 1, 5), keep.size()), keep);
    EXPECT_EQ(dst.mid(nameEntry(Normal, 1, 5), 14), QByteArray("KEEP ME!!!") + QByteArray(4, '\0'));
    // The xjb voices went through their own converter first.
    QByteArray direct(kImageSize, kFill);
    ASSERT_TRUE(CXJBToXJFConverter::create()->DataConv(bytes(src), int(src.size()), bytes(direct), kImageSize));
    // 349 = 82 + 164 + 103, the full plug-in record. It must match what the xjb converter alone
    // produces for plug-in bank 2, voice 63.
    EXPECT_EQ(dst.mid(voiceRecord(Plugin, 2, 63), 349), direct.mid(voiceRecord(Plugin, 2, 63), 349));
}
