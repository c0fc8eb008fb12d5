/*
 * Brings a voice library into its RX form in two stages. A source that is not an xjf image is
 * first converted straight into the destination by the xjb, xjd or xjg converter. After that,
 * every record of every voice kind is copied out, its normal elements or drum keys are patched,
 * and it is written back. Plug-in records pass through unchanged.
 */
#include "files/CXJFToRXXJFConverter.h"

#include "files/CXJBToXJFConverter.h"
#include "files/CXJDToXJFConverter.h"
#include "files/CXJGToXJFConverter.h"
#include "files/VoiceConversionRules_p.h"

#include <QCoreApplication>

#include <array>
#include <cstring>

using namespace XjfLayout;
using namespace VoiceConversion;

namespace {

// Only an element whose byte 1 is 1 changes. Bytes 0, 1 and 3 become 0 and byte 4 becomes 1.
void fixElement(uint8_t *el)
{
    if (el[1] == 1) {
        el[0] = el[1] = el[3] = 0;
        el[4] = 1;
    }
}

// The two cases are tested in order. The second applies only when byte 1 is 1, byte 8 is 63 and
// byte 9 is 4-7; for example, a byte 9 of 5 becomes 0.
void fixKey(uint8_t *key)
{
    if (key[1] == 2) {
        key[0] = key[1] = 0;
        key[6] = 7;
        key[7] = 76;
    } else if (key[1] == 1 && key[8] == 63 && key[9] >= 4 && key[9] <= 7) {
        key[9] = 0;
    }
}

} // namespace

CXJFToRXXJFConverter *CXJFToRXXJFConverter::create()
{
    static CXJFToRXXJFConverter instance;
    return &instance;
}

bool CXJFToRXXJFConverter::DataConv(const unsigned char *source, int sourceLength, unsigned char *destination,
                                    int destinationLength)
{
    // The destination length is checked before any conversion, because an older source is written
    // into it in full.
    if (!source || !destination || destinationLength != kXjfSize)
        return false;
    // A wrong length or a header other than the xjf header both take this branch.
    if (sourceLength != kXjfSize || !headerMatches(source, sourceLength, xjfHeader(), kHeaderSize)) {
        // An older file goes into the destination (a converter that does
        // not take it writes nothing), and the step below then works on
        // the destination in place: each record is read whole before it is
        // written back where it was, so no second image is needed.
        CZantorFileConverter *const older[] = {CXJBToXJFConverter::create(), CXJDToXJFConverter::create(),
                                               CXJGToXJFConverter::create()};
        bool converted = false;
        // The first converter that accepts the source wins. The xjd and xjg converters each demand
        // their own exact length.
        for (CZantorFileConverter *c : older) {
            if (c->DataConv(source, sourceLength, destination, kXjfSize)) {
                converted = true;
                break;
            }
        }
        if (!converted)
            return false;
        // From here on the converted destination serves as the source.
        source = destination;
    }

    // The header is copied only for an xjf source held apart from the destination.
    if (source != destination)
        std::memcpy(destination, source, kHeaderSize);
    std::array<uint8_t, recordSize(Drum)> record{};
    for (int kind = 0; kind < kVoiceKinds; ++kind) {
        const VoiceKind k = VoiceKind(kind);
        const Region &r = kRegions[k];
        for (int bank = 0; bank < r.banks; ++bank) {
            for (int v = 0; v < r.voicesPerBank; ++v) {
                std::memcpy(record.data(), source + voiceRecord(k, bank, v), size_t(recordSize(k)));
                uint8_t *blocks = record.data() + blocksStart(k);
                // Plug-in records are copied back without any patch.
                if (k == Normal) {
                    for (int e = 0; e < kElements; ++e)
                        fixElement(blocks + kElementSize * e);
                } else if (k == Drum) {
                    for (int key = 0; key < kKeys; ++key)
                        fixKey(blocks + kKeySize * key);
                }
                writeRecord(destination, k, bank, v, record.data());
            }
        }
    }
    return true;
}

int CXJFToRXXJFConverter::GetBankSize(int bank) const
{
    // All six banks are reported full, including the third plug-in bank.
    static constexpr int kSizes[6] = {128, 128, 32, 64, 64, 64};
    return bank >= 0 && bank < 6 ? kSizes[bank] : 0;
}

QString CXJFToRXXJFConverter::formatName() const
{
    return QCoreApplication::translate("CZantorFileConverter", "xjf voice library");
}
