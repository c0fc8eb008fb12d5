/*
 * Holds the conversion's lookup data and the functions that read it. Effect placement takes two
 * lookups: placementRow finds a type in its family's Pair list, and placement returns that row as
 * a PlacementRow, built once from the written-down RowText rows by makeRow. The value curves and
 * remaps live in LongTables, built once on first use from formulas, anchor interpolation and
 * explicit rows. The exported readers handle indexes differently: at returns a fallback past the
 * ends, clamped repeats the nearest end, and nearest and lastPitchAtMost binary-search a table
 * that must not decrease. Nothing changes after construction.
 */
#include "files/VoiceConversionTables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace VoiceConversion {

namespace {

// ---- Effects ---------------------------------------------------------------

constexpr int kTypeList[kEffectTypes] = {
    0x000, 0x100, 0x101, 0x110, 0x111, 0x112, 0x120, 0x121, 0x130, 0x140, 0x141, 0x142, 0x143, 0x102, 0x113,
    0x131, 0x108, 0x109, 0x118, 0x119, 0x138, 0x200, 0x210, 0x218, 0x220, 0x230, 0x240, 0x248, 0x250, 0x258,
    0x260, 0x300, 0x301, 0x310, 0x320, 0x400, 0x401, 0x402, 0x500, 0x501, 0x502, 0x508, 0x509, 0x510, 0x511,
    0x512, 0x518, 0x520, 0x530, 0x600, 0x601, 0x608, 0x610, 0x620, 0x621, 0x622, 0x650, 0x660, 0x700, 0x708,
    0x720, 0x721, 0x722, 0x750, 0x760, 0x800, 0x810, 0x811, 0x850, 0x851, 0x852, 0x853, 0x860, 0x861, 0x862,
    0x863, 0x870, 0x871, 0x872, 0x900, 0x901, 0x910, 0x920, 0x930, 0x931, 0x940, 0x941, 0xA00, 0xA08, 0xA20,
    0xA40, 0xA41, 0xA50, 0xA51, 0xB00, 0xB01, 0xC00, 0xC01, 0xC02, 0xC20, 0xC10, 0xC11, 0xC12, 0xC18, 0xC30,
    0xC40, 0xC41, 0xD00, 0xD10, 0xD20, 0xD30, 0xD50, 0xE00, 0xE10, 0xE20, 0xE30, 0xE40, 0xE50, 0xF00, 0xF01,
    0xF10, 0xF18, 0xF20, 0xF30, 0xF40, 0xF50, 0xF70, 0xF71, 0xF78,
};

// placementRow takes the first pair whose type matches.
struct Pair
{
    int type;
    int row;
};

constexpr Pair kReverbPairs[] = {
    {0x100, 0}, {0x101, 0}, {0x110, 0}, {0x111, 0}, {0x112, 0}, {0x120, 0},
    {0x121, 0}, {0x130, 0}, {0x140, 1}, {0x141, 1}, {0x142, 2}, {0x143, 3},
};
constexpr Pair kChorusPairs[] = {
    {0x500, 0}, {0x501, 0}, {0x502, 0},  {0x509, 0},  {0x510, 0},  {0x511, 0},  {0x512, 0},
    {0x508, 1}, {0x518, 1}, {0x600, 2},  {0x601, 2},  {0x608, 2},  {0x520, 3},  {0x700, 4},
    {0x530, 5}, {0x210, 6}, {0x218, 6},  {0x240, 7},  {0x248, 8},  {0x250, 9},  {0x258, 9},
    {0x260, 10}, {0x650, 11}, {0x750, 12}, {0x230, 13}, {0x220, 14},
};
constexpr Pair kInsertionAPairs[] = {
    {0x500, 0}, {0x501, 0}, {0x502, 0}, {0x508, 0},  {0x509, 0},  {0x510, 0},  {0x511, 0},
    {0x512, 0}, {0x518, 0}, {0x600, 1}, {0x601, 1},  {0x608, 1},  {0x800, 2},  {0x810, 3},
    {0x900, 4}, {0x920, 4}, {0x930, 5}, {0xF10, 6},  {0xF18, 6},  {0xA00, 7},  {0xA08, 7},
    {0xA20, 8}, {0xC00, 9}, {0xC10, 10}, {0x700, 11}, {0xF01, 12}, {0xF00, 13}, {0x931, 14},
};
constexpr Pair kInsertionBPairs[] = {
    {0x250, 0}, {0x258, 1}, {0x260, 2},  {0x520, 3},  {0x610, 4},  {0x811, 5},  {0x860, 6},  {0xD50, 7},
    {0xE00, 8}, {0xD20, 9}, {0xD30, 10}, {0xE10, 11}, {0xE20, 12}, {0xE30, 13}, {0xD10, 14},
};
// These counts are what pairCount reports; a changed list must change them too.
static_assert(std::size(kReverbPairs) == 12 && std::size(kChorusPairs) == 26);
static_assert(std::size(kInsertionAPairs) == 28 && std::size(kInsertionBPairs) == 15);

// A row as it is written down: the order list (-1 for a dash), the
// non-zero defaults of unfilled slots, and the slots translated through
// table A or B (chorus only).
struct RowText
{
    // Position i is old parameter i and its value the new slot; the length becomes oldParameters,
    // sixteen for insertion B rows and ten for the others.
    std::initializer_list<int> order;
    // Slot and value pairs, stored as 16-bit; chorus row 14 puts 1700 in slot 5.
    std::initializer_list<std::pair<int, int>> defaults;
    std::initializer_list<int> translateA;
    std::initializer_list<int> translateB;
};

// A dash; makeRow leaves its position at 255, the dropped mark.
constexpr int X = -1;

// Row 0 keeps old parameters 0 to 4 in place and moves 5 to 9 to slots 10 to 14.
const RowText kReverbRows[] = {
    {{0, 1, 2, 3, 4, 10, 11, 12, 13, 14}, {}, {}, {}},
    {{0, 1, 2, 3, 4, 5, 6, 7, 8, 10}, {{11, 4}, {12, 64}, {13, 7}, {14, 64}}, {}, {}},
    {{0, 1, 2, 3, 4, 5, 6, 7, 8, 10}, {{11, 4}, {12, 64}, {13, 8}, {14, 64}}, {}, {}},
    {{0, 1, 2, 3, 4, 5, 6, 7, 8, 10}, {{11, 4}, {12, 64}, {13, 4}, {14, 64}}, {}, {}},
};

// Row 6, used by 0x210 and 0x218, places ten parameters and then translates slots 0 to 3 through
// table A.
const RowText kChorusRows[] = {
    {{0, 1, 2, 3, 5, 6, 7, 8, X, X}, {{10, 46}, {11, 64}, {12, 10}}, {}, {}},
    {{0, 1, 2, 3, 5, 6, 7, 8, X, X}, {{10, 46}, {11, 64}, {12, 10}, {14, 1}}, {}, {}},
    {{0, 1, 2, 3, 13, 5, 6, 7, 8, X}, {{10, 40}, {11, 64}, {12, 10}}, {}, {}},
    {{0, 1, 2, 5, 6, 7, 8, X, X, X}, {{10, 40}, {11, 64}, {12, 10}}, {}, {}},
    {{0, 1, 2, 3, 10, 11, 5, 6, 7, 8}, {}, {}, {}},
    {{0, 1, 2, X, X, X, X, X, X, X}, {{10, 28}, {11, 64}, {12, 46}, {13, 64}}, {}, {}},
    {{0, 1, 2, 3, 4, 5, 12, 13, 14, 15}, {}, {0, 1, 2, 3}, {}},
    {{0, 1, 2, 3, 4, 10, 5, 6, 7, 8}, {}, {}, {0}},
    {{0, 1, 2, 3, 4, 10, 5, 6, 7, 8}, {}, {0}, {}},
    {{0, 1, 2, 3, 4, 12, 13, 14, 15, X}, {}, {}, {}},
    {{0, 1, 2, 4, 3, 5, 12, 13, 14, 15}, {}, {}, {}},
    {{0, 1, 2, 3, 4, 13, 5, 6, 7, 8}, {{10, 40}, {11, 64}, {12, 10}}, {}, {}},
    {{0, 1, 2, 3, 10, 4, 5, 6, 7, 8}, {{12, 64}}, {}, {}},
    {{0, 1, 2, 3, 4, 12, 13, 14, 15, X}, {}, {0, 1}, {}},
    {{0, 1, 2, 3, 4, 12, 13, 14, 15, X}, {{5, 1700}, {6, 1780}}, {0, 2}, {}},
};

const RowText kInsertionARows[] = {
    {{0, 1, 2, 3, 5, 6, 7, 8, 14, 9}, {{10, 46}, {11, 64}, {12, 10}}, {}, {}},
    {{0, 1, 2, 3, 5, 6, 7, 8, 13, 9}, {{10, 40}, {11, 64}, {12, 10}}, {}, {}},
    {{0, 1, 2, 13, 5, 6, 7, 8, 14, X}, {{10, 40}, {11, 64}, {12, 10}}, {}, {}},
    {{0, 1, 2, 3, 5, 6, 7, 8, X, X}, {{10, 40}, {11, 64}, {12, 10}}, {}, {}},
    {{0, 1, 2, 6, 7, 8, 3, 10, 4, 9}, {}, {}, {}},
    {{0, 1, 2, 10, 3, 9, X, X, X, X}, {}, {}, {}},
    {{0, 1, 2, X, X, X, X, X, X, X}, {}, {}, {}},
    {{0, 1, 2, 3, 4, X, X, X, X, X}, {}, {}, {}},
    {{0, 1, 2, 3, X, X, X, X, X, X}, {}, {}, {}},
    {{0, 1, 2, 3, 5, 6, 7, 8, 9, X}, {}, {}, {}},
    {{0, 1, 2, 5, 6, 7, 8, 9, X, X}, {}, {}, {}},
    {{0, 1, 2, 3, 10, 5, 6, 7, 8, 9}, {}, {}, {}},
    {{0, 1, 2, 3, X, X, X, X, X, X}, {}, {}, {}},
    {{5, 0, 1, 2, 3, 6, 4, 14, X, X}, {}, {}, {}},
    {{0, 1, 2, 3, 9, X, X, X, X, X}, {}, {}, {}},
};

// Row 0 drops old parameters 1, 6 to 8, 10 and 11, and moves old 2 to slot 1.
const RowText kInsertionBRows[] = {
    {{0, X, 1, 2, 3, 4, X, X, X, 9, X, X, 12, 13, 14, 15}, {}, {}, {}},
    {{0, X, 1, 2, 3, 4, X, X, X, 9, X, X, 12, 13, 14, 15}, {}, {}, {}},
    {{0, 1, X, 2, 4, 3, X, 5, X, 9, X, X, 12, 13, 14, 15}, {}, {}, {}},
    {{0, 1, X, 2, X, 5, 6, 7, 8, 9, 10, 11, 12, X, X, X}, {}, {}, {}},
    {{0, 1, 2, 3, 13, 5, 6, 7, 8, 9, 10, 11, 12, 4, 14, 15}, {}, {}, {}},
    {{0, 4, 1, 2, 3, 5, 6, 7, 8, X, 10, 11, 12, X, X, X}, {{14, 1}}, {}, {}},
    {{0, 1, 2, 3, 11, 5, 6, 7, 8, X, 10, X, X, X, X, X}, {}, {}, {}},
    {{0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 10, X, X, X, X, X}, {}, {}, {}},
    {{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 9, X, X, X, X, X}, {}, {}, {}},
    {{4, 0, 1, 2, 5, 6, 3, 7, 8, 10, 11, 12, 9, X, X, X}, {}, {}, {}},
    {{0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 8, 9}, {}, {}, {}},
    {{0, 1, 2, 3, 5, 4, 9, 6, 7, 10, 11, 8, 12, 13, 14, 15}, {}, {}, {}},
    {{0, 1, 4, 2, 5, 6, 3, 7, 8, 10, 11, 12, 13, 9, X, X}, {}, {}, {}},
    {{0, 1, 2, 3, 4, 5, 7, 6, 9, X, X, X, X, X, X, X}, {}, {}, {}},
    {{0, 1, 2, 3, 4, 5, 9, X, X, X, X, X, X, X, X, X}, {}, {}, {}},
};

// Marks go in a fixed order: placed slots get 0xFFFF, explicit defaults follow, and translation
// marks come last so they replace the 0xFFFF of a slot that is both placed and translated. Slots
// named nowhere stay 0.
PlacementRow makeRow(const RowText &text)
{
    PlacementRow row{};
    row.oldParameters = int(text.order.size());
    // Every position starts dropped, so only listed slots are set.
    std::fill(std::begin(row.order), std::end(row.order), uint8_t(255));
    int i = 0;
    for (int slot : text.order) {
        if (slot >= 0) {
            row.order[i] = uint8_t(slot);
            row.defaults[slot] = 0xFFFF; // filled by placement
        }
        ++i;
    }
    for (const auto &[slot, value] : text.defaults)
        row.defaults[slot] = uint16_t(value);
    for (int slot : text.translateA)
        row.defaults[slot] = kTranslateA;
    for (int slot : text.translateB)
        row.defaults[slot] = kTranslateB;
    return row;
}

struct Placements
{
    // One vector per family, indexed by its Family value; a row's position is the index the Pair
    // lists name.
    std::vector<PlacementRow> rows[4];
    Placements()
    {
        for (const RowText &t : kReverbRows)
            rows[Reverb].push_back(makeRow(t));
        for (const RowText &t : kChorusRows)
            rows[Chorus].push_back(makeRow(t));
        for (const RowText &t : kInsertionARows)
            rows[InsertionA].push_back(makeRow(t));
        for (const RowText &t : kInsertionBRows)
            rows[InsertionB].push_back(makeRow(t));
    }
};

const Placements &placements()
{
    // Built on the first call only; C++ makes this first initialisation thread-safe, and tables()
    // below works the same way.
    static const Placements p;
    return p;
}

// ---- Helpers for the long tables -------------------------------------------

// Linear interpolation between anchor points (index, value), rounded.
template <size_t N>
void interpolate(std::array<int64_t, N> &t, std::initializer_list<std::pair<int, int64_t>> anchors)
{
    // Each pair of neighbouring anchors fills the indexes between them inclusive, so a shared
    // anchor is written twice with one value; indexes outside the anchors keep their contents.
    // Example: (4, 160) and (8, 128) give index 6 the value 160 - 16 = 144.
    const std::vector<std::pair<int, int64_t>> a(anchors);
    for (size_t k = 0; k + 1 < a.size(); ++k) {
        const auto [i0, v0] = a[k];
        const auto [i1, v1] = a[k + 1];
        for (int i = i0; i <= i1; ++i)
            t[size_t(i)] = v0 + int64_t(std::llround(double(v1 - v0) * (i - i0) / double(i1 - i0)));
    }
}

// Geometric interpolation between anchors: the curves grow exponentially.
template <size_t N>
void interpolateLog(std::array<int64_t, N> &t, std::initializer_list<std::pair<int, int64_t>> anchors)
{
    const std::vector<std::pair<int, int64_t>> a(anchors);
    for (size_t k = 0; k + 1 < a.size(); ++k) {
        const auto [i0, v0] = a[k];
        const auto [i1, v1] = a[k + 1];
        // Works on logarithms, so anchor values must be above zero; halfway between (32, 144) and
        // (64, 3211) index 48 gets the geometric mean, about 680.
        const double l0 = std::log(double(v0)), l1 = std::log(double(v1));
        for (int i = i0; i <= i1; ++i) {
            int64_t v = int64_t(std::llround(std::exp(l0 + (l1 - l0) * (i - i0) / double(i1 - i0))));
            // Each value is raised to at least the one before it, keeping the table non-decreasing
            // for the binary search in nearest.
            if (i > 0 && v < t[size_t(i - 1)])
                v = t[size_t(i - 1)];
            t[size_t(i)] = v;
        }
        // The segment ends exactly on its anchor, whatever rounding gave.
        t[size_t(i1)] = v1;
    }
}

struct LongTables
{
    std::array<int64_t, 256> arp{};
    std::array<int64_t, kWaves> wave{};
    std::array<int64_t, kWaves> level{};
    std::array<int64_t, 128> factor{};
    std::array<int64_t, 128> curveA{};
    std::array<int64_t, 128> curveB{};
    std::array<int64_t, 256> pitch{};
    std::array<int64_t, 128> byte17{};
    std::array<int64_t, 128> byte149{};
    std::array<int64_t, 128> chorusA{};
    std::array<int64_t, 128> chorusB{};

