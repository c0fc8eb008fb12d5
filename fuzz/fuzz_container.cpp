// Feeds the voice map's chunk-container library reader: a library the
// reference voice map saves, and older voice files, patched by the fuzzer
// anywhere (FuzzFiles.h: offset and bytes, so a short input reaches every
// region), or raw bytes; as a file to load, as a file to import voice by
// voice, or as a stream block. Byte 0 picks the base (its value modulo 5:
// the library, the three older voice files, raw bytes) and the use (its
// value / 5 modulo 3); a stream block takes an older file as the library
// it converts to. The map, the bases and the converted libraries are made
// once, and the buffers an input fills are kept. No offset or count from
// the file may make the reader leave the file or the voice memory.
#include "FuzzApp.h"
#include "FuzzData.h"
#include "FuzzFiles.h"
#include "FuzzLargeBuffers.h"
#include "console/files/SourceFiles.h"
#include "files/CLibFileDRVX.h"
#include "files/MemMap_LibraryFile.h"
#include "model/CPrmCtrl.h"

#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

namespace {

struct Shared
{
    QTemporaryDir dir;
    std::unique_ptr<CPrmCtrl> voice;
    // The library, then the three older voice files; for the stream, the
    // library and the libraries the older files convert to.
    QByteArray bases[4];
    QByteArray streamBases[4];
};

// The library an older voice file converts to, on the voice memory as it
// is when the run starts.
QByteArray converted(CPrmCtrl &voice, const QString &path, const QByteArray &older)
{
    CLibraryFile lib(&voice, path);
    if (!Fuzz::overwriteFile(path, older) || !lib.OpenLibraryFile2() || !lib.container())
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(lib.container()->image()), lib.GetFileSize());
}

Shared &shared()
{
    static Shared s;
    if (!s.voice && s.dir.isValid()) {
        if (Fuzz::useReferenceData(s.dir.path())) {
            auto voice = std::make_unique<CPrmCtrl>();
            if (voice->CreatePrmCtrl(1)) {
                voice->SuppressMIDI(true);
                CLibraryFile lib(voice.get(), QString());
                QByteArray image(lib.GetFileSize(), '\0');
                const QString path = s.dir.path() + QStringLiteral("/older.xjf");
                const QByteArray older[3] = {SourceFiles::xjb(), SourceFiles::xjd(), SourceFiles::xjg()};
                bool ok = lib.LibrarySave(reinterpret_cast<unsigned char *>(image.data()), 0);
                s.bases[0] = s.streamBases[0] = image;
                for (int i = 0; ok && i < 3; ++i) {
                    s.bases[i + 1] = older[i];
                    s.streamBases[i + 1] = converted(*voice, path, older[i]);
                    ok = s.streamBases[i + 1].size() == image.size();
                }
                if (ok)
                    s.voice = std::move(voice);
            }
        }
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::ensureApplication("fuzz_container");
    Shared &s = shared();
    if (!s.voice || size == 0)
        return 0;

    const int pick = data[0] % 5;
    const int use = (data[0] / 5) % 3;
    // Kept across inputs: a large file costs a copy, not an allocation.
    static QByteArray work;
    QByteArray file;
    if (pick == 4) {
        file = QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    } else {
        // A block in the stream must be a whole library: the older files
        // come there as the library they convert to, made once.
        const QByteArray *const bases = use == 2 ? s.streamBases : s.bases;
        Fuzz::patchInto(work, bases[pick], data, size);
        file = work;
    }
    CPrmCtrl &voice = *s.voice;
    const QString path = s.dir.path() + QStringLiteral("/input.xjf");
    if (use < 2 && !Fuzz::overwriteFile(path, file))
        return 0;
    if (use == 0) {
        CLibraryFile lib(&voice, path);
        lib.LibraryLoad();
    } else if (use == 1) {
        CLibraryFile lib(&voice, path);
        if (lib.OpenLibraryFile2()) {
            for (short bank = 0; bank < 6; ++bank) {
                const int n = lib.GetConvertDirectorySize(bank);
                for (short v : {short(0), short(n - 1), short(n)}) {
                    lib.GetDirectryName(bank, v);
                    int layout = 0;
                    lib.GetVoiceAddress(bank, v, layout);
                }
            }
            lib.CopyVoiceDataToLibrary(0, 1, 0, 1, true);
            lib.CopyVoiceDataToLibrary(2, 0, 2, 0, false);
        }
    } else {
        static QByteArray stream;
        static QByteArray copy;
        stream.resize(0);
        QDataStream w(&stream, QIODevice::WriteOnly);
        w.setVersion(QDataStream::Qt_3_3);
        w.writeBytes(file.constData(), uint(file.size()));
        QDataStream r(stream);
        r.setVersion(QDataStream::Qt_3_3);
        CLibraryFile lib(&voice, QStringLiteral("stream"));
        copy.resize(lib.GetFileSize());
        if (lib.LibraryLoad(&r, reinterpret_cast<unsigned char *>(copy.data())))
            lib.LibraryLoad(reinterpret_cast<unsigned char *>(copy.data()));
    }
    file = QByteArray(); // the work buffer is not shared again
    return 0;
}
