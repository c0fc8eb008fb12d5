// The bulk dump engine of one memory map: the tables of the map's definition
// file that say how the instrument's memory is requested and sent as dumps,
// and the state of a running request or send.
//
// Threading: the tables are read once while the map loads (the thread that
// creates the parameter memory service) and are constant afterwards; the
// accessors take no lock, their callers hold the parameter memory's lock.
#pragma once

#include "console/console_global.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QMutex>

#include <atomic>
#include <vector>

#include "interfaces/BulkRcvFault.h"
#include "interfaces/BulkTransferEnd.h"
#include "model/CMidiFormat.h"
#include "model/LoadReason.h"


class IBulkMapOwner;
class CEditorBlk;
class CVceMem;
class CMidiFormat;
class CIniFileJob;

// One header or footer row: where the running number of a dump goes and the
// address range the number steps through. An empty address means "no row".
struct HEADERCTR
{
    unsigned char numPos = 0;
    unsigned char value = 0;
    QByteArray adrs;
    QByteArray low;
    QByteArray high;
    signed char midiType = 0;
};

// One address range of a request or of a dump.
struct BULKADRSINFO
{
    QByteArray base;
    QByteArray start;
    QByteArray end;
    short midiType = 0;
    bool header = false;
};

struct BULKREQ
{
    QString name;
    int rangeNum = 0;
    QList<BULKADRSINFO> ranges;
};

// One row of the bulk-out list: a category name and the items it sends
// (indexes into the bulk-out item list).
struct BULKOUT
{
    QString name;
    int itemNum = 0;
    QByteArray items;
};

struct BULKOUTITEM
{
    short LibCateNo = -1; // stays -1 for the current-voice items, which have none
    short blkSize = 0;
    short rangeNum = 0;
    bool BulkControlSend = true;
    QByteArray headerAdrs;
    QByteArray headerLow;
    QByteArray headerHigh;
    short headerMidiType = 0;
    QByteArray hooterAdrs;
    QByteArray hooterLow;
    QByteArray hooterHigh;
    short hooterMidiType = 0;
    QList<BULKADRSINFO> ranges;
    short prmChngNum = 0;
    QList<BULKADRSINFO> prmChngRanges;

    // A header address whose first byte is FF marks an item without header.
    bool hasHeader() const { return headerAdrs.isEmpty() || static_cast<unsigned char>(headerAdrs.at(0)) != 0xFF; }
};

struct EDITBUFFSEL_DATA
{
    short number = -1;
    short midiType = 0;
    QByteArray adrs;
    unsigned char dataNum = 0;
    QByteArray data;
};

struct EDITBUFFSEL
{
    int waitTime = 0;
    QList<EDITBUFFSEL_DATA> entries;
};

class CBulk;

// The port that the bulk engines of one instrument send through. A dump
// frame (a header, the dumps the instrument files under it, its footer)
// goes out whole: the instrument files every dump under the last header it
// took, so while one engine's frame is open no other engine's message may
// come between, and no request goes out that the instrument would answer
// in the middle of it. The engines' send steps and requests run under the
// memory lock.
class CBulkPort
{
public:
    // Whether engine may send now: no other engine's frame is open.
    bool mayCarry(const CBulk *engine) const
    {
        const CBulk *owner = m_frameOwner.load();
        return !owner || owner == engine;
    }
    // Whether any engine's frame is open.
    bool frameOpen() const { return m_frameOwner.load() != nullptr; }
    void open(const CBulk *engine) { m_frameOwner.store(engine); }
    // Closes engine's frame; another engine's stays open.
    void close(const CBulk *engine)
    {
        const CBulk *expected = engine;
        m_frameOwner.compare_exchange_strong(expected, nullptr);
    }
    // Under the memory lock. engine holds a request until no frame is open.
    void waitForClose(CBulk *engine);
    // Under the memory lock, with no send-list lock held: once no frame is
    // open, each engine that held requests sends them, in the order the
    // engines came to wait.
    void release();

private:
    std::atomic<const CBulk *> m_frameOwner{nullptr};
    std::vector<CBulk *> m_waiting;
};

class KELVA_CONSOLE_EXPORT CBulk : public QObject
{
    Q_OBJECT
public:
    CBulk();
    ~CBulk() override;

