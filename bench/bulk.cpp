// Received dump processing: a whole multi and a whole user voice bank, as the
// virtual instrument answers them with no pause, taken in by the bulk engine
// (recognition, checks, storing, the next request). The instrument's answers
// are recorded once, so the figure is the editor's work alone; it is given in
// bytes of received bulk data a second, against the MIDI wire's 3,125.
#include "VirtualInstrument.h"
#include "console/service/ReferenceData.h"
#include "interfaces/TMIDIProxyInOut.h"
#include "model/CPrmCtrl.h"
#include "model/CBulk.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The editor's instrument port: a request goes to the instrument at once and
// its answers wait in order; or, while not recording, requests are dropped.
class Port : public TMIDIProxyInOut
{
public:
    int read(int, const void *, bool, bool) override { return 0; }
    int write(int count, const void *bytes) override
    {
        if (instrument)
            for (const auto &r : instrument->receive(QByteArray(static_cast<const char *>(bytes), count)))
                pending.push_back(r.bytes);
        return 1;
    }
    QUuid portIdentity(int) const override { return QUuid(); }
    KRESULT selectPorts(const QUuid[2], int) override { return KResult::Ok; }
    void setReceiveChannelMessages(bool) override {}
    bool receiveChannelMessages() const override { return false; }

    VirtualInstrument *instrument = nullptr;
    std::deque<QByteArray> pending;
};

struct Setup
{
    QTemporaryDir dir;
    CPrmCtrl multi;
    CPrmCtrl voice;
    VirtualInstrument instrument;
    Port port;
    bool ok = false;

    Setup()
    {
        ReferenceData::copyTo(dir.path());
        CPrmCtrl::setModuleFolder(dir.path());
        ok = multi.CreatePrmCtrl(0) && voice.CreatePrmCtrl(1)
            && instrument.load(dir.path() + QStringLiteral("/VOZIVUDI/RX1_2"));
        instrument.fillPattern(1);
        multi.SetMIDI(&port, 0);
        voice.SetMIDI(&port, 0);
    }

    // Every message the instrument answers a request with, in order.
    std::vector<QByteArray> record(CBulk *bulk, const std::function<void()> &start)
    {
        std::vector<QByteArray> out;
        port.instrument = &instrument;
        start();
        while (!port.pending.empty()) {
            out.push_back(port.pending.front());
            port.pending.pop_front();
            bulk->MidiRecieve(reinterpret_cast<const uchar *>(out.back().constData()), int(out.back().size()));
        }
        port.instrument = nullptr;
        return out;
    }
};

Setup &setup()
{
    static Setup s;
    return s;
}

void run(benchmark::State &state, CBulk *bulk, const std::function<void()> &start)
{
    Setup &s = setup();
    if (!s.ok) {
        state.SkipWithError("the data folder did not load");
        return;
    }
    const std::vector<QByteArray> messages = s.record(bulk, start);
    qint64 bytes = 0;
    for (const QByteArray &m : messages)
        bytes += m.size();
    for (auto _ : state) {
        start();
        for (const QByteArray &m : messages)
            bulk->MidiRecieve(reinterpret_cast<const uchar *>(m.constData()), int(m.size()));
    }
    if (bulk->GetRequestState() != CBulk::StateIdle)
        state.SkipWithError("the receive did not finish");
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["messages"] = double(messages.size());
}

void BM_ReceiveMulti(benchmark::State &state)
{
    CBulk *bulk = setup().multi.GetBulk();
    run(state, bulk, [bulk] { bulk->MultiReq(-1); });
}
BENCHMARK(BM_ReceiveMulti)->Unit(benchmark::kMicrosecond);

void BM_ReceiveUserBank(benchmark::State &state)
{
    CBulk *bulk = setup().voice.GetBulk();
    run(state, bulk, [bulk] { bulk->BulkReq(0, -1); });
}
BENCHMARK(BM_ReceiveUserBank)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
