// The value tables of the older voice formats' conversion: how the older
// instruments numbered arpeggio types, effect types and parameters, control
// sources and destinations, waves and several element settings, and what the
// current format calls them.
//
// Every lookup takes any index and answers a defined value: an index past a
// table's end (the bytes come from a file, so anything may arrive) gets the
// table's neutral answer, named at each function. The tables are built once
// and never change; any thread may read them.
#pragma once

#include "console/console_global.h"

#include <cstdint>

namespace VoiceConversion {

// ---- Effects ---------------------------------------------------------------

enum Family { Reverb = 0, Chorus = 1, InsertionA = 2, InsertionB = 3 };

constexpr int kEffectTypes = 129;
// Type numbers are MSB x 256 + LSB.
KELVA_CONSOLE_EXPORT bool isKnownEffectType(int type);
KELVA_CONSOLE_EXPORT int effectType(int i); // i below kEffectTypes, else -1

// The placement row of a type: -1 when the family's pair table lacks it.
KELVA_CONSOLE_EXPORT int placementRow(Family family, int type);
KELVA_CONSOLE_EXPORT int pairCount(Family family);

// One placement row: 16 defaults, and for each old parameter its new slot
// (255: dropped). Reverb, chorus and insertion A rows place 10 old
// parameters, insertion B rows 16. Chorus defaults 0xFF00 and 0xFF01 mark
// slots translated through table A and B after placement.
struct PlacementRow
{
    uint16_t defaults[16];
    uint8_t order[16];
    int oldParameters;
};
KELVA_CONSOLE_EXPORT int placementRowCount(Family family);
// Null for a row outside the family's table.
KELVA_CONSOLE_EXPORT const PlacementRow *placement(Family family, int row);

constexpr uint16_t kTranslateA = 0xFF00;
constexpr uint16_t kTranslateB = 0xFF01;

// Chorus translation tables (128 increasing values). Past the end: the last
// entry.
KELVA_CONSOLE_EXPORT int chorusTranslationA(int value);
KELVA_CONSOLE_EXPORT int chorusTranslationB(int value);

// ---- Control slots, arpeggio, connection -----------------------------------

// Old destination to new; past the end (64 and up): 0, as 63 becomes.
KELVA_CONSOLE_EXPORT int destination(int oldDestination);
// Old control source to new; past the end (16 and up): 0, as 10-15 become.
KELVA_CONSOLE_EXPORT int controlSource(int oldSource);
// Old second-block byte 4 to (byte 4, byte 15); past the end: (0, 0).
KELVA_CONSOLE_EXPORT void connectionPair(int oldByte4, int &byte4, int &byte15);
// kind x 128 + number to a 14-bit arpeggio type (bank in bits 7-13); past
// the end: entry 0 (bank 0, number 0).
KELVA_CONSOLE_EXPORT int arpeggio(int index);

// ---- Elements and drum keys -----------------------------------------------

constexpr int kWaves = 1312;
// New 14-bit wave number; past the end: 0 (no wave), as 0, 1310 and 1311.
KELVA_CONSOLE_EXPORT int wave(int oldWave);
// Signed level offset; past the end: 0.
KELVA_CONSOLE_EXPORT int level(int oldWave);
// Element byte 37 to a factor 0-255; past the end: 0 (byte 33 is kept).
KELVA_CONSOLE_EXPORT int factor(int byte37);
// Non-decreasing curves; an index past the end takes the last entry.
KELVA_CONSOLE_EXPORT int64_t curveA(int index);
KELVA_CONSOLE_EXPORT int64_t curveB(int index);
// Strictly increasing; index 0-255 (callers reduce modulo 256).
KELVA_CONSOLE_EXPORT int pitch(int index);
// The searches of the element rules, over a whole table in one call: every
// element of a library searches them, and a lookup per entry would cost more
// than the search.
// The index of the curve's entry nearest to value: the first entry above it
// or the one before, the lower of the two at equal distance; 0 below the
// first entry; notFound when no entry is above it.
KELVA_CONSOLE_EXPORT int nearestOnCurveA(int64_t value, int notFound);
KELVA_CONSOLE_EXPORT int nearestOnCurveB(int64_t value, int notFound);
// The last index from `from` on whose pitch is at most value; from - 1 when
// none is.
KELVA_CONSOLE_EXPORT int lastPitchAtMost(int from, int64_t value);
// Element byte 89; past the end (24 and up): 0, as 22 and 23 become.
KELVA_CONSOLE_EXPORT int byte89(int value);
// Element byte 17; past the end: 127, the table's last value.
KELVA_CONSOLE_EXPORT int byte17(int value);
// Element bytes 149 and 154; past the end: 100, the table's last value.
KELVA_CONSOLE_EXPORT int byte149(int value);

} // namespace VoiceConversion
