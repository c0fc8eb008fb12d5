/*
 * Runs a component's teardown on the thread of the application server's dispatcher object. post
 * wraps the component and posts a marshall event, and doReleaseSelf unwraps it there. retry then
 * calls tryDispose, re-arming a 10 ms timer on the dispatcher while that refuses. The Done signal
 * is shared by the waiting thread and these callbacks, so it lives as long as either holds it.
 */
#include "genericeditor/ObjectWrapper_KELVA.h"

#include "appserver/CAppServer.h"
#include "appserver/TMarshallEvent_KELVA.h"
#include "genericeditor/CompIMPInitialise_KELVA.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>

namespace {

// The flag is set under the mutex before the notify, so a waiter's predicate cannot miss it; a
// null signal means nobody waits.
void tell(const std::shared_ptr<ObjectWrapper_KELVA::Done> &done)
{
    if (!done)
        return;
    {
        std::lock_guard<std::mutex> lock(done->mutex);
        done->done = true;
    }
    done->changed.notify_all();
}

} // namespace

ObjectWrapper_KELVA::ObjectWrapper_KELVA(CompIMPInitialise_KELVA *component, std::shared_ptr<Done> done)
    : m_component(component), m_done(std::move(done))
{
}

void ObjectWrapper_KELVA::post(CompIMPInitialise_KELVA *component, std::shared_ptr<Done> done)
{
    QObject *ms = CAppServer::MS();
    if (!ms) {
        // With no dispatcher the teardown runs at once on the calling thread.
        component->m_disposing = true;
        component->dispose();
        tell(done);
        return;
    }
    auto *wrapper = new ObjectWrapper_KELVA(component, std::move(done));
    wrapper->moveToThread(ms->thread());
    QCoreApplication::postEvent(ms, new TMarshallEvent_KELVA(wrapper, &doReleaseSelf));
}

bool ObjectWrapper_KELVA::disposeOnGuiThread(CompIMPInitialise_KELVA *component, int timeoutMs)
{
    auto done = std::make_shared<Done>();
    post(component, done);
    std::unique_lock<std::mutex> lock(done->mutex);
    // The predicate also covers a tell that came before the wait began, and it filters spurious
    // wake-ups.
    return done->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done->done; });
}

void ObjectWrapper_KELVA::doReleaseSelf(QObject *object)
{
    auto *wrapper = dynamic_cast<ObjectWrapper_KELVA *>(object);
    if (!wrapper)
        return;
    CompIMPInitialise_KELVA *component = wrapper->m_component;
    std::shared_ptr<Done> done = std::move(wrapper->m_done);
    delete wrapper;
    if (!component) {
        tell(done);
        return;
    }
    retry(component, std::move(done));
}

void ObjectWrapper_KELVA::retry(CompIMPInitialise_KELVA *component, std::shared_ptr<Done> done)
{
    if (component->tryDispose()) {
        tell(done);
        return;
    }
    // A dialog is being closed or a routine lets events run: try again from
    // the event loop a little later rather than spinning on posted events.
    QObject *ms = CAppServer::MS();
    if (!ms)
        return;
    QTimer::singleShot(10, ms, [component, done]() mutable { retry(component, std::move(done)); });
}
