// The MIDI services our code needs, with the Mac names so that callers read
// as they did: sources and destinations with names and stable unique ids,
// input ports whose read procedure runs on a MIDI thread, output through
// MIDISend, endpoints of our own that other programs can connect to, and
// notices when the set of endpoints changes.
//
// One back end serves the whole process:
//   ALSA     the ALSA sequencer through RtMidi (the default);
//   JACK     JACK MIDI through RtMidi, on request;
//   Virtual  an in-process set of endpoints with test hooks (KMIDIVirtual.h),
//            also what is offered when the chosen back end cannot be reached.
// A machine without /dev/snd/seq or without a running JACK server is not an
// error: the layer says once, in a sentence a user can act on, why the back
// end is missing, and carries on with the virtual back end.
//
// Objects are plain 32-bit references (0 is never a valid one). Every
// function returns at once; none waits on a device or a server beyond the
// back end's own calls, except the disposals that wait for a callback still
// running (said where it applies).
//
// These functions live in libkelva21_transport: link it to use them, so that
// a process has one set of MIDI objects.
#pragma once

#include "platform/midi/kmidi_global.h"

#include <QString>

#include <cstddef>
#include <cstdint>

typedef int32_t OSStatus;
typedef uint8_t Byte;
typedef uint32_t ItemCount;
typedef uint32_t MIDIObjectRef;
typedef MIDIObjectRef MIDIClientRef;
typedef MIDIObjectRef MIDIPortRef;
typedef MIDIObjectRef MIDIEndpointRef;
// Nanoseconds of the steady clock (KMIDIGetCurrentHostTime).
typedef uint64_t MIDITimeStamp;
typedef int32_t MIDIUniqueID;

// Result codes. noErr is success; everything else is negative.
enum : OSStatus {
    noErr = 0,
    kMIDIParamErr = -50,            // a null out-pointer, a null procedure, a malformed packet list
    kMIDIInvalidClient = -10830,    // no such client (never made, or disposed)
    kMIDIInvalidPort = -10831,      // no such port, or a port of the other direction
    kMIDIWrongEndpointType = -10832,// a destination where a source is needed, or the reverse
    kMIDINoConnection = -10833,     // disconnecting a source that is not connected
    kMIDIUnknownEndpoint = -10834,  // no such endpoint, or it has gone away
    kMIDIUnknownProperty = -10835,  // the object does not have this property
    kMIDIMessageSendErr = -10838,   // the back end refused the bytes
    kMIDIServerStartErr = -10839,   // the back end cannot be reached
    kMIDIWrongThread = -10841,      // a disposal from inside the callback it would wait for
    kMIDINotPermitted = -10844,     // not allowed now (switching back ends while clients exist,
                                    // disposing of an endpoint we did not create)
};

// ---------------------------------------------------------------------------
// Packets

#pragma pack(push, 4)
// One run of bytes received or to send: complete messages, except that a
// system-exclusive message may continue over later packets. length is the
// number of bytes in data; data may be longer than its declared 256 bytes
// inside a packet list (the list's buffer decides).
struct MIDIPacket
{
    MIDITimeStamp timeStamp;
    uint16_t length;
    Byte data[256];
};

struct MIDIPacketList
{
    uint32_t numPackets;
    MIDIPacket packet[1];
};
#pragma pack(pop)

// The packet after p in a list. Packets start on 4-byte boundaries.
inline MIDIPacket *MIDIPacketNext(const MIDIPacket *p)
{
    // Address arithmetic, neither an index nor pointer arithmetic on data:
    // data runs past its declared size, and an undefined-behaviour checker
    // takes data + length for an index into the 256 bytes.
    const uintptr_t end = reinterpret_cast<uintptr_t>(p->data) + p->length;
    return reinterpret_cast<MIDIPacket *>((end + 3) & ~uintptr_t(3));
}

// Any thread. Empties the list; returns its first packet, to hand to
// MIDIPacketListAdd.
KELVA_MIDI_EXPORT MIDIPacket *MIDIPacketListInit(MIDIPacketList *list);

// Any thread. Adds nData bytes to the list whose buffer is listSize bytes
// long, current being the value the previous call (or MIDIPacketListInit)
// returned. Bytes with the same time stamp as the current packet are
// appended to it; otherwise a new packet starts. Returns the packet the
// bytes went into, or null when they do not fit (the list is unchanged).
KELVA_MIDI_EXPORT MIDIPacket *MIDIPacketListAdd(MIDIPacketList *list, size_t listSize, MIDIPacket *current,
                                                     MIDITimeStamp time, size_t nData, const Byte *data);

// Any thread. The steady clock in nanoseconds, the time base of packets.
KELVA_MIDI_EXPORT MIDITimeStamp KMIDIGetCurrentHostTime();

// Any thread. Incoming messages the layer dropped since the process began,
// over all its ports: the reader of a port did not keep up, so a back end's
// input ring or the port's queue was full, or the port was closing.
KELVA_MIDI_EXPORT unsigned long long KMIDIGetDroppedInputCount();

