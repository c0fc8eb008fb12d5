/*
 * Reads one definition file into MapTables and answers address questions on the loaded tables.
 * load walks the file through Reader in a fixed order: templates and the per-type table, then
 * blocks with their ranges, parameter groups and initial memory, then bank layouts, voice
 * categories, header and hooter rows, request sweeps, storage frames and bulk-out items. Later
 * parts depend on earlier ones: a block's address length comes from the templates through adrLen,
 * and a category finds its blocks through blockContaining. Reader keeps only the first failure
 * reason in the caller's error string. After loading, locate and the Range, Sweep and OutItem
 * methods map addresses to block memory and check the editor's sweeps.
 */
#include "InstrumentTables_p.h"

#include "console/model/CIniFileJob.h"

#include <cstdio>
#include <cstdlib>

namespace VirtualInstrumentInternal {

namespace {

// Definition files keep addresses short and blocks small; anything beyond
// these is a broken file, not an instrument.
constexpr int MaxAddressLength = 16;
// Caps applied to each block's MemSize and to every list's size, so an absurd count fails the load
// instead of allocating.
constexpr int MaxBlockMemory = 1 << 20;
constexpr int MaxRows = 100000;

// Splits on commas and tabs, trims each token and drops blank ones, so "01, ,7F\t3" gives 01, 7F,
// 3 and later tokens move up a position.
QList<QByteArray> tokens(const QByteArray &value)
{
    QList<QByteArray> out;
    QByteArray token;
    for (char c : value) {
        if (c == ',' || c == '\t') {
            if (!token.trimmed().isEmpty())
                out.append(token.trimmed());
            token.clear();
        } else {
            token.append(c);
        }
    }
    if (!token.trimmed().isEmpty())
        out.append(token.trimmed());
    return out;
}

int number(const QByteArray &token)
{
    // Base 10; only leading digits count, so "12x" reads 12 and a non-numeric token reads 0.
    return int(std::strtol(token.constData(), nullptr, 10));
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Any non-hex character reads as 0, so "G1" gives 0x01.
    return 0;
}

// length bytes from pairs of hex digits; missing pairs read as 0.
QByteArray hexBytes(const QByteArray &token, int length)
{
    QByteArray out(length, '\0');
    // Stops at length or at the last full pair: hexBytes("1A2", 2) gives 1A 00, because the odd
    // trailing digit is ignored.
    for (int i = 0; i < length && 2 * i + 1 < token.size(); ++i)
        out[i] = char(hexDigit(token.at(2 * i)) * 16 + hexDigit(token.at(2 * i + 1)));
    return out;
}

QByteArray key(int n)
{
    // Row keys within a section are plain decimal indexes: "0", "1", and so on.
    return QByteArray::number(n);
}

// A thin layer over the reader: one current section, failures with reasons.
class Reader
{
public:
    // m_error refers to the caller's string, so the reader must not outlive it.
    Reader(const QString &file, QString &error) : m_job(file), m_error(error) {}

    // fail returns false, so a file that cannot be read yields false with a reason.
    bool opened() { return m_job.Opened() || fail(QStringLiteral("cannot be read")); }

    bool section(const QByteArray &name, bool required = true)
    {
        // Set even when the section is missing, so later messages name the section being read.
        m_section = name;
        if (m_job.GetSection(name.constData(), nullptr))
            return true;
        return required ? fail(QStringLiteral("no section [%1]").arg(QString::fromLatin1(name))) : false;
    }

    bool value(const QByteArray &k, QByteArray &out, bool required = true)
    {
        if (m_job.GetItem(k.constData(), out, -1)) {
            // Trailing line ends are stripped before the value is used.
            while (out.endsWith('\n') || out.endsWith('\r'))
                out.chop(1);
            return true;
        }
        // An optional item that is missing returns false without a reason, so load can go on with
        // the error string untouched.
        return required ? fail(QStringLiteral("[%1] has no %2").arg(QString::fromLatin1(m_section), QString::fromLatin1(k)))
                        : false;
    }

