/*
 * Ties memory proxies to a parameter address of the memory service and carries change notices to
 * them. A proxy registers under the observer key of its address; the observer proxy for that key
 * emits trigger, connected directly to each proxy's process, when activated or on a data event.
 * MAPI_postObserverEvent defers the notice instead: it posts at most one pending delivery per
 * proxy to the application dispatcher. MAPI_deliverObserverEvent runs that delivery on the
 * dispatcher's thread, checks that the service still lives, takes the memory lock and calls
 * process with ProxyChanged.
 */
#include "TMemProxy_KELVA.h"

#include "MemoryLock.h"
#include "StdIMemAPI.h"

#include "appserver/CAppServer.h"
#include "appserver/TMarshallEvent_KELVA.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QPointer>
#include <QWidget>

#include <cstring>
#include <memory>
#include <mutex>

namespace {

// The target of one deferred delivery: guards the proxy, carries its service.
class K_Guard : public QObject
{
public:
    K_Guard(QObject *proxy, IMemAPI *service, std::shared_ptr<Internal::ServiceLife> life)
        : m_proxy(proxy), m_service(service), m_life(std::move(life))
    {
    }

    // A QPointer, so a proxy destroyed before the delivery runs reads as null and is skipped.
    QPointer<QObject> m_proxy;
    IMemAPI *m_service;
    // Set for services that report their teardown; null for other IMemAPIs.
    std::shared_ptr<Internal::ServiceLife> m_life;
};

// A delivery that never runs (the application ended first) frees its guard.
class DeliveryEvent : public TMarshallEvent_KELVA
{
public:
    explicit DeliveryEvent(K_Guard *guard)
        : TMarshallEvent_KELVA(guard, &MAPI_deliverObserverEvent), m_guard(guard)
    {
    }
    // When the delivery has already deleted the guard, the QPointer reads null and nothing is
    // freed twice; only an undelivered guard is freed here.
    ~DeliveryEvent() override { delete m_guard.data(); }

private:
    QPointer<K_Guard> m_guard;
};

} // namespace

// ---------------------------------------------------------------------------

TMemProxyBasic::~TMemProxyBasic() = default;

bool TMemProxyBasic::autoUndoDisabled() const { return false; }

// ---------------------------------------------------------------------------

TMemProxy_KELVA::TMemProxy_KELVA()
{
    // -1 keeps memAPIReady false, so no observer key is used and no value is read until an address
    // is set.
    m_address.element = -1;
    m_address.channel = -1;
    m_address.param = -1;
    m_address.firstServerChannel = 0;
    m_address.channelCount = 0;
}

TMemProxy_KELVA::~TMemProxy_KELVA()
{
    freeParsedAddress();
}

void TMemProxy_KELVA::freeParsedAddress()
{
    // Resetting pointer and count lets the destructor call this again after setNamedAddress
    // without a double delete.
    delete[] m_parsedAddress.addresses;
    m_parsedAddress.addresses = nullptr;
    m_parsedAddress.count = 0;
}

void TMemProxy_KELVA::detachFromMemory()
{
    IMemAPI *service = m_memAPI;
    if (!service) {
        m_connected = false;
        return;
    }
    // Unregistration changes the observer connections, so it runs under the memory lock; a caller
    // already holding it simply nests.
    MemoryLock lock(service);
    disconnectMemAPI();
}

TMemProxy_KELVA *TMemProxy_KELVA::realMemoryProxy(QMouseEvent *) { return this; }

bool TMemProxy_KELVA::observerKey(int param, int channel, uint32_t &key) const
{
    // When the triple has no valid key, key is left untouched and false comes back.
    if (!ObserverKeyValid(m_address.element, param, channel))
        return false;
    key = ObserverKey(m_address.element, param, channel);
    return true;
}

void TMemProxy_KELVA::disconnectMemAPI()
{
    uint32_t key = 0;
    // Unregisters only what could have been registered: a connected proxy with a complete address
    // and a valid key. m_connected is cleared in every case.
    if (m_connected && memAPIReady() && m_memAPI && observerKey(m_address.param, m_address.channel, key))
        m_memAPI->MAPI_unregisterObserver(this, key);
    m_connected = false;
}

void TMemProxy_KELVA::copyParameters(QDataStream &stream, unsigned extra)
{
    // The stream travels through process as its message pointer; the operation ProxyCopy tells
    // process what that pointer holds.
    process(reinterpret_cast<const Q_UINT8 *>(&stream), ProxyCopy, extra);
}

