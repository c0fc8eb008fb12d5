// Voice libraries of the older xjd format (409,088 bytes: 256 normal voices,
// 32 drum voices, two banks of 64 plug-in voices) into the current voice
// library image. The third plug-in bank keeps the destination's bytes.
#pragma once

#include "console/console_global.h"

#include "files/CZantorFileConverter.h"

class KELVA_CONSOLE_EXPORT CXJDToXJFConverter : public CZantorFileConverter
{
public:
    // The single instance (made and registered on the first call).
    static CXJDToXJFConverter *create();

    bool DataConv(const unsigned char *source, int sourceLength, unsigned char *destination,
                  int destinationLength) override;
    int GetBankSize(int bank) const override;
    QString formatName() const override;

private:
    CXJDToXJFConverter() : CZantorFileConverter(4) {}
};
