/*
 * Rewrites the values of one voice record, already laid out in the current block sizes, in place
 * from an older format's meaning to the current one. convertOldRecord fixes the order: the
 * format's effect step, then the arpeggio, then convertOptions, which runs the chorus, type,
 * connection and control-source rules and then elementRules or keyRules for each block. Effect
 * types are two plain 8-bit bytes, while parameters and most values are pairs of 7-bit bytes. The
 * record is the only state between steps, so each step sees what the earlier ones wrote.
 */
#include "files/VoiceConversionRules_p.h"

#include "files/VoiceConversionTables.h"

#include <algorithm>
#include <cstring>

using namespace XjfLayout;

namespace VoiceConversion {

namespace {

int typeAt(const uint8_t *p)
{
    // Full 8-bit bytes, unlike put14's 7-bit pairs: bytes 0x0A and 0x08 give 0xA08.
    return p[0] * 256 + p[1];
}

void setType(uint8_t *p, int type)
{
    p[0] = uint8_t((type >> 8) & 0xFF);
    p[1] = uint8_t(type & 0xFF);
}

// The two insertion type changes of the options step.
void renumberInsertion(uint8_t *type)
{
    const int t = typeAt(type);
    if (t == 0xA08)
        setType(type, 0xA00);
    else if (t == 0xF18)
        setType(type, 0xF10);
}

// New code of the first parameter's LSB of an insertion B of type 0xE50.
void recodeE50(uint8_t &lsb)
{
    // Codes other than 0, 1 and 2 stay as they are.
    if (lsb == 1)
        lsb = 8;
    else if (lsb == 0)
        lsb = 11;
    else if (lsb == 2)
        lsb = 5;
}

// One effect of the xjb conversion: type adjustment, parameters read (or
// cleared with an unknown type), placement, written back as byte pairs.
void convertEffect(Family family, uint8_t *effect)
{
    uint8_t *type = effect;
    uint8_t *params = effect + 2;
    // Two type bytes come first, then kEffectParams parameters of two bytes each; the type is
    // changed before the known-type check and the placement lookup, so both see the new type.
    int t = typeAt(type);
    if (family == Chorus && t == 0x210)
        t = 0x218;
    else if (family == InsertionA && t == 0xA00)
        t = 0xA08;
    else if (family == InsertionA && t == 0xF10)
        t = 0xF18;
    else if (family == InsertionB && t == 0xE50)
        recodeE50(params[1]);
    setType(type, t);

    // An unknown type leaves every value at zero, so its parameters are written back as zeros
    // along with the cleared type.
    int values[kEffectParams] = {};
    if (isKnownEffectType(t)) {
        for (int i = 0; i < kEffectParams; ++i)
            values[i] = params[2 * i] * 128 + params[2 * i + 1];
    } else {
        setType(type, 0);
    }

    // Reverb, chorus and insertion A fall back to row 0; insertion B without a row gets null from
    // placement and keeps its parameters in their old order.
    int row = placementRow(family, t);
    if (row < 0 && family != InsertionB)
        row = 0;
    if (const PlacementRow *p = placement(family, row)) {
        int out[kEffectParams];
        // Slots the order fills were marked 0xFFFF by makeRow and are overwritten here, the rest
        // keep the row's defaults. Example: insertion A type 0x930 uses row 5, so old parameter 3
        // lands in slot 10, old 4 in slot 3, old 5 in slot 9, and old 6 to 9 are dropped.
        for (int s = 0; s < kEffectParams; ++s)
            out[s] = p->defaults[s];
        for (int i = 0; i < p->oldParameters; ++i)
            if (p->order[i] < kEffectParams)
                out[p->order[i]] = values[i];
        // A translate mark replaces the placed value with its table entry; values past 127 read
        // the table's last entry.
        if (family == Chorus) {
            for (int s = 0; s < kEffectParams; ++s) {
                if (p->defaults[s] == kTranslateA)
                    out[s] = chorusTranslationA(out[s]);
                else if (p->defaults[s] == kTranslateB)
                    out[s] = chorusTranslationB(out[s]);
            }
        }
        std::copy(out, out + kEffectParams, values);
    }
    for (int i = 0; i < kEffectParams; ++i)
        put14(params + 2 * i, values[i]);
}

// The new slot of an old insertion parameter, or -1 when it is dropped.
int newSlot(Family family, int row, int oldParameter)
{
    const PlacementRow *p = placement(family, row);
    // Order 255 marks a dropped parameter; a missing row or an index past the row's list also
    // gives -1.
    if (!p || oldParameter < 0 || oldParameter >= p->oldParameters || p->order[oldParameter] == 255)
        return -1;
    return p->order[oldParameter];
}

} // namespace

void mapOldCommon(const uint8_t *s, uint8_t *t, bool plugin)
{
    // Each branch inserts one zero byte into the first 31 target bytes, the plug-in one after byte
    // 18, the other after byte 19; every one of source bytes 0 to 65 is read exactly once.
    if (plugin) {
        copyRange(t, 0, 18, s, 0);
        t[19] = 0;
        copyRange(t, 20, 30, s, 19);
    } else {
        copyRange(t, 0, 19, s, 0);
        t[20] = 0;
        copyRange(t, 21, 30, s, 20);
    }
    t[31] = 0;
    t[32] = 2;
    t[33] = 0;
    copyRange(t, 34, 37, s, 30);
    t[38] = 1;
    t[39] = 0;
    copyRange(t, 40, 41, s, 34);
    fillRange(t, 42, 51, 127);
    copyRange(t, 52, 81, s, 36);
}

void writeRecord(uint8_t *image, VoiceKind kind, int bank, int voice, const uint8_t *record)
{
    std::memcpy(image + voiceRecord(kind, bank, voice), record, size_t(recordSize(kind)));
    uint8_t *name = image + nameEntry(kind, bank, voice);
    std::memcpy(name, record, kNameLength);
    std::memset(name + kNameLength, 0, kNameWritten - kNameLength);
}

void convertEffects(VoiceKind kind, uint8_t *second)
{
    const SecondBlock &b = kSecondBlock[kind];
    // All effects are converted before the controls, so the destination remap reads the new
    // insertion types, with unknown ones already cleared to 0.
    for (int e = 0; e < kEffects; ++e)
        convertEffect(Family(e), second + b.effect[e]);

    for (int k = 0; k < b.controlSlots; ++k) {
        uint8_t *slot = second + b.controls + kControlSlotSize * k;
        if (kind == Plugin) {
            uint8_t &source = slot[kControlSource];
            if (source == 4)
                source = 12;
            else if (source == 6)
                source = 4;
        }
        // Results 4 to 19 address insertion A parameters and 20 to 35 insertion B ones. Example:
        // old 10 stays 10, parameter 6, which becomes 7 + 4 = 11 with insertion A in row 0 and 0
        // in row 5, where it is dropped.
        int d = destination(slot[kControlDestination]);
        if (d >= 4 && d <= 19) {
            int row = placementRow(InsertionA, typeAt(second + b.effect[InsertionA]));
            // The same fallback as convertEffect, so the slot found here is where the parameter
            // went.
            if (row < 0)
                row = 0;
            const int s = newSlot(InsertionA, row, d - 4);
            d = s >= 0 ? s + 4 : 0;
        } else if (d >= 20 && d <= 35) {
            const int row = placementRow(InsertionB, typeAt(second + b.effect[InsertionB]));
            // An insertion B without a row kept its parameter order, so its destinations stay.
            if (row >= 0) {
                const int s = newSlot(InsertionB, row, d - 20);
                d = s >= 0 ? s + 20 : 0;
            }
        }
        slot[kControlDestination] = uint8_t(d);
    }
}

void insertionBCode(VoiceKind kind, uint8_t *second)
{
    uint8_t *type = second + kSecondBlock[kind].effect[InsertionB];
    // type[3] is the first parameter's LSB, the byte convertEffect recodes.
    if (typeAt(type) == 0xE50)
        recodeE50(type[3]);
}

void pluginTypeRules(uint8_t *second)
{
    const SecondBlock &b = kSecondBlock[Plugin];
    renumberInsertion(second + b.effect[InsertionA]);
    insertionBCode(Plugin, second);
    renumberInsertion(second + b.effect[InsertionB]);
    for (int k = 0; k < b.controlSlots; ++k) {
        uint8_t &source = second[b.controls + kControlSlotSize * k + kControlSource];
        source = uint8_t(controlSource(source));
    }
}

void convertArpeggio(VoiceKind kind, uint8_t *common)
{
    // Both bytes are read before kArpKind is cleared, since for normal and drum voices that byte
    // holds the kind.
    const int kindByte = kind == Plugin ? kArpBank : kArpKind;
    const int arpKind = common[kindByte];
    const int number = common[kArpNumber];
    common[kArpKind] = 0;
    if (arpKind != 2) {
        // Kind 1 with number 3 gives index 131; the result fills the two bytes from kArpBank as a
        // 14-bit pair, and indexes past the table read entry 0.
        put14(common + kArpBank, arpeggio(arpKind * 128 + number));
    } else if (number >= 128) {
        // Example: number 130 becomes bank 65, number 2.
        common[kArpBank] = 65;
        common[kArpNumber] = uint8_t(number - 128);
    } else {
        common[kArpBank] = 64;
    }
}

void chorusConversion(uint8_t *chorus)
{
    uint8_t old[2 + 2 * kEffectParams];
    // The copy lets moves read original values: for 0x240, move(2, 0) overwrites parameter 2
    // before move(4, 2) reads it.
    std::memcpy(old, chorus, sizeof old);
    const auto param = [chorus](int n) { return chorus + 2 + 2 * n; };
    const auto oldParam = [&old](int n) { return old + 2 + 2 * n; };
    const auto move = [&](int to, int from) { std::memcpy(param(to), oldParam(from), 2); };
    // Both bytes take the value, so set(5, 1) stores 1 * 128 + 1.
    const auto set = [&](int to, uint8_t value) { param(to)[0] = param(to)[1] = value; };

    const int t = typeAt(chorus);
    if (t == 0x240) {
        setType(chorus, 0x210);
        move(1, 0);
        move(2, 0);
        move(3, 0);
        move(4, 2);
        move(5, 3);
        set(6, 0);
        set(7, 0);
        set(8, 0);
    } else if (t == 0x248) {
        setType(chorus, 0x220);
        move(1, 2);
        move(2, 0);
        move(3, 2);
        move(4, 3);
        set(5, 1);
        set(6, 1);
        set(7, 0);
        set(8, 0);
    } else {
        // Other chorus types keep all their parameters, slots 10 to 15 included.
        return;
    }
    set(10, 0);
    set(11, 0);
    for (int n = 0; n < 4; ++n)
        move(12 + n, 5 + n);
}

void elementRules(Source source, uint8_t *el)
{
    // Wave and level.
    if (el[1] == 0) {
        // The level offset comes from the old wave before put14 overwrites bytes 3 and 4.
        const int w = el[3] * 128 + el[4];
        el[59] = uint8_t(std::clamp(el[59] + level(w), 16, 112));
        put14(el + 3, wave(w));
    }
    if (source == Source::Xjd && el[38] == 0)
        el[38] = 127;

    // Cutoff through the velocity factor: scale curve A's value, find its
    // nearest index, then B's.
    const int f = factor(el[37]);
    // A zero cutoff or factor skips the step; each search falls back to its input index when no
    // curve entry lies above the target.
    if (el[33] != 0 && f != 0) {
        const int n = nearestOnCurveA(curveA(el[33]) * f / 128, el[33]);
        el[33] = uint8_t(nearestOnCurveB(f * curveB(n) / 255, n));
    }

    // Pitch, with byte 149 as the file had it.
    const int o = el[149] != 0 ? el[153] * 75 / 2 : el[153] * 75 / 4;
    const int i = (el[90] * 128 + el[91]) % 256;
    // The offset is never negative and the pitch table rises at every index, so j is at least i
    // and equals i when o is 0; j = 200 is stored as 1 and 72.
    const int j = lastPitchAtMost(i, pitch(i) + o);
    el[90] = uint8_t((j >> 7) & 0x01);
    el[91] = uint8_t(j & 0x7F);

    el[89] = uint8_t(byte89(el[89]));
    el[17] = uint8_t(byte17(el[17]));
    el[149] = uint8_t(byte149(el[149]));
    el[154] = uint8_t(byte149(el[154]));
}

void keyRules(Source source, uint8_t *key)
{
    if (key[1] == 0) {
        // As for elements, the level comes from the old wave before it is replaced.
        const int w = key[6] * 128 + key[7];
        key[31] = uint8_t(std::clamp(key[31] + level(w), 16, 112));
        int n = wave(w);
        if (source == Source::Xjd && n == 0) {
            key[0] = 0;
            n = 1;
        }
        put14(key + 6, n);
    }
    if (source == Source::Xjd && key[8] == 0 && key[9] == 0) {
        key[8] = 63;
        key[9] = 16;
    }
}

void convertOptions(Source source, VoiceKind kind, uint8_t *record)
{
    uint8_t *second = record + kSecondStart;
    const SecondBlock &b = kSecondBlock[kind];
    // Plug-in records run no control-source table, insertion B renumbering or block rules here.
    if (kind == Plugin) {
        // The xjd format keeps its plug-in voices' chorus and insertion B.
        if (source == Source::Xjb) {
            chorusConversion(second + b.effect[Chorus]);
            renumberInsertion(second + b.effect[InsertionA]);
        }
        return;
    }
    chorusConversion(second + b.effect[Chorus]);
    // In xjb records this turns the 0xA08 and 0xF18 that convertEffect made from 0xA00 and 0xF10
    // into 0xA00 and 0xF10 again, after placement used them.
    renumberInsertion(second + b.effect[InsertionA]);
    renumberInsertion(second + b.effect[InsertionB]);
    if (kind == Normal) {
        int byte4 = 0, byte15 = 0;
        // Example: old 14 gives 2 and 10.
        connectionPair(second[kConnection], byte4, byte15);
        second[kConnection] = uint8_t(byte4);
        second[kConnectionSub] = uint8_t(byte15);
    }
    for (int k = 0; k < b.controlSlots; ++k) {
        uint8_t &s = second[b.controls + kControlSlotSize * k + kControlSource];
        s = uint8_t(controlSource(s));
    }
    // Any kind reaching here other than Normal is walked as kKeys key blocks.
    uint8_t *blocks = record + blocksStart(kind);
    if (kind == Normal) {
        for (int e = 0; e < kElements; ++e)
            elementRules(source, blocks + kElementSize * e);
    } else {
        for (int k = 0; k < kKeys; ++k)
            keyRules(source, blocks + kKeySize * k);
    }
}

void convertOldRecord(Source source, VoiceKind kind, uint8_t *record)
{
    uint8_t *second = record + kSecondStart;
    // xjd normal and drum voices change only insertion B's 0xE50 code; the options step runs last
    // and sees the types the effect step left.
    if (source == Source::Xjb)
        convertEffects(kind, second);
    else if (kind == Plugin)
        pluginTypeRules(second);
    else
        insertionBCode(kind, second);
    convertArpeggio(kind, record);
    convertOptions(source, kind, record);
}

} // namespace VoiceConversion
