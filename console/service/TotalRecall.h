// Total recall: on the host's request the editor's memory goes to the
// instrument (upload) or the instrument's memory comes into the editor
// (download), feature by feature (the multi, the user voice banks, the edit
// buffer's voice), with progress and texts for the host's progress handler.
//
// Threads. recall and cancel come from host threads through the service; the
// bulk engines report on the thread that delivers the instrument's MIDI (or
// on the pacing timer's thread while sending); the object, its timers and
// its posted events live on the GUI thread. A host thread that calls recall
// waits until the recall has ended (completed, cancelled, timed out or
// failed) and gets every report on its own thread meanwhile; a call made on
// the GUI thread returns at once and its reports follow from the event loop.
//
// Locks. The service's memory lock is always taken before this object's own
// lock, and neither is held while the host's progress handler runs, while
// recallComplete is emitted on the GUI thread, or while the caller waits.
#pragma once

#include "console/console_global.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <utility>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

class CSynthMemory;
class IMPClientProgressHandler;
class QTimer;
class ZantorIMemAPI;

// One unit of a recall. recall runs under the memory lock; interval is the
// pause between transmit steps for an upload, and for a download the interval
// of the special request, or -1 for the plain request.
class recall_feature
{
public:
    explicit recall_feature(const QString &name) : m_name(name) {}
    virtual ~recall_feature() = default;
    recall_feature(const recall_feature &) = delete;
    recall_feature &operator=(const recall_feature &) = delete;

    // Starts the feature's transfer; true (nothing happens without memory).
    virtual bool recall(CSynthMemory *memory, bool upload, QObject *receiver, int interval) = 0;
    // The name the progress text shows while the feature runs.
    virtual QString GetIncludedName() { return m_name; }
    // Whether an upload sends it inside the framed grouped transmission.
    virtual bool needMultipleBulkControl() const { return true; }
    // A grouped transmission reached its item'th part: true when that is new.
    virtual bool CheckUpdateItem(int) { return false; }
    virtual bool IsThereRemainingFeature() const { return false; }
    virtual bool IsThereIncludedFeature() const { return false; }

    const QString &name() const { return m_name; }

protected:
    QString m_name;
};

class recall_multi : public recall_feature
{
public:
    recall_multi() : recall_feature(QStringLiteral("Multi")) {}
    bool recall(CSynthMemory *memory, bool upload, QObject *receiver, int interval) override;
    bool needMultipleBulkControl() const override { return false; }
};

class recall_current_voice : public recall_feature
{
public:
    recall_current_voice() : recall_feature(QStringLiteral("Current")) {}
    bool recall(CSynthMemory *memory, bool upload, QObject *receiver, int interval) override;
    bool needMultipleBulkControl() const override { return false; }
};

// A user voice bank by its index in the voice map's bulk lists.
class recall_voice_bank : public recall_feature
{
public:
    recall_voice_bank(const QString &name, int bank) : recall_feature(name), m_bank(bank) {}
    bool recall(CSynthMemory *memory, bool upload, QObject *receiver, int interval) override;
    int bank() const { return m_bank; }

private:
    int m_bank;
};

// The opening and closing dumps of a grouped transmission (uploads only).
class recall_header : public recall_feature
{
public:
    recall_header();
    bool recall(CSynthMemory *memory, bool upload, QObject *receiver, int interval) override;
};

class recall_footer : public recall_feature
{
public:
    recall_footer();
    bool recall(CSynthMemory *memory, bool upload, QObject *receiver, int interval) override;
};

// Groups the features that need the framing into one transmission: header,
// the features in order, footer. Owns none of them.
class recall_includefeature : public recall_feature
{
public:
    recall_includefeature(recall_feature *header, recall_feature *footer);
    // Replaces the group with header, the queue's features, footer.
    void Attach(const std::deque<recall_feature *> &queue);
    bool recall(CSynthMemory *memory, bool upload, QObject *receiver, int interval) override;
    QString GetIncludedName() override;
    bool CheckUpdateItem(int item) override;
    bool IsThereRemainingFeature() const override { return m_current < m_count; }
    bool IsThereIncludedFeature() const override { return true; }
    QStringList includedNames() const { return m_names; }

private:
    int m_current = 0;
    int m_count = 0;
    std::deque<recall_feature *> m_included;
    recall_feature *m_header;
    recall_feature *m_footer;
    QStringList m_names;
};

