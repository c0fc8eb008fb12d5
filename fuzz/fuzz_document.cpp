// Feeds the multi document reader: a document the reference maps save,
// edited by the fuzzer (FuzzFiles.h) in the voice library's header and
// catalogue, its voice index records, the multi image, the trailer and
// anywhere else, or raw bytes; as a file to load and to open, and as the
// saved-session stream of three blocks. A refused document must leave both
// maps alone, and a voice library taken on its own the multi, which the
// target checks; nothing may be read past the input.
#include "FuzzApp.h"
#include "FuzzData.h"
#include "FuzzFiles.h"
#include "files/MemMap_LibraryFile.h"
#include "model/CPrmCtrl.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

struct Shared
{
    QTemporaryDir dir;
    std::unique_ptr<CPrmCtrl> multi;
    std::unique_ptr<CPrmCtrl> voice;
    QByteArray document;
};

Shared &shared()
{
    static Shared s;
    if (!s.multi && s.dir.isValid()) {
        if (Fuzz::useReferenceData(s.dir.path())) {
            auto multi = std::make_unique<CPrmCtrl>();
            auto voice = std::make_unique<CPrmCtrl>();
            if (multi->CreatePrmCtrl(0) && voice->CreatePrmCtrl(1)) {
                multi->SetVoiceMap(voice.get());
                voice->SetLinkedMap(multi.get());
                multi->SuppressMIDI(true);
                voice->SuppressMIDI(true);
                const QString path = s.dir.path() + QStringLiteral("/base.zkf");
                QFile f(path);
                if (CLibraryFile(multi.get(), path).LibrarySaveAs() && f.open(QIODevice::ReadOnly)) {
                    s.document = f.readAll();
                    s.multi = std::move(multi);
                    s.voice = std::move(voice);
                }
            }
        }
    }
    return s;
}

QByteArray hash(CPrmCtrl &map)
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    CVceMem *memory = map.GetVceMem();
    for (int c = 0; c < memory->GetVoiceMemCategorySize(); ++c) {
        int size = 0;
        for (int v = 0; const uchar *image = memory->GetVoiceMem(short(c), short(v), &size); ++v)
            h.addData(QByteArrayView(reinterpret_cast<const char *>(image), size));
    }
    for (int p = 0; p < 16; ++p)
        h.addData(QByteArray(1, char(map.IsMuteStatus(p) * 2 + map.IsSoloStatus(p))));
    return h.result();
}

// A refused load changes nothing: a fault here is a finding.
void expectUnchanged(bool loaded, const QByteArray &before, Shared &s)
{
    if (!loaded && hash(*s.multi) + hash(*s.voice) != before)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::ensureApplication("fuzz_document");
    Shared &s = shared();
    if (!s.multi || size == 0)
        return 0;

    const int pick = data[0] % 3;
    QByteArray bytes;
    if (pick == 2) {
        bytes = QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    } else {
        QByteArray base = s.document;
        if (pick == 1) {
            // The stream form: three length-prefixed blocks.
            QByteArray stream;
            QDataStream w(&stream, QIODevice::WriteOnly);
            w.setVersion(QDataStream::Qt_3_3);
            w.writeBytes(base.constData(), 522624);
            w.writeBytes(base.constData() + 522624, 2048);
            w.writeBytes(base.constData() + 524672, 78);
            base = stream;
        }
        const qint64 shift = pick == 1 ? 4 : 0;
        const std::vector<Fuzz::Region> regions = {{0, 576 + shift},
                                                   {31520 + shift, 8192},
                                                   {285504 + shift, 1024},
                                                   {522624 + shift, 2048 + 8},
                                                   {524672 + 2 * shift, 78 + 2 * shift},
                                                   {0, base.size()}};
        bytes = Fuzz::edited(base, data, size, regions);
    }

    const QByteArray before = hash(*s.multi) + hash(*s.voice);
    if (pick == 1 || (pick == 2 && (data[0] & 0x80))) {
        QDataStream r(bytes);
        r.setVersion(QDataStream::Qt_3_3);
        CLibraryFile lib(s.multi.get(), QStringLiteral("stream"));
        expectUnchanged(lib.LoadDocumentStream(r), before, s);
        return 0;
    }
    const QString path = s.dir.path() + QStringLiteral("/input.zkf");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        return 0;
    out.close();
    {
        CLibraryFile lib(s.multi.get(), path);
        const QByteArray multi = hash(*s.multi);
        const bool loaded = lib.LibraryLoad();
        // A voice library on its own may change the voices, never the multi.
        if (!loaded && lib.IsLibraryLoad()) {
            if (hash(*s.multi) != multi)
                std::abort();
        } else {
            expectUnchanged(loaded, before, s);
        }
    }
    {
        const QByteArray again = hash(*s.multi) + hash(*s.voice);
        CLibraryFile lib(s.multi.get(), QString());
        expectUnchanged(lib.OpenLibraryFile(path), again, s);
    }
    return 0;
}