    // Load thread. Keeps the map and its tables (not owned).
    void InitSet(IBulkMapOwner *map, CEditorBlk *blk, CVceMem *vceMem, CMidiFormat *format);
    // Before any send: the port this engine shares with the other engines
    // of its instrument (not owned; null: an engine of its own port).
    void SharePort(CBulkPort *port) { m_port = port; }
    // Load thread. Reads every table; false at the first missing required
    // section, key or row (what was read stays until the next MakeList or
    // destruction), and ErrorString() says where and why.
    bool MakeList(const QString &path);
    QString ErrorString() const { return m_reason.Text(); }

    // Table accessors. Under the memory lock; indexes outside a table give
    // an empty record, an empty text or 0.
    int GetBulkOutCategorySize() const;
    QString GetBulkOutCategoryName(int n) const;
    bool GetBulkOutCategoryInfo(short n, BULKOUT &out) const;
    int GetBulkOutItemNum(short n) const;
    BULKOUTITEM GetBulkOutItemInfo(short n, short i) const;
    // n = -1, -2 or -3 selects entry i of the current-voice list.
    bool GetBulkOutItemInfo(short n, short i, BULKOUTITEM &out) const;
    BULKOUTITEM GetBulkOutEditBuffItemInfo(short n) const;
    int GetBulkOutEditBuffItemSize() const { return int(m_currentVoiceItems.size()); }
    bool IsBulkHeader(short n, short i) const;
    HEADERCTR GetBulkStrageHeaderInfo(int n) const;
    HEADERCTR GetBulkStrageFooterInfo(int n) const;
    bool IsBulkStrageHeader(int n) const;
    bool IsBulkStrageFooter(int n) const;
    int GetBulkReqCategorySize() const;
    QString GetBulkReqCategoryName(int n) const;
    static bool NewBULKADRSINFO(BULKADRSINFO **out, short n);

    // Counts over the tables: requests a category makes (the product of each
    // range's byte spans, summed), and messages a send of a category makes.
    int GetBulkReqTotalNum(short category) const;
    int GetPresetVoiceBulkReqTotalNum(short category) const;
    int GetBulkOutNum(short category, short i) const;
    int GetBulkOutHdrNum(short category, short i) const;
    int GetBulkOutTotalNum(short category) const;

    int GetBulkReqTimeOut() const { return m_timeOut; }
    int GetBulkReqWaitTime() const { return m_reqWaitTime; }
    int GetMultipleBulkWaitTime() const { return m_multipleWaitTime; }
    int GetEditBuffSelMode() const { return m_editBuffSelMode; }
    int GetEditBuffSelSize() const { return int(m_editBuffSel.size()); }
    EDITBUFFSEL GetEditBuffSelInfo(int n) const;
    HEADERCTR GetHeaderInfo(int n) const;
    HEADERCTR GetHooterInfo(int n) const;
    int GetHeaderSize() const { return int(m_headers.size()); }
    int GetHooterSize() const { return int(m_hooters.size()); }
    BULKREQ GetBulkReqInfo(int n) const;
    bool IsPresetMode() const { return m_presetMode != 0; }
    QString GetPresetFile() const { return m_presetFile; }
    int GetExplanationNo() const { return m_explanationNo; }
    int GetPresetBulkReqTimeOut() const { return m_presetTimeOut; }
    int GetPresetBulkReqCategorySize() const { return int(m_presetReqs.size()); }
    BULKREQ GetPresetBulkReqInfo(int n) const;

    // Request flags, under the memory lock.
    void SetBulkReqReady(bool ready);
    bool ReadyNextBulkReq() const { return m_readyNext != 0; }
    void BulkReqStop() { m_stopRequested = 1; }

