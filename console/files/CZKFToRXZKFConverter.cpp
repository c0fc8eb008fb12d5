#include "files/CZKFToRXZKFConverter.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>

CZKFToRXZKFConverter *CZKFToRXZKFConverter::create()
{
    static CZKFToRXZKFConverter instance;
    return &instance;
}

bool CZKFToRXZKFConverter::takes(const unsigned char *source, int sourceLength)
{
    return source && (sourceLength == kTrailer || sourceLength == kTrailer + 4 || sourceLength == kDocumentSize)
        && headerMatches(source, sourceLength, xjfHeader(), kHeaderSize);
}

void CZKFToRXZKFConverter::fixMulti(unsigned char *multi)
{
    // At most three parts on the insertion effects: the first three set
    // bits, walking the mask from its last byte and each byte from bit 0.
    unsigned char *mask = multi + (kInsertMask - kMultiImage);
    int set = 0;
    for (int p = 2; p >= 0; --p) {
        for (int bit = 0; bit < 8; ++bit) {
            if (mask[p] & (1u << bit)) {
                if (++set > 3)
                    mask[p] = uint8_t(mask[p] & ~(1u << bit));
            }
        }
    }
    for (int part = 0; part < 16; ++part) {
        unsigned char *record = multi + (kFirstPart - kMultiImage) + kPartSize * part;
        if (record[0] == 63 && record[1] >= 4 && record[1] <= 7)
            record[1] = record[2] = 0;
    }
}

bool CZKFToRXZKFConverter::DataConv(const unsigned char *source, int sourceLength, unsigned char *destination,
                                    int destinationLength)
{
    if (!destination || destinationLength != kDocumentSize || !takes(source, sourceLength))
        return false;

    // A shorter document brings only the bytes it has.
    std::memcpy(destination, source, size_t(std::min(sourceLength, kDocumentSize)));
    CZantorFileConverter *used = nullptr;
    if (!ConvertFile(source, kXjfSize, destination, kXjfSize, used))
        return false;
    fixMulti(destination + kMultiImage);
    return true;
}

bool CZKFToRXZKFConverter::ConvertMulti(const unsigned char *source, int sourceLength, unsigned char *multi,
                                        int multiLength)
{
    // DataConv's voice step takes every source whose header is the
    // library's, which takes() has checked: only the multi is left to do.
    if (!multi || multiLength != kMultiSize || !takes(source, sourceLength))
        return false;
    std::memcpy(multi, source + kMultiImage, size_t(kMultiSize));
    fixMulti(multi);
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
