// A call that stays inside until the test lets it go, for tests of what
// must wait for a call still running on another thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class HeldCall
{
public:
    // On the thread of the call: stays here until the test lets it go.
    void hold()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_inside = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_letGo; });
        m_inside = false;
    }

    // Whether the call came inside within timeoutMs.
    bool waitInside(int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_inside; });
    }

    // With the call held: runs waiter on a thread of its own and keeps the
    // call held until waiter returns, or timeoutMs passed; whether waiter
    // returned while the call was held. A waiter that waits for the call
    // is caught when the time is up.
    bool doneWhileHeld(const std::function<void()> &waiter, int timeoutMs = 20000)
    {
        bool returned = false;
        std::thread other([&] {
            waiter();
            std::lock_guard<std::mutex> lock(m_mutex);
            returned = true;
            m_changed.notify_all();
        });
        bool inTime = false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            inTime = m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return returned; });
            m_letGo = true;
            m_changed.notify_all();
        }
        other.join();
        return inTime;
    }

    // With the call held: runs waiter on a thread of its own, lets the call
    // go after a moment and returns whether the call was still inside when
    // waiter returned. A waiter that does not wait returns in that moment and
    // is caught.
    bool insideWhenDone(const std::function<void()> &waiter)
    {
        bool insideAtReturn = true;
        std::thread other([&] {
            waiter();
            std::lock_guard<std::mutex> lock(m_mutex);
            insideAtReturn = m_inside;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_letGo = true;
            m_changed.notify_all();
        }
        other.join();
        return insideAtReturn;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_inside = false;
    bool m_letGo = false;
};
