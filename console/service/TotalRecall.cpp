#include "service/TotalRecall.h"

#include "service/CSynthMemory.h"
#include "service/MemoryLock_p.h"
#include "service/RecallFeatures.h"
#include "service/ZantorIMemAPI.h"

#include "interfaces/BulkRcvFault.h"
#include "interfaces/BulkTransferEnd.h"
#include "interfaces/HostProtocol.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>

const char *const RecallLogic::STR_MULTIPLE_HEADER = "multiple_header";
const char *const RecallLogic::STR_MULTIPLE_FOOTER = "multiple_footer";
const char *const RecallLogic::STR_INCLUDEFEATURE = "multiple_includefeature";

namespace {

// Standard locks: thread checkers see the waits on them.
using Lock = std::unique_lock<std::mutex>;

// The features of mask 0; the other masks pick RecallFeatures::kMaskNames by bit.
const char *const kAllFeatures[] = {"Multi", "Normal User 1 + 2 + Drum User"};

std::mutex s_recallTimingLock;
RecallLogic::Timing s_recallTiming;

qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

using ServiceInternal::MemoryLock;

class TimerStartEvent : public QEvent
{
public:
    TimerStartEvent(quint64 generation, int ms)
        : QEvent(QEvent::Type(RecallLogic::TimerStartEventType)), generation(generation), ms(ms)
    {
    }
    quint64 generation;
    int ms;
};

class GenerationEvent : public QEvent
{
public:
    GenerationEvent(int type, quint64 generation, recall_feature *feature = nullptr, int how = 0)
        : QEvent(QEvent::Type(type)), generation(generation), feature(feature), how(how)
    {
    }
    quint64 generation;
    recall_feature *feature;
    int how; // TransferEndedEventType: a BulkTransferEnd

};

class TotalRecallTimerStopEvent : public QEvent
{
public:
    explicit TotalRecallTimerStopEvent(QTimer *timer)
        : QEvent(QEvent::Type(RecallLogic::TotalRecallTimerStopEventType)), timer(timer)
    {
    }
    QPointer<QTimer> timer;
};

} // namespace

// ---------------------------------------------------------------- features

bool recall_multi::recall(CSynthMemory *memory, bool upload, QObject *receiver, int interval)
{
    if (!memory)
        return true;
    if (upload)
        memory->sendMultiBulk(receiver);
    else
        memory->requestMultiBulk(receiver, interval);
    return true;
}

bool recall_current_voice::recall(CSynthMemory *memory, bool upload, QObject *receiver, int interval)
{
    if (!memory)
        return true;
    if (upload)
        memory->sendEditBufferBulk(receiver);
    else
        memory->requestEditBuffBulk(receiver, interval);
    return true;
}

bool recall_voice_bank::recall(CSynthMemory *memory, bool upload, QObject *receiver, int interval)
{
    if (!memory)
        return true;
    if (upload)
        memory->sendUserVoiceBulk(m_bank, receiver);
    else
        memory->requestUserVoiceBulk(m_bank, receiver, interval);
    return true;
}

recall_header::recall_header() : recall_feature(QString::fromLatin1(RecallLogic::STR_MULTIPLE_HEADER)) {}

bool recall_header::recall(CSynthMemory *memory, bool upload, QObject *receiver, int)
{
    if (memory && upload)
        memory->sendMultipleBulkHeader(receiver);
    return true;
}

recall_footer::recall_footer() : recall_feature(QString::fromLatin1(RecallLogic::STR_MULTIPLE_FOOTER)) {}

bool recall_footer::recall(CSynthMemory *memory, bool upload, QObject *receiver, int)
{
    if (memory && upload)
        memory->sendMultipleBulkFooter(receiver);
    return true;
}

recall_includefeature::recall_includefeature(recall_feature *header, recall_feature *footer)
    : recall_feature(QString::fromLatin1(RecallLogic::STR_INCLUDEFEATURE)), m_header(header), m_footer(footer)
{
}

