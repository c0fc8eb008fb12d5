/*
 * Converts an xjg voice library whose records already have the current block sizes. copyRecord
 * drops the 4-byte gap in front of the blocks, a few fixed bytes are then set for each voice kind,
 * and writeRecord stores the record. 256 normal voices fill the two normal banks, 32 drum voices
 * fill the drum bank, and 128 plug-in voices fill two plug-in banks of 64.
 */
#include "files/CXJGToXJFConverter.h"

#include "files/VoiceConversionRules_p.h"

#include <QCoreApplication>

#include <array>

using namespace XjfLayout;
using namespace VoiceConversion;

namespace {

// The normal area spans 384 records: 8192 + 384 × 952 = 373760, which is the drum start. Only the
// first 256 are written.
constexpr int kNormalStart = 8192, kNormalRecord = 952, kNormalWritten = 256;
// 373760 + 32 × 4138 = 506176, which is the plug-in start.
constexpr int kDrumStart = 373760, kDrumRecord = 4138, kDrumVoices = 32;
constexpr int kPluginStart = 506176, kPluginRecord = 353, kPluginVoices = 128;
constexpr int kGap = 4; // bytes before the elements, keys and third block

// The records already have the current block sizes: copy the blocks, skip
// the gap.
void copyRecord(VoiceKind kind, const uint8_t *s, uint8_t *t)
{
    // Target bytes 0 to head − 1 come from the same source bytes. The rest are read from head + 4
    // onward, so the source record must hold recordSize(kind) + 4 bytes.
    const int head = blocksStart(kind);
    copyRange(t, 0, head - 1, s, 0);
    copyRange(t, head, recordSize(kind) - 1, s, head + kGap);
}

} // namespace

CXJGToXJFConverter *CXJGToXJFConverter::create()
{
    static CXJGToXJFConverter instance;
    return &instance;
}

bool CXJGToXJFConverter::DataConv(const unsigned char *source, int sourceLength, unsigned char *destination,
                                  int destinationLength)
{
    // As with the other formats, the test after headerMatches requires the source byte at offset
    // 15 to be 0 itself.
    static const unsigned char kHeader[16] = "A0793 VCE V1.00";
    if (!source || !destination || sourceLength != kXjgSize || destinationLength != kXjfSize
        || !headerMatches(source, sourceLength, kHeader, sizeof kHeader)
        || source[sizeof kHeader - 1] != 0)
        return false;

    std::array<uint8_t, recordSize(Drum)> record{};
    for (int v = 0; v < kNormalWritten; ++v) {
        copyRecord(Normal, source + kNormalStart + kNormalRecord * v, record.data());
        // Byte 52 gets 2 in every record, for drum and plug-in records too.
        record[52] = 2;
        for (int e = 0; e < kElements; ++e) {
            uint8_t *el = record.data() + blocksStart(Normal) + kElementSize * e;
            el[1] = 0;
            // Byte 2 takes the element's own index, 0 to kElements − 1.
            el[2] = uint8_t(e);
            el[5] = el[6] = 1;
            el[7] = 0;
            el[19] = el[20] = 127;
            el[23] = 0;
        }
        writeRecord(destination, Normal, v / 128, v % 128, record.data());
    }
    for (int d = 0; d < kDrumVoices; ++d) {
        copyRecord(Drum, source + kDrumStart + kDrumRecord * d, record.data());
        record[52] = 2;
        for (int k = 0; k < kKeys; ++k) {
            uint8_t *key = record.data() + blocksStart(Drum) + kKeySize * k;
            // Only keys whose bytes 8 and 9 are both 0 get 63 and 16. Any other pair is kept.
            if (key[8] == 0 && key[9] == 0) {
                key[8] = 63;
                key[9] = 16;
            }
        }
        writeRecord(destination, Drum, 0, d, record.data());
    }
    for (int v = 0; v < kPluginVoices; ++v) {
        copyRecord(Plugin, source + kPluginStart + kPluginRecord * v, record.data());
        record[52] = 2;
        // For example, voice 100 goes to bank 1, slot 36.
        writeRecord(destination, Plugin, v / 64, v % 64, record.data());
    }
    return true;
}

int CXJGToXJFConverter::GetBankSize(int bank) const
{
    // Three banks of 128 here account for the 384 normal voices the source holds.
    static constexpr int kSizes[6] = {128, 128, 128, 32, 64, 64};
    return bank >= 0 && bank < 6 ? kSizes[bank] : 0;
}

QString CXJGToXJFConverter::formatName() const
{
    return QCoreApplication::translate("CZantorFileConverter", "xjg voice library");
}
