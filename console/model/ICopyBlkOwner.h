// What the block copy rules need of the memory map that owns them: parameter
// values in and out of their MIDI form, the block map they copy into, the
// voice memory they copy from and its number of categories. The memory map
// implements it; the rules never own it.
//
// Every operation runs under the parameter memory's lock held by the caller;
// none transfers ownership.
#pragma once

#include "console/console_global.h"

#include "model/EditorBlkDefs.h"

class CEditorBlk;
class CVceMem;

class KELVA_CONSOLE_EXPORT ICopyBlkOwner
{
public:
    // The parameter of MIDI type type at address; false when there is none.
    virtual bool GetPrmInfo(short type, uchar *address, PRMINFO &info) = 0;
    // MIDI bytes to a data value and back; false when the parameter is
    // unknown or the value does not convert.
    virtual bool MidiToData(short type, uchar *address, uchar *midi, uchar *out) = 0;
    virtual bool DataToMidi(short type, uchar *address, uchar *data, uchar *out) = 0;
    // The map's block map and voice memory (owned by the map); never null.
    virtual CEditorBlk *GetEditorBlk() = 0;
    virtual CVceMem *GetVceMem() = 0;
    // Number of voice-memory categories.
    virtual int GetVoiceMemCategorySize() const = 0;
    // The most voices category may list in a preset bank file: the stored
    // voices of that category in the voice map when the map has one, else in
    // its own voice memory; 0 for a category outside the table.
    virtual int GetPresetVoiceCount(int category) const = 0;

protected:
    ~ICopyBlkOwner() = default;
};
