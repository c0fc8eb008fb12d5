// Parameter values as the memory stores them: n bytes, the most significant
// first. Shared by the memory map and the tables it owns.
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace ByteValue {

// The value of n bytes (a null pointer reads as 0).
inline int read(const uchar *bytes, int n)
{
    unsigned value = 0;
    for (int i = 0; bytes && i < n; ++i)
        value = value << 8 | bytes[i];
    return int(value);
}

// value into n bytes at out (nothing for a null pointer).
inline void write(int n, int value, uchar *out)
{
    for (int i = n - 1; out && i >= 0; --i) {
        out[i] = uchar(value & 0xFF);
        value = int(unsigned(value) >> 8);
    }
}

// The bytes of a, to write into.
inline uchar *bytes(QByteArray &a)
{
    return reinterpret_cast<uchar *>(a.data());
}

} // namespace ByteValue