void recall_includefeature::Attach(const std::deque<recall_feature *> &queue)
{
    m_included.clear();
    m_names.clear();
    m_current = 0;
    m_count = 0;
    if (queue.empty())
        return;
    m_included.push_back(m_header);
    for (recall_feature *f : queue) {
        m_included.push_back(f);
        m_names.append(f->name());
        ++m_count;
    }
    m_included.push_back(m_footer);
}

bool recall_includefeature::recall(CSynthMemory *memory, bool upload, QObject *receiver, int interval)
{
    if (!memory || !upload)
        return true;
    // The header and the banks only fill the send list; the footer sends.
    while (!m_included.empty()) {
        recall_feature *f = m_included.front();
        m_included.pop_front();
        if (f)
            f->recall(memory, true, receiver, interval);
    }
    return true;
}

QString recall_includefeature::GetIncludedName()
{
    return m_current >= 0 && m_current < m_names.size() ? m_names.at(m_current) : QString();
}

bool recall_includefeature::CheckUpdateItem(int item)
{
    if (item == m_current)
        return false;
    m_current = item;
    return true;
}

// ---------------------------------------------------------------- life

void RecallLogic::setTiming(const Timing &timing)
{
    std::lock_guard<std::mutex> lock(s_recallTimingLock);
    s_recallTiming = timing;
}

RecallLogic::Timing RecallLogic::timing()
{
    std::lock_guard<std::mutex> lock(s_recallTimingLock);
    return s_recallTiming;
}

RecallLogic::RecallLogic()
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    // It paces the transmit steps: a coarse timer would add slack to each.
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &RecallLogic::timeOut);
    m_specialTimer = new QTimer(this);
    m_specialTimer->setSingleShot(true);
    connect(m_specialTimer, &QTimer::timeout, this, &RecallLogic::specialBulkRequestTimeouted);
    m_identityTimer = new QTimer(this);
    m_identityTimer->setSingleShot(true);
    connect(m_identityTimer, &QTimer::timeout, this, &RecallLogic::identityReplyTimeOut);
    // The identity decision may come on the MIDI thread: the step runs on
    // this object's thread.
    connect(this, &RecallLogic::identityReplyChecked, this, &RecallLogic::timeOut);
}

RecallLogic::~RecallLogic()
{
    cancel();
    for (recall_feature *f : m_features)
        delete f;
    m_features.clear();
    // Reports and ends nobody took any more: give their references back.
    for (Report &r : m_reports)
        if (r.handler)
            r.handler->Release();
    for (auto &due : m_endsDue)
        if (due.second.handler)
            due.second.handler->Release();
}

void RecallLogic::close()
{
    {
        Lock l(m_mutex);
        m_closed = true;
    }
    cancel();
    // An end still to be told is told now: its waiter must not outlive the
    // teardown that waits for it.
    finishEndsDue();
}

void RecallLogic::disposeFromService()
{
    m_owner = nullptr;
    if (QThread::currentThread() == thread() || !QCoreApplication::instance()) {
        delete this;
        return;
    }
    // The GUI thread may be inside one of this object's posted events or
    // slots right now (the end of a recall it runs emits with no lock held):
    // the object goes on that thread, once it is back in its event loop.
    deleteLater();
}

void RecallLogic::initialise(CSynthMemory *memory)
{
    Lock lock(m_mutex);
    if (!m_features.empty())
        return;
    m_features.push_back(new recall_multi);
    m_features.push_back(new recall_current_voice);
    if (memory) {
        QString name;
        for (int i = 0; memory->GetVoiceBulkSendName(i, name); ++i)
            m_features.push_back(new recall_voice_bank(name, i));
        auto *header = new recall_header;
        auto *footer = new recall_footer;
        m_features.push_back(header);
        m_features.push_back(footer);
        m_features.push_back(new recall_includefeature(header, footer));
    }
    m_lastPercent = 0;
}

