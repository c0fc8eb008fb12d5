// Start-up figures for the benchmarks (hidden options of rx12edit): how long
// a user waits from the start of the process to the first paint of the main
// window with the part mixer in it, the resident memory then, and the CPU the
// idle editor uses afterwards.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QEvent;

namespace StartupFigures
{
// Milliseconds since the kernel started this process: the dynamic loading
// before main counts too. The kernel gives the start in clock ticks (10 ms
// on most systems), so the figure may be up to one tick high; -1 when
// /proc cannot be read.
double msSinceProcessStart();
// Resident memory of this process in kB (VmRSS), or -1.
long residentKilobytes();
// CPU time (user and system, every thread) this process has used, in ms.
double cpuMilliseconds();
} // namespace StartupFigures

// Watches the application's paint events for the first paint of the part
// mixer's page inside a shown window. The page gets its memory binding
// before it is first shown, so that paint is the mixer shown and bound. The
// callback runs from the event loop once that paint has reached the window.
// GUI thread only.
class FirstPaintProbe : public QObject
{
public:
    explicit FirstPaintProbe(std::function<void()> painted, QObject *parent = nullptr);
    ~FirstPaintProbe() override;

    // The class the mixer's page is (its meta-object name).
    static const char *mixerClassName();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_painted;
    bool m_seen = false;
};
