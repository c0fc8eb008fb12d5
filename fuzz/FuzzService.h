// The parameter memory service of a fuzz run, made through its factory as
// the editor component makes it, living for the whole run.
#pragma once

#include "interfaces/IUnknownIID.h"
#include "interfaces/TMIDIProxyInOut.h"
#include "service/CSynthMemory.h"
#include "service/MemAPI_Factory.h"
#include "service/ZantorIMemAPI.h"

#include <QFile>
#include <QString>

#include <initializer_list>

namespace Fuzz {

struct Service
{
    IMemAPI *api = nullptr;
    CSynthMemory *root = nullptr; // null: the service could not be made
};

// The service with both memory maps, the ports associated in order (the
// instrument's first). The files it keeps go below home.
inline Service openService(const QString &home, std::initializer_list<TMIDIProxyInOut *> ports)
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/data")));
    void *out = nullptr;
    IKUnknown *factory = MemAPI_Factory();
    if (!factory || factory->QueryInterface(IID_IMemAPI(), &out) != KResult::Ok)
        return {};
    auto *api = static_cast<IMemAPI *>(out);
    auto *service = dynamic_cast<ZantorIMemAPI *>(api);
    CSynthMemory *root = service ? service->synthMemory() : nullptr;
    if (!root || !root->multiMap() || !root->voiceMap())
        return {};
    int port = 0;
    for (TMIDIProxyInOut *p : ports)
        api->MAPI_associate(p, nullptr, port++, nullptr);
    return {api, root};
}

} // namespace Fuzz
