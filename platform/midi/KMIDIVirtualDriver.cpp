// The in-process back end: endpoints live in the registry alone, sends and
// receives are handed straight to the ports and destinations of this
// process, and device endpoints are whatever the hooks made.
#include "platform/midi/KMIDIFramer.h"
#include "platform/midi/KMIDIRegistry_p.h"
#include "platform/midi/KMIDIVirtual.h"

#include <random>

namespace KMIDIInternal {

namespace {

QueuedList listOf(const MIDIPacketList *list)
{
    QueuedList out;
    forEachPacket(list, [&](const Byte *bytes, size_t length, MIDITimeStamp time) {
        out.packets.push_back({time, QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(length))});
    });
    return out;
}

class VirtualDriver : public Driver
{
public:
    explicit VirtualDriver(Registry &registry)
        : m_registry(registry)
    {
    }

    KMIDIBackEnd kind() const override { return KMIDIBackEnd::Virtual; }
    bool open(QString *) override { return true; }

    OSStatus createClient(Client &) override { return failing(KMIDIVirtual::FailClientCreate); }
    OSStatus createPort(Port &) override { return failing(KMIDIVirtual::FailPortCreate); }
    OSStatus connect(Port &, Endpoint &, Connection &) override { return failing(KMIDIVirtual::FailConnect); }
    OSStatus createEndpoint(Client &, Endpoint &) override { return failing(KMIDIVirtual::FailEndpointCreate); }

    // Outgoing packets take one of two routes. An endpoint with an owner, made in this process,
    // gets the whole list posted to its delivery queue, and a refused post becomes
    // kMIDIMessageSendErr. A device destination instead gets one record per packet, tagged with
    // the sending port's name. With FailSend set, nothing is queued or recorded.
    OSStatus send(Port &port, Endpoint &destination, const MIDIPacketList *list) override
    {
        if (m_registry.failures & KMIDIVirtual::FailSend)
            return kMIDIMessageSendErr;
        QueuedList queued = listOf(list);
        if (destination.owner) {
            if (!destination.delivery->post(std::move(queued)))
                return kMIDIMessageSendErr;
            return noErr;
        }
        for (const QueuedPacket &p : queued.packets) {
            destination.sent.append({port.name, p.bytes});
            // A device destination keeps a bounded record of what reached it.
            if (destination.sent.size() > MaxSentRecords)
                destination.sent.removeFirst();
        }
        return noErr;
    }

    // MIDIReceived on a source of our own goes through the registry to every input port connected
    // to it, as one list, just like injected bytes.
    OSStatus received(Endpoint &source, const MIDIPacketList *list) override
    {
        if (m_registry.failures & KMIDIVirtual::FailSend)
            return kMIDIMessageSendErr;
        m_registry.deliverFrom(source.ref, {listOf(list)});
        return noErr;
    }

    // 1 << 16 is 65536 records. The 65537th append drops the oldest, so the list never grows past
    // 65536.
    static constexpr int MaxSentRecords = 1 << 16;

private:
    // Each flag is checked on its own. With failures = FailConnect | FailSend, createPort returns
    // noErr and connect returns kMIDIServerStartErr.
    OSStatus failing(unsigned bit) const { return (m_registry.failures & bit) ? kMIDIServerStartErr : noErr; }

    Registry &m_registry;
};

// Cuts bytes into packets at random points as an input driver might: inside
// system-exclusive messages and between messages, never inside a channel or
// system common message (drivers hand those over whole). The packets go
// into lists of one to three.
std::vector<QueuedList> splitAtRandom(const QByteArray &bytes, quint32 seed)
{
    // Every packet of one call carries this same time stamp.
    const MIDITimeStamp now = KMIDIGetCurrentHostTime();
    std::vector<QueuedList> lists;
    // Seed 0 hands over all of bytes as a single packet in a single list. Empty bytes still give
    // one empty packet.
    if (seed == 0) {
        lists.push_back({nullptr, {{now, bytes}}});
        return lists;
    }
    // Positions where a cut may fall.
    std::vector<int> cuts;
    const auto *b = reinterpret_cast<const Byte *>(bytes.constData());
    const int n = int(bytes.size());
    bool sysEx = false;
    // The bytes are walked in units that must stay whole. A status byte from 0x80 to 0xF7 outside
    // system-exclusive spans the length KMIDIFramer gives it. Data bytes, real-time bytes and
    // every byte inside system-exclusive are one-byte units, so a cut may fall after any of them.
    for (int i = 0; i < n;) {
        const Byte c = b[i];
        // sysEx is set before the unit is sized, so 0xF0 itself counts as a one-byte unit.
        if (c == 0xF0)
            sysEx = true;
        int unit = 1;
        if (!sysEx && c >= 0x80 && c < 0xF8) {
            unit = int(KMIDIFramer::messageLength(c));
            // A message cut short at the end of bytes keeps only the bytes that are there.
            while (unit > 1 && i + unit > n)
                --unit;
            // A unit also ends at the next status byte. For 90 3C 80 40 00 with a length of 3 for
            // 90, the unit shrinks to 2 at the 80.
            for (int k = 1; k < unit; ++k)
                if (b[i + k] >= 0x80) {
                    unit = k;
                    break;
                }
        }
        // The flag is cleared only after 0xF7 has been taken as its own unit, so the next byte is
        // read as outside system-exclusive.
        if (c == 0xF7)
            sysEx = false;
        i += unit;
        // There is no cut at the very end, so no empty trailing packet comes from a cut.
        if (i < n)
            cuts.push_back(i);
    }
    // The same seed and the same bytes give the same cuts and the same list sizes, because both
    // draw from this one generator in a fixed order.
    std::mt19937 rng(seed);
    std::vector<QueuedPacket> packets;
    int start = 0;
    for (int cut : cuts) {
        // Each possible cut is taken about one time in three.
        if (rng() % 3 == 0) {
            packets.push_back({now, bytes.mid(start, cut - start)});
            start = cut;
        }
    }
    packets.push_back({now, bytes.mid(start)});
    for (size_t i = 0; i < packets.size();) {
        // Each list takes one to three packets, and the last list may be shorter.
        const size_t take = std::min<size_t>(1 + rng() % 3, packets.size() - i);
        QueuedList list;
        list.packets.assign(packets.begin() + long(i), packets.begin() + long(i + take));
        lists.push_back(std::move(list));
        i += take;
    }
    return lists;
}

// Only virtual endpoints without an owner count as device endpoints here, whether they are online
// or not. Callers check online themselves.
Endpoint *virtualDevice(Registry &r, MIDIEndpointRef ref)
{
    auto it = r.endpoints.find(ref);
    if (it == r.endpoints.end() || it->second->backEnd != KMIDIBackEnd::Virtual || it->second->owner)
        return nullptr;
    return it->second.get();
}

MIDIEndpointRef addDevice(bool source, const QString &name, bool named, MIDIUniqueID uniqueID)
{
    Registry &r = Registry::instance();
    std::lock_guard<std::mutex> lock(r.mutex);
    Endpoint *e = nullptr;
    if (named) {
        e = &r.deviceEndpoint(KMIDIBackEnd::Virtual, source, name, uniqueID);
    } else {
        // Endpoints without a name are told apart by reference alone.
        auto made = std::make_unique<Endpoint>();
        made->ref = r.newRef();
        made->backEnd = KMIDIBackEnd::Virtual;
        made->source = source;
        made->named = false;
        made->uniqueID = uniqueID ? uniqueID : uniqueIdFor(KMIDIBackEnd::Virtual, source,
                                                            QStringLiteral("#%1").arg(made->ref));
        e = made.get();
        // Being in the order list is what lets reset erase it later.
        r.orderOf(KMIDIBackEnd::Virtual, source).push_back(made->ref);
        r.endpoints.emplace(made->ref, std::move(made));
    }
    // Set for a new endpoint and for one brought back alike, before the setup-changed notice.
    e->online = true;
    r.announce();
    return e->ref;
}

} // namespace

