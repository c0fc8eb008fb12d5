// The process-wide state of the MIDI layer: the objects handed out as
// references, the endpoint lists of each back end, the notice thread, and
// the back-end drivers behind them.
//
// Locking: one mutex guards everything here. Drivers are called with it
// held; their own threads (ALSA input, JACK process cycle) never take it,
// they only post to a Delivery. Read and notify procedures are called with
// it released, and a thread is never joined while it is held.
#pragma once

#include "platform/midi/KCoreMIDI.h"
#include "platform/midi/KMIDIDelivery_p.h"
#include "platform/midi/KMIDIVirtual.h"

#include <QList>
#include <QString>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace KMIDIInternal {

class Driver;

// What a driver keeps for one of our objects (an RtMidi port, say).
class DriverHandle
{
public:
    virtual ~DriverHandle() = default;
    // A connection's reader value changed (the source was connected again).
    virtual void setConnRefCon(void *) {}
};

struct Client
{
    MIDIClientRef ref = 0;
    QString name;
    MIDINotifyProc notify = nullptr;
    void *notifyRefCon = nullptr;
};

struct Connection
{
    void *connRefCon = nullptr;
    std::unique_ptr<DriverHandle> handle;
};

struct Port
{
    MIDIPortRef ref = 0;
    MIDIClientRef client = 0;
    QString name;
    bool input = false;
    std::shared_ptr<Delivery> delivery;                 // input ports
    std::map<MIDIEndpointRef, Connection> connections;  // input ports, by source
    std::map<MIDIEndpointRef, std::unique_ptr<DriverHandle>> senders; // output ports, by destination
};

struct Endpoint
{
    MIDIEndpointRef ref = 0;
    KMIDIBackEnd backEnd = KMIDIBackEnd::Virtual;
    bool source = false;
    QString name;
    bool named = true;
    MIDIUniqueID uniqueID = 0;
    bool online = true;
    MIDIClientRef owner = 0;                // 0 for a device endpoint
    std::shared_ptr<Delivery> delivery;     // a destination of our own
    std::unique_ptr<DriverHandle> handle;   // a driver's object behind an endpoint of our own
    std::string rawName;                    // a device endpoint's name as its driver lists it
    QList<KMIDIVirtual::Sent> sent;         // a virtual device destination: what reached it
};

// One back end. Every call is made with the registry's mutex held.
class Driver
{
public:
    virtual ~Driver() = default;
    virtual KMIDIBackEnd kind() const = 0;

    // Makes the back end usable; false with a sentence for the user.
    virtual bool open(QString *problem) = 0;
    // Whether it must be asked now and then for endpoints that came or went.
    virtual bool scans() const { return false; }
    // Brings the endpoint lists up to date; true when they changed.
    virtual bool scan() { return false; }

    virtual OSStatus createClient(Client &) { return noErr; }
    virtual OSStatus createPort(Port &) { return noErr; }
    virtual OSStatus connect(Port &port, Endpoint &source, Connection &connection) = 0;
    virtual OSStatus send(Port &port, Endpoint &destination, const MIDIPacketList *list) = 0;
    virtual OSStatus createEndpoint(Client &client, Endpoint &endpoint) = 0;
    virtual OSStatus received(Endpoint &source, const MIDIPacketList *list) = 0;
};

class Registry
{
public:
    // The one registry of the process, made on first use.
    static Registry &instance();

    std::mutex mutex;

    // --- state below: only with mutex held ---
    KMIDIBackEndState state;
    Driver *driver = nullptr;                    // the one in use
    std::unique_ptr<Driver> drivers[3];
    std::map<MIDIClientRef, std::unique_ptr<Client>> clients;
    std::map<MIDIPortRef, std::unique_ptr<Port>> ports;
    std::map<MIDIEndpointRef, std::unique_ptr<Endpoint>> endpoints;
    // Endpoint order per back end and direction (present or gone).
    std::vector<MIDIEndpointRef> order[3][2];
    unsigned failures = 0;                       // virtual back end: KMIDIVirtual::Failure bits
    QString sequencerPath = QStringLiteral("/dev/snd/seq");

    MIDIObjectRef newRef();
    void ensureChosen();                         // the default selection on first use
    OSStatus select(KMIDIBackEnd wanted);
    Driver *makeDriver(KMIDIBackEnd kind);

    Client *client(MIDIClientRef ref);
    Port *port(MIDIPortRef ref);
    // An endpoint of the back end in use, present or gone.
    Endpoint *endpoint(MIDIEndpointRef ref);
    // The device endpoint with this name, made (gone) when new.
    Endpoint &deviceEndpoint(KMIDIBackEnd backEnd, bool source, const QString &name, MIDIUniqueID uniqueID = 0);
    std::vector<MIDIEndpointRef> &orderOf(KMIDIBackEnd backEnd, bool source);
    // Present endpoints of the back end in use, in order.
    std::vector<MIDIEndpointRef> present(bool source);

    // Queue a setup-changed notice for every client.
    void announce();
    void setScanInterval(int ms);

    // Posts a packet list to every input port connected to source.
    void deliverFrom(MIDIEndpointRef source, const std::vector<QueuedList> &lists);

    // Takes a port (or endpoint) out with its threads and driver objects, to
    // be ended after the mutex is released.
    struct Leftovers
    {
        std::vector<std::shared_ptr<Delivery>> deliveries;
        std::vector<std::unique_ptr<DriverHandle>> handles;
        void finish();  // without the mutex: driver objects first, then the threads
    };
    void takePort(MIDIPortRef ref, Leftovers &out);
    void takeEndpoint(MIDIEndpointRef ref, Leftovers &out);

    // Whether the calling thread runs a read procedure of this port or endpoint.
    bool onDeliveryThreadOf(const std::shared_ptr<Delivery> &delivery) const;

    // Notice thread bookkeeping.
    std::condition_variable noticeWake;
    std::condition_variable noticeDone;
    bool noticePending = false;
    MIDIClientRef notifying = 0;
    std::thread::id noticeThreadId;

private:
    Registry();
    ~Registry();
    void noticeLoop();

    MIDIObjectRef m_nextRef = 0x100;
    int m_scanIntervalMs = 1000;
    std::set<QString> m_told;
    bool m_stop = false;
    std::thread m_noticeThread;
};

// A stable id for a back end's endpoint name (FNV-1a of "<back end>:<name>"),
// never 0.
MIDIUniqueID uniqueIdFor(KMIDIBackEnd backEnd, bool source, const QString &name);

std::unique_ptr<Driver> makeVirtualDriver(Registry &registry);
std::unique_ptr<Driver> makeRtMidiDriver(Registry &registry, KMIDIBackEnd kind);
// Whether the ALSA or JACK back end could be opened now, without logging.
bool probeRtMidi(KMIDIBackEnd kind, const QString &sequencerPath, QString *problem);

} // namespace KMIDIInternal
