// Fuzz inputs as edits of a generated file, so that the fuzzer reaches the
// checks deep inside a library, a document or an older voice file instead of
// failing at the first header byte. Byte 0 picks the base file (each target
// lists its own); a base marked raw takes the input from byte 1 on as the
// file itself.
//
// edited(): bytes 1-2 are a signed change of its length, then come edits of
// 4 bytes: a region (modulo the target's list), a 16-bit position scaled
// onto the region, and the byte to put there.
//
// patched(): from byte 1 on, a list of patches, each an operation byte and
// a 24-bit offset (big-endian, modulo the file's length, so that a short
// input can reach any byte of a large file). The operation's top two bits
// say what, its low six bits give n (1 to 64):
//   00  overwrite: the next n input bytes are written at the offset;
//   01  fill: the next input byte is written over n * 64 bytes;
//   10  cut: the file ends at the offset (modulo its length + 1);
//   11  insert: the next n input bytes are put in at the offset.
// Bytes past the file's end are not written: a patch never grows the file,
// an insertion does.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <cstring>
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

enum PatchOp : uint8_t {
    Overwrite = 0x00,
    Fill = 0x40,
    Cut = 0x80,
    Insert = 0xC0,
};

inline void patch(QByteArray &file, const uint8_t *data, size_t size)
{
    size_t i = 1;
    while (i + 4 <= size) {
        const uint8_t op = data[i] & 0xC0;
        const qint64 n = (data[i] & 0x3F) + 1;
        const qint64 offset = qint64(data[i + 1]) << 16 | qint64(data[i + 2]) << 8 | data[i + 3];
        i += 4;
        const qint64 length = file.size();
        if (op == Cut) {
            file.truncate(qsizetype(offset % (length + 1)));
            continue;
        }
        const qint64 take = qMin<qint64>(op == Fill ? 1 : n, qint64(size - i));
        if (op == Insert) {
            file.insert(qsizetype(offset % (length + 1)), reinterpret_cast<const char *>(data + i), qsizetype(take));
        } else if (length > 0 && take > 0) {
            const qint64 at = offset % length;
            const qint64 count = qMin(op == Fill ? n * 64 : take, length - at);
            char *to = file.data() + at;
            if (op == Fill)
                std::memset(to, data[i], size_t(count));
            else
                std::memcpy(to, data + i, size_t(count));
        }
        i += size_t(take);
    }
}

inline QByteArray patched(QByteArray file, const uint8_t *data, size_t size)
{
    patch(file, data, size);
    return file;
}

// patched() into a buffer kept across inputs: a large file costs a copy,
// not a fresh allocation (which AddressSanitizer maps and unmaps) per input.
inline void patchInto(QByteArray &work, const QByteArray &base, const uint8_t *data, size_t size)
{
    if (work.capacity() < base.size() + 4096)
        work.reserve(base.size() + 4096);
    work.resize(base.size());
    std::memcpy(work.data(), base.constData(), size_t(base.size()));
    patch(work, data, size);
}

// The bytes as the whole file at path, written over the old contents
// rather than after truncating them: the file's pages stay in the page
// cache from one input to the next instead of being freed and taken again.
inline bool overwriteFile(const QString &path, const QByteArray &bytes)
{
    QFile out(path);
    return out.open(QIODevice::ReadWrite) && out.write(bytes) == bytes.size() && out.resize(bytes.size());
}

} // namespace Fuzz