std::unique_ptr<Driver> makeVirtualDriver(Registry &registry)
{
    return std::make_unique<VirtualDriver>(registry);
}

} // namespace KMIDIInternal

namespace KMIDIVirtual {

using namespace KMIDIInternal;

MIDIEndpointRef addSource(const QString &name, bool named, MIDIUniqueID uniqueID)
{
    return addDevice(true, name, named, uniqueID);
}

MIDIEndpointRef addDestination(const QString &name, bool named, MIDIUniqueID uniqueID)
{
    return addDevice(false, name, named, uniqueID);
}

// The endpoint only goes offline and stays in the registry, so a second call returns
// kMIDIUnknownEndpoint.
OSStatus removeEndpoint(MIDIEndpointRef endpoint)
{
    Registry &r = Registry::instance();
    std::lock_guard<std::mutex> lock(r.mutex);
    Endpoint *e = virtualDevice(r, endpoint);
    if (!e || !e->online)
        return kMIDIUnknownEndpoint;
    e->online = false;
    r.announce();
    return noErr;
}

// Unlike the device-only lookup, this also accepts sources of our own. An offline destination
// reports kMIDIUnknownEndpoint, because the lookup is checked before the kind. Splitting and
// delivery both happen under the registry lock.
OSStatus inject(MIDIEndpointRef source, const QByteArray &bytes, quint32 splitSeed)
{
    Registry &r = Registry::instance();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.endpoints.find(source);
    if (it == r.endpoints.end() || it->second->backEnd != KMIDIBackEnd::Virtual || !it->second->online)
        return kMIDIUnknownEndpoint;
    if (!it->second->source)
        return kMIDIWrongEndpointType;
    r.deliverFrom(source, splitAtRandom(bytes, splitSeed));
    return noErr;
}

// Returns a copy of the record. An offline device destination still returns its record.
QList<Sent> sent(MIDIEndpointRef destination)
{
    Registry &r = Registry::instance();
    std::lock_guard<std::mutex> lock(r.mutex);
    Endpoint *e = virtualDevice(r, destination);
    return e ? e->sent : QList<Sent>();
}

QByteArray sentBytes(MIDIEndpointRef destination)
{
    QByteArray all;
    for (const Sent &s : sent(destination))
        all += s.bytes;
    return all;
}

// Clears the records of every endpoint in the registry, whichever back end it belongs to.
void clearSent()
{
    Registry &r = Registry::instance();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto &e : r.endpoints)
        e.second->sent.clear();
}

void setFailures(unsigned failures)
{
    Registry &r = Registry::instance();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.failures = failures;
}

bool waitIdle(int timeoutMs)
{
    return Activity::instance().waitIdle(timeoutMs);
}

// Only endpoints named in the virtual back end's two order lists are erased, and their sent
// records go with them. The sequencer path stays as it was set.
OSStatus reset()
{
    Registry &r = Registry::instance();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.clients.empty())
        return kMIDINotPermitted;
    for (bool source : {true, false}) {
        auto &order = r.orderOf(KMIDIBackEnd::Virtual, source);
        for (MIDIEndpointRef ref : order)
            r.endpoints.erase(ref);
        order.clear();
    }
    r.failures = 0;
    return noErr;
}

void setSequencerDevicePath(const QString &path)
{
    Registry &r = Registry::instance();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.sequencerPath = path;
}

} // namespace KMIDIVirtual
