// The entry point of the parameter memory service: the editor component asks
// the process-wide factory for IMemAPI and gets a new service object each
// time.
#pragma once

#include "console/console_global.h"

#include "interfaces/IKUnknown.h"

#include <atomic>

// Any thread. The factory (one per process) with one reference added for the
// caller, who gives it back with Release. Never null.
extern "C" KELVA_CONSOLE_EXPORT IKUnknown *MemAPI_Factory();

class KELVA_CONSOLE_EXPORT ZantorMemAPIFactory : public IKUnknown
{
public:
    // A new service object for IMemAPI (count 1, the caller's); NoInterface
    // and a null *out for every other identifier, NoInterface for a null out.
    // The factory keeps no pointer to what it made.
    KRESULT QueryInterface(K_GUID iid, void **out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    virtual ~ZantorMemAPIFactory();

    // The living factory, or null.
    static ZantorMemAPIFactory *singleton();

private:
    friend IKUnknown *MemAPI_Factory();
    ZantorMemAPIFactory() = default;

    std::atomic<int32_t> m_refCount{1};
};