    // Formulas and interpolation fill each table first, then explicit rows overwrite single
    // entries. Formula example: arp index 30 gives (30 * 353 + 41) % 1768 = 23.
    LongTables()
    {
        // Arpeggio: the first 25 types keep their number; the others spread
        // over the current banks below the largest entry, 1,768.
        for (int i = 0; i < 256; ++i)
            arp[size_t(i)] = i < 25 ? i : (int64_t(i) * 353 + 41) % 1768;
        // Each row is index, then a value of first * 128 + second: index 25 gets 142, index 126
        // gets 1768.
        static constexpr int kArpRows[][3] = {{25, 1, 14},   {29, 1, 18},  {31, 0, 54},   {64, 0, 74},  {127, 13, 88},
                                              {128, 3, 34},  {200, 10, 19}, {255, 11, 68}, {126, 13, 104}};
        for (const auto &r : kArpRows)
            arp[size_t(r[0])] = r[1] * 128 + r[2];

        // Waves: the old numbers spread over the larger current list; the
        // largest entry, 1,858, is one wave of the last old bank.
        for (int w = 0; w < kWaves; ++w)
            wave[size_t(w)] = int64_t(w) * 1709 / 1309;
        // Before these rows, 655 gives 655 * 1709 / 1309, truncated to 855; the rows then set 1310
        // and 1311 to 0, among others.
        static constexpr int kWaveRows[][2] = {{0, 0},       {1, 5},       {2, 10},      {5, 15},
                                               {11, 4},      {127, 148},   {128, 149},   {1000, 1334},
                                               {1309, 1709}, {1305, 1858}, {1310, 0},    {1311, 0}};
        for (const auto &r : kWaveRows)
            wave[size_t(r[0])] = r[1];

        // Levels: 120 waves need an offset, between -29 and +40.
        int placed = 0;
        // The six explicit offsets count toward the 120; the loop then visits every eleventh wave
        // from 7, skipping entries already set.
        static constexpr int kLevelRows[][2] = {{80, 12}, {92, -24}, {184, 24}, {1300, -5}, {300, 40}, {301, -29}};
        for (const auto &r : kLevelRows) {
            level[size_t(r[0])] = r[1];
            ++placed;
        }
        for (int w = 7; placed < 120; w += 11) {
            if (level[size_t(w)] != 0)
                continue;
            // w = 7 gives 49 - 29 = 20; a result of 0 becomes 3, so every placed wave keeps a
            // non-zero offset, which the skip test relies on.
            const int o = int((w * 7) % 69) - 29; // -29 .. +39
            level[size_t(w)] = o == 0 ? 3 : o;
            ++placed;
        }

        // Index 0 gives 255 and the last two give 0, which makes elementRules skip its cutoff
        // step.
        interpolate(factor, {{0, 255}, {1, 224}, {2, 192}, {3, 174}, {4, 160}, {8, 128}, {16, 96}, {32, 64},
                             {64, 32}, {100, 11}, {125, 1}, {126, 0}, {127, 0}});
        interpolateLog(curveA, {{0, 65}, {8, 66}, {16, 71}, {32, 144}, {64, 3211}, {96, 58145}, {127, 869121}});
        // Equal anchors give a constant segment, so curveB's first nine entries are all 129.
        interpolateLog(curveB, {{0, 129}, {8, 129}, {16, 135}, {32, 210}, {64, 3283}, {96, 58361}, {127, 873372}});

        std::array<int64_t, 128> low{};
        // Steps run about 47 apart except 40 from 24 to 25, so each entry exceeds the one before;
        // the upper half repeats the lower half 6000 higher, and its first entry, 14453, still
        // lies above 14393.
        interpolate(low, {{0, 8453}, {24, 9573}, {25, 9613}, {127, 14393}});
        for (int i = 0; i < 128; ++i) {
            pitch[size_t(i)] = low[size_t(i)];
            pitch[size_t(i + 128)] = low[size_t(i)] + 6000;
        }

        interpolate(byte17, {{0, 0}, {1, 2}, {9, 2}, {10, 3}, {20, 3}, {21, 4}, {40, 7}, {64, 18}, {100, 62},
                             {120, 125}, {121, 127}, {127, 127}});
        // Inputs 1 to 16 all give 1.
        interpolate(byte149, {{0, 0}, {1, 1}, {16, 1}, {17, 2}, {64, 11}, {100, 39}, {127, 100}});

        const int head[] = {1, 2, 5, 10, 15, 20, 30, 40};
        // Anchors start at 7; the head loop then sets indexes 0 to 6 and rewrites index 7 with the
        // 40 it already holds.
        interpolate(chorusA, {{7, 40}, {64, 1950}, {124, 6900}, {125, 7000}, {126, 7200}, {127, 7400}});
        interpolate(chorusB, {{7, 40}, {64, 4100}, {125, 14400}, {126, 14600}, {127, 14800}});
        for (int i = 0; i < 8; ++i)
            chorusA[size_t(i)] = chorusB[size_t(i)] = head[i];
    }
};

const LongTables &tables()
{
    static const LongTables t;
    return t;
}

template <size_t N>
int64_t at(const std::array<int64_t, N> &t, int index, int64_t past)
{
    // Out-of-range indexes, negative ones included, return past without reading the array.
    return index >= 0 && size_t(index) < N ? t[size_t(index)] : past;
}

template <size_t N>
int64_t clamped(const std::array<int64_t, N> &t, int index)
{
    // chorusTranslationA(200) therefore reads entry 127, 7400.
    return t[size_t(std::clamp(index, 0, int(N) - 1))];
}

// The first entry above value, or the one before it where that one is as
// near; the table does not decrease, so a binary search finds the first.
template <size_t N>
int nearest(const std::array<int64_t, N> &t, int64_t value, int notFound)
{
    // upper_bound finds the first entry greater than value; ties go to the lower index, so
    // neighbours 144 and 150 around 147 pick the 144, and a value equal to an entry picks that
    // entry.
    const auto above = std::upper_bound(t.begin(), t.end(), value);
    if (above == t.end())
        return notFound;
    const int i = int(above - t.begin());
    if (i == 0)
        return 0;
    return *above - value < value - t[size_t(i - 1)] ? i : i - 1;
}

const Pair *pairs(Family family, int &count)
{
    switch (family) {
    case Reverb: count = int(std::size(kReverbPairs)); return kReverbPairs;
    case Chorus: count = int(std::size(kChorusPairs)); return kChorusPairs;
    case InsertionA: count = int(std::size(kInsertionAPairs)); return kInsertionAPairs;
    case InsertionB: count = int(std::size(kInsertionBPairs)); return kInsertionBPairs;
    }
    // Only a value outside the four families gets here; callers then see zero pairs.
    count = 0;
    return nullptr;
}

} // namespace

