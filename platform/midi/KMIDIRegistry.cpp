/*
 * Keeps the process's MIDI objects and runs the notice thread. The constructor installs the
 * virtual driver and starts noticeLoop. select fixes the back end before the first client exists
 * and falls back to the virtual driver when the wanted one will not open. takePort and
 * takeEndpoint move driver handles and deliveries into Leftovers, whose finish runs after the
 * mutex is released. noticeLoop rescans scanning drivers at intervals and calls each client's
 * notify procedure with the mutex released.
 */
#include "platform/midi/KMIDIRegistry_p.h"

#include <QLoggingCategory>

#include <pthread.h>

#include <chrono>
#include <set>

Q_LOGGING_CATEGORY(lcKMIDI, "kelva.midi", QtInfoMsg)

namespace KMIDIInternal {

MIDIUniqueID uniqueIdFor(KMIDIBackEnd backEnd, bool source, const QString &name)
{
    const QByteArray text = KMIDIBackEndName(backEnd).toUtf8() + (source ? ":in:" : ":out:") + name.toUtf8();
    // FNV-1a over the UTF-8 bytes of the back-end name, ":in:" or ":out:", and the endpoint name,
    // so a source and a destination of one name get different ids.
    uint32_t h = 2166136261u;
    for (const char c : text) {
        h ^= uint8_t(c);
        h *= 16777619u;
    }
    // A hash of 0 becomes 1, because deviceEndpoint takes a uniqueID of 0 to mean "none given".
    return h ? MIDIUniqueID(h) : 1;
}

Registry &Registry::instance()
{
    // A function-local static, so it is made once on first use, and its destructor runs at process
    // exit.
    static Registry registry;
    return registry;
}

Registry::Registry()
{
    // The virtual driver is always made; select falls back to it and never resets it.
    drivers[int(KMIDIBackEnd::Virtual)] = makeVirtualDriver(*this);
    m_noticeThread = std::thread([this] { noticeLoop(); });
}

Registry::~Registry()
{
    {
        // m_stop is set under the mutex so that noticeLoop cannot miss it between its check and
        // its wait.
        std::lock_guard<std::mutex> lock(mutex);
        m_stop = true;
    }
    noticeWake.notify_all();
    // Joined before the mutex is taken again, because the notice thread locks it on each pass.
    if (m_noticeThread.joinable())
        m_noticeThread.join();
    // Whatever a program left open ends with it.
    Leftovers left;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Refs are copied out first, because takePort erases from ports and would invalidate the
        // iterator.
        std::vector<MIDIPortRef> portRefs;
        for (const auto &p : ports)
            portRefs.push_back(p.first);
        for (MIDIPortRef ref : portRefs)
            takePort(ref, left);
        std::vector<MIDIEndpointRef> own;
        for (const auto &e : endpoints)
            if (e.second->owner)
                own.push_back(e.first);
        // Only endpoints with an owner are taken; device endpoints have no driver objects of their
        // own.
        for (MIDIEndpointRef ref : own)
            takeEndpoint(ref, left);
    }
    left.finish();
    for (auto &d : drivers)
        d.reset();
}

MIDIObjectRef Registry::newRef()
{
    // The first ref handed out is 0x101, and 0 is never one.
    return ++m_nextRef;
}

void Registry::ensureChosen()
{
    // ALSA is the back end chosen when a program has not asked for one.
    if (!state.chosen)
        select(KMIDIBackEnd::ALSA);
}

Driver *Registry::makeDriver(KMIDIBackEnd kind)
{
    std::unique_ptr<Driver> &slot = drivers[int(kind)];
    // Made on first use and kept in its slot, so a later select of the same kind reuses it.
    if (!slot)
        slot = makeRtMidiDriver(*this, kind);
    return slot.get();
}

