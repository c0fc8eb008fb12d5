// What the voice memory needs of the memory map that owns it: the value of a
// parameter address (to find a voice's category and number), which voice the
// edit buffer holds, and the plug-in boards whose blocks join the edit
// buffer's cache. The memory map implements it; the voice memory never owns
// it.
//
// Every operation runs under the parameter memory's lock held by the caller;
// none transfers ownership.
#pragma once

#include "console/console_global.h"

#include "model/EditorBlkDefs.h"

class CPlugInBoardBlk;

class KELVA_CONSOLE_EXPORT IVoiceMemOwner
{
public:
    // The parameter of MIDI type type at address; false when there is none.
    virtual bool GetPrmInfo(short type, uchar *address, PRMINFO &info) = 0;
    // The data value of the MIDI bytes midi of that parameter into out;
    // false when the parameter is unknown or the value does not convert.
    virtual bool MidiToData(short type, uchar *address, uchar *midi, uchar *out) = 0;
    // The edit buffer's voice (id, category, voice); the result is the map's.
    virtual int GetEditBufferInfo(short &id, short &category, short &voice) = 0;
    // The plug-in boards (owned by the map); never null.
    virtual CPlugInBoardBlk *GetPlugInBoardBlk() = 0;
    // Selects board (-1: none), as the map does for its users.
    virtual void SelectPlugInBoard(int board, bool check) = 0;

protected:
    ~IVoiceMemOwner() = default;
};
