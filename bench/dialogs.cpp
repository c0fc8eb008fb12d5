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
#include "bench/WireSetup.h"
#include "console/service/BulkRig.h"

#include "addons/dialogs/DialogRig.h"
#include "addons/dialogs/ReceiveDialog.h"
#include "addons/dialogs/ReceivingDialog.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <functional>

namespace {

using BenchWire::Setup;
using DialogRig::Wired;
using Clock = std::chrono::steady_clock;

Setup *started(benchmark::State &state)
{
    static Setup s([](VirtualInstrument &instrument) { BulkRig::useKnownBanks(instrument); });
    return BenchWire::ready(state, s);
}

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

void report(benchmark::State &state, Setup &s, double elapsedMs)
{
    const InstrumentLink::WireStats stats = s.link->wireStats();
    BenchWire::report(state, elapsedMs, BenchWire::wireAndPausesMs(stats), stats);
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