const char *RecallLogic::description_string()
{
    Lock lock(m_mutex);
    if (m_description.isEmpty())
        m_description = RecallFeatures::description().toLatin1();
    return m_description.constData();
}

int RecallLogic::preferred_feature() const
{
    return int(RecallFeatures::kPreferredFeature);
}

recall_feature *RecallLogic::find_feature(const char *name) const
{
    if (!name)
        return nullptr;
    const QString wanted = QString::fromLatin1(name);
    for (recall_feature *f : m_features)
        if (f->name() == wanted)
            return f;
    return nullptr;
}

bool RecallLogic::isRunning() const
{
    Lock lock(m_mutex);
    return m_running;
}

int RecallLogic::transmitInterval() const
{
    Lock lock(m_mutex);
    return m_interval;
}

int RecallLogic::scaled(int ms) const
{
    return std::max(0, int(std::lround(ms * timing().transmitIntervalScale)));
}

// ---------------------------------------------------------------- recall

bool RecallLogic::recall(unsigned mask, ZantorIMemAPI *owner, bool upload, IMPClientProgressHandler *progress,
                         int interval)
{
    if (!owner)
        return true;
    {
        Lock l(m_mutex);
        if (m_closed)
            return false;
    }
    cancel();
    m_owner = owner;
    CSynthMemory *memory = nullptr;
    {
        MemoryLock lock(owner);
        memory = owner->synthMemory();
        initialise(memory);
    }
    // Once for the object's life: a connection made per recall and taken
    // away at its end could take away the next recall's too.
    static const char *const kSessionSlot = "1OnRecallComplete(bool,bool,bool)";
    static const char *const kCompleteSignal = "2recallComplete(bool,bool,bool)";
    if (!m_sessionConnected.exchange(true)
        && owner->MAPI_slotSignal(kSessionSlot, this, kCompleteSignal, true) != KResult::Ok)
        m_sessionConnected = false;

    const bool waits = QThread::currentThread() != thread();
    quint64 generation = 0;
    {
        MemoryLock lock(owner);
        Lock l(m_mutex);
        // Tested where the recall is marked running: a close either comes
        // before and is seen here, or after and ends this recall.
        if (m_closed)
            return false;
        m_queue.clear();
        m_total = 0;
        std::deque<recall_feature *> grouped;
        QString completion = upload ? tr("Completed upload of ") : tr("Completed download of ");
        auto take = [&](const char *name) {
            recall_feature *f = find_feature(name);
            if (!f)
                return;
            if (upload && f->needMultipleBulkControl())
                grouped.push_back(f);
            else
                m_queue.push_back(f);
            ++m_total;
        };
        if (mask == 0) {
            for (const char *name : kAllFeatures)
                take(name);
            completion += tr("All");
        } else {
            int bit = 0;
            for (const char *name : RecallFeatures::kMaskNames)
                if (mask & (1u << bit++))
                    take(name);
            QStringList names;
            for (recall_feature *f : m_queue)
                names.append(f->name());
            for (recall_feature *f : grouped)
                names.append(f->name());
            completion += names.join(QStringLiteral(", "));
        }
        if (!grouped.empty()) {
            if (auto *group = static_cast<recall_includefeature *>(find_feature(STR_INCLUDEFEATURE))) {
                group->Attach(grouped);
                m_queue.push_back(group);
            }
        }
        m_completeText = completion;
        m_done = 0;
        if (progress)
            progress->AddRef();
        m_progress = progress;
        m_memory = memory;
        m_uploading = upload;
        m_interval = m_configuredInterval = std::max(interval, 0);
        m_usingSpecialBulkRequest = true;
        m_docDirty = m_bufferDirty = false;
        m_nextPending = false;
        m_current = nullptr;
        m_lastPercent = 0;
        m_dumpSeen = false;
        m_watchdogDeadline = 0;
        m_running = true;
        generation = ++m_generation;
        m_open.insert(generation);
        if (waits)
            m_waitedFor.insert(generation);
        if (upload) {
            // The identity answer, or its time-out, starts the first feature.
            m_nextPending = true;
            QCoreApplication::postEvent(this, new GenerationEvent(IdentityRequestEventType, generation));
        }
    }
    if (!upload)
        startNextFeature(generation);
    if (waits)
        waitForEnd(generation);
    return true;
}

