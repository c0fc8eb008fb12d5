/*
 * Implements the host-facing IMPInitialise component, which aggregates a services object, event
 * filter, persist stream, notification sink and property pages, and answers their interfaces
 * through AggrQueryInterface. MPConnect gets the memory service from a factory and creates as many
 * TInputOutput_KELVA proxies as the service asks for. It binds each proxy to the service, hands
 * the list to the event filter and enables it. MPDisconnect and releaseProxies undo this in
 * reverse order. Add-ons scanned from the bundle folder at construction are initialised on the
 * first connect that has a service. Teardown goes through Destroy_CompIMPInitialise to dispose,
 * which releases everything and deletes the component.
 */
#include "genericeditor/CompIMPInitialise_KELVA.h"
#include "genericeditor/ComponentLog_p.h"

#include "appserver/CAppServer.h"
#include "appserver/TMarshallEvent_KELVA.h"
#include "console/service/MemAPI_Factory.h"
#include "genericeditor/CompIMPEventFilter.h"
#include "genericeditor/CompIMPNotificationSink.h"
#include "genericeditor/CompIMPServices_KELVA.h"
#include "genericeditor/CompIPersistStream.h"
#include "genericeditor/CompISpecifyPropertyPages.h"
#include "genericeditor/CUserInterfaceServer_KELVA.h"
#include "genericeditor/ConnectionPoints.h"
#include "genericeditor/EditorIPrefsQuery_KELVA.h"
#include "utilities/TModalDialogObserver_KELVA.h"
#include "genericeditor/ObjectWrapper_KELVA.h"
#include "genericeditor/PortSettler_p.h"
#include "genericeditor/TAddOnDescriptor.h"
#include "genericeditor/TInputOutput_KELVA.h"
#include "interfaces/EditorBundle.h"
#include "interfaces/IGenericEditorPluginInterface.h"
#include "interfaces/IMemAPI.h"
#include "utilities/TDocuSaveLoad.h"
#include "utilities/Utilities.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

namespace {

// When set, this is called instead of MemAPI_Factory during each component's construction;
// components already built keep the factory they got.
std::atomic<CompIMPInitialise_KELVA::MemAPIFactoryFunction> g_memAPIFactory{nullptr};
// Counts live components: raised in the constructor, lowered at the very end of the destructor.
std::atomic<int> g_instances{0};
// Milliseconds handed to disposeOnGuiThread when disposal is sent to the GUI thread.
std::atomic<int> g_teardownWait{4000};

// The folder set through setAddOnFolder overrides the derived one; the mutex covers writes and
// reads from different threads.
QMutex g_addOnFolderMutex;
QString g_addOnFolder;

// The memory maps the service builds ask for two proxies; anything far
// beyond that is a fault of the service, not a number of ports.
constexpr int kMaxProxies = 16;

} // namespace

// 5D3471DE-393D-5F48-B9F4-5B2E1BEB3737
const K_GUID CompIMPInitialise_KELVA::guid(0x5D3471DE, 0x393D, 0x5F48, 0xB9, 0xF4, 0x5B, 0x2E, 0x1B, 0xEB, 0x37,
                                           0x37);

void CompIMPInitialise_KELVA::setMemAPIFactory(MemAPIFactoryFunction factory)
{
    g_memAPIFactory = factory;
}

int CompIMPInitialise_KELVA::instances()
{
    return g_instances.load();
}

void CompIMPInitialise_KELVA::setAddOnFolder(const QString &folder)
{
    QMutexLocker lock(&g_addOnFolderMutex);
    g_addOnFolder = folder;
}

QString CompIMPInitialise_KELVA::addOnFolder()
{
    {
        QMutexLocker lock(&g_addOnFolderMutex);
        if (!g_addOnFolder.isEmpty())
            return g_addOnFolder;
    }
    // The Resources folder of the component's bundle, its last component
    // dropped, one folder up: the bundle's top folder.
    QString identifier = QString::fromLatin1(kEditorBundleIdentifier);
    const QString resources = NS_Utilities::moduleLocation(&identifier);
    // For a location /a/B/Contents/Resources, the part before the last slash is /a/B/Contents and
    // cdUp gives /a/B. A location with no slash, or only a leading one, yields an empty folder.
    const int slash = resources.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return QString();
    QDir folder(resources.left(slash));
    if (!folder.cdUp())
        return QString();
    // Without its own bundle the lookup answers the program's folder; a scan
    // from above it would try every library of an unrelated tree.
    if (!QFileInfo(folder.absoluteFilePath(QStringLiteral("Contents/Info.ini"))).isFile())
        return QString();
    return folder.absolutePath();
}

