/*
 * Connects the platform MIDI layer to an InstrumentLink. open makes a client, a source and a
 * destination; bytes sent to the destination reach readProc, are framed into whole messages and
 * written to the link's port, and the link hands each reply back through read, which sends it from
 * the source. close stops the link before disposing of the client.
 */
#include "InstrumentEndpoints.h"

#include "VirtualInstrument.h"
#include "platform/midi/KCoreMIDI.h"
#include "platform/midi/KMIDIFramer.h"

#include <vector>

InstrumentEndpoints::InstrumentEndpoints(VirtualInstrument &instrument, const QString &name)
    : m_instrument(instrument), m_name(name),
      m_assembler(std::make_unique<KMIDIFramer>(KMIDIFramer::DefaultMaxSysEx, KMIDIFramer::SystemCommon::Drop))
{
}

InstrumentEndpoints::~InstrumentEndpoints()
{
    close();
}

bool InstrumentEndpoints::open(QString *error)
{
    // A second open while a client exists does nothing and reports success.
    if (m_client)
        return true;
    // The link and its receiver exist before the destination does, so readProc always finds a link
    // to write to.
    m_link = std::make_unique<InstrumentLink>(m_instrument);
    m_link->setReceiver(this);
    MIDIClientRef client = 0;
    OSStatus status = MIDIClientCreate(m_name, nullptr, nullptr, &client);
    m_client = client;
    MIDIEndpointRef source = 0;
    MIDIEndpointRef destination = 0;
    if (status == noErr)
        status = MIDISourceCreate(client, m_name, &source);
    if (status == noErr)
        status = MIDIDestinationCreate(
            client, m_name,
            [](const MIDIPacketList *list, void *refCon, void *connRefCon) { readProc(list, refCon, connRefCon); },
            this, &destination);
    m_source = source;
    m_destination = destination;
    // Any failed step ends in close, which zeroes all three handles, so a later open starts over.
    if (status != noErr) {
        if (error)
            *error = QStringLiteral("The MIDI system (%1) refused the virtual instrument's ports (error %2).")
                         .arg(KMIDIBackEndName(KMIDIGetBackEndState().inUse))
                         .arg(status);
        close();
        return false;
    }
    return true;
}

void InstrumentEndpoints::close()
{
    if (m_link)
        m_link->stop();
    if (m_client)
        MIDIClientDispose(m_client);
    m_client = m_source = m_destination = 0;
    m_link.reset();
}

void InstrumentEndpoints::readProc(const void *data, void *refCon, void *)
{
    auto *self = static_cast<InstrumentEndpoints *>(refCon);
    const auto *list = static_cast<const MIDIPacketList *>(data);
    const MIDIPacket *packet = &list->packet[0];
    for (uint32_t i = 0; i < list->numPackets; ++i) {
        // The framer may hold a partial system-exclusive message across packets and calls back
        // once per completed message.
        self->m_assembler->feed(packet->data, packet->length, [self](const Byte *bytes, size_t length) {
            const QByteArray message(reinterpret_cast<const char *>(bytes), qsizetype(length));
            ++self->m_messagesIn;
            if (self->m_hook)
                self->m_hook(message);
            if (self->m_link)
                self->m_link->port()->write(int(message.size()), message.constData());
        });
        packet = MIDIPacketNext(packet);
    }
}

int InstrumentEndpoints::read(int count, const void *bytes, bool, bool)
{
    // A reply of the instrument: out from the source.
    if (!m_source || count <= 0 || !bytes)
        return 0;
    // Counted in quint64 words so the packet list is aligned: the header, the bytes and 64 spare
    // bytes, plus one word for the rounding down.
    std::vector<quint64> buffer((sizeof(MIDIPacketList) + size_t(count) + 64) / sizeof(quint64) + 1);
    auto *list = reinterpret_cast<MIDIPacketList *>(buffer.data());
    MIDIPacket *packet = MIDIPacketListInit(list);
    packet = MIDIPacketListAdd(list, buffer.size() * sizeof(quint64), packet, KMIDIGetCurrentHostTime(),
                               size_t(count), static_cast<const Byte *>(bytes));
    // A null packet means the bytes did not fit; then, as when the layer refuses, nothing is
    // counted and 0 is returned.
    if (!packet || MIDIReceived(m_source, list) != noErr)
        return 0;
    ++m_messagesOut;
    return count;
}
