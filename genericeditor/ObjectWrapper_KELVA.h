// Carries the component's teardown to the GUI thread: the wrapper is posted
// to the application server's dispatcher and takes the component apart
// there, or posts itself again while a modal dialog or a server routine is
// still on the GUI thread's stack. A host thread that released the component
// waits for the end with a predicate and a time-out; the signal it waits on
// is shared, so it outlives whichever side finishes last.
#pragma once

#include <QObject>

#include <condition_variable>
#include <memory>
#include <mutex>

class CompIMPInitialise_KELVA;

class ObjectWrapper_KELVA : public QObject
{
public:
    // The end of a teardown a host thread waits for.
    struct Done
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };

    // Host thread. Posts the teardown and waits up to timeoutMs for it;
    // false when it had not ended by then (it still ends later).
    static bool disposeOnGuiThread(CompIMPInitialise_KELVA *component, int timeoutMs);
    // Any thread. Posts the teardown to the GUI thread; done (may be null)
    // is told when it ends.
    static void post(CompIMPInitialise_KELVA *component, std::shared_ptr<Done> done);
    // GUI thread. Takes the component apart now, or tries again from the
    // event loop while it cannot be; done (may be null) is told at the end.
    static void retry(CompIMPInitialise_KELVA *component, std::shared_ptr<Done> done);

private:
    ObjectWrapper_KELVA(CompIMPInitialise_KELVA *component, std::shared_ptr<Done> done);
    // GUI thread: the posted callback.
    static void doReleaseSelf(QObject *wrapper);

    CompIMPInitialise_KELVA *m_component;
    std::shared_ptr<Done> m_done;
};
