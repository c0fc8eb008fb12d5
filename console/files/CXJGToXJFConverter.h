// Voice libraries of the xjg format (551,424 bytes: 384 normal voices, 32
// drum voices, two banks of 64 plug-in voices, already in the current block
// sizes) into the current voice library image. Normal voices 256-383 have
// no place there and are dropped; the third plug-in bank keeps the
// destination's bytes.
#pragma once

#include "console/console_global.h"

#include "files/CZantorFileConverter.h"

class KELVA_CONSOLE_EXPORT CXJGToXJFConverter : public CZantorFileConverter
{
public:
    // The single instance (made and registered on the first call).
    static CXJGToXJFConverter *create();

    bool DataConv(const unsigned char *source, int sourceLength, unsigned char *destination,
                  int destinationLength) override;
    int GetBankSize(int bank) const override;
    QString formatName() const override;

private:
    CXJGToXJFConverter() : CZantorFileConverter(5) {}
};
