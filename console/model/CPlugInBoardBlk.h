// The plug-in board table of the multi map: every board file ("*.tpm") of the
// map folder's "PlugIn" folder is one board, with its identity, its blocks
// (which replace the map's blocks of the same name while the board is
// selected), its text and assign tables and its voice list.
//
// Threading: filled by the multi map's load; later calls run under the
// parameter memory's lock held by the caller.
#pragma once

#include "console/console_global.h"

#include "model/CAsgnStyle.h"
#include "model/CDispStyle.h"
#include "model/EditorBlkDefs.h"
#include "model/IPlugInBoardTable.h"
#include "model/LoadReason.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CEditorBlk;
class CIniFileJob;

// The voice names of one bank LSB: one per program 0 to 127.
struct PLUG_VOICE_LSB
{
    int lsb = 0;
    QStringList names;
};

struct PLUG_VOICE_MSB
{
    int msb = 0;
    QList<PLUG_VOICE_LSB> lsbs; // in order of first appearance
};

// One board. Its blocks' arrays belong to the board (freed with it).
struct KELVA_CONSOLE_EXPORT PLUGIN_BOARD_DATA
{
    QString name;
    uchar msb = 0;
    uchar lsb = 0;
    uchar productNo = 0;
    QString file;
    QString voiceFile;
    QList<BLK> blocks;
    QList<DSOBJ> dispTables;
    CAsgnStyle assignStyles; // the board's assign styles and tables, kept as read
    QList<PLUG_VOICE_MSB> voices;

    PLUGIN_BOARD_DATA() = default;
    ~PLUGIN_BOARD_DATA();
    PLUGIN_BOARD_DATA(const PLUGIN_BOARD_DATA &) = delete;
    PLUGIN_BOARD_DATA &operator=(const PLUGIN_BOARD_DATA &) = delete;
};

class KELVA_CONSOLE_EXPORT CPlugInBoardBlk : public IPlugInBoardTable
{
public:
    // Voice lists nest range sections at most this deep; deeper (or a
    // section that names itself through others) fails that board's list.
    static constexpr int MaxVoiceListDepth = 16;
    // A voice file's range sections are read for at most this many rows in
    // all: sections that each name others several times would otherwise
    // multiply their reads with every level.
    static constexpr int MaxVoiceListRows = 1 << 16;

    CPlugInBoardBlk() = default;
    virtual ~CPlugInBoardBlk();

    CPlugInBoardBlk(const CPlugInBoardBlk &) = delete;
    CPlugInBoardBlk &operator=(const CPlugInBoardBlk &) = delete;

    // Load thread. Reads every board file of mapFolder + "PlugIn" (mapFolder
    // ends with "/"), largest file first; blocks: the map's block map (its
    // message formats give address lengths; its blocks the shapes a board
    // block must keep). A board that cannot be read is left out, and its
    // reason goes to SkippedBoards() and the log; the map's load goes on.
    // Always true.
    bool MakeList(const QString &mapFolder, CEditorBlk *blocks);
    // Why each board left out was left out, in listing order.
    QStringList SkippedBoards() const { return m_skipped; }

    // One board file into board; false with the reason in reason.
    bool ReadPlugBoardData(const QString &path, PLUGIN_BOARD_DATA &board, CLoadReason &reason);
    bool ReadVoiceList(const QString &voicePath, PLUGIN_BOARD_DATA &board, CLoadReason &reason);

    // IPlugInBoardTable.
    int GetPlugInBoardNum() override { return int(m_boards.size()); }
    bool GetPlugInBoardInfo(int b, PLUGIN_BOARD_INFO *info) override;
    void CheckPlugInBoardBlk(BLK &block) override;
    const DSOBJ *GetPlugInBoardDispStyle(int i) override;

    // Board b; null when b is not a board.
    PLUGIN_BOARD_DATA *GetPlugInBoardData(int b);
    int GetSelectedPlugInBoardNo() const { return m_selected; }
    void SetSelectedPlugInBoardNo(int b) { m_selected = b; }
    // Board b's blocks; null when b is not a board.
    QList<BLK> *GetPlugInBoardBlk(int b);
    // The selected board's lists; null when no board is selected.
    QList<BLK> *GetPlugInBoardBlkList();
    QList<DSOBJ> *GetPlugInBoardDispStyleList();
    CAsgnStyle *GetPlugInBoardAssignStyleList();

    // Sum of the memory sizes of every block of every board.
    int GetTotalBlkSize() const;
    // The current data of every board block, boards and blocks in order;
    // false (out unchanged) when that is nothing.
    bool cacheEditBuffer(QByteArray *out) const;
    // Puts what cacheEditBuffer saved back; false and nothing changed unless
    // in holds exactly GetTotalBlkSize() bytes (and that is not 0).
    bool restoreEditBuffer(const QByteArray *in);
    // Every block of every board: current and reference data := default.
    void InitData();

    // 1 + the first board whose MSB << 16 | LSB << 8 | ProductNo is id; 0
    // for none.
    int boardIdentifier2RTIdx(int id) const;

    // Voice list of board b. Out-of-range numbers answer 0.
    int GetMSBCount(int b) const;
    int GetMSB(int b, int i) const;
    int GetMSBIndex(int b, int msb) const;
    int GetLSBCount(int b, int msb) const;
    int GetLSB(int b, int msb, int i) const;
    int GetLSBIndex(int b, int msb, int lsb) const;
    // "Silent" when the board, bank MSB or LSB is not in the list;
    // "Silence" for a program no row names.
    QString GetVoiceName(int b, int msb, int lsb, int program) const;

    void DeleteList();

private:
    bool readBlocks(CIniFileJob &job, PLUGIN_BOARD_DATA &board, CLoadReason &reason);
    bool LoadVoiceSection(const QString &voicePath, PLUG_VOICE_MSB &msb, const QByteArray &section, int first,
                          int last, QList<QByteArray> &open, int &rowsLeft, CLoadReason &reason);
    const PLUGIN_BOARD_DATA *board(int b) const;
    const PLUG_VOICE_MSB *msbEntry(int b, int msb) const;

    int m_selected = -1;
    CEditorBlk *m_blocks = nullptr;
    std::vector<std::unique_ptr<PLUGIN_BOARD_DATA>> m_boards;
    QString m_folder;
    QStringList m_skipped;
};
