// rx12edit: the host program. It loads the editor component from its
// bundle, connects it to MIDI ports (or to the built-in virtual instrument
// when there are none) and shows its window.
#include "host/ComponentHost.h"
#include "host/HeapPages.h"
#include "host/HostApplication.h"
#include "host/HostOptions.h"
#include "host/HostWindow.h"
#include "host/StartupFigures.h"
#include "host/TestSteps.h"

#include "VirtualInstrument.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <vector>

namespace {

// While the window system starts: Qt ends a program it cannot give a
// display with a fatal message ("could not connect to display", then a
// page on platform plugins) and an abort. The user is told what to do
// instead, in one sentence, and the program ends with 1.
// What Qt says on the way there is held back: it is said again when the
// window system did start, and dropped for the one sentence when not.
QtMessageHandler s_previousHandler = nullptr;
struct HeldMessage
{
    QtMsgType type;
    const char *category; // Qt's categories are static strings
    QString text;
};
std::vector<HeldMessage> s_held;

void noDisplayHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "rx12edit: %s\n", qPrintable(HostOptions::noDisplayText()));
        std::fflush(stderr);
        std::_Exit(1);
    }
    s_held.push_back({type, context.category, message});
}

void replayHeldMessages()
{
    qInstallMessageHandler(s_previousHandler);
    for (const HeldMessage &m : s_held) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category);
        qt_message_output(m.type, context, m.text);
    }
    s_held.clear();
}

// The time the editor is given to settle after its first paint before its
// idle load is measured.
constexpr int kIdleSettleMs = 1000;

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    // Before the reading thread and the window system allocate.
    HeapPages::preferHugePages();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const HostOptions options = HostOptions::parse(arguments);

    // The built-in instrument asked for is read from its data folder while
    // the window system starts; startMidi takes it from there.
    std::future<HostApplication::InstrumentLoad> instrumentLoad;
    if (options.forceVirtual && !options.help && !options.listPorts && options.error.isEmpty()) {
        // Qt takes the first thread that asks for its thread data as the
        // main thread: this one must ask before the reading thread, whose
        // files are Qt objects, starts. Otherwise the application object
        // and the window system would belong to a thread that has ended.
        QThread::currentThread();
        // Where the application object will say the program is.
        const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        if (!program.isEmpty()) {
            const QString bundle = ComponentHost::bundlePathBeside(QFileInfo(program).path());
            instrumentLoad = std::async(std::launch::async, [bundle] { return HostApplication::loadInstrument(bundle); });
        }
    }

    // Listing ports and printing help need no window system.
    std::unique_ptr<QCoreApplication> app;
    if (options.help || options.listPorts || !options.error.isEmpty()) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        if (!HostOptions::displayAvailable(qEnvironmentVariable("QT_QPA_PLATFORM"), qEnvironmentVariable("DISPLAY"),
                                           qEnvironmentVariable("WAYLAND_DISPLAY"))) {
            std::fprintf(stderr, "rx12edit: %s\n", qPrintable(HostOptions::noDisplayText()));
            return 1;
        }
        s_previousHandler = qInstallMessageHandler(&noDisplayHandler);
        app = std::make_unique<QApplication>(argc, argv);
        replayHeldMessages();
    }
    QCoreApplication::setApplicationName(QStringLiteral("rx12edit"));

    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "rx12edit: %s\n%s", qPrintable(options.error), qPrintable(HostOptions::helpText()));
        return 2;
    }
    if (options.help) {
        std::printf("%s", qPrintable(HostOptions::helpText()));
        return 0;
    }

    // The listing says itself why the MIDI system is not the one asked for;
    // the MIDI layer's own warning would say it a second time.
    if (options.listPorts)
        QLoggingCategory::setFilterRules(QStringLiteral("kelva.midi.warning=false"));
    HostApplication host(options);
    if (instrumentLoad.valid())
        host.adoptInstrumentLoad(std::move(instrumentLoad));
    QString error;
    if (!host.startMidi(&error)) {
        std::fprintf(stderr, "rx12edit: %s\n", qPrintable(error));
        return 1;
    }
    if (options.listPorts) {
        std::printf("%s", qPrintable(host.portListing()));
        return 0;
    }
    if (!host.startEditor(&error)) {
        std::fprintf(stderr, "rx12edit: %s\n", qPrintable(error));
        return 1;
    }

    HostWindow window(host);
    window.show();
    TestSteps steps;
    if (!options.testSteps.isEmpty()) {
        if (!steps.load(options.testSteps, &error)) {
            std::fprintf(stderr, "rx12edit: %s\n", qPrintable(error));
            return 1;
        }
        steps.start();
    }
    if (options.quitWhenReady) {
        // Start-up figures for the benchmark: the window is shown once the
        // first events have been handled.
        QTimer::singleShot(0, app.get(), [&] {
            std::printf("ready %lld ms, %ld kB resident, editor %s\n", static_cast<long long>(sinceStart.elapsed()),
                        StartupFigures::residentKilobytes(), qPrintable(host.status().component));
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }
    std::unique_ptr<FirstPaintProbe> probe;
    if (options.firstPaintIdleMs >= 0) {
        // What a user waits for: the mixer on the screen, bound to the
        // memory. The figure since main leaves out the dynamic loading.
        probe = std::make_unique<FirstPaintProbe>([&] {
            const long long sinceMain = sinceStart.elapsed();
            std::printf("first paint %.0f ms since process start (%lld ms since main), %ld kB resident, editor %s\n",
                        StartupFigures::msSinceProcessStart(), sinceMain, StartupFigures::residentKilobytes(),
                        qPrintable(host.status().component));
            std::fflush(stdout);
            if (options.firstPaintIdleMs == 0) {
                QCoreApplication::quit();
                return;
            }
            // What runs once after the first paint (the deferred start-up
            // actions of the add-ons, the first-start offer) is no idle load:
            // the idle window opens a second later.
            QTimer::singleShot(kIdleSettleMs, app.get(), [&] {
                const long long idleStart = sinceStart.elapsed();
                const double cpuAtStart = StartupFigures::cpuMilliseconds();
                QTimer::singleShot(options.firstPaintIdleMs, app.get(), [&, idleStart, cpuAtStart] {
                    const double idleWall = double(sinceStart.elapsed() - idleStart);
                    const double cpu = StartupFigures::cpuMilliseconds() - cpuAtStart;
                    std::printf("idle %.0f ms, %.1f ms CPU, %.2f %% of one core\n", idleWall, cpu,
                                idleWall > 0 ? 100.0 * cpu / idleWall : 0.0);
                    std::fflush(stdout);
                    QCoreApplication::quit();
                });
            });
        });
    }
    const int result = app->exec();
    // A project that could not be written fails the run: a script or a
    // session manager must not take the lost state for a saved one.
    QString lost;
    if (!host.stop(&lost)) {
        std::fprintf(stderr, "rx12edit: %s\n", qPrintable(lost));
        return result != 0 ? result : 1;
    }
    return result;
}
