/*
 * Converts an xjd voice library into the current image one record at a time. A map function lays
 * each old record out in the current record shape, convertOldRecord applies the shared xjd rules,
 * and writeRecord stores the result in the destination. One stack buffer, sized for a drum record,
 * is reused for every voice. Normal voices fill two banks of 128, drum voices fill drum bank 0,
 * and plug-in voices fill two plug-in banks.
 */
#include "files/CXJDToXJFConverter.h"

#include "files/VoiceConversionRules_p.h"

#include <QCoreApplication>

#include <array>

using namespace XjfLayout;
using namespace VoiceConversion;

namespace {

// Each area starts where the one before it ends: 5632 + 256 × 918 = 240640, which is the drum
// start, and 240640 + 32 × 3903 = 365536, which is the first plug-in start.
constexpr int kNormalStart = 5632, kNormalRecord = 918, kNormalVoices = 256;
constexpr int kDrumStart = 240640, kDrumRecord = 3903, kDrumVoices = 32;
// The second plug-in bank follows the first: 365536 + 64 × 337 = 387104.
constexpr int kPluginStarts[2] = {365536, 387104};
constexpr int kPluginRecord = 337, kPluginVoices = 64;
constexpr int kOldCommon = 66;
constexpr int kGap = 4; // bytes before the elements, keys and third block

// The old second block is 228 bytes. Its bytes 0-14 keep their place, and bytes 15-227 move two
// places later to 17-229, which leaves target bytes 15 and 16 as new bytes.
void mapNormal(const uint8_t *s, uint8_t *t)
{
    mapOldCommon(s, t, false);
    const uint8_t *s2 = s + kOldCommon;
    uint8_t *t2 = t + kSecondStart;
    copyRange(t2, 0, 14, s2, 0);
    t2[15] = 0; // the connection rule of the options step sets it
    t2[16] = 0;
    copyRange(t2, 17, 229, s2, 15);
    for (int e = 0; e < kElements; ++e) {
        // Old elements follow the 66-byte common part, the 228-byte second block and the gap.
        // Element 1 therefore starts at 66 + 228 + 4 + 155 = 453.
        const uint8_t *se = s + kOldCommon + 228 + kGap + 155 * e;
        uint8_t *te = t + blocksStart(Normal) + kElementSize * e;
        copyRange(te, 0, 154, se, 0);
        // Current element bytes 155-158 have no old counterpart, so they get fixed values.
        te[155] = 0;
        fillRange(te, 156, 158, 127);
    }
}

// The old drum second block is 183 bytes. The key blocks start after it and the gap, at old offset
// 66 + 183 + 4 = 253.
void mapDrum(const uint8_t *s, uint8_t *t)
{
    mapOldCommon(s, t, false);
    copyRange(t + kSecondStart, 0, 182, s, kOldCommon);
    copyRange(t + blocksStart(Drum), 0, kKeys * kKeySize - 1, s, kOldCommon + 183 + kGap);
}

// Plug-in records take the common part with mapOldCommon's flag set. They have a 164-byte second
// block, and the third block starts at old offset 66 + 164 + 4 = 234.
void mapPlugin(const uint8_t *s, uint8_t *t)
{
    mapOldCommon(s, t, true);
    copyRange(t + kSecondStart, 0, 163, s, kOldCommon);
    copyRange(t + blocksStart(Plugin), 0, kThirdSize - 1, s, kOldCommon + 164 + kGap);
}

} // namespace

CXJDToXJFConverter *CXJDToXJFConverter::create()
{
    static CXJDToXJFConverter instance;
    return &instance;
}

bool CXJDToXJFConverter::DataConv(const unsigned char *source, int sourceLength, unsigned char *destination,
                                  int destinationLength)
{
    // headerMatches stops at the string's terminating zero without reading the source there. The
    // test after it therefore demands that the source itself hold a 0 at offset 15.
    static const unsigned char kHeader[16] = "A0728 VCE V1.00";
    if (!source || !destination || sourceLength != kXjdSize || destinationLength != kXjfSize
        || !headerMatches(source, sourceLength, kHeader, sizeof kHeader)
        || source[sizeof kHeader - 1] != 0)
        return false;

    // The xjd format keeps its effects; only the insertion B code, the
    // plug-in voices' type rules, the arpeggio type and the options change.
    std::array<uint8_t, recordSize(Drum)> record{};
    // Voice v goes to bank v / 128, slot v % 128. For example, voice 200 lands in bank 1, slot 72.
    for (int v = 0; v < kNormalVoices; ++v) {
        mapNormal(source + kNormalStart + kNormalRecord * v, record.data());
        convertOldRecord(Source::Xjd, Normal, record.data());
        writeRecord(destination, Normal, v / 128, v % 128, record.data());
    }
    for (int d = 0; d < kDrumVoices; ++d) {
        mapDrum(source + kDrumStart + kDrumRecord * d, record.data());
        convertOldRecord(Source::Xjd, Drum, record.data());
        writeRecord(destination, Drum, 0, d, record.data());
    }
    // Only plug-in banks 0 and 1 are written.
    for (int bank = 0; bank < 2; ++bank) {
        for (int v = 0; v < kPluginVoices; ++v) {
            mapPlugin(source + kPluginStarts[bank] + kPluginRecord * v, record.data());
            convertOldRecord(Source::Xjd, Plugin, record.data());
            writeRecord(destination, Plugin, bank, v, record.data());
        }
    }
    return true;
}

int CXJDToXJFConverter::GetBankSize(int bank) const
{
    // The last entry is 0 because no third plug-in bank is written.
    static constexpr int kSizes[6] = {128, 128, 32, 64, 64, 0};
    return bank >= 0 && bank < 6 ? kSizes[bank] : 0;
}

QString CXJDToXJFConverter::formatName() const
{
    return QCoreApplication::translate("CZantorFileConverter", "xjd voice library");
}
