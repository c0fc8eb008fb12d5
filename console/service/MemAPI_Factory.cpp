#include "service/MemAPI_Factory.h"

#include "service/ZantorIMemAPI.h"

#include "interfaces/IMemAPI.h"
#include "interfaces/IUnknownIID.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

ZantorMemAPIFactory *s_singleton = nullptr;

// Guards s_singleton: the first call may come from any host thread.
QMutex &singletonLock()
{
    static QMutex lock;
    return lock;
}

} // namespace

IKUnknown *MemAPI_Factory()
{
    QMutexLocker lock(&singletonLock());
    if (s_singleton) {
        // A factory whose count already reached 0 is being deleted by the
        // thread that gave back its last reference: it is not revived.
        int32_t count = s_singleton->m_refCount.load();
        while (count > 0) {
            if (s_singleton->m_refCount.compare_exchange_weak(count, count + 1))
                return s_singleton;
        }
    }
    s_singleton = new ZantorMemAPIFactory;
    return s_singleton;
}

ZantorMemAPIFactory *ZantorMemAPIFactory::singleton()
{
    QMutexLocker lock(&singletonLock());
    return s_singleton;
}

ZantorMemAPIFactory::~ZantorMemAPIFactory()
{
    QMutexLocker lock(&singletonLock());
    if (s_singleton == this)
        s_singleton = nullptr;
}

KRESULT ZantorMemAPIFactory::QueryInterface(K_GUID iid, void **out)
{
    if (!out)
        return KResult::NoInterface;
    *out = nullptr;
    if (iid != IID_IMemAPI())
        return KResult::NoInterface;
    IMemAPI *service = new ZantorIMemAPI(nullptr, IID_IUnknown(), false);
    *out = service;
    return KResult::Ok;
}

uint32_t ZantorMemAPIFactory::AddRef()
{
    return uint32_t(m_refCount.fetch_add(1) + 1);
}

uint32_t ZantorMemAPIFactory::Release()
{
    const int32_t count = m_refCount.fetch_sub(1) - 1;
    if (count == 0)
        delete this;
    return uint32_t(count);
}
