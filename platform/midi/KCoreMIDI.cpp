/*
 * Implements the Mac-named MIDI calls on one shared Registry. Most calls take the registry's
 * mutex, check the references they are given against its maps of clients, ports and endpoints, and
 * hand the work to the driver of the back end in use. Objects enter the maps only after the driver
 * has accepted them, so a failed creation leaves nothing behind. Disposals collect what they
 * remove into Leftovers under the lock and finish them after releasing it, and creating or
 * removing endpoints ends with announce().
 */
#include "platform/midi/KCoreMIDI.h"

#include "platform/midi/KMIDIRegistry_p.h"

using namespace KMIDIInternal;

namespace {

using Lock = std::unique_lock<std::mutex>;

Registry &reg()
{
    return Registry::instance();
}

} // namespace

// ---------------------------------------------------------------------------
// Back ends

OSStatus KMIDISelectBackEnd(KMIDIBackEnd wanted)
{
    Lock lock(reg().mutex);
    return reg().select(wanted);
}

KMIDIBackEndState KMIDIGetBackEndState()
{
    KMIDIBackEndState state;
    {
        Lock lock(reg().mutex);
        state = reg().state;
    }
    // Read after the lock is released; the count comes from KMIDIGetDroppedInputCount, not from
    // the registry.
    state.droppedInput = KMIDIGetDroppedInputCount();
    return state;
}

bool KMIDIProbeBackEnd(KMIDIBackEnd wanted, QString *problem)
{
    if (problem)
        problem->clear();
    if (wanted == KMIDIBackEnd::Virtual)
        return true;
    QString path;
    {
        Lock lock(reg().mutex);
        // Only the sequencer path is copied under the lock. The probe runs without the lock, so a
        // slow back end does not hold up other calls.
        path = reg().sequencerPath;
    }
    QString why;
    const bool ok = probeRtMidi(wanted, path, &why);
    if (problem)
        *problem = why;
    return ok;
}

QString KMIDIBackEndName(KMIDIBackEnd backEnd)
{
    switch (backEnd) {
    case KMIDIBackEnd::ALSA:
        return QStringLiteral("alsa");
    case KMIDIBackEnd::JACK:
        return QStringLiteral("jack");
    case KMIDIBackEnd::Virtual:
        // Leaving the switch also makes any value outside the three enumerators come back as
        // "virtual".
        break;
    }
    return QStringLiteral("virtual");
}

bool KMIDIBackEndFromName(const QString &name, KMIDIBackEnd *backEnd)
{
    // Matches case-insensitively against the names above, e.g. "JACK" gives KMIDIBackEnd::JACK;
    // backEnd may be null to test a name only.
    for (KMIDIBackEnd b : {KMIDIBackEnd::Virtual, KMIDIBackEnd::ALSA, KMIDIBackEnd::JACK}) {
        if (name.compare(KMIDIBackEndName(b), Qt::CaseInsensitive) == 0) {
            if (backEnd)
                *backEnd = b;
            return true;
        }
    }
    return false;
}

void KMIDISetScanInterval(int milliseconds)
{
    Lock lock(reg().mutex);
    reg().setScanInterval(milliseconds);
}

// ---------------------------------------------------------------------------
// Clients

OSStatus MIDIClientCreate(const QString &name, MIDINotifyProc notifyProc, void *notifyRefCon, MIDIClientRef *outClient)
{
    if (!outClient)
        return kMIDIParamErr;
    *outClient = 0;
    Lock lock(reg().mutex);
    // The first client fixes the back end when none has been selected yet.
    reg().ensureChosen();
    auto c = std::make_unique<Client>();
    c->name = name;
    c->notify = notifyProc;
    c->notifyRefCon = notifyRefCon;
    // A refusing driver returns before a reference is taken, and the unique_ptr frees the client.
    if (const OSStatus s = reg().driver->createClient(*c))
        return s;
    c->ref = reg().newRef();
    *outClient = c->ref;
    reg().clients.emplace(c->ref, std::move(c));
    return noErr;
}

