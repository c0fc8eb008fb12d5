/*
 * Converts a voice library of exactly kXjbSize bytes into the kXjfSize layout. DataConv checks
 * both lengths and the source header, then walks the 128 normal voices, the 16 drum voices and
 * three banks of 64 plugin voices. For each voice a map function builds the new record in a
 * scratch buffer, convertOldRecord adjusts it, and writeRecord places it in the destination. The
 * three map functions share mapOldCommon and copyWidened.
 */
#include "files/CXJBToXJFConverter.h"

#include "files/VoiceConversionRules_p.h"

#include <QCoreApplication>

#include <array>

using namespace XjfLayout;
using namespace VoiceConversion;

namespace {

// Source layout: records after the 128-byte header.
constexpr int kNormalStart = 26400, kNormalRecord = 880, kNormalVoices = 128;
constexpr int kDrumStart = 139584, kDrumRecord = 5024, kDrumVoices = 16;
// Each plugin bank spans 64 × 304 = 19456 bytes, so the three banks lie back to back.
constexpr int kPluginStarts[3] = {226144, 245600, 265056};
constexpr int kPluginRecord = 304, kPluginVoices = 64;
constexpr int kOldCommon = 66;

// copyRange over the second block, where the reverb, chorus and insertion A
// of this format carry 10 parameters and the current layout 16: each gains
// six zero parameter pairs after its tenth.
void copyWidened(VoiceKind kind, uint8_t *t2, int tFrom, int tTo, const uint8_t *s2, int sFrom)
{
    // The old effect takes 22 bytes: one leading pair plus ten parameter pairs.
    constexpr int kOldEffectSize = 2 + 2 * 10;
    constexpr int kAdded = kEffectSize - kOldEffectSize;
    int t = tFrom;
    int s = sFrom;
    for (const Effect e : {Reverb, Chorus, InsertionA}) {
        const int end = kSecondBlock[kind].effect[e] + kOldEffectSize;
        copyRange(t2, t, end - 1, s2, s);
        // s advances only by the bytes copied, so the target runs kAdded bytes further ahead of
        // the source after each effect.
        s += end - t;
        fillRange(t2, end, end + kAdded - 1, 0);
        t = end + kAdded;
    }
    copyRange(t2, t, tTo, s2, s);
}

void mapNormal(const uint8_t *s, uint8_t *t)
{
    mapOldCommon(s, t, false);
    const uint8_t *s2 = s + kOldCommon;
    uint8_t *t2 = t + kSecondStart;
    // Target bytes 15 and 16 have no source and are zeroed, so source byte 15 continues at target
    // byte 17.
    copyRange(t2, 0, 14, s2, 0);
    fillRange(t2, 15, 16, 0);
    copyWidened(Normal, t2, 17, 228, s2, 15);
    t2[229] = 0;
    for (int e = 0; e < kElements; ++e) {
        // Source elements start 191 bytes past the common part and take 152 bytes each.
        const uint8_t *se = s + kOldCommon + 191 + 152 * e;
        uint8_t *te = t + blocksStart(Normal) + kElementSize * e;
        copyRange(te, 0, 1, se, 0);
        te[2] = uint8_t(e);
        copyRange(te, 3, 17, se, 3);
        te[18] = 0;
        copyRange(te, 19, 27, se, 19);
        te[28] = 11;
        copyRange(te, 29, 37, se, 28);
        te[38] = 127;
        copyRange(te, 39, 87, se, 38);
        te[88] = 64;
        copyRange(te, 89, 93, se, 87);
        // Doubles the old value and adds 8; for example, 3 becomes 14.
        te[94] = uint8_t(2 * se[92] + 8);
        copyRange(te, 95, 148, se, 93);
        // Source byte 147 fills both target bytes 149 and 154.
        te[149] = se[147];
        copyRange(te, 150, 153, se, 148);
        te[154] = se[147];
        te[155] = 0;
        fillRange(te, 156, 158, 127);
    }
}

void mapDrum(const uint8_t *s, uint8_t *t)
{
    mapOldCommon(s, t, false);
    copyWidened(Drum, t + kSecondStart, 0, 182, s + kOldCommon, 0);
    for (int k = 0; k < kKeys; ++k) {
        // Drum keys have the same size in both layouts; only byte 38 is rescaled.
        const uint8_t *sk = s + kOldCommon + 147 + kKeySize * k;
        uint8_t *tk = t + blocksStart(Drum) + kKeySize * k;
        copyRange(tk, 0, 37, sk, 0);
        tk[38] = uint8_t(2 * sk[38] + 8);
        copyRange(tk, 39, 49, sk, 39);
    }
}

void mapPlugin(const uint8_t *s, uint8_t *t)
{
    mapOldCommon(s, t, true);
    copyWidened(Plugin, t + kSecondStart, 0, 163, s + kOldCommon, 0);
    // The plugin's third block is copied unchanged from 128 bytes past the common part.
    copyRange(t + blocksStart(Plugin), 0, kThirdSize - 1, s, kOldCommon + 128);
}

} // namespace

CXJBToXJFConverter *CXJBToXJFConverter::create()
{
    // Every caller gets this one instance, built on the first call.
    static CXJBToXJFConverter instance;
    return &instance;
}

bool CXJBToXJFConverter::DataConv(const unsigned char *source, int sourceLength, unsigned char *destination,
                                  int destinationLength)
{
    // On any failure here the destination is left untouched.
    if (!source || !destination || sourceLength != kXjbSize || destinationLength != kXjfSize
        || !headerMatches(source, sourceLength, xjbHeader(), kHeaderSize))
        return false;

    // Each record: block maps, then the effect conversion (ConvData and
    // PluginConvData), the arpeggio type and the options.
    std::array<uint8_t, recordSize(Drum)> record{};
    for (int v = 0; v < kNormalVoices; ++v) {
        mapNormal(source + kNormalStart + kNormalRecord * v, record.data());
        convertOldRecord(Source::Xjb, Normal, record.data());
        writeRecord(destination, Normal, 0, v, record.data());
    }
    for (int d = 0; d < kDrumVoices; ++d) {
        mapDrum(source + kDrumStart + kDrumRecord * d, record.data());
        convertOldRecord(Source::Xjb, Drum, record.data());
        writeRecord(destination, Drum, 0, d, record.data());
    }
    for (int bank = 0; bank < 3; ++bank) {
        for (int v = 0; v < kPluginVoices; ++v) {
            mapPlugin(source + kPluginStarts[bank] + kPluginRecord * v, record.data());
            convertOldRecord(Source::Xjb, Plugin, record.data());
            writeRecord(destination, Plugin, bank, v, record.data());
        }
    }
    return true;
}

int CXJBToXJFConverter::GetBankSize(int bank) const
{
    // Bank 1 holds no voices, and indexes outside 0 to 5 give 0.
    static constexpr int kSizes[6] = {128, 0, 16, 64, 64, 64};
    return bank >= 0 && bank < 6 ? kSizes[bank] : 0;
}

QString CXJBToXJFConverter::formatName() const
{
    return QCoreApplication::translate("CZantorFileConverter", "xjb voice library");
}
