// The host program's command line, in the habits of Linux audio programs.
#pragma once

#include <QString>
#include <QStringList>

struct HostOptions
{
    QString midiIn;          // --midi-in NAME: the instrument's input port by name
    QString midiOut;         // --midi-out NAME: its output port by name
    QString backEnd;         // --midi-backend alsa|jack|virtual; empty: the user setting, else alsa
    QString project;         // --project FILE
    bool listPorts = false;  // --list-ports: print the ports and end
    bool forceVirtual = false; // --virtual: the in-process virtual instrument, whatever else there is
    bool quitWhenReady = false; // (hidden) print the start-up figures once the window is shown, then end
    // (hidden) --first-paint-figures IDLE_MS: at the first paint of the main
    // window with the part mixer shown, print the time since the process
    // started and the resident memory; then (IDLE_MS above 0) let it settle
    // for a second, stay idle IDLE_MS, print the CPU used meanwhile, and end.
    // -1: not asked for.
    int firstPaintIdleMs = -1;
    QString testSteps;       // (hidden) test only: steps that drive the window (host/TestSteps.h)
    bool help = false;
    QString error;           // why the command line was refused; empty when it was not

    // Parses arguments (the program name first). Never exits; help and
    // errors are returned for the caller to print.
    static HostOptions parse(const QStringList &arguments);
    // The text --help prints.
    static QString helpText();

    // Whether the window system named by QT_QPA_PLATFORM (a list separated
    // by ";", or empty for Qt's choice) has a display to open: xcb needs
    // DISPLAY, wayland WAYLAND_DISPLAY; the others (offscreen, vnc, ...)
    // need none here.
    static bool displayAvailable(const QString &platform, const QString &display, const QString &waylandDisplay);
    // The one sentence a start without a display is refused with.
    static QString noDisplayText();
};
