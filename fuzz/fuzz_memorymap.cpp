// Feeds arbitrary bytes to the memory map twice: as the voice map's
// definition file (header templates, voice memory, bulk tables), driving the
// voice memory through names, copies, moves, edit-buffer transfers and item
// texts when it loads; and as a preset-voice cache read into a voice map
// built from the test fixture. Neither may make the map read or write
// outside a voice, a block or a table.
#include "FuzzApp.h"
#include "model/CIniFileJobCache.h"
#include "model/CPrmCtrl.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

namespace {

QString voiceFolder(const QString &module)
{
    return module + QStringLiteral("/VOZIVUDI/RX1_2/RX1_2(Voice)");
}

// A module folder holding the fixture data folder.
bool copyFixture(const QString &module)
{
    const QString src = QStringLiteral(KELVA_SOURCE_DIR "/tests/console/model/fixtures/map");
    bool ok = true;
    QDirIterator it(src, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = module + file.mid(src.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        ok = QFile::copy(file, target) && ok;
    }
    return QFile::link(QStringLiteral("VOZIVUDI"), module + QStringLiteral("/VOZivudi")) && ok;
}

struct Shared
{
    QTemporaryDir dir;
    std::unique_ptr<CPrmCtrl> fixtureMap;
    bool moduleMade = false;
};

Shared &shared()
{
    static Shared s;
    if (!s.fixtureMap && s.dir.isValid()) {
        const QString module = s.dir.path() + QStringLiteral("/fixture");
        qputenv("HOME", QFile::encodeName(s.dir.path()));
        if (copyFixture(module)) {
            CPrmCtrl::setModuleFolder(module);
            auto map = std::make_unique<CPrmCtrl>();
            if (map->CreatePrmCtrl(1))
                s.fixtureMap = std::move(map);
        }
    }
    return s;
}

void exercise(CPrmCtrl &map)
{
    CVceMem *vm = map.GetVceMem();
    const int categories = vm->GetVoiceMemCategorySize();
    for (short c = 0; c < categories; ++c) {
        const int voices = map.GetLibCateInfo(c).voiceNum;
        for (short v = 0; v < voices && v < 4; ++v) {
            vm->SetVoiceName(c, v, QStringLiteral("Name%1").arg(v));
            vm->GetVoiceName(c, v);
            vm->InitVoiceMem(c, v);
            vm->CopyFromEditBuff(c, v);
            vm->CopyToEditBuff(c, v, true);
            for (int t = 0; t < map.GetHdr()->GetTemplateNum(); ++t)
                for (int r = 0; r < map.GetLibHdrNum(t); ++r)
                    map.GetLibItemName(t, c, r, v);
        }
        vm->MoveVoiceMem(c, 0, voices, 1);
        vm->SwapVoiceMem(c, 0, short(voices - 1));
        vm->CopyVoiceMem(c, short(0), short((c + 1) % categories), short(0));
        QByteArray image;
        vm->CopyTempBuff(c, &image);
        vm->CopyToTempBuff(c, &image);
        vm->IsMemoryFull(c);
        vm->GetMemoryCateSize(c);
        QString name = QStringLiteral("Name1");
        vm->ChangeVoiceName(c, name, 8);
    }
    vm->CheckDuplicateBlk(true);
    vm->CheckDuplicateBlk(false);
    map.GetEdtBufVceName(0);
    CBulk *bulk = map.GetBulk();
    for (short n = 0; n < bulk->GetBulkOutCategorySize(); ++n)
        bulk->GetBulkOutTotalNum(n);
    for (short n = 0; n < bulk->GetBulkReqCategorySize(); ++n)
        bulk->GetBulkReqTotalNum(n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::ensureApplication("fuzz_memorymap");

    Shared &s = shared();
    if (!s.dir.isValid())
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));

    // As a preset-voice cache of the fixture's voice map.
    const QString cache = s.dir.path() + QStringLiteral("/cache");
    QFile out(cache);
    if (s.fixtureMap && out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size()) {
        out.close();
        s.fixtureMap->LoadPresetVoice(cache);
    }

    // As the voice map's definition file, always at the same path, the
    // previous parse forgotten: a folder and a cached parse per input would
    // grow the run by the size of a map every input.
    const QString module = s.dir.path() + QStringLiteral("/m");
    if (!s.moduleMade) {
        QDir().mkpath(voiceFolder(module));
        s.moduleMade = QFile::link(QStringLiteral("VOZIVUDI"), module + QStringLiteral("/VOZivudi"));
    }
    QFile def(voiceFolder(module) + QStringLiteral("/VERX1_2.tpm"));
    if (s.moduleMade && def.open(QIODevice::WriteOnly | QIODevice::Truncate) && def.write(bytes) == bytes.size()) {
        def.close();
        CIniFileJobCache::ClearCache();
        CPrmCtrl::setModuleFolder(module);
        CPrmCtrl map;
        if (map.CreatePrmCtrl(1))
            exercise(map);
    }
    return 0;
}
