/*
 * Gives the component its view of the host's ports. QueryInterface hands out this one object's
 * enumerator and selector faces, and redirects a container request to the owned
 * HostConnectionPoint, which the destructor releases. Port lists come from HostPorts, selections
 * go to it, and notify passes notices to whatever sink the component advised.
 */
#include "host/HostClient.h"

#include "host/HostConnectionPoint.h"
#include "host/HostPorts.h"
#include "interfaces/IUnknownIID.h"
#include "interfaces/GuidConversion.h"

#include <cstdlib>
#include <cstring>

HostClient::HostClient(HostPorts &ports)
    : m_ports(ports), m_point(new HostConnectionPoint)
{
}

HostClient::~HostClient()
{
    m_point->Release();
}

KRESULT HostClient::QueryInterface(K_GUID iid, void **out)
{
    if (!out)
        return KResult::InvalidArg;
    // IUnknown and the enumerator give the same pointer, so identity comparisons see a single
    // object.
    if (iid == IID_IUnknown() || iid == IID_IMPPortEnumerator()) {
        AddRef();
        *out = static_cast<IMPPortEnumerator *>(this);
        return KResult::Ok;
    }
    if (iid == IID_IMPPortSelector()) {
        AddRef();
        *out = static_cast<IMPPortSelector *>(this);
        return KResult::Ok;
    }
    if (iid == IID_IConnectionPointContainer())
        return m_point->QueryInterface(iid, out);
    *out = nullptr;
    return KResult::NoInterface;
}

KRESULT HostClient::MPEnumPorts(bool output, tagMPPORTDATA *list)
{
    // The list must arrive empty; no ports leaves it empty and still returns Ok.
    if (!list || list->count != 0 || list->entries)
        return KResult::InvalidArg;
    const QList<HostPorts::Port> ports = m_ports.ports(output);
    if (ports.isEmpty())
        return KResult::Ok;
    // calloc zeroes each entry, so a name not yet set is null; on success the list owns the array
    // and every name block.
    auto *entries = static_cast<tagMPPORTENTRY *>(std::calloc(size_t(ports.size()), sizeof(tagMPPORTENTRY)));
    if (!entries)
        return KResult::OutOfMemory;
    for (int i = 0; i < ports.size(); ++i) {
        const HostPorts::Port &port = ports[i];
        entries[i].port = int32_t(port.handle);
        entries[i].identity = QUuid2Guid(port.id);
        // The name is counted in UTF-16 code units: "Port 1" is 6 units plus a terminator, so 14
        // bytes.
        const size_t units = size_t(port.name.size());
        auto *name = static_cast<char16_t *>(std::malloc((units + 1) * sizeof(char16_t)));
        if (!name) {
            // On failure, the names made so far and the array are freed, and the list is left
            // empty.
            for (int j = 0; j < i; ++j)
                std::free(entries[j].name);
            std::free(entries);
            return KResult::OutOfMemory;
        }
        std::memcpy(name, port.name.utf16(), units * sizeof(char16_t));
        name[units] = 0;
        entries[i].name = name;
    }
    list->count = int32_t(ports.size());
    list->entries = entries;
    return KResult::Ok;
}

KRESULT HostClient::MPSelectPort(int32_t action, K_GUID port, char16_t *roleName, K_GUID, IKUnknown *, int32_t plug)
{
    QString role;
    if (roleName) {
        // The role name is copied and then freed here, so the caller must have allocated it with
        // malloc.
        role = QString::fromUtf16(roleName);
        std::free(roleName);
    }
    const KRESULT r = m_ports.select(action, Guid2QUuid(port), plug, role);
    // The callback runs whether or not the selection succeeded.
    if (m_selectionChanged)
        m_selectionChanged();
    return r;
}

KRESULT HostClient::notify(const tagMPMSG &message)
{
    return m_point->notify(message);
}

bool HostClient::advised() const
{
    return m_point->advised();
}
