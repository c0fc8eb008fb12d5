// rx12-virtual: the virtual instrument as a program of its own, on MIDI
// ports other programs connect to (JACK by default). It answers as the
// instrument does on the wire until it is interrupted.
//
//   rx12-virtual [--midi-backend jack|alsa|virtual] [--name NAME] [--data FOLDER]
//                [--device N] [--model rx1|rx2] [--log]
//
// Once its ports exist it prints one line "ready <name>" and flushes, so a
// script can wait for it; with --log each message it takes in is printed
// as "in <hex bytes>".
#include "InstrumentEndpoints.h"
#include "VirtualInstrument.h"
#include "platform/midi/KCoreMIDI.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

QString defaultDataFolder()
{
    // bin/rx12-virtual beside lib/kelva21/RX12Editor.bundle/VOZIVUDI/RX1_2.
    return QDir(QCoreApplication::applicationDirPath())
        .absoluteFilePath(QStringLiteral("../lib/kelva21/RX12Editor.bundle/VOZIVUDI/RX1_2"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("rx12-virtual"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A virtual RX1/RX2 instrument on MIDI ports."));
    parser.addHelpOption();
    const QCommandLineOption backEndOption(QStringLiteral("midi-backend"),
                                           QStringLiteral("MIDI system: jack (the default), alsa or virtual."),
                                           QStringLiteral("NAME"), QStringLiteral("jack"));
    const QCommandLineOption nameOption(QStringLiteral("name"), QStringLiteral("Name of the instrument's ports."),
                                        QStringLiteral("NAME"), QStringLiteral("rx12-virtual"));
    const QCommandLineOption dataOption(QStringLiteral("data"),
                                        QStringLiteral("The instrument description (the RX1_2 folder)."),
                                        QStringLiteral("FOLDER"));
    const QCommandLineOption deviceOption(QStringLiteral("device"), QStringLiteral("Device number 0 to 15."),
                                          QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption modelOption(QStringLiteral("model"), QStringLiteral("rx1 (the default) or rx2."),
                                         QStringLiteral("MODEL"), QStringLiteral("rx1"));
    const QCommandLineOption logOption(QStringLiteral("log"), QStringLiteral("Print every message taken in."));
    parser.addOptions({backEndOption, nameOption, dataOption, deviceOption, modelOption, logOption});
    parser.process(app);

    KMIDIBackEnd backEnd;
    if (!KMIDIBackEndFromName(parser.value(backEndOption), &backEnd)) {
        std::fprintf(stderr, "rx12-virtual: unknown MIDI system '%s': use jack, alsa or virtual.\n",
                     qPrintable(parser.value(backEndOption)));
        return 2;
    }
    bool ok = false;
    const int device = parser.value(deviceOption).toInt(&ok);
    if (!ok || device < 0 || device > 15) {
        std::fprintf(stderr, "rx12-virtual: the device number must be 0 to 15, not '%s'.\n",
                     qPrintable(parser.value(deviceOption)));
        return 2;
    }
    const QString model = parser.value(modelOption).toLower();
    if (model != QLatin1String("rx1") && model != QLatin1String("rx2")) {
        std::fprintf(stderr, "rx12-virtual: the model is rx1 or rx2, not '%s'.\n", qPrintable(model));
        return 2;
    }

    VirtualInstrument instrument;
    const QString data = parser.isSet(dataOption) ? parser.value(dataOption) : defaultDataFolder();
    if (!instrument.load(data)) {
        std::fprintf(stderr, "rx12-virtual: %s\n", qPrintable(instrument.errorString()));
        return 1;
    }
    instrument.setDeviceNumber(device);
    instrument.setModel(model == QLatin1String("rx2") ? VirtualInstrument::Model::RX2 : VirtualInstrument::Model::RX1);

    if (KMIDISelectBackEnd(backEnd) != noErr) {
        // The layer names what is missing; without the wanted system the
        // ports would be invisible to other programs, which is the point.
        std::fprintf(stderr, "rx12-virtual: %s\n", qPrintable(KMIDIGetBackEndState().problem));
        if (backEnd != KMIDIBackEnd::Virtual)
            return 1;
    }

    InstrumentEndpoints endpoints(instrument, parser.value(nameOption));
    if (parser.isSet(logOption)) {
        endpoints.setReceivedHook([](const QByteArray &message) {
            std::printf("in %s\n", message.toHex(' ').toUpper().constData());
            std::fflush(stdout);
        });
    }
    QString error;
    if (!endpoints.open(&error)) {
        std::fprintf(stderr, "rx12-virtual: %s\n", qPrintable(error));
        return 1;
    }

    if (::pipe(g_signalPipe) != 0)
        return 1;
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    std::printf("ready %s\n", qPrintable(endpoints.name()));
    std::fflush(stdout);
    const int result = app.exec();
    endpoints.close();
    return result;
}
