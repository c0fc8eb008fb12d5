// The application object a fuzz target's code expects, made on the first
// input and kept for the run (none is made when the driver has one).
#pragma once

#include <QCoreApplication>
#include <QtGlobal>

namespace Fuzz {

inline void ensureApplication(const char *name)
{
    // QCoreApplication keeps argc and argv for its whole life.
    static int argc = 1;
    static char program[64] = {};
    static char *argv[] = {program, nullptr};
    if (QCoreApplication::instance())
        return;
    qstrncpy(program, name, sizeof program);
    new QCoreApplication(argc, argv);
}

// The same for code that needs a GUI application (QGuiApplication or
// QApplication); it runs on the offscreen platform unless one is chosen, so
// no display is needed.
template <class App>
inline void ensureGuiApplication(const char *name)
{
    static int argc = 1;
    static char program[64] = {};
    static char *argv[] = {program, nullptr};
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qstrncpy(program, name, sizeof program);
    new App(argc, argv);
}

} // namespace Fuzz
