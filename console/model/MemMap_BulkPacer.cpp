/*
 * Runs the paced send as a state machine kept in one atomic: Idle, Waiting for identity, then
 * Answered or TimedOut, then Sending, then Idle again. The reply and the time-out both try a
 * compare-exchange from Waiting, and only the winner calls begin. begin fixes the interval and
 * sends the first message. step then sends one message per timer period until the engine has none
 * left.
 */
#include "model/MemMap_BulkPacer.h"

#include "model/CBulk.h"

#include <algorithm>
#include <cmath>

CBulkSendPacer::CBulkSendPacer(CBulk *engine, std::function<int()> interval, Guard guard, QObject *parent)
    : QObject(parent), m_engine(engine), m_interval(std::move(interval)), m_guard(std::move(guard))
{
    m_identityTimer.setSingleShot(true);
    m_stepTimer.setSingleShot(true);
    connect(&m_identityTimer, &QTimer::timeout, this, &CBulkSendPacer::onIdentityTimeout);
    connect(&m_stepTimer, &QTimer::timeout, this, &CBulkSendPacer::step);
}

void CBulkSendPacer::guarded(const std::function<void()> &call)
{
    if (m_guard)
        m_guard(call);
    else
        call();
}

CBulkSendPacer::~CBulkSendPacer()
{
    if (m_replyConnection)
        disconnect(m_replyConnection);
}

bool CBulkSendPacer::sendUserVoiceBulk(int bank)
{
    int expected = Idle;
    // The exchange from Idle lets only one send run at a time. A call made while Waiting or
    // Sending returns false.
    if (!m_engine || !m_identityState.compare_exchange_strong(expected, Waiting))
        return false;
    m_bank = bank;
    // -1 means no interval has been chosen yet for this send.
    m_sendInterval.store(-1);
    if (m_replyConnection)
        disconnect(m_replyConnection);
    // Direct: the reply is claimed on the thread that delivers it, so that it
    // races the time-out fairly; the winner hands the start to this thread.
    m_replyConnection = connect(m_engine, &CBulk::identityReplyRecieved, this, &CBulkSendPacer::onIdentityReply,
                                Qt::DirectConnection);
    m_identityTimer.start(m_identityTimeoutMs);
    guarded([this] { m_engine->IdentityReq(); });
    return true;
}

void CBulkSendPacer::onIdentityReply()
{
    int expected = Waiting;
    if (!m_identityState.compare_exchange_strong(expected, Answered))
        return;
    // Queued so that begin runs on this object's thread, where its timers live.
    QMetaObject::invokeMethod(this, [this] { begin(true); }, Qt::QueuedConnection);
}

void CBulkSendPacer::onIdentityTimeout()
{
    int expected = Waiting;
    if (m_identityState.compare_exchange_strong(expected, TimedOut))
        begin(false);
}

void CBulkSendPacer::begin(bool answered)
{
    // A stop between the claim and this queued call sets the state to Idle, so begin returns.
    if (m_identityState.load() != (answered ? Answered : TimedOut))
        return; // stopped meanwhile
    m_identityTimer.stop();
    if (m_replyConnection)
        disconnect(m_replyConnection);
    int interval = std::max(0, m_interval ? m_interval() : 0);
    // For example, a preference of 5 ms paces at 15 ms without a reply and at 5 ms with one.
    if (!answered)
        interval = std::max(interval, int(MinIntervalWithoutReplyMs));
    m_sendInterval.store(interval);
    guarded([this] { m_engine->BulkOutCategory(m_bank, 0); });
    m_identityState.store(Sending);
    m_stepTimer.start(int(std::lround(interval * m_scale)));
}

void CBulkSendPacer::step()
{
    if (m_identityState.load() != Sending)
        return;
    int more = 0;
    guarded([&] { more = m_engine->ContinueSend(); });
    if (more) {
        m_stepTimer.start(int(std::lround(m_sendInterval.load() * m_scale)));
        return;
    }
    m_identityState.store(Idle);
    emit finished();
}

void CBulkSendPacer::stop()
{
    m_identityTimer.stop();
    m_stepTimer.stop();
    if (m_replyConnection)
        disconnect(m_replyConnection);
    // finished is emitted only if something was running, so stopping an idle pacer stays silent.
    const bool wasRunning = m_identityState.exchange(Idle) != Idle;
    if (m_engine)
        m_engine->FlushSendRequestList();
    if (wasRunning)
        emit finished();
}
