#include "genericeditor/CompIMPInitialise_KELVA.h"

#include "appserver/CAppServer.h"
#include "appserver/TMarshallEvent_KELVA.h"
#include "console/service/MemAPI_Factory.h"
#include "genericeditor/CompIMPEventFilter.h"
#include "genericeditor/CompIMPNotificationSink.h"
#include "genericeditor/CompIMPServices_KELVA.h"
#include "genericeditor/CompIPersistStream.h"
#include "genericeditor/CompISpecifyPropertyPages.h"
#include "genericeditor/ConnectionPoints.h"
#include "genericeditor/EditorIPrefsQuery_KELVA.h"
#include "genericeditor/ObjectWrapper_KELVA.h"
#include "genericeditor/TInputOutput_KELVA.h"
#include "interfaces/IMemAPI.h"
#include "utilities/Utilities.h"

#include <QCoreApplication>

namespace {

std::atomic<CompIMPInitialise_KELVA::MemAPIFactoryFunction> g_memAPIFactory{nullptr};
std::atomic<int> g_instances{0};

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

CompIMPInitialise_KELVA::CompIMPInitialise_KELVA(IKUnknown *outer, K_GUID, bool)
    : TComObject(outer, nullptr, &NonDelegatingQueryInterface)
{
    ++g_instances;
    Init_CompIMPInitialise();
}

KRESULT CompIMPInitialise_KELVA::Init_CompIMPInitialise()
{
    m_appServer = CAppServer::Instance();
    m_disposing = false;
    setPageSize(996, 716);
    m_prefs = std::make_unique<EditorIPrefsQuery_KELVA>(this);
    MemAPIFactoryFunction factory = g_memAPIFactory.load();
    m_memFactory = factory ? factory() : MemAPI_Factory();
    // The sub-objects' counts start at 1 and stay there; their AddRef and
    // Release reach the component while it lives.
    m_sink = TCOMPtr<CompIMPNotificationSink>::adopt(new CompIMPNotificationSink(this));
    m_pages = TCOMPtr<CompISpecifyPropertyPages>::adopt(new CompISpecifyPropertyPages(this));
    m_filter = TCOMPtr<CompIMPEventFilter>::adopt(new CompIMPEventFilter(this));
    m_persist = TCOMPtr<CompIPersistStream>::adopt(new CompIPersistStream(this));
    m_services = TCOMPtr<CompIMPServices_KELVA>::adopt(new CompIMPServices_KELVA(this));
    return KResult::Ok;
}

CompIMPInitialise_KELVA::~CompIMPInitialise_KELVA()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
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
    --g_instances;
}

// ---------------------------------------------------------------- queries

KRESULT CompIMPInitialise_KELVA::NonDelegatingQueryInterface(TComFrame *self, K_GUID iid, void **out)
{
    if (!out)
        return KResult::InvalidArg;
    auto *component = static_cast<CompIMPInitialise_KELVA *>(self);
    if (iid == IID_IUnknown() || iid == IID_IMPInitialise()) {
        component->AddRef();
        *out = static_cast<IMPInitialise *>(component);
        return KResult::Ok;
    }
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

KRESULT CompIMPInitialise_KELVA::MPConnect(IKUnknown *client, IMPAsyncOutput *output, _MPINITIALISE_MODE,
                                           uint32_t, uint32_t *flags)
{
    KRESULT result = KResult::Unexpected;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!client || !flags)
            return KResult::InvalidArg;
        *flags &= 0x40;
        if (m_client)
            MPDisconnect();
        m_client = client;
        m_clientSeen = client;
        m_output = output;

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
            needed = needed < 0 ? 0 : needed > kMaxProxies ? kMaxProxies : needed;
            m_proxies.assign(size_t(needed), nullptr);
            for (int i = 0; i < needed; ++i) {
                auto *proxy = new TInputOutput_KELVA(this, output, i);
                m_proxies[size_t(i)] = proxy;
                service->MAPI_associate(proxy, m_prefs.get(), i, clientServices());
                proxy->connect(*service);
            }
            m_filter->setProxies(m_proxies);
            initializeAddOnModules(clientServices());
            result = KResult::Ok;
        }
    }

    // The advise holds a reference on the component until MPDisconnect.
    uint32_t cookie = 0;
    if (ConnectionAdvise(client, IID_IMPNotificationSink(), static_cast<IMPInitialise *>(this), true, &cookie))
        m_adviseCookie = cookie;

    if (result != KResult::Ok) {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        releaseProxies();
    }
    m_filter->setEnable(result == KResult::Ok);
    return result;
}

KRESULT CompIMPInitialise_KELVA::MPDisconnect()
{
    // The component mutex keeps the proxies alive for inputOutput's callers.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const uint32_t cookie = m_adviseCookie.exchange(0);
    if (m_client && cookie)
        ConnectionUnadvise(m_client.get(), IID_IMPNotificationSink(), static_cast<IMPInitialise *>(this), true, cookie);
    m_filter->setEnable(false);
    // The service lets go of the proxies under its memory lock, so no send
    // of its own is still using one (or the host output) after this.
    if (IMemAPI *service = m_memAPI.load()) {
        const int needed = service->MAPI_proxiesNeeded();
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
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_filter)
        m_filter->setProxies({});
    std::vector<TInputOutput_KELVA *> proxies;
    proxies.swap(m_proxies);
    for (TInputOutput_KELVA *proxy : proxies) {
        if (proxy) {
            proxy->disconnectService();
            static_cast<IMIDIPortAccessor *>(proxy)->Release();
        }
    }
}

void CompIMPInitialise_KELVA::initializeAddOnModules(IClientServices *)
{
}

TInputOutput_KELVA *CompIMPInitialise_KELVA::inputOutput(int i) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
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
    for (auto it = m_proxies.rbegin(); it != m_proxies.rend(); ++it)
        if (*it)
            (*it)->updatePortInformation();
}

IMemAPI *CompIMPInitialise_KELVA::memAPI() const
{
    return m_memAPI.load();
}

EditorIPrefsQuery_KELVA *CompIMPInitialise_KELVA::prefs() const
{
    return m_prefs.get();
}

IKUnknown *CompIMPInitialise_KELVA::client() const
{
    return m_clientSeen.load(std::memory_order_acquire);
}

IMPAsyncOutput *CompIMPInitialise_KELVA::hostOutput() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_output.get();
}

IClientServices *CompIMPInitialise_KELVA::clientServices() const
{
    return nullptr;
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
    if (client())
        MPDisconnect();
    if (IMemAPI *service = m_memAPI.load())
        service->MAPI_closingDown(true);
    if (m_disposing.exchange(true))
        return;
    QObject *ms = CAppServer::MS();
    if (!ms || NS_Utilities::mainThreadRunning()) {
        dispose();
        return;
    }
    // The preferences, the service and the component go on the GUI thread;
    // the releasing host thread waits a bounded time for it.
    ObjectWrapper_KELVA::disposeOnGuiThread(this, 4000);
}

void CompIMPInitialise_KELVA::dispose()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // No event is applied with a service that is going.
        if (m_filter)
            m_filter->stopPusher();
        m_prefs.reset();
        if (IMemAPI *service = m_memAPI.exchange(nullptr))
            service->Release();
        if (m_memFactory) {
            m_memFactory->Release();
            m_memFactory = nullptr;
        }
    }
    CAppServer *server = m_appServer;
    delete this;
    if (server)
        server->release();
}
