// The process-wide application server: makes Qt work inside a host that owns
// the process and its main loop. The first user creates a Qt application when
// the host has none and pumps it from a 1 ms timer on the host's event loop;
// every library posts its marshalled calls (TMarshallEvent_KELVA) to MS().
// When the host already runs a Qt application the server uses it and never
// quits it.
#pragma once

#include "appserver/appserver_global.h"

#include <atomic>
#include <cstdint>

class QApplication;
class QObject;

class KELVA_APPSERVER_EXPORT CAppServer
{
public:
    // Any thread; the first call's thread becomes the Qt GUI thread when the
    // server has to start Qt. Takes one reference; never null.
    static CAppServer *Instance();

    // Any thread. Gives one reference back. The last reference given back on
    // the GUI thread deletes the server; if it started Qt, Qt is quit and
    // deleted at the next pump tick. The last release off the GUI thread
    // leaves the server in place with a count of 0 (the next Instance()
    // revives it), so the editor makes its last release on the GUI thread.
    void release();

    // Any thread. Count + 1; returns the count before.
    int32_t use();

    // Any thread. The current count.
    int32_t usageCount() const;

    // The running Qt widget application, whoever created it; null when there
    // is none or it is no QApplication.
    QApplication *app() const;

    // Any thread. The dispatcher (lives on the GUI thread) that marshalled
    // calls are posted to; null before the first server and after the Qt
    // application ended. Callers check it before posting.
    static QObject *MS();
    QObject *ms() const;

    // GUI thread only (elsewhere it does nothing). Shows the wait cursor for
    // the rest of the current GUI-thread action: it is popped again by the
    // next delivery of posted events. Nested calls stack.
    static void PrepareForBusyAction();

    CAppServer(const CAppServer &) = delete;
    CAppServer &operator=(const CAppServer &) = delete;

private:
    CAppServer();
    ~CAppServer();

    std::atomic<int32_t> m_count;
};

// Sleeps the calling thread for ms milliseconds.
KELVA_APPSERVER_EXPORT void milisecondDelay(long ms);
