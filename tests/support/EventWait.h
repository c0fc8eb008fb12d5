// Waiting in a test for what arrives through the event loop: the calling
// thread keeps running its events until a condition holds.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <functional>

namespace TestSupport {

// Runs the calling thread's events until done() or timeoutMs passed;
// whether done() came true. The time-out is only reached by a test that
// fails: it is long, for a test process that a busy machine holds up.
inline bool processEventsUntil(const std::function<bool()> &done, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

} // namespace TestSupport
