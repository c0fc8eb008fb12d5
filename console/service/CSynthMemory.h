// The root of the parameter memory behind the service: the multi map and the
// voice map built from the definition files, and the bank table. Every
// parameter access of the service goes through it: it turns the service's
// (element, channel, param) into the multi map's device address, answers the
// virtual part-status addresses (element 1: mute, solo, insert switch of part
// channel; element 2: the part switch bits of part channel), converts between
// values and the device's bytes, and answers the bank and voice name queries.
//
// Threading: built on the thread that creates the service; every other
// operation runs under the service's memory lock. A map that failed to build
// is never reached: the operations then answer as for an unknown parameter.
#pragma once

#include "console/console_global.h"

#include "model/CBulk.h"
#include "service/CVoiceBanks.h"
#include "service/ServiceAddresses.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class CLibraryFile;
class CPrmCtrl;
class IMemAPI;
class QDataStream;
class QObject;
class TMIDIProxyInOut;

// The folder below which the editor data folder and the translations lie.
KELVA_CONSOLE_EXPORT QString GetModulePath();
// Removes white space from the end of text in place.
KELVA_CONSOLE_EXPORT void StringTrimRight(QString &text);

class KELVA_CONSOLE_EXPORT CSynthMemory
{
public:
    // Shows a critical message; called on the GUI thread.
    typedef std::function<void(const QString &caption, const QString &text)> MessageBoxHook;

    // Any thread. Replaces the critical message box of a failed map build
    // (tests record the messages instead); an empty hook restores the box.
    static void setMessageBoxHook(MessageBoxHook hook);

    // The caption and texts of the failed-build messages.
    static const char *const kMessageCaption;
    static const char *const kMultiMapFailed;
    static const char *const kVoiceMapFailed;

    // Builds both maps and the bank table; the owner (not owned) is handed to
    // the maps. A failed build is reported by the message box and the root is
    // still made.
    explicit CSynthMemory(IMemAPI *owner);
    virtual ~CSynthMemory();

    CSynthMemory(const CSynthMemory &) = delete;
    CSynthMemory &operator=(const CSynthMemory &) = delete;

    // Builds the maps (again: the multi map is rebuilt, the voice map made
    // when it is missing), links them, loads the bank table.
    void InitDefaultSettings();

    // The maps when they were built, else null.
    CPrmCtrl *multiMap() const { return m_multiBuilt ? m_multi.get() : nullptr; }
    CPrmCtrl *voiceMap() const { return m_voiceBuilt ? m_voice.get() : nullptr; }
    // The multi map object whether built or not (its changed-address queue
    // works either way); null only before the first build. Lives as long as
    // the root.
    CPrmCtrl *multiMapObject() const { return m_multi.get(); }

    // ---- Parameter values -------------------------------------------------

    // 0 for an unknown parameter or when no map is built.
    int GetIndParam(int element, int channel, int param);
    int GetIndParamMin(int element, int channel, int param);
    int GetIndParamMax(int element, int channel, int param);
    // Stores, sends and links; false when the memory refused it.
    bool SetIndParamAndDirty(int element, int channel, int param, int value, unsigned int flags);
    bool SetIndParamDirty(int element, int channel, int param, unsigned int flags);

    // All bits for blocks 1 and 2, else the map's (always clear) flag.
    unsigned int GetParamDirtyFlag(int block, int index) const;
    static unsigned char GetParamDirtyFlag(int index, const unsigned char *flags);
    // The block's dirty-record count (0: the records are never filled);
    // blockFlags cleared and paramFlags null.
    int GetBlkAndParamDirtyFlag(int block, unsigned char &blockFlags, unsigned char *&paramFlags) const;
    int GetNumElements() const;
    int GetNumParams(int block) const;
    bool GetParamAddress(int block, int index, unsigned char *address) const;

    // shown: the parameter has a display style; enabled: the compare-mode
    // flag. False for an unknown parameter.
    bool GetWidgetWindowState(int element, int channel, int param, bool &shown, bool &enabled);

    // ---- Texts --------------------------------------------------------------

    bool GetDisplayString(int element, int channel, int param, QString &text, int value);
    bool GetParameterNameString(int element, int channel, int param, QString &text);
    bool GetVoiceNameString(int part, int voice, QString &text);
    bool GetVoiceShortNameString(int part, int voice, QString &text);
    bool GetBankNameString(int part, QString &text);
    bool GetBankTableID(int part, int &id);
    bool GetVoiceNameString(int unused, int voice, int msb, int lsb, QString &text);
    bool GetShortBankName(int msb, int lsb, QString &text);
    bool GetDisplayBankInfo(int row, QString &name, int &type, int &msb, int &lsb, int &tableId);
    bool GetVoiceBulkReceiveName(int index, QString &text) const;
    bool GetVoiceBulkSendName(int index, QString &text) const;