void CompIMPInitialise_KELVA::setTeardownWait(int ms)
{
    g_teardownWait = ms;
}

CompIMPInitialise_KELVA::CompIMPInitialise_KELVA(IKUnknown *outer, K_GUID, bool)
    : TComObject(outer, nullptr, &NonDelegatingQueryInterface)
{
    // Counted before initialisation, so instances() already includes a component that is still
    // being set up.
    ++g_instances;
    Init_CompIMPInitialise();
}

KRESULT CompIMPInitialise_KELVA::Init_CompIMPInitialise()
{
    m_appServer = CAppServer::Instance();
    m_disposing = false;
    setPageSize(DefaultPageWidth, DefaultPageHeight);
    m_prefs = std::make_unique<EditorIPrefsQuery_KELVA>(this);
    // The factory is read once here; m_memFactory is released only in dispose.
    MemAPIFactoryFunction factory = g_memAPIFactory.load();
    m_memFactory = factory ? factory() : MemAPI_Factory();
    // The sub-objects' counts start at 1 and stay there; their AddRef and
    // Release reach the component while it lives.
    m_sink = TCOMPtr<CompIMPNotificationSink>::adopt(new CompIMPNotificationSink(this));
    m_pages = TCOMPtr<CompISpecifyPropertyPages>::adopt(new CompISpecifyPropertyPages(this));
    m_filter = TCOMPtr<CompIMPEventFilter>::adopt(new CompIMPEventFilter(this));
    m_persist = TCOMPtr<CompIPersistStream>::adopt(new CompIPersistStream(this));
    m_services = TCOMPtr<CompIMPServices_KELVA>::adopt(new CompIMPServices_KELVA(this));

    // A UI server made on another thread is moved to the application's thread, so its Qt events
    // and queued calls are handled there.
    auto *server = new CUserInterfaceServer_KELVA(this);
    if (QCoreApplication *app = QCoreApplication::instance())
        if (server->thread() != app->thread())
            server->moveToThread(app->thread());
    m_ui = server;

    // With an empty folder no scan runs and the add-on list stays empty.
    m_addOns = std::make_unique<TCompIMPInitialisePrivate>();
    const QString folder = addOnFolder();
    // The component's own library is no add-on, also when this code was
    // linked into a program rather than loaded from the bundle.
    if (!folder.isEmpty())
        AddOnLoader::scan(QDir(folder),
                          {AddOnLoader::ownModuleFile(), QDir(folder).absoluteFilePath(QLatin1String(kEditorComponentFile))},
                          *m_addOns);
    return KResult::Ok;
}

CompIMPInitialise_KELVA::~CompIMPInitialise_KELVA()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // The proxies, host output and client are dropped under the component mutex before any
        // sub-object is released.
        releaseProxies();
        m_output.reset();
        m_clientSeen = nullptr;
        m_client.reset();
    }
    // The component's count is 0 now, so each sub-object's Release ends it.
    m_services.reset();
    m_persist.reset();
    m_filter.reset();
    m_pages.reset();
    m_sink.reset();
    // The count drops only after every sub-object is gone.
    --g_instances;
}

// ---------------------------------------------------------------- queries

KRESULT CompIMPInitialise_KELVA::NonDelegatingQueryInterface(TComFrame *self, K_GUID iid, void **out)
{
    if (!out)
        return KResult::InvalidArg;
    auto *component = static_cast<CompIMPInitialise_KELVA *>(self);
    // IUnknown and IMPInitialise are answered by the component itself with an AddRef; every other
    // interface is looked up in the sub-objects.
    if (iid == IID_IUnknown() || iid == IID_IMPInitialise()) {
        component->AddRef();
        *out = static_cast<IMPInitialise *>(component);
        return KResult::Ok;
    }
    // A failed lookup always leaves *out null.
    if (component->AggrQueryInterface(iid, out) == KResult::Ok)
        return KResult::Ok;
    *out = nullptr;
    return KResult::NoInterface;
}

