// The instrument-independent part of every IMemAPI implementation: the one
// recursive memory mutex, the observer dictionary, notification suspension,
// the closing flag, the editor associations, the remembered workspace, MIDI
// proxy, preferences and client services, the shared blink timer, the wiring
// to the session object and default answers for the optional operations.
// The parameter memory service derives from it, calls initialize while it
// starts and terminate while it ends. Never used alone.
#pragma once

#include "interfaces/IMemAPI.h"
#include "memapi/MemLocker.h"
#include "memapi/memapi_global.h"
#include "interfaces/ThreadSafety.h"

#include <QHash>
#include <QMap>
#include <QMdiArea>
#include <QPointer>
#include <QRecursiveMutex>
#include <QString>
#include <QUuid>

#include <atomic>
#include <memory>
#include <mutex>

namespace Internal {
// Outlives the service: a delivery posted before the service went finds
// service null instead of a freed service and mutex. lock is held while a
// delivery uses the service and while terminate clears it.
struct ServiceLife
{
    std::recursive_mutex lock;
    IMemAPI *service = nullptr;
};
} // namespace Internal

class KELVA_MEMAPI_EXPORT StdIMemAPI : public IMemAPI
{
public:
    struct TEditorAssociation
    {
        QUuid editor;
        int subId = 0;
    };

    StdIMemAPI();
    // Deletes every observer proxy still in the dictionary. terminate must
    // have run (the mutex and the session object go there).
    ~StdIMemAPI() override;

    KRESULT MAPI_stringList(int listId, QStringList *list) const override;
    KRESULT MAPI_translateErrorCode(KRESULT code, QString *text) override;
    KRESULT MAPI_forceRecursiveUpdate(QWidget *root) override;
    KRESULT MAPI_associateEditor(short element, short param, short channel, int index, const QUuid &editor,
                                 int subId) override;
    KRESULT MAPI_getAssociatedEditor(short element, short param, short channel, int index, QUuid &editor,
                                     int &subId) override;
    KRESULT MAPI_registerWindowControl(const char *name, const QUuid &addOn, int controlId) override;
    KRESULT MAPI_sendWindowControl(const char *name, unsigned short message) override;
    KRESULT MAPI_performUndoRedo(bool redo) override;
    KRESULT MAPI_save4undo(TMemProxy_KELVA *proxy) override;
    KRESULT MAPI_pushUndoObject(QBuffer *record) override;
    KRESULT MAPI_flushUndoBuffers() override;
    KRESULT MAPI_totalRecall(void *reserved, bool upload, unsigned int featureMask,
                             IMPClientProgressHandler *progress, KRESULT *error) override;
    KRESULT MAPI_recallFeatureSet(uint32_t *features, char16_t **names, uint32_t *reserved, bool *flag,
                                  uint32_t *preferred) override;
    void MAPI_cancelRecall() override;
    KRESULT MAPI_ignoreIntermediateChanges() const override;
    KRESULT MAPI_setIgnoreIntermediateChanges(bool ignore) const override;
    KRESULT MAPI_closingDown(bool set) const override;
    QObject *MAPI_qself() const override;
    int MAPI_online() const override;
    KRESULT MAPI_setOnline(unsigned int online) override;
    KRESULT MAPI_registerObserver(TMemProxyBasic *proxy, unsigned int key, TObserverProxy_KELVA *given) override;
    KRESULT MAPI_unregisterObserver(TMemProxyBasic *proxy, unsigned int key) override;
    TObserverProxy_KELVA *MAPI_findObserver(unsigned int key, KRESULT *error) const override;
    // Not analysed: whether they take or release the lock depends on the
    // argument or the outcome, which the analysis cannot express.
    KRESULT MAPI_lock(bool lock) const override KELVA_NO_THREAD_SAFETY_ANALYSIS;
    KRESULT MAPI_tryLock() const override KELVA_NO_THREAD_SAFETY_ANALYSIS;
    KRESULT MAPI_suspendNotifications(bool suspend) const override;
    KRESULT MAPI_blocked() const override;
    KRESULT MAPI_associate(TMIDIProxyInOut *proxy, IPrefsQuery_KELVA *prefs, int index,
                           IClientServices *services) override;
    KRESULT MAPI_setWorkspace(QWorkspace *workspace) override;
    QWorkspace *MAPI_workspace(KRESULT *error) const override;
    TMIDIProxyInOut *MAPI_ioProxy(int index) const override;
    int MAPI_proxiesNeeded() const override;
    IClientServices *MAPI_cs() const override;
    IPrefsQuery_KELVA *MAPI_prefs() const override;
    QTimer *MAPI_blinkingTimer(bool *phase, KRESULT *error) const override;
    KRESULT MAPI_signalSlot(const char *signal, QObject *receiver, const char *slot, bool connect) const override;
    KRESULT MAPI_slotSignal(const char *slot, QObject *sender, const char *signal, bool connect) const override;
    KRESULT MAPI_serviceFrequentTasks() override;
    KRESULT MAPI_MPNotify(const tagMPMSG &message) override;
    KRESULT MAPI_saveViaStream(QDataStream &stream) override;
    KRESULT MAPI_loadViaStream(QDataStream &stream) override;
    KRESULT MAPI_getIndParamEditState(short element, short param, short channel, bool &shown,
                                      bool &enabled) override;
    KRESULT MAPI_saveIStream(IStream *stream) override;
    KRESULT MAPI_loadIStream(IStream *stream) override;
    KRESULT MAPI_readMIDIFromPort(int port, const void *bytes, int length, bool sysEx,
                                  bool channelMessage) override;
    KRESULT MAPI_setPortsFromPreferences() override;
    KRESULT MAPI_getZR517FromInpatch(short element, short param, short channel, bool *flag,
                                     IMemAPI::TSingleBaseAddress *address, KRESULT *error) override;
    KRESULT MAPI_setZR517FromInpatch(short element, short param, short channel, int value) override;
    KRESULT MAPI_reqMeterData(bool on, TMemProxyBasic *proxy, short element, short param,
                              short channel) const override;
    KRESULT MAPI_meterTable(int table, int &value, KRESULT *error) const override;
    KRESULT MAPI_reqTimeCodeCounter(bool on, TMemProxyBasic *proxy) const override;
    KRESULT MAPI_fsNotifier(KRESULT *error) const override;
    KRESULT MAPI_uiEvent(unsigned int code) override;

