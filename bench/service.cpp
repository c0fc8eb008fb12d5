// The parameter memory service on the reference data folder:
//  - start-up, from the factory to the first IMemAPI answer (both maps built
//    from a fresh copy of the folder, since the definition-file cache never
//    reads a path twice), and the release of the service;
//  - one edit of a part volume, from MAPI_setIndParam to the bytes handed to
//    the port.
#include "OffscreenBenchMain.h"
#include "console/service/ReferenceData.h"
#include "interfaces/IUnknownIID.h"
#include "interfaces/TMIDIProxyInOut.h"
#include "model/CPrmCtrl.h"
#include "service/CSynthMemory.h"
#include "service/MemAPI_Factory.h"
#include "service/ZantorIMemAPI.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// A private copy of the data folder, made the module folder.
std::unique_ptr<QTemporaryDir> copyDataFolder()
{
    auto dir = std::make_unique<QTemporaryDir>();
    ReferenceData::copyTo(dir->path());
    CPrmCtrl::setModuleFolder(dir->path());
    return dir;
}

IMemAPI *makeService(IKUnknown *factory)
{
    void *out = nullptr;
    factory->QueryInterface(IID_IMemAPI(), &out);
    return static_cast<IMemAPI *>(out);
}

// Keeps the last message in a fixed buffer: no allocation per edit.
class CountingPort : public TMIDIProxyInOut
{
public:
    int read(int, const void *, bool, bool) override { return 0; }
    int write(int count, const void *bytes) override
    {
        m_length = count < int(sizeof m_last) ? count : int(sizeof m_last);
        std::memcpy(m_last, bytes, size_t(m_length));
        ++m_messages;
        return 1;
    }
    QUuid portIdentity(int) const override { return QUuid(); }
    KRESULT selectPorts(const QUuid[2], int) override { return KResult::Ok; }
    void setReceiveChannelMessages(bool) override {}
    bool receiveChannelMessages() const override { return false; }

    long m_messages = 0;
    int m_length = 0;
    unsigned char m_last[64] = {};
};

void BM_ServiceStartUp(benchmark::State &state)
{
    CSynthMemory::setMessageBoxHook([](const QString &, const QString &text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    IKUnknown *factory = MemAPI_Factory();
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = copyDataFolder();
        state.ResumeTiming();
        IMemAPI *api = makeService(factory);
        benchmark::DoNotOptimize(api->MAPI_getNumElements(nullptr));
        state.PauseTiming();
        auto *service = dynamic_cast<ZantorIMemAPI *>(api);
        if (!service->synthMemory()->multiMap() || !service->synthMemory()->voiceMap())
            state.SkipWithError("the reference data folder does not load");
        state.ResumeTiming();
        api->Release();
    }
    factory->Release();
    CPrmCtrl::setModuleFolder(QString());
}
BENCHMARK(BM_ServiceStartUp)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_SetPartVolume(benchmark::State &state)
{
    auto folder = copyDataFolder();
    IKUnknown *factory = MemAPI_Factory();
    IMemAPI *api = makeService(factory);
    CountingPort port;
    api->MAPI_associate(&port, nullptr, 0, nullptr);
    int value = 0;
    for (auto _ : state) {
        value ^= 1; // a changed value every time, so every call sends
        api->MAPI_setIndParam(0x37, 0x0D, 2, 100 + value, 0xFFFFFFFFu, IMemAPI::PostMarkDirty);
    }
    if (port.m_messages != long(state.iterations()))
        state.SkipWithError("not every edit was sent");
    state.counters["bytes/edit"] = port.m_length;
    api->MAPI_associate(nullptr, nullptr, 0, nullptr);
    api->Release();
    factory->Release();
    CPrmCtrl::setModuleFolder(QString());
}
BENCHMARK(BM_SetPartVolume)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return runOffscreenBenchmarks<QCoreApplication>(argc, argv);
}