class KELVA_CONSOLE_EXPORT RecallLogic : public QObject
{
    Q_OBJECT
public:
    // Types of the events posted to this object.
    enum EventType : int {
        TimerStartEventType = 2345,
        GuiUpdateEventType = 3456,
        IdentityRequestEventType = 4567,
        SpecialBulkRequestTimerStartEventType = 4568,
        TotalRecallTimerStopEventType = 5004,
        // Reports of a recall started on the GUI thread, handed to the host
        // from the event loop with no lock held.
        ReportDeliveryEventType = 2346,
        // The running feature's transfer ended short of its end: the port
        // refused a message, or another party stopped or took over the map.
        TransferEndedEventType = 4569,
        // A recall ended under the memory lock: its end is told from the
        // event loop.
        EndDueEventType = 4570,
    };

    // The waits of a recall. Tests shorten them; the values stay those the
    // instrument needs.
    struct Timing
    {
        int watchdogMs = 8000;               // a download feature without any report
        int specialRequestTimeoutMs = 4000;  // a special request without any dump
        int identityTimeoutMs = 4000;        // an identity request without reply
        int pauseAfterUploadMs = 100;        // between features of an upload
        int pauseBetweenDownloadsMs = 2000;  // between features of a download
        int pauseAfterLastDownloadMs = 100;  // before the completion of a download
        double transmitIntervalScale = 1.0;  // applied to the pause between transmit steps
    };
    // Any thread; read when a wait starts.
    static void setTiming(const Timing &timing);
    static Timing timing();

    static const char *const STR_MULTIPLE_HEADER;
    static const char *const STR_MULTIPLE_FOOTER;
    static const char *const STR_INCLUDEFEATURE;

    // The host's result codes of a failed recall.
    static constexpr int TimeOutCode = 1460;

    RecallLogic();
    // Cancels a running recall (its waiter wakes) and deletes the features.
    ~RecallLogic() override;

    // Under the memory lock. Builds the features once from the voice map's
    // bulk transmit names; without memory only the multi and current voice.
    void initialise(CSynthMemory *memory);

    // Any thread but the delivery thread of the instrument's MIDI. Runs the
    // features of mask (0: the multi and all user banks). Off the GUI thread
    // it returns only when the recall has ended. The handler (may be null)
    // must live until the last report; it is AddRef'd while reports are due.
    // False, with nothing started or reported, once the service's teardown
    // has closed the object; else true.
    bool recall(unsigned mask, ZantorIMemAPI *owner, bool upload, IMPClientProgressHandler *progress, int interval);
    // Any thread. Stops a running recall: no further output, recallComplete
    // when a feature had started, the waiter wakes. Nothing when idle.
    void cancel();
    // Any thread, under the memory lock: another port was chosen for the
    // instrument. A running recall ends failed, with that reason, whatever
    // it was doing (a transfer, the pause between features, the wait for
    // the identity reply): nothing more of it goes out. Its end reaches the
    // host and the session object from the event loop, with no lock held.
    void instrumentPortChanged();

    // "All" and the five feature names joined by ";" (valid until the object goes).
    const char *description_string();
    int preferred_feature() const;
    // The first feature of that name, null for none.
    recall_feature *find_feature(const char *name) const;

    // Any thread.
    bool isRunning() const;
    // Any thread. The pause in ms (before the timing's scale) between the
    // transmit steps of the running upload.
    int transmitInterval() const;

    // Any thread; the service's teardown, before it waits for the host
    // threads still inside recall or cancel. Ends a running recall (its
    // waiter wakes) and refuses every later start, so that no recall can
    // begin that the teardown would then wait for.
    void close();

