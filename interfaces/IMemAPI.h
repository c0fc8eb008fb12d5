// IMemAPI: the one interface through which pages, controls, notifiers and the
// editor component reach the instrument's parameter memory.
//
// The slot order below is a binary contract between deliverables: callers in
// other libraries call through the table by position. Never reorder, insert
// or remove an operation; StdIMemAPI appends its own after the destructor.
//
// Result conventions (KRESULT, 32-bit): 0 success and the "yes" of a yes/no
// query; 1 handled with nothing done; KResult::NotImplemented (the caller takes
// its fallback); KResult::InvalidArg; KResult::NoInterface; KResult::Fail,
// also the "no" of a yes/no query. Operations that return a value or a pointer
// take a trailing KRESULT* error argument: when it is not null the operation
// writes its result code there (0 unless stated); null is always allowed.
//
// Threads: any thread may call any operation unless its line says otherwise.
// The memory mutex behind MAPI_lock is recursive, so a thread that holds it may
// call every other operation. Operations that make Qt objects or connections
// run on the GUI thread only.
//
// Parameter address: element, param, channel (signed 16-bit) in every call;
// records store them as element, channel, param.
#pragma once

#include "IKUnknown.h"
#include "KResult.h"
#include "interfaces/ThreadSafety.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>

// Type names of the signature texts that cross libraries by string
// ("trigger(const Q_UINT8*,int,Q_UINT32)", "process(const Q_UINT8*,int,Q_UINT32)").
// Signal and slot arguments must be declared with exactly these names.
typedef quint8 Q_UINT8;
typedef quint32 Q_UINT32;

class QBuffer;
class QDataStream;
class QMdiArea;
class QObject;
class QPixmap;
class QTimer;
class QWidget;

class TMemProxyBasic;
class TMemProxy_KELVA;
class TObserverProxy_KELVA;
class TResponseHandler_KELVA;
class MemAPITask_KELVA;
class TMIDIProxyInOut;
class IPrefsQuery_KELVA;
class IClientServices;
class IStream;
class IMPClientProgressHandler;
struct tagMPMSG;

// The editor workspace of the design is a multiple-document area.
typedef QMdiArea QWorkspace;

// 276D36C7-A738-442A-A2E4-A54D6C41E304, compared as these 16 raw bytes.
constexpr uint8_t kIID_IMemAPI_bytes[16] = {
    0x27, 0x6D, 0x36, 0xC7, 0xA7, 0x38, 0x44, 0x2A,
    0xA2, 0xE4, 0xA5, 0x4D, 0x6C, 0x41, 0xE3, 0x04};

inline K_GUID IID_IMemAPI()
{
    return K_GUID::fromBytes(kIID_IMemAPI_bytes);
}

// The key of the one observer proxy of an address: element in the top 10 bits,
// param in the next 11, channel in the low 11.
constexpr uint32_t ObserverKey(int element, int param, int channel)
{
    return (uint32_t(element) << 22) | (uint32_t(param) << 11) | uint32_t(channel);
}

// Only addresses inside the key's fields have a key of their own; any other
// address would share the key of an unrelated parameter and must not observe.
constexpr bool ObserverKeyValid(int element, int param, int channel)
{
    return element >= 0 && element < 1024 && param >= 0 && param < 2048
        && channel >= 0 && channel < 2048;
}

// The object is also the memory lock as its callers see it: MemoryLock
// (memapi/MemoryLock.h) takes it through MAPI_lock for a scope.
class KELVA_CAPABILITY("memory lock") IMemAPI : public IKUnknown
{
public:
    struct TSingleBaseAddress
    {
        int16_t element = -1;
        int16_t channel = -1;
        int16_t param = -1;
    };

    // One alternative of a parsed named address: it applies to server channels
    // firstServerChannel ... firstServerChannel + channelCount - 1.
    struct TSingleAddress_KELVA : TSingleBaseAddress
    {
        int16_t firstServerChannel = 0;
        int16_t channelCount = 0;
    };

