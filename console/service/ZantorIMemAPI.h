// The parameter memory service: the object behind every IMemAPI pointer of
// the editor. It owns the parameter memory root (both memory maps and the
// bank table), binds proxies to parameters by named address, stores and
// sends every edit and tells the observers, directly for the edited address
// and through its notification thread for side effects.
//
// Made by the factory's QueryInterface (MemAPI_Factory.h) on the host thread
// that asks for it, fully initialised in the constructor; the last Release
// destroys it. Other code of this library that needs the operations below
// reaches them by a dynamic cast from IMemAPI.
#pragma once

#include "console/console_global.h"

#include "memapi/StdIMemAPI.h"

#include <QPointer>
#include <QUuid>
#include <QVariant>

#include <atomic>
#include <condition_variable>
#include <mutex>

class CSynthMemory;
class QTranslator;
class RecallLogic;
class ZantorIMemAPIQObject;
struct tagMPPORTDATA;
class ZantorMemAPITask;

class KELVA_CONSOLE_EXPORT ZantorIMemAPI : public StdIMemAPI
{
public:
    // outer: the aggregating object (the factory passes null); registration
    // with the platform's plug-in services is never asked for and not done.
    ZantorIMemAPI(IKUnknown *outer, K_GUID factoryId, bool registerInstance);