void RecallLogic::startNextFeature(quint64 generation)
{
    ZantorIMemAPI *o = owner();
    // Held from the check to the start: a cancel waits for it, so no
    // feature starts after a cancel has stopped the engines.
    MemoryLock lock(o);
    recall_feature *feature = nullptr;
    CSynthMemory *memory = nullptr;
    bool startNow = false;
    bool upload = false;
    int interval = -1;
    bool ended = false;
    Snapshot end;
    {
        Lock l(m_mutex);
        if (!m_running || m_generation != generation)
            return;
        if (m_queue.empty()) {
            pushReportLocked(false, 100, &m_completeText, 0);
            end = endLocked();
            end.started = true; // the completion is always told
            ended = true;
        } else {
            feature = m_queue.front();
            m_queue.pop_front();
            ++m_done;
            update_text(feature->GetIncludedName());
            m_current = feature;
            m_dumpSeen = false;
            upload = m_uploading;
            memory = m_memory;
            if (upload || !m_usingSpecialBulkRequest) {
                startNow = true;
                interval = upload ? m_interval : -1;
            } else {
                // Sent from the event, after the special time-out started.
                QCoreApplication::postEvent(
                    this, new GenerationEvent(SpecialBulkRequestTimerStartEventType, generation, feature));
            }
            if (!upload) {
                if (feature->name() == QLatin1String("Current"))
                    m_bufferDirty = true;
                else
                    m_docDirty = true;
                // Every download feature has its own watchdog: one that never
                // gets an answer ends the recall instead of hanging it.
                armWatchdogLocked();
            }
        }
    }
    if (startNow && feature)
        feature->recall(memory, upload, this, interval);
    lock.unlock();
    if (ended)
        afterEnd(o, generation, end);
}

void RecallLogic::update_text(const QString &name)
{
    m_progressText = (m_uploading ? tr("Uploading ") : tr("Downloading ")) + name;
}

void RecallLogic::pushReportLocked(bool failed, int position, const QString *text, int code)
{
    if (!m_progress)
        return;
    Report r;
    r.generation = m_generation;
    r.failed = failed;
    r.position = position;
    r.hasText = text != nullptr;
    if (text)
        r.text = *text;
    r.code = code;
    r.handler = m_progress;
    r.handler->AddRef();
    m_reports.push_back(r);
    if (m_waitedFor.count(r.generation)) {
        m_finished.notify_all();
    } else if (!m_deliveryPosted) {
        m_deliveryPosted = true;
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(ReportDeliveryEventType)));
    }
}

void RecallLogic::armWatchdogLocked()
{
    const int ms = timing().watchdogMs;
    m_watchdogDeadline = steadyMs() + ms;
    postTimerLocked(ms);
}

void RecallLogic::postTimerLocked(int ms)
{
    // Always posted, also on the GUI thread, so the timer's starts keep the
    // order in which they were asked for.
    QCoreApplication::postEvent(this, new TimerStartEvent(m_generation, ms));
}

RecallLogic::Snapshot RecallLogic::endLocked()
{
    Snapshot s;
    s.uploading = m_uploading;
    s.docDirty = m_docDirty;
    s.bufferDirty = m_bufferDirty;
    s.started = m_done > 0;
    s.handler = m_progress;
    m_running = false;
    m_queue.clear();
    m_progress = nullptr;
    m_memory = nullptr;
    m_uploading = m_docDirty = m_bufferDirty = false;
    m_nextPending = false;
    m_total = 0;
    m_done = 0;
    m_current = nullptr;
    m_interval = m_configuredInterval = 5;
    m_watchdogDeadline = 0;
    m_dumpSeen = false;
    stopTimer(m_timer);
    stopTimer(m_specialTimer);
    stopTimer(m_identityTimer);
    // Every view reads the memory again.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(GuiUpdateEventType)));
    m_progressText.clear();
    m_completeText.clear();
    return s;
}