OSStatus Registry::select(KMIDIBackEnd wanted)
{
    // Once a client exists the back end is fixed: asking for the same one again reports its
    // earlier outcome, and asking for another is refused.
    if (!clients.empty()) {
        if (state.chosen && state.wanted == wanted)
            return state.problem.isEmpty() ? noErr : kMIDIServerStartErr;
        return kMIDINotPermitted;
    }
    state.chosen = true;
    state.wanted = wanted;
    // A back end left behind gives its devices and clients back.
    for (int k = int(KMIDIBackEnd::ALSA); k <= int(KMIDIBackEnd::JACK); ++k)
        if (k != int(wanted))
            drivers[k].reset();

    QString problem;
    Driver *d = makeDriver(wanted);
    // On failure the virtual driver takes over, but the call still returns kMIDIServerStartErr so
    // the caller learns of the problem.
    if (d->open(&problem)) {
        state.inUse = wanted;
        state.problem.clear();
        driver = d;
    } else {
        state.inUse = KMIDIBackEnd::Virtual;
        state.problem = problem;
        driver = drivers[int(KMIDIBackEnd::Virtual)].get();
        if (wanted != KMIDIBackEnd::Virtual)
            drivers[int(wanted)].reset();
        // Once per process: a program that asks again is not told again
        // what the user already read.
        if (m_told.insert(problem).second)
            qCWarning(lcKMIDI).noquote() << problem;
    }
    // An initial scan fills the endpoint lists before anyone asks for them.
    if (driver->scans())
        driver->scan();
    // Wakes noticeLoop so that it waits again with or without a timeout, depending on whether the
    // new driver scans.
    noticeWake.notify_all();
    return state.problem.isEmpty() ? noErr : kMIDIServerStartErr;
}

Client *Registry::client(MIDIClientRef ref)
{
    auto it = clients.find(ref);
    return it == clients.end() ? nullptr : it->second.get();
}

Port *Registry::port(MIDIPortRef ref)
{
    auto it = ports.find(ref);
    return it == ports.end() ? nullptr : it->second.get();
}

Endpoint *Registry::endpoint(MIDIEndpointRef ref)
{
    auto it = endpoints.find(ref);
    // Endpoints of another back end stay in the map but are not found, so their refs act as
    // unknown.
    if (it == endpoints.end() || it->second->backEnd != state.inUse)
        return nullptr;
    return it->second.get();
}

std::vector<MIDIEndpointRef> &Registry::orderOf(KMIDIBackEnd backEnd, bool source)
{
    return order[int(backEnd)][source ? 1 : 0];
}

Endpoint &Registry::deviceEndpoint(KMIDIBackEnd backEnd, bool source, const QString &name, MIDIUniqueID uniqueID)
{
    for (MIDIEndpointRef ref : orderOf(backEnd, source)) {
        Endpoint &e = *endpoints.at(ref);
        // Matched by name among device endpoints only, so a device that goes and comes back keeps
        // its ref and unique id.
        if (!e.owner && e.name == name)
            return e;
    }
    auto e = std::make_unique<Endpoint>();
    e->ref = newRef();
    e->backEnd = backEnd;
    e->source = source;
    e->name = name;
    e->uniqueID = uniqueID ? uniqueID : uniqueIdFor(backEnd, source, name);
    // Made offline; the scan that lists it sets online and counts that as a change.
    e->online = false;
    Endpoint &made = *e;
    orderOf(backEnd, source).push_back(made.ref);
    endpoints.emplace(made.ref, std::move(e));
    return made;
}

std::vector<MIDIEndpointRef> Registry::present(bool source)
{
    ensureChosen();
    // Scans at once, so the list is current even between the notice thread's scans.
    if (driver->scans() && driver->scan())
        announce();
    std::vector<MIDIEndpointRef> out;
    for (MIDIEndpointRef ref : orderOf(state.inUse, source))
        if (endpoints.at(ref)->online)
            out.push_back(ref);
    return out;
}

void Registry::announce()
{
    // Several announcements before the notice thread runs make one notice; Activity's begin is
    // matched by the end in noticeLoop.
    if (!noticePending) {
        noticePending = true;
        Activity::instance().begin();
    }
    noticeWake.notify_all();
}

void Registry::setScanInterval(int ms)
{
    // Intervals below 10 ms are raised to 10.
    m_scanIntervalMs = std::max(ms, 10);
    noticeWake.notify_all();
}

void Registry::deliverFrom(MIDIEndpointRef source, const std::vector<QueuedList> &lists)
{
    for (const auto &p : ports) {
        Port &port = *p.second;
        auto c = port.connections.find(source);
        if (!port.input || c == port.connections.end())
            continue;
        for (const QueuedList &list : lists) {
            // Each connected input port gets its own copy, carrying the connRefCon of its
            // connection.
            QueuedList copy = list;
            copy.connRefCon = c->second.connRefCon;
            port.delivery->post(std::move(copy));
        }
    }
}

