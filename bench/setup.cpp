// Setup opened from the running editor: the elapsed time from the command
// (what the menu entry does: the dialogs add-on's editor 5 opened)
// to the dialog's first paint, with the component connected on the GUI
// thread as rx12edit connects it, its port-settle pauses at their real
// length, the real service on the reference data and the dialogs add-on
// loaded from a bundle. The dialog asks for fresh port lists as it opens;
// the figure shows whether their pauses stand before its paint (target:
// under 50 ms). The host is the tests' fake one, with two ports each way.
//
// Run: bench/bench_setup (offscreen).
#include "OffscreenBenchMain.h"
#include "console/service/ReferenceData.h"
#include "genericeditor/CUserInterfaceServer_KELVA.h"
#include "genericeditor/CompIMPInitialise_KELVA.h"
#include "genericeditor/CompIPropertyPage_KELVA.h"
#include "genericeditor/FakeHost.h"
#include "genericeditor/TAddOnDescriptor.h"
#include "genericeditor/TInputOutput_KELVA.h"
#include "model/CPrmCtrl.h"
#include "platform/KCFPlugIn.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QMainWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

extern "C" void *MacLoaderFactory(void *allocator, KCF::UUIDRef typeId);

namespace {

const QUuid kIn{QStringLiteral("{11111111-0000-4000-8000-000000000001}")};
const QUuid kOut{QStringLiteral("{22222222-0000-4000-8000-000000000001}")};

// Notes the first paint of a setup dialog and closes it then.
class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !painted && watched->inherits("SetupDialog")) {
            painted = true;
            ms = double(clock.nsecsElapsed()) / 1e6;
            auto *dialog = static_cast<QDialog *>(watched);
            QTimer::singleShot(0, dialog, &QDialog::reject);
        }
        return false;
    }
    QElapsedTimer clock;
    bool painted = false;
    double ms = 0;
};

void BM_SetupClickToFirstPaint(benchmark::State &state)
{
    QTemporaryDir data;
    ReferenceData::copyTo(data.path());
    CPrmCtrl::setModuleFolder(data.path());
    // The build's own bundle: its add-ons find the libraries beside it.
    const QString module = QStringLiteral(DIALOGS_ADDON_MODULE);
    QDir bundle = QFileInfo(module).absoluteDir();
    bundle.cd(QStringLiteral("../.."));
    CompIMPInitialise_KELVA::setAddOnFolder(bundle.absolutePath());

    FakeHost::Client client;
    FakeHost::Output output;
    client.setPorts(false, {{7, kIn, QStringLiteral("Instrument In")}, {8, QUuid::createUuid(), QStringLiteral("Keys")}});
    client.setPorts(true, {{9, kOut, QStringLiteral("Instrument Out")}, {10, QUuid::createUuid(), QStringLiteral("Rack")}});
    KCF::UUID type = KCF::UUIDCreateFromUUIDBytes(kIID_IMPInitialise_bytes);
    auto *component = static_cast<IMPInitialise *>(MacLoaderFactory(nullptr, &type));
    auto *comp = static_cast<CompIMPInitialise_KELVA *>(component);
    uint32_t flags = 0;
    if (!component || component->MPConnect(&client, &output, 0, 0, &flags) != KResult::Ok) {
        state.SkipWithError("the component did not connect");
        return;
    }
    TAddOnDescriptor *dialogs = nullptr;
    for (TAddOnDescriptor *d : comp->modules() ? comp->modules()->descriptors() : QList<TAddOnDescriptor *>()) {
        if (!d->library || QFileInfo(d->library->fileName()).fileName() != QFileInfo(module).fileName())
            continue;
        dialogs = d;
    }
    if (!dialogs) {
        state.SkipWithError("the dialogs add-on was not loaded");
        return;
    }
    // The editor's page in a window, as the host shows it.
    QMainWindow window;
    window.resize(1000, 740);
    KCF::UUID pageType = KCF::UUIDCreateFromUUIDBytes(kIID_IPropertyPage_bytes);
    auto *page = static_cast<IPropertyPage *>(MacLoaderFactory(nullptr, &pageType));
    IKUnknown *objects[1] = {component};
    page->SetObjects(1, objects);
    const tagRECT rect{0, 0, 996, 716};
    page->Activate(window.winId(), &rect, false);
    window.show();
    FakeHost::processEventsUntil([comp] { return !comp->portsSettling(); });

    FirstPaint probe;
    qApp->installEventFilter(&probe);
    double worst = 0;
    for (auto _ : state) {
        probe.painted = false;
        probe.clock.start();
        // What the menu entry does.
        comp->ui()->editor_helper(true, 5, dialogs, nullptr, nullptr, 0);
        if (!probe.painted) {
            state.SkipWithError("the setup dialog did not paint");
            break;
        }
        state.SetIterationTime(probe.ms / 1000.0);
        worst = std::max(worst, probe.ms);
        // The lists the dialog asked for settle, and the dialog goes, before
        // the next opening.
        FakeHost::processEventsUntil([comp] { return !comp->portsSettling(); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["worst_ms"] = worst;
    qApp->removeEventFilter(&probe);

    page->Deactivate();
    page->Release();
    component->MPDisconnect();
    component->Release();
    FakeHost::processEventsUntil([] { return CompIMPInitialise_KELVA::instances() == 0; });
    CompIMPInitialise_KELVA::setAddOnFolder(QString());
    CPrmCtrl::setModuleFolder(QString());
}
BENCHMARK(BM_SetupClickToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    return runOffscreenBenchmarks<QApplication>(argc, argv);
}
