// The host client handed to MPConnect: the host's port lists (the port
// enumerator), the component's port choices (the port selector) and the
// connection point its notification sink is advised to. It offers no
// client information. Counted; deleted by its last Release.
#pragma once

#include "host/HostObject.h"
#include "interfaces/HostProtocol.h"

#include <functional>

class HostConnectionPoint;
class HostPorts;

class HostClient final : public HostObject<IMPPortEnumerator, IMPPortSelector>
{
public:
    // ports: not owned; must outlive the client.
    explicit HostClient(HostPorts &ports);

    KRESULT QueryInterface(K_GUID iid, void **out) override;

    // Any thread. Fills an empty list with the ports of the direction;
    // InvalidArg for a null or non-empty list, OutOfMemory when the blocks
    // cannot be had.
    KRESULT MPEnumPorts(bool output, tagMPPORTDATA *list) override;
    // Any thread. The selection goes to the host's ports; the role name is
    // taken and freed. Negative when the port is not there or cannot be opened.
    KRESULT MPSelectPort(int32_t action, K_GUID port, char16_t *roleName, K_GUID client, IKUnknown *component,
                         int32_t plug) override;

    // Any thread. Sends the notice to the advised sink.
    KRESULT notify(const tagMPMSG &message);
    bool advised() const;
    // The client as the component takes it.
    IKUnknown *unknown() { return static_cast<IMPPortEnumerator *>(this); }

    // Called after every selection the component made (any thread).
    void setSelectionChanged(std::function<void()> proc) { m_selectionChanged = std::move(proc); }

private:
    ~HostClient() override;

    HostPorts &m_ports;
    HostConnectionPoint *m_point; // one reference held
    std::function<void()> m_selectionChanged;
};
