/*
 * Connects the transport core to the platform MIDI layer through one client, at most one input
 * port tied to one source, and at most one output port aimed at one destination. These handles are
 * all held in MacMIDIRefs, where 0 means not made or not set. Incoming packets reach
 * macMIDIReadProc, which hands each non-empty one to the reader given as the connection's
 * reference value, this object. Port descriptors come from the accessor's maps, whose texts begin
 * with the port number. The destructor closes input, then output, then the client.
 */
#include "transport/TMacMIDI.h"

#include "platform/midi/KCoreMIDI.h"

#include <atomic>

struct MacMIDIRefs
{
    MIDIClientRef client = 0;
    MIDIPortRef outputPort = 0;
    MIDIEndpointRef destination = 0;
    MIDIPortRef inputPort = 0;
    MIDIEndpointRef source = 0;
};

namespace {

// Numbers the output ports of the process.
std::atomic<int> g_outputPorts{0};

void macMIDIReadProc(const MIDIPacketList *list, void *, void *connRefCon)
{
    if (!connRefCon)
        return;
    auto *reader = static_cast<TMIDIReaderRefConInterface *>(connRefCon);
    // Packets have variable length, so each next one is found with MIDIPacketNext rather than by
    // indexing the array.
    const MIDIPacket *packet = &list->packet[0];
    for (uint32_t i = 0; i < list->numPackets; ++i) {
        if (packet->length)
            reader->read(packet->length, static_cast<const Byte *>(packet->data), true, false);
        packet = MIDIPacketNext(packet);
    }
}

// Map values are "number;identifier" texts: for a value beginning "3;", the section before the
// first ';' is "3", which matches portNumber 3. Iteration runs in identity order, so the first
// matching identity is returned.
QUuid descriptor(IMIDIPortAccessor *accessor, bool output, int portNumber)
{
    const TSystemMIDIMap *map = accessor ? accessor->plugs(output) : nullptr;
    if (!map)
        return QUuid();
    for (auto it = map->cbegin(); it != map->cend(); ++it)
        if (it.value().section(QLatin1Char(';'), 0, 0).toInt() == portNumber)
            return it.key();
    return QUuid();
}

} // namespace

TMacMIDI::TMacMIDI(IMIDIPortAccessor *accessor)
    : TMIDITransport(accessor), m_refs(std::make_unique<MacMIDIRefs>())
{
    if (MIDIClientCreate(QStringLiteral("MIDI Client"), nullptr, nullptr, &m_refs->client) != noErr)
        m_refs->client = 0;
}

TMacMIDI::~TMacMIDI()
{
    // Before the core goes: the input's disposal waits for a read that runs.
    closeInput();
    closeOutput();
    // The ports are disposed of before the client that made them.
    if (m_refs->client)
        MIDIClientDispose(m_refs->client);
}

int TMacMIDI::numberOfInputs() const
{
    return accessor() ? accessor()->numberOfPlugs(false) : 0;
}

int TMacMIDI::numberOfOutputs() const
{
    return accessor() ? accessor()->numberOfPlugs(true) : 0;
}

QUuid TMacMIDI::getInpPortDescriptor(int portNumber) const
{
    return descriptor(accessor(), false, portNumber);
}

QUuid TMacMIDI::getOutPortDescriptor(int portNumber) const
{
    return descriptor(accessor(), true, portNumber);
}

int TMacMIDI::openInput(int portNumber)
{
    if (m_refs->inputPort && m_refs->source)
        return int(m_refs->source);
    if (!m_refs->inputPort) {
        if (MIDIInputPortCreate(m_refs->client, QStringLiteral("Input port"), &macMIDIReadProc, nullptr,
                                &m_refs->inputPort)
            != noErr) {
            m_refs->inputPort = 0;
            return 0;
        }
    }
    // Port numbers are 1-based: portNumber 3 asks for source index 2, and 0 or less asks for none
    // and leaves the port unconnected.
    const MIDIEndpointRef source = portNumber > 0 ? MIDIGetSource(ItemCount(portNumber - 1)) : 0;
    // The reference value is cast to the reader interface here because macMIDIReadProc casts the
    // void pointer straight back to that type.
    if (source
        && MIDIPortConnectSource(m_refs->inputPort, source, static_cast<TMIDIReaderRefConInterface *>(this))
               == noErr)
        m_refs->source = source;
    startPusherThread();
    return int(m_refs->source);
}

int TMacMIDI::closeInput()
{
    if (!m_refs->inputPort)
        return 0;
    stopPusherThread();
    if (m_refs->source) {
        MIDIPortDisconnectSource(m_refs->inputPort, m_refs->source);
        m_refs->source = 0;
    }
    const OSStatus result = MIDIPortDispose(m_refs->inputPort);
    // Reset whatever the disposal returned, so a later openInput makes a new port.
    m_refs->inputPort = 0;
    return result;
}

int TMacMIDI::openOutput(int portNumber)
{
    if (!m_refs->outputPort) {
        // fetch_add returns the previous count, so the first output port made in the process is #1
        // and the next #2, across all instances.
        const QString name = QStringLiteral("Orvanel Drisk #%1").arg(g_outputPorts.fetch_add(1) + 1);
        if (MIDIOutputPortCreate(m_refs->client, name, &m_refs->outputPort) != noErr)
            m_refs->outputPort = 0;
        if (!m_refs->outputPort)
            return 0;
    }
    // A destination index past the layer's list yields 0, which leaves the field unset so a later
    // call can retry.
    if (!m_refs->destination && portNumber > 0)
        m_refs->destination = MIDIGetDestination(ItemCount(portNumber - 1));
    return int(m_refs->outputPort);
}

int TMacMIDI::closeOutput()
{
    // Cleared even when no port is open, so the next openOutput takes a new destination.
    m_refs->destination = 0;
    if (!m_refs->outputPort)
        return 0;
    const OSStatus result = MIDIPortDispose(m_refs->outputPort);
    m_refs->outputPort = 0;
    return result;
}

int TMacMIDI::outputData(int length, const void *bytes)
{
    if (length <= 0)
        return 1;
    if (!bytes || !m_refs->outputPort || !m_refs->destination)
        return 0;
    // The packet list is built over this raw buffer, so the buffer is aligned for the list's
    // fields.
    alignas(8) Byte buffer[4096];
    auto *list = reinterpret_cast<MIDIPacketList *>(buffer);
    MIDIPacket *packet = MIDIPacketListInit(list);
    // A message too long for the list is not sent in part: that is a failure.
    if (!MIDIPacketListAdd(list, sizeof(buffer), packet, KMIDIGetCurrentHostTime(), size_t(length),
                           static_cast<const Byte *>(bytes)))
        return 0;
    return MIDISend(m_refs->outputPort, m_refs->destination, list) == noErr ? 1 : 0;
}

TMacMIDI *MIDITransportInstance(IMIDIPortAccessor *accessor)
{
    return new TMacMIDI(accessor);
}