    // ---- Reference counting (forwarded to the outer object when aggregated)
    KRESULT QueryInterface(K_GUID iid, void **out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    // This object's own answer: itself for IUnknown and IMemAPI (one
    // reference added), else NoInterface and null.
    KRESULT NonDelegatingQueryInterface(K_GUID iid, void **out);

    // ---- Total recall ------------------------------------------------------
    // Host thread. Port 0 needs a chosen input and output: the stored port
    // choices are tried first, and when it still has none the progress
    // handler (when given) is told "RX1/RX2 Editor ports are not setup!" at
    // position 0 of 100 and the result is Fail. Otherwise the recall engine
    // runs with the transmit interval of preference 516 (5 without
    // preferences); off the GUI thread the call returns when the recall has
    // ended. The memory lock is not held while the recall runs. Fail, with
    // nothing started, when the service is being torn down.
    KRESULT MAPI_totalRecall(void *reserved, bool upload, unsigned int featureMask,
                             IMPClientProgressHandler *progress, KRESULT *error) override;
    // Any thread, no lock. *names: a new malloc'ed zero-terminated UTF-16 text
    // (the host frees it) of RecallFeatures::description(); *features
    // 0xFFFFFFFF, *reserved 0, *flag false, *preferred the preferred feature.
    // Every pointer may be null. Always Ok.
    KRESULT MAPI_recallFeatureSet(uint32_t *features, char16_t **names, uint32_t *reserved, bool *flag,
                                  uint32_t *preferred) override;
    // Any thread. Stops a running recall; its waiter wakes.
    void MAPI_cancelRecall() override;

    // ---- The editor's state in the host's project ----------------------------
    // Host thread, under the memory lock. The preferences, the voice library,
    // the multi with the parts' mute and solo, and the user-interface state,
    // in that order. Unexpected without preferences or memory root; Fail
    // when the memory could not be written or read; the preferences' own
    // error. A load that fails changes nothing (preferences, port choices,
    // memory and user-interface state stay as they were) and says why in
    // lastStreamError().
    KRESULT MAPI_saveViaStream(QDataStream &stream) override;
    KRESULT MAPI_loadViaStream(QDataStream &stream) override;
    // The saved session: "VKLS", "2000", the data's length (32 bits, most
    // significant byte first), the data. Nothing is written unless the data
    // could be made; a host stream error is returned at once. Afterwards the
    // document counts as saved.
    KRESULT MAPI_saveIStream(IStream *stream) override;
    // Reads the saved session, or the older layout (port identities, device
    // number and, when its flag says so, the two library images). A length
    // beyond what the definition files allow, a short read, a second tag
    // other than "2000" or a library that does not load: Fail, nothing
    // changed.
    KRESULT MAPI_loadIStream(IStream *stream) override;
    // Why the last stream load failed; empty after one that succeeded.
    QString lastStreamError() const;

    // ---- Parameter access -------------------------------------------------
    KRESULT MAPI_pairCopy(short element, int from, int to, bool flag) override;
    KRESULT MAPI_pairBreak(short element, int from, int to) override;
    KRESULT MAPI_getNumElements(KRESULT *error) const override;
    KRESULT MAPI_getNumParams(short element, KRESULT *error) const override;
    KRESULT MAPI_getNumChannels(short element, KRESULT *error) const override;
    KRESULT MAPI_getLibData(bool flag, int lib, short element, short channel, unsigned char *data, int length,
                            int *written) const override;
    KRESULT MAPI_setLibData(int lib, short element, short channel, const unsigned char *data, int length,
                            bool flag) override;
    KRESULT MAPI_getLibInfo(int lib, short element, QObject **object, IMemAPI::TLibData *info, bool flag,
                            unsigned char kind) const override;
    int MAPI_getIndParamDefault(short element, short param, short channel, bool alternative,
                                KRESULT *error) const override;
    int MAPI_getIndParamMin(short element, short param, short channel, KRESULT *error) const override;
    int MAPI_getIndParamMax(short element, short param, short channel, KRESULT *error) const override;
    int MAPI_getIndParam(short element, short param, short channel, bool flag, KRESULT *error) const override;
    KRESULT MAPI_setIndParam(short element, short param, short channel, int value, unsigned int dirtyFlags,
                             IMemAPI::EPostAction post) override;
    unsigned int MAPI_dirtyAllFlags(KRESULT *error) const override;
    unsigned int MAPI_lcdFlags(KRESULT *error) const override;
    unsigned int MAPI_smFlags(KRESULT *error) const override;
    KRESULT MAPI_parse(IMemAPI::TCompleteAddress &out, const QString *namedAddress) const override;
    KRESULT MAPI_assignServerChannel(TMemProxy_KELVA *proxy, int serverChannel) const override;
    KRESULT MAPI_assignServer(QObject *root, int serverChannel) const override;
    KRESULT MAPI_setIncomingMidiMsgParamChangeHandle(TResponseHandler_KELVA *handler) const override;
    MemAPITask_KELVA *MAPI_memApiTaskObject(KRESULT *error) const override;
    // Any thread. One complete message to port 0 (nowhere without it); the
    // port's answer is not passed on. InvalidArg for no bytes.
    KRESULT MAPI_writeMIDI(const void *bytes, int length) const override;
    // As MAPI_readMIDIFromPort, with the kind alone choosing the way.
    KRESULT MAPI_readMIDI(const void *bytes, int length, bool sysEx, bool channelMessage) override;
    // Any thread. Index 0 the instrument's port (the maps send through it and
    // take the device number of the preferences), 1 the remote surface's;
    // InvalidArg for any other index, which keeps only the client services.
    KRESULT MAPI_associate(TMIDIProxyInOut *proxy, IPrefsQuery_KELVA *prefs, int index,
                           IClientServices *services) override;
    KRESULT MAPI_getIndParamDirectMemAPI(int &value, short element, short param, short channel) const override;
    KRESULT MAPI_getElementDirty(short element, unsigned int flags) override;
    KRESULT MAPI_getIndParamDirty(short element, short param, short channel, unsigned int flags,
                                  bool flag) override;
    int MAPI_getIndFloatParam(int table, float number, int reserved) override;
    KRESULT MAPI_getDisplayStringForValue(short channel, int kind, QString *text, QPixmap *picture, int value,
                                          int reserved, short element, short param) const override;
    int MAPI_frequency(KRESULT *error) const override;
    KRESULT MAPI_faderConvertLinearToNonLinear(int &inOut, short element, short param, int position) override;
    KRESULT MAPI_faderConvertNonLinearToLinear(int &inOut, short element, short param, int value) override;
    void *MAPI_xtndInterface(KRESULT *error) override;
    KRESULT MAPI_translateSymbolicNames(IMemAPI::TSymbolQuery *query) const override;
    int MAPI_maxAllChannels(KRESULT *error) const override;
    KRESULT MAPI_postParamChangeMIDImsg(short element, short param, short channel, int value) const override;
    KRESULT MAPI_identicalElements(short element, short param, short otherParam, KRESULT *error) const override;
    KRESULT MAPI_MPNotify(const tagMPMSG &message) override;
    KRESULT MAPI_getIndParamEditState(short element, short param, short channel, bool &shown,
                                      bool &enabled) override;
    // Any thread. Hands code to the session object's uiEvent on the GUI
    // thread through the application server's dispatcher; Ok at once.
    KRESULT MAPI_uiEvent(unsigned int code) override;

    // ---- MIDI ports (0 the instrument, 1 the remote surface) -----------------
    // Under the memory lock; the proxies are not owned (null detaches).
    TMIDIProxyInOut *MAPI_ioProxy(int index) const override;
    int MAPI_proxiesNeeded() const override;
    // Any thread. Port choices, device number and transmit interval from the
    // preferences, with the user settings as fallback written back into
    // them; Unexpected when no preferences are associated.
    KRESULT MAPI_setPortsFromPreferences() override;
    // The thread that delivers the port's MIDI. length bytes are read, no
    // more. Port 0 takes system-exclusive messages (the bulk engines), other
    // ports channel messages (the remote surface); Fail without a memory root.
    KRESULT MAPI_readMIDIFromPort(int port, const void *bytes, int length, bool sysEx,
                                  bool channelMessage) override;

    // ---- The service's own, after the base's operations ---------------------
    virtual int MAPI_translateElementIndex(int kind, int element, KRESULT *error) const;
    // Block's dirty-record count (always 0: none are kept); blockFlags cleared,
    // paramFlags null. Under the memory lock.
    virtual int MAPI_getBlkAndParamDirtyFlag(int block, unsigned char &blockFlags, unsigned char *&paramFlags);
    // Byte index of flags; 0 for null flags.
    virtual int MAPI_getIndParamDirtyFlag(int index, const unsigned char *flags);
    // The 3-byte device address of parameter index of block; 0, or 1 when
    // there is no such parameter.
    virtual int MAPI_getParamAddress(int block, int index, unsigned char *address);

    // Any thread. Whether the proxy of port (0 or 1) has a port chosen for
    // direction (0 input, 1 output).
    bool connected_port(int port, int direction) const;
    // Any thread. Rebuilds the multi map for a new document and hands both
    // proxies to the new maps again.
    void resetSettings();
    // The name of the port with identity port among the input (output false)
    // or output ports of proxy's port accessor; an empty text when the proxy
    // has none or no port has that identity.
    static QVariant FindPortDescriptor(const QUuid &port, bool output, TMIDIProxyInOut *proxy);
    // Frees every entry's name (cleared), then the entries (pointer cleared);
    // the count is left as it is.
    static void ReleaseMPPORTMemory(tagMPPORTDATA &list);

    // Any thread. The instrument ports the user named when starting the
    // program (a null identity: none named for that direction). While set,
    // they win over the port choices a project or the preferences bring, and
    // are written into the preferences, so the project saved next keeps them.
    // The host program sets both at every start.
    static void setCommandLinePorts(const QUuid &input, const QUuid &output);

    // Any thread, memory lock allowed. Fires the observers of one address
    // (element 55 params 31 to 33 also the eight part switches of element 2
    // each holds) and wakes the notification thread. A negative element fires
    // nobody but still wakes the thread.
    void trigerMemAPITask(int element, int param, int channel);
    // GUI thread (elsewhere nothing happens). Every observer re-reads its value.
    void notifyAllObservers();
    // Notification thread. Takes one address the multi map queued as changed;
    // false when none is pending.
    bool takeChangedAddress(int &element, int &channel, int &param);

    // Any thread. Whether the open document was changed since it was last
    // marked clean. An edit that the memory took marks it.
    bool documentModified() const { return m_documentModified.load(); }
    void setDocumentModified(bool modified)
    {
        if (modified)
            ++m_edits;
        m_documentModified = modified;
    }

    // Any thread. The parameter memory root (owned); never null between
    // construction and destruction. Its operations need the memory lock.
    CSynthMemory *synthMemory() const { return m_synth; }
    // The session object (owned); lives on the GUI thread from the service's
    // initialisation to its destruction.
    ZantorIMemAPIQObject *sessionObject() const { return m_session; }
    // The total-recall engine (owned); lives on the GUI thread from the
    // service's initialisation to its destruction.
    RecallLogic *recallLogic() const { return m_recall; }

private:
    // Only the last Release deletes the service.
    ~ZantorIMemAPI() override;

    KRESULT Init_ZantorIMemAPI();
    void Destroy_ZantorIMemAPI();
    void loadTranslation();
    // MAPI_setPortsFromPreferences; without select it only fills what the
    // preferences lack (identities, device, interval, port names) from the
    // settings the ports were chosen from, and selects nothing.
    KRESULT setPortsFromPreferences(bool select);
    // Under the memory lock, with the memory root: a channel message to the
    // remote surface, and the parameter it changed marked and announced.
    void readRemoteControl(const unsigned char *data, int length, bool sysEx) KELVA_REQUIRES(m_memMutex);
    void removeTranslation();
    // Under the memory lock, once the instrument's port (proxy 0) may have
    // changed: when the proxy or the ports it has chosen are others than
    // before, every transfer ends (PortChanged), the windows' and the total
    // recall's, whatever its stage, since the rest of a transfer must not go
    // to another port or come from one.
    void instrumentPortChosen(TMIDIProxyInOut *proxy) KELVA_REQUIRES(m_memMutex);

    std::atomic<int32_t> m_refCount{1};
    IKUnknown *m_outer = nullptr;
    CSynthMemory *m_synth KELVA_PT_GUARDED_BY(m_memMutex) = nullptr;
    ZantorIMemAPIQObject *m_session = nullptr; // also the base's session object
    RecallLogic *m_recall = nullptr; // changed under the memory lock and m_recallUse
    // MAPI_totalRecall and MAPI_cancelRecall calls still inside the engine,
    // under m_recallUse.
    std::mutex m_recallUse;
    std::condition_variable m_recallUnused;
    int m_recallUsers = 0;
    TMIDIProxyInOut *m_ioProxy1 KELVA_GUARDED_BY(m_memMutex) = nullptr; // the remote surface's port, not owned
    // The instrument's port as the transfers last knew it: the proxy and the
    // input and output it had chosen.
    struct InstrumentPort
    {
        const TMIDIProxyInOut *proxy = nullptr;
        QUuid input;
        QUuid output;
        bool operator==(const InstrumentPort &o) const
        {
            return proxy == o.proxy && input == o.input && output == o.output;
        }
    };
    InstrumentPort m_instrumentPort KELVA_GUARDED_BY(m_memMutex);
    QPointer<QTranslator> m_translator;     // owned
    // The task, also readable without the memory lock (the maps' wake-up).
    mutable std::atomic<ZantorMemAPITask *> m_task{nullptr};
    std::atomic<bool> m_documentModified{false};
    // Edits counted as they mark the document: a save clears the mark only
    // when none came after its snapshot.
    std::atomic<quint64> m_edits{0};
    QString m_streamError KELVA_GUARDED_BY(m_memMutex);
    // Set when destruction begins: no new notification task after that.
    std::atomic<bool> m_tornDown{false};
};
