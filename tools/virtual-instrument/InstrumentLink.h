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
// With the wire model on, the link behaves as a MIDI cable: every message
// takes its bytes' time at 31,250 baud (3,125 bytes a second) in its own
// direction, messages of one direction follow each other without overlap,
// what the editor writes reaches the instrument only once its last byte is
// through, and the instrument keeps the pause the definition files give
// between the dumps of a reply (a special request brings its own). The
// editor's write returns at once, as a host's output does.
//
// The delivery thread starts with the link and stops by flag and join in
// stop() or the destructor. Stop the link before the receiver goes away.
#pragma once

#include "virtualinstrument_global.h"

#include "interfaces/TMIDIProxyInOut.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class VirtualInstrument;

class KELVA_VIRTUALINSTRUMENT_EXPORT InstrumentLink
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

    // The wire's speed, and the time a message of bytes takes on it.
    static constexpr double BytesPerSecond = 3125.0;
    static double wireMs(qint64 bytes) { return double(bytes) * 1000.0 / BytesPerSecond; }

    // Any thread. The editor's port is lost after writes more messages:
    // every write from then on is refused (0) and reaches nothing, as a
    // host's output refuses the next send to a port that vanished. Negative:
    // the port stays (the default). Counts refused writes from 0 again.
    void losePortAfter(int writes);
    // Any thread. The writes refused since the last losePortAfter.
    int refusedWrites() const;
    // Any thread. Runs action once, on the writer's thread, right after the
    // editor's writes-th write from now has been taken: a test's way to act
    // at a given point of a transfer. A null action clears it.
    void atWrite(int writes, std::function<void()> action);
    // Any thread. While held, nothing the instrument sends reaches the
    // editor (its replies wait, in order); let go, they go on. A test's way
    // to keep a receive running until it has done something else.
    void holdReplies(bool hold);

    // Any thread. Switches the wire model on or off (off: the editor's
    // writes reach the instrument at once, on the writer's thread). On, the
    // instrument's pause for plain requests becomes the definition files'.
    void setWireModel(bool on);

    // What crossed the link since the last reset: bytes and messages each
    // way, the size of every message to the instrument, and the pauses the
    // instrument kept between its messages (after the time scale).
    struct WireStats
    {
        qint64 bytesToInstrument = 0;
        qint64 bytesFromInstrument = 0;
        int messagesToInstrument = 0;
        int messagesFromInstrument = 0;
        double instrumentPausesMs = 0;
        QList<int> sizesToInstrument;
    };
    WireStats wireStats() const;
    void resetWireStats();

    // Any thread but the delivery thread. Waits until every queued message
    // (both ways) has been delivered; false when that took longer than
    // timeoutMs.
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
    using Clock = std::chrono::steady_clock;
    struct Timed
    {
        QByteArray bytes;
        int delayMs = 0;
        Clock::time_point due;
    };
    void fromEditor(const QByteArray &message);
    // A write of the editor's port: false (and counted) once it is lost.
    bool takeWrite();
    void wrote();
    void run();
    void runWire(std::unique_lock<std::mutex> &lock);
    // Under m_mutex: the instrument's replies to a message that arrived at
    // arrival, queued on the wire back to the editor.
    void scheduleReplies(const QList<QByteArray> &bytes, const QList<int> &delays, Clock::time_point arrival);

    VirtualInstrument &m_instrument;
    std::unique_ptr<Port> m_port;
    std::atomic<TMIDIReaderRefConInterface *> m_receiver{nullptr};
    // Writes the port still takes (-1: no limit), and those it refused.
    std::atomic<int> m_writesLeft{-1};
    std::atomic<int> m_refused{0};
    std::mutex m_atWriteLock;
    int m_atWriteLeft = 0;
    std::function<void()> m_atWrite;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;     // a reply queued, or stop
    std::condition_variable m_idle;     // the queue ran empty
    std::deque<Delivered> m_queue;
    QList<Delivered> m_delivered;
    bool m_busy = false;
    bool m_stop = false;
    bool m_held = false;
    double m_scale = 1.0;
    bool m_wire = false;
    std::deque<Timed> m_toInstrument;   // wire model: on the wire to the instrument
    std::deque<Timed> m_fromInstrument; // wire model: on the wire to the editor
    Clock::time_point m_outFree{};      // when the wire to the instrument is free
    Clock::time_point m_inFree{};       // when the wire to the editor is free
    WireStats m_stats;
    std::thread m_thread;
};
