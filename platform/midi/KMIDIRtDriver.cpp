// The ALSA and JACK back ends, through RtMidi. RtMidi knows one port per
// object and no notices, so every connection and every endpoint of our own
// is an RtMidi object of its own, and the endpoint lists are looked at again
// now and then. The ports RtMidi opens for our connections show up in the
// lists like anybody's; they are left out by their client and port names.
#include "platform/midi/KMIDIFramer.h"
#include "platform/midi/KMIDIRegistry_p.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

Q_DECLARE_LOGGING_CATEGORY(lcKMIDI)

namespace KMIDIInternal {

namespace {

const char *const kOnlyVirtual = " Only the editor's own virtual MIDI ports are offered.";

RtMidi::Api apiOf(KMIDIBackEnd kind)
{
    return kind == KMIDIBackEnd::JACK ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
}

QString backEndTitle(KMIDIBackEnd kind)
{
    return kind == KMIDIBackEnd::JACK ? QStringLiteral("JACK MIDI") : QStringLiteral("ALSA sequencer");
}

// RtMidi reports errors through a callback once one is set (and throws or
// writes to the terminal otherwise). Each RtMidi object has its own sink;
// the caller looks at it after each call.
class ErrorSink
{
public:
    static void callback(RtMidiError::Type type, const std::string &text, void *user)
    {
        auto *sink = static_cast<ErrorSink *>(user);
        if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) {
            qCDebug(lcKMIDI) << text.c_str();
            return;
        }
        std::lock_guard<std::mutex> lock(sink->m_mutex);
        sink->m_failed = true;
        sink->m_text = text;
    }

    // Whether an error came since the last call; its text in *text.
    bool take(QString *text = nullptr)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const bool failed = m_failed;
        if (failed && text)
            *text = QString::fromStdString(m_text);
        m_failed = false;
        return failed;
    }

private:
    std::mutex m_mutex;
    bool m_failed = false;
    std::string m_text;
};

template <class T>
std::unique_ptr<T> makeRtMidi(KMIDIBackEnd kind, const QString &clientName, ErrorSink &sink, QString *why)
{
    try {
        auto made = std::make_unique<T>(apiOf(kind), clientName.toStdString());
        made->setErrorCallback(&ErrorSink::callback, &sink);
        return made;
    } catch (const RtMidiError &e) {
        if (why)
            *why = QString::fromStdString(e.getMessage());
        return nullptr;
    }
}

void jackQuiet(const char *text)
{
    qCDebug(lcKMIDI) << "jack:" << text;
}

// The client:port names of the ports RtMidi opened for our connections,
// which the lists leave out. Shared with the connections, which end
// outside the registry's lock.
class HiddenPorts
{
public:
    void add(const QString &client, const QString &port)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_names.insert({client, port});
    }
    void remove(const QString &client, const QString &port)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_names.find({client, port});
        if (it != m_names.end())
            m_names.erase(it);
    }
    bool contains(const QString &client, const QString &port) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_names.count({client, port}) > 0;
    }

private:
    mutable std::mutex m_mutex;
    std::multiset<std::pair<QString, QString>> m_names;
};

// JACK takes a new connection into the graph it runs only at the start of a
// later process cycle, and an RtMidi output hands what it is given to the
// next run of its process callback. When that run belongs to a cycle that
// began before the connection was taken in (a busy machine delays a
// client's callback well into its cycle), the message goes out where
// nothing is connected and is lost: the first message to a destination
// vanished now and then. So a new output sends only once the running graph
// has its connection. A client of our own, never activated and without
// ports, looks at that graph.
class JackGraph
{
public:
    // At most this long for JACK to run a new connection: normally the next
    // cycle, a few milliseconds; a busy machine may hold a cycle back for a
    // good part of a second.
    static constexpr int ConnectionWaitMs = 2000;

