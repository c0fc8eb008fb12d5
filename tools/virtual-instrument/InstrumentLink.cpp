/*
 * Stands a virtual instrument behind a TMIDIProxyInOut port, with one thread for delivery. Editor
 * writes enter through Port::write. Without the wire model, the instrument answers at once and run
 * delivers each reply after its scaled pause. With the wire model, messages are timed in both
 * directions through m_toInstrument and m_fromInstrument. Replies go back through the port's read
 * to the receiver and are kept in a bounded history. m_idle is signalled when all queues drain,
 * and stop ends the thread.
 */
#include "InstrumentLink.h"

#include "VirtualInstrument.h"

#include <QUuid>

#include <algorithm>
#include <chrono>

namespace {

// Stable identities of the two virtual ports, so that a stored port choice
// finds them again.
const QUuid &portUuid(int direction)
{
    static const QUuid ns(QStringLiteral("{6b1f3c2e-8d4a-4f7b-9a51-2c7e0d9b4f10}"));
    static const QUuid in = QUuid::createUuidV5(ns, QStringLiteral("rx12-virtual out"));
    static const QUuid out = QUuid::createUuidV5(ns, QStringLiteral("rx12-virtual in"));
    return direction == 0 ? in : out;
}

} // namespace

class InstrumentLink::Port : public TMIDIProxyInOut
{
public:
    explicit Port(InstrumentLink &link) : m_link(link) {}

    int read(int count, const void *bytes, bool sysEx, bool channelMessage) override
    {
        // Loaded atomically, since setReceiver may run on another thread; with no receiver the
        // reply is dropped and 0 returned.
        TMIDIReaderRefConInterface *r = m_link.m_receiver.load();
        return r ? r->read(count, bytes, sysEx, channelMessage) : 0;
    }

    int write(int count, const void *bytes) override
    {
        if (count <= 0 || !bytes || !m_link.takeWrite())
            return 0;
        const auto *b = static_cast<const unsigned char *>(bytes);
        // Only a complete system-exclusive message (first byte F0, last F7) or a channel message
        // of at most five bytes reaches the instrument; other writes still count toward atWrite
        // and return 1.
        const bool sysEx = b[0] == 0xF0 && b[count - 1] == 0xF7;
        const bool channel = b[0] >= 0x80 && b[0] < 0xF0 && count <= 5;
        if (sysEx || channel)
            m_link.fromEditor(QByteArray(static_cast<const char *>(bytes), count));
        m_link.wrote();
        return 1;
    }

    QUuid portIdentity(int direction) const override
    {
        return direction == 0 || direction == 1 ? portUuid(direction) : QUuid();
    }

    KRESULT selectPorts(const QUuid[2], int) override { return KResult::Ok; }
    void setReceiveChannelMessages(bool on) override { m_channel = on; }
    bool receiveChannelMessages() const override { return m_channel; }

private:
    InstrumentLink &m_link;
    std::atomic<bool> m_channel{false};
};

InstrumentLink::InstrumentLink(VirtualInstrument &instrument)
    : m_instrument(instrument), m_port(std::make_unique<Port>(*this))
{
    // Started in the body, after m_port and the other initialised members exist, because run uses
    // them at once.
    m_thread = std::thread([this] { run(); });
}

InstrumentLink::~InstrumentLink()
{
    stop();
}

TMIDIProxyInOut *InstrumentLink::port()
{
    return m_port.get();
}

void InstrumentLink::losePortAfter(int writes)
{
    // Negative means no limit (-1). Otherwise, this many writes pass: with losePortAfter(2) the
    // third write is refused and refusedWrites becomes 1.
    m_refused = 0;
    m_writesLeft = writes < 0 ? -1 : writes;
}

int InstrumentLink::refusedWrites() const
{
    return m_refused.load();
}

void InstrumentLink::atWrite(int writes, std::function<void()> action)
{
    std::lock_guard<std::mutex> lock(m_atWriteLock);
    // Only one action is pending; a new call replaces the old action and its count.
    m_atWriteLeft = writes;
    m_atWrite = std::move(action);
}

