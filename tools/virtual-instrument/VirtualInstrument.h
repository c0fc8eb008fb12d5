// The virtual instrument: a test peer that behaves as the instrument does on
// the wire. It reads the editor's data folder, holds its own parameter memory
// (the edit buffer of both maps and the stored voices of the voice banks),
// answers identity and bulk requests, stores parameter changes and received
// dumps, and can be told to misbehave.
//
// Its framing (template match, byte count, checksum) is written here, apart
// from the editor's message builder, so that a mistake in one is caught by
// the other. Only the definition-file reader is shared.
//
// Every operation may be called from any thread; one mutex guards the memory
// and the settings. The instrument itself never blocks and never sleeps: a
// reply carries the pause to keep before each message, and whoever delivers
// the replies (InstrumentLink) keeps it.
#pragma once

#include "virtualinstrument_global.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <chrono>
#include <memory>

namespace VirtualInstrumentInternal {
struct MapTables;
struct OutItem;
}

class KELVA_VIRTUALINSTRUMENT_EXPORT VirtualInstrument
{
public:
    enum class Map { Multi = 0, Voice = 1 };
    enum class Model { RX1, RX2 };

    // One message the instrument sends, and the pause before it.
    struct Reply
    {
        QByteArray bytes;
        int delayMs = 0;
    };

    // What the instrument made of one message it received.
    enum class Event {
        IdentityRequest,        // answered (unless silent)
        BulkRequest,            // a plain request; answered when its address is known
        SpecialRequest,         // the request with 0x12 and an interval byte
        SpecialRequestIgnored,  // a special request while told to ignore them
        UnknownRequest,         // a request for an address the tables do not name
        ParameterStored,
        DumpStored,
        HeaderTaken,
        FooterTaken,
        EmptyDumpIgnored,       // an empty dump that is neither header nor footer
        ChecksumError,          // dump refused, nothing stored
        ByteCountError,         // dump refused, nothing stored
        SizeError,              // dump whose data length is not its block's
        UnknownAddress,         // parameter change or dump for no known parameter
        Malformed,              // not F0 ... F7, a status byte inside, or too long
        Unrecognised,           // matches no template
        ChannelMessage,         // ignored
        StorageHeaderTaken,     // the opening dump of a whole transmission
        StorageFooterTaken,     // its closing dump
        DumpOutsideItsFrame,    // a dump filed under a header whose frame does not carry its address
    };
    struct Received
    {
        Event event;
        QByteArray address;     // the message's address, when it has one
        std::chrono::steady_clock::time_point at; // when the instrument took the message in
    };

    // Ways to misbehave. The three dump faults hit the data dump numbered
    // faultyDump (counted from 0) of every reply.
    struct Faults
    {
        bool silent = false;                // answers nothing, still stores
        bool ignoreSpecialRequests = false;
        bool corruptChecksum = false;
        bool wrongByteCount = false;        // declares one byte more than it sends
        bool dropDump = false;
        int faultyDump = 0;
        int slowMs = 0;                     // extra pause before every reply's first message
    };

    // Longest system-exclusive message taken in.
    static constexpr int MaxMessageSize = 65536;
    // received() keeps the latest this many entries (long transfers in
    // benchmarks must not grow it without end).
    static constexpr int MaxLogEntries = 65536;

    VirtualInstrument();
    ~VirtualInstrument();
    VirtualInstrument(const VirtualInstrument &) = delete;
    VirtualInstrument &operator=(const VirtualInstrument &) = delete;

    // Reads the data folder (the one holding "MERX1_2.tpm" and the folder
    // "RX1_2(Voice)"). The voice map is optional. False with a reason in
    // errorString(); the instrument is then empty.
    bool load(const QString &dataFolder);
    QString errorString() const;

    void setDeviceNumber(int device);       // 0..15
    void setModel(Model model);
    // Answer identity requests with 7F in place of the device number.
    void setIdentityReplyBroadcast(bool on);
    // Pause between the messages of a reply to a plain request (a special
    // request brings its own).
    void setPlainIntervalMs(int ms);
    // The pause the definition files give between the dumps of a reply
    // ("ReqWaitTime" of the request list; the longest of the two maps').
    int definitionWaitMs() const;
    void setFaults(const Faults &faults);
    Faults faults() const;

