// What the block map and the styles need of the plug-in board table: the
// number of boards, a board's identity, the substitution of a map block by
// the selected board's block of the same name, and the selected board's text
// tables. The board table implements it; the block map and the styles never
// own it.
#pragma once

#include "console/console_global.h"

#include "model/EditorBlkDefs.h"

#include <QString>

struct DSOBJ;

// A copy of one board's identity.
struct PLUGIN_BOARD_INFO
{
    QString name;
    uchar msb = 0;
    uchar lsb = 0;
    uchar productNo = 0;
    QString file;
    QString voiceFile;
};

class KELVA_CONSOLE_EXPORT IPlugInBoardTable
{
public:
    // Under the parameter memory's lock (or during the map's load). Number of
    // installed boards; cannot fail.
    virtual int GetPlugInBoardNum() = 0;

    // Same threads. Copies board b's identity into *info; false (info
    // untouched) when b is not a board.
    virtual bool GetPlugInBoardInfo(int b, PLUGIN_BOARD_INFO *info) = 0;

    // Same threads. While a board is selected and has a block named like
    // block, replaces every field of block by that board block's (whose
    // arrays stay the board table's); otherwise leaves block unchanged.
    virtual void CheckPlugInBoardBlk(BLK &block) = 0;

    // Same threads. Text table i of the selected board (display style
    // 500 + i); null when no board is selected or it has no table i. Valid
    // until the board list is read again.
    virtual const DSOBJ *GetPlugInBoardDispStyle(int i) = 0;

protected:
    ~IPlugInBoardTable() = default;
};