void InstrumentLink::wrote()
{
    std::function<void()> action;
    {
        std::lock_guard<std::mutex> lock(m_atWriteLock);
        // Counts down per write: with writes 3 the counts go 2, 1, 0, and the action runs on the
        // third write; 1 or less runs it on the first.
        if (!m_atWrite || --m_atWriteLeft > 0)
            return;
        action = std::move(m_atWrite);
        m_atWrite = nullptr;
    }
    // Without the lock: the action may write again.
    action();
}

bool InstrumentLink::takeWrite()
{
    // Decrements only while positive, so concurrent writers never pass more than the allowed
    // count; a failed exchange reloads left and retries.
    int left = m_writesLeft.load();
    while (left > 0) {
        if (m_writesLeft.compare_exchange_weak(left, left - 1))
            return true;
    }
    if (left < 0)
        return true;
    ++m_refused;
    return false;
}

void InstrumentLink::holdReplies(bool hold)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // While held, run's wait predicate stays false and queued work waits; the notify lets it
        // resume on release.
        m_held = hold;
    }
    m_wake.notify_all();
}

void InstrumentLink::setReceiver(TMIDIReaderRefConInterface *receiver)
{
    m_receiver.store(receiver);
}

void InstrumentLink::setTimeScale(double scale)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A negative scale becomes 0, which delivers replies without a pause.
    m_scale = scale < 0 ? 0 : scale;
}

void InstrumentLink::setWireModel(bool on)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wire = on;
    }
    m_instrument.setPlainIntervalMs(on ? m_instrument.definitionWaitMs() : 0);
    m_wake.notify_all();
}

InstrumentLink::WireStats InstrumentLink::wireStats() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stats;
}

void InstrumentLink::resetWireStats()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stats = WireStats();
}

namespace {

std::chrono::steady_clock::duration wireDuration(qint64 bytes)
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double, std::milli>(InstrumentLink::wireMs(bytes)));
}

} // namespace

void InstrumentLink::fromEditor(const QByteArray &message)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop)
            return;
        m_stats.bytesToInstrument += message.size();
        ++m_stats.messagesToInstrument;
        m_stats.sizesToInstrument.append(int(message.size()));
        if (m_wire) {
            // Messages go back to back, each due when its bytes have finished: one sent while the
            // wire is busy until t+3 ms starts at t+3 and ends after its own wire time.
            const Clock::time_point start = std::max(Clock::now(), m_outFree);
            m_outFree = start + wireDuration(message.size());
            m_toInstrument.push_back({message, 0, m_outFree});
            m_wake.notify_all();
            return;
        }
    }
    // Called without the lock, so delivery can go on meanwhile; stop is checked again afterwards.
    const QList<VirtualInstrument::Reply> replies = m_instrument.receive(message);
    if (replies.isEmpty())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop)
            return;
        for (const VirtualInstrument::Reply &r : replies) {
            m_queue.push_back({r.bytes, r.delayMs});
            m_stats.bytesFromInstrument += r.bytes.size();
            ++m_stats.messagesFromInstrument;
            // The statistic uses the scale at queue time, while run applies the scale at delivery
            // time.
            m_stats.instrumentPausesMs += r.delayMs * m_scale;
        }
    }
    m_wake.notify_all();
}

void InstrumentLink::scheduleReplies(const QList<QByteArray> &bytes, const QList<int> &delays,
                                     Clock::time_point arrival)
{
    // The instrument sends a reply's messages one after the other, keeping
    // its pause after the end of each before the next.
    Clock::time_point cursor = std::max(arrival, m_inFree);
    for (int i = 0; i < bytes.size(); ++i) {
        const double pause = delays.at(i) * m_scale;
        cursor += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(pause));
        cursor += wireDuration(bytes.at(i).size());
        m_fromInstrument.push_back({bytes.at(i), delays.at(i), cursor});
        m_stats.bytesFromInstrument += bytes.at(i).size();
        ++m_stats.messagesFromInstrument;
        m_stats.instrumentPausesMs += pause;
    }
    m_inFree = cursor;
}

