// The editor block map: a memory map's image of the instrument's parameter
// memory (blocks of bytes) and the tables that describe it, read from the
// map's definition file, with the lookups, reads and the write path that
// stores a value, sends its parameter change, tells the remote surface and
// applies the parameter's link.
//
// Every index the definition file gives (range, group count, repeats, link,
// assign rule) is checked when the map loads, and every access is checked
// against the block memory again, so no address or value from outside can
// make the map touch bytes outside a block or a group's tables.
//
// Threading: loaded once by the thread that builds the memory map; every
// later operation runs under the parameter memory's lock held by the caller.
#pragma once

#include "console/console_global.h"

#include "model/CinitLink.h"
#include "model/EditorBlkDefs.h"
#include "model/LoadReason.h"

#include <QList>
#include <QString>

#include <functional>

class CIniFileJob;
class CMidiFormat;
class CStrArray;
class IBlockMapOwner;
class IPlugInBoardTable;

class KELVA_CONSOLE_EXPORT CEditorBlk
{
public:
    CEditorBlk();
    virtual ~CEditorBlk();

    CEditorBlk(const CEditorBlk &) = delete;
    CEditorBlk &operator=(const CEditorBlk &) = delete;

    // ---- Definition -------------------------------------------------------

    // Keeps the owning map (may be null: nothing is then sent) and its
    // message formats; called before MakeList.
    void InitSet(IBlockMapOwner *map, CMidiFormat *formats);
    // Reads the definition file; false at the first missing or faulty
    // required item, and ErrorString() says where and why. The whole blocks
    // read before the fault stay (the faulty one is never kept) until
    // DeleteList or the next MakeList, which starts from empty.
    bool MakeList(QString path);
    QString ErrorString() const { return m_reason.Text(); }
    void DeleteList();

    // What the blocks of one file may hold together: their memories (each
    // is held three times: initial, current and reference values) and their
    // groups' tables.
    static constexpr qint64 MaxMapMemory = 1 << 24;

    // Reads one block section (the first of that name) into block, with all
    // the checks of MakeList; names (may be null) gets the name of repeat 0
    // of each group. The plug-in board table reads its blocks through this.
    // The block's memory and group tables are taken from bytesLeft (what the
    // file's blocks may still hold) before they are allocated. On failure
    // block holds what was allocated so far (free it with FreeBlk) and
    // reason says why.
    bool MakeBlk(CIniFileJob &job, const char *section, BLK &block, CStrArray *names, CLoadReason &reason,
                 qint64 &bytesLeft);
    static void FreeBlk(BLK &block);

    // The board table whose selected board replaces blocks of the same name;
    // null for none. Not owned.
    void SetPlugInBoardBlk(IPlugInBoardTable *boards) { m_boards = boards; }
    IPlugInBoardTable *GetPlugInBoardBlk() const { return m_boards; }

    int GetBlkCount() const { return int(m_blocks.size()); }
    // The message formats given to InitSet (not owned).
    const CMidiFormat *GetMidiFormatOf() const { return m_formats; }
    // Block number (its position in the file), without board replacement;
    // false when there is no such block.
    bool GetBlkByNumber(int number, BLK &out) const;
    const BLKCOMINFO &GetComInfo() const { return m_comInfo; }
    bool IsVoiceMode() const { return m_comInfo.voiceMode; }
    bool IsPartMode() const { return m_comInfo.partMode; }
    uchar *GetVoiceModeData(bool on, int &length);
    char GetVoiceNameTerminator() const { return m_voiceName.terminator; }
    bool IsInvalidChar(char *c, bool first) const;
    bool IsDisableCmd(uint n) const;
    ASSIGN_RULE_DATA *GetAssignRuleData(int rule);
    // The per-block list of group names (edit mode only; null otherwise).
    CStrArray *GetNameList(int block) const;

    static void SetGmemRepeat(char *hex, uchar *dst, int n, int stride, int count);
    static int GetRepeatCount(uchar *low, uchar *high, short length);
    static int GetRepeatCount(uchar *address, short length, BLKADRINFO range);
    static int GetRepeatCount(uchar *address, short length, uchar *start, uchar *high, uchar *low);
    bool GetBassAdrs(uchar *address, const BLK &block, uchar *out);

    // Address length of a MIDI type; 0 for no formats or an unknown type.
    static int AdrLenOf(const CMidiFormat *formats, int type);

    // ---- Lookup -----------------------------------------------------------

    bool GetBlk(short type, uchar *address, BLK &out);
    bool GetBlk(short type, uchar *address, BLK &out, int &number);
    bool GetBlk(short type, uchar *address, uchar *base, BLK &out);
    bool GetBlk(BLK key, BLK &out);
    int GetBlkNumber(short type, uchar *address);
    bool GetBlkPrm(short type, uchar *address, BLK &block, BLKPRM &group);
    bool GetBlkPrm(short type, uchar *address, BLKPRM &group);
    bool GetBlkPrmAndOffset(short type, uchar *address, BLK &block, BLKPRM &group, int &index);
    bool IsParam(short type, uchar *address);
    int GetParamSize(short type, uchar *address);
    bool GetPrmInfo(short type, uchar *address, PRMINFO &info);
    int GetPrmChngSize(short type, uchar *address);
    // A new copy (caller frees with delete[]) of the base address of the
    // group step places after the address's group.
    bool GetAddress(short type, uchar *address, int step, uchar *&out);
    bool GetParamAddress(unsigned block, int n, uchar *out);