    bool row(const QByteArray &k, QList<QByteArray> &out, int minTokens, bool required = true)
    {
        QByteArray v;
        if (!value(k, v, required))
            return false;
        out = tokens(v);
        // A row that is present but too short is recorded as a failure even when the row is
        // optional.
        if (out.size() < minTokens)
            return fail(QStringLiteral("[%1] %2 has %3 tokens, %4 needed")
                            .arg(QString::fromLatin1(m_section), QString::fromLatin1(k))
                            .arg(out.size())
                            .arg(minTokens));
        return true;
    }

    bool num(const QByteArray &k, int &out, bool required = true)
    {
        QList<QByteArray> t;
        if (!row(k, t, 1, required))
            return false;
        out = number(t.first());
        return true;
    }

    bool size(int &out)
    {
        if (!num("size", out))
            return false;
        if (out < 0 || out > MaxRows)
            return fail(QStringLiteral("[%1] size %2 is out of range").arg(QString::fromLatin1(m_section)).arg(out));
        return true;
    }

    // A list section: size and rows naming further sections.
    bool names(const QByteArray &list, QList<QByteArray> &out, bool required)
    {
        out.clear();
        // A missing optional list yields true with an empty out; a missing required list yields
        // false with a reason.
        if (!section(list, required))
            return !required;
        int n = 0;
        if (!size(n))
            return false;
        for (int i = 0; i < n; ++i) {
            QList<QByteArray> t;
            if (!row(key(i), t, 1))
                return false;
            out.append(t.first());
        }
        return true;
    }

