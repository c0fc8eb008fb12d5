// The editor component: the object the host makes through the library's
// factory and connects to its client and MIDI output. It answers
// IMPInitialise itself and aggregates five sub-objects for the other host
// interfaces (services, event filter, persistence, notification sink,
// property pages); the host's references all land on the component.
//
// It owns the editor preferences, the MIDI port proxies made by MPConnect,
// its references to the parameter memory service, the add-ons found in its
// bundle, the user-interface server and the editor workspace.
//
// Threads: made on the thread of the factory call; MPConnect, MPDisconnect
// and the queries come on host threads. One recursive component mutex
// guards the proxies, the add-on list and the connection; lock order: the
// component mutex, then the service's memory lock, then the event filter's
// delivery lock. Objects the component makes on a host thread that are
// QObjects are moved to the GUI thread.
//
// Teardown: when the last reference goes, the component disconnects, tells
// the service it is closing down and is taken apart on the GUI thread (a
// releasing host thread waits a bounded time for it). It is not taken apart
// while a modal dialog runs or a routine of the user-interface server that
// lets events run is on the GUI thread's stack: the teardown closes the
// dialog and tries again from the event loop. Everything that reaches the
// component asynchronously (posted page calls, a posted load, posted
// ports-changed work, the property page) holds a reference on it, so no
// thread still holds or waits for the component mutex when it is deleted.
#pragma once

#include "genericeditor/TCOMPtr.h"
#include "genericeditor/TComFrame.h"
#include "interfaces/HostProtocol.h"

