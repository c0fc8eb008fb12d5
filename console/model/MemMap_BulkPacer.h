// Paced transmit of a user voice bank after an identity check: the identity
// request goes out first; the instrument's reply (on the thread that
// delivers its MIDI) or the time-out (on this object's thread), whichever
// comes first and only that one, starts the send. Without a reply the steps
// are kept at least 15 ms apart, so an instrument that may be slow is not
// flooded. One message goes out per timer period.
//
// Lives on the GUI thread (its timers run there). The engine calls are made
// through the guard given to the constructor, which holds the memory lock.
#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>

class CBulk;

class CBulkSendPacer : public QObject
{
    Q_OBJECT
public:
    static constexpr int IdentityTimeoutMs = 4000;
    static constexpr int MinIntervalWithoutReplyMs = 15;

    // Runs the call it is given under the memory lock.
    using Guard = std::function<void(const std::function<void()> &)>;

    // engine: the voice map's engine (not owned). interval: the transmit
    // interval in ms (the preference), read when the send starts; a negative
    // value counts as 0. guard: may be empty (no lock).
    CBulkSendPacer(CBulk *engine, std::function<int()> interval, Guard guard, QObject *parent = nullptr);
    ~CBulkSendPacer() override;

    // Tests shorten the waits: the identity time-out, and the factor applied
    // to the interval when the timer is started (the interval chosen is kept
    // as it is). GUI thread.
    void setIdentityTimeout(int ms) { m_identityTimeoutMs = ms; }
    void setTimeScale(double scale) { m_scale = scale; }

    // GUI thread. Starts the identity exchange for bank; false while a send
    // is already running.
    bool sendUserVoiceBulk(int bank);
    // GUI thread. Ends the exchange or the send; the engine's send list is
    // flushed.
    void stop();

    // The interval the running or last send was paced with (-1: none yet),
    // and whether the instrument answered. Any thread.
    int sendInterval() const { return m_sendInterval.load(); }
    bool answered() const { return m_identityState.load() == Answered; }
    bool isRunning() const { return m_identityState.load() != Idle; }

signals:
    // The send ended (all messages out, or stopped).
    void finished();

private:
    enum { Idle = 0, Waiting = 1, TimedOut = 2, Answered = 3, Sending = 4 };
    void onIdentityReply();
    void onIdentityTimeout();
    void begin(bool answered);
    void step();

    CBulk *m_engine;
    std::function<int()> m_interval;
    Guard m_guard;
    void guarded(const std::function<void()> &call);
    QTimer m_identityTimer;
    QTimer m_stepTimer;
    std::atomic<int> m_identityState{Idle};
    std::atomic<int> m_sendInterval{-1};
    QMetaObject::Connection m_replyConnection;
    int m_bank = 0;
    int m_identityTimeoutMs = IdentityTimeoutMs;
    double m_scale = 1.0;
};
