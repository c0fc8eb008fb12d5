// Voice libraries of the older xjb format (284,544 bytes: 128 normal voices,
// 16 drum voices, three banks of 64 plug-in voices) into the current voice
// library image. The second normal bank, drum voices 16-31 and their name
// entries keep the destination's bytes.
#pragma once

#include "console/console_global.h"

#include "files/CZantorFileConverter.h"

class KELVA_CONSOLE_EXPORT CXJBToXJFConverter : public CZantorFileConverter
{
public:
    // The single instance (made and registered on the first call).
    static CXJBToXJFConverter *create();

    bool DataConv(const unsigned char *source, int sourceLength, unsigned char *destination,
                  int destinationLength) override;
    int GetBankSize(int bank) const override;
    QString formatName() const override;

private:
    CXJBToXJFConverter() : CZantorFileConverter(3) {}
};
