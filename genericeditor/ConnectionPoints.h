// Advising a sink to a host object's connection point and undoing it,
// through the standard connection-point interfaces.
#pragma once

#include "interfaces/HostProtocol.h"

// Any thread. Advises sink to source's connection point for iid and stores
// the cookie. With keepReference false, the reference the point takes on the
// sink is given back, so the point's hold does not keep the sink alive.
// False when the source has no container or no such point, or Advise failed.
bool ConnectionAdvise(IKUnknown *source, const K_GUID &iid, IKUnknown *sink, bool keepReference, uint32_t *cookie);

// Any thread. The mirror of ConnectionAdvise for the same arguments and cookie.
bool ConnectionUnadvise(IKUnknown *source, const K_GUID &iid, IKUnknown *sink, bool keepReference, uint32_t cookie);
