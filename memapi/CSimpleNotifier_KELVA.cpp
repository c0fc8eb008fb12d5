/*
 * Mirrors one parameter of the memory service as a cached integer and carries changes both ways. A
 * notification reaches process, which works out the value (the stored one, the default or a pasted
 * record), passes it through clipWithinRange and hands it to setValue. setValue caches a changed
 * value, writes it back and emits both signals. While m_silent is above zero, setValue does not
 * write back and editStateChanged reports no change; registration raises it for that reason. The
 * range variant registers one observer per channel, and the value-range variant bounds every value
 * that process computes.
 */
#include "CSimpleNotifier_KELVA.h"

#include "TParamInfo.h"

#include "utilities/Utilities.h"

#include <QDataStream>

#include <algorithm>
#include <cstring>

CSimpleNotifier_KELVA::CSimpleNotifier_KELVA(QObject *parent, const char *name)
    : QObject(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
}

CSimpleNotifier_KELVA::~CSimpleNotifier_KELVA()
{
    detachFromMemory();
}

CSimpleNotifier_KELVA *CSimpleNotifier_KELVA::Create(IMemAPI &service, QObject *receiver,
                                                     const QString &namedAddress, int serverChannel,
                                                     const char *slot, CSimpleNotifier_KELVA *notifier,
                                                     void *userData)
{
    // A notifier made here becomes a child of receiver. With a null receiver it has no parent, so
    // the fallback below also finds nothing.
    if (!notifier)
        notifier = new CSimpleNotifier_KELVA(receiver);
    if (!receiver)
        receiver = notifier->parent();
    // With neither receiver nor parent, the notifier comes back without user data, connection,
    // address or server binding.
    if (!receiver)
        return notifier;
    notifier->m_userData = userData;
    if (slot) {
        // The leading "2" is the form Qt's SIGNAL macro produces. A slot text that mentions
        // CSimpleNotifier, such as one taking (int,CSimpleNotifier*), gets the signal that also
        // carries the notifier.
        if (std::strstr(slot, "CSimpleNotifier"))
            QObject::connect(notifier, "2valueChangedObj(int,CSimpleNotifier*)", receiver, slot);
        else
            QObject::connect(notifier, "2valueChanged(int)", receiver, slot);
    }
    notifier->setNamedAddress(namedAddress);
    // A negative server channel leaves the notifier unbound.
    if (serverChannel >= 0)
        service.MAPI_assignServer(notifier, serverChannel);
    return notifier;
}

CSimpleNotifier_KELVA *CSimpleNotifier_KELVA::Create(IMemAPI &service, QObject *receiver,
                                                     const IMemAPI::TSingleAddress_KELVA *address,
                                                     int serverChannel, const char *slot,
                                                     CSimpleNotifier_KELVA *notifier, void *userData)
{
    if (!notifier)
        notifier = new CSimpleNotifier_KELVA(receiver);
    if (!receiver)
        receiver = notifier->parent();
    notifier->m_userData = userData;
    // Unlike the named-address overload, a missing receiver only skips the connection: the address
    // and the server binding are still applied.
    if (receiver && slot) {
        if (std::strstr(slot, "CSimpleNotifier"))
            QObject::connect(notifier, "2valueChangedObj(int,CSimpleNotifier*)", receiver, slot);
        else
            QObject::connect(notifier, "2valueChanged(int)", receiver, slot);
    }
    if (address)
        notifier->setMemAPIaddress(address->element, address->param, address->channel);
    if (serverChannel >= 0)
        service.MAPI_assignServer(notifier, serverChannel);
    return notifier;
}

void CSimpleNotifier_KELVA::connectMemAPI()
{
    uint32_t key = 0;
    // Registers nothing when the service is not ready or the address yields no observer key.
    if (!memAPIReady() || !m_memAPI || !observerKey(m_address.param, m_address.channel, key))
        return;
    // Raised across registration, so that a value reaching setValue meanwhile is cached and
    // emitted but not written back.
    ++m_silent;
    m_memAPI->MAPI_registerObserver(this, key, nullptr);
    --m_silent;
}