    // ---- Reading ----------------------------------------------------------

    int GetData(short type, uchar *address, uchar *out);
    bool GetData(short type, uchar *address, uchar *out, int shift);
    int GetData(short type, int repeat, uchar *address, uchar *out);
    bool GetData(short type, uchar *address, uchar *&value, uchar &length);
    bool GetData(short type, uchar *address, int repeat, uchar *&value, uchar &length);
    bool GetDef(short type, uchar *address, uchar *&value, uchar &length);
    int GetDataRef(short type, uchar *address, uchar *out);

    // ---- Writing and messages ---------------------------------------------

    bool SetData(short type, uchar *address, uchar *data, bool &linked, LINKFLAG link, MIDIFLAG midi,
                 bool fromRemote, uchar dirty);
    bool SetBlkData(short type, uchar *address, uchar *bytes);
    bool SetBlkPrm(short type, uchar *address, BLKPRM group);
    bool SetParamDirtyFlag(short type, uchar *address, uchar flag);
    bool Setlink(short type, uchar *address, uchar *data, uchar length, short link, uchar dirty);
    bool SetInitData(short type, uchar *address, INITDATAITEM item, bool send);
    bool ResetLink(short type, uchar *address, uchar *data, uchar length, short link);
    void ResetLink();
    void FormPrmChngBuffer(short type, uchar *address, uchar *data, short length, uchar *out) const;
    void SendPartAssignPrmChng();

    // ---- Solo and mute ----------------------------------------------------

    int GetVolumeNum() const { return int(m_soloMute.volumeAddresses.size()); }
    uchar *GetVolumeAddress(int i, int &type);
    int CheckVolumeAddress(int type, uchar *address, int length) const;
    bool SetSoloStatus(int i, bool on);
    bool SetMuteStatus(int i, bool on);
    bool IsSoloStatus(int i) const;
    bool IsMuteStatus(int i) const;
    bool IsSoloMode() const;
    bool IsMuteMode() const;
    bool CheckSoloMuteStatus(int type, uchar *address, int length) const;
    void SendVolumeParam(int i, bool silence);

private:
    // Where a parameter lives: the block (after board replacement), its
    // stored group record, the group's position, the repeat and the value's
    // offset in block memory. Every field is checked by locate().
    struct Location
    {
        BLK block;
        BLKPRM *group = nullptr;
        int index = 0;
        int repeat = 0;
        int pos = 0;
        int adrLen = 0;
    };
    bool findBlock(short type, uchar *address, uchar *base, BLK &out, int &number, bool boards);
    bool locate(short type, uchar *address, Location &loc, int repeat = -1);
    static bool valuePos(const BLK &block, const BLKPRM &group, int repeat, int &pos);
    void applyItemDefinition(Location &loc, const INITDATAITEM &item);
    void sendParam(short type, uchar *address, uchar *data, short length, short assignRule);
    bool targetOf(short type, uchar *address, const INITADRS_DATA &rule, QByteArray &target) const;
    // A located value in one of the block's memories (current, reference or
    // default data): where it sits, or copied out (its length; 0 if absent).
    bool valueIn(uchar *BLK::*memory, short type, uchar *address, int repeat, uchar *&value, uchar &length);
    int copyValue(uchar *BLK::*memory, short type, uchar *address, int repeat, uchar *out);
    // Each target a link names for a value, with the item and send flag the
    // link gives it; setting and resetting links walk them alike.
    using LinkVisit =
        std::function<void(const INITADRS_DATA &rule, const INITDATAITEM &item, bool send, uchar *target)>;
    bool forEachLinkTarget(short type, uchar *address, uchar *data, uchar length, short link, const LinkVisit &visit);
    bool readCommonInfo(CIniFileJob &job);
    bool readVoiceMode(CIniFileJob &job);
    bool readVoiceNameInfo(CIniFileJob &job);
    bool readPartMode(CIniFileJob &job);
    bool readDisableCmd(CIniFileJob &job);
    bool readAssignRules(CIniFileJob &job);
    bool readBlocks(CIniFileJob &job);
    bool readSaveInfo(CIniFileJob &job);
    bool readSoloMuteInfo(CIniFileJob &job);
    bool fault(CIniFileJob &job, const QString &why);

    QString m_path;
    CinitLink m_link;
    IBlockMapOwner *m_map = nullptr;
    BLKCOMINFO m_comInfo;
    QList<BLK> m_blocks;
    QList<CStrArray *> m_nameLists;
    CMidiFormat *m_formats = nullptr;
    IPlugInBoardTable *m_boards = nullptr;
    VOICEMODE_INFO m_voiceMode;
    QList<int> m_disableCmd;
    QList<ASSIGN_RULE_DATA> m_assignRules;
    uchar m_partMax = 0;
    uchar m_boardMax = 0;
    bool m_automaticMidiCh = false;
    int m_dataPos = 0;
    int m_dataStatus = 0;
    int m_waitTime = 0;
    QList<PARTASSIGN_DATA> m_partAssign;
    VOICE_NAME_INFO m_voiceName;
    SOLO_MUTE_INFO m_soloMute;
    CLoadReason m_reason;
};