void TMemProxy_KELVA::pasteParameters(const QDataStream &stream, unsigned extra)
{
    process(reinterpret_cast<const Q_UINT8 *>(&stream), ProxyPaste, extra);
}

void TMemProxy_KELVA::reset2defaults(unsigned extra) { process(nullptr, ProxyReset, extra); }

void TMemProxy_KELVA::reset2AltDefaults(unsigned extra) { process(nullptr, ProxyResetAlt, extra); }

bool TMemProxy_KELVA::getInformation(double &value, double &min, double &max, bool &ok)
{
    // Without a complete address the outputs are left as they are and false comes back; ok is set
    // only on success.
    if (!memAPIReady() || !m_memAPI)
        return false;
    const short e = m_address.element, p = m_address.param, c = m_address.channel;
    min = m_memAPI->MAPI_getIndParamMin(e, p, c, nullptr);
    max = m_memAPI->MAPI_getIndParamMax(e, p, c, nullptr);
    value = m_memAPI->MAPI_getIndParam(e, p, c, false, nullptr);
    ok = true;
    return true;
}

bool TMemProxy_KELVA::setInformation(const double &value)
{
    if (!memAPIReady() || !m_memAPI)
        return false;
    // The value is truncated toward zero: 3.7 stores 3, -2.5 stores -2. Every dirty flag the
    // service reports is passed, and the change is marked dirty.
    m_memAPI->MAPI_setIndParam(m_address.element, m_address.param, m_address.channel, static_cast<int>(value),
                               m_memAPI->MAPI_dirtyAllFlags(nullptr), IMemAPI::PostMarkDirty);
    return true;
}

void TMemProxy_KELVA::applyConnection(int)
{
    QWidget *widget = disableAutoHide() ? nullptr : dynamic_cast<QWidget *>(this);
    if (m_connected) {
        if (widget)
            widget->show();
        connectMemAPI();
    } else if (widget && !m_namedAddress.isEmpty()) {
        widget->hide();
    }
}

bool TMemProxy_KELVA::disableAutoHide() const { return false; }

const QString &TMemProxy_KELVA::namedAddress() const { return m_namedAddress; }

void TMemProxy_KELVA::setNamedAddress(const QString &address)
{
    // Setting the same text again keeps the connection and the parsed form as they are.
    if (address == m_namedAddress)
        return;
    m_namedAddress = address;
    // The old parse is freed before the new text is parsed into m_parsedAddress; without a service
    // the parsed form stays empty.
    disconnectMemAPI();
    freeParsedAddress();
    if (m_memAPI)
        m_memAPI->MAPI_parse(m_parsedAddress, &m_namedAddress);
}

bool TMemProxy_KELVA::isUndoEnable() const { return m_undo; }
void TMemProxy_KELVA::setUndoEnable(bool on) { m_undo = on; }
int TMemProxy_KELVA::numDefaultKind() const { return m_numDefaultKind; }
void TMemProxy_KELVA::setNumDefaultKind(int kinds) { m_numDefaultKind = kinds; }
bool TMemProxy_KELVA::disabledUI() const { return m_disabledUI; }
void TMemProxy_KELVA::setDisabledUI(bool on) { m_disabledUI = on; }

TMemProxy_KELVA *TMemProxy_KELVA::setMemAPIaddress(short element, short param, short channel)
{
    // Disconnects while m_address still holds the old triple, so the old key is unregistered; the
    // proxy stays disconnected. A channel of -1 keeps the current one: 2, 5, -1 on channel 3 gives
    // 2/5/3.
    disconnectMemAPI();
    m_address.element = element;
    m_address.param = param;
    if (channel != -1)
        m_address.channel = channel;
    return this;
}

bool TMemProxy_KELVA::memAPIReady() const
{
    return m_address.element >= 0 && m_address.channel >= 0 && m_address.param >= 0;
}

void TMemProxy_KELVA::setWidgetShowState(QWidget *widget)
{
    if (!widget || !m_memAPI)
        return;
    bool shown = true;
    bool enabled = true;
    // Only an Ok answer changes the widget; the StdIMemAPI default answers Fail.
    if (m_memAPI->MAPI_getIndParamEditState(m_address.element, m_address.param, m_address.channel, shown, enabled)
        != KResult::Ok)
        return;
    if (widget->isEnabled() != enabled)
        widget->setEnabled(enabled);
    widget->setVisible(shown);
}