void RecallLogic::afterEnd(ZantorIMemAPI *, quint64 generation, const Snapshot &s)
{
    if (s.started)
        emit recallComplete(s.uploading, s.docDirty, s.bufferDirty);
    if (s.handler)
        s.handler->Release();
    Lock l(m_mutex);
    m_open.erase(generation);
    m_finished.notify_all();
}

void RecallLogic::cancel()
{
    cancelGeneration(0);
}

void RecallLogic::instrumentPortChanged()
{
    quint64 generation = 0;
    {
        Lock l(m_mutex);
        if (!m_running)
            return;
        generation = m_generation;
        const QString text = bulkTransferEndText(int(BulkTransferEnd::PortChanged));
        m_watchdogDeadline = 0;
        // Where the recall stood: the reports never go back.
        pushReportLocked(false, m_lastPercent, &text, 0);
        pushReportLocked(true, 0, nullptr, KResult::Fail);
    }
    cancelGeneration(generation, true);
}

void RecallLogic::cancelGeneration(quint64 generation, bool endLater)
{
    MemoryLock lock(owner());
    const auto end = endRecallLocked(generation);
    lock.unlock();
    tellEnd(end, endLater);
}

std::optional<RecallLogic::EndDue> RecallLogic::endRecallLocked(quint64 generation)
{
    CSynthMemory *memory = nullptr;
    EndDue end;
    {
        Lock l(m_mutex);
        if (!m_running || (generation && generation != m_generation)) {
            m_queue.clear();
            return std::nullopt;
        }
        memory = m_memory;
        end.first = m_generation;
        end.second = endLocked();
    }
    // Under the memory lock: nothing more goes out once this returns. Only
    // the recall's own transfers stop: a window's runs on.
    if (memory)
        memory->stopBulkRequestOf(this);
    return end;
}

void RecallLogic::tellEnd(const std::optional<EndDue> &end, bool endLater)
{
    if (!end)
        return;
    if (!endLater) {
        afterEnd(owner(), end->first, end->second);
        return;
    }
    {
        Lock l(m_mutex);
        m_endsDue.push_back(*end);
    }
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(EndDueEventType)));
}

void RecallLogic::finishEndsDue()
{
    for (;;) {
        std::pair<quint64, Snapshot> due;
        {
            Lock l(m_mutex);
            if (m_endsDue.empty())
                return;
            due = m_endsDue.front();
            m_endsDue.pop_front();
        }
        afterEnd(owner(), due.first, due.second);
    }
}

void RecallLogic::waitForEnd(quint64 generation)
{
    Lock l(m_mutex);
    for (;;) {
        const bool reportsDue = std::any_of(m_reports.begin(), m_reports.end(),
                                            [&](const Report &r) { return r.generation == generation; });
        if (reportsDue) {
            l.unlock();
            deliverReports(generation, false);
            l.lock();
            continue;
        }
        if (!m_open.count(generation))
            break;
        // The watchdog runs on the GUI thread; should that thread not get to
        // it, the waiter ends a silent download itself a little later.
        qint64 waitMs = 1000;
        if (m_running && m_generation == generation && !m_uploading && m_watchdogDeadline) {
            const qint64 limit = m_watchdogDeadline + timing().watchdogMs;
            const qint64 now = steadyMs();
            if (now >= limit) {
                l.unlock();
                watchdogExpired(generation, true);
                l.lock();
                continue;
            }
            waitMs = std::min<qint64>(waitMs, limit - now);
        }
        m_finished.wait_for(l, std::chrono::milliseconds(std::max<qint64>(1, waitMs)));
    }
    m_waitedFor.erase(generation);
}

