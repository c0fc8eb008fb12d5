// The component's IMPEventFilter: the host hands it the MIDI that arrived on
// its ports, on a host thread. Events for a port one of the proxies listens
// to are copied into a ring (nothing is parsed on the host's thread) and the
// event pusher thread applies them under the service's memory lock, handing
// each to every proxy that listens on its port.
//
// Events are taken only while the filter is enabled (MPConnect enables it,
// MPDisconnect disables it and drops what is buffered). Replacing the proxy
// list waits for a delivery in progress, so a proxy is never deleted while
// the pusher hands it an event.
#pragma once

#include "genericeditor/TComFrame.h"
#include "interfaces/HostProtocol.h"

#include <QMutex>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class CompIMPInitialise_KELVA;
class EventPusher;
class IMemAPI;
class MPEventBuffer;
class TInputOutput_KELVA;

class CompIMPEventFilter : public TComObject<IMPEventFilter, &IID_IMPEventFilter>
{
public:
    // The ring holds this many events.
    static constexpr uint32_t BufferCapacity = 1024;

    // outer: the component (not counted).
    CompIMPEventFilter(CompIMPInitialise_KELVA *outer);

    // ---- IMPEventFilter
    // Host thread; may wait while the pusher applies earlier events. Fail
    // when no service can be had; otherwise Ok, having taken every pending
    // event (those for ports nobody listens to are freed at once).
    KRESULT MPOnEvents(IMPEventQueue *queue, const tagMPQSTATUS &status) override;
    KRESULT MPGetSupportedTimeFormats(MPTIME_FORMAT *first, MPTIME_FORMAT *second, uint32_t *all) override;
    KRESULT MPSetTimeFormat(MPTIME_FORMAT format) override;

    // Any thread. Disabling drops every buffered event.
    void setEnable(bool enable);
    bool isEnable() const;
    // Any thread but the pusher. The proxies events are delivered to (not
    // owned); waits until a delivery in progress has finished.
    void setProxies(const std::vector<TInputOutput_KELVA *> &proxies);

    // Pusher thread. Applies buffered events while enabled, under the memory lock.
    void pushEvents();
    // Pusher thread. Delivers one event to every proxy listening on its port.
    void pushEvent(const tagMPEVENT &event);

    // Any thread but the pusher. Ends and joins the pusher thread; a thread
    // that does not end in time is left running, and then the filter is
    // never deleted (it stays for the thread).
    void stopPusher();

    // For tests: the events waiting in the ring (0 without a ring).
    uint32_t bufferedEvents() const;

private:
    ~CompIMPEventFilter() override;
    void destroyFrame() override;
    IMemAPI *service();
    bool listensTo(uint32_t port) const;

    mutable QMutex m_proxyListMutex;   // the proxy vector, for MPOnEvents
    QMutex m_deliveryMutex;            // a delivery in progress
    std::vector<TInputOutput_KELVA *> m_proxies;
    std::atomic<IMemAPI *> m_memAPI{nullptr};
    bool m_enabled = false;
    mutable std::recursive_mutex m_enableMutex;
    QMutex m_startMutex;
    std::unique_ptr<MPEventBuffer> m_buffer;
    std::unique_ptr<EventPusher> m_pusher;
    std::atomic<bool> m_pusherStuck{false};
    CompIMPInitialise_KELVA *m_component;
};