    // Appended after the IMemAPI table, in this order.
    // 0 while notifications are suspended, else Fail.
    virtual KRESULT MAPI_suspended() const;
    // Makes the mutex and sets every field to its start value; 0.
    virtual KRESULT initialize();
    // Deletes the mutex and the session object; 0. Deliveries still queued
    // for this service find it gone and do nothing. No thread may hold or
    // take the memory lock any more.
    virtual KRESULT terminate();

    // Any thread. The memory lock itself (owned), null before initialize and
    // after terminate; MemoryLock takes it.
    MemoryMutex *memoryMutex() const KELVA_RETURN_CAPABILITY(m_memMutex) { return m_memMutex; }

    // The lifetime record of this service (see Internal::ServiceLife).
    std::shared_ptr<Internal::ServiceLife> serviceLife() const { return m_life; }

protected:
    // Lock and unlock the memory mutex so that thread checkers see it (the
    // Qt library's own locking is not instrumented); MAPI_lock uses them.
    void lockMemory() const KELVA_ACQUIRE(m_memMutex);
    void unlockMemory() const KELVA_RELEASE(m_memMutex);

    // The session object: set by the service after initialize; deleted by terminate.
    void setSessionObject(QObject *session) { m_qself = session; }

    MemoryMutex *m_memMutex = nullptr;
    QObject *m_qself = nullptr;
    mutable QTimer *m_blinkTimer = nullptr;
    MemAPITask_KELVA *m_memTask = nullptr;   // made and owned by the service
    TMIDIProxyInOut *m_ioProxy = nullptr;    // not owned
    IPrefsQuery_KELVA *m_prefs = nullptr;    // not owned
    IClientServices *m_cs = nullptr;         // not owned
    // Observer proxies by ObserverKey; owned.
    mutable QHash<uint32_t, TObserverProxy_KELVA *> m_observers KELVA_GUARDED_BY(m_memMutex);
    QPointer<QWorkspace> m_workspace;
    QMap<QString, TEditorAssociation> m_editorAssociations;
    unsigned char m_deviceNumber = 0;
    mutable bool m_closing KELVA_GUARDED_BY(m_memMutex) = false;
    mutable std::atomic<bool> m_ignoreIntermediate{false};
    std::atomic<int> m_online{1};
    mutable std::atomic<bool> m_blinkPhase{false};
    mutable int m_suspendCount KELVA_GUARDED_BY(m_memMutex) = 0;

private:
    std::shared_ptr<Internal::ServiceLife> m_life;
};
