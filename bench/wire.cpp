// A whole user voice bank received and transmitted through the session
// object, over the virtual instrument's wire model (31,250 baud each way, the
// instrument's pauses between dumps). The figure is the ratio of the elapsed
// time to the wire's own time for the same bytes and waits: the editor should
// add no idle gaps of its own (target: within 1.1).
//
// The wire's own time:
//  - receive: every byte both ways at 3,125 bytes a second, plus the pauses
//    the instrument keeps between the dumps of a reply (the transmit
//    interval its special request carries);
//  - transmit: the identity exchange's bytes, then the messages as an
//    editor without any cost of its own would send them: one handed to the
//    port every transmit interval (the pace the instrument asks for), each
//    on the wire as soon as the wire is free.
//
// A total recall of the whole instrument, both ways, is measured the same way.
//
// Run: bench/bench_wire [--benchmark_filter=...]. Each case takes as long as
// the wire does (seconds to minutes).
#include "bench/WireSetup.h"
#include "interfaces/HostProtocol.h"
#include "service/TotalRecall.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

using BenchWire::report;
using BenchWire::Setup;
using BenchWire::wireAndPausesMs;

// The shared setup; null, the benchmark skipped, when it did not start.
Setup *started(benchmark::State &state)
{
    static Setup s;
    return BenchWire::ready(state, s);
}

void BM_ReceiveUserBankOverTheWire(benchmark::State &state)
{
    Setup *s = started(state);
    if (!s)
        return;
    const int bank = int(state.range(0));
    for (auto _ : state) {
        const double elapsed = s->transfer([&] { s->session->requestUserVoiceBulk(bank); });
        const InstrumentLink::WireStats stats = s->link->wireStats();
        report(state, elapsed, wireAndPausesMs(stats), stats);
    }
}
BENCHMARK(BM_ReceiveUserBankOverTheWire)->Arg(3)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TransmitUserBankOverTheWire(benchmark::State &state)
{
    Setup *s = started(state);
    if (!s)
        return;
    const int bank = int(state.range(0));
    for (auto _ : state) {
        const double elapsed = s->transfer([&] { s->session->sendUserVoiceBulk(bank); });
        const InstrumentLink::WireStats stats = s->link->wireStats();
        // The identity request went first and its reply came back; then the
        // steps of the send, paced at the interval the session chose.
        // An editor without any cost of its own: the exchange, then a
        // message handed over every interval, each going out as soon as the
        // wire is free.
        const int interval = s->session->sendInterval();
        const QList<int> &sizes = stats.sizesToInstrument;
        const double exchange = sizes.isEmpty() ? 0.0
                                                : InstrumentLink::wireMs(sizes.first() + stats.bytesFromInstrument);
        double wire = exchange;
        for (int i = 1; i < sizes.size(); ++i) {
            const double handed = exchange + double(i - 1) * interval;
            wire = std::max(wire, handed) + InstrumentLink::wireMs(sizes.at(i));
        }
        report(state, elapsed, wire, stats);
        state.counters["interval_ms"] = interval;
    }
}
BENCHMARK(BM_TransmitUserBankOverTheWire)->Arg(3)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The host's progress handler of a recall: it only counts.
class Progress : public IMPClientProgressHandler
{
public:
    KRESULT QueryInterface(K_GUID, void **out) override
    {
        if (out)
            *out = nullptr;
        return KResult::NoInterface;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    KRESULT MPProgress(uint32_t, int32_t position, int32_t, const char16_t *) override
    {
        last = position;
        ++reports;
        return KResult::Ok;
    }
    KRESULT MPFailed(uint32_t, KRESULT code) override
    {
        failure = code;
        return KResult::Ok;
    }
    std::atomic<int> last{0};
    std::atomic<int> reports{0};
    std::atomic<int> failure{0};
};

// A total recall of the whole instrument (the multi and every user bank,
// feature mask 0) as the host starts it, on a thread of its own, over the
// wire model. The wire's own time: the bytes both ways and the instrument's
// pauses; a download's pauses between features are required waits of the
// recall and are added to it (wire_ms), and left out in wire_only_ms. The
// transmit pace (10 ms) is below each dump's wire time, so it adds nothing.
void BM_RecallWholeInstrumentOverTheWire(benchmark::State &state)
{
    Setup *s = started(state);
    if (!s)
        return;
    const bool upload = state.range(0) != 0;
    for (auto _ : state) {
        Progress progress;
        s->link->resetWireStats();
        std::atomic<bool> done{false};
        KRESULT result = KResult::Fail;
        const auto begin = std::chrono::steady_clock::now();
        std::thread host([&] {
            result = s->api->MAPI_totalRecall(nullptr, upload, 0, &progress, nullptr);
            done = true;
        });
        s->runUntilQuiet([&done] { return done.load(); });
        host.join();
        const double elapsed =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        if (result != KResult::Ok || progress.failure.load() != 0 || progress.last.load() != 100) {
            state.SkipWithError("the recall did not complete");
            return;
        }
        const InstrumentLink::WireStats stats = s->link->wireStats();
        const RecallLogic::Timing t = RecallLogic::timing();
        const int features = 2;
        const double wire = wireAndPausesMs(stats);
        // A download waits between its features with the wire idle; an
        // upload's pauses pass while the wire still carries what was
        // handed to it, so they add nothing.
        const double pauses =
            upload ? 0.0 : (features - 1) * double(t.pauseBetweenDownloadsMs) + t.pauseAfterLastDownloadMs;
        report(state, elapsed, wire + pauses, stats);
        state.counters["wire_only_ms"] = wire;
        state.counters["messages"] = double(stats.messagesToInstrument + stats.messagesFromInstrument);
        state.counters["reports"] = progress.reports.load();
    }
}
BENCHMARK(BM_RecallWholeInstrumentOverTheWire)
    ->ArgName("upload")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