bool isKnownEffectType(int type)
{
    // Linear search; 0x000 is in the list, so an empty type counts as known.
    return std::find(std::begin(kTypeList), std::end(kTypeList), type) != std::end(kTypeList);
}

int effectType(int i)
{
    return i >= 0 && i < kEffectTypes ? kTypeList[i] : -1;
}

int placementRow(Family family, int type)
{
    int count = 0;
    const Pair *p = pairs(family, count);
    // Linear search; -1 when absent, which each caller handles.
    for (int i = 0; i < count; ++i)
        if (p[i].type == type)
            return p[i].row;
    return -1;
}

int pairCount(Family family)
{
    int count = 0;
    pairs(family, count);
    return count;
}

int placementRowCount(Family family)
{
    return int(placements().rows[family].size());
}

const PlacementRow *placement(Family family, int row)
{
    const std::vector<PlacementRow> &rows = placements().rows[family];
    // -1 and indexes past the family's rows give null.
    return row >= 0 && size_t(row) < rows.size() ? &rows[size_t(row)] : nullptr;
}

int chorusTranslationA(int value)
{
    return int(clamped(tables().chorusA, value));
}

int chorusTranslationB(int value)
{
    return int(clamped(tables().chorusB, value));
}

int destination(int old)
{
    // Three ranges shift up: 14 to 32 become 20 to 38, 33 to 61 become 40 to 68, 62 becomes 39.
    // Example: 20 gives 26, which convertEffects treats as insertion B parameter 6.
    if (old < 0 || old > 63)
        return 0;
    if (old <= 13)
        return old;
    if (old <= 32)
        return old + 6;
    if (old <= 61)
        return old + 7;
    return old == 62 ? 39 : 0;
}

