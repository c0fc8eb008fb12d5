/*
 * Wraps the platform MIDI layer for the host: one client with one input and one output port, whose
 * callbacks get this object as context. Port lists are read afresh from the layer on each call.
 * select records the component's selections and keeps a count per source, so a source shared by
 * several selections is connected once. Incoming packets are framed per source into complete
 * messages for the incoming callback, and send wraps one message in a packet list. Selections,
 * counts and traffic share m_mutex; the framers have their own.
 */
#include "host/HostPorts.h"

#include "platform/midi/KMIDIFramer.h"

#include <QMutexLocker>

#include <vector>

namespace {

// The namespace of the identities the host gives ports.
const QUuid kPortNamespace(QStringLiteral("{3f0c7d52-6a1e-4b8f-9d2a-5c41e8b7a903}"));

// Falls back to the endpoint's unique ID as eight lowercase hex digits: ID 0x1A2B gives "Port
// 00001a2b".
QString endpointName(MIDIEndpointRef endpoint)
{
    QString name;
    if (MIDIObjectGetStringProperty(endpoint, MIDIProperty::Name, &name) == noErr && !name.isEmpty())
        return name;
    int32_t id = 0;
    MIDIObjectGetIntegerProperty(endpoint, MIDIProperty::UniqueID, &id);
    return QStringLiteral("Port %1").arg(quint32(id), 8, 16, QLatin1Char('0'));
}

} // namespace

// Snapshots the layer's dropped count, so traffic reports only drops since then.
HostPorts::HostPorts() : m_droppedByLayerBefore(KMIDIGetDroppedInputCount()) {}

HostPorts::~HostPorts()
{
    close();
}

bool HostPorts::open(QString *error)
{
    if (m_client)
        return true;
    OSStatus status = MIDIClientCreate(QStringLiteral("rx12edit"), &notifyProc, this, &m_client);
    // Each step runs only if the one before succeeded, so status holds the first refusal.
    if (status == noErr)
        status = MIDIInputPortCreate(m_client, QStringLiteral("in"), &readProc, this, &m_in);
    if (status == noErr)
        status = MIDIOutputPortCreate(m_client, QStringLiteral("out"), &m_out);
    if (status != noErr) {
        if (error) {
            const KMIDIBackEndState state = KMIDIGetBackEndState();
            *error = QStringLiteral("The MIDI system (%1) refused the editor's ports (error %2).")
                         .arg(KMIDIBackEndName(state.inUse))
                         .arg(status);
        }
        // close disposes of a client that was made before a later step failed, and resets every
        // handle to 0.
        close();
        return false;
    }
    return true;
}

void HostPorts::close()
{
    if (m_client)
        MIDIClientDispose(m_client);
    // With m_out at 0 send fails, and open can make everything anew.
    m_client = m_in = m_out = 0;
    QMutexLocker lock(&m_mutex);
    m_selections.clear();
    m_connectedSources.clear();
}

QUuid HostPorts::identity(bool output, const QString &name)
{
    const QString backEnd = KMIDIBackEndName(KMIDIGetBackEndState().inUse);
    // Hashes the back-end name, then /in/ or /out/, then the port name, so a port of the same name
    // under the same MIDI system gets the same UUID on each run, and an input and an output of one
    // name differ.
    return QUuid::createUuidV5(kPortNamespace,
                               backEnd + (output ? QStringLiteral("/out/") : QStringLiteral("/in/")) + name);
}

QList<HostPorts::Port> HostPorts::ports(bool output) const
{
    QList<Port> list;
    const ItemCount count = output ? MIDIGetNumberOfDestinations() : MIDIGetNumberOfSources();
    for (ItemCount i = 0; i < count; ++i) {
        const MIDIEndpointRef endpoint = output ? MIDIGetDestination(i) : MIDIGetSource(i);
        // Null endpoints are skipped, so list positions need not match the layer's indices.
        if (!endpoint)
            continue;
        Port port;
        port.handle = endpoint;
        port.name = endpointName(endpoint);
        port.id = identity(output, port.name);
        port.output = output;
        list.append(port);
    }
    return list;
}

HostPorts::Port HostPorts::findByName(bool output, const QString &name) const
{
    // When two ports share a name, the first in the layer's order is returned.
    for (const Port &port : ports(output))
        if (port.name == name)
            return port;
    return Port();
}

bool HostPorts::findPort(const QUuid &id, Port *port) const
{
    // Two same-named ports of one direction share an identity, and the first in the layer's order
    // wins.
    for (bool output : {false, true})
        for (const Port &p : ports(output))
            if (p.id == id) {
                *port = p;
                return true;
            }
    return false;
}

bool HostPorts::connectSource(uint32_t source)
{
    // Under m_mutex. The source's handle comes back with every packet.
    if (m_connectedSources.value(source, 0) == 0
        && MIDIPortConnectSource(m_in, source, reinterpret_cast<void *>(uintptr_t(source))) != noErr)
        return false;
    // Only the first selection of a source connects it: two plugs selecting one source give a
    // count of 2 and a single connect.
    m_connectedSources[source] += 1;
    return true;
}

void HostPorts::disconnectSourceIfUnused(uint32_t source)
{
    // Under m_mutex.
    auto it = m_connectedSources.find(source);
    if (it == m_connectedSources.end())
        return;
    // The source stays connected until its last selection goes.
    if (--it.value() <= 0) {
        m_connectedSources.erase(it);
        MIDIPortDisconnectSource(m_in, source);
    }
}