    JackGraph() = default;
    ~JackGraph()
    {
        if (m_client)
            jack_client_close(m_client);
    }
    JackGraph(const JackGraph &) = delete;
    JackGraph &operator=(const JackGraph &) = delete;

    bool open()
    {
        if (!m_client)
            m_client = jack_client_open("MIDI list", JackNoStartServer, nullptr);
        return m_client != nullptr;
    }

    // The ports the named port is connected to in the graph JACK runs now.
    // False for a port that is not there (or without a client to ask).
    bool connections(const std::string &port, std::set<std::string> *names) const
    {
        names->clear();
        jack_port_t *p = m_client ? jack_port_by_name(m_client, port.c_str()) : nullptr;
        if (!p)
            return false;
        if (const char **list = jack_port_get_all_connections(m_client, p)) {
            for (const char **name = list; *name; ++name)
                names->insert(*name);
            jack_free(list);
        }
        return true;
    }

    // Waits until the running graph connects the named port to a port that
    // before does not hold: the one just connected to it. False when the
    // port went or ConnectionWaitMs passed first.
    bool awaitNewConnection(const std::string &port, const std::set<std::string> &before) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ConnectionWaitMs);
        std::set<std::string> now;
        for (;;) {
            if (!connections(port, &now))
                return false;
            for (const std::string &name : now)
                if (!before.count(name))
                    return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
    jack_client_t *m_client = nullptr;
};

struct InputTap
{
    std::shared_ptr<Delivery> delivery;
    std::shared_ptr<InputRing> ring; // written only by onInput
    std::atomic<void *> connRefCon{nullptr};
};

// RtMidi's input thread; under JACK the real-time process cycle itself. The
// bytes go into the tap's ring and the delivery thread does the rest: no
// allocation, lock or wait here.
void onInput(double, std::vector<unsigned char> *message, void *user)
{
    if (!message || message->empty())
        return;
    auto *tap = static_cast<InputTap *>(user);
    tap->delivery->deliver(*tap->ring, KMIDIGetCurrentHostTime(), tap->connRefCon.load(std::memory_order_acquire),
                           message->data(), message->size());
}

// The port an RtMidi input or output opens: a port of our own (index < 0)
// or the index-th port of the layer, which the lists leave out while it is
// open.
class RtPortHandle : public DriverHandle
{
public:
    ~RtPortHandle() override
    {
        if (m_hidden)
            m_hidden->remove(m_client, m_port);
    }

protected:
    void openPort(RtMidi &midi, const QString &client, const QString &port, int index,
                  std::shared_ptr<HiddenPorts> hidden)
    {
        if (index < 0) {
            midi.openVirtualPort(port.toStdString());
        } else {
            m_client = client;
            m_port = port;
            m_hidden = std::move(hidden);
            m_hidden->add(client, port);
            midi.openPort(unsigned(index), port.toStdString());
        }
    }

private:
    QString m_client;
    QString m_port;
    std::shared_ptr<HiddenPorts> m_hidden;
};

// An RtMidi input feeding a delivery thread: a connection of an input port
// or a destination of our own.
class RtInput : public RtPortHandle
{
public:
    // Ends RtMidi's input thread before the tap it writes to; what its ring
    // still holds is delivered.
    ~RtInput() override
    {
        m_in.reset();
        if (m_tap.delivery)
            m_tap.delivery->detachRing(m_tap.ring);
    }
    void setConnRefCon(void *connRefCon) override { m_tap.connRefCon.store(connRefCon); }

