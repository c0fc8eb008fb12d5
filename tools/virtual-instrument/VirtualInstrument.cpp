/*
 * Emulates an instrument on the far side of a MIDI link, driven by up to two sets of tables: a
 * main map and an optional voice map. receive checks each whole message and matches it against the
 * tables' system-exclusive templates. It then stores bulk dumps and parameter changes into the
 * edit buffer's block memory or into stored voice images, and answers identity and bulk requests
 * with framed dump replies and delays. Every outcome is appended to a bounded event log. Public
 * methods take m_mutex, and the private helpers expect the caller to hold it; the fault settings
 * can drop, corrupt, delay or silence replies.
 */
#include "VirtualInstrument.h"

#include "InstrumentTables_p.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

using namespace VirtualInstrumentInternal;

namespace {

constexpr uchar SysEx = 0xF0;
constexpr uchar EndOfSysEx = 0xF7;
// A special request replaces the first address byte with this one.
constexpr uchar SpecialRequestByte = 0x12;
// A dump's byte count goes out in 8-bit halves: more than this would put a
// status byte into the message.
constexpr int MaxDumpData = 127;

// Reads the byte unsigned, so comparisons against 0x80 and above behave; QByteArray::at returns a
// plain char.
uchar at(const QByteArray &b, int i)
{
    return uchar(b.at(i));
}

// Computes a 7-bit two's-complement sum over [from, to), chosen so that sum plus result is a
// multiple of 128. For example, bytes 0x10 and 0x20 sum to 0x30, -0x30 is 0xD0, and masking gives
// 0x50; then 0x30 + 0x50 = 0x80.
uchar checksum(const QByteArray &m, int from, int to)
{
    uchar sum = 0;
    for (int i = from; i < to; ++i)
        sum = uchar(sum + at(m, i));
    return uchar(-sum) & 0x7F;
}

// Where the parts of a message of a template lie; false when the message is
// too short to hold an address.
struct Layout
{
    QByteArray address;
    int dataStart = 0;
    int dataLength = 0;
    int end = 0;            // index of F7
    bool hasChecksum = false;
};

bool layoutOf(const Template &t, const QByteArray &m, Layout &l)
{
    l.end = int(m.size()) - 1;
    l.hasChecksum = t.checksumStart >= 0;
    l.dataStart = t.adrsPos + t.adrsLen;
    // Data lies between the address and the checksum or F7. For example, with adrsPos 5, adrsLen 3
    // and a 13-byte message with a checksum: end is 12, dataStart is 8, and dataLength is 12 - 1 -
    // 8 = 3.
    l.dataLength = l.end - (l.hasChecksum ? 1 : 0) - l.dataStart;
    if (l.dataLength < 0)
        return false;
    // Because dataLength is at least 0, the whole address lies inside m before F7, so mid never
    // cuts it short.
    l.address = m.mid(t.adrsPos, t.adrsLen);
    return true;
}

bool checksumOk(const Template &t, const QByteArray &m, const Layout &l)
{
    if (!l.hasChecksum)
        return true;
    // The checksum byte sits just before F7 and covers checksumStart up to but not including it. A
    // template whose start is not before that byte cannot be checked, so it fails.
    const int sumAt = l.end - 1;
    if (t.checksumStart >= sumAt)
        return false;
    return at(m, sumAt) == checksum(m, t.checksumStart, sumAt);
}

// Applies one shift-and-xor step to the caller's state. A zero state stays zero, so callers must
// start from a nonzero value.
unsigned nextPattern(unsigned &state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

} // namespace

// Records where an address lands: a block of a map at an offset. When category is 0 or more, the
// target is a stored voice image instead of the edit buffer.
struct VirtualInstrument::Target
{
    int map = -1;
    int block = -1;
    int offset = 0;         // in the block's memory
    int paramLength = 0;
    int category = -1;      // >= 0: a stored voice of the voice map
    int voice = -1;
    int imageOffset = 0;    // the block's place in the voice image
};

VirtualInstrument::VirtualInstrument() = default;
VirtualInstrument::~VirtualInstrument() = default;

const MapTables *VirtualInstrument::map(int m) const
{
    // Gives null for indices outside 0..1 and for a map that is not loaded, so every caller tests
    // the result.
    return m >= 0 && m < 2 ? m_maps[m].get() : nullptr;
}

bool VirtualInstrument::load(const QString &dataFolder)
{
    QMutexLocker lock(&m_mutex);
    // Everything is cleared before reading. A failed load therefore leaves no tables, no memory
    // and only m_error set.
    for (auto &m : m_maps)
        m.reset();
    for (auto &b : m_blocks)
        b.clear();
    m_voices.clear();
    m_context = Context();
    m_openFrames.clear();
    m_error.clear();

    const QDir dir(dataFolder);
    const QString files[2] = {dir.filePath(QStringLiteral("MERX1_2.tpm")),
                              dir.filePath(QStringLiteral("RX1_2(Voice)/VERX1_2.tpm"))};
    std::unique_ptr<MapTables> loaded[2];
    for (int m = 0; m < 2; ++m) {
        // Only the voice map's file may be absent; loaded[1] then stays null and is skipped below.
        if (m == 1 && !QFileInfo::exists(files[m]))
            break;
        loaded[m] = std::make_unique<MapTables>();
        QString why;
        if (!loaded[m]->load(files[m], why)) {
            m_error = QStringLiteral("%1: %2").arg(files[m], why);
            return false;
        }
    }
    // Tables are installed only after every present file has loaded. Each block's memory starts as
    // its initial bytes.
    for (int m = 0; m < 2; ++m) {
        m_maps[m] = std::move(loaded[m]);
        if (!m_maps[m])
            continue;
        for (const Block &b : m_maps[m]->blocks)
            m_blocks[m].append(b.initial);
    }
    // Stored voices start as copies of the edit buffer, as the editor's do.
    if (const MapTables *v = map(int(Map::Voice))) {
        for (const Category &c : v->categories) {
            QList<QByteArray> voices;
            // Categories marked current get an empty list, so storesVoices is false for them and
            // their addresses fall through to the edit buffer. The list is still appended so that
            // m_voices stays indexed like categories.
            if (!c.current) {
                QByteArray image;
                for (int b : c.blocks)
                    image += m_blocks[int(Map::Voice)].at(b);
                for (int i = 0; i < c.voiceNum; ++i)
                    voices.append(image);
            }
            m_voices.append(voices);
        }
    }
    return true;
}

QString VirtualInstrument::errorString() const
{
    QMutexLocker lock(&m_mutex);
    return m_error;
}

void VirtualInstrument::setDeviceNumber(int device)
{
    QMutexLocker lock(&m_mutex);
    // Only the low nibble is kept (0x13 becomes 3), because it is OR-ed into the template's device
    // byte when matching and framing.
    m_device = device & 0x0F;
}

void VirtualInstrument::setModel(Model model)
{
    QMutexLocker lock(&m_mutex);
    m_model = model;
}

void VirtualInstrument::setIdentityReplyBroadcast(bool on)
{
    QMutexLocker lock(&m_mutex);
    m_broadcast = on;
}

int VirtualInstrument::definitionWaitMs() const
{
    QMutexLocker lock(&m_mutex);
    // Takes the longest wait any loaded map asks for; with no map loaded the result is 0.
    int wait = 0;
    for (const auto &m : m_maps)
        if (m)
            wait = qMax(wait, m->requestWaitMs);
    return wait;
}

void VirtualInstrument::setPlainIntervalMs(int ms)
{
    QMutexLocker lock(&m_mutex);
    m_plainInterval = qMax(0, ms);
}

void VirtualInstrument::setFaults(const Faults &faults)
{
    QMutexLocker lock(&m_mutex);
    m_faults = faults;
}

VirtualInstrument::Faults VirtualInstrument::faults() const
{
    QMutexLocker lock(&m_mutex);
    return m_faults;
}

QList<VirtualInstrument::Received> VirtualInstrument::received() const
{
    QMutexLocker lock(&m_mutex);
    return m_received;
}

void VirtualInstrument::clearReceived()
{
    QMutexLocker lock(&m_mutex);
    m_received.clear();
}

void VirtualInstrument::log(Event e, const QByteArray &address)
{
    // The caller holds m_mutex. The log keeps at most MaxLogEntries events, dropping the oldest
    // first.
    if (m_received.size() >= MaxLogEntries)
        m_received.removeFirst();
    m_received.append({e, address, std::chrono::steady_clock::now()});
}

bool VirtualInstrument::storesVoices(int category) const
{
    const MapTables *v = map(int(Map::Voice));
    // The caller holds the lock. The result is true only for a voice-map category for which load
    // built stored voices.
    return v && category >= 0 && category < v->categories.size() && category < m_voices.size()
           && !m_voices.at(category).isEmpty();
}

int VirtualInstrument::voiceCategoryCount() const
{
    QMutexLocker lock(&m_mutex);
    const MapTables *v = map(int(Map::Voice));
    return v ? int(v->categories.size()) : 0;
}

// The multi map's categories are the multi itself: the instrument holds one
// multi, the one it plays, so a multi dump always reaches the edit buffer.
// Voice-map categories with voices of their own keep them apart from it.
bool VirtualInstrument::findTarget(const QByteArray &address, int preferred, int category, int voice,
                                   Target &t) const
{
    // The preferred map is tried first: preferred 1 gives the order {1, 0}, and any other value
    // gives {0, 1}.
    const int order[2] = {preferred == 1 ? 1 : 0, preferred == 1 ? 0 : 1};
    for (int m : order) {
        const MapTables *tables = map(m);
        int block = -1, offset = 0, length = 0;
        if (!tables || !tables->locate(address, block, offset, length))
            continue;
        t = Target();
        t.map = m;
        t.block = block;
        t.offset = offset;
        t.paramLength = length;
        // The dump is redirected to a stored voice only when the category stores voices, the voice
        // index is in range and the block belongs to that category. Otherwise the edit buffer's
        // block stays the target.
        if (m == int(Map::Voice) && storesVoices(category) && voice >= 0 && voice < m_voices.at(category).size()) {
            const Category &c = tables->categories.at(category);
            const int row = int(c.blocks.indexOf(block));
            if (row >= 0) {
                t.category = category;
                t.voice = voice;
                t.imageOffset = c.offsets.at(row);
            }
        }
        return true;
    }
    return false;
}

char *VirtualInstrument::memoryAt(const Target &t)
{
    // No bounds are checked here; callers compare offset and length against the block's memSize
    // first.
    if (t.category >= 0)
        return m_voices[t.category][t.voice].data() + t.imageOffset + t.offset;
    return m_blocks[t.map][t.block].data() + t.offset;
}

QByteArray VirtualInstrument::dumpOf(const Target &t) const
{
    const Block &b = m_maps[t.map]->blocks.at(t.block);
    // A dump covers rows bytes, cut at the end of the block's memory. For example, rows 16,
    // memSize 20 and offset 8 give 12 bytes.
    const int length = qMax(0, qMin(b.rows, b.memSize - t.offset));
    if (t.category >= 0)
        return m_voices.at(t.category).at(t.voice).mid(t.imageOffset + t.offset, length);
    return m_blocks[t.map].at(t.block).mid(t.offset, length);
}

bool VirtualInstrument::storeDump(const Target &t, const char *data, qsizetype length)
{
    const Block &b = m_maps[t.map]->blocks.at(t.block);
    // A dump is stored only if it is exactly rows bytes long and fits inside the block's memory.
    if (length != b.rows || t.offset + length > b.memSize)
        return false;
    std::memcpy(memoryAt(t), data, size_t(length));
    return true;
}

bool VirtualInstrument::matchTemplate(const QByteArray &m, int &mapIndex, int &kind, int &tmpl) const
{
    // Dumps are tried before requests, and requests before parameter changes; within each kind,
    // map 0 comes before map 1. The first template whose fixed leading bytes match wins.
    static const MapTables::Kind kinds[] = {MapTables::BulkDump, MapTables::BulkRequest, MapTables::ParamChange};
    for (MapTables::Kind k : kinds) {
        for (int mi = 0; mi < 2; ++mi) {
            const MapTables *tables = map(mi);
            if (!tables)
                continue;
            for (const auto &type : tables->types) {
                const int index = type[k];
                if (index < 0 || index >= tables->templates.size())
                    continue;
                const Template &t = tables->templates.at(index);
                // The message must at least hold the leading bytes, the address, a checksum if the
                // template has one, and F7.
                if (!t.isSysEx() || m.size() < t.adrsPos + t.adrsLen + (t.checksumStart >= 0 ? 1 : 0) + 1)
                    continue;
                bool same = true;
                // Only bytes before the address are compared. The device byte must carry m_device,
                // and the byte-count pair and the data-position byte change from message to
                // message, so they are skipped.
                for (int i = 0; same && i < qMin(int(t.bytes.size()), t.adrsPos); ++i) {
                    if (i == t.devicePos)
                        same = at(m, i) == uchar(at(t.bytes, i) | m_device);
                    else if (t.byteCountPos >= 0 && (i == t.byteCountPos || i == t.byteCountPos + 1))
                        continue;
                    else if (t.dataPos > 0 && i == t.dataPos)
                        continue;
                    else
                        same = m.at(i) == t.bytes.at(i);
                }
                if (same) {
                    mapIndex = mi;
                    kind = k;
                    tmpl = index;
                    return true;
                }
            }
        }
    }
    return false;
}

QList<VirtualInstrument::Reply> VirtualInstrument::receive(const QByteArray &m)
{
    QMutexLocker lock(&m_mutex);
    QList<Reply> out;
    if (m.isEmpty()) {
        log(Event::Malformed);
        return out;
    }
    // Channel statuses 0x80 to 0xEF are logged and otherwise ignored.
    if (at(m, 0) >= 0x80 && at(m, 0) < SysEx) {
        log(Event::ChannelMessage);
        return out;
    }
    // A system-exclusive message must start with F0, end with F7, fit MaxMessageSize and carry
    // only 7-bit bytes in between.
    bool wellFormed = at(m, 0) == SysEx && m.size() >= 2 && m.size() <= MaxMessageSize
                      && at(m, int(m.size()) - 1) == EndOfSysEx;
    for (int i = 1; wellFormed && i + 1 < m.size(); ++i)
        wellFormed = at(m, i) < 0x80;
    if (!wellFormed) {
        log(Event::Malformed);
        return out;
    }

    int mapIndex = 0, kind = 0, tmpl = 0;
    // This is the six-byte identity request of the MIDI standard. It is answered when its device
    // byte is 0x7F or this device; the reply's device byte is 0x7F when broadcast is on.
    if (m.size() == 6 && at(m, 1) == 0x7E && at(m, 3) == 0x06 && at(m, 4) == 0x01) {
        const uchar device = at(m, 2);
        if (device != 0x7F && device != m_device) {
            log(Event::Unrecognised);
            return out;
        }
        log(Event::IdentityRequest);
        const uchar reply[] = {SysEx, 0x7E, uchar(m_broadcast ? 0x7F : m_device), 0x06, 0x02, 0x43, 0x00, 0x41,
                               uchar(m_model == Model::RX1 ? 0x33 : 0x34), 0x06, 0x00, 0x00, 0x00, 0x7F,
                               EndOfSysEx};
        const QByteArray bytes(reinterpret_cast<const char *>(reply), int(sizeof reply));
        out.append({bytes, 0});
    } else if (matchTemplate(m, mapIndex, kind, tmpl)) {
        if (kind == MapTables::BulkDump)
            onDump(mapIndex, tmpl, m);
        else if (kind == MapTables::BulkRequest)
            onRequest(mapIndex, tmpl, m, out);
        else
            onParameter(mapIndex, tmpl, m);
    } else {
        log(Event::Unrecognised);
    }

    // Silence drops the replies but keeps the log. slowMs is added to the first reply only; later
    // replies keep their own interval.
    if (m_faults.silent)
        out.clear();
    if (!out.isEmpty())
        out.first().delayMs += qMax(0, m_faults.slowMs);
    return out;
}

void VirtualInstrument::onRequest(int mapIndex, int tmpl, const QByteArray &m, QList<Reply> &out)
{
    const Template &t = m_maps[mapIndex]->templates.at(tmpl);
    Layout l;
    // A request carries either no data or a single byte; anything longer is malformed.
    if (!layoutOf(t, m, l) || l.dataLength > 1) {
        log(Event::Malformed);
        return;
    }
    if (!checksumOk(t, m, l)) {
        log(Event::ChecksumError, l.address);
        return;
    }
    // A plain request is answered with the plain interval between its replies.
    if (l.dataLength == 0) {
        log(Event::BulkRequest, l.address);
        if (!answer(l.address, m_plainInterval, out))
            log(Event::UnknownRequest, l.address);
        return;
    }
    if (l.address.isEmpty() || at(l.address, 0) != SpecialRequestByte) {
        log(Event::Malformed, l.address);
        return;
    }
    if (m_faults.ignoreSpecialRequests) {
        log(Event::SpecialRequestIgnored, l.address);
        return;
    }
    log(Event::SpecialRequest, l.address);
    // The first address byte is gone: the request tails of the tables are
    // unique, so the first known address with this tail is the one meant.
    const int interval = at(m, l.dataStart);
    for (int mi = 0; mi < 2; ++mi) {
        const MapTables *tables = map(mi);
        if (!tables)
            continue;
        QList<QByteArray> candidates;
        for (const Sweep &s : tables->requests) {
            QByteArray a = l.address;
            // Each request sweep and each item header supplies a first address byte in turn. Every
            // full address its table accepts becomes a candidate, and the first candidate that
            // gets an answer ends the search.
            a[0] = s.base.isEmpty() ? a.at(0) : s.base.at(0);
            if (s.produces(a))
                candidates.append(a);
        }
        for (const auto *list : {&tables->items, &tables->currentItems})
            for (const OutItem &item : *list) {
                QByteArray a = l.address;
                if (!item.hasHeader())
                    continue;
                a[0] = item.header.at(0);
                if (item.headerMatches(a))
                    candidates.append(a);
            }
        for (const QByteArray &a : candidates)
            if (answer(a, interval, out))
                return;
    }
    log(Event::UnknownRequest, l.address);
}

bool VirtualInstrument::answer(const QByteArray &a, int intervalMs, QList<Reply> &out)
{
    // Replies added by this call start at first. The first keeps delay 0 (receive may add slowMs);
    // each later reply gets intervalMs.
    const int first = int(out.size());
    int dumpNo = 0;
    bool answered = false;

    // A header address of a transmit item: header, the item's dumps, footer.
    for (int mi = 0; mi < 2 && !answered; ++mi) {
        const MapTables *tables = map(mi);
        if (!tables)
            continue;
        for (const auto *list : {&tables->items, &tables->currentItems}) {
            for (const OutItem &item : *list) {
                if (answered || !item.headerMatches(a))
                    continue;
                answered = true;
                const int voice = item.voiceOf(a);
                if (item.controlSend)
                    addEmpty(mi, a, out);
                for (const Sweep &s : item.ranges)
                    for (const QByteArray &d : s.addresses())
                        addDump(mi, d, item.libCate, voice, dumpNo, out);
                if (item.controlSend)
                    addEmpty(mi, item.footerFor(a), out);
            }
        }
    }
    // A header of the header list (voice banks that are only received, such
    // as presets): header, the category's bank layout, footer.
    for (int mi = 0; mi < 2 && !answered; ++mi) {
        const MapTables *tables = map(mi);
        if (!tables)
            continue;
        for (int i = 0; i < tables->headers.size() && !answered; ++i) {
            const HeaderRow &h = tables->headers.at(i);
            const int c = h.value;
            if (!h.matches(a) || c < 0 || c >= tables->categories.size())
                continue;
            const int layout = tables->categories.at(c).layout;
            if (layout < 0 || layout >= tables->layouts.size())
                continue;
            answered = true;
            // The voice number is the address byte at numberPos minus the header's low bound. For
            // example, low 0x00 and address byte 0x05 give voice 5.
            const int voice = at(a, h.numberPos) - at(h.low, h.numberPos);
            addEmpty(mi, a, out);
            for (const QByteArray &d : tables->layouts.at(layout))
                addDump(mi, d, c, voice, dumpNo, out);
            // The footer shares the header's row index. Bytes where the header range varies are
            // copied from the request, so the footer names the same voice.
            if (i < tables->hooters.size()) {
                QByteArray f = tables->hooters.at(i).address;
                for (int k = 0; k < f.size() && k < a.size(); ++k)
                    if (h.low.at(k) != h.high.at(k))
                        f[k] = a.at(k);
                addEmpty(mi, f, out);
            }
        }
    }
    // The address of a block: that one dump from the edit buffer.
    if (!answered) {
        Target t;
        // As a last resort, a block address yields its single dump from the edit buffer. The
        // method returns false only when no table knows the address.
        if (!findTarget(a, 0, -1, -1, t))
            return false;
        answered = true;
        addDump(t.map, a, -1, -1, dumpNo, out);
    }
    for (int i = first + 1; i < out.size(); ++i)
        out[i].delayMs = intervalMs;
    return true;
}

void VirtualInstrument::addDump(int mapIndex, const QByteArray &address, int category, int voice, int &dumpNo,
                                QList<Reply> &out)
{
    Target t;
    if (!findTarget(address, mapIndex, category, voice, t))
        return;
    const Block &b = m_maps[t.map]->blocks.at(t.block);
    const int length = b.rows;
    // The block's rows must fit in its memory and stay within MaxDumpData; otherwise nothing is
    // added and no dump number is used.
    if (length < 0 || length > MaxDumpData || t.offset + length > b.memSize)
        return;
    // dumpNo counts the dumps of one answer, including a dropped one, so faultyDump selects by
    // position: faultyDump 2 hits the third dump.
    const int n = dumpNo++;
    const bool faulty = n == m_faults.faultyDump;
    if (faulty && m_faults.dropDump)
        return;
    const QByteArray data(memoryAt(t), length);
    out.append({frame(t.map, b.sendType, address, data, faulty && m_faults.corruptChecksum,
                      faulty && m_faults.wrongByteCount),
                0});
}

void VirtualInstrument::addEmpty(int mapIndex, const QByteArray &address, QList<Reply> &out) const
{
    out.append({frame(mapIndex, 0, address, QByteArray(), false, false), 0});
}

QByteArray VirtualInstrument::frame(int mapIndex, int midiType, const QByteArray &address, const QByteArray &data,
                                    bool badSum, bool badCount) const
{
    const MapTables *tables = map(mapIndex);
    // Uses the bulk-dump template of the block's send type, falling back to type 0. With neither
    // available, the reply is an empty array.
    const Template *t = tables ? tables->templateOf(midiType, MapTables::BulkDump) : nullptr;
    if (!t && tables)
        t = tables->templateOf(0, MapTables::BulkDump);
    if (!t)
        return QByteArray();
    const bool sum = t->checksumStart >= 0;
    const int dataStart = t->adrsPos + t->adrsLen;
    const int end = dataStart + int(data.size()) + (sum ? 1 : 0);
    QByteArray m(end + 1, '\0');
    // The template's bytes up to the address are copied, and then the device, byte count, address,
    // data, checksum and F7 are written into place.
    std::memcpy(m.data(), t->bytes.constData(), size_t(qMin(int(t->bytes.size()), dataStart)));
    if (t->devicePos >= 0 && t->devicePos < dataStart)
        m[t->devicePos] = char(at(m, t->devicePos) | m_device);
    if (t->byteCountPos >= 0 && t->byteCountPos + 1 < dataStart) {
        // The count is written high byte then low: 18 gives 00 12. wrongByteCount adds one to it.
        const int count = int(data.size()) + (badCount ? 1 : 0);
        m[t->byteCountPos] = char((count >> 8) & 0xFF);
        m[t->byteCountPos + 1] = char(count & 0xFF);
    }
    for (int i = 0; i < t->adrsLen; ++i)
        m[t->adrsPos + i] = i < address.size() ? address.at(i) : '\0';
    std::memcpy(m.data() + dataStart, data.constData(), size_t(data.size()));
    if (t->dataPos > 0 && t->dataPos < dataStart) {
        const uchar v = uchar(t->dataOffset & 0xFF), old = at(m, t->dataPos);
        // dataLenStatus selects whether the low byte of dataOffset replaces the whole byte, its
        // high nibble (0) or its low nibble (2); any other value leaves the byte as copied.
        if (t->dataLenStatus == 0)
            m[t->dataPos] = char(v);
        else if (t->dataLenStatus == 1)
            m[t->dataPos] = char(uchar(v << 4) | (old & 0x0F));
        else if (t->dataLenStatus == 2)
            m[t->dataPos] = char((old & 0xF0) | (v & 0x0F));
    }
    if (sum) {
        const uchar c = checksum(m, t->checksumStart, end - 1);
        // A corrupted checksum has its lowest bit flipped, so it is off by exactly one bit.
        m[end - 1] = char(badSum ? (c ^ 0x01) : c);
    }
    m[end] = char(EndOfSysEx);
    return m;
}

void VirtualInstrument::onDump(int mapIndex, int tmpl, const QByteArray &m)
{
    const Template &t = m_maps[mapIndex]->templates.at(tmpl);
    Layout l;
    if (!layoutOf(t, m, l)) {
        log(Event::Malformed);
        return;
    }
    if (!checksumOk(t, m, l)) {
        log(Event::ChecksumError, l.address);
        return;
    }
    // The byte count, read as high * 256 + low, must equal the data length.
    if (t.byteCountPos >= 0 && t.byteCountPos + 1 < l.dataStart
        && at(m, t.byteCountPos) * 256 + at(m, t.byteCountPos + 1) != l.dataLength) {
        log(Event::ByteCountError, l.address);
        return;
    }
    // A dump with no data is a header or footer. Headers and footers of the first loaded map are
    // tried before those of the second, and anything unmatched is only logged.
    if (l.dataLength == 0) {
        for (int mi = 0; mi < 2; ++mi) {
            const MapTables *tables = map(mi);
            if (!tables)
                continue;
            for (const HeaderRow &h : tables->headers) {
                if (h.matches(l.address)) {
                    const int number = at(l.address, h.numberPos) - at(h.low, h.numberPos);
                    // A header sets the context: map, category, voice number and the transmit item
                    // it heads. Its frame is recorded once, even when it is repeated.
                    m_context = {mi, h.value, number, true, itemWithHeader(l.address)};
                    const OpenFrame frame{mi, h.value, number};
                    if (!m_openFrames.contains(frame))
                        m_openFrames.append(frame);
                    log(Event::HeaderTaken, l.address);
                    return;
                }
            }
            for (const HeaderRow &h : tables->hooters) {
                if (h.matches(l.address)) {
                    // The frame closes; the header stays the last one taken.
                    m_openFrames.removeAll(OpenFrame{mi, h.value, at(l.address, h.numberPos) - at(h.low, h.numberPos)});
                    log(Event::FooterTaken, l.address);
                    return;
                }
            }
        }
        for (int mi = 0; mi < 2; ++mi) {
            const MapTables *tables = map(mi);
            if (tables && tables->storageHeaders.contains(l.address)) {
                log(Event::StorageHeaderTaken, l.address);
                return;
            }
            if (tables && tables->storageFooters.contains(l.address)) {
                log(Event::StorageFooterTaken, l.address);
                return;
            }
        }
        log(Event::EmptyDumpIgnored, l.address);
        return;
    }
    // Outside every frame a dump is filed by its address. Inside one it is
    // filed under the last header taken, even when that header's own frame
    // has closed since (another's frame came in the middle of this one):
    // a dump that frame does not carry is lost.
    const bool framed = m_context.active && !m_openFrames.isEmpty();
    // Inside a frame whose header belongs to a known item, a dump that the item's ranges do not
    // produce is refused.
    if (framed && m_context.item && !carries(*m_context.item, l.address)) {
        log(Event::DumpOutsideItsFrame, l.address);
        return;
    }
    Target target;
    // Inside a frame, the context's map is tried first, and only a voice-map context sends the
    // dump to a stored voice.
    const bool inVoice = framed && m_context.map == int(Map::Voice);
    if (!findTarget(l.address, framed ? m_context.map : mapIndex, inVoice ? m_context.category : -1,
                    inVoice ? m_context.voice : -1, target)) {
        log(Event::UnknownAddress, l.address);
        return;
    }
    if (!storeDump(target, m.constData() + l.dataStart, l.dataLength)) {
        log(Event::SizeError, l.address);
        return;
    }
    log(Event::DumpStored, l.address);
}

const OutItem *VirtualInstrument::itemWithHeader(const QByteArray &address) const
{
    for (int mi = 0; mi < 2; ++mi) {
        const MapTables *tables = map(mi);
        if (!tables)
            continue;
        for (const auto *list : {&tables->items, &tables->currentItems})
            for (const OutItem &item : *list)
                if (item.headerMatches(address))
                    return &item;
    }
    return nullptr;
}

bool VirtualInstrument::carries(const OutItem &item, const QByteArray &address)
{
    for (const Sweep &s : item.ranges)
        if (s.produces(address))
            return true;
    return false;
}

void VirtualInstrument::onParameter(int mapIndex, int tmpl, const QByteArray &m)
{
    const Template &t = m_maps[mapIndex]->templates.at(tmpl);
    Layout l;
    // At least one data byte is needed. Any length is written, provided it stays within the
    // block's memory.
    if (!layoutOf(t, m, l) || l.dataLength < 1) {
        log(Event::Malformed);
        return;
    }
    if (!checksumOk(t, m, l)) {
        log(Event::ChecksumError, l.address);
        return;
    }
    Target target;
    // Parameter changes always go to the edit buffer and never to a stored voice.
    if (!findTarget(l.address, mapIndex, -1, -1, target)) {
        log(Event::UnknownAddress, l.address);
        return;
    }
    if (target.offset + l.dataLength > m_maps[target.map]->blocks.at(target.block).memSize) {
        log(Event::SizeError, l.address);
        return;
    }
    std::memcpy(memoryAt(target), m.constData() + l.dataStart, size_t(l.dataLength));
    log(Event::ParameterStored, l.address);
}

QByteArray VirtualInstrument::dumpData(const QByteArray &address) const
{
    QMutexLocker lock(&m_mutex);
    Target t;
    // These accessors try the main map first and always work on the edit buffer.
    if (!findTarget(address, 0, -1, -1, t))
        return QByteArray();
    return dumpOf(t);
}

bool VirtualInstrument::setDumpData(const QByteArray &address, const QByteArray &data)
{
    QMutexLocker lock(&m_mutex);
    Target t;
    return findTarget(address, 0, -1, -1, t) && storeDump(t, data.constData(), data.size());
}

QByteArray VirtualInstrument::parameter(const QByteArray &address, int length) const
{
    QMutexLocker lock(&m_mutex);
    Target t;
    if (!findTarget(address, 0, -1, -1, t) || length < 0)
        return QByteArray();
    const Block &b = m_maps[t.map]->blocks.at(t.block);
    // The result is cut at the end of the block's memory, so it may be shorter than length.
    return m_blocks[t.map].at(t.block).mid(t.offset, qMin(length, b.memSize - t.offset));
}

QByteArray VirtualInstrument::voiceDumpData(int category, int voice, const QByteArray &address) const
{
    QMutexLocker lock(&m_mutex);
    Target t;
    // When the address does not resolve to a stored voice, this fails instead of falling back to
    // the edit buffer.
    if (!findTarget(address, int(Map::Voice), category, voice, t) || t.category < 0)
        return QByteArray();
    return dumpOf(t);
}

bool VirtualInstrument::setVoiceDumpData(int category, int voice, const QByteArray &address, const QByteArray &data)
{
    QMutexLocker lock(&m_mutex);
    Target t;
    return findTarget(address, int(Map::Voice), category, voice, t) && t.category >= 0
           && storeDump(t, data.constData(), data.size());
}

void VirtualInstrument::fillPattern(unsigned seed)
{
    QMutexLocker lock(&m_mutex);
    // The seed is scaled and offset into a starting state. A zero state becomes 1 because the step
    // would stay at zero, and each byte is masked to 7 bits so the filled memory can go out in
    // system-exclusive dumps.
    unsigned state = seed * 2654435761u + 0x9E3779B9u;
    if (state == 0)
        state = 1;
    auto fill = [&](QByteArray &bytes) {
        for (char &c : bytes)
            c = char(nextPattern(state) & 0x7F);
    };
    for (auto &blocks : m_blocks)
        for (QByteArray &b : blocks)
            fill(b);
    for (auto &voices : m_voices)
        for (QByteArray &v : voices)
            fill(v);
}