void RecallLogic::deliverReports(quint64 generation, bool unwaitedOnly)
{
    for (;;) {
        std::deque<Report> batch;
        {
            Lock l(m_mutex);
            for (auto it = m_reports.begin(); it != m_reports.end();) {
                const bool mine =
                    unwaitedOnly ? !m_waitedFor.count(it->generation) : it->generation == generation;
                if (mine) {
                    batch.push_back(*it);
                    it = m_reports.erase(it);
                } else {
                    ++it;
                }
            }
        }
        if (batch.empty())
            return;
        quint64 stop = 0;
        for (Report &r : batch) {
            if (r.failed) {
                r.handler->MPFailed(0, r.code);
            } else {
                const std::u16string text = r.text.toStdU16String();
                if (r.handler->MPProgress(0, r.position, 100, r.hasText ? text.c_str() : nullptr) < 0)
                    stop = r.generation; // the host asks the recall to stop
            }
            r.handler->Release();
        }
        if (stop)
            cancelGeneration(stop);
    }
}

// ---------------------------------------------------------------- steps and reports

void RecallLogic::timeOut()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &RecallLogic::timeOut, Qt::QueuedConnection);
        return;
    }
    quint64 generation = 0;
    bool pending = false;
    bool upload = false;
    {
        Lock l(m_mutex);
        if (!m_running)
            return;
        generation = m_generation;
        pending = m_nextPending;
        upload = m_uploading;
        // Cleared before the start: a feature may end inside it and ask for
        // the next one again.
        m_nextPending = false;
    }
    if (pending) {
        startNextFeature(generation);
        if (upload) {
            Lock l(m_mutex);
            if (m_running && m_generation == generation && !m_nextPending)
                startTimer(m_timer, scaled(m_interval));
        }
        return;
    }
    if (!upload) {
        watchdogExpired(generation, false);
        return;
    }
    // Upload: the next message of the transmission.
    ZantorIMemAPI *o = owner();
    bool more = false;
    {
        MemoryLock lock(o);
        CSynthMemory *memory = nullptr;
        {
            Lock l(m_mutex);
            if (!m_running || m_generation != generation)
                return;
            memory = m_memory;
        }
        if (memory)
            more = memory->continueBulkSendOf(this);
    }
    Lock l(m_mutex);
    if (more && m_running && m_generation == generation && !m_nextPending)
        startTimer(m_timer, scaled(m_interval));
}

void RecallLogic::watchdogExpired(quint64 generation, bool fromWaiter)
{
    // Under the memory lock from the check to the end: a change of port or
    // another end told under that lock comes either before (this finds the
    // recall ended and tells nothing) or after (and finds it ended), never
    // between the time-out's report and its end.
    MemoryLock lock(owner());
    {
        Lock l(m_mutex);
        if (!m_running || m_generation != generation || m_uploading || m_nextPending || !m_watchdogDeadline)
            return;
        const qint64 limit = m_watchdogDeadline + (fromWaiter ? timing().watchdogMs : 0);
        // A report re-armed the watchdog after this expiry was set up.
        if (steadyMs() < limit)
            return;
        m_watchdogDeadline = 0; // told once
        const QString text = tr("Receiving timed out!");
        pushReportLocked(false, 0, &text, 0);
        pushReportLocked(true, 0, nullptr, TimeOutCode);
    }
    const auto end = endRecallLocked(generation);
    lock.unlock();
    tellEnd(end, false);
}