    // Takes one message from the editor and returns the replies in order.
    QList<Reply> receive(const QByteArray &message);

    // What was received, oldest first.
    QList<Received> received() const;
    void clearReceived();

    // The edit buffer: the bytes a dump at address carries (empty when the
    // address names no block), and writing them as a received dump would.
    QByteArray dumpData(const QByteArray &address) const;
    bool setDumpData(const QByteArray &address, const QByteArray &data);
    // length bytes of the parameter at address in the edit buffer.
    QByteArray parameter(const QByteArray &address, int length) const;
    // The same for a stored voice of a voice-map category.
    QByteArray voiceDumpData(int category, int voice, const QByteArray &address) const;
    bool setVoiceDumpData(int category, int voice, const QByteArray &address, const QByteArray &data);
    // Number of voice-map categories and whether one keeps voices of its own.
    int voiceCategoryCount() const;
    bool storesVoices(int category) const;
    // Fills the edit buffer and every stored voice with data bytes (0..7F)
    // derived from seed, so that two seeds give different memories.
    void fillPattern(unsigned seed);

private:
    struct Target;
    // The last header taken: the instrument files every dump under it
    // while a frame is open, whoever's frame that is.
    struct Context
    {
        int map = -1;
        int category = -1;
        int voice = -1;
        bool active = false;
        // The transmit item whose frame the header opens (its dumps are the
        // only ones the frame carries); null: any address.
        const VirtualInstrumentInternal::OutItem *item = nullptr;
    };
    // A frame opened by its header and not yet closed by its footer.
    struct OpenFrame
    {
        int map = -1;
        int value = -1;
        int number = -1;
        bool operator==(const OpenFrame &o) const { return map == o.map && value == o.value && number == o.number; }
    };

    const VirtualInstrumentInternal::MapTables *map(int m) const;
    bool matchTemplate(const QByteArray &m, int &mapIndex, int &kind, int &tmpl) const;
    void log(Event e, const QByteArray &address = QByteArray());
    void onRequest(int mapIndex, int tmpl, const QByteArray &m, QList<Reply> &out);
    void onDump(int mapIndex, int tmpl, const QByteArray &m);
    void onParameter(int mapIndex, int tmpl, const QByteArray &m);
    bool answer(const QByteArray &address, int intervalMs, QList<Reply> &out);
    bool findTarget(const QByteArray &address, int map, int category, int voice, Target &t) const;
    // The transmit item of either map whose frame a header opens; null for none.
    const VirtualInstrumentInternal::OutItem *itemWithHeader(const QByteArray &address) const;
    static bool carries(const VirtualInstrumentInternal::OutItem &item, const QByteArray &address);
    char *memoryAt(const Target &t);
    // The dump a target's block sends: its row count of bytes from the
    // target, cut at the end of the block's memory.
    QByteArray dumpOf(const Target &t) const;
    // Stores a dump's data at the target; false (nothing stored) when its
    // length is not the block's row count or it would pass the block's end.
    bool storeDump(const Target &t, const char *data, qsizetype length);
    QByteArray frame(int mapIndex, int midiType, const QByteArray &address, const QByteArray &data, bool badSum,
                     bool badCount) const;
    void addDump(int mapIndex, const QByteArray &address, int category, int voice, int &dumpNo, QList<Reply> &out);
    void addEmpty(int mapIndex, const QByteArray &address, QList<Reply> &out) const;

    mutable QMutex m_mutex;
    std::unique_ptr<VirtualInstrumentInternal::MapTables> m_maps[2];
    QList<QByteArray> m_blocks[2];                  // edit buffer, per block
    QList<QList<QByteArray>> m_voices;              // voice map: per category, per voice
    QString m_error;
    int m_device = 0;
    Model m_model = Model::RX1;
    bool m_broadcast = false;
    int m_plainInterval = 0;
    Faults m_faults;
    Context m_context;
    QList<OpenFrame> m_openFrames;
    QList<Received> m_received;
};
