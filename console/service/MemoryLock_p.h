// The service's memory lock held for a scope, as the session object and the
// recall logic take it around every use of the memory root.
#pragma once

#include "memapi/MemoryLock.h"

namespace ServiceInternal {

using MemoryLock = ::MemoryLock;

} // namespace ServiceInternal