void RecallLogic::update_progress(int percent, int item)
{
    CSynthMemory *memory = nullptr;
    {
        Lock l(m_mutex);
        if (!m_running)
            return;
        if (m_current && m_current->CheckUpdateItem(item)) {
            ++m_done;
            // The closing dump of a grouped transmission names no bank: the
            // text keeps the last one.
            const QString name = m_current->GetIncludedName();
            if (!name.isEmpty())
                update_text(name);
        }
        int position = m_total <= 0 ? 100 : (percent - 100 + m_done * 100) / m_total;
        position = std::clamp(position, 0, 100);
        if (position != m_lastPercent) {
            m_lastPercent = position;
            pushReportLocked(false, position, &m_progressText, 0);
        }
        if (percent < 100) {
            if (!m_uploading)
                armWatchdogLocked();
            return;
        }
        if (m_current && m_current->IsThereIncludedFeature() && m_current->IsThereRemainingFeature())
            return;
        // The feature is complete.
        m_nextPending = true;
        m_watchdogDeadline = 0;
        const Timing t = timing();
        postTimerLocked(m_uploading       ? t.pauseAfterUploadMs
                        : m_queue.empty() ? t.pauseAfterLastDownloadMs
                                          : t.pauseBetweenDownloadsMs);
        memory = m_memory;
    }
    // The reports come under the memory lock. The feature's own transfer is
    // closed, not another party's on the other map.
    if (memory)
        memory->stopBulkRequestOf(this);
}

void RecallLogic::onRcvProgressChanged(int percent)
{
    update_progress(percent, 0);
}

void RecallLogic::onSendProgressChanged(int percent, int item)
{
    update_progress(percent, item);
}

void RecallLogic::onRcvBulk()
{
    {
        Lock l(m_mutex);
        if (!m_running)
            return;
        m_dumpSeen = true;
    }
    stopTimer(m_specialTimer);
}

void RecallLogic::OnRcvErrorOccured(int code)
{
    if (BulkRcvFault(code) == BulkRcvFault::None)
        return;
    quint64 generation = 0;
    {
        Lock l(m_mutex);
        if (!m_running || m_uploading)
            return;
        generation = m_generation;
        const QString text = bulkRcvFaultText(code);
        m_watchdogDeadline = 0;
        pushReportLocked(false, 0, &text, 0);
        pushReportLocked(true, 0, nullptr, KResult::Fail);
    }
    cancelGeneration(generation);
}

void RecallLogic::onBulkTransferEnded(int how)
{
    if (BulkTransferEnd(how) == BulkTransferEnd::Completed)
        return;
    Lock l(m_mutex);
    if (!m_running)
        return;
    // Nor is the ended request asked again meanwhile.
    stopTimer(m_specialTimer);
    // The end is told under the memory lock, which the recall's end must
    // not hold on the GUI thread.
    QCoreApplication::postEvent(this, new GenerationEvent(TransferEndedEventType, m_generation, nullptr, how));
}

void RecallLogic::specialBulkRequestTimeouted()
{
    ZantorIMemAPI *o = owner();
    MemoryLock lock(o);
    recall_feature *feature = nullptr;
    CSynthMemory *memory = nullptr;
    {
        Lock l(m_mutex);
        // A dump that came meanwhile answered the special request.
        if (!m_running || m_uploading || !m_current || m_dumpSeen)
            return;
        m_usingSpecialBulkRequest = false; // for the rest of this recall
        feature = m_current;
        memory = m_memory;
    }
    feature->recall(memory, false, this, -1);
}

// ---------------------------------------------------------------- identity

void RecallLogic::onRcvIdentityReply()
{
    {
        Lock l(m_mutex);
        if (!m_running || !m_uploading)
            return;
    }
    Lock lock(m_identityMutex);
    if (m_identityDecided) {
        // A reply after the time-out: the instrument is there after all.
        Lock l(m_mutex);
        m_interval = m_configuredInterval;
        return;
    }
    m_identityDecided = true;
    stopTimer(m_identityTimer);
    lock.unlock();
    emit identityReplyChecked();
}

void RecallLogic::identityReplyTimeOut()
{
    {
        Lock l(m_mutex);
        if (!m_running || !m_uploading)
            return;
    }
    Lock lock(m_identityMutex);
    if (m_identityDecided)
        return;
    m_identityDecided = true;
    {
        Lock l(m_mutex);
        if (m_interval <= 14)
            m_interval = 15;
    }
    lock.unlock();
    emit identityReplyChecked();
}

