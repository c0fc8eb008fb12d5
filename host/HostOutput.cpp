/*
 * Turns component events back into complete MIDI messages and sends each through HostPorts to the
 * port its handle names.
 */
#include "host/HostOutput.h"

#include "host/HostPorts.h"

HostOutput::HostOutput(HostPorts &ports)
    : m_ports(ports)
{
}

QByteArray HostOutput::toMessage(const tagMPEVENT &event)
{
    if (event.type == MPEvent::SysEx) {
        if (!event.data.pointer && event.length)
            return QByteArray();
        // Only F0 is prepended and the block goes out as it stands, so a block from
        // HostEventQueue::toEvent, which keeps its F7, comes back whole.
        QByteArray message(1, char(0xF0));
        message.append(reinterpret_cast<const char *>(event.data.pointer), qsizetype(event.length));
        return message;
    }
    static const struct
    {
        uint32_t type;
        int dataBytes;
    } kinds[7] = {{MPEvent::NoteOff, 2},       {MPEvent::NoteOn, 2},        {MPEvent::PolyPressure, 2},
                  {MPEvent::ControlChange, 2}, {MPEvent::ProgramChange, 1}, {MPEvent::ChannelPressure, 1},
                  {MPEvent::PitchBend, 2}};
    for (int k = 0; k < 7; ++k) {
        if (event.type != kinds[k].type)
            continue;
        // The table index gives the status: ProgramChange is k = 4, so channel 2 becomes 0xC2 with
        // one data byte.
        QByteArray message(1, char(0x80 + 16 * k + (event.channel & 0x0F)));
        message.append(reinterpret_cast<const char *>(event.data.bytes), kinds[k].dataBytes);
        return message;
    }
    return QByteArray();
}

KRESULT HostOutput::MPSendEvents(const tagMPEVENT *events, uint32_t count)
{
    if (!events && count)
        return KResult::InvalidArg;
    KRESULT result = KResult::Ok;
    for (uint32_t i = 0; i < count; ++i) {
        const QByteArray message = toMessage(events[i]);
        // A failure does not stop the loop; later events are still sent, and only the first
        // failure is returned.
        const KRESULT r = message.isEmpty() ? KResult::InvalidArg : m_ports.send(events[i].port, message);
        if (KResult::failed(r) && result == KResult::Ok)
            result = r;
    }
    return result;
}