void InstrumentLink::runWire(std::unique_lock<std::mutex> &lock)
{
    // The earlier of the two directions' next arrivals goes first.
    const bool out = !m_toInstrument.empty()
                     && (m_fromInstrument.empty() || m_toInstrument.front().due <= m_fromInstrument.front().due);
    std::deque<Timed> &queue = out ? m_toInstrument : m_fromInstrument;
    const Clock::time_point due = queue.front().due;
    if (Clock::now() < due) {
        // Woken early by a new message or stop: look again.
        m_wake.wait_until(lock, due, [this] { return m_stop; });
        return;
    }
    Timed next = queue.front();
    queue.pop_front();
    // Keeps waitUntilIdle from reporting idle while a message is out of its queue and the lock is
    // released.
    m_busy = true;
    lock.unlock();
    if (out) {
        const QList<VirtualInstrument::Reply> replies = m_instrument.receive(next.bytes);
        QList<QByteArray> bytes;
        QList<int> delays;
        for (const VirtualInstrument::Reply &r : replies) {
            bytes.append(r.bytes);
            delays.append(r.delayMs);
        }
        lock.lock();
        // Replies are timed from the message's due time, not from when the thread reached it.
        if (!m_stop)
            scheduleReplies(bytes, delays, due);
    } else {
        m_port->read(int(next.bytes.size()), next.bytes.constData(), true, false);
        lock.lock();
        if (m_delivered.size() >= MaxHistory)
            m_delivered.removeFirst();
        m_delivered.append({next.bytes, next.delayMs});
    }
    m_busy = false;
    if (m_toInstrument.empty() && m_fromInstrument.empty() && m_queue.empty())
        m_idle.notify_all();
}

void InstrumentLink::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // Wakes on stop, or when not held and any of the three queues holds work; direct replies
        // in m_queue go before wire traffic.
        m_wake.wait(lock, [this] {
            return m_stop || (!m_held && (!m_queue.empty() || !m_toInstrument.empty() || !m_fromInstrument.empty()));
        });
        if (m_stop)
            break;
        if (m_queue.empty()) {
            runWire(lock);
            continue;
        }
        Delivered next = m_queue.front();
        m_queue.pop_front();
        m_busy = true;
        const auto pause = std::chrono::duration<double, std::milli>(next.delayMs * m_scale);
        if (pause.count() > 0) {
            // The pause is a wait on the condition variable, so the lock is free meanwhile and
            // stop cuts it short; on stop, the reply already taken is dropped.
            m_wake.wait_for(lock, pause, [this] { return m_stop; });
            if (m_stop)
                break;
        }
        lock.unlock();
        m_port->read(int(next.bytes.size()), next.bytes.constData(), true, false);
        lock.lock();
        if (m_delivered.size() >= MaxHistory)
            m_delivered.removeFirst();
        m_delivered.append(next);
        m_busy = false;
        if (m_queue.empty() && m_toInstrument.empty() && m_fromInstrument.empty())
            m_idle.notify_all();
    }
    // Pending work is discarded and idle waiters are woken; waitUntilIdle then returns true
    // because m_stop is set.
    m_busy = false;
    m_queue.clear();
    m_toInstrument.clear();
    m_fromInstrument.clear();
    m_idle.notify_all();
}

bool InstrumentLink::waitUntilIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // False on timeout; true once stopped, or when all queues are empty and no message is being
    // handled.
    return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] {
                               return m_stop || (m_queue.empty() && m_toInstrument.empty()
                                                 && m_fromInstrument.empty() && !m_busy);
                           });
}

QList<InstrumentLink::Delivered> InstrumentLink::delivered() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_delivered;
}

void InstrumentLink::clearDelivered()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delivered.clear();
}

void InstrumentLink::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    // A second stop finds the thread already joined, so close and the destructor may both call it.
    if (m_thread.joinable())
        m_thread.join();
}
