// The editor's session object: the one QObject of the parameter memory
// service through which the dialogs, the pages and the remote surface reach
// documents, voices and bulk transfers. It is at once
//  - a QObject whose signals and slots other libraries connect to by their
//    signature strings (misspellings included: they are the contract),
//  - the document (NS_Utilities::TDocuSaveLoad), whose dirty flag the
//    service, the component and the setup dialog set,
//  - the voice-data interface IZantorVoiceData.
//
// Threads: the object and its timers live on the GUI thread (the service
// moves it there when it is made elsewhere). The bulk engines report on the
// thread that delivers the instrument's MIDI; those reports, window requests,
// remote focus, observer refreshes, dirty changes, the end of a receive or a
// recall and every timer start or stop from another thread reach the GUI
// thread as posted custom events. Signals are emitted on the GUI thread,
// except bulkProgressChanged and bulkRcvErrorOccurred, which come on the
// reporting thread (their receivers marshal them). bulkTransferEnded comes
// from the event loop, never from inside the call that ended the transfer
// (a stop may be a dialog's own, or come under the memory lock).
//
// Every dialog and message box goes through NS_Utilities::showMessageBox, so
// tests and hosts can answer them.
#pragma once

#include "console/console_global.h"
#include "interfaces/IZantorVoiceData.h"
#include "utilities/TDocuSaveLoad.h"

#include <QByteArray>
#include <QEvent>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <memory>

class CSimpleNotifier_KELVA;
class CSynthMemory;
class NativeParamsHelper;
class QDataStream;
class QTimer;
class QWidget;
class ZantorIMemAPI;

