// A host for the component tests: a client with port enumerator, port
// selector, connection point and client info; an output that records every
// event; an event queue; and a service that records what the component
// hands it. Every fake counts its references so that a test can see the
// component give back what it took. The fakes are owned by the test.
#pragma once

#include "../memapi/FakeMemAPI.h"
#include "genericeditor/CompIMPInitialise_KELVA.h"
#include "interfaces/HostProtocol.h"
#include "interfaces/IMemAPI.h"
#include "support/EventWait.h"
#include "interfaces/GuidConversion.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QThread>
#include <QUuid>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace FakeHost {

// Reference counting without deletion: the test owns the object and checks
// that the count comes back. It serves no further interface unless the fake
// answers QueryInterface itself.
template <class I>
class Counted : public I
{
public:
    // Every query fails the same way and leaves *out null; out is written without a check, so a
    // caller must pass a valid pointer.
    KRESULT QueryInterface(K_GUID, void **out) override
    {
        *out = nullptr;
        return KResult::NoInterface;
    }
    // Counts up and returns the new count, like a real AddRef.
    uint32_t AddRef() override { return uint32_t(++m_refs); }
    // Only counts down: the object is never deleted, and the count may reach zero or below. A test
    // compares refs() with its starting value to see that the component released everything it
    // took.
    uint32_t Release() override { return uint32_t(--m_refs); }
    int refs() const { return m_refs.load(); }

private:
    // Starts at 1 for the reference the owning test holds.
    std::atomic<int> m_refs{1};
};

inline QByteArray hex(const QByteArray &bytes)
{
    // Upper-case hex pairs separated by single spaces; for example, the bytes 0xf0 0x7e give "F0
    // 7E".
    return bytes.toHex(' ').toUpper();
}

// What the host output received, one entry per event, the data copied.
struct SentEvent
{
    tagMPEVENT event;
    QByteArray sysEx; // the data behind the pointer of a system-exclusive event
};

class Output : public Counted<IMPAsyncOutput>
{
public:
    // Records every event under the mutex, even when m_result reports a failure, so a test can
    // make sending fail and still see what was offered. For a system-exclusive event, length bytes
    // are copied from the pointer, so the record stays readable after the call returns.
    KRESULT MPSendEvents(const tagMPEVENT *events, uint32_t count) override
    {
        QMutexLocker lock(&m_mutex);
        for (uint32_t i = 0; i < count; ++i) {
            SentEvent sent{events[i], QByteArray()};
            if (events[i].type == MPEvent::SysEx)
                sent.sysEx = QByteArray(reinterpret_cast<const char *>(events[i].data.pointer), int(events[i].length));
            m_sent.append(sent);
        }
        return m_result;
    }
    QList<SentEvent> sent() const
    {
        // Hands back a copy taken under the lock, so a test thread can read while another thread
        // is still sending.
        QMutexLocker lock(&m_mutex);
        return m_sent;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_sent.clear();
    }
    KRESULT m_result = KResult::Ok;

private:
    mutable QMutex m_mutex;
    QList<SentEvent> m_sent;
};

struct Port
{
    int32_t handle;
    QUuid id;
    QString name;
};

struct Selection
{
    int32_t action;
    QUuid port;
    QString role; // "<null>" when no role name came
    QUuid client;
    IKUnknown *component;
    int32_t plug;
};

class Client;

class Enumerator : public Counted<IMPPortEnumerator>
{
public:
    explicit Enumerator(Client &client) : m_client(client) {}
    KRESULT MPEnumPorts(bool output, tagMPPORTDATA *list) override;
    std::atomic<int> m_calls{0};
    // Called at the start of each enumeration (a test holds a refresh there).
    std::function<void(bool output)> m_during;

private:
    Client &m_client;
};

class Selector : public Counted<IMPPortSelector>
{
public:
    // Takes ownership of roleName and frees it with std::free, so the caller must allocate it with
    // malloc. A null role is recorded as "<null>". Only Select and Change return the configurable
    // results; every other action answers Ok.
    KRESULT MPSelectPort(int32_t action, K_GUID port, char16_t *roleName, K_GUID client, IKUnknown *component,
                         int32_t plug) override
    {
        QMutexLocker lock(&m_mutex);
        QString role = QStringLiteral("<null>");
        if (roleName) {
            role = QString::fromUtf16(roleName);
            std::free(roleName);
        }
        m_calls.append({action, Guid2QUuid(port), role, Guid2QUuid(client), component, plug});
        if (action == MPPortAction::Select)
            return m_selectResult;
        if (action == MPPortAction::Change)
            return m_changeResult;
        return KResult::Ok;
    }
    QList<Selection> calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_calls.clear();
    }
    KRESULT m_selectResult = KResult::Ok;
    KRESULT m_changeResult = KResult::Ok;