// ---------------------------------------------------------------------------

TMemSilentHelper::TMemSilentHelper(unsigned char &counter, int operation)
    : m_operation(operation), m_counter(&counter)
{
    // Only ProxyChanged counts, so the counter holds the nesting depth of change handling; the
    // destructor undoes the same step.
    if (m_operation == ProxyChanged)
        ++*m_counter;
}

TMemSilentHelper::~TMemSilentHelper()
{
    if (m_operation == ProxyChanged)
        --*m_counter;
}

// ---------------------------------------------------------------------------

TObserverProxy_KELVA::TObserverProxy_KELVA() = default;

void TObserverProxy_KELVA::activate(const Q_UINT8 *msg)
{
    emit trigger(msg, 0, 0);
}

bool TObserverProxy_KELVA::event(QEvent *e)
{
    if (e && int(e->type()) == DataEventType) {
        if (auto *data = dynamic_cast<DataEvent *>(e)) {
            // Only the low 16 bits travel, in host byte order: m_data 0x12345 sends the two bytes
            // of 0x2345. Other events are reported unhandled.
            const uint16_t low = uint16_t(data->m_data & 0xFFFF);
            Q_UINT8 bytes[2];
            std::memcpy(bytes, &low, sizeof bytes);
            emit trigger(bytes, 0, 0);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------

KRESULT MAPI_postObserverEvent(IMemAPI *service, TMemProxyBasic *proxy)
{
    if (!service || !proxy)
        return KResult::Ok;
    MemoryLock lock(service);
    QObject *dispatcher = CAppServer::MS();
    QObject *proxyObject = dynamic_cast<QObject *>(proxy);
    // A proxy with a delivery already pending gets no second one, so several changes before the
    // dispatcher runs end in one ProxyChanged.
    if (dispatcher && proxyObject && service->MAPI_closingDown(false) == KResult::Fail
        && proxy->m_pendingDelivery.load() <= 0) {
        proxy->m_pendingDelivery.fetch_add(1);
        std::shared_ptr<Internal::ServiceLife> life;
        // The lifetime record is taken from the proxy's own service, and only when it derives from
        // StdIMemAPI; other services are used without that check.
        if (auto *base = dynamic_cast<StdIMemAPI *>(proxy->m_memAPI))
            life = base->serviceLife();
        auto *guard = new K_Guard(proxyObject, proxy->m_memAPI, std::move(life));
        // Made on this thread, the guard moves to the dispatcher's thread, where the delivery runs
        // and deletes it.
        if (guard->thread() != dispatcher->thread())
            guard->moveToThread(dispatcher->thread());
        QCoreApplication::postEvent(dispatcher, new DeliveryEvent(guard));
    }
    return KResult::Ok;
}

void MAPI_deliverObserverEvent(QObject *target)
{
    auto *guard = dynamic_cast<K_Guard *>(target);
    if (!guard)
        return;
    // Owning the guard here deletes it on every return path.
    std::unique_ptr<K_Guard> owned(guard);

    // Held while the service is used, so that terminate cannot free it
    // meanwhile; a service already torn down is not touched at all.
    std::unique_lock<std::recursive_mutex> life;
    IMemAPI *service = guard->m_service;
    if (guard->m_life) {
        // Taken before the memory lock and held through all use of the service, so terminate waits
        // until the delivery ends.
        life = std::unique_lock<std::recursive_mutex>(guard->m_life->lock);
        // Even for a torn-down service the pending count is lowered, so a living proxy can be
        // posted again.
        if (!guard->m_life->service) {
            if (auto *proxy = dynamic_cast<TMemProxyBasic *>(guard->m_proxy.data()))
                proxy->m_pendingDelivery.fetch_sub(1);
            return;
        }
    }

    {
        MemoryLock lock(service);
        if (auto *proxy = dynamic_cast<TMemProxyBasic *>(guard->m_proxy.data())) {
            proxy->process(nullptr, ProxyChanged, 0);
            proxy->m_pendingDelivery.fetch_sub(1);
        }
    }
    // Runs after the memory lock is released but while the life lock is still held.
    if (service)
        service->MAPI_serviceFrequentTasks();
}
