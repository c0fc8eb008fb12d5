// Opening the detail windows on the reference data: a part detail window and
// the common detail window, each from the add-on's GP_create through binding
// (EX_postInitialize) to its first rendering, then closed again. The common
// window's first opening lists the effect types (the texts of 3 x 16384
// values); later openings reuse the lists its add-on keeps.
#include "console/service/ServiceFixture.h"

#include "addons/commondetail/CommonDetailAddOn.h"
#include "addons/partdetail/PartDetailAddOn.h"
#include "interfaces/IGenericEditorPluginInterface.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace {

struct Rig
{
    ServiceFixture::MessageRecorder messages;
    ServiceFixture::DataFolder folder;
    ServiceFixture::Service service;
    ServiceFixture::RecordingPort port;
    Rig()
    {
        if (service.api)
            service.api->MAPI_associate(&port, nullptr, 0, nullptr);
    }
    ~Rig()
    {
        if (service.api)
            service.api->MAPI_associate(nullptr, nullptr, 0, nullptr);
    }
};

Rig *rig = nullptr;

template <class AddOn>
void openWindow(benchmark::State &state, int subId, bool freshAddOn = false)
{
    IMemAPI *api = rig->service.api;
    auto *addOn = new AddOn;
    addOn->GP_initialize(api, nullptr);
    for (auto _ : state) {
        if (freshAddOn) {
            state.PauseTiming();
            addOn->Release();
            addOn = new AddOn;
            addOn->GP_initialize(api, nullptr);
            state.ResumeTiming();
        }
        QWidget *window = addOn->GP_create(subId, nullptr);
        IEditorExtensions *page = addOn->GP_extension(window, nullptr);
        page->EX_postInitialize(api);
        QPixmap shown = window->grab();
        benchmark::DoNotOptimize(shown);
        state.PauseTiming();
        delete window;
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
    }
    addOn->Release();
}

void BM_OpenPartDetailWindow(benchmark::State &state)
{
    openWindow<PartDetailAddOn>(state, 4);
}
BENCHMARK(BM_OpenPartDetailWindow)->Unit(benchmark::kMillisecond);

void BM_OpenCommonDetailWindow(benchmark::State &state)
{
    openWindow<CommonDetailAddOn>(state, 0);
}
BENCHMARK(BM_OpenCommonDetailWindow)->Unit(benchmark::kMillisecond);

void BM_OpenCommonDetailWindowFirstTime(benchmark::State &state)
{
    openWindow<CommonDetailAddOn>(state, 0, true);
}
BENCHMARK(BM_OpenCommonDetailWindowFirstTime)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    rig = new Rig;
    if (!rig->service.loaded()) {
        std::fprintf(stderr, "the reference data folder did not load\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    delete rig;
    return 0;
}