    static std::unique_ptr<RtInput> open(KMIDIBackEnd kind, const QString &client, const QString &port,
                                         std::shared_ptr<Delivery> delivery, void *connRefCon, int index,
                                         std::shared_ptr<HiddenPorts> hidden, QString *why)
    {
        std::unique_ptr<RtInput> in(new RtInput);
        in->m_tap.delivery = std::move(delivery);
        in->m_tap.ring = in->m_tap.delivery->attachRing();
        in->m_tap.connRefCon.store(connRefCon);
        in->m_in = makeRtMidi<RtMidiIn>(kind, client, in->m_sink, why);
        if (!in->m_in)
            return nullptr;
        in->m_in->ignoreTypes(false, false, false);
        in->m_in->setCallback(&onInput, &in->m_tap);
        in->openPort(*in->m_in, client, port, index, std::move(hidden));
        if (in->m_sink.take(why))
            return nullptr;
        return in;
    }

private:
    RtInput() = default;
    ErrorSink m_sink;
    InputTap m_tap;
    std::unique_ptr<RtMidiIn> m_in;
};

// An RtMidi output: what an output port sends to one destination, or a
// source of our own.
class RtOutput : public RtPortHandle
{
public:
    ~RtOutput() override { m_out.reset(); }

    static std::unique_ptr<RtOutput> open(KMIDIBackEnd kind, const QString &client, const QString &port, int index,
                                          std::shared_ptr<HiddenPorts> hidden, QString *why)
    {
        std::unique_ptr<RtOutput> out(new RtOutput);
        out->m_out = makeRtMidi<RtMidiOut>(kind, client, out->m_sink, why);
        if (!out->m_out)
            return nullptr;
        out->openPort(*out->m_out, client, port, index, std::move(hidden));
        if (out->m_sink.take(why))
            return nullptr;
        return out;
    }

    OSStatus send(const MIDIPacketList *list)
    {
        bool failed = false;
        forEachPacket(list, [&](const Byte *bytes, size_t length, MIDITimeStamp) {
            m_framer.feed(bytes, length, [&](const Byte *message, size_t n) {
                if (failed)
                    return;
                m_out->sendMessage(message, n);
                QString why;
                if (m_sink.take(&why)) {
                    qCDebug(lcKMIDI) << "send refused:" << why;
                    failed = true;
                }
            });
        });
        return failed ? kMIDIMessageSendErr : noErr;
    }

private:
    RtOutput() = default;
    ErrorSink m_sink;
    std::unique_ptr<RtMidiOut> m_out;
    // The longest dump the editor hands to a port in one message.
    static constexpr size_t MaxSysEx = 1u << 20;
    KMIDIFramer m_framer{MaxSysEx, KMIDIFramer::SystemCommon::Pass};
};

class RtDriver : public Driver
{
public:
    RtDriver(Registry &registry, KMIDIBackEnd kind)
        : m_registry(registry), m_kind(kind), m_hidden(std::make_shared<HiddenPorts>())
    {
    }

    KMIDIBackEnd kind() const override { return m_kind; }
    bool scans() const override { return m_listIn && m_listOut; }

    bool open(QString *problem) override
    {
        if (m_listIn && m_listOut)
            return true;
        if (!probeRtMidi(m_kind, m_registry.sequencerPath, problem))
            return false;
        QString why;
        m_listIn = makeRtMidi<RtMidiIn>(m_kind, QStringLiteral("MIDI list"), m_listSink, &why);
        if (m_listIn)
            m_listOut = makeRtMidi<RtMidiOut>(m_kind, QStringLiteral("MIDI list"), m_listSink, &why);
        if (!m_listIn || !m_listOut || m_listSink.take(&why)) {
            m_listIn.reset();
            m_listOut.reset();
            *problem = QStringLiteral("MIDI: the %1 could not be started (%2).").arg(backEndTitle(m_kind), why)
                       + QLatin1String(kOnlyVirtual);
            return false;
        }
        if (m_kind == KMIDIBackEnd::JACK) {
            // Without it new outputs send at once, as RtMidi alone would.
            auto graph = std::make_unique<JackGraph>();
            if (graph->open())
                m_graph = std::move(graph);
            else
                qCDebug(lcKMIDI) << "JACK refused the client that looks at its graph";
        }
        return true;
    }

    bool scan() override
    {
        bool changed = false;
        for (bool source : {true, false})
            changed |= scanDirection(source);
        redoConnections();
        return changed;
    }