OSStatus MIDIClientDispose(MIDIClientRef ref)
{
    Registry::Leftovers left;
    {
        Lock lock(reg().mutex);
        Registry &r = reg();
        if (!r.client(ref))
            return kMIDIInvalidClient;
        // Both loops only check and collect. Nothing is removed until every port and endpoint has
        // passed the thread check, so kMIDIWrongThread leaves the client whole.
        std::vector<MIDIPortRef> ports;
        for (const auto &p : r.ports) {
            if (p.second->client != ref)
                continue;
            if (r.onDeliveryThreadOf(p.second->delivery))
                return kMIDIWrongThread;
            ports.push_back(p.first);
        }
        std::vector<MIDIEndpointRef> own;
        for (const auto &e : r.endpoints) {
            if (e.second->owner != ref)
                continue;
            if (r.onDeliveryThreadOf(e.second->delivery))
                return kMIDIWrongThread;
            own.push_back(e.first);
        }
        for (MIDIPortRef p : ports)
            r.takePort(p, left);
        for (MIDIEndpointRef e : own)
            r.takeEndpoint(e, left);
        r.clients.erase(ref);
        // Only the loss of endpoints changes the setup that notices report; ports alone do not.
        if (!own.empty())
            r.announce();
        // A notice being handed to this client finishes first, unless this
        // is that notice's own call.
        if (std::this_thread::get_id() != r.noticeThreadId)
            r.noticeDone.wait(lock, [&] { return r.notifying != ref; });
    }
    // Runs outside the lock because a read procedure still finishing may itself call into the
    // layer and need the mutex.
    left.finish();
    return noErr;
}

// ---------------------------------------------------------------------------
// Ports

namespace {

OSStatus createPort(MIDIClientRef client, const QString &name, bool input, MIDIReadProc readProc, void *refCon,
                    MIDIPortRef *outPort)
{
    // Only input ports need a read procedure; an output port takes none.
    if (!outPort || (input && !readProc))
        return kMIDIParamErr;
    *outPort = 0;
    Lock lock(reg().mutex);
    Registry &r = reg();
    if (!r.client(client))
        return kMIDIInvalidClient;
    auto p = std::make_unique<Port>();
    p->client = client;
    p->name = name;
    p->input = input;
    if (const OSStatus s = r.driver->createPort(*p))
        return s;
    p->ref = r.newRef();
    // Only input ports get a Delivery, which onDeliveryThreadOf later checks against.
    if (input)
        p->delivery = Delivery::create(readProc, refCon);
    *outPort = p->ref;
    r.ports.emplace(p->ref, std::move(p));
    return noErr;
}

} // namespace

OSStatus MIDIInputPortCreate(MIDIClientRef client, const QString &portName, MIDIReadProc readProc, void *refCon,
                             MIDIPortRef *outPort)
{
    return createPort(client, portName, true, readProc, refCon, outPort);
}

OSStatus MIDIOutputPortCreate(MIDIClientRef client, const QString &portName, MIDIPortRef *outPort)
{
    return createPort(client, portName, false, nullptr, nullptr, outPort);
}

OSStatus MIDIPortDispose(MIDIPortRef ref)
{
    Registry::Leftovers left;
    {
        Lock lock(reg().mutex);
        Port *p = reg().port(ref);
        if (!p)
            return kMIDIInvalidPort;
        if (reg().onDeliveryThreadOf(p->delivery))
            return kMIDIWrongThread;
        reg().takePort(ref, left);
    }
    left.finish();
    return noErr;
}

OSStatus MIDIPortConnectSource(MIDIPortRef ref, MIDIEndpointRef source, void *connRefCon)
{
    Lock lock(reg().mutex);
    Registry &r = reg();
    Port *p = r.port(ref);
    if (!p || !p->input)
        return kMIDIInvalidPort;
    Endpoint *e = r.endpoint(source);
    if (!e || !e->online)
        return kMIDIUnknownEndpoint;
    if (!e->source)
        return kMIDIWrongEndpointType;
    // Looked up by source reference, so a port holds at most one connection per source.
    auto existing = p->connections.find(source);
    if (existing != p->connections.end()) {
        // The flow goes on; only the value handed to the reader changes.
        existing->second.connRefCon = connRefCon;
        if (existing->second.handle)
            existing->second.handle->setConnRefCon(connRefCon);
        return noErr;
    }
    Connection c;
    c.connRefCon = connRefCon;
    // The Connection is stored only if the driver accepts it.
    if (const OSStatus s = r.driver->connect(*p, *e, c))
        return s;
    p->connections.emplace(source, std::move(c));
    return noErr;
}

