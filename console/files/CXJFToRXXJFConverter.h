// Voice libraries into the RX form of the current image: an xjf image
// (522,624 bytes with the xjf header) directly, and xjb, xjd and xjg files
// through their own converter first. The registry names this converter for
// every voice library it converts.
#pragma once

#include "console/console_global.h"

#include "files/CZantorFileConverter.h"

class KELVA_CONSOLE_EXPORT CXJFToRXXJFConverter : public CZantorFileConverter
{
public:
    // The single instance (made and registered on the first call).
    static CXJFToRXXJFConverter *create();

    // An older format goes through an intermediate image that starts as a
    // copy of the destination, so the banks that format lacks carry the
    // caller's voices.
    bool DataConv(const unsigned char *source, int sourceLength, unsigned char *destination,
                  int destinationLength) override;
    int GetBankSize(int bank) const override;
    QString formatName() const override;

private:
    CXJFToRXXJFConverter() : CZantorFileConverter(2) {}
};