    OSStatus connect(Port &port, Endpoint &source, Connection &connection) override
    {
        const int index = indexOf(source);
        if (index < 0)
            return kMIDIUnknownEndpoint;
        QString why;
        connection.handle = RtInput::open(m_kind, clientName(port.client), port.name, port.delivery,
                                          connection.connRefCon, index, m_hidden, &why);
        if (!connection.handle) {
            qCDebug(lcKMIDI) << "connect refused:" << why;
            return kMIDIServerStartErr;
        }
        return noErr;
    }

    OSStatus send(Port &port, Endpoint &destination, const MIDIPacketList *list) override
    {
        auto &sender = port.senders[destination.ref];
        if (!sender) {
            const int index = indexOf(destination);
            if (index < 0) {
                port.senders.erase(destination.ref);
                return kMIDIUnknownEndpoint;
            }
            std::set<std::string> before;
            if (m_graph)
                m_graph->connections(destination.rawName, &before);
            QString why;
            sender = RtOutput::open(m_kind, clientName(port.client), port.name, index, m_hidden, &why);
            if (!sender) {
                port.senders.erase(destination.ref);
                qCDebug(lcKMIDI) << "output refused:" << why;
                return kMIDIMessageSendErr;
            }
            if (m_graph && !m_graph->awaitNewConnection(destination.rawName, before))
                qCDebug(lcKMIDI) << "JACK did not run the connection to" << destination.rawName.c_str() << "within"
                                 << JackGraph::ConnectionWaitMs << "ms; sending all the same";
        }
        return static_cast<RtOutput *>(sender.get())->send(list);
    }

    OSStatus createEndpoint(Client &client, Endpoint &endpoint) override
    {
        QString why;
        if (endpoint.source)
            endpoint.handle = RtOutput::open(m_kind, client.name, endpoint.name, -1, m_hidden, &why);
        else
            endpoint.handle = RtInput::open(m_kind, client.name, endpoint.name, endpoint.delivery, nullptr, -1,
                                            m_hidden, &why);
        if (!endpoint.handle) {
            qCDebug(lcKMIDI) << "endpoint refused:" << why;
            return kMIDIServerStartErr;
        }
        return noErr;
    }

    OSStatus received(Endpoint &source, const MIDIPacketList *list) override
    {
        return static_cast<RtOutput *>(source.handle.get())->send(list);
    }

private:
    QString clientName(MIDIClientRef ref)
    {
        Client *c = m_registry.client(ref);
        return c ? c->name : QString();
    }

    std::vector<std::string> list(bool source)
    {
        std::vector<std::string> names;
        RtMidi *lister = source ? static_cast<RtMidi *>(m_listIn.get()) : static_cast<RtMidi *>(m_listOut.get());
        if (!lister)
            return names;
        const unsigned count = lister->getPortCount();
        for (unsigned i = 0; i < count; ++i)
            names.push_back(lister->getPortName(i));
        m_listSink.take();
        return names;
    }

    // ALSA names end in the client and port numbers, which change when a
    // device is plugged in elsewhere; the name without them is the one kept.
    QString displayName(const std::string &raw) const
    {
        QString name = QString::fromStdString(raw);
        if (m_kind == KMIDIBackEnd::ALSA) {
            static const QRegularExpression address(QStringLiteral("\\s+\\d+:\\d+$"));
            name.remove(address);
        }
        return name;
    }

    // Whether a listed client name is the one we gave (JACK adds "-01" and
    // so on to a name that is taken).
    bool sameClient(const QString &listed, const QString &ours) const
    {
        if (listed == ours)
            return true;
        if (m_kind != KMIDIBackEnd::JACK || !listed.startsWith(ours + QLatin1Char('-')))
            return false;
        bool number = false;
        listed.mid(ours.size() + 1).toInt(&number);
        return number;
    }