OSStatus MIDIPortDisconnectSource(MIDIPortRef ref, MIDIEndpointRef source)
{
    std::unique_ptr<DriverHandle> handle;
    {
        Lock lock(reg().mutex);
        Port *p = reg().port(ref);
        if (!p || !p->input)
            return kMIDIInvalidPort;
        auto c = p->connections.find(source);
        if (c == p->connections.end())
            return kMIDINoConnection;
        // The handle is moved out and the entry erased under the lock, so no other call can reach
        // it while it is destroyed.
        handle = std::move(c->second.handle);
        p->connections.erase(c);
    }
    // The driver's input thread ends outside the lock.
    handle.reset();
    return noErr;
}

// ---------------------------------------------------------------------------
// Endpoints

namespace {

// The index-th online endpoint of a direction in the order of the lists; 0
// past the end.
MIDIEndpointRef presentEndpoint(bool source, ItemCount index)
{
    Lock lock(reg().mutex);
    reg().ensureChosen();
    ItemCount i = 0;
    // Walks the in-use back end's list and counts only online endpoints. For [offline A, B, C],
    // index 1 gives C; offline entries stay listed because their references outlive them.
    for (MIDIEndpointRef ref : reg().orderOf(reg().state.inUse, source))
        if (reg().endpoints.at(ref)->online && i++ == index)
            return ref;
    return 0;
}

} // namespace

ItemCount MIDIGetNumberOfSources()
{
    Lock lock(reg().mutex);
    return ItemCount(reg().present(true).size());
}

MIDIEndpointRef MIDIGetSource(ItemCount index)
{
    return presentEndpoint(true, index);
}

ItemCount MIDIGetNumberOfDestinations()
{
    Lock lock(reg().mutex);
    return ItemCount(reg().present(false).size());
}

MIDIEndpointRef MIDIGetDestination(ItemCount index)
{
    return presentEndpoint(false, index);
}

OSStatus MIDIObjectGetStringProperty(MIDIObjectRef object, MIDIProperty property, QString *out)
{
    if (!out)
        return kMIDIParamErr;
    Lock lock(reg().mutex);
    Registry &r = reg();
    // Endpoints are tried first, then ports, then clients. A reference found in none of them gives
    // kMIDIUnknownEndpoint even when a port or client was meant.
    if (Endpoint *e = r.endpoint(object)) {
        // An endpoint answers Name only when named is set, while ports and clients always answer
        // with theirs, possibly empty.
        if (property != MIDIProperty::Name || !e->named)
            return kMIDIUnknownProperty;
        *out = e->name;
        return noErr;
    }
    if (Port *p = r.port(object)) {
        if (property != MIDIProperty::Name)
            return kMIDIUnknownProperty;
        *out = p->name;
        return noErr;
    }
    if (Client *c = r.client(object)) {
        if (property != MIDIProperty::Name)
            return kMIDIUnknownProperty;
        *out = c->name;
        return noErr;
    }
    return kMIDIUnknownEndpoint;
}

OSStatus MIDIObjectGetIntegerProperty(MIDIObjectRef object, MIDIProperty property, int32_t *out)
{
    if (!out)
        return kMIDIParamErr;
    Lock lock(reg().mutex);
    Endpoint *e = reg().endpoint(object);
    if (!e)
        return kMIDIUnknownEndpoint;
    switch (property) {
    case MIDIProperty::UniqueID:
        *out = e->uniqueID;
        return noErr;
    case MIDIProperty::Offline:
        *out = e->online ? 0 : 1;
        return noErr;
    case MIDIProperty::Name:
        break;
    }
    return kMIDIUnknownProperty;
}

OSStatus MIDIObjectFindByUniqueID(MIDIUniqueID id, MIDIEndpointRef *outEndpoint)
{
    if (!outEndpoint)
        return kMIDIParamErr;
    *outEndpoint = 0;
    Lock lock(reg().mutex);
    reg().ensureChosen();
    // A present endpoint wins over a gone one with the same id.
    for (bool wantOnline : {true, false}) {
        // Within each pass, sources are searched before destinations, each in list order, and the
        // first match in that order is returned.
        for (bool source : {true, false}) {
            // Only the back end in use is searched, so endpoints listed under another back end are
            // not found.
            for (MIDIEndpointRef ref : reg().orderOf(reg().state.inUse, source)) {
                const Endpoint &e = *reg().endpoints.at(ref);
                if (e.uniqueID == id && e.online == wantOnline) {
                    *outEndpoint = ref;
                    return noErr;
                }
            }
        }
    }
    return kMIDIUnknownEndpoint;
}

