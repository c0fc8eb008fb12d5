/*
 * One object is both the container and its only connection point, for the notification sink.
 * FindConnectionPoint returns this object itself; Advise stores one sink with a reference and a
 * cookie, Unadvise drops it, and notify calls it. m_mutex guards the sink and the cookie, and
 * every call into the sink happens outside the lock.
 */
#include "host/HostConnectionPoint.h"

#include "interfaces/IUnknownIID.h"

#include <QMutexLocker>

HostConnectionPoint::HostConnectionPoint() = default;

HostConnectionPoint::~HostConnectionPoint()
{
    if (m_sink)
        m_sink->Release();
}

KRESULT HostConnectionPoint::QueryInterface(K_GUID iid, void **out)
{
    if (!out)
        return KResult::InvalidArg;
    if (iid == IID_IUnknown() || iid == IID_IConnectionPointContainer()) {
        AddRef();
        *out = static_cast<IConnectionPointContainer *>(this);
        return KResult::Ok;
    }
    *out = nullptr;
    return KResult::NoInterface;
}

KRESULT HostConnectionPoint::EnumConnectionPoints(IEnumConnectionPoints **points)
{
    if (points)
        *points = nullptr;
    return KResult::NotImplemented;
}

KRESULT HostConnectionPoint::FindConnectionPoint(K_GUID iid, IConnectionPoint **point)
{
    if (!point)
        return KResult::InvalidArg;
    // Only the notification sink interface has a point; any other iid gets NoInterface.
    if (iid != IID_IMPNotificationSink()) {
        *point = nullptr;
        return KResult::NoInterface;
    }
    AddRef();
    *point = this;
    return KResult::Ok;
}

KRESULT HostConnectionPoint::GetConnectionInterface(K_GUID *iid)
{
    if (!iid)
        return KResult::InvalidArg;
    *iid = IID_IMPNotificationSink();
    return KResult::Ok;
}

KRESULT HostConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer **container)
{
    if (!container)
        return KResult::InvalidArg;
    AddRef();
    *container = this;
    return KResult::Ok;
}

KRESULT HostConnectionPoint::Advise(IKUnknown *sink, uint32_t *cookie)
{
    if (!sink || !cookie)
        return KResult::InvalidArg;
    QMutexLocker lock(&m_mutex);
    // A second Advise fails until the first sink is unadvised.
    if (m_sink)
        return KResult::Fail; // one component per host client
    sink->AddRef();
    m_sink = sink;
    // Cookies count up from 1, so 0 is never a live cookie. A stale cookie 1, after the point was
    // advised again as 2, fails in Unadvise.
    m_cookie = ++m_lastCookie;
    *cookie = m_cookie;
    return KResult::Ok;
}

KRESULT HostConnectionPoint::Unadvise(uint32_t cookie)
{
    IKUnknown *sink = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_sink || cookie != m_cookie)
            return KResult::Fail;
        sink = m_sink;
        m_sink = nullptr;
        m_cookie = 0;
    }
    // Outside the lock: this may be the sink's last reference.
    sink->Release();
    return KResult::Ok;
}

KRESULT HostConnectionPoint::EnumConnections(IEnumConnections **connections)
{
    if (connections)
        *connections = nullptr;
    return KResult::NotImplemented;
}

KRESULT HostConnectionPoint::notify(const tagMPMSG &message)
{
    IKUnknown *sink = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        // The reference is taken under the lock, so an Unadvise during MPNotify cannot free the
        // sink while it is in use.
        sink = m_sink;
        if (sink)
            sink->AddRef();
    }
    // With no sink advised, notify returns False without calling anything.
    if (!sink)
        return KResult::False;
    void *out = nullptr;
    // The sink is asked for its notification interface on every notice; a sink that refuses gives
    // NoInterface.
    KRESULT r = sink->QueryInterface(IID_IMPNotificationSink(), &out);
    if (KResult::succeeded(r) && out) {
        auto *notification = static_cast<IMPNotificationSink *>(out);
        r = notification->MPNotify(message);
        notification->Release();
    } else {
        r = KResult::NoInterface;
    }
    sink->Release();
    return r;
}

bool HostConnectionPoint::advised() const
{
    QMutexLocker lock(&m_mutex);
    return m_sink != nullptr;
}