    // The origin of the edit buffer as the last edit-buffer transfer recorded
    // it: the category identifier byte (-1: none), the category (0xFFFF: no
    // stored voice) and the voice.
    void SetEditBufferSource(short id, unsigned short category, short voice)
    {
        m_editBufId = id;
        m_editBufCategory = category;
        m_editBufVoice = voice;
    }
    void GetEditBufferSource(short &id, unsigned short &category, short &voice) const
    {
        id = m_editBufId;
        category = m_editBufCategory;
        voice = m_editBufVoice;
    }

signals:
    void bulkRcvProgressChanged(int percent);
    void bulkSendProgressChanged(int percent, int segment);
    void bulkRcvErrorOccurred(int code);
    int identityReplyRecieved();
    void bulkRecieved();
    // A transfer ended (a BulkTransferEnd), on the thread that ended it;
    // told once, to the receivers of that transfer.
    void bulkTransferEnded(int how);

private:
    bool MakeHeaderList();
    bool MakeHooterList();
    bool MakeBulkReqList();
    bool MakeBulkOutList();
    bool MakeBulkOutItemList();
    bool MakeBulkOutCurrentVoiceItemList();
    bool MakeEditBuffSelPrmChngList();
    bool MakeBulkStrageList();
    bool MakePresetBulkReqList();
    void DeleteHeaderList();
    void DeleteHooterList();
    void DeleteBulkReqList();
    void DeleteBulkOutList();
    void DeleteBulkOutItemList();
    void DeleteBulkOutCurrentVoiceItemList();
    void DeleteEditBuffSelPrmChngList();
    void DeleteBulkStrageList();
    void DeletePresetBulkReqList();
    // Every table, and the settings read with them.
    void DeleteLists();

    bool readHeaderRows(const char *section, QList<HEADERCTR> &out);
    bool readReqList(const char *listSection, int &timeOut, int &waitTime, QList<BULKREQ> &out,
                     CLoadReason &reason);
    bool readItemSection(CIniFileJob &job, const char *section, bool withCategory, BULKOUTITEM &item);
    int adrLen(int midiType) const;
    BULKADRSINFO readRangeRow(CIniFileJob &job, const char *value) const;

    // Request flags.
    unsigned char m_stopRequested = 0;
    unsigned char m_reqReady = 0;
    unsigned char m_readyNext = 0;
    int m_timeOut = 0;
    int m_reqWaitTime = 0;

    // Tables.
    QList<BULKOUTITEM> m_currentVoiceItems;
    QList<HEADERCTR> m_headers;
    QList<HEADERCTR> m_hooters;
    QList<BULKREQ> m_reqs;
    QList<BULKOUT> m_outs;
    QList<BULKOUTITEM> m_outItems;

    CEditorBlk *m_blk = nullptr;
    CVceMem *m_vceMem = nullptr;
    QString m_path;
    CLoadReason m_reason;
    IBulkMapOwner *m_map = nullptr;
    CMidiFormat *m_format = nullptr;
    CBulkPort *m_port = nullptr;

    QList<EDITBUFFSEL> m_editBuffSel;
    int m_editBuffSelMode = 0;
    int m_multipleWaitTime = 0;
    QList<HEADERCTR> m_strageHeaders;
    QList<HEADERCTR> m_strageFooters;

    // Preset voices.
    int m_presetTimeOut = 0;
    int m_presetReqWaitTime = 0;
    QString m_presetFile;
    int m_explanationNo = 0;
    QList<BULKREQ> m_presetReqs;
    unsigned char m_presetMode = 0;

    // Receive bookkeeping that the request flags reset.
    unsigned char m_rcvError = 0;
    // Where the receive of a dump set stands.
    enum class RcvPhase : unsigned char {
        NoSet = 0,       // no set open: data dumps are counted, not stored
        SetOpen = 1,     // a header answering the request opened a set
        SetComplete = 2, // its footer came after all its dumps
        Answered = 3,    // a dump answering a request without header was stored
    };
    RcvPhase m_rcvPhase = RcvPhase::NoSet;
    unsigned char m_repeatedHeader = 0;
    unsigned char m_pendingChecksumError = 0;
    short m_lastCategory = -1;
    short m_lastVoice = -1;

    short m_editBufId = -1;
    unsigned short m_editBufCategory = 0xFFFF;
    short m_editBufVoice = 0;

    QElapsedTimer m_progressClock;

