// Feeds arbitrary bytes as a definition file to the display styles (the
// style list, its text tables and the board tables that get a row per
// plug-in board) and shows values of one to four bytes in every built-in
// style, every table style and every board table style: no table may make
// the lookup read past a value or a table, whatever its key width.
#include "FuzzApp.h"
#include "FuzzDefinition.h"
#include "model/CDispStyle.h"
#include "model/IPlugInBoardTable.h"

#include <QTemporaryDir>

#include <cstdint>

namespace {

// Two boards, the second selected, whose text tables are the first ones the
// file made.
class Boards : public IPlugInBoardTable
{
public:
    int GetPlugInBoardNum() override { return 2; }
    bool GetPlugInBoardInfo(int b, PLUGIN_BOARD_INFO *info) override
    {
        if (!info || b < 0 || b > 1)
            return false;
        info->name = QStringLiteral("Board%1").arg(b);
        info->msb = uchar(64 + b);
        info->lsb = uchar(b);
        info->productNo = uchar(b + 1);
        info->file = QStringLiteral("PB%1.tpm").arg(b);
        info->voiceFile = QStringLiteral("PB%1.vcl").arg(b);
        return true;
    }
    void CheckPlugInBoardBlk(BLK &) override {}
    const DSOBJ *GetPlugInBoardDispStyle(int i) override { return styles ? styles->GetTable(i) : nullptr; }
    const CDispStyle *styles = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::ensureApplication("fuzz_dispstyle");
    static QTemporaryDir dir;
    if (!dir.isValid())
        return 0;
    const QString path = dir.filePath(QStringLiteral("styles.tpm"));
    if (!Fuzz::writeDefinition(path, data, size))
        return 0;
    Boards boards;
    CDispStyle styles;
    styles.MakeList(path, &boards);
    boards.styles = &styles;

    static const uchar values[][4] = {{0, 0, 0, 0}, {0x40, 0x00, 0x01, 0x7F}, {0xFF, 0xFF, 0xFF, 0xFF}};
    const int tables = styles.GetTableCount();
    QString text;
    for (const auto &v : values) {
        for (uchar n = 1; n <= 4; ++n) {
            for (short style = 0; style <= 40; ++style)
                styles.GetDispStyle(style, v, n, text, nullptr);
            for (int t = -1; t <= tables && t < 64; ++t) {
                styles.GetDispStyle(short(100 + t), v, n, text, nullptr);
                styles.GetDispStyle(short(500 + t), v, n, text, nullptr);
            }
        }
    }
    for (int t = 0; t < tables && t < 256; ++t) {
        if (const DSOBJ *table = styles.GetTable(t)) {
            for (const auto &v : values)
                CDispStyle::LookUp(*table, v, 4, text);
        }
    }
    return 0;
}