#include <QPointer>
#include <QString>
#include <QUuid>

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
class CUserInterfaceServer_KELVA;
class EditorIPrefsQuery_KELVA;
class IClientServices;
class IMemAPI;
class TCompIMPInitialisePrivate;
class TInputOutput_KELVA;
namespace Internal {
class PortSettler;
}
class QMdiArea;
class QRect;
class QWidget;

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
    // Any thread, before components are made: the folder the add-on scan
    // starts from in place of the component's bundle; empty restores the bundle.
    static void setAddOnFolder(const QString &folder);
    // The folder the add-on scan of a new component starts from: the top
    // folder of the component's bundle; empty when the bundle is not found
    // (then no library is loaded).
    static QString addOnFolder();
    // Any thread. How long a host thread that releases the component last
    // waits for the GUI thread (4000 ms unless a test shortens it).
    static void setTeardownWait(int ms);

    // Thread of the factory call. iid and flag are accepted as every object
    // of the design takes them and have no effect. Takes a hold on the
    // application server, makes the preferences, the sub-objects, the
    // service factory and the user-interface server, and loads the add-ons
    // of its bundle; no service and no proxies yet. Count 1.
    CompIMPInitialise_KELVA(IKUnknown *outer, K_GUID iid, bool flag);

    // ---- IMPInitialise
    // Host thread. InvalidArg (nothing held) for a null client or flags;
    // otherwise the flags keep only 0x40, an earlier connection is undone,
    // client and output are held, the service is obtained (its failure is
    // returned, nothing else made), the proxies it asks for are made and
    // associated, the add-ons are initialised, the sink is advised to the
    // client (keeping a reference on the component until MPDisconnect), the
    // event filter is enabled and a load that came before is replayed.
    KRESULT MPConnect(IKUnknown *client, IMPAsyncOutput *output, MPINITIALISE_MODE mode, uint32_t reserved,
                      uint32_t *flags) override;
    // Host thread. Unadvises the sink, disables the event filter, detaches
    // and deletes the proxies, releases output and client. The service stays
    // until the component goes. Always Ok.
    KRESULT MPDisconnect() override;

    // ---- What the sub-objects and the editor's own parts use
    // Any thread. Port proxy i (owned by the component), or null when i is
    // out of range. Valid while the caller holds mutex().
    TInputOutput_KELVA *inputOutput(int i) const;
    // Any thread, no component mutex taken. Port proxy 0, or null; valid
    // while the caller holds the service's memory lock (MPDisconnect detaches
    // it from the service under that lock before it goes).
    TInputOutput_KELVA *mainProxy() const { return m_mainProxy.load(std::memory_order_acquire); }
    // Any thread. Number of proxies made by the last MPConnect (0 after MPDisconnect).
    int numberOfProxies() const;
    // GUI thread or a host thread. Re-reads the host's port lists of every
    // proxy, the last first; the chosen ports stay chosen where they still
    // exist. On the GUI thread the settle pauses are timers: the call returns
    // at once, each proxy holds its outgoing messages and defers selections
    // until its lists are read (TInputOutput_KELVA::beginRefresh). Elsewhere
    // the lists are read before it returns.
    void forceUpdatePortInformationForAll();
    // Any thread. Whether port lists read now on this thread settle on
    // timers (the GUI thread, with a pause to wait) rather than in place.
    static bool settlesOnTimers();
    // Any thread. Counts the connections: the proxies of one MPConnect
    // share a number, and MPDisconnect moves it on.
    uint64_t connectionGeneration() const { return m_generation.load(std::memory_order_acquire); }
    // Any thread. Whether a refresh of the current proxies' lists is under way.
    bool portsSettling() const;

    // Any thread. The service (not AddRef'd; it lives until the component
    // goes), null before the first successful MPConnect.
    IMemAPI *memAPI() const;
    // Any thread. The service with a reference the caller gives back, taken
    // under the component mutex so that the teardown cannot let the service
    // go in between; null before the first successful MPConnect or once the
    // teardown let it go. For calls that may meet the teardown.
    IMemAPI *acquireMemAPI() const;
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
    // The services the component gives add-ons and the service (the
    // user-interface server's face); null once disposing.
    IClientServices *clientServices() const;
    // The user-interface server (owned by the component); null once disposing.
    CUserInterfaceServer_KELVA *ui() const { return m_ui.load(); }

    // ---- Add-ons
    // The add-on list (owned by the component); null once disposing.
    TCompIMPInitialisePrivate *modules() const { return m_addOns.get(); }
    // Any thread. Gives every add-on GP_initialize once, in list order, with
    // the memory API and the server's services. Until a memory API is
    // attached nothing is initialised and nothing is marked, so the add-ons
    // still get it once MPConnect brings the service.
    void initializeAddOnModules(CUserInterfaceServer_KELVA *server);
    // Any thread. A user-interface event (0 menus built, 1 page removed, 2
    // saved windows reopened) to every add-on, then to the service.
    void doNotifyAboutUIEvent(unsigned int code);
    // GUI thread. Builds the menus of every add-on into the server's menu
    // bar, then the server's own, and announces event 0.
    void createUIElements(CUserInterfaceServer_KELVA *server);
    // GUI thread. Opens editorId of the add-on with that identifier, or every
    // add-on's default editors for the null identifier.
    void createEditorByCLSID(unsigned int flags, bool show, const QUuid &addOn, int editorId, QWidget **out,
                             CUserInterfaceServer_KELVA *server, const QRect *geometry);

    // GUI thread (elsewhere: the current workspace, unchanged). The editor
    // workspace, made on first use as a child of parent; an existing one is
    // moved to parent, or parked with the server when parent is null.
    QMdiArea *workspace(QWidget *parent);
    // GUI thread. The workspace, or null.
    QMdiArea *currentWorkspace() const;
    // Whether the default editors open at the first showing of the page.
    bool reopenDefaults() const { return m_reopenDefaults.load(); }
    void setReopenDefaults(bool on) { m_reopenDefaults = on; }

    // ---- Document
    // Any thread. The session object's dirty flag; false without a service.
    bool documentDirty() const;
    // Any thread. Sets the session object's dirty flag (nothing else runs).
    void setDocumentDirty(bool dirty);
    // Any thread. The folder holding the bundle's Resources folder.
    QString moduleLocation() const;
    // The recursive component mutex (a standard one: thread checkers see it).
    std::recursive_mutex &mutex() const { return m_mutex; }

    // The page size the property page reports and its Move updates.
    int pageWidth() const { return m_pageWidth.load(); }
    int pageHeight() const { return m_pageHeight.load(); }
    void setPageSize(int width, int height);
    // The page's size until the host moves it.
    static constexpr int DefaultPageWidth = 996;
    static constexpr int DefaultPageHeight = 716;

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
    // Under the component mutex: the event filter lets go of the proxies
    // (after a delivery in progress), then every proxy is released.
    void releaseProxies();

    // The count reached 0: Destroy_CompIMPInitialise.
    void destroyFrame() override;
    void Destroy_CompIMPInitialise();
    // GUI thread. Takes the component apart unless a modal dialog or a
    // server routine is still on the stack (then the dialog is closed and
    // the teardown is posted again); true when it was taken apart.
    bool tryDispose();
    // GUI thread (or the only thread when there is no Qt application):
    // stops the event pusher, deletes the user-interface server with its
    // windows, the workspace, the add-ons (the last found first) and the
    // preferences, releases the service, then deletes the component and
    // gives back its application-server hold.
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
    std::atomic<TInputOutput_KELVA *> m_mainProxy{nullptr}; // m_proxies[0] while associated
    std::atomic<uint64_t> m_generation{1};
    // Made on the GUI thread at the first refresh there, deleted at dispose.
    Internal::PortSettler *m_settler = nullptr; // under m_mutex
    // Under m_mutex, on the GUI thread: refresh proxy index on timers.
    void settleOnTimers(int index);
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
    std::atomic<bool> m_reopenDefaults{true};
    CAppServer *m_appServer = nullptr;     // one reference held
    std::atomic<CUserInterfaceServer_KELVA *> m_ui{nullptr}; // owned, lives on the GUI thread
    std::unique_ptr<TCompIMPInitialisePrivate> m_addOns;
    QPointer<QMdiArea> m_workspace;
};