    // ==== Bulk engine: requests, receive and transmit ======================
    // (MemMap_BulkRx.cpp, MemMap_BulkTx.cpp)
public:
    // A whole multi arrives as this many data dumps between its header and
    // footer.
    static constexpr int kMultiDataDumps = 21;
    // A special request carries this byte in place of the address's first
    // byte, and the interval between the answer's dumps as its data byte.
    static constexpr unsigned char kSpecialRequestByte = 0x12;
    // Request states.
    enum { StateMultiSend = 0, StateSend = 1, StateBankReq = 2, StateMultiReq = 3, StatePresetReq = 4,
           StateEditBuffReq = 5, StateIdle = 6 };

    // One queued message of a send.
    struct MidiMessage
    {
        int length = 0;
        QByteArray buffer;
        // 1: a header, which opens a dump frame; -1: a footer, which closes it.
        signed char frame = 0;
    };

    // Requests. Under the memory lock, from the thread that drives the
    // transfer; they return at once, the dialogue goes on in MidiRecieve.
    // The identity request belongs to party (the session's check, not the
    // engine's open transfer): a stop of party drops it while it is held.
    void IdentityReq(const QObject *party = nullptr);
    void MultiReq(int interval);
    void BulkReq(int category, int interval);
    void PresetBulkReq(int category, int interval);
    void ZantorEditBuffBulkReq(int interval);
    void ContinueRequest(int interval, bool setInterval);
    // Sends one request of the open transfer, or holds it while a frame is
    // open on the shared port (it goes once the frame has closed). False
    // when the port refused it: the transfer is then ended as by a stop,
    // told ended (PortLost).
    bool SetBulkReqMidi(bool, short midiType, const unsigned char *address, int interval);
    // Stops any request or send, drops every request held for the port, and
    // removes every connection of the engine's signals; a transfer that was
    // open is told ended (how) first. Any thread. For what must end every
    // transfer: the service's teardown (Stopped) and a change of the
    // instrument's port (PortChanged). Where several engines share the
    // port, each drops what it holds (DropHeldRequests) before the first
    // of them stops: the stop lets the port go, and a request another
    // engine still held would go out then.
    void StopRequests(BulkTransferEnd how = BulkTransferEnd::Stopped);
    // A party's own stop and clean-up: drops what party holds for the port
    // (its identity check too), stops the open transfer only when party
    // began it (told ended, Stopped), and lets party's connections to the
    // engine go. Another party's transfer and receivers are left as they
    // are. Any thread.
    void StopTransferOf(const QObject *party);
    // Any thread. Drops the requests held for the port: those of party, or
    // every one (null). Nothing else of a transfer changes.
    void DropHeldRequests(const QObject *party = nullptr);
    // Under the memory lock, before the connections of receiver's new
    // transfer are made. A transfer still open that another receiver
    // started ends: its receivers are told (Superseded) and what it queued
    // is dropped. One that receiver started itself is replaced without a
    // word (a retry, or the next step of its owner). The receivers of the
    // party that began the transfer before go, whether or not it was still
    // open: none of them hears of receiver's transfer.
    void BeginTransfer(const QObject *receiver);
    void ClearRxStatusAll();
    bool IsBulkReceiveError() const { return m_rcvError != 0; }
    int GetEditBuffCategory() const { return m_editBuffIndex; }
    int GetRequestState() const { return m_reqState.load(); }
    // The interval every request carries as a special request; -1: plain
    // requests. Shared by the engines of both maps.
    static int SpecialRequestInterval();

    // Connects one of the engine's signals to a receiver so that it runs on
    // the emitting thread, once however often the connection is made again.
    // Signatures as SIGNAL()/SLOT() give them; false when Qt refuses.
    bool ConnectReceiver(const char *signal, const QObject *receiver, const char *method);

    // Receiving, on the thread that delivers incoming MIDI, under the memory
    // lock. message holds length bytes starting with F0; nothing beyond
    // them is read. A dump that fails a check (1 checksum or no F7, 2 byte
    // count or a data length other than its block's, 3 data set count) is
    // reported once through bulkRcvErrorOccurred, the stored voice it was
    // filling is put back as it was, and every later dump is ignored until
    // the next request.
    void MidiRecieve(const unsigned char *message, int length);
    bool IsIdentityReply(const unsigned char *message, int length) const;
    bool TestBasicFormat(const unsigned char *message, int length) const;
    bool TestByteCount(const unsigned char *message, int length, const MIDI_FRMT &format) const;
    bool TestCheckSum(const unsigned char *message, int length, const MIDI_FRMT &format) const;
    bool TestDataSetNum(short category) const;
    bool HeaderCtrl(const unsigned char *address, short length, unsigned char &category, unsigned char &number) const;
    bool FooterCtrl(const unsigned char *address, short length, unsigned char &category, unsigned char &number) const;
    bool RxBulk(const unsigned char *message, int length, bool &changed);

