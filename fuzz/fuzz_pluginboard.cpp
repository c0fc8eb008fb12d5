// Feeds arbitrary bytes as a plug-in board file or as its voice list (the
// low bit of byte 0 picks which; the rest is the file) beside the reference
// board's other file, and reads the board folder into the board table of
// the reference multi map's block map. Then every board is selected in
// turn: its identity, its voice names, its blocks in place of the map's,
// its text tables, and its edit buffer saved, restored and reset. No board
// file or voice list may make the table read or write outside a block, a
// table or a list.
#include "FuzzApp.h"
#include "FuzzData.h"
#include "FuzzDefinition.h"
#include "model/CPlugInBoardBlk.h"

#include <QTemporaryDir>

#include <cstdint>
#include <memory>

namespace {

struct Shared
{
    QTemporaryDir dir;
    std::unique_ptr<CPrmCtrl> multi;
    QString folder; // ends with "/"
};

Shared &shared()
{
    static Shared s;
    if (!s.multi && s.dir.isValid() && Fuzz::useReferenceData(s.dir.path())) {
        auto multi = std::make_unique<CPrmCtrl>();
        multi->SuppressMIDI(true);
        s.folder = s.dir.path() + QStringLiteral("/boards/");
        if (multi->CreatePrmCtrl(0)
            && Fuzz::copyTree(s.dir.path() + QStringLiteral("/VOZIVUDI/RX1_2/PlugIn"),
                              s.folder + QStringLiteral("PlugIn")))
            s.multi = std::move(multi);
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::ensureApplication("fuzz_pluginboard");
    Shared &s = shared();
    if (!s.multi || size == 0)
        return 0;
    static const QString reference = s.dir.path() + QStringLiteral("/VOZIVUDI/RX1_2/PlugIn/");
    const QString board = s.folder + QStringLiteral("PlugIn/PBWV1.tpm");
    const QString voices = s.folder + QStringLiteral("PlugIn/PBWV1.vcl");
    const bool voiceList = (data[0] & 1) != 0;
    const QString fed = voiceList ? voices : board;
    const QString kept = voiceList ? board : voices;
    QFile::remove(kept);
    if (!QFile::copy(reference + QFileInfo(kept).fileName(), kept))
        return 0;
    CIniFileJobCache::ClearCacheEntry(kept);
    if (!Fuzz::writeDefinition(fed, data + 1, size - 1))
        return 0;

    CEditorBlk *blocks = s.multi->GetEditorBlk();
    CPlugInBoardBlk table;
    table.MakeList(s.folder, blocks);
    table.GetTotalBlkSize();
    for (int b = 0; b < table.GetPlugInBoardNum(); ++b) {
        PLUGIN_BOARD_INFO info;
        table.GetPlugInBoardInfo(b, &info);
        table.boardIdentifier2RTIdx(info.msb << 16 | info.lsb << 8 | info.productNo);
        if (PLUGIN_BOARD_DATA *d = table.GetPlugInBoardData(b)) {
            for (const PLUG_VOICE_MSB &msb : std::as_const(d->voices))
                for (const PLUG_VOICE_LSB &lsb : msb.lsbs)
                    for (const QString &name : lsb.names)
                        name.size();
        }
        table.SetSelectedPlugInBoardNo(b);
        for (int i = 0; i < blocks->GetBlkCount(); ++i) {
            BLK blk;
            if (blocks->GetBlkByNumber(i, blk))
                table.CheckPlugInBoardBlk(blk);
        }
        for (int i = 0; i < 8; ++i)
            table.GetPlugInBoardDispStyle(i);
        table.GetPlugInBoardBlkList();
        table.GetPlugInBoardDispStyleList();
        table.GetPlugInBoardAssignStyleList();
    }
    QByteArray saved;
    if (table.cacheEditBuffer(&saved)) {
        table.InitData();
        table.restoreEditBuffer(&saved);
    }
    return 0;
}
