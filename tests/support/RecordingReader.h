// A MIDI reader that keeps every message handed to it, from any thread, and
// lets the test wait until enough of them came.
#pragma once

#include "interfaces/TMIDIProxyInOut.h"

#include <QByteArray>
#include <QList>

#include <chrono>
#include <condition_variable>
#include <mutex>

class RecordingReader : public TMIDIReaderRefConInterface
{
public:
    // waitMs: how long waitFor waits at the most.
    explicit RecordingReader(int waitMs) : m_waitMs(waitMs) {}

    int read(int count, const void *bytes, bool, bool) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        messages.append(QByteArray(static_cast<const char *>(bytes), count));
        changed.notify_all();
        return count;
    }
    // Whether n messages came in time.
    bool waitFor(qsizetype n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(m_waitMs), [&] { return messages.size() >= n; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    QList<QByteArray> messages;

private:
    int m_waitMs;
};