    // Transmit. The builders (under the memory lock: they read the voice
    // memory and the edit buffer) fill the send list and send its first
    // message; ContinueSend sends the next one (1) or ends the send (0); it
    // sends nothing and answers 1 while another engine's frame holds the
    // port (see CBulkPort), and a multi's closing re-send of the parts'
    // mute and solo waits for that frame too. The header and footer that
    // each builder takes from its transmit item open and close a frame.
    // The send list has its own lock, so a stop may come from any thread.
    // A message the port refuses ends the send there, as a stop does, told
    // ended (PortLost): nothing after it goes out, and no 100 % follows.
    bool BulkOutMulti();
    bool BulkOutLibVce(short category, short voice);
    void BulkOutEditBufVce(short item, int, int reference, int category);
    void BulkOutCategory(int category, int);
    void BulkOutMultipleBulkHeader();
    void BulkOutMultipleBulkFooter();
    void BulkOutMultipleBulkHeaderCore(int n);
    void BulkOutMultipleBulkFooterCore(int n);
    void SetBulkOutMidiHeaderFooter(const unsigned char *address);
    void SendEditBuffSelPrmChng(short row, int, short part);
    int ContinueSend();
    // ContinueSend for party's send alone: 0, and nothing done, while the
    // open send is not one party began.
    int ContinueSendOf(const QObject *party);
    // Under the memory lock: the send list emptied (a frame it held open
    // lets the port go).
    void FlushSendRequestList();
    int GetSendListSize() const;

private:
    void resetRxStatus();
    void startRequest(const BULKREQ &req, int state, int total);
    int sweepTotal(const BULKREQ &req) const;
    MIDI_FRMT dumpFormat(short midiType) const;
    int findEnd(const unsigned char *message, int length) const;
    // Where a dump's address and data lie in the message, by the dump format.
    struct DumpParts
    {
        const unsigned char *address = nullptr;
        short adrsLen = 0;
        const unsigned char *data = nullptr;
        int dataLen = 0;
    };
    // None when the dump passes its checks and dump holds its parts, else
    // the check it failed (checksum or byte count).
    BulkRcvFault checkDump(const unsigned char *message, int length, DumpParts &dump) const;
    bool rejectDump(BulkRcvFault fault);
    bool rxHeaderlessData(const DumpParts &dump, bool &changed);
    void rxHeader(int state, const DumpParts &dump, unsigned char category, unsigned char number);
    bool rxFooter(unsigned char category, unsigned char number);
    bool rxData(const DumpParts &dump, bool &changed);
    bool reportPendingError();
    void reportProgress();
    bool sendNextRequestOfRange();
    bool storeEditBuffer(short midiType, const DumpParts &dump, bool &refused);
    bool storeVoice(short category, short voice, const DumpParts &dump, bool &changed, bool &refused);
    bool matchHeaderRow(const QList<HEADERCTR> &rows, const unsigned char *address, short length,
                        unsigned char &category, unsigned char &number) const;
    // Whether length bytes of address fall in a row: each byte equal to the
    // row's where its low and high agree, else between them.
    static bool addressInRow(const QByteArray &adrs, const QByteArray &low, const QByteArray &high,
                             const unsigned char *address, short length);
    void finishRequest();
    // The open transfer, under m_sendLock: whether one is open, and closing
    // it (idle, nothing queued).
    bool transferOpenLocked() const;
    void closeTransferLocked();
    // Under the memory lock; takes the send-list lock and closes the open
    // transfer. False when none was open, or when sendRun (not -1) is no
    // longer the send list's run (nothing is closed then).
    bool closeOpenTransfer(qint64 sendRun);
    // The port refused a message of the open transfer (of that send run,
    // or -1 for a request): it ends as by a stop, told ended (PortLost).
    void portRefused(qint64 sendRun);
    // Tells the receivers of the transfer that ended how, once.
    void tellEnd(BulkTransferEnd how);
    // Send list helpers; the caller holds m_sendLock. frame: 1 for a
    // header, which opens a dump frame, -1 for its footer, 0 for neither.
    void queue(unsigned char *message, int size, signed char frame = 0);
    void queueEmpty(const QByteArray &address, signed char frame);
    // Whether address is the header (1) or footer (-1) of one of the
    // engine's own transmit items, 0 for neither.
    signed char sendFrameOf(const QByteArray &address) const;
    void queueSelection(int row, short part);
    void flushLocked();
    // Under m_sendLock, as a builder begins a new send of its own: what is
    // left of the send before it goes, and is not sent again from its
    // start. A frame of it that is open on the wire keeps only its footer,
    // which goes first. True when an open frame had no footer to close it
    // and the port was let go: the caller releases the port once the
    // send-list lock is given back.
    bool replaceRestOfSendLocked();
    QList<QByteArray> rangeAddresses(const BULKADRSINFO &range) const;
    bool queueVoiceRanges(const QList<BULKADRSINFO> &ranges, short category, short voice, bool twin, bool skip);
    void queueStrageRow(const HEADERCTR &row);

