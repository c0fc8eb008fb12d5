#include "genericeditor/ObjectWrapper_KELVA.h"

#include "appserver/CAppServer.h"
#include "appserver/TMarshallEvent_KELVA.h"
#include "genericeditor/CompIMPInitialise_KELVA.h"

#include <QCoreApplication>

#include <chrono>

ObjectWrapper_KELVA::ObjectWrapper_KELVA(CompIMPInitialise_KELVA *component, std::shared_ptr<Done> done)
    : m_component(component), m_done(std::move(done))
{
}

bool ObjectWrapper_KELVA::disposeOnGuiThread(CompIMPInitialise_KELVA *component, int timeoutMs)
{
    QObject *ms = CAppServer::MS();
    auto done = std::make_shared<Done>();
    if (!ms) {
        component->dispose();
        return true;
    }
    auto *wrapper = new ObjectWrapper_KELVA(component, done);
    wrapper->moveToThread(ms->thread());
    QCoreApplication::postEvent(ms, new TMarshallEvent_KELVA(wrapper, &doReleaseSelf));
    std::unique_lock<std::mutex> lock(done->mutex);
    return done->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done->done; });
}

void ObjectWrapper_KELVA::doReleaseSelf(QObject *object)
{
    auto *wrapper = dynamic_cast<ObjectWrapper_KELVA *>(object);
    if (!wrapper)
        return;
    if (wrapper->m_component)
        wrapper->m_component->dispose();
    {
        std::lock_guard<std::mutex> lock(wrapper->m_done->mutex);
        wrapper->m_done->done = true;
    }
    wrapper->m_done->changed.notify_all();
    delete wrapper;
}