KRESULT CompIMPInitialise_KELVA::AggrQueryInterface(K_GUID iid, void **out)
{
    // Each sub-object answers only its own interface; IUnknown is the
    // component's, answered before this.
    if (iid == IID_IUnknown())
        return KResult::NoInterface;
    // Sub-objects are asked in this fixed order, and the first to answer wins.
    if (ProxyQueryInterface(m_services.get(), iid, out) == KResult::Ok)
        return KResult::Ok;
    if (ProxyQueryInterface(m_filter.get(), iid, out) == KResult::Ok)
        return KResult::Ok;
    if (ProxyQueryInterface(m_persist.get(), iid, out) == KResult::Ok)
        return KResult::Ok;
    if (ProxyQueryInterface(m_sink.get(), iid, out) == KResult::Ok)
        return KResult::Ok;
    if (ProxyQueryInterface(m_pages.get(), iid, out) == KResult::Ok)
        return KResult::Ok;
    return KResult::NoInterface;
}

// ---------------------------------------------------------------- connection

KRESULT CompIMPInitialise_KELVA::MPConnect(IKUnknown *client, IMPAsyncOutput *output, MPINITIALISE_MODE,
                                           uint32_t, uint32_t *flags)
{
    KRESULT result = KResult::Unexpected;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // The mutex is recursive, so the MPDisconnect below can take it again; a second MPConnect
        // drops the first connection before storing the new client.
        if (!client || !flags)
            return ComponentLog::failed("MPConnect", KResult::InvalidArg, "no host client or no flags word");
        *flags &= IMPInitialise::ConnectFlagsKept;
        if (m_client)
            MPDisconnect();
        m_client = client;
        m_clientSeen = client;
        m_output = output;

        // The service is created only on the first connect that yields one, and is kept across
        // reconnects until dispose. A factory that answers Ok with a null pointer counts as
        // Unexpected, and without a factory the result stays Unexpected.
        IMemAPI *service = m_memAPI.load();
        if (!service) {
            if (m_memFactory) {
                void *out = nullptr;
                result = m_memFactory->QueryInterface(IID_IMemAPI(), &out);
                if (result == KResult::Ok && out) {
                    service = static_cast<IMemAPI *>(out);
                    m_memAPI = service;
                } else if (result == KResult::Ok) {
                    result = KResult::Unexpected;
                }
            }
        } else {
            result = KResult::Ok;
        }

        if (service) {
            int needed = service->MAPI_proxiesNeeded();
            // The count is clamped to the range 0 to kMaxProxies: -1 gives no proxies, and 40
            // gives 16.
            needed = needed < 0 ? 0 : needed > kMaxProxies ? kMaxProxies : needed;
            m_proxies.assign(size_t(needed), nullptr);
            // On the GUI thread the lists are read after the window can
            // paint; the add-ons' port choices wait for them.
            const bool later = settlesOnTimers();
            // The last constructor argument is false exactly when port lists settle on timers.
            // Each proxy is associated with the service before it connects to it.
            for (int i = 0; i < needed; ++i) {
                auto *proxy = new TInputOutput_KELVA(this, output, i, !later);
                m_proxies[size_t(i)] = proxy;
                service->MAPI_associate(proxy, m_prefs.get(), i, clientServices());
                proxy->connect(*service);
            }
            // The filter gets the full list here and is enabled only at the end of MPConnect.
            m_filter->setProxies(m_proxies);
            if (!m_proxies.empty())
                m_mainProxy.store(m_proxies.front(), std::memory_order_release);
            if (later)
                for (int i = needed - 1; i >= 0; --i)
                    settleOnTimers(i);
            // Add-ons are bound to the service only once, on the first connect that has one.
            initializeAddOnModules(m_ui.load());
            result = KResult::Ok;
        }
    }

    // The advise holds a reference on the component until MPDisconnect.
    uint32_t cookie = 0;
    // Advising runs outside the component mutex; the cookie is stored only when the call succeeds,
    // for MPDisconnect to unadvise.
    if (ConnectionAdvise(client, IID_IMPNotificationSink(), static_cast<IMPInitialise *>(this), true, &cookie))
        m_adviseCookie = cookie;

    // On failure the proxies just made are released, and the filter below is left disabled.
    if (result != KResult::Ok) {
        ComponentLog::failed("MPConnect", result,
                             m_memFactory ? "the memory service factory gave no memory service"
                                          : "no memory service factory is installed");
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        releaseProxies();
    }
    m_filter->setEnable(result == KResult::Ok);
    // A pending load is replayed only after a successful connect.
    if (result == KResult::Ok)
        m_persist->replayPendingLoad();
    return result;
}

