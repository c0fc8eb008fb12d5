// What the bulk engine needs of the memory map that owns it: the message
// builder's host, the block of an address, the size of a bank-block layout,
// the edit buffer, the part status it re-sends, and what a finished request
// hands back to the map. The memory map implements it; the engine never owns
// it.
//
// Every operation but LockMemory runs under the parameter memory's lock held
// by the caller (the engine's own callers hold it); none transfers ownership.
#pragma once

#include "console/console_global.h"

#include "model/EditorBlkDefs.h"

class IMidiCtrlHost;

class KELVA_CONSOLE_EXPORT IBulkMapOwner
{
public:
    // The host the engine's message builders are made with; never null.
    virtual IMidiCtrlHost *GetMidiCtrlHost() = 0;

    // The block and parameter group that hold address of MIDI type type;
    // false when no block does.
    virtual bool GetBlkPrm(short type, uchar *address, BLK &block, BLKPRM &group) = 0;

    // Number of bank-block addresses of layout tpl (0 for an unknown one).
    virtual int GetBlkAdrsCount(int tpl) = 0;

    // Copies stored voice (category, voice) into the edit buffer; false when
    // that voice does not exist.
    virtual bool CopyToEditBuff(short category, short voice, bool all) = 0;

    // A whole multi was received: the map refreshes what depends on it (the
    // edit buffer, links, the remote surface, the solo and mute mode).
    virtual void MultiReceived() = 0;

    // The preset voices were received: the map keeps them in the user's
    // cache. A failed write is the map's to report.
    virtual void StorePresetVoice() = 0;

    // Takes (on) or gives back the parameter memory's recursive lock, for a
    // caller on a thread that may not hold it (a stop). Without a memory
    // service it does nothing.
    virtual void LockMemory(bool on) = 0;

    // Part status, read and re-sent after a multi send.
    virtual bool IsMuteStatus(int part) const = 0;
    virtual bool IsSoloStatus(int part) const = 0;
    virtual void SetMuteStatus(int part, bool on, bool send) = 0;
    virtual void SetSoloStatus(int part, bool on, bool send) = 0;

protected:
    ~IBulkMapOwner() = default;
};

// A map's memory lock held for a scope; nothing without a map.
class MapMemoryLock
{
public:
    explicit MapMemoryLock(IBulkMapOwner *map) : m_map(map)
    {
        if (m_map)
            m_map->LockMemory(true);
    }
    ~MapMemoryLock()
    {
        if (m_map)
            m_map->LockMemory(false);
    }
    MapMemoryLock(const MapMemoryLock &) = delete;
    MapMemoryLock &operator=(const MapMemoryLock &) = delete;

private:
    IBulkMapOwner *m_map;
};