    bool fail(const QString &why)
    {
        // Only the first reason is kept; later failures only return false.
        if (m_error.isEmpty())
            m_error = why;
        return false;
    }

private:
    CIniFileJob m_job;
    QString &m_error;
    QByteArray m_section;
};

} // namespace

bool Range::contains(const QByteArray &address) const
{
    // The address must be non-empty and as long as start and end. Each byte is compared unsigned
    // within its own start..end span: with start 10 00 and end 10 0F, 10 05 is inside and 11 05 is
    // not.
    if (address.size() != start.size() || address.size() != end.size() || address.isEmpty())
        return false;
    for (int i = 0; i < address.size(); ++i) {
        const uchar a = uchar(address.at(i));
        if (a < uchar(start.at(i)) || a > uchar(end.at(i)))
            return false;
    }
    return true;
}

int Range::repeatIndex(const QByteArray &address) const
{
    int index = 0;
    // Each byte but the last adds its distance from start times the width of the next byte's
    // low..high span. For address 02 03 01, start 00 00 00, low 00 00 00 and high 00 07 00: 2*8 +
    // 3*1 = 19.
    for (int b = 0; b + 1 < address.size(); ++b) {
        const int dim = uchar(high.at(b + 1)) - uchar(low.at(b + 1)) + 1;
        index += (uchar(address.at(b)) - uchar(start.at(b))) * dim;
    }
    return index;
}

int Range::repeatCount() const
{
    int count = 1;
    for (int b = 0; b < low.size(); ++b)
        count *= qMax(1, uchar(high.at(b)) - uchar(low.at(b)) + 1);
    return count;
}

static bool patternMatches(const QByteArray &address, const QByteArray &pattern, const QByteArray &low,
                           const QByteArray &high)
{
    if (pattern.isEmpty() || address.size() != pattern.size())
        return false;
    for (int i = 0; i < pattern.size(); ++i) {
        const uchar a = uchar(address.at(i));
        // Where low equals high the byte must match the pattern exactly; elsewhere it only has to
        // lie within low..high.
        if (low.at(i) == high.at(i)) {
            if (a != uchar(pattern.at(i)))
                return false;
        } else if (a < uchar(low.at(i)) || a > uchar(high.at(i))) {
            return false;
        }
    }
    return true;
}

bool HeaderRow::matches(const QByteArray &a) const
{
    return patternMatches(a, address, low, high);
}

QList<QByteArray> Sweep::addresses() const
{
    // With start equal to end, the only address is base.
    if (start == end)
        return {base};
    QList<QByteArray> out;
    QByteArray a = base;
    // Walks varying positions from last to first, and each position keeps the value the later
    // positions were left at. Base 00 00, start 01 01, end 02 02 gives 00 01, 00 02, then 01 02,
    // 02 02, not the full product.
    for (int k = base.size() - 1; k >= 0; --k) {
        if (start.at(k) == end.at(k))
            continue;
        for (int v = uchar(start.at(k)); v <= uchar(end.at(k)); ++v) {
            a[k] = char(v);
            out.append(a);
        }
    }
    return out;
}

bool Sweep::produces(const QByteArray &a) const
{
    if (a.size() != base.size())
        return false;
    for (int k = 0; k < a.size(); ++k) {
        const uchar b = uchar(base.at(k));
        const uchar s = uchar(start.at(k));
        const uchar e = uchar(end.at(k));
        const uchar v = uchar(a.at(k));
        // For a single-address sweep, each byte must equal base OR start bitwise. Otherwise a
        // varying byte may be base or lie within start..end, and a fixed byte must be base.
        if (start == end) {
            if (v != (b | s))
                return false;
        } else if (s != e ? !(v == b || (v >= s && v <= e)) : v != b) {
            return false;
        }
    }
    return true;
}

bool OutItem::headerMatches(const QByteArray &a) const
{
    // hasHeader rejects an empty header and one whose first byte is 0xFF.
    return hasHeader() && patternMatches(a, header, headerLow, headerHigh);
}

int OutItem::voiceOf(const QByteArray &a) const
{
    // The voice is read at the last varying header position: low 00 and address byte 05 there give
    // voice 5. The address must be at least as long as the header.
    for (int k = header.size() - 1; k >= 0; --k)
        if (headerLow.at(k) != headerHigh.at(k))
            return uchar(a.at(k)) - uchar(headerLow.at(k));
    return 0;
}

QByteArray OutItem::footerFor(const QByteArray &a) const
{
    // Copies the address's bytes into the hooter at the header's varying positions, so the footer
    // names the same voice.
    QByteArray f = hooter;
    for (int k = 0; k < f.size() && k < a.size(); ++k)
        if (headerLow.at(k) != headerHigh.at(k))
            f[k] = a.at(k);
    return f;
}

const Template *MapTables::templateOf(int midiType, Kind kind) const
{
    // types is indexed by midi type, and each row holds a template index per Kind; an unknown type
    // or an index out of range gives null.
    if (midiType < 0 || midiType >= types.size())
        return nullptr;
    const int t = types.at(midiType)[kind];
    return t >= 0 && t < templates.size() ? &templates.at(t) : nullptr;
}

int MapTables::adrLen(int midiType) const
{
    // Address length comes from the ParamChange template; 0 when there is none, which load rejects
    // for blocks and which makes hexBytes return empty addresses.
    const Template *t = templateOf(midiType, ParamChange);
    return t ? t->adrsLen : 0;
}

int MapTables::blockContaining(const QByteArray &address) const
{
    // Blocks are tried in file order and the first match wins.
    for (int b = 0; b < blocks.size(); ++b)
        for (const Range &r : blocks.at(b).ranges)
            if (r.contains(address))
                return b;
    return -1;
}

bool MapTables::locate(const QByteArray &address, int &block, int &offset, int &length) const
{
    for (int b = 0; b < blocks.size(); ++b) {
        const Block &blk = blocks.at(b);
        // Only blocks whose address length equals the address are tried.
        if (blk.adrLen != address.size())
            continue;
        for (int ri = 0; ri < blk.ranges.size(); ++ri) {
            const Range &r = blk.ranges.at(ri);
            if (!r.contains(address))
                continue;
            // The group's base address replaces every varying byte with the range's start byte. It
            // is looked up with the range index byte in front, the same key load inserts.
            QByteArray base = address;
            for (int k = 0; k < base.size(); ++k)
                if (r.low.at(k) != r.high.at(k))
                    base[k] = r.start.at(k);
            const auto it = blk.groupIndex.constFind(char(ri) + base);
            if (it == blk.groupIndex.constEnd())
                continue;
            const Group &g = blk.groups.at(*it);
            // For example, dataOffset 4, repeat index 2 and stride 16 give offset 36. An offset
            // outside the block's memory skips the range and the search goes on.
            const int at = g.dataOffset + r.repeatIndex(address) * r.stride;
            if (at < 0 || at >= blk.memSize)
                continue;
            block = b;
            offset = at;
            length = g.length;
            return true;
        }
    }
    return false;
}

bool MapTables::load(const QString &file, QString &error)
{
    // path is set before reading, so it is set even when the load fails.
    path = file;
    Reader in(file, error);
    if (!in.opened())
        return false;

    // Message templates.
    int n = 0;
    if (!in.section("midi_format") || !in.size(n))
        return false;
    for (int i = 0; i < n; ++i) {
        QList<QByteArray> t;
        if (!in.row(key(i), t, 4))
            return false;
        // Row i holds the four template indexes of midi type i, in Kind order.
        types.append({number(t[0]), number(t[1]), number(t[2]), number(t[3])});
    }
    QList<QByteArray> names;
    if (!in.names("midi_format_list", names, true))
        return false;
    for (const QByteArray &name : names) {
        Template t;
        QList<QByteArray> v;
        if (!in.section(name) || !in.num("midi_type", t.midiType) || !in.row("midi_format", v, 2))
            return false;
        // The byte count in the first token is bounded to 0..256 before the hex is read.
        t.bytes = hexBytes(v[1], qBound(0, number(v[0]), 256));
        if (!in.num("device_num_pos", t.devicePos) || !in.num("byte_count_pos", t.byteCountPos)
            || !in.num("adrs_pos", t.adrsPos) || !in.num("checksum", t.checksumStart)
            || !in.num("adrsLen", t.adrsLen))
            return false;
        // These three are optional and keep their defaults when absent.
        in.num("data_pos", t.dataPos, false);
        in.num("data_len_status", t.dataLenStatus, false);
        in.num("data_offset", t.dataOffset, false);
        if (t.adrsLen < 0 || t.adrsLen > MaxAddressLength || t.adrsPos < 0 || t.adrsPos > 256)
            return in.fail(QStringLiteral("[%1] has an address outside the message").arg(QString::fromLatin1(name)));
        templates.append(t);
    }

    // Blocks.
    if (!in.names("block_list", names, true))
        return false;
    for (const QByteArray &name : names) {
        Block b;
        QList<QByteArray> v;
        QByteArray text;
        int rangeCount = 0, groupCount = 0;
        if (!in.section(name) || !in.num("MemSize", b.memSize) || !in.num("midi", b.midiType))
            return false;
        // The type is masked to 8 bits; sendType follows it unless midiformat gives another.
        b.midiType &= 0xFF;
        b.sendType = b.midiType;
        in.num("midiformat", b.sendType, false);
        // Taken from the templates read above, so a block whose type has no ParamChange template
        // fails with a bad midi type.
        b.adrLen = adrLen(b.midiType);
        if (b.memSize < 0 || b.memSize > MaxBlockMemory || b.adrLen <= 0)
            return in.fail(QStringLiteral("[%1]: bad memory size or midi type").arg(QString::fromLatin1(name)));
        if (!in.num("adrsInfoSize", rangeCount) || !in.value("Name", text) || !in.num("BlkPrmSize", groupCount)
            || !in.num("size", b.rows))
            return false;
        b.name = QString::fromLatin1(text);
        // The range count is masked to 8 bits. A missing infoN row still appends an empty Range,
        // so group range indexes stay aligned; an empty Range contains no address.
        for (int i = 0; i < (rangeCount & 0xFF); ++i) {
            Range r;
            if (in.row("info" + key(i), v, 5, false)) {
                r.start = hexBytes(v[0], b.adrLen);
                r.end = hexBytes(v[1], b.adrLen);
                r.low = hexBytes(v[2], b.adrLen);
                r.high = hexBytes(v[3], b.adrLen);
                r.stride = number(v[4]) & 0xFF;
            }
            b.ranges.append(r);
        }
        b.initial = QByteArray(b.memSize, '\0');
        int row = 0;
        // Each group uses length rows: the first gives its fields, and every row's seventh token
        // gives the initial value of one byte. Reading stops at groupCount (masked to 8 bits) or
        // when the rows given by size run out.
        for (int g = 0; g < (groupCount & 0xFF) && row < b.rows; ++g) {
            if (!in.row(key(row), v, 7))
                return false;
            Group grp;
            grp.address = hexBytes(v[0], b.adrLen);
            grp.range = number(v[1]);
            grp.dataOffset = number(v[2]);
            grp.length = qMax(1, number(v[3]));
            if (grp.range < 0 || grp.range >= b.ranges.size())
                return in.fail(QStringLiteral("[%1] row %2 names no range").arg(QString::fromLatin1(name)).arg(row));
            const Range &r = b.ranges.at(grp.range);
            for (int k = 0; k < grp.length; ++k) {
                if (k > 0 && !in.row(key(row + k), v, 7))
                    return false;
                const char init = hexBytes(v[6], 1).at(0);
                // The initial byte is copied into every repeat of the range: offset 4, k 1, stride
                // 16 and 3 repeats set 5, 21 and 37. Positions outside memory are skipped.
                for (int rep = 0; rep < r.repeatCount(); ++rep) {
                    const int at = grp.dataOffset + k + rep * r.stride;
                    if (at >= 0 && at < b.memSize)
                        b.initial[at] = init;
                }
            }
            row += grp.length;
            // QHash insert replaces, so a later group with the same range and address wins the
            // index.
            b.groupIndex.insert(char(grp.range) + grp.address, int(b.groups.size()));
            b.groups.append(grp);
        }
        blocks.append(b);
    }

    // Bank layouts: the dumps of one voice of a category.
    if (!in.names("bank_block_adrs_list", names, false))
        return false;
    for (const QByteArray &name : names) {
        QList<QByteArray> layout;
        if (!in.section(name) || !in.size(n))
            return false;
        for (int i = 0; i < n; ++i) {
            QList<QByteArray> v;
            if (!in.row(key(i), v, 2))
                return false;
            // The first token picks the midi type whose address length reads the second.
            layout.append(hexBytes(v[1], adrLen(number(v[0]))));
        }
        layouts.append(layout);
    }

    // Voice categories.
    if (!in.names("voice_memory_category", names, false))
        return false;
    for (const QByteArray &name : names) {
        Category c;
        QByteArray text;
        int flag = 0;
        if (!in.section(name) || !in.num("current", flag) || !in.value("name", text)
            || !in.num("voice_num", c.voiceNum) || !in.num("template", c.layout) || !in.size(n))
            return false;
        c.current = flag != 0;
        c.name = QString::fromLatin1(text);
        // The voice count is bounded to 0..255.
        c.voiceNum = qBound(0, c.voiceNum, 255);
        for (int i = 0; i < n; ++i) {
            QList<QByteArray> v;
            if (!in.row(key(i), v, 2))
                return false;
            // Each row's address must fall within some block's range, or the load fails.
            const int b = blockContaining(hexBytes(v[1], adrLen(number(v[0]))));
            if (b < 0)
                return in.fail(QStringLiteral("[%1] row %2 names no block").arg(QString::fromLatin1(name)).arg(i));
            c.blocks.append(b);
            // Offsets build up along the rows: blocks of 32 and 16 bytes give offsets 0 and 32 and
            // a voiceSize of 48.
            c.offsets.append(c.voiceSize);
            c.voiceSize += blocks.at(b).memSize;
        }
        categories.append(c);
    }

    // Bulk tables.
    for (auto *list : {&headers, &hooters}) {
        const QByteArray sec = list == &headers ? "header" : "hooter";
        // Both tables are optional; a missing section leaves its list empty.
        if (!in.section(sec, false))
            continue;
        if (!in.size(n))
            return false;
        for (int i = 0; i < n; ++i) {
            QList<QByteArray> v;
            if (!in.row(key(i), v, 6))
                return false;
            HeaderRow h;
            h.midiType = number(v[0]);
            const int len = adrLen(h.midiType);
            h.address = hexBytes(v[1], len);
            h.low = hexBytes(v[2], len);
            h.high = hexBytes(v[3], len);
            // Bounded so the number position lies inside the address.
            h.numberPos = qBound(0, number(v[4]), qMax(0, len - 1));
            h.value = number(v[5]);
            list->append(h);
        }
    }
    auto readSweeps = [&](QList<Sweep> &out, int minTokens) {
        if (!in.size(n))
            return false;
        for (int i = 0; i < n; ++i) {
            QList<QByteArray> v;
            if (!in.row(key(i), v, minTokens))
                return false;
            Sweep s;
            s.midiType = number(v[0]);
            const int len = adrLen(s.midiType);
            s.base = hexBytes(v[1], len);
            s.start = hexBytes(v[2], len);
            s.end = hexBytes(v[3], len);
            // The header flag comes from an optional fifth token; absent or 0 is false.
            s.header = v.size() > 4 && number(v[4]) != 0;
            out.append(s);
        }
        return true;
    };
    if (!in.names("bulk_req_list", names, false))
        return false;
    {
        QByteArray wait;
        // The pause is optional; a negative value reads as 0.
        if (in.section("bulk_req_list", false) && in.value("ReqWaitTime", wait, false))
            requestWaitMs = qMax(0, number(wait));
    }
    for (const QByteArray &name : names)
        if (!in.section(name) || !readSweeps(requests, 4))
            return false;
    // Storage frames: as many rows as the bulk-out list has, each optional.
    QList<QByteArray> outs;
    // Read only when both the list and the control section exist. Each headerN and footerN row is
    // optional, so either list may end up with fewer entries than the bulk-out list.
    if (in.names("bulk_out_list", outs, false) && in.section("multiple_bulk_control", false)) {
        for (int i = 0; i < outs.size(); ++i) {
            for (auto *list : {&storageHeaders, &storageFooters}) {
                QList<QByteArray> v;
                const QByteArray k = (list == &storageHeaders ? "header" : "footer") + QByteArray::number(i);
                if (in.row(k, v, 2, false))
                    list->append(hexBytes(v[1], adrLen(number(v[0]))));
            }
        }
    }
    // Two passes with the same layout; current items skip LibCateNo and keep libCate at -1.
    for (auto *list : {&items, &currentItems}) {
        const bool current = list == &currentItems;
        if (!in.names(current ? "bulk_out_current_list" : "bulk_out_item_list", names, false))
            return false;
        for (const QByteArray &name : names) {
            OutItem item;
            QList<QByteArray> h, f;
            int flag = 1;
            if (!in.section(name) || !in.row("header", h, 4) || !in.row("hooter", f, 2))
                return false;
            const int len = adrLen(number(h[0]));
            item.header = hexBytes(h[1], len);
            item.headerLow = hexBytes(h[2], len);
            item.headerHigh = hexBytes(h[3], len);
            item.hooter = hexBytes(f[1], len);
            if (!current && !in.num("LibCateNo", item.libCate))
                return false;
            // controlSend stays true unless BulkControlSend is present and 0.
            in.num("BulkControlSend", flag, false);
            item.controlSend = flag != 0;
            if (!readSweeps(item.ranges, 4))
                return false;
            list->append(item);
        }
    }
    return true;
}

} // namespace VirtualInstrumentInternal
