// The in-process wire between the editor and a VirtualInstrument.
//
// port() is the editor's instrument port: what the editor writes to it goes
// to the instrument at once, on the writer's thread. The instrument's replies
// are queued and handed back from a delivery thread of the link's own, as the
// host's pusher thread would: each after its pause, in order, through
// port()->read(count, bytes, true, false), which passes them to the receiver
// (the editor's side). The editor may write from inside read (the next
// request goes out while a dump is taken in): no lock is held during read.
//
// The delivery thread starts with the link and stops by flag and join in
// stop() or the destructor. Stop the link before the receiver goes away.
#pragma once

#include "interfaces/TMIDIProxyInOut.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class VirtualInstrument;

class InstrumentLink
{
public:
    // A message handed to the receiver and the pause the instrument asked for
    // before it (what was kept depends on the time scale).
    struct Delivered
    {
        QByteArray bytes;
        int delayMs = 0;
    };

    // The instrument is not owned and must outlive the link.
    explicit InstrumentLink(VirtualInstrument &instrument);
    ~InstrumentLink();
    InstrumentLink(const InstrumentLink &) = delete;
    InstrumentLink &operator=(const InstrumentLink &) = delete;

    // The port the editor uses for the instrument; owned by the link.
    TMIDIProxyInOut *port();

    // Any thread. Where replies go; null drops them (read returns 0).
    void setReceiver(TMIDIReaderRefConInterface *receiver);

    // Any thread. Factor applied to every pause the instrument asks for;
    // 0 delivers at once (tests), 1 keeps real time.
    void setTimeScale(double scale);

    // Any thread but the delivery thread. Waits until every queued reply has
    // been delivered; false when that took longer than timeoutMs.
    bool waitUntilIdle(int timeoutMs);

    // Any thread. The messages delivered so far, in order (the latest
    // MaxHistory of them).
    static constexpr int MaxHistory = 65536;
    QList<Delivered> delivered() const;
    void clearDelivered();

    // Any thread but the delivery thread. Stops and joins the delivery
    // thread; replies still queued are dropped. Idempotent.
    void stop();

private:
    class Port;
    void fromEditor(const QByteArray &message);
    void run();

    VirtualInstrument &m_instrument;
    std::unique_ptr<Port> m_port;
    std::atomic<TMIDIReaderRefConInterface *> m_receiver{nullptr};

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;     // a reply queued, or stop
    std::condition_variable m_idle;     // the queue ran empty
    std::deque<Delivered> m_queue;
    QList<Delivered> m_delivered;
    bool m_busy = false;
    bool m_stop = false;
    double m_scale = 1.0;
    std::thread m_thread;
};
