// Records of the editor block map: blocks, their address ranges and
// parameter groups, what a lookup reports about a parameter, and the
// common, voice-mode, voice-name, part-mode, assign-rule and solo/mute
// tables of a memory map's definition file.
//
// The records are plain: copies share the arrays they point to. The arrays
// belong to the block map that read them (or to the plug-in board table for
// board blocks) and are freed only by its DeleteList, so a copy is valid as
// long as the map is loaded.
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstdint>

class CStrArray;

// One address range of a block.
struct BLKADRINFO
{
    uchar *start = nullptr; // first address of the range
    uchar *end = nullptr;   // last address of the range (inclusive, byte by byte)
    uchar *low = nullptr;   // low bound of each byte's repeat
    uchar *high = nullptr;  // high bound of each byte's repeat
    uchar stride = 0;       // distance in block memory between two repeats
};

// One parameter group of a block, with one entry per repeat.
struct BLKPRM
{
    uchar *address = nullptr;   // base address
    uchar rangeIndex = 0;       // which of the block's ranges the group uses
    short dataOffset = 0;       // repeat 0's first byte in block memory
    uchar length = 0;           // bytes per value
    short linkIndex = -1;       // link row applied on writes, -1 for none
    uchar *minimum = nullptr;   // repeat count x length bytes
    uchar *maximum = nullptr;   // repeat count x length bytes
    CStrArray *names = nullptr; // one name per repeat
    short *assignStyle = nullptr;
    short *dispStyle = nullptr;
    // Bytes per repeat that the limit arrays and the block memory were
    // checked for when the group was read: links may change the length, but
    // never beyond this, so no access leaves the group's storage.
    uchar capacity = 0;
    // Entries of the per-repeat arrays (the range's repeat count).
    int repeatCount = 0;
};

// One block of a map.
struct BLK
{
    int memSize = 0;        // bytes of block memory
    short midiType = 0;     // row of the map's message type table
    short sendType = 0;     // type used for this block's parameter changes
    short rowCount = 0;     // the block's "size": data bytes of its groups
    BLKADRINFO *ranges = nullptr;
    uchar rangeCount = 0;
    char *name = nullptr;
    uchar *defData = nullptr; // default copy
    uchar *curData = nullptr; // current data, the image the editor works on
    uchar *refData = nullptr; // reference copy (initial values)
    BLKPRM *params = nullptr;
    // Dirty records: never filled; readers treat empty as clean.
    uchar *paramDirty = nullptr;
    uint32_t dirtyCount = 0;
    uchar *blkDirty = nullptr;
    // Number of entries of params (the block's "BlkPrmSize").
    int paramCount = 0;
};

// What the block map reports about the parameter at an address.
struct PRMINFO
{
    uchar length = 0;
    short linkIndex = -1;
    short assignStyle = 0;
    short dispStyle = 0;
    QString name;
    uchar *minimum = nullptr; // points into the group's limits, not a copy
    uchar *maximum = nullptr;
};

struct BLKCOMINFO
{
    bool editMode = false;
    bool voiceMode = false;
    bool partMode = false;
    bool libMode = false;
    int libModeNumber = 0;
    int initialEdit[2] = {-1, -1};
    bool storeMode = false;
    QString initFile;
    bool customMode = false;
    int saveMode = 0;
};

struct VOICEMODE_INFO
{
    int dataPos = 0;
    uchar onByte = 0;
    uchar offByte = 0;
    QByteArray message;
};

struct VOICE_NAME_INFO
{
    char terminator = ' ';
    QByteArray invalid;     // characters not allowed in a name
    QByteArray invalidHead; // characters not allowed first
};

struct SOLO_MUTE_INFO
{
    bool soloMode = false;
    bool muteMode = false;
    short volumeType = 0;
    QList<bool> soloStatus;
    QList<bool> muteStatus;
    // One address per entry (of the volume type's address length); empty
    // when the section is absent or its size is 0.
    QList<QByteArray> volumeAddresses;
};

struct ASSIGN_RULE_INFO
{
    int offset = 0;
    int code = 0;
};

struct ASSIGN_RULE_DATA
{
    QString name;
    QList<ASSIGN_RULE_INFO> entries;
};

// One parameter change sent to set up the parts in part mode.
struct PARTASSIGN_DATA
{
    short assignRule = -1;
    short midiType = 0;
    QByteArray address;
    uchar dataLength = 0;
    QByteArray data;
};

// Flags of CEditorBlk::SetData: 0 off, anything else on.
enum LINKFLAG { LINK_OFF = 0, LINK_ON = 1 };
enum MIDIFLAG { MIDI_OFF = 0, MIDI_ON = 1 };
