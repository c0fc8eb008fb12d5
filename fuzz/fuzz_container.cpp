// Feeds the voice map's chunk-container library reader: a library the
// reference voice map saves, and older voice files, patched by the fuzzer
// anywhere (FuzzFiles.h: offset and bytes, so a short input reaches every
// region), or raw bytes; as a file to load, as a file to import voice by
// voice, or as a stream block. Byte 0 picks the base (its value modulo 5:
// the library, the three older voice files, raw bytes) and the use (its
// value / 5 modulo 3). The map and the bases are made once. No offset or
// count from the file may make the reader leave the file or the voice
// memory.
#include "FuzzApp.h"
#include "FuzzData.h"
#include "FuzzFiles.h"
#include "FuzzLargeBuffers.h"
#include "console/files/SourceFiles.h"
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
    QByteArray library;
};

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
                if (lib.LibrarySave(reinterpret_cast<unsigned char *>(image.data()), 0)) {
                    s.library = image;
                    s.voice = std::move(voice);
                }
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
    QByteArray file;
    if (pick == 4) {
        file = QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    } else {
        static const QByteArray bases[4] = {s.library, SourceFiles::xjb(), SourceFiles::xjd(), SourceFiles::xjg()};
        file = Fuzz::patched(bases[pick], data, size);
    }
    CPrmCtrl &voice = *s.voice;
    const int use = (data[0] / 5) % 3;
    const QString path = s.dir.path() + QStringLiteral("/input.xjf");
    if (use < 2) {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(file) != file.size())
            return 0;
    }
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
        QByteArray stream;
        QDataStream w(&stream, QIODevice::WriteOnly);
        w.setVersion(QDataStream::Qt_3_3);
        w.writeBytes(file.constData(), uint(file.size()));
        QDataStream r(stream);
        r.setVersion(QDataStream::Qt_3_3);
        CLibraryFile lib(&voice, QStringLiteral("stream"));
        QByteArray copy(lib.GetFileSize(), '\0');
        if (lib.LibraryLoad(&r, reinterpret_cast<unsigned char *>(copy.data())))
            lib.LibraryLoad(reinterpret_cast<unsigned char *>(copy.data()));
    }
    return 0;
}
