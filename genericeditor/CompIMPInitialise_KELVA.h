// The editor component: the object the host makes through the library's
// factory and connects to its client and MIDI output. It answers
// IMPInitialise itself and aggregates five sub-objects for the other host
// interfaces (services, event filter, persistence, notification sink,
// property pages); the host's references all land on the component.
//
// It owns the editor preferences, the MIDI port proxies made by MPConnect
// and its references to the parameter memory service.
//
// Threads: made on the thread of the factory call; MPConnect, MPDisconnect
// and the queries come on host threads. One recursive component mutex
// guards the proxies and the connection; lock order: the component mutex,
// then the service's memory lock, then the event filter's delivery lock.
// Objects the component makes on a host thread that are QObjects are moved
// to the GUI thread.
#pragma once

#include "genericeditor/TCOMPtr.h"
#include "genericeditor/TComFrame.h"
#include "interfaces/HostProtocol.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class CAppServer;
class CompIMPEventFilter;
class CompIMPNotificationSink;
class CompIMPServices_KELVA;
class CompIPersistStream;
class CompISpecifyPropertyPages;
class EditorIPrefsQuery_KELVA;
class IClientServices;
class IMemAPI;
class TInputOutput_KELVA;

class CompIMPInitialise_KELVA : public TComObject<IMPInitialise, &IID_IMPInitialise>
{
public:
    // The component's class identifier: GetClassID's answer and its client
    // identity when it selects host ports. Handed over as its 16 bytes.
    static const K_GUID guid;

    // Where the component gets the parameter memory service's factory (one
    // reference for the component). The service library's MemAPI_Factory
    // unless a test put another in place.
    typedef IKUnknown *(*MemAPIFactoryFunction)();
    // Any thread, before components are made; null restores MemAPI_Factory.
    static void setMemAPIFactory(MemAPIFactoryFunction factory);

    // Thread of the factory call. iid and flag are accepted as every object
    // of the design takes them and have no effect. Takes a hold on the
    // application server, makes the preferences, the sub-objects and the
    // service factory; no service and no proxies yet. Count 1.
    CompIMPInitialise_KELVA(IKUnknown *outer, K_GUID iid, bool flag);

    // ---- IMPInitialise
    // Host thread. InvalidArg (nothing held) for a null client or flags;
    // otherwise the flags keep only 0x40, an earlier connection is undone,
    // client and output are held, the service is obtained (its failure is
    // returned, nothing else made), the proxies it asks for are made and
    // associated, the sink is advised to the client (keeping a reference on
    // the component until MPDisconnect) and the event filter is enabled.
    KRESULT MPConnect(IKUnknown *client, IMPAsyncOutput *output, _MPINITIALISE_MODE mode, uint32_t reserved,
                      uint32_t *flags) override;
    // Host thread. Unadvises the sink, disables the event filter, detaches
    // and deletes the proxies, releases output and client. The service stays
    // until the component goes. Always Ok.
    KRESULT MPDisconnect() override;

    // ---- What the sub-objects and the editor's own parts use
    // Any thread. Port proxy i (owned by the component), or null when i is
    // out of range. Valid while the caller holds mutex().
    TInputOutput_KELVA *inputOutput(int i) const;
    // Any thread. Number of proxies made by the last MPConnect (0 after MPDisconnect).
    int numberOfProxies() const;
    // GUI thread or a host thread. Re-reads the host's port lists of every
    // proxy, the last first; the chosen ports stay chosen where they still exist.
    void forceUpdatePortInformationForAll();

    // Any thread. The service (not AddRef'd; it lives until the component
    // goes), null before the first successful MPConnect.
    IMemAPI *memAPI() const;
    // Any thread. The preferences (owned by the component), null once disposing.
    EditorIPrefsQuery_KELVA *prefs() const;
    // Any thread, no lock taken. The host client given to MPConnect (not
    // AddRef'd), or null; it stays valid while a proxy exists.
    IKUnknown *client() const;
    // Any thread. The host output given to MPConnect (not AddRef'd), or null.
    IMPAsyncOutput *hostOutput() const;
    // The event filter sub-object (owned by the component).
    CompIMPEventFilter *eventFilter() const { return m_filter.get(); }
    // The notification sink sub-object (owned by the component).
    CompIMPNotificationSink *notificationSink() const { return m_sink.get(); }
    // The services the component gives add-ons and the service: none until
    // the user-interface server exists.
    IClientServices *clientServices() const;
    // The recursive component mutex (a standard one: thread checkers see it).
    std::recursive_mutex &mutex() const { return m_mutex; }

    // The page size the property page reports and its Move updates.
    int pageWidth() const { return m_pageWidth.load(); }
    int pageHeight() const { return m_pageHeight.load(); }
    void setPageSize(int width, int height);

    // True once teardown began; never false again.
    bool disposing() const { return m_disposing.load(); }

    // Any thread. Number of components alive in the process.
    static int instances();

private:
    friend class ObjectWrapper_KELVA;
    // Only the teardown deletes the component.
    ~CompIMPInitialise_KELVA() override;

    KRESULT Init_CompIMPInitialise();
    static KRESULT NonDelegatingQueryInterface(TComFrame *self, K_GUID iid, void **out);
    KRESULT AggrQueryInterface(K_GUID iid, void **out);
    // Seam for the add-ons: initialises every add-on once per component.
    // The component has none so far.
    void initializeAddOnModules(IClientServices *services);
    // Under the component mutex: the event filter lets go of the proxies
    // (after a delivery in progress), then every proxy is released.
    void releaseProxies();

    // The count reached 0: Destroy_CompIMPInitialise.
    void destroyFrame() override;
    void Destroy_CompIMPInitialise();
    // GUI thread (or the only thread when there is no Qt application):
    // stops the event pusher, drops the preferences and the service, then
    // deletes the component and gives back its application-server hold.
    void dispose();

    mutable std::recursive_mutex m_mutex;
    TCOMPtr<CompIMPNotificationSink> m_sink;
    TCOMPtr<CompISpecifyPropertyPages> m_pages;
    IKUnknown *m_memFactory = nullptr;     // one reference held
    std::atomic<IMemAPI *> m_memAPI{nullptr}; // one reference held
    TCOMPtr<CompIMPEventFilter> m_filter;
    TCOMPtr<CompIPersistStream> m_persist;
    TCOMPtr<CompIMPServices_KELVA> m_services;
    std::vector<TInputOutput_KELVA *> m_proxies; // owned; ended through Release
    TCOMPtr<IKUnknown> m_client;
    // The client as threads read it without the component mutex (the port
    // lists are read under a proxy's own lock, which comes after it).
    std::atomic<IKUnknown *> m_clientSeen{nullptr};
    TCOMPtr<IMPAsyncOutput> m_output;
    std::atomic<uint32_t> m_adviseCookie{0};
    std::unique_ptr<EditorIPrefsQuery_KELVA> m_prefs;
    std::atomic<int> m_pageWidth{-1};
    std::atomic<int> m_pageHeight{-1};
    std::atomic<bool> m_disposing{false};
    CAppServer *m_appServer = nullptr;     // one reference held
};