KRESULT CompIMPInitialise_KELVA::MPDisconnect()
{
    // The component mutex keeps the proxies alive for inputOutput's callers.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Exchanging the cookie with 0 makes the unadvise happen once, even if MPDisconnect runs
    // again.
    const uint32_t cookie = m_adviseCookie.exchange(0);
    if (m_client && cookie)
        ConnectionUnadvise(m_client.get(), IID_IMPNotificationSink(), static_cast<IMPInitialise *>(this), true, cookie);
    // The filter is disabled first, dropping buffered events, before the proxies those events
    // would reach are released.
    m_filter->setEnable(false);
    m_mainProxy.store(nullptr, std::memory_order_release);
    // The service lets go of the proxies under its memory lock, so no send
    // of its own is still using one (or the host output) after this.
    if (IMemAPI *service = m_memAPI.load()) {
        const int needed = service->MAPI_proxiesNeeded();
        // Slots are cleared for the count the service reports now, capped at kMaxProxies as in
        // MPConnect.
        for (int i = 0; i < needed && i < kMaxProxies; ++i)
            service->MAPI_associate(nullptr, nullptr, i, nullptr);
    }
    releaseProxies();
    m_output.reset();
    m_clientSeen = nullptr;
    m_client.reset();
    return KResult::Ok;
}

void CompIMPInitialise_KELVA::releaseProxies()
{
    // The mutex is recursive, so MPConnect, MPDisconnect and the destructor can call this while
    // already holding it.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_mainProxy.store(nullptr, std::memory_order_release);
    // The filter is emptied first; setProxies waits for a delivery in progress, so no proxy is
    // released while the pusher is handing it an event.
    if (m_filter)
        m_filter->setProxies({});
    // Bumping the generation changes the number settleOnTimers and portsSettling give the settler,
    // so requests made for the old proxies carry a different number than later ones.
    m_generation.fetch_add(1, std::memory_order_acq_rel);
    std::vector<TInputOutput_KELVA *> proxies;
    // The member is swapped out before the loop, so inputOutput and numberOfProxies already see an
    // empty list while the old proxies are released.
    proxies.swap(m_proxies);
    for (TInputOutput_KELVA *proxy : proxies) {
        if (proxy) {
            proxy->disconnectService();
            // Each proxy is disconnected from the service before its reference is released.
            static_cast<IMIDIPortAccessor *>(proxy)->Release();
        }
    }
}

void CompIMPInitialise_KELVA::initializeAddOnModules(CUserInterfaceServer_KELVA *server)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    TCompIMPInitialisePrivate *list = m_addOns.get();
    IMemAPI *service = m_memAPI.load();
    // An add-on is bound to the memory API once; before there is one nothing
    // is marked, so a page shown before MPConnect does not cost the add-ons
    // their initialisation.
    if (!list || list->initialised || !service)
        return;
    // The flag is set before the calls, so an add-on is not initialised twice even if a call
    // re-enters this method.
    list->initialised = true;
    IClientServices *services = server;
    for (TAddOnDescriptor *descriptor : list->descriptors())
        if (descriptor->addOn)
            descriptor->addOn->GP_initialize(service, services);
}

void CompIMPInitialise_KELVA::doNotifyAboutUIEvent(unsigned int code)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (TCompIMPInitialisePrivate *list = m_addOns.get())
        for (TAddOnDescriptor *descriptor : list->descriptors())
            if (descriptor->addOn)
                descriptor->addOn->GP_uiEvent(code);
    // Every add-on hears the UI event before the service does.
    if (IMemAPI *service = m_memAPI.load())
        service->MAPI_uiEvent(code);
}

void CompIMPInitialise_KELVA::createEditorByCLSID(unsigned int flags, bool show, const QUuid &addOn, int editorId,
                                                  QWidget **out, CUserInterfaceServer_KELVA *server,
                                                  const QRect *geometry)
{
    if (!server || !m_addOns)
        return;
    // With a null add-on id, every add-on is visited with editor id 0; otherwise only the matching
    // add-on is visited, with editorId.
    const unsigned int id = addOn.isNull() ? 0u : unsigned(editorId);
    QPointer<CUserInterfaceServer_KELVA> alive(server);
    // The list does not change while a server routine is on the stack (the
    // teardown waits for it), so walking a copy of it is safe.
    const QList<TAddOnDescriptor *> descriptors = m_addOns->descriptors();
    // *out is cleared first, so it stays null when no add-on opens a window.
    if (out)
        *out = nullptr;
    for (TAddOnDescriptor *descriptor : descriptors) {
        if (!addOn.isNull() && addOn != descriptor->identifier())
            continue;
        // Every add-on's pass starts empty; the caller gets the last window
        // any of them opened.
        QWidget *opened = nullptr;
        server->editor_helper(show, id, descriptor, out ? &opened : nullptr, geometry, flags);
        if (out && opened)
            *out = opened;
        // If the server was deleted during editor_helper, the QPointer reads null and the walk
        // stops.
        if (!alive)
            return;
    }
}