const QString &CSimpleNotifier_KELVA::namedAddress() const { return TMemProxy_KELVA::namedAddress(); }
bool CSimpleNotifier_KELVA::isUndoEnable() const { return TMemProxy_KELVA::isUndoEnable(); }
int CSimpleNotifier_KELVA::numDefaultKind() const { return TMemProxy_KELVA::numDefaultKind(); }
void CSimpleNotifier_KELVA::setNamedAddress(const QString &address) { TMemProxy_KELVA::setNamedAddress(address); }
void CSimpleNotifier_KELVA::setUndoEnable(bool on) { TMemProxy_KELVA::setUndoEnable(on); }
void CSimpleNotifier_KELVA::setNumDefaultKind(int kinds) { TMemProxy_KELVA::setNumDefaultKind(kinds); }

// The plain notifier passes values through unchanged; CValueRangeProxy_KELVA overrides this to
// clip.
int CSimpleNotifier_KELVA::clipWithinRange(int value) const { return value; }

bool CSimpleNotifier_KELVA::inActiveMode() const { return true; }

void CSimpleNotifier_KELVA::process(const Q_UINT8 *rawData, int operation, Q_UINT32)
{
    if (!memAPIReady() || !m_memAPI)
        return;
    // Off the GUI thread nothing is read or emitted. The observer event is posted through the
    // service instead.
    if (!NS_Utilities::mainThreadRunning()) {
        MAPI_postObserverEvent(m_memAPI, this);
        return;
    }
    if (!inActiveMode())
        return;
    const short e = m_address.element, p = m_address.param, c = m_address.channel;
    int v = m_memAPI->MAPI_getIndParam(e, p, c, false, nullptr);
    // For copy and paste, rawData carries a QDataStream pointer rather than bytes; either
    // operation is skipped when it is null.
    auto *stream = reinterpret_cast<QDataStream *>(const_cast<Q_UINT8 *>(rawData));
    switch (operation) {
    // Copy only records the current value, so v stays the stored value and is set again below.
    case ProxyCopy:
        if (stream)
            TParamInfoWriter_KELVA(*this, v, stream, -1);
        break;
    case ProxyReset:
        v = m_memAPI->MAPI_getIndParamDefault(e, p, c, false, nullptr);
        break;
    // A pasted value is taken only when the record reads back and the service calls its parameter
    // identical to this one; otherwise the current value stays.
    case ProxyPaste:
        if (stream) {
            TParamInfoReader_KELVA record(stream);
            if (record.ok() && m_memAPI->MAPI_identicalElements(e, p, record.param, nullptr) != 0)
                v = record.value;
        }
        break;
    default:
        break;
    }
    TMemSilentHelper silent(m_silent, operation);
    // Clipping before setValue means a range proxy never caches a value outside its bounds from a
    // notification.
    setValue(clipWithinRange(v));
}

bool CSimpleNotifier_KELVA::editStateChanged()
{
    // Each of these counts as "no change" and leaves the cached edit state as it was.
    if (!inActiveMode() || !m_memAPI || !memAPIReady() || m_silent != 0)
        return false;
    bool shown = true;
    bool enabled = true;
    if (m_memAPI->MAPI_getIndParamEditState(m_address.element, m_address.param, m_address.channel, shown, enabled)
        != KResult::Ok)
        return false;
    if (enabled == m_enabled && shown == m_shown)
        return false;
    m_enabled = enabled;
    m_shown = shown;
    return true;
}

void CSimpleNotifier_KELVA::setValue(int value)
{
    // Off the GUI thread the value is dropped: it is neither cached nor emitted.
    if (!NS_Utilities::mainThreadRunning())
        return;
    // Example: with 5 cached, setValue(5) after the parameter was disabled emits once; a second
    // setValue(5) emits nothing unless always-update is on.
    if (value == m_value) {
        if (!editStateChanged() && !m_alwaysUpdate)
            return;
    } else {
        m_value = value;
        // The value is cached even when it is not written, so inactive, unready or silent
        // notifiers still report it.
        if (inActiveMode() && m_memAPI && memAPIReady() && m_silent == 0)
            m_memAPI->MAPI_setIndParam(m_address.element, m_address.param, m_address.channel, value,
                                       m_memAPI->MAPI_dirtyAllFlags(nullptr), IMemAPI::PostMarkDirty);
    }
    triggerValueChanged();
}

