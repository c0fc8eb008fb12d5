// One MIDI port pair of the host as the parameter memory service sees it
// (proxy 0 talks to the instrument, proxy 1 to the remote control surface),
// and the reader interface through which incoming MIDI reaches its consumer.
//
// The vtable layout is part of the contract: the slot order below is fixed.
// Other libraries reach IMIDIPortAccessor from a TMIDIProxyInOut* by a
// dynamic cast, so the type information must stay visible (default visibility).
#pragma once

#include "KResult.h"

#include <QUuid>

class TMIDIReaderRefConInterface
{
public:
    // Called on the thread that delivers the MIDI (the transport's push thread
    // or the host event pusher). The bytes belong to the caller and are valid
    // during the call only. Returns count when the message was taken, 0 when
    // it was not (no consumer attached, or the consumer refused it).
    virtual int read(int count, const void *bytes, bool sysEx, bool channelMessage) = 0;

protected:
    // Not deleted through this interface: the owner deletes the concrete object,
    // which is final (or has a virtual destructor of its own) so that what is
    // deleted is never a class derived from it.
    ~TMIDIReaderRefConInterface() = default;
};

class TMIDIProxyInOut : public TMIDIReaderRefConInterface
{
public:
    // read (slot 0) is inherited.

    // Any thread that owns the proxy (the component that created it).
    virtual ~TMIDIProxyInOut() {}

    // Any thread that sends. Hands one complete MIDI message (F0 ... F7, or a
    // channel message 80..EF of at most 5 bytes) to the host output; the bytes
    // are not copied and stay the caller's. Returns 0 when nothing could be sent
    // (no output, no service or no chosen port) or the host refused the event,
    // 1 when the host accepted it or the message was of neither kind (dropped).
    virtual int write(int count, const void *bytes) = 0;

    // Any thread. direction 0 input, 1 output: the identity of the chosen host
    // port, returned by value; the null QUuid when none is chosen or for any
    // other direction.
    virtual QUuid portIdentity(int direction) const = 0;

    // Under the service's memory lock or on the GUI thread. ids[0] input,
    // ids[1] output; plug is the proxy's index. Selects output first, then
    // input; an identity no host port has leaves that direction unselected.
    // Returns KResult::Ok; a host refusal is recorded, not reported.
    virtual KRESULT selectPorts(const QUuid ids[2], int plug) = 0;

    // Any thread. Whether channel messages reach read besides system-exclusive
    // ones (the service sets it on proxy 1). Cannot fail.
    virtual void setReceiveChannelMessages(bool on) = 0;

    // Any thread. The flag set above; false after construction.
    virtual bool receiveChannelMessages() const = 0;
};
