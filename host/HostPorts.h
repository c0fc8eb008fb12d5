// The host's MIDI, over the platform MIDI layer: the ports other programs
// and devices offer, each with an identity that stays the same run after
// run (derived from the MIDI system and the port's name) and a 32-bit
// handle for this run; the selections the component makes; sending; and
// complete incoming messages.
//
// Threads: every operation may be called from any thread. Incoming messages
// are handed over on the layer's MIDI thread; port-list changes on its
// notice thread. Both callbacks only queue work: set them before open().
#pragma once

#include "interfaces/KResult.h"
#include "platform/midi/KCoreMIDI.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>

class KMIDIFramer;

class HostPorts
{
public:
    struct Port
    {
        uint32_t handle = 0; // the layer's endpoint reference: never 0
        QUuid id;
        QString name;
        bool output = false;
    };
    // A port the component selected, with its role.
    struct Selection
    {
        int plug;       // the component's plug number (-1 the instrument, 0 the remote surface)
        bool output;
        QUuid id;
        QString role;   // the role name the component gave, empty for none
        uint32_t handle; // the port's handle when it was selected
    };
    struct Traffic
    {
        quint64 messagesIn = 0;
        quint64 messagesOut = 0;
        quint64 bytesIn = 0;
        quint64 bytesOut = 0;
        quint64 dropped = 0; // incoming messages lost: the MIDI layer's or the host's queue was full
    };

    typedef std::function<void(uint32_t handle, const QByteArray &message)> IncomingProc;
    typedef std::function<void()> ChangedProc;

    HostPorts();
    ~HostPorts();
    HostPorts(const HostPorts &) = delete;
    HostPorts &operator=(const HostPorts &) = delete;

    void setIncoming(IncomingProc proc) { m_incoming = std::move(proc); }
    void setChanged(ChangedProc proc) { m_changed = std::move(proc); }

    // Makes the layer's client and the host's input and output ports; false
    // and a reason when the layer refuses.
    bool open(QString *error);
    // Disconnects everything and disposes of the client; waits for a
    // callback still running. Idempotent.
    void close();

    // The ports present now (sources are inputs, destinations outputs), in
    // the layer's order.
    QList<Port> ports(bool output) const;
    // The port with this name; a null Port (handle 0) when none has it.
    Port findByName(bool output, const QString &name) const;
    // The identity a port of this name has under the MIDI system in use.
    static QUuid identity(bool output, const QString &name);

    // The component's port selection (MPPortAction): Select and Change
    // connect an input port and remember an output port; Release lets go.
    // Fail for a port that is not there, or when the layer refuses.
    KRESULT select(int32_t action, const QUuid &port, int plug, const QString &role);
    QList<Selection> selections() const;

    // Sends one complete message to the output port with this handle;
    // Fail when it is unknown or the layer refuses.
    KRESULT send(uint32_t handle, const QByteArray &message);

    Traffic traffic() const;
    void countDropped();

private:
    static void readProc(const MIDIPacketList *list, void *refCon, void *connRefCon);
    static void notifyProc(const MIDINotification *message, void *refCon);
    void received(uint32_t source, const MIDIPacketList *list);
    bool findPort(const QUuid &id, Port *port) const;
    bool connectSource(uint32_t source);
    void disconnectSourceIfUnused(uint32_t source);

    MIDIClientRef m_client = 0;
    MIDIPortRef m_in = 0;
    MIDIPortRef m_out = 0;
    IncomingProc m_incoming;
    ChangedProc m_changed;

    mutable QMutex m_mutex;
    QList<Selection> m_selections;
    QHash<uint32_t, int> m_connectedSources; // source handle -> selections using it
    Traffic m_traffic;

    // The MIDI layer's count of dropped input when these ports were made.
    const unsigned long long m_droppedByLayerBefore;

    QMutex m_assemblyMutex;
    std::map<uint32_t, std::unique_ptr<KMIDIFramer>> m_assemblers;
};