// ---------------------------------------------------------------- timers and events

void RecallLogic::startTimer(QTimer *timer, int ms)
{
    // Only on the object's thread; the others post a TimerStartEvent.
    if (!timer || QThread::currentThread() != timer->thread())
        return;
    timer->stop();
    timer->setSingleShot(true);
    timer->start(ms);
}

void RecallLogic::stopTimer(QTimer *timer)
{
    if (!timer)
        return;
    if (QThread::currentThread() == timer->thread()) {
        timer->stop();
        return;
    }
    QCoreApplication::postEvent(this, new TotalRecallTimerStopEvent(timer));
}

void RecallLogic::customEvent(QEvent *event)
{
    switch (int(event->type())) {
    case TimerStartEventType: {
        auto *e = static_cast<TimerStartEvent *>(event);
        {
            Lock l(m_mutex);
            if (!m_running || e->generation != m_generation)
                return;
        }
        m_timer->stop();
        if (e->ms >= 0)
            startTimer(m_timer, e->ms);
        break;
    }
    case GuiUpdateEventType:
        if (ZantorIMemAPI *o = owner())
            o->notifyAllObservers();
        break;
    case IdentityRequestEventType: {
        auto *e = static_cast<GenerationEvent *>(event);
        ZantorIMemAPI *o = owner();
        MemoryLock lock(o);
        CSynthMemory *memory = nullptr;
        {
            Lock l(m_mutex);
            if (!m_running || e->generation != m_generation)
                return;
            memory = m_memory;
        }
        {
            Lock l(m_identityMutex);
            m_identityDecided = false;
        }
        startTimer(m_identityTimer, timing().identityTimeoutMs);
        if (memory)
            memory->sendIdentityReqBulk(this);
        break;
    }
    case SpecialBulkRequestTimerStartEventType: {
        auto *e = static_cast<GenerationEvent *>(event);
        ZantorIMemAPI *o = owner();
        MemoryLock lock(o);
        CSynthMemory *memory = nullptr;
        int interval = -1;
        {
            Lock l(m_mutex);
            if (!m_running || e->generation != m_generation || m_current != e->feature || m_uploading)
                return;
            memory = m_memory;
            interval = m_usingSpecialBulkRequest ? m_interval : -1;
            m_dumpSeen = false;
        }
        startTimer(m_specialTimer, timing().specialRequestTimeoutMs);
        if (e->feature)
            e->feature->recall(memory, false, this, interval);
        break;
    }
    case TotalRecallTimerStopEventType: {
        auto *e = static_cast<TotalRecallTimerStopEvent *>(event);
        if (e->timer)
            e->timer->stop();
        break;
    }
    case EndDueEventType:
        finishEndsDue();
        break;
    case ReportDeliveryEventType: {
        {
            Lock l(m_mutex);
            m_deliveryPosted = false;
        }
        deliverReports(0, true);
        break;
    }
    case TransferEndedEventType: {
        auto *e = static_cast<GenerationEvent *>(event);
        const auto how = BulkTransferEnd(e->how);
        // As the watchdog: checked, reported and ended under one memory lock.
        MemoryLock lock(owner());
        {
            Lock l(m_mutex);
            if (!m_running || e->generation != m_generation)
                return;
            const QString text = bulkTransferEndText(int(how));
            m_watchdogDeadline = 0;
            // Where the recall stood: the reports never go back.
            pushReportLocked(false, m_lastPercent, &text, 0);
            pushReportLocked(true, 0, nullptr, KResult::Fail);
        }
        // The engine has closed the recall's transfer already; one begun by
        // another party since is that party's and goes on.
        const auto end = endRecallLocked(e->generation);
        lock.unlock();
        tellEnd(end, false);
        break;
    }
    default:
        QObject::customEvent(event);
        break;
    }
}