QMdiArea *CompIMPInitialise_KELVA::workspace(QWidget *parent)
{
    // When NS_Utilities::mainThreadRunning() is false, the current workspace, possibly null, is
    // returned untouched.
    if (!NS_Utilities::mainThreadRunning())
        return m_workspace.data();
    IMemAPI *service = m_memAPI.load();
    if (QMdiArea *ws = m_workspace.data()) {
        CUserInterfaceServer_KELVA *server = m_ui.load();
        // Without a parent, the workspace goes under the server's step parent unless the service
        // answers Ok to MAPI_closingDown(false). It is then placed at 0,0 and handed to the
        // service again.
        if (!parent && server && !(service && service->MAPI_closingDown(false) == KResult::Ok))
            parent = server->stepParent(true);
        ws->setParent(parent);
        ws->move(0, 0);
        if (service)
            service->MAPI_setWorkspace(ws);
        return ws;
    }
    auto *ws = new QMdiArea(parent);
    ws->setObjectName(QStringLiteral("RX1/RX2 (Multi)"));
    ws->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ws->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_workspace = ws;
    if (service)
        service->MAPI_setWorkspace(ws);
    return ws;
}

QMdiArea *CompIMPInitialise_KELVA::currentWorkspace() const
{
    return m_workspace.data();
}

bool CompIMPInitialise_KELVA::documentDirty() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    IMemAPI *service = m_memAPI.load();
    if (!service)
        return false;
    // The dirty state lives on the object MAPI_qself returns when it is a TDocuSaveLoad; otherwise
    // the document reads as clean and setDocumentDirty does nothing.
    auto *document = dynamic_cast<NS_Utilities::TDocuSaveLoad *>(service->MAPI_qself());
    return document && document->DSL_documentDirty();
}

void CompIMPInitialise_KELVA::setDocumentDirty(bool dirty)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    IMemAPI *service = m_memAPI.load();
    if (!service)
        return;
    if (auto *document = dynamic_cast<NS_Utilities::TDocuSaveLoad *>(service->MAPI_qself()))
        document->DSL_setDocumentDirty(dirty);
}

QString CompIMPInitialise_KELVA::moduleLocation() const
{
    QString identifier = QString::fromLatin1(kEditorBundleIdentifier);
    const QString resources = NS_Utilities::moduleLocation(&identifier);
    const int slash = resources.lastIndexOf(QLatin1Char('/'));
    // For example, /a/b gives /a, /b gives /, and a path without a slash gives an empty string.
    return slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : resources.left(slash);
}

TInputOutput_KELVA *CompIMPInitialise_KELVA::inputOutput(int i) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Out-of-range indices, negative ones included, give null. The pointer carries no added
    // reference and is usable only while the proxies are not released.
    if (i < 0 || size_t(i) >= m_proxies.size())
        return nullptr;
    return m_proxies[size_t(i)];
}

int CompIMPInitialise_KELVA::numberOfProxies() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return int(m_proxies.size());
}

void CompIMPInitialise_KELVA::forceUpdatePortInformationForAll()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const bool later = settlesOnTimers();
    // Proxies are updated from the last one down; null slots are skipped.
    for (int i = int(m_proxies.size()) - 1; i >= 0; --i) {
        if (!m_proxies[size_t(i)])
            continue;
        if (later)
            settleOnTimers(i);
        else
            m_proxies[size_t(i)]->updatePortInformation();
    }
}

bool CompIMPInitialise_KELVA::settlesOnTimers()
{
    QCoreApplication *app = QCoreApplication::instance();
    // Timers are used only on the application's thread and only with a positive settle delay.
    return app && QThread::currentThread() == app->thread() && TInputOutput_KELVA::portListSettleDelay() > 0;
}