// ---------------------------------------------------------------------------
// Back ends

enum class KMIDIBackEnd { Virtual = 0, ALSA = 1, JACK = 2 };

struct KMIDIBackEndState
{
    KMIDIBackEnd wanted = KMIDIBackEnd::ALSA;   // what was asked for (ALSA when nobody asked)
    KMIDIBackEnd inUse = KMIDIBackEnd::Virtual; // what serves the process
    bool chosen = false;                        // false until the first selection or first use
    QString problem;                            // why wanted is not in use; empty when it is
    unsigned long long droppedInput = 0;        // KMIDIGetDroppedInputCount when the state was taken
};

// Any thread. Makes wanted the back end of the process. When it cannot be
// reached, the virtual back end serves instead and the state says why (the
// same sentence goes to the log once per back end and process). Returns
// noErr when wanted is in use, kMIDIServerStartErr when the virtual back end
// stands in, kMIDINotPermitted (nothing changes) while a client exists.
// Without a call, the first use of the layer selects ALSA.
KELVA_MIDI_EXPORT OSStatus KMIDISelectBackEnd(KMIDIBackEnd wanted);

// Any thread. The current selection; does not select anything.
KELVA_MIDI_EXPORT KMIDIBackEndState KMIDIGetBackEndState();

// Any thread. Whether wanted could be used now, without selecting it or
// logging anything; when not, *problem (if given) says why in the words the
// state would use. The virtual back end can always be used.
KELVA_MIDI_EXPORT bool KMIDIProbeBackEnd(KMIDIBackEnd wanted, QString *problem = nullptr);

// Any thread. "virtual", "alsa", "jack"; and back from such a name (case
// ignored): false for any other text.
KELVA_MIDI_EXPORT QString KMIDIBackEndName(KMIDIBackEnd backEnd);
KELVA_MIDI_EXPORT bool KMIDIBackEndFromName(const QString &name, KMIDIBackEnd *backEnd);

// Any thread. How often the ALSA and JACK back ends look for endpoints that
// came or went (they have no notice of their own): 1000 ms unless a test
// sets it shorter. Values below 10 ms count as 10 ms.
KELVA_MIDI_EXPORT void KMIDISetScanInterval(int milliseconds);

// ---------------------------------------------------------------------------
// Clients and notices

enum : int32_t {
    kMIDIMsgSetupChanged = 1,   // endpoints came, went, or came back
};

struct MIDINotification
{
    int32_t messageID;
    uint32_t messageSize;
};

// Called on the layer's notice thread, never while the layer holds a lock,
// and never after MIDIClientDispose of its client has returned.
typedef void (*MIDINotifyProc)(const MIDINotification *message, void *refCon);

// Called on the port's (or the destination's) own MIDI thread, one call at a
// time and in arrival order. list and its bytes are valid during the call
// only. readProcRefCon is the value given when the port was made,
// srcConnRefCon the one given when the source was connected (null for a
// destination of our own). It may call any function of this layer except
// the disposal of its own port or destination.
typedef void (*MIDIReadProc)(const MIDIPacketList *list, void *readProcRefCon, void *srcConnRefCon);

// Any thread. Makes a client named name; notifyProc (may be null) hears of
// endpoint changes. *outClient gets the client. Selects the default back end
// when none is chosen yet. kMIDIParamErr for a null outClient,
// kMIDIServerStartErr when the back end refuses.
KELVA_MIDI_EXPORT OSStatus MIDIClientCreate(const QString &name, MIDINotifyProc notifyProc, void *notifyRefCon,
                                                 MIDIClientRef *outClient);

// Any thread. Disposes of the client's ports and endpoints (as MIDIPortDispose
// and MIDIEndpointDispose do, waiting for their callbacks) and the client.
// Waits while its notify procedure runs unless called from inside it.
// kMIDIInvalidClient when unknown; kMIDIWrongThread (nothing disposed) from
// inside a read procedure of one of its ports or endpoints.
KELVA_MIDI_EXPORT OSStatus MIDIClientDispose(MIDIClientRef client);

// ---------------------------------------------------------------------------
// Ports

// Any thread. Makes an input port of the client; readProc (not null) gets
// what connected sources send, on a MIDI thread of the port's own.
// kMIDIInvalidClient, kMIDIParamErr, kMIDIServerStartErr.
KELVA_MIDI_EXPORT OSStatus MIDIInputPortCreate(MIDIClientRef client, const QString &portName,
                                                    MIDIReadProc readProc, void *refCon, MIDIPortRef *outPort);

// Any thread. Makes an output port of the client; it sends to any
// destination through MIDISend. The name is what other programs see as the
// sender. kMIDIInvalidClient, kMIDIParamErr, kMIDIServerStartErr.
KELVA_MIDI_EXPORT OSStatus MIDIOutputPortCreate(MIDIClientRef client, const QString &portName,
                                                     MIDIPortRef *outPort);

