// What the message builder (CMidiCtrl) needs of the memory map it sends for:
// the map implements this, so the builder reads the map's own settings at the
// moment it is made instead of keeping a second copy of them.
//
// All operations are called under the parameter memory's lock (the builder's
// callers hold it); none of them transfers ownership or reports failure other
// than by the null or false results stated.
#pragma once

#include "console/console_global.h"

class CMidiFormat;
class TMIDIProxyInOut;

class KELVA_CONSOLE_EXPORT IMidiCtrlHost
{
public:
    // The device number the map's messages carry (0 to 15).
    virtual unsigned char GetDeviceNum() const = 0;
    // The map's MIDI channel; channel messages use its low 4 bits.
    virtual unsigned char GetMidiCh() const = 0;
    // The map's message templates (owned by the map); null before its load.
    virtual const CMidiFormat *GetMidiFormat() const = 0;
    // Entry index of assign rule rule as (offset, code); false when the rule
    // does not exist or has no entry index.
    virtual bool GetAssignRuleEntry(int rule, int index, int &offset, int &code) const = 0;
    // The proxy of port 0 (the instrument) or 1 (the remote surface); null
    // while the map suppresses MIDI, for another port or when none is set.
    // Not owned by the map.
    virtual TMIDIProxyInOut *MIDI(int port) = 0;

protected:
    ~IMidiCtrlHost() = default;
};
