/*
 * Handles host notices for the component. A ports-changed notice makes every port proxy re-read
 * the host's port lists and pick its ports again; when it arrives off the GUI thread, the work is
 * posted there inside a wrapper. Every other notice is passed to the component's memory service.
 * The posted wrapper holds a reference on the sink, and so on the component it aggregates, until
 * the bridge has run and deleted it.
 */
#include "genericeditor/CompIMPNotificationSink.h"

#include "appserver/CAppServer.h"
#include "appserver/TMarshallEvent_KELVA.h"
#include "genericeditor/CompIMPInitialise_KELVA.h"
#include "genericeditor/TInputOutput_KELVA.h"
#include "interfaces/IMemAPI.h"
#include "utilities/Utilities.h"

#include <QCoreApplication>
#include <mutex>

CompIMPNotificationSink::CompIMPNotificationSink(CompIMPInitialise_KELVA *outer)
    : TComObject(static_cast<IMPInitialise *>(outer), outer), m_component(outer)
{
}

KRESULT CompIMPNotificationSink::MPNotify(const tagMPMSG &message)
{
    if (message.message == MPMSG_PortsChanged()) {
        if (NS_Utilities::mainThreadRunning())
            return doPortsChanged();
        QObject *ms = CAppServer::MS();
        // With no application server object there is no GUI thread to post to, so the work runs
        // here, and the caller gets False just as on the posted path.
        if (!ms) {
            // No GUI thread to carry it to: no widget can be touched either.
            doPortsChanged();
            return KResult::False;
        }
        auto *wrapper = new TObjWrapper<CompIMPNotificationSink>(this);
        // The wrapper belongs to the GUI thread, where the bridge runs the work and deletes it.
        wrapper->moveToThread(ms->thread());
        QCoreApplication::postEvent(ms, new TMarshallEvent_KELVA(wrapper, &doPortsChanged_bridge));
        return KResult::False;
    }
    IMemAPI *service = m_component ? m_component->memAPI() : nullptr;
    return service ? service->MAPI_MPNotify(message) : KResult::False;
}

KRESULT CompIMPNotificationSink::doPortsChanged()
{
    if (!m_component)
        return KResult::False;
    // Held across the refresh and the reselect loop so the proxy list cannot change between them.
    std::lock_guard<std::recursive_mutex> lock(m_component->mutex());
    // On the GUI thread the lists settle on timers; the choices made again
    // below are then applied to the fresh lists when they are read.
    m_component->forceUpdatePortInformationForAll();
    int handled = 0;
    // The loop stops at the first null, which inputOutput gives for an index past the last proxy.
    for (int i = 0; TInputOutput_KELVA *proxy = m_component->inputOutput(i); ++i) {
        const QUuid ids[2] = {proxy->portIdentity(0), proxy->portIdentity(1)};
        proxy->selectPorts(ids, i);
        ++handled;
    }
    return handled ? KResult::Ok : KResult::False;
}

void CompIMPNotificationSink::doPortsChanged_bridge(QObject *wrapper)
{
    auto *carried = dynamic_cast<TObjWrapper<CompIMPNotificationSink> *>(wrapper);
    if (!carried)
        return;
    carried->object()->doPortsChanged();
    delete carried;
}
