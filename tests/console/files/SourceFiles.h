// Generated files of every format the library files read, for the tests,
// the fuzz targets and the benchmark. No sample files exist: each builder
// makes a file of the format's exact size with its header and fills every
// other byte with a marker, a hash of the byte's offset, so that any run of a
// few bytes occurs once in the file and a test can say which source bytes a
// destination range came from; the record offsets are given below.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstring>

namespace SourceFiles {

// Marker byte of source offset i.
inline char marker(qint64 i)
{
    quint32 x = quint32(i) + 0x9E3779B9u;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return char(quint8(x));
}

inline QByteArray filled(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = marker(i);
    return b;
}

// The 128-byte headers: a text, seven spaces, 0xFF, "DRVX" at 48, 0xFF.
inline QByteArray driveHeader(const char *text)
{
    QByteArray h(128, char(0xFF));
    std::memcpy(h.data(), text, 25);
    std::memset(h.data() + 25, ' ', 7);
    std::memcpy(h.data() + 48, "DRVX", 4);
    return h;
}
inline QByteArray xjfHeader() { return driveHeader("A0745 QRAN TOVELVer 01.00"); }
inline QByteArray xjbHeader() { return driveHeader("A0636 QRAN TOVELVer 01.00"); }

// The older formats: sizes, records and where they start.
struct Layout
{
    int size;
    int normalStart, normalRecord, normalVoices;
    int drumStart, drumRecord, drumVoices;
    int pluginStarts[3];
    int pluginRecord, pluginBanks;
};

constexpr Layout kXjb = {284544, 26400, 880, 128, 139584, 5024, 16, {226144, 245600, 265056}, 304, 3};
constexpr Layout kXjd = {409088, 5632, 918, 256, 240640, 3903, 32, {365536, 387104, 0}, 337, 2};
constexpr Layout kXjg = {551424, 8192, 952, 384, 373760, 4138, 32, {506176, 506176 + 64 * 353, 0}, 353, 2};

inline QByteArray xjb()
{
    QByteArray b = filled(kXjb.size);
    b.replace(0, 128, xjbHeader());
    return b;
}

inline QByteArray withTextHeader(const Layout &l, const char *text)
{
    QByteArray b = filled(l.size);
    std::memcpy(b.data(), text, 15);
    b[15] = '\0';
    return b;
}
inline QByteArray xjd() { return withTextHeader(kXjd, "A0728 VCE V1.00"); }
inline QByteArray xjg() { return withTextHeader(kXjg, "A0793 VCE V1.00"); }

inline QByteArray xjf()
{
    QByteArray b = filled(522624);
    b.replace(0, 128, xjfHeader());
    return b;
}

} // namespace SourceFiles
