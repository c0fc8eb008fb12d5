// The platform-independent half of a MIDI transport.
#pragma once

#include "interfaces/IMIDIPortAccessor.h"
#include "interfaces/MPRecords.h"
#include "transport/transport_global.h"

class KELVA_TRANSPORT_EXPORT TMIDITransport
{
public:
    // Any thread that may read the accessor. Fills an empty port list with one
    // entry per port of the direction, ordered by the map's value texts (so
    // "10;X" comes before "2;Y"): the number before the first ";", the name up
    // to the next ";", the identity as 16 bytes. The entry block and the names
    // are malloc'd and belong to the list's receiver. A list that already has
    // entries, a null list or a null accessor is left alone. The accessor is
    // read through numberOfPlugs and plugs only, and never released.
    static void MIDIPorts(IMIDIPortAccessor *accessor, bool output, tagMPPORTDATA *portData);
};
