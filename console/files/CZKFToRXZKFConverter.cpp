#include "files/CZKFToRXZKFConverter.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>

CZKFToRXZKFConverter *CZKFToRXZKFConverter::create()
{
    static CZKFToRXZKFConverter instance;
    return &instance;
}

bool CZKFToRXZKFConverter::DataConv(const unsigned char *source, int sourceLength, unsigned char *destination,
                                    int destinationLength)
{
    if (!source || !destination || destinationLength != kDocumentSize
        || (sourceLength != 524672 && sourceLength != 524676 && sourceLength != kDocumentSize)
        || !headerMatches(source, sourceLength, xjfHeader(), kHeaderSize))
        return false;

    // A shorter document brings only the bytes it has.
    std::memcpy(destination, source, size_t(std::min(sourceLength, kDocumentSize)));
    CZantorFileConverter *used = nullptr;
    if (!ConvertFile(source, kXjfSize, destination, kXjfSize, used))
        return false;

    // At most three parts on the insertion effects: the first three set
    // bits, walking the mask from its last byte and each byte from bit 0.
    int set = 0;
    for (int p = kInsertMask + 2; p >= kInsertMask; --p) {
        for (int bit = 0; bit < 8; ++bit) {
            if (destination[p] & (1u << bit)) {
                if (++set > 3)
                    destination[p] = uint8_t(destination[p] & ~(1u << bit));
            }
        }
    }
    for (int part = 0; part < 16; ++part) {
        unsigned char *record = destination + kFirstPart + kPartSize * part;
        if (record[0] == 63 && record[1] >= 4 && record[1] <= 7)
            record[1] = record[2] = 0;
    }
    return true;
}

int CZKFToRXZKFConverter::GetBankSize(int bank) const
{
    static constexpr int kSizes[6] = {128, 128, 32, 64, 64, 64};
    return bank >= 0 && bank < 6 ? kSizes[bank] : 0;
}

QString CZKFToRXZKFConverter::formatName() const
{
    return QCoreApplication::translate("CZantorFileConverter", "multi document");
}