    bool hiddenOrOwn(const QString &display, bool source, Endpoint **own)
    {
        *own = nullptr;
        const int colon = display.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return false;
        const QString client = display.left(colon);
        const QString port = display.mid(colon + 1);
        for (const auto &c : m_registry.clients) {
            if (!sameClient(client, c.second->name))
                continue;
            if (m_hidden->contains(c.second->name, port))
                return true;
            for (const auto &e : m_registry.endpoints) {
                Endpoint &ep = *e.second;
                if (ep.owner == c.first && ep.backEnd == m_kind && ep.source == source && ep.name == port) {
                    *own = &ep;
                    return false;
                }
            }
        }
        return false;
    }

    bool scanDirection(bool source)
    {
        const std::vector<std::string> raw = list(source);
        std::vector<MIDIEndpointRef> listed;
        std::set<MIDIEndpointRef> seen;
        std::map<QString, int> repeats;
        bool changed = false;
        for (const std::string &r : raw) {
            const QString display = displayName(r);
            Endpoint *own = nullptr;
            if (hiddenOrOwn(display, source, &own))
                continue;
            Endpoint *e = own;
            if (!e) {
                // Two devices of one name are told apart by their place.
                const int n = ++repeats[display];
                const QString key = n == 1 ? display : QStringLiteral("%1 (%2)").arg(display).arg(n);
                e = &m_registry.deviceEndpoint(m_kind, source, key);
                if (!e->online) {
                    e->online = true;
                    changed = true;
                    reconnect(*e);
                }
            }
            e->rawName = r;
            if (seen.insert(e->ref).second)
                listed.push_back(e->ref);
        }
        std::vector<MIDIEndpointRef> &order = m_registry.orderOf(m_kind, source);
        std::vector<MIDIEndpointRef> full = listed;
        for (MIDIEndpointRef ref : order) {
            if (seen.count(ref))
                continue;
            Endpoint &e = *m_registry.endpoints.at(ref);
            if (!e.owner && e.online) {
                e.online = false;
                changed = true;
                lost(e);
            }
            full.push_back(ref);
        }
        if (full != order) {
            order = full;
            changed = true;
        }
        return changed;
    }

    // A device went: the way to it is gone on its side, so ours goes too.
    void lost(Endpoint &e)
    {
        for (auto &p : m_registry.ports) {
            p.second->senders.erase(e.ref);
            auto c = p.second->connections.find(e.ref);
            if (c != p.second->connections.end())
                c->second.handle.reset();
        }
    }

    // A device came back: connections that waited for it carry again.
    void reconnect(Endpoint &e)
    {
        for (auto &p : m_registry.ports) {
            auto c = p.second->connections.find(e.ref);
            if (c == p.second->connections.end() || c->second.handle)
                continue;
            m_connectLater.push_back({p.first, e.ref});
        }
    }

    // Connections to redo once the scan has the names they need.
    void redoConnections()
    {
        auto pending = std::move(m_connectLater);
        m_connectLater.clear();
        for (const auto &pc : pending) {
            Port *p = m_registry.port(pc.first);
            auto it = m_registry.endpoints.find(pc.second);
            if (!p || it == m_registry.endpoints.end())
                continue;
            auto c = p->connections.find(pc.second);
            if (c != p->connections.end() && !c->second.handle)
                connect(*p, *it->second, c->second);
        }
    }

    // The current RtMidi index of an endpoint, by the name it was last listed under.
    int indexOf(Endpoint &e)
    {
        if (e.rawName.empty())
            scan();
        const std::vector<std::string> raw = list(e.source);
        for (size_t i = 0; i < raw.size(); ++i)
            if (raw[i] == e.rawName)
                return int(i);
        return -1;
    }