    // ---- Voice memory (voice map) -----------------------------------------

    int GetBankType(int category) const;
    bool IsBankEditable(int category) const;
    bool GetBankName(int category, QString &text) const;
    bool GetVoiceNameInBank(int category, int voice, QString &text);
    bool GetVoiceNameInBank(int category, int voice, QString &name, QString &categoryText);
    bool SetVoiceName(int category, int voice, const QString &name);
    bool InitVoice(int category, int voice);
    bool CopyEditBufferToVoice(int category, int voice);
    // On success the edit buffer remembers the voice as its source.
    bool CopyVoiceToEditBuffer(int category, int voice);
    // Moves voices first..last to target inside the category; false when
    // the block would reach beyond the category's voices.
    bool MoveVoicesInBank(int category, int first, int last, int target);
    // The category's initial voice (owned by the map; null when none) and
    // the data size of its voice 0.
    const unsigned char *GetInitVoiceData(int category, int &size);

    // The voice clipboard record: "u", category, first, last (one byte
    // each), then the voices' data. Built from voices first..last of a
    // category; false (bytes untouched) when a voice is missing or of
    // another size than the first.
    bool GetDataForClipboard(int category, int first, int last, QByteArray &bytes);
    // Copies a record's voices into the category from voice on, up to the
    // category's last voice; false for a record that is not one or whose
    // voices differ in size from the target's.
    bool SetDataFromClipboard(int category, int voice, const QByteArray &bytes);

    // ---- MIDI ---------------------------------------------------------------

    // Both maps send port's messages through proxy (not owned; null: none).
    void SetMIDI(TMIDIProxyInOut *proxy, int port);
    // Both maps take the low 8 bits as the device number of their messages.
    void setDeviceID(int id);

    // MIDI delivery thread, under the memory lock. One incoming system-
    // exclusive message of length bytes to both bulk engines, multi map
    // first. With prependF0 the host delivered it without its leading F0,
    // which is put back (a message that already starts with F0 is taken as
    // it is). Nothing beyond length bytes is read; nothing happens unless
    // both maps are built.
    void parseBulkResponse(const unsigned char *data, int length, bool prependF0);
    // MIDI delivery thread, under the memory lock. A channel message for the
    // remote surface while the multi map is in remote-control mode; changed
    // becomes the surface's 3-byte address (element, channel, param) of a
    // parameter it changed, or null.
    void parseRemoteControl(const unsigned char *data, int length, bool flag, unsigned char **changed);

    // ---- Bulk starters ------------------------------------------------------
    // Under the memory lock. Each connects the engine's reports to the
    // receiver's slots of the fixed names (onRcvProgressChanged(int),
    // OnRcvErrorOccured(int), onRcvBulk(), onSendProgressChanged(int, int),
    // onRcvIdentityReply()), directly and once however often it is called
    // (the reports arrive on the MIDI thread), then starts the engine. A null
    // receiver starts the engine without connections. The requests return at
    // once; interval is the special-request interval (-1: plain requests).
    // Nothing starts on a map that was not built. A transfer that another
    // receiver left open on the map ends first (superseded); a receiver with
    // a slot onBulkTransferEnded(int) is told the end of its transfer (a
    // BulkTransferEnd). The identity request is no transfer of its own.
    void requestPresetVoiceBulk(QObject *receiver, int interval);
    void requestMultiBulk(QObject *receiver, int interval);
    void requestEditBuffBulk(QObject *receiver, int interval);
    void requestUserVoiceBulk(int category, QObject *receiver, int interval);
    // Transmit starters: they queue the whole send and send its first
    // message; continueBulkSendOf sends the rest, one message a call.
    void sendMultiBulk(QObject *receiver);
    void sendUserVoiceBulk(int category, QObject *receiver);
    void sendMultipleBulkHeader(QObject *receiver);
    void sendMultipleBulkFooter(QObject *receiver);
    void sendIdentityReqBulk(QObject *receiver);
    bool BulkDumpVoice(int category, int voice, QObject *receiver);
    bool BulkDumpEditBuffer(QObject *receiver, int category);
    // The edit buffer as a voice of the category the voice map's engine
    // recorded for it; false (nothing sent) when no category has that id.
    bool sendEditBufferBulk(QObject *receiver);
    // Any thread. Stops requests and sends of both engines (each open one is
    // told ended how) and lets every receiver go, whoever began them: the
    // service's teardown (Stopped) and a change of the instrument's port
    // (PortChanged).
    void stopBulkRequest(BulkTransferEnd how = BulkTransferEnd::Stopped);
    // Any thread. A party's stop and clean-up (the session object's for its
    // windows, the total recall's): stops the transfers party began on
    // either map and lets its receivers go; another party's transfer runs
    // on, on either map.
    void stopBulkRequestOf(const QObject *party);
    // Pacing timer's thread, under the memory lock. Sends the next queued
    // message of the sends party began, on either map (each party paces its
    // own); true while either has more to send.
    bool continueBulkSendOf(const QObject *party);