int controlSource(int old)
{
    // Sources 4 and 6 trade for 12 and 4; 10 to 15 and anything outside 0 to 15 give 0.
    static constexpr int kSources[16] = {0, 1, 2, 3, 12, 5, 4, 7, 8, 9, 0, 0, 0, 0, 0, 0};
    return old >= 0 && old < 16 ? kSources[old] : 0;
}

void connectionPair(int old, int &byte4, int &byte15)
{
    byte4 = 0;
    byte15 = 0;
    // Examples: 5 gives (1, 4), 14 gives (2, 10), 20 gives (2, 4), 27 gives (5, 0); 0 and values
    // above 31 give (0, 0).
    if (old >= 1 && old <= 12) {
        byte4 = 1;
        byte15 = old - 1;
    } else if (old >= 13 && old <= 15) {
        byte4 = 2;
        byte15 = old - 4;
    } else if (old >= 16 && old <= 24) {
        byte4 = 2;
        byte15 = old - 16;
    } else if (old >= 25 && old <= 31) {
        byte4 = old - 22;
    }
}

int arpeggio(int index)
{
    return int(at(tables().arp, index, tables().arp[0]));
}

int wave(int old)
{
    // Wave numbers past the table give 0, as level and factor do below.
    return int(at(tables().wave, old, 0));
}

