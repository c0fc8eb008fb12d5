// Shared by the library file tests: both memory maps built from a private
// copy of the reference data folder and linked as the parameter memory root
// links them, a hash of everything a load may change, and helpers to write
// voice bytes by address and to place files.
#pragma once

#include "SourceFiles.h"
#include "console/service/ReferenceData.h"
#include "files/MemMap_LibraryFile.h"
#include "model/CPrmCtrl.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace LibraryFixture {

// The process's copy of the reference data folder (the definition files
// are parsed once per path, so every map of the program reads the same
// copy) and a folder for the files a test writes.
struct Folders
{
    QTemporaryDir data;
    QTemporaryDir files;
    bool ok = false;
    Folders()
    {
        ok = data.isValid() && files.isValid() && ReferenceData::copyTo(data.path());
        QDir().mkpath(data.path() + QStringLiteral("/home"));
        qputenv("HOME", QFile::encodeName(data.path() + QStringLiteral("/home")));
    }
};

inline Folders &folders()
{
    static Folders f;
    return f;
}

// Both maps, fresh for each test.
class Maps
{
public:
    Maps()
    {
        CPrmCtrl::setModuleFolder(folders().data.path());
        m_ok = folders().ok && multi.CreatePrmCtrl(0) && voice.CreatePrmCtrl(1);
        multi.SetVoiceMap(&voice);
        voice.SetLinkedMap(&multi);
        multi.SuppressMIDI(true);
        voice.SuppressMIDI(true);
    }
    bool ok() const { return m_ok; }

    CPrmCtrl multi;
    CPrmCtrl voice;

private:
    bool m_ok = false;
};

inline QString file(const QString &name)
{
    return folders().files.path() + QLatin1Char('/') + name;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// bytes with `with` written over it at `at`.
inline QByteArray patched(QByteArray bytes, int at, const QByteArray &with)
{
    bytes.replace(at, with.size(), with);
    return bytes;
}

// Every stored voice of a map (and the multi map's part states).
inline QByteArray hash(CPrmCtrl &map)
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    CVceMem *memory = map.GetVceMem();
    for (int c = 0; c < memory->GetVoiceMemCategorySize(); ++c) {
        int size = 0;
        for (int v = 0; const uchar *image = memory->GetVoiceMem(short(c), short(v), &size); ++v)
            h.addData(QByteArrayView(reinterpret_cast<const char *>(image), size));
    }
    if (map.GetType() == 0)
        for (int p = 0; p < 16; ++p)
            h.addData(QByteArray(map.IsMuteStatus(p) ? "M" : ".") + (map.IsSoloStatus(p) ? "S" : "."));
    return h.result();
}

inline QByteArray hash(Maps &m)
{
    return hash(m.multi) + hash(m.voice);
}

// Fills every stored voice of the categories with marker bytes (seeded so
// two calls differ), leaving the names readable.
inline void mark(CPrmCtrl &map, int seed, int firstCategory = 0, int lastCategory = 1000)
{
    CVceMem *memory = map.GetVceMem();
    for (int c = firstCategory; c < memory->GetVoiceMemCategorySize() && c <= lastCategory; ++c) {
        int size = 0;
        for (int v = 0; uchar *image = memory->GetVoiceMem(short(c), short(v), &size); ++v) {
            for (int i = 0; i < size; ++i)
                image[i] = uchar(SourceFiles::marker(qint64(seed) * 7919 + c * 1000003 + v * 4099 + i) & 0x7F);
            memory->SetVoiceName(short(c), short(v), QStringLiteral("V%1 %2 %3").arg(seed).arg(c).arg(v));
        }
    }
}

inline QByteArray address(int hi, int mid, int low)
{
    QByteArray a(3, '\0');
    a[0] = char(hi);
    a[1] = char(mid);
    a[2] = char(low);
    return a;
}

// Where the parameter at a 3-byte address of a stored voice lies; null
// when the voice or the address is unknown.
inline uchar *parameterAt(CPrmCtrl &map, int category, int voice, const QByteArray &adr)
{
    QByteArray a = adr;
    uchar *position = nullptr;
    uchar size = 0;
    short block = 0;
    if (!map.GetVceMem()->GetData(short(category), short(voice), reinterpret_cast<uchar *>(a.data()), position, size,
                                  block, true, 3))
        return nullptr;
    return position;
}

// The bytes of the parameter at a 3-byte address of a stored voice.
inline QByteArray voiceBytes(CPrmCtrl &map, int category, int voice, const QByteArray &adr, int count)
{
    const uchar *position = parameterAt(map, category, voice, adr);
    return position ? QByteArray(reinterpret_cast<const char *>(position), count) : QByteArray();
}

inline bool setVoiceBytes(CPrmCtrl &map, int category, int voice, const QByteArray &adr, const QByteArray &value)
{
    uchar *position = parameterAt(map, category, voice, adr);
    if (!position)
        return false;
    std::memcpy(position, value.constData(), size_t(value.size()));
    return true;
}

} // namespace LibraryFixture
