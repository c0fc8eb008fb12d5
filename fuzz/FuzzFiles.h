// Fuzz inputs as edits of a generated file, so that the fuzzer reaches the
// checks deep inside a library, a document or an older voice file instead of
// failing at the first header byte. Byte 0 picks the base file (each target
// lists its own), bytes 1-2 are a signed change of its length, then come
// edits of 4 bytes: a region (modulo the target's list), a 16-bit position
// scaled onto the region, and the byte to put there. A base marked raw takes
// the input from byte 1 on as the file itself.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>
#include <vector>

namespace Fuzz {

struct Region
{
    qint64 start;
    qint64 length;
};

inline QByteArray edited(QByteArray file, const uint8_t *data, size_t size, const std::vector<Region> &regions)
{
    if (size >= 3) {
        const int delta = int(int16_t(uint16_t(data[1]) << 8 | data[2]));
        if (delta < 0)
            file.truncate(qMax<qsizetype>(0, file.size() + delta));
        else
            file.append(QByteArray(delta, char(0xA5)));
    }
    for (size_t i = 3; i + 4 <= size && !regions.empty(); i += 4) {
        const Region &r = regions[data[i] % regions.size()];
        if (r.length <= 0)
            continue;
        const qint64 at = r.start + ((qint64(data[i + 1]) << 8 | data[i + 2]) * r.length >> 16);
        if (at >= 0 && at < file.size())
            file[at] = char(data[i + 3]);
    }
    return file;
}

} // namespace Fuzz