private:
    mutable QMutex m_mutex;
    QList<Selection> m_calls;
};

class ConnectionPoint : public Counted<IConnectionPoint>
{
public:
    KRESULT GetConnectionInterface(K_GUID *iid) override
    {
        *iid = IID_IMPNotificationSink();
        return KResult::Ok;
    }
    KRESULT GetConnectionPointContainer(IConnectionPointContainer **c) override
    {
        *c = nullptr;
        return KResult::NotImplemented;
    }
    // Holds one reference on the sink and hands out cookies 1, 2, 3 and so on. A null sink or
    // cookie pointer is refused before anything changes.
    KRESULT Advise(IKUnknown *sink, uint32_t *cookie) override
    {
        QMutexLocker lock(&m_mutex);
        if (!sink || !cookie)
            return KResult::InvalidArg;
        sink->AddRef();
        m_sink = sink;
        *cookie = ++m_lastCookie;
        ++m_advises;
        return KResult::Ok;
    }
    // Only the most recent cookie is accepted, and only while a sink is held. The sink is released
    // after the lock is left, so a sink whose release calls back into this point cannot block on
    // the mutex.
    KRESULT Unadvise(uint32_t cookie) override
    {
        IKUnknown *sink = nullptr;
        {
            QMutexLocker lock(&m_mutex);
            if (!m_sink || cookie != m_lastCookie)
                return KResult::Fail;
            sink = m_sink;
            m_sink = nullptr;
            ++m_unadvises;
        }
        sink->Release();
        return KResult::Ok;
    }
    KRESULT EnumConnections(IEnumConnections **) override { return KResult::NotImplemented; }

    // Sends a notice the way a host does: the sink is asked for the interface first.
    KRESULT notify(const tagMPMSG &message)
    {
        // The sink is read under the lock but called outside it, so MPNotify may itself call
        // Unadvise.
        IKUnknown *sink = nullptr;
        {
            QMutexLocker lock(&m_mutex);
            sink = m_sink;
        }
        if (!sink)
            return KResult::Fail;
        void *out = nullptr;
        if (sink->QueryInterface(IID_IMPNotificationSink(), &out) != KResult::Ok)
            return KResult::NoInterface;
        auto *notification = static_cast<IMPNotificationSink *>(out);
        const KRESULT r = notification->MPNotify(message);
        // Balances the reference that the sink's QueryInterface added.
        notification->Release();
        return r;
    }

    int advises() const { return m_advises; }
    int unadvises() const { return m_unadvises; }
    bool advised() const
    {
        QMutexLocker lock(&m_mutex);
        return m_sink != nullptr;
    }

private:
    mutable QMutex m_mutex;
    IKUnknown *m_sink = nullptr;
    uint32_t m_lastCookie = 0;
    int m_advises = 0;
    int m_unadvises = 0;
};

class Container : public Counted<IConnectionPointContainer>
{
public:
    explicit Container(ConnectionPoint &point) : m_point(point) {}
    KRESULT EnumConnectionPoints(IEnumConnectionPoints **) override { return KResult::NotImplemented; }
    // Only the notification-sink interface is served. The point gets a reference for each lookup,
    // so after the component releases it the point's count is back where it started.
    KRESULT FindConnectionPoint(K_GUID iid, IConnectionPoint **point) override
    {
        if (iid != IID_IMPNotificationSink()) {
            *point = nullptr;
            return KResult::NoInterface;
        }
        m_point.AddRef();
        *point = &m_point;
        return KResult::Ok;
    }

private:
    ConnectionPoint &m_point;
};

class ClientInfo : public Counted<IMPClientInfo>
{
};

// The host client: hands out the enumerator, selector, container and client
// info (each can be withheld) and keeps the port lists the enumerator gives.
class Client : public Counted<IKUnknown>
{
public:
    // The enumerator reads its port lists back through this client, and the container hands out
    // this client's connection point.
    Client() : enumerator(*this), container(point) {}

    // Each of the four interfaces is served only while its offer flag is true, so a test can
    // withhold one; anything else, including IUnknown itself, gets NoInterface. An answer gets a
    // reference added before it is returned.
    KRESULT QueryInterface(K_GUID iid, void **out) override
    {
        IKUnknown *answer = nullptr;
        if (iid == IID_IMPPortEnumerator() && offerEnumerator)
            answer = &enumerator;
        else if (iid == IID_IMPPortSelector() && offerSelector)
            answer = &selector;
        else if (iid == IID_IConnectionPointContainer() && offerContainer)
            answer = &container;
        else if (iid == IID_IMPClientInfo() && offerClientInfo)
            answer = &info;
        if (!answer) {
            *out = nullptr;
            return KResult::NoInterface;
        }
        answer->AddRef();
        *out = answer;
        return KResult::Ok;
    }

