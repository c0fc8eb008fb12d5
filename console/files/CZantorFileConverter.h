// Converters of older and sibling instruments' files into the current
// formats, and the process-wide registry that offers a file to each in turn.
//
// A converter recognises its source by its exact length and a 128-byte
// header, and writes only into the destination its caller gives it, which
// the caller has already filled (the current image): regions a converter
// does not rewrite keep the caller's bytes. The converters keep no state
// between calls (every working buffer belongs to the call), so conversions
// may run on any thread and side by side; the registry is built once,
// under a lock.
#pragma once

#include "console/console_global.h"

#include <QString>

#include <cstdint>
#include <vector>

class KELVA_CONSOLE_EXPORT CZantorFileConverter
{
public:
    CZantorFileConverter(const CZantorFileConverter &) = delete;
    CZantorFileConverter &operator=(const CZantorFileConverter &) = delete;

    virtual ~CZantorFileConverter();

    // Recognises the source and converts it into destination. False, with
    // nothing written, unless the lengths and header are this converter's.
    // source holds sourceLength bytes and destination destinationLength;
    // nothing outside them is touched.
    virtual bool DataConv(const unsigned char *source, int sourceLength, unsigned char *destination,
                          int destinationLength) = 0;
    // The number of voices the source format holds in a bank of the
    // converted library; 0 for a bank it does not have.
    virtual int GetBankSize(int bank) const = 0;
    // For messages: the format the converter reads ("xjb voice library").
    virtual QString formatName() const = 0;

    // Creates the five converters; later calls change nothing.
    static void initialise();
    // The converters in registry order (a copy): the multi document
    // converter, the RX step, then the xjb, xjd and xjg converters, however
    // the instances came to be made.
    static std::vector<CZantorFileConverter *> registry();
    // Offers the source to each converter in registry order (all five made
    // first); the first that accepts it is named in used. None: used is
    // null, false.
    static bool ConvertFile(const unsigned char *source, int sourceLength, unsigned char *destination,
                            int destinationLength, CZantorFileConverter *&used);
    // Whether some converter takes sources of this length (each knows its
    // formats by their exact lengths): a caller that must build the
    // current image before converting asks first. A new converter adds its
    // lengths here.
    static bool TakesLength(int sourceLength);

    // Sizes of the formats the converters know.
    static constexpr int kXjfSize = 522624;
    static constexpr int kXjbSize = 284544;
    static constexpr int kXjdSize = 409088;
    static constexpr int kXjgSize = 551424;
    static constexpr int kDocumentSize = 524750;
    static constexpr int kHeaderSize = 128;

    // The 128-byte headers of the current voice library and of the xjb
    // format (they hold no 0 byte, so all 128 bytes count).
    static const unsigned char *xjfHeader();
    static const unsigned char *xjbHeader();
    // True when source begins with expected up to its first 0 byte (at most
    // 128 bytes); a source shorter than that never matches.
    static bool headerMatches(const unsigned char *source, int sourceLength, const unsigned char *expected,
                              int expectedLength);

protected:
    // Enters the new converter in the registry at its position (1-5).
    explicit CZantorFileConverter(int position);

private:
    int m_position;
};
