// The current voice library image (xjf, 522,624 bytes) as the converters see
// it: where its header, name entries and voice records lie, the block sizes of
// a voice record, and where a voice's second block (its common effect block)
// keeps the effect types and control slots the converters rewrite.
//
// The converters write by these numbers and the voice map of the data folder
// lays its blocks out by them; a test of the data folder reads each position
// back from the loaded voice map by parameter name, so the two cannot drift
// apart.
#pragma once

namespace XjfLayout {

constexpr int kImageSize = 522624;
constexpr int kHeaderSize = 128;

// Name entries: 32 bytes each; a converter writes the voice's 10 name bytes
// and 4 zero bytes and leaves the other 18.
constexpr int kNameEntrySize = 32;
constexpr int kNameLength = 10;
constexpr int kNameWritten = 14;

enum VoiceKind { Normal = 0, Drum = 1, Plugin = 2 };
constexpr int kVoiceKinds = 3;

// Blocks of a voice record, in record order: common, second, then the
// kind's own blocks (four elements, 73 keys or one third block).
constexpr int kCommonSize = 82;
constexpr int kElementSize = 159;
constexpr int kElements = 4;
constexpr int kKeySize = 50;
constexpr int kKeys = 73;
constexpr int kThirdSize = 103;

struct Region
{
    int names;      // first name entry
    int voices;     // first voice record
    int bankStride; // from one bank's first record to the next bank's
    int record;     // record size
    int banks;
    int voicesPerBank;
};

constexpr Region kRegions[kVoiceKinds] = {
    {608, 39712, 122880, 960, 2, 128},  // normal
    {8832, 286528, 0, 5072, 1, 32},     // drum
    {9888, 455008, 22528, 352, 3, 64},  // plug-in
};

constexpr int nameEntry(VoiceKind kind, int bank, int voice)
{
    return kRegions[kind].names + kNameEntrySize * (kRegions[kind].voicesPerBank * bank + voice);
}

constexpr int voiceRecord(VoiceKind kind, int bank, int voice)
{
    return kRegions[kind].voices + kRegions[kind].bankStride * bank + kRegions[kind].record * voice;
}

// Effects in the second block: a two-byte type (MSB at the position, LSB
// after it), then 16 parameters as byte pairs (MSB, LSB). A control slot is
// five bytes: source at +0, destination at +2.
constexpr int kEffectParams = 16;
constexpr int kEffectSize = 2 + 2 * kEffectParams;
constexpr int kControlSlotSize = 5;
constexpr int kControlSource = 0;
constexpr int kControlDestination = 2;

enum Effect { Reverb = 0, Chorus = 1, InsertionA = 2, InsertionB = 3 };
constexpr int kEffects = 4;

struct SecondBlock
{
    int size;
    int effect[kEffects]; // type position of reverb, chorus, insertion A, B
    int controls;         // first control slot
    int controlSlots;
};

constexpr SecondBlock kSecondBlock[kVoiceKinds] = {
    {230, {21, 57, 94, 128}, 162, 6}, // normal
    {183, {12, 48, 85, 119}, 153, 6}, // drum
    {164, {13, 49, 86, 120}, 154, 2}, // plug-in
};

// Byte 4 (effect connection) and, in normal voices only, byte 15.
constexpr int kConnection = 4;
constexpr int kConnectionSub = 15;

// The arpeggio type in the common block: bank (bits 7-13) at 20, number at
// 21; older formats keep a kind at 19 (plug-in voices: 20) and the number at
// 21.
constexpr int kArpKind = 19;
constexpr int kArpBank = 20;
constexpr int kArpNumber = 21;

} // namespace XjfLayout
