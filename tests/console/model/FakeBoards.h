// The plug-in boards a display or assign style test puts in the instrument:
// a plain list in place of the block map's board table.
#pragma once

#include "model/IPlugInBoardTable.h"

#include <QList>

class FakeBoards : public IPlugInBoardTable
{
public:
    int GetPlugInBoardNum() override { return int(boards.size()); }
    bool GetPlugInBoardInfo(int b, PLUGIN_BOARD_INFO *info) override
    {
        if (b < 0 || b >= boards.size())
            return false;
        *info = boards[b];
        return true;
    }
    void CheckPlugInBoardBlk(BLK &) override {}
    const DSOBJ *GetPlugInBoardDispStyle(int) override { return nullptr; }

    QList<PLUGIN_BOARD_INFO> boards;
};
