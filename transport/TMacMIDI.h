// The transport over the platform's MIDI layer (platform/midi/KCoreMIDI.h):
// one input and one output port of its own, the input connected to one
// source and feeding the transport core, the output sending to one
// destination.
#pragma once

#include "transport/TMIDITransport.h"

#include <memory>

struct MacMIDIRefs;

class KELVA_TRANSPORT_EXPORT TMacMIDI : public TMIDITransport
{
public:
    // Makes the MIDI client "MIDI Client"; when the layer refuses, every
    // open returns 0.
    explicit TMacMIDI(IMIDIPortAccessor *accessor);
    // Closes both ports (waiting for a read that runs) and the client.
    ~TMacMIDI() override;

    // The accessor's port counts; 0 without an accessor.
    int numberOfInputs() const override;
    int numberOfOutputs() const override;
    // The identity of the first port, in identity order, whose number is
    // portNumber; null when none has it or there is no accessor.
    QUuid getInpPortDescriptor(int portNumber) const override;
    QUuid getOutPortDescriptor(int portNumber) const override;

    // Makes the input port "Input port" (once) and connects it to source
    // number portNumber (1-based) of the layer's list, then starts the push
    // thread. Returns the connected source, 0 when there is none (then a
    // later call may connect one). A second call while a source is
    // connected changes nothing and returns that source.
    int openInput(int portNumber) override;
    // Stops the push thread, disconnects and disposes of the input port; the
    // disposal waits for a read that runs. The disposal's result, 0 when no
    // port was open.
    int closeInput() override;

    // Makes the output port "Orvanel Drisk #<n>" (once; n counts the output
    // ports of the process from 1) and, unless one is set, takes destination
    // number portNumber (1-based) of the layer's list. Returns the port, 0
    // when it cannot be made. A destination that does not exist is not set,
    // so a later call may set one.
    int openOutput(int portNumber) override;
    // Forgets the destination and disposes of the output port; the
    // disposal's result, 0 when no port was open.
    int closeOutput() override;

    // Sends one message (or several) to the destination as one packet.
    // 1 when sent, or when length is 0 or less (nothing to send); 0 when no
    // output or destination is open, the bytes do not fit one packet list of
    // 4096 bytes, or the layer refused them.
    int outputData(int length, const void *bytes) override;

private:
    std::unique_ptr<MacMIDIRefs> m_refs;
};

// A new transport over the platform's MIDI layer on the accessor (not owned).
// End it with Release().
KELVA_TRANSPORT_EXPORT TMacMIDI *MIDITransportInstance(IMIDIPortAccessor *accessor);