class KELVA_CONSOLE_EXPORT ZantorIMemAPIQObject : public QObject,
                                                  public NS_Utilities::TDocuSaveLoad,
                                                  public IZantorVoiceData
{
    Q_OBJECT
    Q_INTERFACES(NS_Utilities::TDocuSaveLoad IZantorVoiceData)
public:
    // What a save that the save prompt started goes on with.
    enum TODO_ITEM { TodoNothing = 0, TodoNewDocument = 1, TodoOpenFile = 2 };

    // Types of the custom events posted to this object.
    enum EventType : int {
        WindowOpenEventType = 1234,
        RemoteFocusEventType = 1235,
        NotifyAllEventType = 1236,
        DirtyChangedEventType = 1237,
        ReceiveCompletedEventType = 3284,
        RecallCompletedEventType = 3285,
        TransferEndedEventType = 3286,
        TimerStartEventType = 5003,
        TimerStopEventType = 5005,
    };

    // The waits of a transfer. Tests shorten them; the values stay those
    // the instrument needs.
    struct Timing
    {
        int specialRequestTimeoutMs = 4000; // a special request without any dump
        int identityTimeoutMs = 4000;       // an identity request without reply
        double transmitIntervalScale = 1.0; // applied to the pause between transmit steps
    };
    // Any thread; read when a wait starts.
    static void setTiming(const Timing &timing);
    static Timing timing();

    // The transmit interval without preferences, and the least one when the
    // instrument did not answer the identity request.
    static constexpr int DefaultTransmitIntervalMs = 30;
    static constexpr int MinIntervalWithoutReplyMs = 15;

    // owner: the service (not owned; may be null). Made by the service during
    // its initialisation, on whatever thread that runs.
    explicit ZantorIMemAPIQObject(ZantorIMemAPI *owner);
    ~ZantorIMemAPIQObject() override;

    // ---- Document hooks ------------------------------------------------------
    QString DSL_moduleName() const override;
    void DSL_newSession() override;
    // The editor's documents are read and written by the file actions
    // (fileOpen, fileSave), not through the framework's streams: these
    // accept and do nothing.
    KRESULT DSL_saveViaStream(QDataStream &stream, int extensionIndex) override;
    KRESULT DSL_loadViaStream(QDataStream &stream, int extensionIndex) override;
    void DSL_eraseCurrentDocument(int extensionIndex) override;
    void DSL_updateDocumentStatus(QString &fileName) override;
    const char *DSL_hostAppName() const override;

    // ---- Voice data (IZantorVoiceData), in this class's own order -----------
    CLibraryFile *loadImportFile(QString path) override;
    void closeImportFile(CLibraryFile *lib) override;
    bool copyToMainVoices(CLibraryFile *lib, short srcBank, short srcVoice, short dstBank, short dstVoice,
                          bool notify) override;
    QString importBankName(CLibraryFile *lib, short bank) override;
    int importBankType(CLibraryFile *lib, short bank) override;
    QString importVoiceName(CLibraryFile *lib, short bank, short voice) override;
    QString bankName(short bank) override;
    int bankType(short bank) override;
    QString shortBankName(int msb, int lsb) override;
    // The table id of the display bank part selects; 0 when none.
    virtual int bankTableID(int part);
    bool isBankEditable(short bank) override;
    QString nthDisplayBank(short n, short &tableId, short &msb, short &lsb) override;
    QString voiceName(short bank, short voice) override;
    void setVoiceName(short bank, short voice, const QString &name) override;
    bool loadToEditBuffer(short bank, short voice, bool monitor) override;
    bool storeEditBuffer(short bank, short voice) override;
    bool storeEditBufferAs(short bank, short voice, const QString &name, int type) override;
    void setCompareMode(bool on) override;
    bool compareMode() override;
    bool copyToClipboard(short bank, short first, short last, CLibraryFile *lib) override;
    bool pasteFromClipboard(short bank, short voice) override;
    bool moveVoices(short bank, short first, short last, short to) override;
    void monitorImportVoice(CLibraryFile *lib, short bank, short voice) override;
    void monitorVoice(short bank, short voice) override;
    void monitorEditBuffVoice(short bank, short voice) override;
    QString voiceNameCategory(short bank, short voice, QString &category) override;
    bool initVoice(short bank, short voice) override;
    void getEditBufferVoice(short &bank, short &voice, bool &noSource) override;
    void setMonitorMode(bool on) override;
    bool monitorMode() override;
    void setCurrDrumKeyChannel(int channel) override;
    int getCurrDrumKeyChannel() override;
    bool isEditBufferDirty() override;
    void setEditBufferDirty(bool dirty) override;
    bool isVoiceLibraryDirty() override;
    void setVoiceLibraryDirty(bool dirty) override;
    bool isDocDirty() override;
    void setDocDirty(bool dirty) override;
    bool canPasteFromClipboard(short bank, short voice) override;
    void setEditVoiceName(const QString &name, int type) override;
    QString getEditVoiceName() override;
    void getEditVoiceType(int &type, QString &typeName) override;
    void ObserveEditVoiceName() override;
    void setCurrentFileName(const QString &name) override;
    QString getCurrentFileName() override;
    bool getVoiceData(short bank, short first, short last, QByteArray &out) override;
    bool setVoiceData(short bank, short voice, const QByteArray &data) override;
    void selectPluginBoard(int board, bool flag) override;
    void initPluginBoardData() override;
    void setPluginBoardCheck(bool on) override;
    void NP_editorClosing(const QString &board) override;
    void NP_setCurrentNativeParamsEditor(const QString &board, QWidget *editor) override;
    bool NP_anyPluginNativeParamsDialogsOpen() override;
    QWidget *NP_closeAllButOneNativeParamsDialog(const QString &board, bool all, IClientServices *services) override;
    bool setMonitorVoice(int bank, int voice, CLibraryFile *lib, bool force) override;
    void getMonitorVoice(int &bank, int &voice, CLibraryFile *&lib) override;
    void flush(bool full) override;
    void suppressMIDI(bool on) override;
    QString voiceNameAndCategory(short msb, short lsb, short voice, QString &category) override;

    // Any thread. Every observer re-reads its parameter on the GUI thread; at
    // most one refresh is queued however often other threads ask.
    virtual void NotifyAll();
    // GUI thread. A user-interface event of the component; nothing to do.
    virtual void uiEvent(unsigned code);

public slots:
    // Any thread. Stops the transfers this object began for its windows, on
    // either memory map; each that ran, and a transmit still waiting for the
    // identity check, is told ended (bulkTransferEnded, Stopped). A total
    // recall's transfer is the recall's own and runs on.
    void stopBulkRequest() override;

public:
    // Any thread, under the memory lock, after the engines' stop: another
    // port was chosen for the instrument. A transmit still waiting for its
    // identity check ends (bulkTransferEnded, PortChanged), and no wait of
    // this object (identity check, special request) starts anything more.
    void instrumentPortChanged();

    // ---- Small shared operations ---------------------------------------------
    // The service's memory root, null without owner. Its operations need the
    // memory lock.
    CSynthMemory *memory() const;
    // GUI thread: the workspace, else null.
    QWidget *mainWidget() const;
    QWidget *topLevelWidget() const;
    // Preference 516 (negative counts as 0); 30 without preferences.
    int getTransmitInterval() const;
    // Any thread: starts (single shot) or stops one of this object's timers.
    void startTimer(QTimer *timer, int ms);
    void stopTimer(QTimer *timer);
    // Re-sends a voice parameter group so that the instrument re-applies its
    // links; channel -1 keeps the group's channels.
    void flushLinkedParam(const QString &group, int channel);
    // Asks whether to save a modified document before item. Yes saves a
    // document that has a name at once; one without a name waits for the
    // save action, whose fileSave carries out item. The caller goes on only
    // when the document is clean afterwards.
    void promptSaveChanges(TODO_ITEM item);
    // GUI thread. Writes the document to path; false (an error box shown,
    // the document dirty and named as before) when it could not.
    bool saveDocument(const QString &path);
    // GUI thread. Puts the voice record of bank's voices first..last on the
    // clipboard; false (clipboard unchanged) when there is no clipboard or
    // memory root, or a voice is missing.
    bool copyToClipboardImpl(short bank, short first, short last);
    // Closes editor windows of voice modules when the kind of the edit
    // buffer's voice changed.
    void CloseUnwantedEditorWindows();

    // The interval the last transmit was paced with, and the identity state
    // (0 idle, 1 waiting, 2 timed out, 3 answered); for tests and dialogs.
    int sendInterval() const { return m_sendInterval.load(); }
    int identityState() const { return m_identityState.load(); }
    int requestState() const { return m_requestState.load(); }
    // The last user-interface event handed over, and how many came.
    unsigned lastUiEvent() const { return m_lastUiEvent.load(); }
    int uiEventCount() const { return m_uiEvents.load(); }

    // The service's teardown, on any thread. detachOwner first: from then on
    // the object touches neither the service nor its memory. Then dispose:
    // on the GUI thread the object is deleted at once; from another thread
    // the GUI thread deletes it once its event loop gets to it (it may be
    // inside one of the object's events meanwhile).
    void detachOwner() { m_owner = nullptr; }
    void disposeFromService();

    // GUI thread. Tells the watchers of the document's name the name again,
    // as it is (a page opened later shows it).
    void announceCurrentFileName();
    // Any thread. The document's name and its unsaved mark, as the last
    // record of the editor's saved state.
    void writeDocumentRecord(QDataStream &out);
    // Any thread, after the rest of a saved state was read. Brings back the
    // name and unsaved mark of the record; a state without the record (saved
    // before it existed) or with a broken one leaves the document unnamed:
    // the loaded state is not what a file of the old name holds. A broken
    // record is told as a warning with its reason. reachable false: the
    // records before it could not be read, so the stream does not stand
    // where it starts; nothing is read, and the document is left unnamed with
    // a warning that says so.
    void readDocumentRecord(QDataStream &in, bool reachable);

signals:
    void bulkRcvErrorOccurred(int);
    void bulkProgressChanged(int);
    // A transfer this object began ended, however (a BulkTransferEnd). A
    // complete one also reports its 100 % through bulkProgressChanged, which
    // may arrive later than this.
    void bulkTransferEnded(int);
    void openGuiWindow(int, int, int);
    void remoteControlFocus(int, int, int);
    void voiceStored(int, int);
    void voiceLibraryModified();
    void newDoc();
    void voiceLibraryOpened();
    void enterCompareMode(bool bEntering);
    void onDirty(bool bDirty);
    void voiceLibrarySaved();
    void editVoiceNameChanged(const QString &, int);
    void currentFileNameChanged(const QString &);
    void editBufferLoaded(short, short);
    void signalDrumKeyNoteChange(int);
    void identityReplyChecked(int bankNum);

public slots:
    void requestPresetVoiceBulk();
    void requestMultiBulk();
    void requestUserVoiceBulk(int bank);
    void sendMultiBulk();
    void sendUserVoiceBulk(int bank);
    void bulkTimer();
    void cancelBulkReceive();
    void onRcvIdentityReply();
    void identityReplyTimeOut();
    void specialBulkRequestTimeOuted();
    void onRcvProgressChanged(int percent);
    void onSendProgressChanged(int percent, int item);
    void OnRcvErrorOccured(int code);
    void onRcvBulk();
    // Any thread: an engine's transfer of this object ended; told on as
    // bulkTransferEnded from the event loop.
    void onBulkTransferEnded(int how);
    void getVoiceParameterData();
    void resetVoiceParameterData();
    void deleteVoiceParameterData();
    void fileOpen(const QString &path, const bool import);
    void fileSave(const QString &path);
    // The save action ended without saving (its file dialog was cancelled, or
    // the overwrite question answered no): a new or open waiting for that
    // save is dropped.
    void fileSaveCancelled();
    void fileNew();
    void internalOpenGuiWindow(int a, int b, int c);
    void internalRemoteControlFocus(int element, int channel, int index);
    void dirty(bool bDirty);
    void voiceNameChangedNormal(int);
    void voiceNameChangedDrum(int);
    void voiceNameChangedPlugin(int);
    void updateRemote();
    void OnRecallComplete(bool bUploading, bool bDocDirty, bool bEditBufferDirty);
    void internalRemoteControlFocusSlot();

protected:
    void customEvent(QEvent *event) override;

private slots:
    void onSpecialTimerFired();
    // The identity check ended: the transmit starts unless a call of
    // sendUserVoiceBulk already took the answer.
    void onIdentityChecked(int bank);

private:
    enum RequestKind { PresetRequest, MultiRequest, UserBankRequest };
    void specialRequest(RequestKind kind, int bank);
    // sendUserVoiceBulk's step: begins the identity check (when
    // mayBeginCheck and none runs) or, once it has ended, the transmit.
    void transmitStep(int bank, bool mayBeginCheck);
    // Under the memory lock. The special request of kind had no answer: the
    // plain one follows, unless the wait has ended meanwhile.
    void fallBackToPlainRequest(RequestKind kind);
    void startRequest(RequestKind kind, int interval);
    void endOfReceive();
    // The special request's wait ends: its timer is stopped and let go.
    void releaseSpecialTimer();
    void startTransmit(int interval);
    int scaledInterval() const;
    // Any thread. Ends the identity check and the special request's wait;
    // whether a transmit was still waiting for its identity check.
    bool endWaits();
    // Under the memory lock, as a transfer of this object begins (not a
    // retry or a later step of one): its first send report is passed on
    // whatever the last one was, and the end of an earlier transfer still
    // on its way to the GUI thread is not told any more.
    void beginOwnTransfer();
    // GUI thread. Tells the end of transfer serial, unless a later one began.
    void tellTransferEnded(int how, unsigned serial);
    void announceDirty();
    // The notifiers of one kind's voice name, one a character. The notifiers
    // are the object's children; an entry is null once teardown let it go.
    using NameNotifiers = std::array<CSimpleNotifier_KELVA *, 10>;
    void voiceNameChangedImpl(const NameNotifiers *notifiers, int type);
    QString nameFromNotifiers(const NameNotifiers &notifiers) const;
    // The notifiers of kind type (1 drum, 2 plug-in, else normal); null
    // before ObserveEditVoiceName.
    NameNotifiers *nameNotifiers(int type) const;
    // storeEditBuffer, and with a name the edit voice is given (as
    // setEditVoiceName of type gives it) once the copy was taken.
    bool storeEditBufferNamed(short bank, short voice, const QString *name, int type);
    ZantorIMemAPI *owner() const { return m_owner.load(); }

    // Remote focus waiting to be announced.
    int m_focusElement = -1;
    int m_focusChannel = -1;
    int m_focusParam = -1;
    std::atomic<ZantorIMemAPI *> m_owner;
    QTimer *m_bulkTimer = nullptr;
    bool m_monitorMode = false;
    int m_drumKeyChannel = 0;
    std::atomic<bool> m_editBufferDirty{false};
    bool m_voiceLibraryDirty = false;
    std::unique_ptr<NameNotifiers> m_normalNameNotifiers;
    std::unique_ptr<NameNotifiers> m_drumNameNotifiers;
    std::unique_ptr<NameNotifiers> m_pluginNameNotifiers;
    QString m_currentFileName; // under m_nameMutex
    mutable QMutex m_nameMutex;
    int m_monitorBank = -2;
    int m_monitorVoice = -1;
    CLibraryFile *m_monitorImport = nullptr;
    std::atomic<long> m_pendingFocus{-1};
    std::atomic<long> m_pendingNotifyAll{-1};
    QMutex m_mutex;
    int m_suppressCount = 0;
    std::atomic<int> m_sendInterval{0};
    TODO_ITEM m_todoItem = TodoNothing;
    QString m_todoPath;
    bool m_switchingCompare = false;
    QTimer *m_specialTimer = nullptr;
    QTimer *m_identityTimer = nullptr;
    std::atomic<int> m_identityState{0};
    std::atomic<int> m_requestState{0};
    std::atomic<int> m_identityBank{0};
    std::atomic<int> m_lastSendPercent{-1};
    // Counts the transfers this object began.
    std::atomic<unsigned> m_transferSerial{0};

    RequestKind m_specialKind = MultiRequest;
    QMetaObject::Connection m_specialConnection; // under m_mutex
    // The dirty state last announced with onDirty.
    bool m_announcedDirty = false;
    std::atomic<bool> m_dirtyEventPending{false};
    std::atomic<unsigned> m_lastUiEvent{0};
    std::atomic<int> m_uiEvents{0};
    // The open native-parameter window of each board kind.
    std::unique_ptr<NativeParamsHelper> m_nativeParams;
};

// The name the other libraries use for the session object's class.
using ZantorIMemAPIQObject_KELVA = ZantorIMemAPIQObject;
