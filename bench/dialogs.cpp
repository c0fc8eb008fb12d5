// The multi received through the multi receive window and a user voice bank
// through the receive dialog, over the virtual instrument's wire model
// (31,250 baud each way, the instrument's pauses between dumps), the dialogs
// run modally as the editor runs them. The figure is the ratio of the
// elapsed time, from the start of the receive to the dialog showing its
// completion, to the wire's own time for the same bytes and pauses: the
// dialogs should add no waits of their own (target: within 1.1 together
// with the session object). close_ms is the multi window's own pause after
// completion, before it closes.
//
// Run: bench/bench_dialogs. Each case takes as long as the wire does.
#include "InstrumentLink.h"
#include "VirtualInstrument.h"
#include "console/service/BulkRig.h"
#include "console/service/ReferenceData.h"
#include "console/service/SessionDoubles.h"
#include "interfaces/IUnknownIID.h"
#include "model/CPrmCtrl.h"
#include "service/MemAPI_Factory.h"
#include "service/ZantorQObj.h"

#include "addons/dialogs/ReceiveDialog.h"
#include "addons/dialogs/ReceivingDialog.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// The transmit interval (preference 516), the definition files' own pause.
constexpr int kIntervalMs = 10;

template <class T>
class Wired : public T
{
public:
    explicit Wired(IMemAPI *memory) : T(nullptr, nullptr, true), m_memory(memory) {}
    IMemAPI *memapi() const override { return m_memory; }

private:
    IMemAPI *m_memory;
};

struct Setup
{
    QTemporaryDir dir;
    VirtualInstrument instrument;
    std::unique_ptr<InstrumentLink> link;
    SessionRig::FakePrefs prefs;
    IKUnknown *factory = nullptr;
    IMemAPI *api = nullptr;
    std::unique_ptr<SessionRig::ServicePort> reader;
    bool ok = false;

    Setup()
    {
        ReferenceData::copyTo(dir.path());
        CPrmCtrl::setModuleFolder(dir.path());
        if (!instrument.load(dir.path() + QStringLiteral("/VOZIVUDI/RX1_2")))
            return;
        instrument.fillPattern(5);
        BulkRig::useKnownBanks(instrument);
        link = std::make_unique<InstrumentLink>(instrument);
        link->setTimeScale(1);
        link->setWireModel(true);
        prefs.setProperty(516, kIntervalMs);
        factory = MemAPI_Factory();
        void *out = nullptr;
        if (!factory || factory->QueryInterface(IID_IMemAPI(), &out) != KResult::Ok)
            return;
        api = static_cast<IMemAPI *>(out);
        api->MAPI_associate(link->port(), &prefs, 0, nullptr);
        reader = std::make_unique<SessionRig::ServicePort>(api);
        link->setReceiver(reader.get());
        ok = qobject_cast<ZantorIMemAPIQObject *>(api->MAPI_qself()) != nullptr;
    }
    ~Setup()
    {
        if (link)
            link->stop();
        if (api) {
            api->MAPI_associate(nullptr, nullptr, 0, nullptr);
            api->Release();
        }
        if (factory)
            factory->Release();
    }
};

Setup *started(benchmark::State &state)
{
    static Setup s;
    if (s.ok)
        return &s;
    state.SkipWithError("the service or the instrument did not start");
    return nullptr;
}

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

void report(benchmark::State &state, Setup &s, double elapsedMs)
{
    const InstrumentLink::WireStats stats = s.link->wireStats();
    const double wire = InstrumentLink::wireMs(stats.bytesToInstrument + stats.bytesFromInstrument)
                        + stats.instrumentPausesMs;
    state.SetIterationTime(elapsedMs / 1000.0);
    state.counters["ratio"] = elapsedMs / wire;
    state.counters["wire_ms"] = wire;
    state.counters["elapsed_ms"] = elapsedMs;
    state.counters["bytes"] = double(stats.bytesToInstrument + stats.bytesFromInstrument);
}

// Polls step every millisecond from inside the dialog's modal loop.
void poll(QObject *owner, std::function<bool()> step)
{
    auto *timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, owner, [timer, step] {
        if (step())
            timer->stop();
    });
    timer->start(1);
}

void BM_ReceiveMultiThroughTheDialog(benchmark::State &state)
{
    Setup *s = started(state);
    if (!s)
        return;
    for (auto _ : state) {
        s->link->resetWireStats();
        auto *dialog = new Wired<ReceivingDialog>(s->api);
        double complete = 0;
        Clock::time_point begin;
        QObject::connect(dialog->ReceiveProgressBar, &QProgressBar::valueChanged, dialog, [&](int v) {
            if (v == 100 && complete == 0)
                complete = msSince(begin);
        });
        begin = Clock::now();
        dialog->execute();
        const double closed = msSince(begin);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (complete == 0) {
            state.SkipWithError("the receive did not complete");
            return;
        }
        report(state, *s, complete);
        state.counters["close_ms"] = closed - complete;
    }
}
BENCHMARK(BM_ReceiveMultiThroughTheDialog)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReceiveUserBankThroughTheDialog(benchmark::State &state)
{
    Setup *s = started(state);
    if (!s)
        return;
    const int bank = int(state.range(0));
    for (auto _ : state) {
        s->link->resetWireStats();
        auto *dialog = new Wired<ReceiveDialog>(s->api);
        Clock::time_point begin;
        double complete = 0;
        bool startedReceive = false;
        poll(dialog, [&] {
            if (QApplication::activeModalWidget() != dialog)
                return false;
            if (!startedReceive) {
                dialog->ReceiveTypeComboBox->setCurrentIndex(bank);
                begin = Clock::now();
                dialog->StartButton->click();
                startedReceive = true;
                return false;
            }
            const QString title = dialog->GroupBox->title();
            if (title == QStringLiteral("Receive completed successfully")) {
                complete = msSince(begin);
                dialog->CloseButton->click();
                return true;
            }
            if (title != QStringLiteral("Receiving...")) {
                dialog->CloseButton->click();
                return true;
            }
            return false;
        });
        dialog->execute();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (complete == 0) {
            state.SkipWithError("the receive did not complete");
            return;
        }
        report(state, *s, complete);
    }
}
BENCHMARK(BM_ReceiveUserBankThroughTheDialog)
    ->Arg(3)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
