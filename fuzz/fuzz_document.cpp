// Feeds the multi document reader: a document the reference maps save, or
// its saved-session stream of three blocks, patched by the fuzzer anywhere
// (FuzzFiles.h: offset and bytes, so a short input reaches every region),
// or raw bytes; as a file to load or to open, or as the stream. A refused
// document must leave both maps alone, and a voice library taken on its own
// the multi, which the target checks; nothing may be read past the input.
//
// Byte 0: its value modulo 3 picks the document, the stream or raw bytes;
// bit 7 reads a document file through the open instead of the load, and raw
// bytes as the stream. The maps, the base document and its stream are made
// once; an input costs one load and one look at the maps.
#include "FuzzApp.h"
#include "FuzzData.h"
#include "FuzzFiles.h"
#include "FuzzLargeBuffers.h"
#include "files/MemMap_LibraryFile.h"
#include "model/CPrmCtrl.h"

#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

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

// Everything a load may change: the voices of both maps and the parts' mute
// and solo, in a buffer kept across inputs.
class Snapshot
{
public:
    void take(Shared &s)
    {
        m_bytes.clear();
        visit(s, [this](const uchar *p, size_t n) { m_bytes.insert(m_bytes.end(), p, p + n); });
    }
    // Whether the maps still hold what take() saw: all of them, or only the
    // multi map.
    bool same(Shared &s, bool multiOnly) const
    {
        size_t at = 0;
        bool same = true;
        visit(s, [&](const uchar *p, size_t n) {
            same = same && at + n <= m_bytes.size() && std::memcmp(m_bytes.data() + at, p, n) == 0;
            at += n;
        }, multiOnly);
        return same && (multiOnly || at == m_bytes.size());
    }

private:
    template <class F>
    static void visit(Shared &s, F &&f, bool multiOnly = false)
    {
        // The multi map first, so that its part of the buffer comes first.
        for (CPrmCtrl *map : {s.multi.get(), s.voice.get()}) {
            if (multiOnly && map != s.multi.get())
                break;
            CVceMem *memory = map->GetVceMem();
            for (int c = 0; c < memory->GetVoiceMemCategorySize(); ++c) {
                int size = 0;
                for (int v = 0; const uchar *image = memory->GetVoiceMem(short(c), short(v), &size); ++v)
                    f(image, size_t(size));
            }
            uchar parts[16];
            for (int p = 0; p < 16; ++p)
                parts[p] = uchar(map->IsMuteStatus(p) * 2 + map->IsSoloStatus(p));
            f(parts, sizeof parts);
        }
    }

    std::vector<uchar> m_bytes;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::ensureApplication("fuzz_document");
    Shared &s = shared();
    if (!s.multi || size == 0)
        return 0;
    static const QByteArray stream = [&s] {
        QByteArray b;
        QDataStream w(&b, QIODevice::WriteOnly);
        w.setVersion(QDataStream::Qt_3_3);
        w.writeBytes(s.document.constData(), 522624);
        w.writeBytes(s.document.constData() + 522624, 2048);
        w.writeBytes(s.document.constData() + 524672, 78);
        return b;
    }();
    static Snapshot seen = [&s] {
        Snapshot first;
        first.take(s);
        return first;
    }();
    static QByteArray work;

    const int pick = data[0] % 3;
    const bool alternative = (data[0] & 0x80) != 0;
    QByteArray bytes;
    if (pick == 2) {
        bytes = QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    } else {
        Fuzz::patchInto(work, pick == 1 ? stream : s.document, data, size);
        bytes = work;
    }

    bool loaded = false;
    bool voicesOnly = false;
    if (pick == 1 || (pick == 2 && alternative)) {
        QDataStream r(bytes);
        r.setVersion(QDataStream::Qt_3_3);
        CLibraryFile lib(s.multi.get(), QStringLiteral("stream"));
        loaded = lib.LoadDocumentStream(r);
    } else {
        const QString path = s.dir.path() + QStringLiteral("/input.zkf");
        if (!Fuzz::overwriteFile(path, bytes))
            return 0;
        CLibraryFile lib(s.multi.get(), pick == 0 && alternative ? QString() : path);
        loaded = pick == 0 && alternative ? lib.OpenLibraryFile(path) : lib.LibraryLoad();
        voicesOnly = !loaded && lib.IsLibraryLoad();
    }
    bytes = QByteArray(); // the work buffer is not shared again

    // A refused load changes nothing; a voice library on its own may change
    // the voices, never the multi. A fault here is a finding.
    if (!loaded && !seen.same(s, voicesOnly))
        std::abort();
    if (loaded || voicesOnly)
        seen.take(s);
    return 0;
}