    // A parsed named address. The array is allocated with new[] by MAPI_parse
    // and freed with delete[] by the holder; count 0 and null: nothing parsed.
    struct TCompleteAddress
    {
        int32_t count = 0;
        TSingleAddress_KELVA *addresses = nullptr;
    };

    // An array of symbols "element name/param name"; element -1 asks to be
    // resolved; a null symbol ends the array.
    struct TSymbolQuery
    {
        const char *symbol;
        int16_t element;
        int16_t param;
    };

    // Named by MAPI_getLibInfo; no implementation fills it.
    struct TLibData
    {
    };

    enum EPostAction {
        PostNothing = 0,
        PostMarkDirty = 1 // mark every dirty flag when the value changed (every caller)
    };

    // Slots 0-2 (QueryInterface, AddRef, Release) come from IKUnknown; the
    // last Release shuts the service down.

    // 3. Fills a string list for a selector. Base: NotImplemented.
    virtual KRESULT MAPI_stringList(int listId, QStringList *list) const = 0;
    // 4. The text of a result code into *text; Fail for a null text.
    virtual KRESULT MAPI_translateErrorCode(KRESULT code, QString *text) = 0;
    // 5. GUI thread. Refreshes a widget tree. Base: NotImplemented.
    virtual KRESULT MAPI_forceRecursiveUpdate(QWidget *root) = 0;
    // 6. Remembers which editor window belongs to a parameter (replaces).
    virtual KRESULT MAPI_associateEditor(short element, short param, short channel, int index,
                                         const QUuid &editor, int subId) = 0;
    // 7. Looks it up; null editor and subId 0 when none, result 0 in both cases.
    virtual KRESULT MAPI_getAssociatedEditor(short element, short param, short channel, int index,
                                             QUuid &editor, int &subId) = 0;
    // 8. Window control registration. Base: NotImplemented.
    virtual KRESULT MAPI_registerWindowControl(const char *name, const QUuid &addOn, int controlId) = 0;
    // 9. Window control message. Base: NotImplemented.
    virtual KRESULT MAPI_sendWindowControl(const char *name, unsigned short message) = 0;
    // 10. Undo or redo. Base: NotImplemented.
    virtual KRESULT MAPI_performUndoRedo(bool redo) = 0;
    // 11. Saves a proxy's value for undo. Base: NotImplemented.
    virtual KRESULT MAPI_save4undo(TMemProxy_KELVA *proxy) = 0;
    // 12. Pushes an undo record (not owned). Base: NotImplemented.
    virtual KRESULT MAPI_pushUndoObject(QBuffer *record) = 0;
    // 13. Drops the undo history. Base: NotImplemented.
    virtual KRESULT MAPI_flushUndoBuffers() = 0;
    // 14. Whole-device recall; blocks a non-GUI caller until it ends. Base: Fail.
    virtual KRESULT MAPI_totalRecall(void *reserved, bool upload, unsigned int featureMask,
                                     IMPClientProgressHandler *progress, KRESULT *error) = 0;
    // 15. Describes the recall features; *names is a malloc'ed zero-terminated
    // UTF-16 text the caller frees. Base: NotImplemented.
    virtual KRESULT MAPI_recallFeatureSet(uint32_t *features, char16_t **names, uint32_t *reserved,
                                          bool *flag, uint32_t *preferred) = 0;
    // 16. Stops a running recall. Base: nothing.
    virtual void MAPI_cancelRecall() = 0;
    // 17. 0 while the ignore-intermediate-changes flag is set, else Fail.
    virtual KRESULT MAPI_ignoreIntermediateChanges() const = 0;
    // 18. Sets that flag; 0.
    virtual KRESULT MAPI_setIgnoreIntermediateChanges(bool ignore) const = 0;
    // 19. 0 while closing down, else Fail; set = true switches closing on for good.
    virtual KRESULT MAPI_closingDown(bool set) const = 0;
    // 20. The session object (owned by the service), or null.
    virtual QObject *MAPI_qself() const = 0;
    // 21. The online flag.
    virtual int MAPI_online() const = 0;
    // 22. Stores it; 0.
    virtual KRESULT MAPI_setOnline(unsigned int online) = 0;
    // 23. Pair copy.
    virtual KRESULT MAPI_pairCopy(short element, int from, int to, bool flag) = 0;
    // 24. Pair break.
    virtual KRESULT MAPI_pairBreak(short element, int from, int to) = 0;
    // 25. Number of elements.
    virtual KRESULT MAPI_getNumElements(KRESULT *error) const = 0;
    // 26. Number of parameters of an element.
    virtual KRESULT MAPI_getNumParams(short element, KRESULT *error) const = 0;
    // 27. Number of channels of an element.
    virtual KRESULT MAPI_getNumChannels(short element, KRESULT *error) const = 0;
    // 28. Library data into the caller's buffer.
    virtual KRESULT MAPI_getLibData(bool flag, int lib, short element, short channel, unsigned char *data,
                                    int length, int *written) const = 0;
    // 29. Library data from the caller's buffer.
    virtual KRESULT MAPI_setLibData(int lib, short element, short channel, const unsigned char *data,
                                    int length, bool flag) = 0;
    // 30. Library description.
    virtual KRESULT MAPI_getLibInfo(int lib, short element, QObject **object, IMemAPI::TLibData *info,
                                    bool flag, unsigned char kind) const = 0;
    // 31. Connects proxy->process to the observer proxy of key (made on first
    // use, or the given one taken then; owned by the service). 0.
    virtual KRESULT MAPI_registerObserver(TMemProxyBasic *proxy, unsigned int key,
                                          TObserverProxy_KELVA *given) = 0;
    // 32. Disconnects it; the observer proxy stays. 0.
    virtual KRESULT MAPI_unregisterObserver(TMemProxyBasic *proxy, unsigned int key) = 0;
    // 33. The observer proxy of a key (owned by the service), or null.
    virtual TObserverProxy_KELVA *MAPI_findObserver(unsigned int key, KRESULT *error) const = 0;
    // 34. Default (alternative default) value.
    virtual int MAPI_getIndParamDefault(short element, short param, short channel, bool alternative,
                                        KRESULT *error) const = 0;
    // 35. Minimum.
    virtual int MAPI_getIndParamMin(short element, short param, short channel, KRESULT *error) const = 0;
    // 36. Maximum.
    virtual int MAPI_getIndParamMax(short element, short param, short channel, KRESULT *error) const = 0;
    // 37. Current value, read under the memory lock.
    virtual int MAPI_getIndParam(short element, short param, short channel, bool flag,
                                 KRESULT *error) const = 0;
    // 38. Stores a value, sends it to the instrument, alerts the observers; Fail
    // when the memory refused it.
    virtual KRESULT MAPI_setIndParam(short element, short param, short channel, int value,
                                     unsigned int dirtyFlags, IMemAPI::EPostAction post) = 0;
    // 39. Mask of all dirty flags.
    virtual unsigned int MAPI_dirtyAllFlags(KRESULT *error) const = 0;
    // 40. Display dirty flags.
    virtual unsigned int MAPI_lcdFlags(KRESULT *error) const = 0;
    // 41. Storage dirty flags.
    virtual unsigned int MAPI_smFlags(KRESULT *error) const = 0;
    // 42. Parses a named address into out (its array becomes the caller's).
    virtual KRESULT MAPI_parse(IMemAPI::TCompleteAddress &out, const QString *namedAddress) const = 0;
    // 43. Binds a proxy to a server channel and connects it.
    virtual KRESULT MAPI_assignServerChannel(TMemProxy_KELVA *proxy, int serverChannel) const = 0;
    // 44. GUI thread. Binds every proxy of an object tree.
    virtual KRESULT MAPI_assignServer(QObject *root, int serverChannel) const = 0;
    // 45. Takes (true) or releases (false) the recursive memory mutex; 0.
    virtual KRESULT MAPI_lock(bool lock) const = 0;
    // 46. 0 when the memory mutex was taken, else Fail.
    virtual KRESULT MAPI_tryLock() const = 0;
    // 47. Suspend counter + 1 (true) or - 1 (false); 0.
    virtual KRESULT MAPI_suspendNotifications(bool suspend) const = 0;
    // 48. Registers a response handler (not owned; null unregisters).
    virtual KRESULT MAPI_setIncomingMidiMsgParamChangeHandle(TResponseHandler_KELVA *handler) const = 0;
    // 49. The notification task (owned by the service), or null.
    virtual MemAPITask_KELVA *MAPI_memApiTaskObject(KRESULT *error) const = 0;
    // 50. 0 while notifications are suspended, else Fail.
    virtual KRESULT MAPI_blocked() const = 0;
    // 51. Sends bytes to the instrument (copied before return).
    virtual KRESULT MAPI_writeMIDI(const void *bytes, int length) const = 0;
    // 52. Feeds received MIDI to the memory (bytes valid during the call only).
    virtual KRESULT MAPI_readMIDI(const void *bytes, int length, bool sysEx, bool channelMessage) = 0;
    // 53. Any thread but a MIDI delivery thread (a host calls it from its
    // own); takes the memory lock. Hands over MIDI proxy number index,
    // preferences and client services (none owned); InvalidArg for an index
    // not served. Another instrument port (index 0) ends every transfer
    // before the call returns: nothing of them, nor anything they held for
    // the port, goes to the old port or the new one afterwards.
    virtual KRESULT MAPI_associate(TMIDIProxyInOut *proxy, IPrefsQuery_KELVA *prefs, int index,
                                   IClientServices *services) = 0;
    // 54. GUI thread. Remembers the editor workspace (guarded, not owned); 0.
    virtual KRESULT MAPI_setWorkspace(QWorkspace *workspace) = 0;
    // 55. The workspace while it lives, else null and *error Fail.
    virtual QWorkspace *MAPI_workspace(KRESULT *error) const = 0;
    // 56. MIDI proxy number index (not owned), or null.
    virtual TMIDIProxyInOut *MAPI_ioProxy(int index) const = 0;
    // 57. Number of MIDI proxies wanted.
    virtual int MAPI_proxiesNeeded() const = 0;
    // 58. Client services (not owned), or null.
    virtual IClientServices *MAPI_cs() const = 0;
    // 59. Preferences (not owned), or null.
    virtual IPrefsQuery_KELVA *MAPI_prefs() const = 0;
    // 60. Direct read into value.
    virtual KRESULT MAPI_getIndParamDirectMemAPI(int &value, short element, short param, short channel) const = 0;
    // 61. Dirty test of an element: 0 dirty, Fail clean.
    virtual KRESULT MAPI_getElementDirty(short element, unsigned int flags) = 0;
    // 62. Dirty test of a parameter: 0 dirty, Fail clean.
    virtual KRESULT MAPI_getIndParamDirty(short element, short param, short channel, unsigned int flags,
                                          bool flag) = 0;
    // 63. Typed number to value.
    virtual int MAPI_getIndFloatParam(int table, float number, int reserved) = 0;
    // 64. Display and name texts by kind into *text.
    virtual KRESULT MAPI_getDisplayStringForValue(short channel, int kind, QString *text, QPixmap *picture,
                                                  int value, int reserved, short element, short param) const = 0;
    // 65. Sample rate.
    virtual int MAPI_frequency(KRESULT *error) const = 0;
    // 66. Fader position to value along the fader curve.
    virtual KRESULT MAPI_faderConvertLinearToNonLinear(int &inOut, short element, short param, int position) = 0;
    // 67. Value to fader position.
    virtual KRESULT MAPI_faderConvertNonLinearToLinear(int &inOut, short element, short param, int value) = 0;
    // 68. Extension interface (not owned), or null.
    virtual void *MAPI_xtndInterface(KRESULT *error) = 0;
    // 69. Resolves symbolic names in place.
    virtual KRESULT MAPI_translateSymbolicNames(IMemAPI::TSymbolQuery *query) const = 0;
    // 70. Channel limit.
    virtual int MAPI_maxAllChannels(KRESULT *error) const = 0;
    // 71. GUI thread. The shared blink timer (owned by the service) and phase.
    virtual QTimer *MAPI_blinkingTimer(bool *phase, KRESULT *error) const = 0;
    // 72. Sends a parameter change.
    virtual KRESULT MAPI_postParamChangeMIDImsg(short element, short param, short channel, int value) const = 0;
    // 73. Non-zero when a pasted value of otherParam may be taken for param.
    virtual KRESULT MAPI_identicalElements(short element, short param, short otherParam,
                                           KRESULT *error) const = 0;
    // 74. GUI thread. Connects (or disconnects) a session-object signal ("2...")
    // to receiver's slot ("1..."); Fail when Qt refuses.
    virtual KRESULT MAPI_signalSlot(const char *signal, QObject *receiver, const char *slot,
                                    bool connect) const = 0;
    // 75. GUI thread. Connects (or disconnects) sender's signal to a session-object slot.
    virtual KRESULT MAPI_slotSignal(const char *slot, QObject *sender, const char *signal,
                                    bool connect) const = 0;
    // 76. GUI thread. Hook after each deferred observer delivery.
    virtual KRESULT MAPI_serviceFrequentTasks() = 0;
    // 77. Host notification. Base: 1.
    virtual KRESULT MAPI_MPNotify(const tagMPMSG &message) = 0;
    // 78. Writes the state. Base: Fail.
    virtual KRESULT MAPI_saveViaStream(QDataStream &stream) = 0;
    // 79. Reads it. Base: Fail.
    virtual KRESULT MAPI_loadViaStream(QDataStream &stream) = 0;
    // 80. Whether a parameter's control is shown and enabled; non-zero: leave it.
    virtual KRESULT MAPI_getIndParamEditState(short element, short param, short channel, bool &shown,
                                              bool &enabled) = 0;
    // 81. Writes the saved session. Base: NotImplemented.
    virtual KRESULT MAPI_saveIStream(IStream *stream) = 0;
    // 82. Reads it. Base: NotImplemented.
    virtual KRESULT MAPI_loadIStream(IStream *stream) = 0;
    // 83. MIDI delivery thread. Incoming MIDI of a port (bytes valid during the call).
    virtual KRESULT MAPI_readMIDIFromPort(int port, const void *bytes, int length, bool sysEx,
                                          bool channelMessage) = 0;
    // 84. Any thread but a MIDI delivery thread; takes the memory lock.
    // Opens the ports named in the preferences; another instrument port
    // ends every transfer as MAPI_associate does. Base: 0.
    virtual KRESULT MAPI_setPortsFromPreferences() = 0;
    // 85. Converter routing. Base: *error NotImplemented, 0.
    virtual KRESULT MAPI_getZR517FromInpatch(short element, short param, short channel, bool *flag,
                                             IMemAPI::TSingleBaseAddress *address, KRESULT *error) = 0;
    // 86. Converter routing. Base: NotImplemented.
    virtual KRESULT MAPI_setZR517FromInpatch(short element, short param, short channel, int value) = 0;
    // 87. Meter requests. Base: NotImplemented.
    virtual KRESULT MAPI_reqMeterData(bool on, TMemProxyBasic *proxy, short element, short param,
                                      short channel) const = 0;
    // 88. Meter table. Base: *error NotImplemented, 0.
    virtual KRESULT MAPI_meterTable(int table, int &value, KRESULT *error) const = 0;
    // 89. Time code requests. Base: NotImplemented.
    virtual KRESULT MAPI_reqTimeCodeCounter(bool on, TMemProxyBasic *proxy) const = 0;
    // 90. File notifier. Base: *error NotImplemented, 0.
    virtual KRESULT MAPI_fsNotifier(KRESULT *error) const = 0;
    // 91. A user-interface event code. Base: 0.
    virtual KRESULT MAPI_uiEvent(unsigned int code) = 0;

    // 92. Implementations are deleted by their last Release, never through
    // this pointer by a caller.
    virtual ~IMemAPI() {}
};
