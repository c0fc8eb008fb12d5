// The host client's connection point for IMPNotificationSink. One sink at a
// time (a component advises once); a notice queries the sink for
// IMPNotificationSink before it calls MPNotify. The connection point is
// also its own container. Counted; the client owns one and hands out
// references.
#pragma once

#include "host/HostObject.h"
#include "interfaces/HostProtocol.h"

#include <QMutex>

class HostConnectionPoint final : public HostObject<IConnectionPoint, IConnectionPointContainer>
{
public:
    HostConnectionPoint();

    KRESULT QueryInterface(K_GUID iid, void **out) override;

    // IConnectionPointContainer
    KRESULT EnumConnectionPoints(IEnumConnectionPoints **points) override;
    KRESULT FindConnectionPoint(K_GUID iid, IConnectionPoint **point) override;

    // IConnectionPoint
    KRESULT GetConnectionInterface(K_GUID *iid) override;
    KRESULT GetConnectionPointContainer(IConnectionPointContainer **container) override;
    KRESULT Advise(IKUnknown *sink, uint32_t *cookie) override;
    KRESULT Unadvise(uint32_t cookie) override;
    KRESULT EnumConnections(IEnumConnections **connections) override;

    // Any thread. Hands the notice to the advised sink; the sink's answer,
    // NoInterface when it is no IMPNotificationSink, False when none is advised.
    KRESULT notify(const tagMPMSG &message);
    bool advised() const;

private:
    ~HostConnectionPoint() override;

    mutable QMutex m_mutex;
    IKUnknown *m_sink = nullptr; // one reference held while advised
    uint32_t m_cookie = 0;
    uint32_t m_lastCookie = 0;
};
