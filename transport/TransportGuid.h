// New identities for MIDI ports.
#pragma once

#include "interfaces/KResult.h"
#include "transport/transport_global.h"
#include "interfaces/KGuid.h"

// Any thread. Writes a new random identifier into *id, its 16 bytes in textual
// order; NotImplemented (0x80000001, the value callers test for) when id is null.
KELVA_TRANSPORT_EXPORT KRESULT CoCreateGuid(K_GUID *id);
