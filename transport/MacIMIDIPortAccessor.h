// The generic port accessor over the platform's MIDI layer: its sources are
// the input ports, its destinations the output ports.
#pragma once

#include "transport/UniIMIDIPortAccessor.h"

class KELVA_TRANSPORT_EXPORT MacIMIDIPortAccessor : public UniIMIDIPortAccessor
{
public:
    using UniIMIDIPortAccessor::UniIMIDIPortAccessor;

    // The owning thread. The endpoint's name with "<[Out]>" (destinations) or
    // "<[Inp]>" (sources) appended; "Port #<index + 1>" stands for an
    // endpoint without a name; empty for an index past the list.
    QString identifierForIndex(int index, bool output) const override;
    // The owning thread. The number of destinations (output) or sources.
    int getNumberOfPlugs(bool output) const override;
};

// The owning thread. A new accessor with the two settings path strings
// (organisation and application of the user settings), its maps already
// built. End it with Release().
KELVA_TRANSPORT_EXPORT MacIMIDIPortAccessor *MIDIPortAccessor(const QString &first, const QString &second);
