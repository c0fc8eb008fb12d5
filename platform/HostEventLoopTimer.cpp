/*
 * A process-wide list of timers held by shared pointers under one mutex. Install appends and hands
 * out the raw pointer; Remove marks and erases it. RunEventLoopTimers works on a copy of the list,
 * so callbacks may install or remove timers while it runs, and the copy keeps removed timers alive
 * until the turn ends.
 */
#include "HostEventLoopTimer.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace KHost {

using Clock = std::chrono::steady_clock;

struct EventLoopTimer
{
    EventLoopTimerProc proc = nullptr;
    void *userData = nullptr;
    Clock::duration interval{};
    Clock::time_point due{};
    // Set by RemoveEventLoopTimer so that a turn still holding the timer skips it.
    bool removed = false;
};

namespace {

struct Registry
{
    std::mutex lock;
    std::vector<std::shared_ptr<EventLoopTimer>> timers;
};

Registry &registry()
{
    static Registry r;
    return r;
}

Clock::duration seconds(double s)
{
    // Negative seconds count as 0; 0.25 becomes 250 ms in clock ticks.
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s < 0 ? 0 : s));
}

} // namespace

EventLoopTimerRef InstallEventLoopTimer(double fireDelay, double interval, EventLoopTimerProc proc, void *userData)
{
    auto t = std::make_shared<EventLoopTimer>();
    t->proc = proc;
    t->userData = userData;
    t->interval = seconds(interval);
    t->due = Clock::now() + seconds(fireDelay);
    Registry &r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.timers.push_back(t);
    return t.get();
}

void RemoveEventLoopTimer(EventLoopTimerRef timer)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = std::find_if(r.timers.begin(), r.timers.end(),
                           [timer](const std::shared_ptr<EventLoopTimer> &t) { return t.get() == timer; });
    if (it == r.timers.end())
        return;
    (*it)->removed = true;
    r.timers.erase(it);
}

int RunEventLoopTimers(bool dueOnly)
{
    Registry &r = registry();
    std::vector<std::shared_ptr<EventLoopTimer>> turn;
    {
        std::lock_guard<std::mutex> g(r.lock);
        // Copied so the lock is not held during callbacks (the mutex is not recursive and a
        // callback may call RemoveEventLoopTimer); timers installed during the turn wait for the
        // next one.
        turn = r.timers;
    }
    int fired = 0;
    for (const auto &t : turn) {
        EventLoopTimerProc proc = nullptr;
        void *userData = nullptr;
        {
            std::lock_guard<std::mutex> g(r.lock);
            const Clock::time_point now = Clock::now();
            if (t->removed || (dueOnly && now < t->due))
                continue;
            // Next due counts from now, not from the old due: with interval 0.5 s, a firing at
            // 10.2 s is next due at 10.7 s.
            t->due = now + t->interval;
            proc = t->proc;
            userData = t->userData;
        }
        // A one-shot timer is spent once it fires.
        if (t->interval == Clock::duration::zero())
            RemoveEventLoopTimer(t.get());
        // A one-shot is removed before its callback, so removing itself there is ignored, and t
        // keeps it alive during the call. A null proc is rescheduled but not counted.
        if (proc) {
            proc(t.get(), userData);
            ++fired;
        }
    }
    return fired;
}

int InstalledEventLoopTimers()
{
    Registry &r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    return int(r.timers.size());
}

} // namespace KHost
