// Compiles the header on its own; its value is checked with the add-on contract.
#include "interfaces/IUnknownIID.h"

static_assert(sizeof(kIID_IUnknown_bytes) == 16, "16 raw bytes");
