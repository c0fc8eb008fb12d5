// Carries the component's final disposal to the GUI thread when its last
// reference goes on a host thread: the wrapper is posted to the application
// server's dispatcher, disposes of the component there, and tells the
// waiting host thread. The wait has a predicate and a time-out; the signal
// it waits on is shared, so it outlives whichever side finishes last.
#pragma once

#include <QObject>

#include <condition_variable>
#include <memory>
#include <mutex>

class CompIMPInitialise_KELVA;

class ObjectWrapper_KELVA : public QObject
{
public:
    // Host thread. Posts the disposal and waits up to timeoutMs for it;
    // false when it had not run by then (it still runs later).
    static bool disposeOnGuiThread(CompIMPInitialise_KELVA *component, int timeoutMs);

private:
    struct Done
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };

    ObjectWrapper_KELVA(CompIMPInitialise_KELVA *component, std::shared_ptr<Done> done);
    // GUI thread: the posted callback.
    static void doReleaseSelf(QObject *wrapper);

    CompIMPInitialise_KELVA *m_component;
    std::shared_ptr<Done> m_done;
};
