/*
 * Parses the command line into HostOptions without ever exiting, and tests whether the Qt platform
 * named in the environment has a display to open. One Parser bundles the QCommandLineParser with
 * its options, so parse and helpText build the same set. parse checks the values after Qt's own
 * parsing and records the problem in error; it returns at once for a parse error, a positional
 * argument or a bad number.
 */
#include "host/HostOptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

struct Parser
{
    QCommandLineParser parser;
    QCommandLineOption midiIn{QStringLiteral("midi-in"), QStringLiteral("MIDI input port the instrument sends to."),
                              QStringLiteral("NAME")};
    QCommandLineOption midiOut{QStringLiteral("midi-out"),
                               QStringLiteral("MIDI output port that reaches the instrument."), QStringLiteral("NAME")};
    QCommandLineOption backEnd{QStringLiteral("midi-backend"),
                               QStringLiteral("MIDI system: alsa (the default), jack or virtual."),
                               QStringLiteral("NAME")};
    QCommandLineOption listPorts{QStringLiteral("list-ports"), QStringLiteral("Print the MIDI ports and exit.")};
    QCommandLineOption forceVirtual{QStringLiteral("virtual"),
                                    QStringLiteral("Talk to the built-in virtual instrument, not to MIDI ports.")};
    QCommandLineOption project{QStringLiteral("project"),
                               QStringLiteral("Project file: the editor's state is read from it at start and "
                                              "written to it at exit."),
                               QStringLiteral("FILE")};
    // Hidden options carry no description and are kept out of --help by the flags set in the
    // constructor.
    QCommandLineOption quitWhenReady{QStringLiteral("quit-when-ready")};
    QCommandLineOption testSteps{QStringLiteral("test-steps"), QString(), QStringLiteral("FILE")};
    QCommandLineOption firstPaintFigures{QStringLiteral("first-paint-figures"), QString(), QStringLiteral("IDLE_MS")};

    Parser()
    {
        parser.setApplicationDescription(
            QStringLiteral("Editor for the multi of the RX1 and RX2 synthesizers.\n"
                           "Without MIDI ports (or with --virtual) it talks to a built-in virtual instrument."));
        // addHelpOption registers -h and --help, which parse reads back under the name "help".
        parser.addHelpOption();
        quitWhenReady.setFlags(QCommandLineOption::HiddenFromHelp);
        testSteps.setFlags(QCommandLineOption::HiddenFromHelp);
        firstPaintFigures.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOptions(
            {midiIn, midiOut, backEnd, listPorts, forceVirtual, project, quitWhenReady, testSteps, firstPaintFigures});
    }
};

} // namespace

HostOptions HostOptions::parse(const QStringList &arguments)
{
    Parser p;
    HostOptions options;
    // parse, unlike process, neither prints nor exits, so errors come back as text; the other
    // fields then keep their defaults.
    if (!p.parser.parse(arguments)) {
        options.error = p.parser.errorText();
        return options;
    }
    if (!p.parser.positionalArguments().isEmpty()) {
        options.error = QStringLiteral("Unexpected argument '%1'.").arg(p.parser.positionalArguments().first());
        return options;
    }
    options.help = p.parser.isSet(QStringLiteral("help"));
    options.midiIn = p.parser.value(p.midiIn);
    options.midiOut = p.parser.value(p.midiOut);
    // Lowercased, so ALSA or Jack pass the check below.
    options.backEnd = p.parser.value(p.backEnd).toLower();
    options.project = p.parser.value(p.project);
    options.listPorts = p.parser.isSet(p.listPorts);
    options.forceVirtual = p.parser.isSet(p.forceVirtual);
    options.quitWhenReady = p.parser.isSet(p.quitWhenReady);
    options.testSteps = p.parser.value(p.testSteps);
    if (p.parser.isSet(p.firstPaintFigures)) {
        bool ok = false;
        const int idle = p.parser.value(p.firstPaintFigures).toInt(&ok);
        // "abc" fails toInt and -5 is below 0, so both are refused; 0 is accepted.
        if (!ok || idle < 0) {
            options.error = QStringLiteral("--first-paint-figures needs a number of milliseconds, not '%1'.")
                                .arg(p.parser.value(p.firstPaintFigures));
            return options;
        }
        options.firstPaintIdleMs = idle;
    }
    // An empty back end passes and leaves the choice to the caller; only one of these two errors
    // is reported, the unknown back end first.
    if (!options.backEnd.isEmpty() && options.backEnd != QLatin1String("alsa")
        && options.backEnd != QLatin1String("jack") && options.backEnd != QLatin1String("virtual"))
        options.error = QStringLiteral("Unknown MIDI system '%1': use alsa, jack or virtual.").arg(options.backEnd);
    else if (options.forceVirtual && (!options.midiIn.isEmpty() || !options.midiOut.isEmpty()))
        options.error = QStringLiteral("--virtual chooses the ports itself; leave out --midi-in and --midi-out.");
    return options;
}

QString HostOptions::helpText()
{
    // A fresh Parser gives the same options and description that parse uses.
    Parser p;
    return p.parser.helpText();
}

bool HostOptions::displayAvailable(const QString &platform, const QString &display, const QString &waylandDisplay)
{
    // Empty entries from doubled or trailing semicolons are skipped.
    const QStringList names = platform.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // With no platform named, either display variable is enough.
    if (names.isEmpty())
        return !display.isEmpty() || !waylandDisplay.isEmpty();
    // Entries are tried in order and the first that can open wins: "wayland;xcb" with only DISPLAY
    // set fails on wayland and succeeds on xcb.
    for (const QString &name : names) {
        // The plugin name is the part before the first colon; "xcb:display=:1" counts as reachable
        // even with DISPLAY empty.
        const QString plugin = name.section(QLatin1Char(':'), 0, 0).trimmed();
        if (plugin == QLatin1String("xcb")) {
            if (!display.isEmpty() || name.contains(QLatin1String("display=")))
                return true;
        } else if (plugin.startsWith(QLatin1String("wayland"))) {
            if (!waylandDisplay.isEmpty())
                return true;
        } else {
            // Any other plugin needs no display variable, so it answers true at once.
            return true;
        }
    }
    return false;
}

QString HostOptions::noDisplayText()
{
    return QStringLiteral("the editor's window needs an X11 or Wayland display, and none can be reached "
                          "(set DISPLAY or WAYLAND_DISPLAY, or start it with xvfb-run); "
                          "--help and --list-ports work without one.");
}
