// The port lists of one MIDI set-up as the editor sees them: for each direction
// a map from a port's identity to "<number or handle>;<name>". Preferences store
// identities, dialogs show names, and TMIDITransport::MIDIPorts turns a map into
// the host protocol's port list record.
//
// The vtable layout is part of the contract: the slot order below is fixed.
// There is no virtual destructor: an accessor is ended through Release.
#pragma once

#include "MPRecords.h"

#include <QMap>
#include <QString>
#include <QUuid>

// A port map of one direction, empty at construction.
typedef QMap<QUuid, QString> TSystemMIDIMap;

class IMIDIPortAccessor
{
public:
    // The owning thread. The accessor is done and frees itself (a generic
    // accessor first remembers new identities in the user settings). Cannot fail.
    virtual void Release() = 0;

    // The owning thread. The identity of the port whose name (the text after
    // ";") is name, returned by value; the null QUuid when no port has it.
    virtual QUuid portIdentity(const QString &name, bool output) const = 0;

    // The owning thread. The map text of identity, looked up in the input map,
    // then in the output map; "<unknown port name>" when neither holds it.
    virtual QString portName(const QUuid &identity) const = 0;

    // The owning thread. Number of ports of the direction. Cannot fail.
    virtual int numberOfPlugs(bool output) const = 0;

    // The owning thread. The direction's port map; owned by the accessor and
    // valid until it is released or its lists are re-read. Never null.
    virtual TSystemMIDIMap *plugs(bool output) const = 0;

protected:
    ~IMIDIPortAccessor() = default;
};