    void setPorts(bool output, const QList<Port> &ports)
    {
        QMutexLocker lock(&m_mutex);
        // Index 1 holds the output ports and index 0 the input ports.
        m_ports[output ? 1 : 0] = ports;
    }
    QList<Port> ports(bool output) const
    {
        QMutexLocker lock(&m_mutex);
        return m_ports[output ? 1 : 0];
    }

    Enumerator enumerator;
    Selector selector;
    ConnectionPoint point;
    Container container;
    ClientInfo info;
    bool offerEnumerator = true;
    bool offerSelector = true;
    bool offerContainer = true;
    bool offerClientInfo = true;

private:
    mutable QMutex m_mutex;
    QList<Port> m_ports[2];
};

inline KRESULT Enumerator::MPEnumPorts(bool output, tagMPPORTDATA *list)
{
    ++m_calls;
    // The hook runs before the list is read, so ports that a test changes inside it are already
    // the ones returned.
    if (m_during)
        m_during(output);
    const QList<Port> ports = m_client.ports(output);
    list->count = int32_t(ports.size());
    // The entries and each name are allocated with calloc and malloc and pass to the caller, who
    // frees them. An empty list gives count 0 and null entries.
    list->entries = ports.isEmpty() ? nullptr
                                    : static_cast<tagMPPORTENTRY *>(std::calloc(size_t(ports.size()), sizeof(tagMPPORTENTRY)));
    for (int i = 0; i < ports.size(); ++i) {
        list->entries[i].port = ports[i].handle;
        list->entries[i].identity = QUuid2Guid(ports[i].id);
        const QString &name = ports[i].name;
        // Each name is copied as UTF-16 with a terminating zero; for example, "Out" takes four
        // char16_t, the last being 0.
        auto *text = static_cast<char16_t *>(std::malloc(sizeof(char16_t) * size_t(name.size() + 1)));
        std::memcpy(text, name.utf16(), sizeof(char16_t) * size_t(name.size()));
        text[name.size()] = 0;
        list->entries[i].name = text;
    }
    return KResult::Ok;
}

// Events waiting at the host, handed out by position 1, 2, ...
class Queue : public Counted<IMPEventQueue>
{
public:
    KRESULT MPGetStatus(tagMPQSTATUS *status) override
    {
        std::memset(status, 0, sizeof *status);
        // The flag depends only on whether any event was ever added, not on how many have been
        // handed out.
        status->flags = m_events.empty() ? 0 : MPQStatus::EventsPending;
        return KResult::Ok;
    }
    KRESULT MPGetFirstEvent(uint32_t *position, tagMPEVENT *event, uint32_t *more, uint32_t mask) override
    {
        ++m_asked;
        // Starts again from the first event, so asking for the first event again hands out the
        // same events again.
        m_next = 0;
        return give(position, event, more, mask);
    }
    KRESULT MPGetNextEvent(uint32_t *position, tagMPEVENT *event, uint32_t *more, uint32_t mask) override
    {
        ++m_asked;
        if (beforeNext)
            beforeNext(m_next);
        return give(position, event, more, mask);
    }

    // A channel message event on a port.
    void addChannel(uint32_t port, uint32_t type, uint32_t channel, std::initializer_list<uint8_t> data)
    {
        tagMPEVENT e;
        // Zeroed, so fields the caller does not set read as 0.
        std::memset(&e, 0, sizeof e);
        e.type = type;
        e.port = port;
        e.channel = channel;
        int i = 0;
        for (uint8_t b : data)
            e.data.bytes[i++] = b;
        m_events.push_back(e);
    }
    // A system-exclusive event (data without F0) in a malloc'd block that
    // becomes the receiver's.
    void addSysEx(uint32_t port, const QByteArray &data)
    {
        tagMPEVENT e;
        std::memset(&e, 0, sizeof e);
        e.type = MPEvent::SysEx;
        e.port = port;
        e.length = uint32_t(data.size());
        // The block belongs to the queue until the event is handed out; from then on it is the
        // receiver's to free.
        e.data.pointer = static_cast<uint8_t *>(std::malloc(size_t(data.size())));
        std::memcpy(e.data.pointer, data.constData(), size_t(data.size()));
        m_events.push_back(e);
    }
    static tagMPQSTATUS pending()
    {
        // A status with only the pending flag set, for tests that build a status themselves.
        tagMPQSTATUS s;
        std::memset(&s, 0, sizeof s);
        s.flags = MPQStatus::EventsPending;
        return s;
    }
    // Frees the blocks of events nobody took.
    ~Queue()
    {
        // Frees only the events from m_next onward, because events already handed out belong to
        // their receiver.
        for (size_t i = m_next; i < m_events.size(); ++i)
            if (m_events[i].type & MPEvent::PointerKinds)
                std::free(m_events[i].data.pointer);
    }