    Registry &m_registry;
    const KMIDIBackEnd m_kind;
    std::shared_ptr<HiddenPorts> m_hidden;
    ErrorSink m_listSink;
    std::unique_ptr<RtMidiIn> m_listIn;
    std::unique_ptr<RtMidiOut> m_listOut;
    std::unique_ptr<JackGraph> m_graph; // JACK only
    std::vector<std::pair<MIDIPortRef, MIDIEndpointRef>> m_connectLater;
};

} // namespace

std::unique_ptr<Driver> makeRtMidiDriver(Registry &registry, KMIDIBackEnd kind)
{
    return std::make_unique<RtDriver>(registry, kind);
}

bool probeRtMidi(KMIDIBackEnd kind, const QString &sequencerPath, QString *problem)
{
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    if (std::find(apis.begin(), apis.end(), apiOf(kind)) == apis.end()) {
        *problem = QStringLiteral("MIDI: the MIDI library on this computer was built without the %1.")
                       .arg(backEndTitle(kind))
                   + QLatin1String(kOnlyVirtual);
        return false;
    }
    if (kind == KMIDIBackEnd::ALSA) {
        const QByteArray path = sequencerPath.toLocal8Bit();
        const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        const int error = errno;
        if (error == ENOENT || error == ENODEV || error == ENXIO)
            *problem = QStringLiteral("MIDI: this computer has no ALSA sequencer (%1 is missing; containers "
                                      "usually have none), so no MIDI device or other MIDI program can be "
                                      "reached.")
                           .arg(sequencerPath);
        else if (error == EACCES || error == EPERM)
            *problem = QStringLiteral("MIDI: this user may not open the ALSA sequencer (%1: %2), so no MIDI "
                                      "device or other MIDI program can be reached. Adding the user to the "
                                      "group \"audio\" usually helps.")
                           .arg(sequencerPath, QString::fromLocal8Bit(std::strerror(error)));
        else
            *problem = QStringLiteral("MIDI: the ALSA sequencer cannot be opened (%1: %2), so no MIDI device or "
                                      "other MIDI program can be reached.")
                           .arg(sequencerPath, QString::fromLocal8Bit(std::strerror(error)));
        *problem += QLatin1String(kOnlyVirtual);
        return false;
    }

    // JACK writes its complaints to the terminal; ours say it once, in words
    // a user can act on, so its own go to the debug log.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        jack_set_error_function(&jackQuiet);
        jack_set_info_function(&jackQuiet);
    });
    jack_status_t status = jack_status_t(0);
    for (int attempt = 0; attempt < 5; ++attempt) {
        status = jack_status_t(0);
        if (jack_client_t *probe = jack_client_open("kelva-probe", JackNoStartServer, &status)) {
            jack_client_close(probe);
            return true;
        }
        qCDebug(lcKMIDI) << "JACK refused a client, status" << Qt::hex << int(status);
        // No server at all: asking again changes nothing.
        if ((status & JackServerFailed) || attempt == 4)
            break;
        // A server that is there may refuse a client while it is busy
        // with another's arrival or departure; it is asked again shortly.
        std::this_thread::sleep_for(std::chrono::milliseconds(50 << attempt));
    }
    const QByteArray server = qgetenv("JACK_DEFAULT_SERVER");
    const QString serverName = server.isEmpty() ? QStringLiteral("default") : QString::fromLocal8Bit(server);
    if (status & JackServerFailed)
        *problem = QStringLiteral("MIDI: no JACK server is running (server \"%1\"), so JACK MIDI ports cannot "
                                  "be reached. Start the JACK server, then start this program again; until then only the "
                                  "editor's own virtual MIDI ports are offered.")
                       .arg(serverName);
    else
        *problem = QStringLiteral("MIDI: the JACK server (\"%1\") refuses the editor as a client (status 0x%2), "
                                  "so JACK MIDI ports cannot be reached. Restarting the JACK server usually "
                                  "helps; until then only the editor's own virtual MIDI ports are offered.")
                       .arg(serverName)
                       .arg(int(status), 0, 16);
    return false;
}

} // namespace KMIDIInternal
