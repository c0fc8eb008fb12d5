// The host program:
//  - start-up: bin/rx12edit as a process of its own, offscreen, with its
//    built-in instrument, from the start of the process to its window shown
//    with the component connected (the service has built both memory maps by
//    then); the resident memory at that moment is reported as a counter;
//  - one edit: MAPI_setIndParam of a part volume until its bytes arrive at
//    another JACK port of a private JACK server (the dummy driver's period
//    decides much of it).
#include "OffscreenBenchMain.h"
#include "genericeditor/CompIMPInitialise_KELVA.h"
#include "genericeditor/TInputOutput_KELVA.h"
#include "host/ComponentHost.h"
#include "host/HostApplication.h"
#include "interfaces/IMemAPI.h"
#include "platform/KCFPlugIn.h"
#include "platform/midi/KCoreMIDI.h"
#include "support/JackServer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <mutex>

extern "C" void *MacLoaderFactory(void *allocator, KCF::UUIDRef typeId);

namespace {

void BM_HostStartToWindowShown(benchmark::State &state)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    double resident = 0;
    double inside = 0;
    for (auto _ : state) {
        QProcess host;
        host.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        host.start(QStringLiteral(KELVA_BINARY_DIR "/bin/rx12edit"),
                   {QStringLiteral("--virtual"), QStringLiteral("--quit-when-ready")});
        if (!host.waitForFinished(30000) || host.exitCode() != 0) {
            state.SkipWithError("rx12edit did not start and end");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // "ready <ms> ms, <kB> kB resident, editor connected"
        const QList<QByteArray> words = host.readAllStandardOutput().split(' ');
        if (words.size() < 8 || words[0] != "ready" || !words.last().startsWith("connected")) {
            state.SkipWithError("rx12edit did not connect its editor");
            return;
        }
        inside = words[1].toDouble();
        resident = words[3].toDouble();
    }
    state.counters["resident_MB"] = resident / 1024.0;
    state.counters["main_to_shown_ms"] = inside;
}
BENCHMARK(BM_HostStartToWindowShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

struct Arrival
{
    std::mutex mutex;
    std::condition_variable changed;
    long messages = 0;
};

void arrived(const MIDIPacketList *, void *refCon, void *)
{
    auto *a = static_cast<Arrival *>(refCon);
    std::lock_guard<std::mutex> lock(a->mutex);
    ++a->messages;
    a->changed.notify_all();
}

// Every JACK client of this process closes before its server ends: libjack
// keeps the server registry it found while any client is open, so a client
// left on a server that is gone would keep the next round's server out of
// reach ("took no client"), and the MIDI layer would go on talking to the
// dead one. Leaving the JACK back end for the virtual one closes its clients.
class JackRound
{
public:
    ~JackRound()
    {
        if (m_client)
            MIDIClientDispose(m_client);
        KMIDISelectBackEnd(KMIDIBackEnd::Virtual);
    }
    MIDIClientRef *client() { return &m_client; }

private:
    MIDIClientRef m_client = 0;
};

// A round that cannot start says why and still ends with the iteration count
// of the rounds that ran: over repetitions, Google Benchmark (1.7) stops the
// whole program at its statistics when an errored round's count differs,
// which it does for a round that never entered its loop.
void skipRound(benchmark::State &state, const QString &why)
{
    state.SkipWithError(why.toUtf8().constData());
    for (auto _ : state) {
    }
}

void BM_EditToBytesOnJackPort(benchmark::State &state)
{
    JackServer jack;
    if (!jack.start()) {
        skipRound(state, jack.error());
        return;
    }
    JackRound round;
    if (KMIDISelectBackEnd(KMIDIBackEnd::JACK) != noErr) {
        skipRound(state, QStringLiteral("no JACK"));
        return;
    }
    // The receiving end: a JACK port of its own.
    Arrival arrival;
    MIDIEndpointRef sink = 0;
    MIDIClientCreate(QStringLiteral("bench"), nullptr, nullptr, round.client());
    MIDIDestinationCreate(*round.client(), QStringLiteral("bench sink"), &arrived, &arrival, &sink);

    TInputOutput_KELVA::setPortListSettleDelay(0);
    HostOptions options;
    options.backEnd = QStringLiteral("jack");
    options.midiOut = QStringLiteral("bench sink");
    {
        HostApplication host(options);
        host.setComponentFactory(reinterpret_cast<void *(*)(void *, const void *)>(&MacLoaderFactory));
        QString error;
        if (!host.startMidi(&error) || !host.startEditor(&error)) {
            skipRound(state, error);
            return;
        }
        auto *component = static_cast<CompIMPInitialise_KELVA *>(host.componentHost()->component());
        IMemAPI *api = component->memAPI();
        api->MAPI_setPortsFromPreferences();
        int value = 0;
        long expected = 0;
        for (auto _ : state) {
            value ^= 1;
            const auto start = std::chrono::steady_clock::now();
            api->MAPI_setIndParam(0x37, 0x0D, 2, 100 + value, 0xFFFFFFFFu, IMemAPI::PostMarkDirty);
            ++expected;
            std::unique_lock<std::mutex> lock(arrival.mutex);
            if (!arrival.changed.wait_for(lock, std::chrono::seconds(5), [&] { return arrival.messages >= expected; })) {
                state.SkipWithError("the bytes did not arrive");
                break;
            }
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        host.stop();
    }
}
BENCHMARK(BM_EditToBytesOnJackPort)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

int main(int argc, char **argv)
{
    return runOffscreenBenchmarks<QApplication>(argc, argv);
}
