#pragma once
// The main of a benchmark program: offscreen, with the test-mode settings and
// data folders, so a run never touches the user's. App is QApplication for
// programs with widgets, QCoreApplication for the others.

#include <QCoreApplication>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

template<typename App>
int runOffscreenBenchmarks(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
