// Feeds arbitrary bytes as the multi map's definition file and builds the
// whole map from it, as the service does at start: header templates,
// message formats, blocks, bank layouts, voice memory, bulk tables, the
// plug-in boards of the reference data folder, the display and assign
// styles, the copy and special rules. Then every parameter the map holds is
// shown as text through its display style. No definition may make the
// build or the display leave a table, a block or a board.
#include "FuzzApp.h"
#include "FuzzData.h"
#include "FuzzDefinition.h"

#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::ensureApplication("fuzz_multimap");
    static QTemporaryDir dir;
    static const bool ready = dir.isValid() && Fuzz::useReferenceData(dir.path());
    if (!ready)
        return 0;
    const QString path = dir.path() + QStringLiteral("/VOZIVUDI/RX1_2/MERX1_2.tpm");
    if (!Fuzz::writeDefinition(path, data, size))
        return 0;
    CPrmCtrl map;
    map.SuppressMIDI(true);
    if (!map.CreatePrmCtrl(0))
        return 0;
    Fuzz::showEveryValue(map);
    CPlugInBoardBlk *boards = map.GetPlugInBoardBlk();
    for (int b = 0; b < boards->GetPlugInBoardNum(); ++b) {
        PLUGIN_BOARD_INFO info;
        boards->GetPlugInBoardInfo(b, &info);
        boards->SetSelectedPlugInBoardNo(b);
        Fuzz::showEveryValue(map, 8);
    }
    return 0;
}