OSStatus MIDISend(MIDIPortRef ref, MIDIEndpointRef destination, const MIDIPacketList *list)
{
    if (!list)
        return kMIDIParamErr;
    Lock lock(reg().mutex);
    Registry &r = reg();
    Port *p = r.port(ref);
    if (!p || p->input)
        return kMIDIInvalidPort;
    Endpoint *e = r.endpoint(destination);
    // A destination listed earlier but gone since is refused here, before the driver is called.
    if (!e || !e->online)
        return kMIDIUnknownEndpoint;
    if (e->source)
        return kMIDIWrongEndpointType;
    return r.driver->send(*p, *e, list);
}

namespace {

OSStatus createEndpoint(MIDIClientRef client, const QString &name, bool source, MIDIReadProc readProc, void *refCon,
                        MIDIEndpointRef *out)
{
    // Only destinations need a read procedure; a source's data comes from MIDIReceived.
    if (!out || (!source && !readProc))
        return kMIDIParamErr;
    *out = 0;
    Lock lock(reg().mutex);
    Registry &r = reg();
    Client *c = r.client(client);
    if (!c)
        return kMIDIInvalidClient;
    auto e = std::make_unique<Endpoint>();
    // The reference is drawn before the driver is asked, so a refused endpoint still uses one up.
    e->ref = r.newRef();
    e->backEnd = r.state.inUse;
    e->source = source;
    e->name = name;
    // The id depends on the back end, the direction and "<client name>:<endpoint name>", so the
    // same names give the same id on each run.
    e->uniqueID = uniqueIdFor(e->backEnd, source, c->name + QLatin1Char(':') + name);
    e->owner = client;
    if (!source)
        e->delivery = Delivery::create(readProc, refCon);
    if (const OSStatus s = r.driver->createEndpoint(*c, *e)) {
        std::shared_ptr<Delivery> d = e->delivery;
        // The lock is released before the delivery made above is stopped. On return the unique_ptr
        // frees the endpoint, which never entered the maps.
        lock.unlock();
        if (d)
            d->stop();
        return s;
    }
    *out = e->ref;
    // Appended to its back end's order list, so a new endpoint comes last in MIDIGetSource and
    // MIDIGetDestination.
    r.orderOf(e->backEnd, source).push_back(e->ref);
    r.endpoints.emplace(e->ref, std::move(e));
    r.announce();
    return noErr;
}

} // namespace

OSStatus MIDISourceCreate(MIDIClientRef client, const QString &name, MIDIEndpointRef *outSource)
{
    return createEndpoint(client, name, true, nullptr, nullptr, outSource);
}

OSStatus MIDIDestinationCreate(MIDIClientRef client, const QString &name, MIDIReadProc readProc, void *refCon,
                               MIDIEndpointRef *outDestination)
{
    return createEndpoint(client, name, false, readProc, refCon, outDestination);
}

OSStatus MIDIReceived(MIDIEndpointRef source, const MIDIPacketList *list)
{
    if (!list)
        return kMIDIParamErr;
    Lock lock(reg().mutex);
    Endpoint *e = reg().endpoint(source);
    if (!e)
        return kMIDIUnknownEndpoint;
    if (!e->source)
        return kMIDIWrongEndpointType;
    // A zero owner marks an endpoint that no client here created; only such owned sources may send
    // through this call.
    if (!e->owner)
        return kMIDINotPermitted;
    return reg().driver->received(*e, list);
}

OSStatus MIDIEndpointDispose(MIDIEndpointRef ref)
{
    Registry::Leftovers left;
    {
        Lock lock(reg().mutex);
        Registry &r = reg();
        auto it = r.endpoints.find(ref);
        if (it == r.endpoints.end())
            return kMIDIUnknownEndpoint;
        if (!it->second->owner)
            return kMIDINotPermitted;
        if (r.onDeliveryThreadOf(it->second->delivery))
            return kMIDIWrongThread;
        r.takeEndpoint(ref, left);
        // Removing an endpoint always announces a setup change, whereas a client disposal without
        // endpoints does not.
        r.announce();
    }
    left.finish();
    return noErr;
}