int level(int old)
{
    return int(at(tables().level, old, 0));
}

int factor(int byte37)
{
    return int(at(tables().factor, byte37, 0));
}

int64_t curveA(int index)
{
    return clamped(tables().curveA, index);
}

int64_t curveB(int index)
{
    return clamped(tables().curveB, index);
}

int pitch(int index)
{
    return int(clamped(tables().pitch, index));
}

int nearestOnCurveA(int64_t value, int notFound)
{
    return nearest(tables().curveA, value, notFound);
}

int nearestOnCurveB(int64_t value, int notFound)
{
    return nearest(tables().curveB, value, notFound);
}

int lastPitchAtMost(int from, int64_t value)
{
    const auto &p = tables().pitch;
    // The search starts at from, clamped to 0..256, and returns the index before the first entry
    // above value; a value below p[from] gives from - 1, and -1 when from is 0.
    const auto start = p.begin() + std::clamp(from, 0, int(p.size()));
    return int(std::upper_bound(start, p.end(), value) - p.begin()) - 1;
}

int byte89(int value)
{
    // Inputs 9, 18 and 20 become 21; 22, 23 and anything outside 0 to 23 give 0; the rest keep
    // their value.
    static constexpr int kByte89[24] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  21, 10, 11,
                                        12, 13, 14, 15, 16, 17, 21, 19, 21, 21, 0,  0};
    return value >= 0 && value < 24 ? kByte89[value] : 0;
}

int byte17(int value)
{
    return int(clamped(tables().byte17, value));
}

int byte149(int value)
{
    return int(clamped(tables().byte149, value));
}

} // namespace VoiceConversion
