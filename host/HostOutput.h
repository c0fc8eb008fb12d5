// The host's MIDI output as the component sees it: each event becomes one
// complete message (system-exclusive data gets its F0 back) sent at once to
// the port its handle names. The event's data is copied before the call
// returns. Counted; deleted by its last Release.
#pragma once

#include "host/HostObject.h"
#include "interfaces/HostProtocol.h"

#include <QByteArray>

class HostPorts;

class HostOutput final : public HostObject<IMPAsyncOutput>
{
public:
    // ports: not owned; must outlive every send.
    explicit HostOutput(HostPorts &ports);

    // Any thread. Ok when every event was sent; InvalidArg for an event of
    // no kind or a null list; else the failure of the first that was not.
    KRESULT MPSendEvents(const tagMPEVENT *events, uint32_t count) override;

    // The message an event stands for; empty for an event of no kind.
    static QByteArray toMessage(const tagMPEVENT &event);

private:
    ~HostOutput() override = default;

    HostPorts &m_ports;
};
