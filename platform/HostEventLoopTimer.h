// The host's event-loop timer, for a host that runs no Qt event loop of its
// own. A plug-in installs a timer on the host's main loop; the host (or a test
// standing in for it) drives the loop by calling RunEventLoopTimers from its
// main thread. Everything here belongs to the host's main thread except the
// bookkeeping, which is locked so that a query from another thread is safe.
//
// The library that installs timers carries this object, so the process has
// one registry; a program drives it through that library's exported symbols.
#pragma once

#include "platform/platform_global.h"

namespace KHost {

struct EventLoopTimer;
typedef EventLoopTimer *EventLoopTimerRef;
typedef void (*EventLoopTimerProc)(EventLoopTimerRef timer, void *userData);

// Host main thread. The timer first fires fireDelay seconds from now, then
// every interval seconds (0: once). Returns the timer, never null.
KELVA_PLATFORM_EXPORT
EventLoopTimerRef InstallEventLoopTimer(double fireDelay, double interval, EventLoopTimerProc proc, void *userData);

// Host main thread, also from inside a timer's own callback. Unknown or
// already removed timers are ignored.
KELVA_PLATFORM_EXPORT
void RemoveEventLoopTimer(EventLoopTimerRef timer);

// Host main thread: one turn of the host's event loop. Fires every timer that
// is due (every installed timer when dueOnly is false, which is how a test
// drives the loop by hand), each at most once, in installation order. A timer
// removed by an earlier callback of the same turn does not fire. Returns the
// number of callbacks made.
KELVA_PLATFORM_EXPORT
int RunEventLoopTimers(bool dueOnly = true);

// Any thread. Number of installed timers.
KELVA_PLATFORM_EXPORT
int InstalledEventLoopTimers();

} // namespace KHost