KRESULT HostPorts::select(int32_t action, const QUuid &id, int plug, const QString &role)
{
    if (!m_client)
        return KResult::Fail;
    if (action == 0) {
        // Release: the selection of this plug with this identity, present or not.
        QMutexLocker lock(&m_mutex);
        for (int i = 0; i < m_selections.size(); ++i) {
            const Selection s = m_selections[i];
            if (s.plug != plug || s.id != id)
                continue;
            m_selections.removeAt(i);
            if (!s.output)
                disconnectSourceIfUnused(s.handle);
            return KResult::Ok;
        }
        return KResult::Fail;
    }
    // Only 1 and 3 select; other actions are refused before any port is looked up.
    if (action != 1 && action != 3)
        return KResult::InvalidArg;
    Port port;
    // findPort runs before the mutex is taken; it reads the layer, not the selections.
    if (!findPort(id, &port))
        return KResult::Fail;
    QMutexLocker lock(&m_mutex);
    // The new source is connected before the old selection is dropped, so reselecting the same
    // input moves its count 1, 2, 1 and never disconnects it.
    if (!port.output && !connectSource(port.handle))
        return KResult::Fail;
    // A new selection of this plug and direction replaces the earlier one.
    for (int i = 0; i < m_selections.size(); ++i) {
        const Selection s = m_selections[i];
        if (s.plug != plug || s.output != port.output)
            continue;
        m_selections.removeAt(i);
        if (!s.output)
            disconnectSourceIfUnused(s.handle);
        break;
    }
    m_selections.append({plug, port.output, id, role, port.handle});
    return KResult::Ok;
}

QList<HostPorts::Selection> HostPorts::selections() const
{
    QMutexLocker lock(&m_mutex);
    return m_selections;
}

KRESULT HostPorts::send(uint32_t handle, const QByteArray &message)
{
    if (!m_out || message.isEmpty())
        return KResult::Fail;
    // Sized in quint64 words for alignment: the list header, the message and 64 spare bytes, plus
    // one word for the remainder of the division.
    std::vector<quint64> buffer((sizeof(MIDIPacketList) + size_t(message.size()) + 64) / sizeof(quint64) + 1);
    auto *list = reinterpret_cast<MIDIPacketList *>(buffer.data());
    MIDIPacket *packet = MIDIPacketListInit(list);
    // Stamped with the current host time, so the layer sends it at once; MIDIPacketListAdd returns
    // null when the message does not fit.
    packet = MIDIPacketListAdd(list, buffer.size() * sizeof(quint64), packet, KMIDIGetCurrentHostTime(),
                               size_t(message.size()), reinterpret_cast<const Byte *>(message.constData()));
    if (!packet || MIDISend(m_out, handle, list) != noErr)
        return KResult::Fail;
    // Only messages the layer accepted are counted.
    QMutexLocker lock(&m_mutex);
    m_traffic.messagesOut += 1;
    m_traffic.bytesOut += quint64(message.size());
    return KResult::Ok;
}

HostPorts::Traffic HostPorts::traffic() const
{
    QMutexLocker lock(&m_mutex);
    Traffic traffic = m_traffic;
    // Messages the MIDI layer could not pass on count as dropped as well.
    traffic.dropped += KMIDIGetDroppedInputCount() - m_droppedByLayerBefore;
    return traffic;
}

void HostPorts::countDropped()
{
    QMutexLocker lock(&m_mutex);
    m_traffic.dropped += 1;
}

void HostPorts::readProc(const MIDIPacketList *list, void *refCon, void *connRefCon)
{
    // connRefCon carries the source handle given at connect, which becomes the message's origin.
    static_cast<HostPorts *>(refCon)->received(uint32_t(reinterpret_cast<uintptr_t>(connRefCon)), list);
}

void HostPorts::notifyProc(const MIDINotification *message, void *refCon)
{
    auto *self = static_cast<HostPorts *>(refCon);
    // Only setup changes reach the changed callback; other notices are ignored.
    if (message && message->messageID == kMIDIMsgSetupChanged && self->m_changed)
        self->m_changed();
}

void HostPorts::received(uint32_t source, const MIDIPacketList *list)
{
    if (!list)
        return;
    QMutexLocker lock(&m_assemblyMutex);
    // One framer per source, so partial messages from two sources never mix; each framer is made
    // on the first packet from its source.
    std::unique_ptr<KMIDIFramer> &assembler = m_assemblers[source];
    if (!assembler)
        assembler = std::make_unique<KMIDIFramer>(KMIDIFramer::DefaultMaxSysEx, KMIDIFramer::SystemCommon::Drop);
    const MIDIPacket *packet = &list->packet[0];
    // Packets vary in length, so MIDIPacketNext steps to the next one instead of indexing.
    for (uint32_t i = 0; i < list->numPackets; ++i) {
        assembler->feed(packet->data, packet->length, [&](const Byte *bytes, size_t length) {
            const QByteArray message(reinterpret_cast<const char *>(bytes), qsizetype(length));
            {
                QMutexLocker counts(&m_mutex);
                m_traffic.messagesIn += 1;
                m_traffic.bytesIn += quint64(message.size());
            }
            // The callback runs with the framer mutex still held, so messages reach it one at a
            // time in arrival order.
            if (m_incoming)
                m_incoming(source, message);
        });
        packet = MIDIPacketNext(packet);
    }
}