    int m_asked = 0;
    // Called before the event at this index is handed out by MPGetNextEvent.
    std::function<void(size_t)> beforeNext;

private:
    // The mask is ignored. Positions count from 1: with two events, the first call gives position
    // 1 with more 1, the second gives position 2 with more 0, and a third fails with position 0.
    KRESULT give(uint32_t *position, tagMPEVENT *event, uint32_t *more, uint32_t)
    {
        if (m_next >= m_events.size()) {
            *position = 0;
            *more = 0;
            return KResult::Fail;
        }
        *event = m_events[m_next];
        ++m_next;
        *position = uint32_t(m_next);
        *more = m_next < m_events.size() ? 1 : 0;
        return KResult::Ok;
    }

    std::vector<tagMPEVENT> m_events;
    size_t m_next = 0;
};

// A service that records what the component hands it.
class Service : public FakeMemAPI
{
public:
    struct Read
    {
        int port;
        QByteArray bytes;
        bool sysEx;
        bool channelMessage;
    };
    struct Association
    {
        TMIDIProxyInOut *proxy;
        IPrefsQuery_KELVA *prefs;
        int index;
    };

    // The component is asked for exactly two proxies, matching the two slots of m_proxy.
    int MAPI_proxiesNeeded() const override { return 2; }
    KRESULT MAPI_associate(TMIDIProxyInOut *proxy, IPrefsQuery_KELVA *prefs, int index, IClientServices *) override
    {
        // The record is made while holding the service's lock, taken and released in pairs, so a
        // subclass that counts lock depth sees the count come back.
        MAPI_lock(true);
        m_associations.append({proxy, prefs, index});
        // Every call is recorded, but only indexes 0 and 1 are stored and answered Ok; any other
        // index is recorded and then refused with InvalidArg.
        if (index == 0 || index == 1)
            m_proxy[index] = proxy;
        MAPI_lock(false);
        return index == 0 || index == 1 ? KResult::Ok : KResult::InvalidArg;
    }
    TMIDIProxyInOut *MAPI_ioProxy(int index) const override
    {
        // Any index outside 0 and 1 gives null.
        return index == 0 || index == 1 ? m_proxy[index] : nullptr;
    }
    KRESULT MAPI_readMIDIFromPort(int port, const void *bytes, int length, bool sysEx, bool channelMessage) override
    {
        QMutexLocker lock(&m_readMutex);
        // The bytes are copied, so the record outlives the caller's buffer; length must not be
        // negative.
        m_reads.append({port, QByteArray(static_cast<const char *>(bytes), length), sysEx, channelMessage});
        return m_readResult;
    }
    KRESULT MAPI_MPNotify(const tagMPMSG &) override
    {
        // Only the number of notices is kept, not their content.
        ++m_notices;
        return 7;
    }
    QList<Read> reads() const
    {
        QMutexLocker lock(&m_readMutex);
        return m_reads;
    }
    void clearReads()
    {
        QMutexLocker lock(&m_readMutex);
        m_reads.clear();
    }

    QList<Association> m_associations;
    TMIDIProxyInOut *m_proxy[2] = {nullptr, nullptr};
    KRESULT m_readResult = KResult::Ok;
    std::atomic<int> m_notices{0};

private:
    mutable QMutex m_readMutex;
    QList<Read> m_reads;
};

// The service's factory as the component finds it, handing out the one test
// service (or a refusal).
class ServiceFactory : public Counted<IKUnknown>
{
public:
    KRESULT QueryInterface(K_GUID iid, void **out) override
    {
        // Every query is counted, refused ones included.
        ++m_queries;
        // A query is refused when the interface is not IMemAPI, when m_refuse is set, or when no
        // service is installed. A set m_refuse is returned as it stands, so setting it to Fail
        // makes even an IMemAPI query answer Fail.
        if (iid != IID_IMemAPI() || m_refuse != KResult::Ok || !m_service) {
            *out = nullptr;
            return m_refuse != KResult::Ok ? m_refuse : KResult::NoInterface;
        }
        // The service gets a reference for each query that succeeds.
        m_service->AddRef();
        *out = static_cast<IMemAPI *>(m_service);
        return KResult::Ok;
    }

    Service *m_service = nullptr;
    KRESULT m_refuse = KResult::Ok;
    std::atomic<int> m_queries{0};

    // The one factory the component's factory function hands out.
    static ServiceFactory *&current()
    {
        // Null until a test installs a factory; the reference lets the test set and clear it.
        static ServiceFactory *factory = nullptr;
        return factory;
    }
    static IKUnknown *make()
    {
        ServiceFactory *f = current();
        // Each hand-out adds a reference, so the test can check that the component released the
        // factory.
        if (f)
            f->AddRef();
        return f;
    }
};

// Runs the GUI thread's events until done() or five seconds passed.
using TestSupport::processEventsUntil;

} // namespace FakeHost