    // A request that waits for the frame open on the shared port to close.
    struct HeldRequest
    {
        // Who asked: the transfer's owner, or the party of an identity check.
        const QObject *party = nullptr;
        bool identity = false;
        short midiType = 0;
        QByteArray address;
        QByteArray data;
    };
    // Under the memory lock. True when r was held (a frame is open); held
    // requests go out first, in order, once none is.
    bool holdRequest(const HeldRequest &r);
    // Sends r now; false when the port refused it.
    bool sendRequest(HeldRequest r);
    // Under the memory lock, called by the port once no frame is open.
    // False when the port refused one (the transfer has ended then).
    bool SendHeldRequests();
    // Under the memory lock: the held requests of the open transfer go
    // (withIdentity: an identity request held too).
    void dropHeldRequests(bool withIdentity);
    // Under the memory lock: party's held requests go (null: every one).
    void dropHeldRequestsOf(const QObject *party);
    friend class CBulkPort;

    std::atomic<int> m_reqState{StateIdle};
    // The receiver that started the open transfer, under the memory lock.
    const QObject *m_owner = nullptr;
    // The receiver that began the last transfer, open or ended; null once
    // it stopped. Under the memory lock.
    const QObject *m_lastParty = nullptr;
    std::vector<HeldRequest> m_heldRequests;
    unsigned char m_rangeHeader = 0;
    short m_rcvCategory = -1;
    short m_rcvVoice = -1;
    short m_reqMidiType = 0;
    short m_reqAdrLen = 0;
    QByteArray m_reqAdrs;
    unsigned char m_multipleBulk = 0;
    QList<int> m_segmentEnds;
    int m_dataSetCount = 0;
    unsigned char m_pendingByteCountError = 0;
    unsigned char m_pendingDataSetError = 0;
    QString m_reqCategoryName;
    short m_rangeNum = 0;
    QList<BULKADRSINFO> m_ranges;
    int m_rangeIndex = 0;
    int m_bytePos = 0;
    int m_curValue = -1;
    int m_reqSent = 0;
    int m_reqTotal = 0;
    int m_sendCursor = 0;
    std::vector<MidiMessage> m_sendList;
    // Counts the send list's flushes, under m_sendLock: a message that went
    // out with the lock released still belongs to the send when the run is
    // the same afterwards.
    quint32 m_sendRun = 0;
    int m_editBuffIndex = -1;
    short m_editBuffWord1 = -1;
    short m_editBuffWord2 = -1;
    mutable QMutex m_sendLock;
    // The stored voice a running dump set writes into, as it was before its
    // header: a failed check puts it back, so no voice is left half received.
    QByteArray m_rollback;
    short m_rollbackCategory = -1;
    short m_rollbackVoice = -1;
    void keepRollback(short category, short voice);
    void rollBack();
    // ==== end of the bulk engine block =====================================
};