void Registry::takePort(MIDIPortRef ref, Leftovers &out)
{
    auto it = ports.find(ref);
    if (it == ports.end())
        return;
    Port &port = *it->second;
    // A connection whose device went has a null handle and gives nothing.
    for (auto &c : port.connections)
        if (c.second.handle)
            out.handles.push_back(std::move(c.second.handle));
    for (auto &s : port.senders)
        if (s.second)
            out.handles.push_back(std::move(s.second));
    if (port.delivery)
        out.deliveries.push_back(port.delivery);
    // Erasing the Port does not end its delivery thread; the shared pointer in out keeps it for
    // finish.
    ports.erase(it);
}

void Registry::takeEndpoint(MIDIEndpointRef ref, Leftovers &out)
{
    auto it = endpoints.find(ref);
    if (it == endpoints.end())
        return;
    Endpoint &e = *it->second;
    if (e.handle)
        out.handles.push_back(std::move(e.handle));
    if (e.delivery)
        out.deliveries.push_back(e.delivery);
    // Output ports forget their way to it; input ports keep nothing from it.
    for (auto &p : ports) {
        auto s = p.second->senders.find(ref);
        if (s != p.second->senders.end()) {
            if (s->second)
                out.handles.push_back(std::move(s->second));
            p.second->senders.erase(s);
        }
        auto c = p.second->connections.find(ref);
        if (c != p.second->connections.end()) {
            if (c->second.handle)
                out.handles.push_back(std::move(c->second.handle));
            p.second->connections.erase(c);
        }
    }
    // The endpoint also leaves its back end's order list, so present and scans no longer see it.
    auto &list = orderOf(e.backEnd, e.source);
    list.erase(std::remove(list.begin(), list.end(), ref), list.end());
    endpoints.erase(it);
}

void Registry::Leftovers::finish()
{
    // Driver objects first, so that nothing more is posted to a thread
    // that is about to end.
    handles.clear();
    // Stopped only after the handles are gone, so no driver thread posts to a delivery that has
    // ended.
    for (auto &d : deliveries)
        d->stop();
    deliveries.clear();
}

bool Registry::onDeliveryThreadOf(const std::shared_ptr<Delivery> &delivery) const
{
    // A null delivery is never the calling thread's.
    return delivery && delivery->onOwnThread();
}

void Registry::noticeLoop()
{
    pthread_setname_np(pthread_self(), "kelva-midi-note");
    std::unique_lock<std::mutex> lock(mutex);
    noticeThreadId = std::this_thread::get_id();
    // Starts at now, so a scanning driver is scanned on the first pass.
    auto nextScan = std::chrono::steady_clock::now();
    while (!m_stop) {
        const bool scanning = driver && driver->scans();
        // With a notice pending the loop does not wait; with a scanning driver it wakes at
        // nextScan at the latest.
        if (!noticePending) {
            if (scanning)
                noticeWake.wait_until(lock, nextScan);
            else
                noticeWake.wait(lock);
        }
        if (m_stop)
            break;
        // The driver is checked again because select may have replaced it during the wait.
        if (driver && driver->scans() && std::chrono::steady_clock::now() >= nextScan) {
            if (driver->scan())
                announce();
            nextScan = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_scanIntervalMs);
        }
        if (!noticePending)
            continue;
        // Cleared before the callbacks, so an announcement made while they run starts another
        // round.
        noticePending = false;
        std::vector<MIDIClientRef> targets;
        for (const auto &c : clients)
            if (c.second->notify)
                targets.push_back(c.first);
        for (MIDIClientRef ref : targets) {
            Client *c = client(ref);
            // The mutex is released for each callback, so a client may be disposed of between two
            // of them.
            if (!c)
                continue;   // disposed meanwhile
            const MIDINotifyProc proc = c->notify;
            void *refCon = c->notifyRefCon;
            // notifying names the client being called, and noticeDone wakes any thread waiting for
            // that call to return.
            notifying = ref;
            lock.unlock();
            const MIDINotification message{kMIDIMsgSetupChanged, uint32_t(sizeof(MIDINotification))};
            proc(&message, refCon);
            lock.lock();
            notifying = 0;
            noticeDone.notify_all();
        }
        // Matches the Activity begin that announce made when it set noticePending.
        Activity::instance().end();
    }
}

} // namespace KMIDIInternal
