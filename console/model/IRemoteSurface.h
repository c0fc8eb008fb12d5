// The remote control surface as the memory map sees it: the map that hosts a
// surface (the multi map) sets it up when it is built and tells it of every
// stored write and every change of a part's mute and solo state. The map
// owns the surface it was given; what the surface is and how it reads its
// template is the surface's own business, so the map needs no more than this.
//
// Threads and lock: as the map's own operations (under the parameter
// memory's recursive lock; the surface takes it again where it needs it).
#pragma once

#include "console/console_global.h"

#include <QString>

#include <cstdint>

class CPrmCtrl;

// The record of one changed or edited parameter. The block map fills one for
// every write the editor makes in the multi map (kind 1) and hands it on; the
// surface builds its own for every field it edits. Zero-filled before use;
// the address is valid only during the call.
struct RCPARAM_INFO
{
    short midiFormat = 0;             // MIDI type of the parameter in the map
    unsigned char *address = nullptr; // 3 bytes: element, index, sub
    uint32_t kind = 0;                // high 16 bits: special kind; low 16: its index
    int32_t value = 0;                // in: a step or a value; out: the value read or written
    uint32_t reserved[2] = {0, 0};
    unsigned char valid = 0;          // set by reads: the value has a display text
};

class KELVA_CONSOLE_EXPORT IRemoteSurface
{
public:
    // The map deletes the surface it owns through this.
    virtual ~IRemoteSurface() = default;

    // Once per build of the multi map (again after a reset). Reads the
    // template of remoteType from dataFolder and starts the surface; a
    // template that cannot be read leaves it inactive, which the surface
    // reports itself. The map is not owned.
    virtual void InitSet(CPrmCtrl *map, unsigned long remoteType, QString dataFolder) = 0;

    // Writer's thread. Echoes an editor change on the panel; always 1.
    virtual int ChangeParam(RCPARAM_INFO *changed) = 0;

    // Re-sends state to the panel: 15 everything, other values bit by bit.
    virtual void Refresh(unsigned long flags) = 0;

    // Mirror the map's mute and solo state of a part.
    virtual void SetMuteStatus(int part, bool mute) = 0;
    virtual void SetSoloStatus(int part, bool solo) = 0;

    // Remote mode on: input is taken and the display maintained.
    virtual bool isActive() const = 0;
};
