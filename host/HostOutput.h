// The host's MIDI output as the component sees it: each event becomes one
// complete message (system-exclusive data gets its F0 back) sent at once to
// the port its handle names. The event's data is copied before the call
// returns. Counted; deleted by its last Release.
#pragma once

#include "interfaces/HostProtocol.h"

#include <QByteArray>

#include <atomic>

class HostPorts;

class HostOutput final : public IMPAsyncOutput
{
public:
    // ports: not owned; must outlive every send.
    explicit HostOutput(HostPorts &ports);

    KRESULT QueryInterface(K_GUID iid, void **out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    // Any thread. Ok when every event was sent; InvalidArg for an event of
    // no kind or a null list; else the failure of the first that was not.
    KRESULT MPSendEvents(const tagMPEVENT *events, uint32_t count) override;

    // The message an event stands for; empty for an event of no kind.
    static QByteArray toMessage(const tagMPEVENT &event);

private:
    ~HostOutput() = default;

    std::atomic<int32_t> m_refs{1};
    HostPorts &m_ports;
};
