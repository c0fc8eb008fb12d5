// What the benchmarks over the virtual instrument's wire model share: the
// reference data in a folder of its own, the instrument behind a link at
// real time (31,250 baud each way, the instrument's pauses between dumps),
// the session object bound to it, and the figures every case reports (the
// elapsed time against the wire's own time for the same bytes and pauses).
//
// GUI thread: the link and the session deliver through the event loop.
#pragma once

#include "InstrumentLink.h"
#include "VirtualInstrument.h"
#include "console/service/ReferenceData.h"
#include "console/service/SessionDoubles.h"
#include "interfaces/IUnknownIID.h"
#include "model/CPrmCtrl.h"
#include "service/MemAPI_Factory.h"
#include "service/ZantorQObj.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QObject>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace BenchWire {

// The transmit interval (preference 516), the definition files' own pause.
constexpr int kIntervalMs = 10;

struct Setup
{
    QTemporaryDir dir;
    VirtualInstrument instrument;
    std::unique_ptr<InstrumentLink> link;
    SessionRig::FakePrefs prefs;
    IKUnknown *factory = nullptr;
    IMemAPI *api = nullptr;
    ZantorIMemAPIQObject *session = nullptr;
    std::unique_ptr<SessionRig::ServicePort> reader;
    bool ok = false;

    // prepare sees the instrument once its memory is filled, before the link
    // is made.
    explicit Setup(const std::function<void(VirtualInstrument &)> &prepare = {})
    {
        ReferenceData::copyTo(dir.path());
        CPrmCtrl::setModuleFolder(dir.path());
        if (!instrument.load(dir.path() + QStringLiteral("/VOZIVUDI/RX1_2")))
            return;
        instrument.fillPattern(5);
        if (prepare)
            prepare(instrument);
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
        session = qobject_cast<ZantorIMemAPIQObject *>(api->MAPI_qself());
        reader = std::make_unique<SessionRig::ServicePort>(api);
        link->setReceiver(reader.get());
        ok = session != nullptr;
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
    Setup(const Setup &) = delete;
    Setup &operator=(const Setup &) = delete;

    // Runs the event loop until done() and the wire is quiet.
    void runUntilQuiet(const std::function<bool()> &done)
    {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done() && link->waitUntilIdle(0))
                loop.quit();
        });
        poll.start(1);
        loop.exec();
    }

    // Runs the event loop until the session reports 100 % and the wire is
    // quiet; the elapsed milliseconds.
    double transfer(const std::function<void()> &start)
    {
        link->resetWireStats();
        bool finished = false;
        QObject context;
        QObject::connect(session, &ZantorIMemAPIQObject::bulkProgressChanged, &context,
                         [&](int p) { finished = finished || p == 100; }, Qt::QueuedConnection);
        const auto begin = std::chrono::steady_clock::now();
        start();
        runUntilQuiet([&finished] { return finished; });
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    }
};

// s when it started; else null, with the benchmark skipped.
inline Setup *ready(benchmark::State &state, Setup &s)
{
    if (s.ok)
        return &s;
    state.SkipWithError("the service or the instrument did not start");
    return nullptr;
}

// The bytes both ways at the wire's rate, and the instrument's pauses
// between the dumps of its replies.
inline double wireAndPausesMs(const InstrumentLink::WireStats &stats)
{
    return InstrumentLink::wireMs(stats.bytesToInstrument + stats.bytesFromInstrument) + stats.instrumentPausesMs;
}

inline void report(benchmark::State &state, double elapsedMs, double wireMs, const InstrumentLink::WireStats &stats)
{
    state.SetIterationTime(elapsedMs / 1000.0);
    state.counters["ratio"] = elapsedMs / wireMs;
    state.counters["wire_ms"] = wireMs;
    state.counters["elapsed_ms"] = elapsedMs;
    state.counters["bytes"] = double(stats.bytesToInstrument + stats.bytesFromInstrument);
}

} // namespace BenchWire