    // The service's teardown, once no host thread is inside the object any
    // more: from then on nothing touches the service. On the GUI thread the
    // object is deleted at once; from another thread the GUI thread deletes
    // it once its event loop gets to it (it may be inside one of the
    // object's events or slots meanwhile).
    void disposeFromService();

signals:
    void recallComplete(bool bUploading, bool bDocDirty, bool bCurrentBufferDirty);
    void identityReplyChecked();

public slots:
    void onRcvProgressChanged(int percent);
    void onSendProgressChanged(int percent, int item);
    void timeOut();
    void onRcvIdentityReply();
    void identityReplyTimeOut();
    void onRcvBulk();

private slots:
    void OnRcvErrorOccured(int code);
    void specialBulkRequestTimeouted();
    // Any thread: the running feature's transfer ended (a BulkTransferEnd).
    // One that ended short (the port refused a message, another party
    // stopped it or began a transfer of its own on the map) ends the recall
    // failed, with its reason, from the event loop: no report would come to
    // move it on, and an upload has no watchdog. A complete one is left to
    // the feature's reports; the recall's own stops come after its end.
    void onBulkTransferEnded(int how);

protected:
    void customEvent(QEvent *event) override;

private:
    struct Report
    {
        quint64 generation = 0;
        bool failed = false;
        int position = 0;
        bool hasText = false;
        QString text;
        int code = 0;
        IMPClientProgressHandler *handler = nullptr; // AddRef'd with the report
    };
    struct Snapshot
    {
        bool uploading = false;
        bool docDirty = false;
        bool bufferDirty = false;
        bool started = false;
        IMPClientProgressHandler *handler = nullptr; // the recall's reference
    };

    // All under m_mutex.
    void update_text(const QString &name);
    void pushReportLocked(bool failed, int position, const QString *text, int code);
    void armWatchdogLocked();
    void postTimerLocked(int ms);
    Snapshot endLocked();

    void update_progress(int percent, int item);
    void startNextFeature(quint64 generation);
    void watchdogExpired(quint64 generation, bool fromWaiter);
    // generation 0: whichever runs. Stops the recall's own transfers; what
    // another party began runs on. endLater: the caller holds the memory
    // lock, so the end is told from the event loop (finishEndsDue).
    void cancelGeneration(quint64 generation, bool endLater = false);
    // A recall that ended and what its end tells.
    using EndDue = std::pair<quint64, Snapshot>;
    // Under the memory lock: cancelGeneration's ending, whose end the
    // caller tells (tellEnd) once the lock is given back. Nothing, with
    // nothing done, when no recall of generation runs.
    std::optional<EndDue> endRecallLocked(quint64 generation);
    void tellEnd(const std::optional<EndDue> &end, bool endLater);
    void afterEnd(ZantorIMemAPI *owner, quint64 generation, const Snapshot &end);
    // Tells the ends that cancelGeneration left for later.
    void finishEndsDue();
    void waitForEnd(quint64 generation);
    void deliverReports(quint64 generation, bool unwaitedOnly);
    void startTimer(QTimer *timer, int ms);
    void stopTimer(QTimer *timer);
    int scaled(int ms) const;
    ZantorIMemAPI *owner() const { return m_owner.load(); }

    std::vector<recall_feature *> m_features;
    QByteArray m_description;
    std::deque<recall_feature *> m_queue;
    mutable std::mutex m_mutex;
    IMPClientProgressHandler *m_progress = nullptr;
    CSynthMemory *m_memory = nullptr;
    std::atomic<ZantorIMemAPI *> m_owner{nullptr};
    bool m_uploading = false;
    bool m_docDirty = false;
    bool m_bufferDirty = false;
    bool m_nextPending = false;
    QString m_progressText;
    QString m_completeText;
    QTimer *m_timer = nullptr;
    int m_interval = 5;
    int m_configuredInterval = 5;
    int m_total = 0;
    int m_done = 0;
    recall_feature *m_current = nullptr;
    std::condition_variable m_finished;
    QTimer *m_specialTimer = nullptr;
    QTimer *m_identityTimer = nullptr;
    std::mutex m_identityMutex;
    bool m_identityDecided = false;
    int m_lastPercent = 0;

    // The running recall: whether one runs, and which (each recall and each
    // posted event carries its number, so nothing of an ended recall acts).
    bool m_running = false;
    quint64 m_generation = 0;
    bool m_usingSpecialBulkRequest = true;
    // A dump came for the current download feature's request.
    bool m_dumpSeen = false;
    // When the download watchdog expires (steady milliseconds; 0: not armed).
    qint64 m_watchdogDeadline = 0;
    // Reports not yet handed to the host, recalls whose end was not yet told
    // (their waiter keeps waiting), and recalls a caller waits for.
    std::deque<Report> m_reports;
    std::set<quint64> m_open;
    std::set<quint64> m_waitedFor;
    bool m_deliveryPosted = false;
    // Recalls ended under the memory lock whose end is still to be told.
    std::deque<EndDue> m_endsDue;
    std::atomic<bool> m_sessionConnected{false};
    // Set by close; no recall starts afterwards.
    bool m_closed = false;
};
