// Multi documents (a voice library, the multi image and the mute and solo
// trailer) into their RX form: the voice library through the voice
// converters, then two fix-ups of the multi image (at most three parts on
// the insertion effects; parts on banks 63/4-7 move to bank 63/0, program 0).
#pragma once

#include "console/console_global.h"

#include "files/CZantorFileConverter.h"

class KELVA_CONSOLE_EXPORT CZKFToRXZKFConverter : public CZantorFileConverter
{
public:
    // The single instance (made and registered on the first call).
    static CZKFToRXZKFConverter *create();

    // Sources of 524,672, 524,676 or 524,750 bytes into a destination of
    // exactly 524,750 bytes. A shorter source fills only as many bytes as
    // it has; the rest keeps the destination's bytes.
    bool DataConv(const unsigned char *source, int sourceLength, unsigned char *destination,
                  int destinationLength) override;
    int GetBankSize(int bank) const override;
    QString formatName() const override;

    // The multi image (kMultiSize bytes) of a document exactly as DataConv
    // leaves it, for a caller that takes the voices as the document holds
    // them: the voices are not converted. False, nothing written, for a
    // source DataConv would refuse. Any thread.
    static bool ConvertMulti(const unsigned char *source, int sourceLength, unsigned char *multi, int multiLength);

    // Offsets of the document the fix-ups work on.
    static constexpr int kMultiImage = 522624;
    static constexpr int kInsertMask = 523233; // three bytes
    static constexpr int kFirstPart = 523501;  // 16 records of 58 bytes
    static constexpr int kPartSize = 58;
    static constexpr int kTrailer = 524672;
    static constexpr int kMultiSize = kTrailer - kMultiImage;

private:
    CZKFToRXZKFConverter() : CZantorFileConverter(1) {}
    static bool takes(const unsigned char *source, int sourceLength);
    // The two fix-ups, on the multi image that starts at multi.
    static void fixMulti(unsigned char *multi);
};
