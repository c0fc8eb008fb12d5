// Hooks of the in-process virtual back end (KCoreMIDI.h), for tests and for
// programs that stand in for devices: endpoints that come and go as devices
// would, bytes arriving from such a source cut into packets at random
// points, what was sent to such a destination, and failures on demand.
//
// The hooks act on the virtual back end whether or not it is the one in use;
// what they add is seen through the layer's functions only while it is.
#pragma once

#include "platform/midi/KCoreMIDI.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace KMIDIVirtual {

// Any thread. A device source or destination appears. A name that a gone
// endpoint of the same kind had brings that endpoint back (same reference,
// same unique id). named false makes an endpoint without a name property.
// uniqueID 0 derives the id from the name. A setup-changed notice follows.
// Returns the endpoint (never 0).
KELVA_MIDI_EXPORT MIDIEndpointRef addSource(const QString &name, bool named = true, MIDIUniqueID uniqueID = 0);
KELVA_MIDI_EXPORT MIDIEndpointRef addDestination(const QString &name, bool named = true,
                                                      MIDIUniqueID uniqueID = 0);

// Any thread. A device endpoint goes away: it leaves the lists, sends to it
// fail with kMIDIUnknownEndpoint, connections to it stay but carry nothing
// until it comes back. A setup-changed notice follows. kMIDIUnknownEndpoint
// when it is not a device endpoint of this back end or already gone.
KELVA_MIDI_EXPORT OSStatus removeEndpoint(MIDIEndpointRef endpoint);

// Any thread. bytes arrive from source (a device source, or one of our own
// made by MIDISourceCreate) at every input port connected to it. splitSeed 0
// hands them over as one packet in one list; any other value cuts them at
// random points (the same seed, the same cuts) into packets, and the packets
// into several lists, as a real input driver may. kMIDIUnknownEndpoint when
// the source is unknown or gone, kMIDIWrongEndpointType for a destination.
KELVA_MIDI_EXPORT OSStatus inject(MIDIEndpointRef source, const QByteArray &bytes, quint32 splitSeed = 0);

// One packet that reached a device destination.
struct Sent
{
    QString portName;   // the output port it was sent from
    QByteArray bytes;   // the packet's bytes
};

// Any thread. What reached the device destination so far, packet by packet
// (an empty list for anything else), and all its bytes in one run.
KELVA_MIDI_EXPORT QList<Sent> sent(MIDIEndpointRef destination);
KELVA_MIDI_EXPORT QByteArray sentBytes(MIDIEndpointRef destination);
KELVA_MIDI_EXPORT void clearSent();

// Failures the back end reports on demand until cleared (an or of these).
enum Failure : unsigned {
    FailNone = 0,
    FailClientCreate = 1u << 0,     // MIDIClientCreate: kMIDIServerStartErr
    FailPortCreate = 1u << 1,       // MIDIInputPortCreate, MIDIOutputPortCreate: kMIDIServerStartErr
    FailConnect = 1u << 2,          // MIDIPortConnectSource: kMIDIServerStartErr
    FailSend = 1u << 3,             // MIDISend, MIDIReceived: kMIDIMessageSendErr, nothing delivered
    FailEndpointCreate = 1u << 4,   // MIDISourceCreate, MIDIDestinationCreate: kMIDIServerStartErr
};
KELVA_MIDI_EXPORT void setFailures(unsigned failures);

// Any thread except a MIDI or notice thread of the layer. Waits until every
// packet and notice queued so far has been handed over and its callback has
// returned; false when that took longer than timeoutMs.
KELVA_MIDI_EXPORT bool waitIdle(int timeoutMs);

// Any thread, while no client exists. Removes every device endpoint for
// good, clears what was sent and the failures; the next addSource starts
// afresh. kMIDINotPermitted while a client exists.
KELVA_MIDI_EXPORT OSStatus reset();

// Any thread. Where the ALSA back end looks for the sequencer
// ("/dev/snd/seq"): a test points it at a path that does not exist to see
// the layer on a machine without one.
KELVA_MIDI_EXPORT void setSequencerDevicePath(const QString &path);

} // namespace KMIDIVirtual
