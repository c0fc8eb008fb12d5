// The value rules of the older voice formats, applied to one voice record
// already rebuilt in the current block sizes (common block, second block,
// then four elements, 73 drum keys or the third block; XjfLayout). Shared by
// the voice converters of this library; each rule works only on the record
// it is given and reads its tables through VoiceConversionTables.
#pragma once

#include "files/XjfLayout.h"

#include <cstdint>
#include <cstring>

namespace VoiceConversion {

// Which older format a record came from: a few rules differ.
enum class Source { Xjb, Xjd };

constexpr int recordSize(XjfLayout::VoiceKind kind)
{
    return XjfLayout::kCommonSize + XjfLayout::kSecondBlock[kind].size
        + (kind == XjfLayout::Normal ? XjfLayout::kElements * XjfLayout::kElementSize
                                     : kind == XjfLayout::Drum ? XjfLayout::kKeys * XjfLayout::kKeySize
                                                               : XjfLayout::kThirdSize);
}

// Positions of the record's blocks.
constexpr int kSecondStart = XjfLayout::kCommonSize;
constexpr int blocksStart(XjfLayout::VoiceKind kind)
{
    return XjfLayout::kCommonSize + XjfLayout::kSecondBlock[kind].size;
}

// A 14-bit value split into two 7-bit bytes (MSB at bytes[0]).
inline void put14(uint8_t *bytes, int value)
{
    bytes[0] = uint8_t((value >> 7) & 0x7F);
    bytes[1] = uint8_t(value & 0x7F);
}

// Block map helpers: t[tFrom..tTo] <- s[sFrom..], and t[from..to] := value
// (ranges inclusive, as the maps are written down).
// One call each rather than a loop over bytes: a conversion moves most of
// half a megabyte through them.
inline void copyRange(uint8_t *t, int tFrom, int tTo, const uint8_t *s, int sFrom)
{
    if (tTo >= tFrom)
        std::memmove(t + tFrom, s + sFrom, size_t(tTo - tFrom + 1));
}
inline void fillRange(uint8_t *t, int from, int to, uint8_t value)
{
    if (to >= from)
        std::memset(t + from, value, size_t(to - from + 1));
}

// The 82-byte common block from the 66-byte common block of the xjb and
// xjd formats (plug-in voices keep their arpeggio kind one byte later).
void mapOldCommon(const uint8_t *s, uint8_t *t, bool plugin);

// Writes a finished record into the image: its bytes at the record's place
// and its name entry (the 10 name bytes of the common block, then 4 zero
// bytes; the entry's other bytes stay). image holds XjfLayout::kImageSize
// bytes.
void writeRecord(uint8_t *image, XjfLayout::VoiceKind kind, int bank, int voice, const uint8_t *record);

// xjb: the effect conversion of the second block (types, placement of the
// parameters, control destinations; plug-in voices also their sources).
void convertEffects(XjfLayout::VoiceKind kind, uint8_t *second);
// xjd: the insertion B type 0xE50 takes a new first-parameter code.
void insertionBCode(XjfLayout::VoiceKind kind, uint8_t *second);
// xjd, plug-in voices: insertion type changes and control sources.
void pluginTypeRules(uint8_t *second);
// The arpeggio type of the common block (both formats).
void convertArpeggio(XjfLayout::VoiceKind kind, uint8_t *common);
// Chorus types, insertion type changes, connection bytes, control sources,
// element and key rules of one record (both formats, as each applies them).
void convertOptions(Source source, XjfLayout::VoiceKind kind, uint8_t *record);
// Every rule a record of either format takes once its blocks are mapped, in
// order: its format's effect step (xjb: convertEffects; xjd: pluginTypeRules
// or insertionBCode), the arpeggio type, then the options.
void convertOldRecord(Source source, XjfLayout::VoiceKind kind, uint8_t *record);

// Single rules, for the options step.
void chorusConversion(uint8_t *chorus);
void elementRules(Source source, uint8_t *element);
void keyRules(Source source, uint8_t *key);

} // namespace VoiceConversion
