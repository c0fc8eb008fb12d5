// What the block map needs of the memory map that owns it: the message
// builder's host (ports, device number, channel, templates, assign rules),
// whether the map hosts the remote surface, the hand-over of a stored write
// to that surface, and whether a voice map is attached. The memory map
// implements it; the block map never owns it.
#pragma once

#include "console/console_global.h"

#include "model/IMidiCtrlHost.h"

struct RCPARAM_INFO;

class KELVA_CONSOLE_EXPORT IBlockMapOwner : public IMidiCtrlHost
{
public:
    // Under the parameter memory's lock. True for the map that hosts the
    // remote surface (the multi map).
    virtual bool IsRemoteCtrlMode() const = 0;

    // Writer's thread, under the lock. Hands a stored write to the remote
    // surface; info and the address it points to are valid during the call
    // only. The result carries nothing (always 0).
    virtual int ChangeParam(RCPARAM_INFO *info) = 0;

    // Under the lock. Whether a voice map is attached to this map (the multi
    // map once both maps are built); re-applied links then also set defaults.
    virtual bool HasVoiceMap() const = 0;

protected:
    ~IBlockMapOwner() = default;
};
