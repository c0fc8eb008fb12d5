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

} // namespace Fuzz