// Any thread. Disconnects and disposes of the port. For an input port it
// does not return while the port's read procedure runs, and no call follows
// it; data still queued is dropped. kMIDIInvalidPort when unknown;
// kMIDIWrongThread (nothing disposed) from inside the port's own read procedure.
KELVA_MIDI_EXPORT OSStatus MIDIPortDispose(MIDIPortRef port);

// Any thread. From now on the input port receives what source sends, with
// connRefCon handed to its read procedure. Connecting a source twice
// replaces its connRefCon. kMIDIInvalidPort (unknown or an output port),
// kMIDIUnknownEndpoint (unknown or gone), kMIDIWrongEndpointType (a
// destination), kMIDIServerStartErr (the back end refused).
KELVA_MIDI_EXPORT OSStatus MIDIPortConnectSource(MIDIPortRef port, MIDIEndpointRef source, void *connRefCon);

// Any thread. Stops the flow from source; packets already queued are still
// delivered. kMIDIInvalidPort, kMIDINoConnection.
KELVA_MIDI_EXPORT OSStatus MIDIPortDisconnectSource(MIDIPortRef port, MIDIEndpointRef source);

// ---------------------------------------------------------------------------
// Endpoints

// Any thread. The endpoints present now, in the back end's order (the ALSA
// and JACK back ends look again at each call of the counts). An index past
// the end gives 0. A reference stays the same for as long as the process
// runs, also when its endpoint goes and comes back under the same name.
KELVA_MIDI_EXPORT ItemCount MIDIGetNumberOfSources();
KELVA_MIDI_EXPORT MIDIEndpointRef MIDIGetSource(ItemCount index);
KELVA_MIDI_EXPORT ItemCount MIDIGetNumberOfDestinations();
KELVA_MIDI_EXPORT MIDIEndpointRef MIDIGetDestination(ItemCount index);

enum class MIDIProperty {
    Name,       // string: the endpoint's or port's name
    UniqueID,   // integer: the same for the same back end and name, run after run; never 0
    Offline,    // integer: 1 when the endpoint has gone away, else 0
};

// Any thread. The string property of an endpoint, port or client.
// kMIDIParamErr for a null out, kMIDIUnknownEndpoint when the object is
// unknown, kMIDIUnknownProperty when it has no such string (an endpoint
// without a name).
KELVA_MIDI_EXPORT OSStatus MIDIObjectGetStringProperty(MIDIObjectRef object, MIDIProperty property,
                                                            QString *out);

// Any thread. The integer property of an endpoint. Errors as above.
KELVA_MIDI_EXPORT OSStatus MIDIObjectGetIntegerProperty(MIDIObjectRef object, MIDIProperty property,
                                                             int32_t *out);

// Any thread. The endpoint with this unique id, present or gone;
// kMIDIUnknownEndpoint when none has it.
KELVA_MIDI_EXPORT OSStatus MIDIObjectFindByUniqueID(MIDIUniqueID id, MIDIEndpointRef *outEndpoint);

// Any thread. Sends the packets of list from port to the destination, in
// order and at once (time stamps are not waited for). A packet may hold
// several messages; a system-exclusive message may span packets and calls.
// kMIDIInvalidPort, kMIDIParamErr, kMIDIWrongEndpointType, kMIDIUnknownEndpoint
// (also when the destination went away since it was listed),
// kMIDIMessageSendErr (the back end refused).
KELVA_MIDI_EXPORT OSStatus MIDISend(MIDIPortRef port, MIDIEndpointRef destination, const MIDIPacketList *list);

// Any thread. A source of our own that other programs (and our input ports)
// can connect to; MIDIReceived sends from it. It is listed among the sources.
// kMIDIInvalidClient, kMIDIParamErr, kMIDIServerStartErr.
KELVA_MIDI_EXPORT OSStatus MIDISourceCreate(MIDIClientRef client, const QString &name,
                                                 MIDIEndpointRef *outSource);

// Any thread. A destination of our own; readProc gets what is sent to it, on
// a MIDI thread of its own, with a null srcConnRefCon. It is listed among
// the destinations. Errors as MIDISourceCreate.
KELVA_MIDI_EXPORT OSStatus MIDIDestinationCreate(MIDIClientRef client, const QString &name,
                                                      MIDIReadProc readProc, void *refCon,
                                                      MIDIEndpointRef *outDestination);

// Any thread. Sends list from a source made by MIDISourceCreate to whoever
// is connected to it. kMIDIUnknownEndpoint, kMIDINotPermitted (a source we
// did not make), kMIDIParamErr, kMIDIMessageSendErr.
KELVA_MIDI_EXPORT OSStatus MIDIReceived(MIDIEndpointRef source, const MIDIPacketList *list);

// Any thread. Disposes of an endpoint made by MIDISourceCreate or
// MIDIDestinationCreate; for a destination it waits while its read procedure
// runs. kMIDIUnknownEndpoint, kMIDINotPermitted (not ours),
// kMIDIWrongThread (from inside the destination's own read procedure).
KELVA_MIDI_EXPORT OSStatus MIDIEndpointDispose(MIDIEndpointRef endpoint);
