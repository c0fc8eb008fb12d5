// A call of the component's host-facing interfaces that fails says why in
// the log, beside the result code the host gets: the code alone tells the
// user of a host nothing about what to fix.
#pragma once

#include "interfaces/KResult.h"

#include <QtGlobal>

namespace ComponentLog {

// Any thread. Logs the call, its result code and why; returns the code.
inline KRESULT failed(const char *call, KRESULT code, const char *why)
{
    qWarning("Editor component: %s failed (0x%08X): %s", call, unsigned(code), why);
    return code;
}

} // namespace ComponentLog