void CompIMPInitialise_KELVA::settleOnTimers(int index)
{
    // The settler is made on first use and deleted in dispose.
    if (!m_settler)
        m_settler = new Internal::PortSettler(this);
    m_settler->request(index, m_generation.load(std::memory_order_acquire));
}

bool CompIMPInitialise_KELVA::portsSettling() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The result is false while no settler exists.
    return m_settler && m_settler->settling(m_generation.load(std::memory_order_acquire));
}

IMemAPI *CompIMPInitialise_KELVA::memAPI() const
{
    // No reference is added; dispose can release the service after this returns.
    return m_memAPI.load();
}

IMemAPI *CompIMPInitialise_KELVA::acquireMemAPI() const
{
    // The reference is taken under the mutex, so dispose cannot release the service between the
    // load and the AddRef; the caller must Release it.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    IMemAPI *service = m_memAPI.load();
    if (service)
        service->AddRef();
    return service;
}

EditorIPrefsQuery_KELVA *CompIMPInitialise_KELVA::prefs() const
{
    return m_prefs.get();
}

IKUnknown *CompIMPInitialise_KELVA::client() const
{
    // The last connected client is read without the mutex, so any thread can call this; it is null
    // after MPDisconnect.
    return m_clientSeen.load(std::memory_order_acquire);
}

IMPAsyncOutput *CompIMPInitialise_KELVA::hostOutput() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_output.get();
}

IClientServices *CompIMPInitialise_KELVA::clientServices() const
{
    return m_ui.load();
}

void CompIMPInitialise_KELVA::setPageSize(int width, int height)
{
    m_pageWidth = width;
    m_pageHeight = height;
}

// ---------------------------------------------------------------- teardown

void CompIMPInitialise_KELVA::destroyFrame()
{
    Destroy_CompIMPInitialise();
}

void CompIMPInitialise_KELVA::Destroy_CompIMPInitialise()
{
    // A connected component is disconnected, and the service told it is closing down, before a
    // disposal path is chosen.
    if (client())
        MPDisconnect();
    if (IMemAPI *service = m_memAPI.load())
        service->MAPI_closingDown(true);
    // After dispose has started, later calls stop here.
    if (m_disposing.load())
        return;
    QObject *ms = CAppServer::MS();
    if (!ms) {
        // No Qt application (any more): no widget and no GUI thread to wait for.
        m_disposing = true;
        dispose();
        return;
    }
    // When NS_Utilities::mainThreadRunning() holds, disposal is handed to
    // ObjectWrapper_KELVA::retry.
    if (NS_Utilities::mainThreadRunning()) {
        ObjectWrapper_KELVA::retry(this, nullptr);
        return;
    }
    // Taken apart on the GUI thread; the releasing host thread waits a
    // bounded time for it.
    ObjectWrapper_KELVA::disposeOnGuiThread(this, g_teardownWait.load());
}

bool CompIMPInitialise_KELVA::tryDispose()
{
    // True means the component is disposed, now or earlier. False leaves it alive, because modal
    // dialogs were open (they are cancelled now) or the UI server was busy.
    if (m_disposing.load())
        return true;
    if (CUserInterfaceServer_KELVA *server = m_ui.load()) {
        TModalDialogObserver_KELVA *dialogs = server->modalDialogObserver();
        const bool modal = dialogs && dialogs->moreProcessingNeeded();
        if (modal)
            dialogs->cancelAllDialogs();
        if (modal || server->busy())
            return false;
    }
    // The flag is set before dispose, so Destroy_CompIMPInitialise and tryDispose do not dispose
    // twice.
    m_disposing = true;
    dispose();
    return true;
}

void CompIMPInitialise_KELVA::dispose()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // No event is applied with a service that is going.
        if (m_filter)
            m_filter->stopPusher();
        // No refresh step runs after this.
        delete m_settler;
        m_settler = nullptr;
        // The windows go while the add-ons that made them and the service
        // they are bound to are still there.
        delete m_ui.exchange(nullptr);
        delete m_workspace.data();
        m_addOns.reset();
        m_prefs.reset();
        // The service is swapped to null before its Release, so memAPI and acquireMemAPI stop
        // handing it out.
        if (IMemAPI *service = m_memAPI.exchange(nullptr))
            service->Release();
        if (m_memFactory) {
            m_memFactory->Release();
            m_memFactory = nullptr;
        }
    }
    // The app server pointer is copied because the member is gone after delete this; it is
    // released last.
    CAppServer *server = m_appServer;
    delete this;
    if (server)
        server->release();
}