    // ---- Documents and the saved session ---------------------------------------
    // Under the memory lock. Each failure leaves the memory as it was and
    // puts its reason (file, byte offset, message) in error when given.

    // The multi document (voice library, multi, part mute and solo): the
    // edit buffer is written back into the multi first.
    bool saveFile(const QString &path, QString *error = nullptr);
    // Loads a document into both maps and the part states; the edit buffer
    // takes the loaded multi, links are applied again, the remote surface
    // refreshed, the parts' solo and mute reset unless the document carried
    // them. A voice library on its own (or an older voice file a converter
    // takes) loads into the voice memory alone, with the multi, the edit
    // buffer and the parts as they were; voicesOnly then becomes true.
    bool loadFile(const QString &path, QString *error = nullptr, bool *voicesOnly = nullptr);
    // The saved session's library blocks: voice library, multi, part states.
    bool saveViaStream(QDataStream &stream);
    // Reads all three blocks and loads them together, then as loadFile; a
    // stream without the part-state block keeps what follows it unread.
    bool loadViaStream(QDataStream &stream, QString *error = nullptr);
    // The image sizes of the older saved-session layout's two libraries;
    // 0 when a map is missing.
    int voiceLibrarySize() const;
    int multiLibrarySize() const;
    // The older layout's two images (each exactly its size), loaded
    // together; the parts' solo and mute are reset.
    bool loadIStream(const QByteArray &voiceImage, const QByteArray &multiImage, QString *error = nullptr);
    // A voice library file opened for import on the voice map (converted
    // when it is of an older kind); the caller owns it. Null when it cannot
    // be opened.
    CLibraryFile *GetVoiceImportLibrary(const QString &path, QString *error = nullptr);

    // ---- Session object hooks -------------------------------------------------
    // Under the memory lock. Connects the remote surface's window requests
    // ("2openGuiWindow(int,int,int)") to slot of receiver while the multi map
    // is in remote-control mode; false when nothing was connected.
    bool connectRemoteNotifier(QObject *receiver, const char *slot);
    // Under the memory lock. Keep the multi map's voice settings of the parts
    // (the edit-buffer blocks of its category 0) aside, put them back (then
    // every part's program is read again, which re-runs its voice copies),
    // or drop the kept copy.
    void getVoiceParameterData();
    void resetVoiceParameterData();
    void deleteVoiceParameterData();

    // ---- State read by the session object ------------------------------------

    int editBufferCategory() const { return m_editBufferCategory; }
    void setEditBufferCategory(int category) { m_editBufferCategory = category; }
    bool compareMode() const { return m_compareMode; }
    void setCompareMode(bool on) { m_compareMode = on; }
    CPrmCtrl *lastTransmissionMap() const { return m_lastTransmission; }
    const CVoiceBanks &voiceBanks() const { return m_banks; }

private:
    class VoiceBankSource;

    // Under the memory lock it takes: every engine drops what it holds for
    // the shared port (party's, or every one for null), then stop runs on
    // each engine.
    template <class Stop>
    void stopEngines(const QObject *party, Stop stop);

    static bool isVirtual(int element)
    {
        return element == ServiceAddress::kPartStatusElement || element == ServiceAddress::kPartSwitchElement;
    }
    bool SetIndParamAndDirtyInternal(int element, int channel, int param, int value, unsigned int flags);
    bool partBank(int part, int &msb, int &lsb);
    // What follows a loaded document or session: the edit buffer takes the
    // stored multi, links, remote surface, solo and mute.
    void afterDocumentLoad(bool muteSoloCarried, bool clearIrrelevant);
    // Shows a failed-build message on the GUI thread.
    static void report(const char *text, const QString &reason);

    int m_editBufferCategory = -1;
    // The instrument's port as both maps' engines send through it; made
    // before the maps, gone after them.
    CBulkPort m_bulkPort;
    std::unique_ptr<CPrmCtrl> m_multi;
    std::unique_ptr<CPrmCtrl> m_voice;
    bool m_multiBuilt = false;
    bool m_voiceBuilt = false;
    CPrmCtrl *m_lastTransmission = nullptr;
    CVoiceBanks m_banks;
    std::unique_ptr<VoiceBankSource> m_bankSource;
    bool m_compareMode = false;
    IMemAPI *m_owner = nullptr;
    QByteArray m_tempVoiceParams; // kept by getVoiceParameterData
};