int CSimpleNotifier_KELVA::getValue() const
{
    // m_value is mutable so that this const getter can refresh the cache. An inactive notifier
    // returns the last cached value.
    if (inActiveMode() && m_memAPI && memAPIReady())
        m_value = m_memAPI->MAPI_getIndParam(m_address.element, m_address.param, m_address.channel, false, nullptr);
    return m_value;
}

void CSimpleNotifier_KELVA::triggerValueChanged()
{
    // Copied first, so both signals carry the same value even if a slot of the first one calls
    // setValue.
    const int value = m_value;
    emit valueChanged(value);
    emit valueChangedObj(value, this);
}

// ---------------------------------------------------------------------------

CSimpleNotifierRange_KELVA::CSimpleNotifierRange_KELVA(QObject *parent, const char *name, int channelCount)
    : CSimpleNotifier_KELVA(parent, name), m_channelCount(channelCount)
{
}

CSimpleNotifierRange_KELVA::~CSimpleNotifierRange_KELVA()
{
    // Its own keys, while the range's disconnect is still the one called.
    detachFromMemory();
}

void CSimpleNotifierRange_KELVA::connectMemAPI()
{
    if (!memAPIReady() || !m_memAPI)
        return;
    ++m_silent;
    // Walks from the last channel down to the first. With channel 2 and a count of 3 it registers
    // 4, 3 and 2; a count of 0 or less registers none. Channels without a valid key are skipped.
    for (int ch = m_address.channel + m_channelCount - 1; ch >= m_address.channel; --ch) {
        uint32_t key = 0;
        if (observerKey(m_address.param, ch, key))
            m_memAPI->MAPI_registerObserver(this, key, nullptr);
    }
    --m_silent;
}

void CSimpleNotifierRange_KELVA::disconnectMemAPI()
{
    // Unregisters only while marked connected. The flag is cleared in every case, so a second call
    // leaves the memory alone.
    if (memAPIReady() && m_memAPI && m_connected) {
        ++m_silent;
        for (int ch = m_address.channel + m_channelCount - 1; ch >= m_address.channel; --ch) {
            uint32_t key = 0;
            if (observerKey(m_address.param, ch, key))
                m_memAPI->MAPI_unregisterObserver(this, key);
        }
        --m_silent;
    }
    m_connected = false;
}

CProxyNotifier_KELVA::CProxyNotifier_KELVA(QObject *parent, const char *name, int channelCount)
    : CSimpleNotifierRange_KELVA(parent, name, channelCount)
{
}

// ---------------------------------------------------------------------------

CValueRangeProxy_KELVA::CValueRangeProxy_KELVA(QObject *parent, const char *name)
    : CSimpleNotifier_KELVA(parent, name)
{
}

void CValueRangeProxy_KELVA::connectMemAPI()
{
    CSimpleNotifier_KELVA::connectMemAPI();
    // Bounds come from channel 0 of the parameter unless setRange was called. Until either
    // happens, both bounds are 0 and every value clips to 0.
    if (!m_rangeSet && memAPIReady() && m_memAPI) {
        m_minimum = m_memAPI->MAPI_getIndParamMin(m_address.element, m_address.param, 0, nullptr);
        m_maximum = m_memAPI->MAPI_getIndParamMax(m_address.element, m_address.param, 0, nullptr);
    }
}

int CValueRangeProxy_KELVA::clipWithinRange(int value) const
{
    // Example: with bounds 0 and 127, 200 becomes 127 and -5 becomes 0.
    return std::max(m_minimum, std::min(value, m_maximum));
}

void CValueRangeProxy_KELVA::incValue()
{
    // Steps only while inside the bounds, so repeated calls stop at maximum without calling
    // setValue.
    if (m_value < m_maximum)
        setValue(m_value + 1);
}

void CValueRangeProxy_KELVA::decValue()
{
    if (m_minimum < m_value)
        setValue(m_value - 1);
}

void CValueRangeProxy_KELVA::setRange(int l, int r)
{
    m_minimum = l;
    // Example: setRange(0, 128) stores 127, so incValue stops at 127.
    m_maximum = r - 1;
    m_rangeSet = true;
}
