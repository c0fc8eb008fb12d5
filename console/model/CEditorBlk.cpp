/*
 * Loads the block definitions of a parameter map from its definition file and answers every read,
 * write and lookup of a parameter value given by MIDI type and device address. MakeList resets
 * everything, then runs the section readers in a fixed order: common_info first, since its flags
 * decide whether the voice and part mode sections are read and whether each block gets a name
 * list; then disabled commands, assign rules, the blocks (all charged to one byte budget), save
 * and solo/mute info, and last the link tables. A lookup runs findBlock, GetBassAdrs, locate and
 * valuePos to reach a byte position in one of a block's three memories (initial, current,
 * reference). Writes may then send a parameter change through CMidiCtrl, report the value to the
 * remote surface and follow the group's link, whose targets get new definitions and values. Solo
 * and mute flags kept here decide whether a written volume is sent.
 */
#include "model/CEditorBlk.h"

#include "model/CIniFileJob.h"
#include "model/CMem.h"
#include "model/CMidiCtrl.h"
#include "model/CMidiFormat.h"
#include "model/CStrArray.h"
#include "model/DefTableRows_p.h"
#include "model/IBlockMapOwner.h"
#include "model/IPlugInBoardTable.h"
#include "model/IRemoteSurface.h"

#include <QHash>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// Bounds on what a definition file may ask the map to allocate. The
// instrument's memory is a few kilobytes; these keep a damaged file from
// making the load allocate without end.
constexpr int kMaxBlockMemory = 1 << 20;
// A range repeating more often than this is refused; GetRepeatCount answers INT_MAX for a product
// past the int range, which lands above this bound too.
constexpr int kMaxRepeats = 1 << 16;
// Bounds the size keys and message lengths the readers check, before a list or message of that
// many entries is built.
constexpr int kMaxListSize = 1 << 16;

using Buffer = char[CIniFileJob::ValueBufferSize];
using Token = char[CIniFileJob::TokenBufferSize];

char *seps()
{
    return DefTableRows::separators();
}

// First number of an item's value ("first number" of the tables).
bool firstNumber(CIniFileJob &job, const char *key, int &out)
{
    Buffer value;
    if (!job.GetItem(key, value, -1))
        return false;
    // Only the first token counts: for rows such as "midi" or "size" the remaining tokens stay
    // unread; false only when the key is missing.
    out = job.Get1stNumToken(value, seps());
    return true;
}

// A whole item read as one integer; false when GetItem finds no such item, which the optional keys
// below turn into keeping their default.
bool decimal(CIniFileJob &job, const char *key, int &out)
{
    return job.GetItem(key, out, -1);
}

// Fills exactly n bytes from a hex token through CMem::SetByte; every address, limit and default
// byte of a block is decoded here.
void decode(const char *hex, uchar *out, int n)
{
    CMem::SetByte(hex, out, n);
}

// What a group's tables take for each repeat of a value of length bytes:
// its limits (two bytes for each value byte), its two styles and its name.
qint64 groupTableBytes(qint64 repeats, int length)
{
    // Example: with a 2-byte short, a 2-byte value over 16 repeats counts 16 × (4 + 4 +
    // sizeof(QString)) bytes against the budget.
    return repeats * (2 * length + 2 * qint64(sizeof(short)) + qint64(sizeof(QString)));
}

uchar *newBytes(int n, uchar fill = 0)
{
    // A count of zero or less still allocates one byte, so the pointer is never null and FreeBlk's
    // delete[] always has an array to free; fill sets every byte, e.g. 0xFF for an empty range's
    // start.
    uchar *p = new uchar[n > 0 ? n : 1];
    std::memset(p, fill, size_t(n > 0 ? n : 1));
    return p;
}

// The written value as a number: its bytes big-endian, low 32 bits kept.
uint32_t bigEndian(const uchar *bytes, int n)
{
    // Example: bytes 01 02 give 0x0102, that is 258; with five bytes the first is shifted out and
    // only the last four remain.
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | bytes[i];
    return v;
}

} // namespace

CEditorBlk::CEditorBlk() = default;

// Blocks hold raw arrays and the name lists raw pointers, so the destructor runs DeleteList to
// free them.
CEditorBlk::~CEditorBlk()
{
    DeleteList();
}

// Must come before MakeList: the readers take every address length from formats, and sends and
// remote reports go through map. A null formats makes every address length 0, so the load fails at
// its first address; a null map makes sending do nothing.
void CEditorBlk::InitSet(IBlockMapOwner *map, CMidiFormat *formats)
{
    m_map = map;
    m_formats = formats;
}

// 0 means no usable address, and every caller treats it as a refusal, e.g. a type outside the
// format list or one whose length is 256 or more.
int CEditorBlk::AdrLenOf(const CMidiFormat *formats, int type)
{
    if (!formats || type < 0 || type >= formats->GetMidiTypeSize())
        return 0;
    // Lookups keep an address in a 256-byte buffer.
    const int n = formats->GetAdrLen(type);
    return n > 0 && n < 256 ? n : 0;
}

// ---------------------------------------------------------------------------
// Loading

bool CEditorBlk::MakeList(QString path)
{
    // A map rebuilt in place must not keep the blocks (and edited values) of
    // the earlier load: lookups take the first matching block.
    DeleteList();
    m_path = path;
    m_reason.Clear();
    // A file that does not open fails with the job's reason; DeleteList above has already left the
    // map empty.
    CIniFileJob job(path);
    if (!job.Opened())
        return m_reason.Fail(job);
    // Each reader says why it stopped; a reader that stops right after a
    // lookup leaves the job's reason for that lookup.
    const auto step = [&](bool ok) { return ok || m_reason.Fail(job); };
    // common_info comes first: its voice_mode, part_mode and edit_mode flags decide which readers
    // run next and whether readBlocks builds name lists.
    if (!step(readCommonInfo(job)))
        return false;
    if (m_comInfo.voiceMode && !step(readVoiceMode(job)))
        return false;
    if (!step(readVoiceNameInfo(job)))
        return false;
    if (m_comInfo.partMode && !step(readPartMode(job)))
        return false;
    // Each reader selects its own section, and the load stops at the first false; blocks read
    // before a faulty one stay in place until the next DeleteList.
    if (!step(readDisableCmd(job)) || !step(readAssignRules(job)) || !step(readBlocks(job))
        || !step(readSaveInfo(job)) || !step(readSoloMuteInfo(job)))
        return false;
    // Link, set and map indexes, and a part row's assign rule, are checked
    // when they are used: a dangling one makes that lookup answer false.
    if (!m_link.MakeList(path, m_formats))
        return m_reason.Fail(m_link.ErrorString());
    return true;
}

// Adds why at the job's current position and returns Fail's answer, which each reader passes on as
// its own false.
bool CEditorBlk::fault(CIniFileJob &job, const QString &why)
{
    return m_reason.Fail(job.Fault(why));
}

bool CEditorBlk::readCommonInfo(CIniFileJob &job)
{
    // common_info and its edit_mode are required; every other key is optional and, when missing,
    // keeps the default DeleteList set.
    if (!job.GetSection("common_info", nullptr))
        return false;
    int v = 0;
    if (!decimal(job, "edit_mode", v))
        return false;
    m_comInfo.editMode = v != 0;
    QString text;
    if (job.GetItem("init_file", text, -1))
        m_comInfo.initFile = text;
    if (decimal(job, "part_mode", v))
        m_comInfo.partMode = v != 0;
    Buffer value;
    // lib_mode and initial_edit each hold two numbers in one row: for lib_mode the on/off flag,
    // then the library number.
    if (job.GetItem("lib_mode", value, -1)) {
        m_comInfo.libMode = job.Get1stNumToken(value, seps()) != 0;
        m_comInfo.libModeNumber = job.Get2ndNumToken();
    }
    if (job.GetItem("initial_edit", value, -1)) {
        m_comInfo.initialEdit[0] = job.Get1stNumToken(value, seps());
        m_comInfo.initialEdit[1] = job.Get2ndNumToken();
    }
    if (decimal(job, "store_mode", v))
        m_comInfo.storeMode = v != 0;
    if (decimal(job, "voice_mode", v))
        m_comInfo.voiceMode = v != 0;
    return true;
}

bool CEditorBlk::readVoiceMode(CIniFileJob &job)
{
    // Read only when voice_mode is on, so then the section and all four keys are required.
    // midi_format holds a byte count followed by the message in hex; data_pos is not checked here,
    // since GetVoiceModeData refuses one outside the message.
    if (!job.GetSection("voice_mode", nullptr))
        return false;
    Buffer value;
    Token hex;
    int dataPos = 0, on = 0, off = 0;
    if (!job.GetItem("midi_format", value, -1) || !decimal(job, "data_pos", dataPos)
        || !decimal(job, "mode_on", on) || !decimal(job, "mode_off", off))
        return false;
    const int count = job.Get1stNumToken(value, seps());
    if (count < 0 || count > kMaxListSize)
        return fault(job, QStringLiteral("message length %1 out of range").arg(count));
    job.Get2ndStrToken(hex);
    m_voiceMode.message = DefTableRows::hexBytes(hex, count);
    m_voiceMode.dataPos = dataPos;
    m_voiceMode.onByte = uchar(on);
    m_voiceMode.offByte = uchar(off);
    return true;
}

bool CEditorBlk::readVoiceNameInfo(CIniFileJob &job)
{
    // Optional section: without it the terminator and both refused-character lists keep their
    // defaults and the load goes on.
    if (!job.GetSection("voice_name_info", nullptr))
        return true;
    int v = 0;
    if (decimal(job, "terminator", v))
        m_voiceName.terminator = char(v);
    // The characters refused anywhere in a name and those refused at its
    // start: a count key, then one key per character; a missing character
    // key leaves 0.
    const auto readChars = [&](const char *countKey, const char *keyFormat, QByteArray &out) {
        // A missing count key leaves the list as it was; a present one makes a list of exactly n
        // bytes read from keys built by keyFormat, e.g. invalid_head_num 2 reads head0 and head1.
        int n = 0;
        if (!decimal(job, countKey, n))
            return true;
        if (n < 0 || n > kMaxListSize)
            return fault(job, QStringLiteral("count %1 out of range").arg(n));
        out = QByteArray(n, '\0');
        for (int i = 0; i < n; ++i) {
            char key[24];
            std::snprintf(key, sizeof key, keyFormat, i);
            if (decimal(job, key, v))
                out[i] = char(v);
        }
        return true;
    };
    return readChars("invalid_num", "%d", m_voiceName.invalid)
        && readChars("invalid_head_num", "head%d", m_voiceName.invalidHead);
}

bool CEditorBlk::readPartMode(CIniFileJob &job)
{
    // Read only when part_mode is on; part_max and board_max are kept as single bytes, so 300
    // would be stored as 44.
    if (!job.GetSection("part_mode", nullptr))
        return false;
    int partMax = 0, boardMax = 0, autoCh = 0, size = 0;
    if (!decimal(job, "part_max", partMax) || !decimal(job, "board_max", boardMax))
        return false;
    if (decimal(job, "automatic_midi_ch", autoCh))
        m_automaticMidiCh = autoCh != 0;
    if (!decimal(job, "data_pos", m_dataPos) || !decimal(job, "data_status", m_dataStatus)
        || !decimal(job, "waitTime", m_waitTime) || !decimal(job, "size", size))
        return false;
    if (size < 0 || size > kMaxListSize)
        return fault(job, QStringLiteral("size %1 out of range").arg(size));
    m_partMax = uchar(partMax);
    m_boardMax = uchar(boardMax);
    Buffer row;
    Token token;
    // Each row holds a MIDI type, an address of that type's length, a data length, the data in hex
    // and an optional assign rule number; an empty last token gives -1, the rule value the other
    // sends here pass.
    for (int i = 0; i < size; ++i) {
        if (!DefTableRows::rowText(job, i, row))
            return false;
        PARTASSIGN_DATA rec;
        rec.midiType = short(job.Get1stNumToken(row, seps()));
        const int n = AdrLenOf(m_formats, rec.midiType);
        if (n == 0)
            return fault(job, QStringLiteral("MIDI type %1 has no address").arg(rec.midiType));
        rec.address = DefTableRows::hexBytes(job.Get2ndStrToken(token), n);
        rec.dataLength = uchar(job.Get2ndNumToken());
        rec.data = DefTableRows::hexBytes(job.Get2ndStrToken(token), rec.dataLength);
        job.Get2ndStrToken(token);
        rec.assignRule = token[0] ? short(std::atoi(token)) : short(-1);
        m_partAssign.append(rec);
    }
    return true;
}

bool CEditorBlk::readDisableCmd(CIniFileJob &job)
{
    // Optional section; once present, size and every key from "0" to size - 1 are required, and
    // only a negative size is refused.
    if (!job.GetSection("disable_cmd", nullptr))
        return true;
    int size = 0;
    if (!decimal(job, "size", size))
        return false;
    if (size < 0)
        return fault(job, QStringLiteral("negative size %1").arg(size));
    for (int i = 0; i < size; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "%d", i);
        int v = 0;
        if (!decimal(job, key, v))
            return false;
        m_disableCmd.append(v);
    }
    return true;
}

bool CEditorBlk::readAssignRules(CIniFileJob &job)
{
    // Without the section no rules exist; with it, the list names one section per rule, and rule r
    // of the list is entry r of m_assignRules, the index GetAssignRuleData takes.
    if (!job.GetSection("AssignRule", nullptr))
        return true;
    QList<QByteArray> names;
    if (!DefTableRows::readNameList(job, "AssignRule", names, m_reason))
        return false;
    for (const QByteArray &name : std::as_const(names)) {
        ASSIGN_RULE_DATA rule;
        rule.name = QString::fromLatin1(name);
        m_assignRules.append(rule);
    }
    Buffer row;
    for (int r = 0; r < m_assignRules.size(); ++r) {
        ASSIGN_RULE_DATA &rule = m_assignRules[r];
        if (!job.GetSection(names[r].constData(), nullptr))
            continue; // a missing rule section leaves the rule without entries
        int m = 0;
        if (!decimal(job, "size", m))
            return false;
        if (m < 0 || m > kMaxListSize)
            return fault(job, QStringLiteral("size %1 out of range").arg(m));
        // previous carries over: a row that cannot be read repeats the last read row's offset and
        // code, e.g. with size 3 and row 1 missing, entry 1 equals entry 0; leading missing rows
        // get ASSIGN_RULE_INFO's defaults.
        ASSIGN_RULE_INFO previous;
        for (int j = 0; j < m; ++j) {
            if (DefTableRows::rowText(job, j, row)) {
                previous.offset = job.Get1stNumToken(row, seps());
                previous.code = job.Get2ndNumToken();
            }
            rule.entries.append(previous);
        }
    }
    return true;
}

bool CEditorBlk::readBlocks(CIniFileJob &job)
{
    QList<QByteArray> names;
    if (!DefTableRows::readNameList(job, "block_list", names, m_reason))
        return false;
    const int size = int(names.size());
    // Each block is a memory of its own: a section named twice would give two
    // blocks the same addresses, and a short list naming one section over and
    // over would make a small file cost a long load.
    QHash<QByteArray, int> firstRows;
    firstRows.reserve(size);
    for (int i = 0; i < size; ++i) {
        QString why;
        if (DefTableRows::namedBefore(firstRows, job, names[i], i, why))
            return m_reason.Fail(why);
    }
    // Name lists exist only in edit mode, one per listed block, so list i belongs to block i;
    // GetNameList answers null otherwise.
    if (m_comInfo.editMode) {
        for (int i = 0; i < size; ++i)
            m_nameLists.append(new CStrArray);
    }
    // One budget for the whole file: MakeBlk takes each block's memories and group tables from it
    // in list order, so a later block is refused once earlier ones have used it up.
    qint64 bytesLeft = MaxMapMemory;
    for (int i = 0; i < size; ++i) {
        BLK block;
        const bool ok = MakeBlk(job, names[i].constData(), block, m_comInfo.editMode ? m_nameLists[i] : nullptr,
                                m_reason, bytesLeft);
        if (!ok) {
            // A faulty block is never looked into: lookups only see whole ones.
            FreeBlk(block);
            return false;
        }
        m_blocks.append(block);
    }
    return true;
}

bool CEditorBlk::MakeBlk(CIniFileJob &job, const char *section, BLK &block, CStrArray *names, CLoadReason &reason,
                         qint64 &bytesLeft)
{
    // missing keeps the job's own reason, the key it could not find; fault adds a text at the
    // job's position.
    const auto missing = [&]() { return reason.Fail(job); };
    const auto fault = [&](const QString &why) { return reason.Fail(job.Fault(why)); };
    // What the blocks of one file hold together, their memories and their
    // groups' tables, is bounded: a group's tables grow with its range's
    // repeats, not with the block memory, so a small file could make them
    // large. Each is taken from bytesLeft before it is allocated; what
    // names it, in text made only for the fault (at key, or the last key
    // read).
    const auto fits = [&](qint64 bytes, const auto &what, const char *key = nullptr) {
        if (bytes <= bytesLeft)
            return true;
        return reason.Fail(job.Fault(
            QStringLiteral("%1: %2 bytes, more than the %3 left of the %4 that a file's blocks may hold")
                .arg(what())
                .arg(bytes)
                .arg(bytesLeft)
                .arg(MaxMapMemory),
            key));
    };
    const auto spend = [&](qint64 bytes, const auto &what) {
        if (!fits(bytes, what))
            return false;
        bytesLeft -= bytes;
        return true;
    };
    // block starts from a default BLK, so the FreeBlk the caller runs after a failure meets only
    // what this call allocated.
    block = BLK();
    if (!job.GetSection(section, nullptr))
        return missing();
    int memSize = 0;
    if (!decimal(job, "MemSize", memSize))
        return missing();
    if (memSize < 0 || memSize > kMaxBlockMemory)
        return fault(QStringLiteral("memory size %1 outside 0 to %2").arg(memSize).arg(kMaxBlockMemory));
    // Held three times: initial, current and reference values.
    if (!spend(3 * qint64(memSize), [] { return QStringLiteral("the block's memory, held three times"); }))
        return false;
    block.memSize = memSize;
    // A memSize of 0 still gets one-byte arrays from newBytes, so none of the three memories is
    // null.
    block.defData = newBytes(memSize);
    block.curData = newBytes(memSize);
    block.refData = newBytes(memSize);

    int midi = 0;
    if (!firstNumber(job, "midi", midi))
        return missing();
    // Only the low byte of midi counts: 0x105 gives type 5. The address length n of this type
    // sizes every address and range byte array of the block.
    block.midiType = short(midi & 0xFF);
    const int n = AdrLenOf(m_formats, block.midiType);
    if (n == 0)
        return fault(QStringLiteral("MIDI type %1 has no address").arg(block.midiType));
    int sendType = block.midiType;
    // sendType stays the block's own type unless midiformat names another; values are sent with
    // sendType while lookups match midiType.
    decimal(job, "midiformat", sendType);
    block.sendType = short(sendType);

    int rangeCount = 0;
    if (!firstNumber(job, "adrsInfoSize", rangeCount))
        return missing();
    // rangeCount is one byte: an adrsInfoSize of 256 reads as 0 ranges, and every group row is
    // then refused for its range index.
    block.rangeCount = uchar(rangeCount & 0xFF);
    // At least one element is allocated, so ranges is never null even without ranges.
    block.ranges = new BLKADRINFO[block.rangeCount ? block.rangeCount : 1];
    // Every range gets its address bytes before any is read, so that a block
    // left behind by a fault below never holds a range without them. An
    // absent range contains no address: its start lies above its end.
    for (int i = 0; i < block.rangeCount; ++i) {
        BLKADRINFO &r = block.ranges[i];
        r.start = newBytes(n, 0xFF);
        r.end = newBytes(n, 0x00);
        r.low = newBytes(n);
        r.high = newBytes(n);
    }
    Buffer row;
    Token token;
    // Range i reads its row "info<i>": start, end, low and high in hex, then the stride; a missing
    // row keeps the empty range set above, whose low and high are zero, so it repeats once.
    for (int i = 0; i < block.rangeCount; ++i) {
        BLKADRINFO &r = block.ranges[i];
        char key[24];
        std::snprintf(key, sizeof key, "info%d", i);
        if (!job.GetItem(key, row, -1))
            continue;
        decode(job.Get1stStrToken(row, seps(), token), r.start, n);
        decode(job.Get2ndStrToken(token), r.end, n);
        decode(job.Get2ndStrToken(token), r.low, n);
        decode(job.Get2ndStrToken(token), r.high, n);
        // stride is the distance in block memory from one repeat's value to the next; valuePos
        // multiplies the repeat by it.
        r.stride = uchar(job.Get2ndNumToken());
        // A low above its high would give GetRepeatCount a factor of zero or less; refusing it
        // keeps every factor at least 1.
        for (int b = 0; b < n; ++b) {
            if (r.low[b] > r.high[b])
                return fault(QStringLiteral("repeat byte %1 has its low bound above its high bound").arg(b));
        }
    }

    QByteArray name;
    if (!job.GetItem("Name", name, -1))
        return missing();
    // size() + 1 also copies the terminating zero QByteArray keeps after its data, so name is a C
    // string.
    block.name = new char[size_t(name.size()) + 1];
    std::memcpy(block.name, name.constData(), size_t(name.size()) + 1);

    int groupCount = 0;
    int rowCount = 0;
    if (!firstNumber(job, "BlkPrmSize", groupCount) || !firstNumber(job, "size", rowCount))
        return missing();
    // Only the low byte counts: a BlkPrmSize of 260 reads as 4 groups.
    groupCount &= 0xFF;
    // Every group's tables take at least those of one-byte values over the
    // fewest repeats a range of the block has: a block whose groups cannot
    // all fit is refused before any of them is read.
    if (block.rangeCount > 0) {
        // Example: ranges repeating 16 and 4 times give fewest 4, so 100 groups must fit 100 ×
        // groupTableBytes(4, 1) bytes before the first is read.
        qint64 fewest = kMaxRepeats;
        for (int i = 0; i < block.rangeCount; ++i)
            fewest = qMin<qint64>(fewest, GetRepeatCount(block.ranges[i].low, block.ranges[i].high, short(n)));
        const auto what = [&] {
            return QStringLiteral("the tables of %1 groups of at least %2 repeats").arg(groupCount).arg(fewest);
        };
        if (!fits(groupCount * groupTableBytes(fewest, 1), what, "BlkPrmSize"))
            return false;
    }
    block.rowCount = short(rowCount);
    block.params = new BLKPRM[groupCount ? groupCount : 1];
    block.paramCount = groupCount;

    int rowNo = 0;
    int j = 0;
    // Each group takes length rows: the first gives the address, range, offset, length, byte 0's
    // limits and default, both styles, the link and the name; the loop stops early when the
    // block's rows run out.
    for (; j < groupCount && rowNo < block.rowCount; ++j) {
        if (!DefTableRows::rowText(job, rowNo, row))
            return missing();
        BLKPRM &g = block.params[j];
        g.address = newBytes(n);
        decode(job.Get1stStrToken(row, seps(), token), g.address, n);
        const int rangeIndex = job.Get2ndNumToken();
        const int dataOffset = job.Get2ndNumToken();
        const int length = job.Get2ndNumToken();
        if (rangeIndex < 0 || rangeIndex >= block.rangeCount)
            return fault(QStringLiteral("range index %1 past the block's %2 range%3")
                             .arg(rangeIndex)
                             .arg(block.rangeCount)
                             .arg(block.rangeCount == 1 ? QString() : QStringLiteral("s")));
        if (dataOffset < 0 || dataOffset > 0x7FFF)
            return fault(QStringLiteral("data offset %1 outside 0 to 32767").arg(dataOffset));
        if (length < 1 || length > 0xFF)
            return fault(QStringLiteral("length %1 outside 1 to 255").arg(length));
        const BLKADRINFO &range = block.ranges[rangeIndex];
        const int repeats = GetRepeatCount(range.low, range.high, short(n));
        // These two checks bound every later valuePos. Example for the second: offset 10, 4
        // repeats, stride 3 and length 2 end at byte 10 + 3 × 3 + 2 = 21, so memSize must be at
        // least 21.
        if (repeats < 1 || repeats > kMaxRepeats)
            return fault(QStringLiteral("range %1 repeats %2 times, more than %3")
                             .arg(rangeIndex)
                             .arg(repeats)
                             .arg(kMaxRepeats));
        // Every repeat's value must lie inside the block memory.
        if (qint64(dataOffset) + qint64(repeats - 1) * range.stride + length > memSize)
            return fault(QStringLiteral("the value of its last repeat ends at byte %1, past the block's %2 bytes")
                             .arg(qint64(dataOffset) + qint64(repeats - 1) * range.stride + length)
                             .arg(memSize));
        const auto what = [&] {
            return QStringLiteral("the tables of %1 repeats of a %2-byte value").arg(repeats).arg(length);
        };
        if (!spend(groupTableBytes(repeats, length), what))
            return false;
        g.rangeIndex = uchar(rangeIndex);
        g.dataOffset = short(dataOffset);
        g.length = uchar(length);
        // capacity keeps the length read here: SetBlkPrm and links may change length but never
        // past it, since the limits and memory were sized for it.
        g.capacity = uchar(length);
        g.repeatCount = repeats;
        // The limit arrays hold repeat r's byte k at k + r × length: with length 2, repeat 3's
        // byte 1 sits at index 7.
        g.minimum = newBytes(repeats * length);
        g.maximum = newBytes(repeats * length);
        g.assignStyle = new short[size_t(repeats)];
        g.dispStyle = new short[size_t(repeats)];
        g.names = new CStrArray;

        uchar minByte = 0, maxByte = 0;
        decode(job.Get2ndStrToken(token), &minByte, 1);
        decode(job.Get2ndStrToken(token), &maxByte, 1);
        job.Get2ndStrToken(token);
        // The row's default byte goes into all three memories at every repeat, so initial, current
        // and reference values start equal.
        for (uchar *copy : {block.defData, block.curData, block.refData})
            SetGmemRepeat(token, copy + dataOffset, 1, range.stride, repeats);
        const short assignStyle = short(job.Get2ndNumToken());
        const short dispStyle = short(job.Get2ndNumToken());
        g.linkIndex = short(job.Get2ndNumToken());
        QString groupName;
        job.Get2ndStrToken(groupName);
        // Every repeat gets byte 0's limits, both styles and the name; the rows after add only
        // limits and defaults for bytes 1 on.
        for (int r = 0; r < repeats; ++r) {
            g.minimum[r * length] = minByte;
            g.maximum[r * length] = maxByte;
            g.assignStyle[r] = assignStyle;
            g.dispStyle[r] = dispStyle;
            g.names->SetAt(r, groupName);
        }
        ++rowNo;
        // In edit mode the block's name list gets one entry per group, in row order.
        if (names)
            names->SetAt(names->count(), groupName);

        for (int k = 1; k < length; ++k, ++rowNo) {
            if (!DefTableRows::rowText(job, rowNo, row))
                return missing();
            // A later row starts with the same four leading fields as the first; they are skipped,
            // leaving byte k's limits and default.
            job.Get1stStrToken(row, seps(), token);
            for (int skip = 0; skip < 3; ++skip)
                job.Get2ndStrToken(token);
            decode(job.Get2ndStrToken(token), &minByte, 1);
            decode(job.Get2ndStrToken(token), &maxByte, 1);
            job.Get2ndStrToken(token);
            for (uchar *copy : {block.defData, block.curData, block.refData})
                SetGmemRepeat(token, copy + dataOffset + k, 1, range.stride, repeats);
            for (int r = 0; r < repeats; ++r) {
                g.minimum[k + r * length] = minByte;
                g.maximum[k + r * length] = maxByte;
            }
        }
        // A malformed token in any of the group's rows fails the block with the job's text.
        if (job.HasError())
            return reason.Fail(job.ErrorString());
    }
    // Fewer groups than the block declares: its rows ran out.
    if (j != groupCount)
        return reason.Fail(job.Fault(QStringLiteral("%1 rows hold %2 of the block's %3 groups")
                                         .arg(block.rowCount)
                                         .arg(j)
                                         .arg(groupCount),
                                     "size"));
    return true;
}

bool CEditorBlk::readSaveInfo(CIniFileJob &job)
{
    // Optional section; once present, custom_mode and save_mode are both required.
    if (!job.GetSection("save_info", nullptr))
        return true;
    int custom = 0, save = 0;
    if (!decimal(job, "custom_mode", custom) || !decimal(job, "save_mode", save))
        return false;
    m_comInfo.customMode = custom != 0;
    m_comInfo.saveMode = save;
    return true;
}

bool CEditorBlk::readSoloMuteInfo(CIniFileJob &job)
{
    // Optional section; once present, its four keys are required and midi_format must name a type
    // with an address.
    if (!job.GetSection("solo_mute_info", nullptr))
        return true;
    int solo = 0, mute = 0, type = 0, size = 0;
    if (!decimal(job, "solo_mode", solo) || !decimal(job, "mute_mode", mute) || !decimal(job, "midi_format", type)
        || !decimal(job, "size", size))
        return false;
    const int n = AdrLenOf(m_formats, type);
    if (n == 0)
        return m_reason.Fail(job.Fault(QStringLiteral("MIDI type %1 has no address").arg(type), "midi_format"));
    if (size < 0 || size > kMaxListSize)
        return fault(job, QStringLiteral("size %1 out of range").arg(size));
    m_soloMute.soloMode = solo != 0;
    m_soloMute.muteMode = mute != 0;
    m_soloMute.volumeType = short(type);
    Buffer row;
    Token token;
    for (int i = 0; i < size; ++i) {
        // Every row index gets a solo and a mute flag, both off; only a row that can be read adds
        // a volume address.
        m_soloMute.soloStatus.append(false);
        m_soloMute.muteStatus.append(false);
        if (DefTableRows::rowText(job, i, row))
            m_soloMute.volumeAddresses.append(DefTableRows::hexBytes(job.Get1stStrToken(row, seps(), token), n));
    }
    return true;
}

void CEditorBlk::FreeBlk(BLK &block)
{
    // Inner arrays go first, while ranges and params still hold them, the outer arrays after; the
    // final reset replaces every pointer with a default BLK's.
    if (block.ranges) {
        for (int i = 0; i < block.rangeCount; ++i) {
            delete[] block.ranges[i].start;
            delete[] block.ranges[i].end;
            delete[] block.ranges[i].low;
            delete[] block.ranges[i].high;
        }
    }
    delete[] block.ranges;
    if (block.params) {
        for (int j = 0; j < block.paramCount; ++j) {
            BLKPRM &g = block.params[j];
            delete[] g.address;
            delete[] g.minimum;
            delete[] g.maximum;
            delete g.names;
            delete[] g.assignStyle;
            delete[] g.dispStyle;
        }
    }
    delete[] block.params;
    delete[] block.name;
    delete[] block.defData;
    delete[] block.curData;
    delete[] block.refData;
    delete[] block.paramDirty;
    delete block.blkDirty;
    block = BLK();
}

void CEditorBlk::DeleteList()
{
    // Resets every definition to a new object's state except formats, map, path, the link table
    // and the load reason, so MakeList can run again.
    for (BLK &b : m_blocks)
        FreeBlk(b);
    m_blocks.clear();
    qDeleteAll(m_nameLists);
    m_nameLists.clear();
    m_assignRules.clear();
    m_partAssign.clear();
    m_comInfo = BLKCOMINFO();
    m_voiceMode = VOICEMODE_INFO();
    m_voiceName = VOICE_NAME_INFO();
    m_soloMute = SOLO_MUTE_INFO();
    m_disableCmd.clear();
    m_partMax = 0;
    m_boardMax = 0;
    m_automaticMidiCh = false;
    m_dataPos = 0;
    m_dataStatus = 0;
    m_waitTime = 0;
}

// ---------------------------------------------------------------------------
// Definition queries

uchar *CEditorBlk::GetVoiceModeData(bool on, int &length)
{
    // Writes the on or off byte into the stored message at data_pos and answers the message
    // itself, which keeps that byte until the next call; length is set even when the position is
    // refused and null comes back.
    if (!m_comInfo.voiceMode)
        return nullptr;
    length = int(m_voiceMode.message.size());
    if (m_voiceMode.dataPos < 0 || m_voiceMode.dataPos >= length)
        return nullptr;
    m_voiceMode.message[m_voiceMode.dataPos] = char(on ? m_voiceMode.onByte : m_voiceMode.offByte);
    return reinterpret_cast<uchar *>(m_voiceMode.message.data());
}

bool CEditorBlk::IsInvalidChar(char *c, bool first) const
{
    // Only c[0] is tested, against the start-of-name list when first is true.
    const QByteArray &list = first ? m_voiceName.invalidHead : m_voiceName.invalid;
    return c && list.contains(c[0]);
}

bool CEditorBlk::IsDisableCmd(uint n) const
{
    // Compared as unsigned: a stored -1 matches n 0xFFFFFFFF.
    for (int v : m_disableCmd) {
        if (uint(v) == n)
            return true;
    }
    return false;
}

ASSIGN_RULE_DATA *CEditorBlk::GetAssignRuleData(int rule)
{
    // The pointer leads into m_assignRules, so it belongs to the rules of the current load, until
    // DeleteList or MakeList rebuilds them.
    if (rule < 0 || rule >= m_assignRules.size())
        return nullptr;
    return &m_assignRules[rule];
}

CStrArray *CEditorBlk::GetNameList(int block) const
{
    // Also null outside edit mode, where no lists were made.
    if (block < 0 || block >= m_nameLists.size())
        return nullptr;
    return m_nameLists[block];
}

// Decodes n bytes at dst, then copies them to each later repeat: with stride 3 and count 4 they
// land at dst, dst + 3, dst + 6 and dst + 9.
void CEditorBlk::SetGmemRepeat(char *hex, uchar *dst, int n, int stride, int count)
{
    CMem::SetByte(hex, dst, n);
    for (int i = 1; i < count; ++i)
        std::memcpy(dst + stride * i, dst, size_t(n));
}

// The product of the spans of all address bytes: low 00 00 00 and high 00 01 0F give 1 × 2 × 16 =
// 32 repeats.
int CEditorBlk::GetRepeatCount(uchar *low, uchar *high, short length)
{
    // A count past the int range (a long address repeating over many bytes)
    // stays at INT_MAX, which every caller refuses as too many repeats.
    qint64 count = 1;
    for (int b = 0; b < length; ++b) {
        count *= high[b] - low[b] + 1;
        if (count > INT_MAX)
            return INT_MAX;
    }
    return int(count);
}

int CEditorBlk::GetRepeatCount(uchar *address, short length, BLKADRINFO range)
{
    return GetRepeatCount(address, length, range.start, range.high, range.low);
}

// Sums, over each address byte but the last, its distance from the range start times the span of
// the byte after it.
int CEditorBlk::GetRepeatCount(uchar *address, short length, uchar *start, uchar *high, uchar *low)
{
    int index = 0;
    for (int b = 0; b + 1 < length; ++b)
        index += (address[b] - start[b]) * (high[b + 1] - low[b + 1] + 1);
    return index;
}

// Copies the address to out, then, in the first range holding it, replaces each byte that repeats
// with the range's start byte. Example: start 10 00 05, end 13 00 7F, low 00 00 00 and high 03 00
// 00 turn 12 00 20 into 10 00 20.
bool CEditorBlk::GetBassAdrs(uchar *address, const BLK &block, uchar *out)
{
    const int n = AdrLenOf(m_formats, block.midiType);
    std::memcpy(out, address, size_t(n));
    for (int i = 0; i < block.rangeCount; ++i) {
        const BLKADRINFO &r = block.ranges[i];
        bool inside = true;
        for (int b = 0; b < n && inside; ++b)
            inside = r.start[b] <= address[b] && address[b] <= r.end[b];
        if (!inside)
            continue;
        for (int b = 0; b < n; ++b) {
            if (r.low[b] != r.high[b])
                out[b] = r.start[b];
        }
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Lookup

namespace {

// Whether one of the block's ranges holds the address (the range
// GetBassAdrs takes its base from).
bool holds(const BLK &block, const uchar *address, int n)
{
    // The same containment test GetBassAdrs makes, run first so a block is skipped before any
    // address is copied.
    for (int i = 0; i < block.rangeCount; ++i) {
        const BLKADRINFO &r = block.ranges[i];
        int b = 0;
        while (b < n && r.start[b] <= address[b] && address[b] <= r.end[b])
            ++b;
        if (b == n)
            return true;
    }
    return false;
}

} // namespace

bool CEditorBlk::findBlock(short type, uchar *address, uchar *base, BLK &out, int &number, bool boards)
{
    // number stays 0 when no block holds the address.
    number = 0;
    // Every read and write of a value passes here: the address length is
    // looked up once and the blocks are tried without copying them.
    const int n = AdrLenOf(m_formats, type);
    if (!address || n == 0)
        return false;
    // Blocks are tried in load order and the first of the type that holds the address wins; with
    // boards, the plug-in board table may then check the found block.
    for (int i = 0; i < m_blocks.size(); ++i) {
        const BLK &b = m_blocks[i];
        if (b.midiType != type || !holds(b, address, n) || !GetBassAdrs(address, b, base))
            continue;
        out = b;
        number = i;
        if (boards && m_boards)
            m_boards->CheckPlugInBoardBlk(out);
        return true;
    }
    return false;
}

// Rechecks at each use what MakeBlk checked once, since SetBlkPrm and links can change a group.
// Example: offset 10, stride 3, repeat 2 and length 2 give pos 16 and need a memSize of at least
// 18.
bool CEditorBlk::valuePos(const BLK &block, const BLKPRM &group, int repeat, int &pos)
{
    if (group.rangeIndex >= block.rangeCount || repeat < 0 || repeat >= group.repeatCount || group.length < 1
        || group.length > group.capacity)
        return false;
    const qint64 p = qint64(group.dataOffset) + qint64(repeat) * block.ranges[group.rangeIndex].stride;
    if (p < 0 || p + group.length > block.memSize)
        return false;
    pos = int(p);
    return true;
}

bool CEditorBlk::locate(short type, uchar *address, Location &loc, int repeat)
{
    // Addresses are at most 255 bytes, as AdrLenOf answers 0 for longer ones.
    uchar base[256];
    int number = 0;
    if (!findBlock(type, address, base, loc.block, number, true))
        return false;
    loc.adrLen = AdrLenOf(m_formats, type);
    const int last = loc.adrLen - 1;
    for (int j = 0; j < loc.block.paramCount; ++j) {
        BLKPRM &g = loc.block.params[j];
        // The parameters of a block share their leading address bytes: the
        // last byte tells them apart before the whole address is compared.
        if (!g.address || g.address[last] != base[last] || std::memcmp(g.address, base, size_t(loc.adrLen)) != 0)
            continue;
        if (g.rangeIndex >= loc.block.rangeCount)
            return false;
        loc.group = &g;
        loc.index = j;
        // A repeat of -1 is taken from the address itself, any other from the caller.
        loc.repeat = repeat >= 0 ? repeat
                                 : GetRepeatCount(address, short(loc.adrLen), loc.block.ranges[g.rangeIndex]);
        return valuePos(loc.block, g, loc.repeat, loc.pos);
    }
    return false;
}

// Like the other lookups but without the plug-in board check; the base address is computed and
// dropped.
bool CEditorBlk::GetBlk(short type, uchar *address, BLK &out)
{
    uchar base[256];
    int number = 0;
    return findBlock(type, address, base, out, number, false);
}

// Also gives the block's position in load order; the board check runs.
bool CEditorBlk::GetBlk(short type, uchar *address, BLK &out, int &number)
{
    uchar base[256];
    return findBlock(type, address, base, out, number, true);
}

bool CEditorBlk::GetBlk(short type, uchar *address, uchar *base, BLK &out)
{
    int number = 0;
    return findBlock(type, address, base, out, number, true);
}

bool CEditorBlk::GetBlkByNumber(int number, BLK &out) const
{
    // number is a position in load order, as GetBlk and GetBlkNumber give it.
    if (number < 0 || number >= m_blocks.size())
        return false;
    out = m_blocks[number];
    return true;
}

// A block given by value is found again by memory size, type, row count and name; a null name
// compares as empty, and the first such block wins.
bool CEditorBlk::GetBlk(BLK key, BLK &out)
{
    for (const BLK &b : m_blocks) {
        if (b.memSize == key.memSize && b.midiType == key.midiType && b.rowCount == key.rowCount
            && std::strcmp(b.name ? b.name : "", key.name ? key.name : "") == 0) {
            out = b;
            return true;
        }
    }
    return false;
}

// Answers 0 both for the first block and when no block holds the address.
int CEditorBlk::GetBlkNumber(short type, uchar *address)
{
    uchar base[256];
    BLK block;
    int number = 0;
    findBlock(type, address, base, block, number, false);
    return number;
}

// Copies out the block and group record locate found; false when the address names no parameter.
bool CEditorBlk::GetBlkPrm(short type, uchar *address, BLK &block, BLKPRM &group)
{
    Location loc;
    if (!locate(type, address, loc))
        return false;
    block = loc.block;
    group = *loc.group;
    return true;
}

bool CEditorBlk::GetBlkPrm(short type, uchar *address, BLKPRM &group)
{
    BLK block;
    return GetBlkPrm(type, address, block, group);
}

// index is the group's position among the block's params, the base GetAddress steps from.
bool CEditorBlk::GetBlkPrmAndOffset(short type, uchar *address, BLK &block, BLKPRM &group, int &index)
{
    Location loc;
    if (!locate(type, address, loc))
        return false;
    block = loc.block;
    group = *loc.group;
    index = loc.index;
    return true;
}

bool CEditorBlk::IsParam(short type, uchar *address)
{
    Location loc;
    return locate(type, address, loc);
}

// The group's value length in bytes; 0 when the address names no parameter.
int CEditorBlk::GetParamSize(short type, uchar *address)
{
    Location loc;
    return locate(type, address, loc) ? loc.group->length : 0;
}

// Fills info from the repeat the address names; minimum and maximum point into the group's limit
// arrays.
bool CEditorBlk::GetPrmInfo(short type, uchar *address, PRMINFO &info)
{
    Location loc;
    if (!locate(type, address, loc))
        return false;
    const BLKPRM &g = *loc.group;
    const int r = loc.repeat;
    info.length = g.length;
    info.linkIndex = g.linkIndex;
    info.assignStyle = g.assignStyle[r];
    info.dispStyle = g.dispStyle[r];
    if (g.names && r < g.names->count()) {
        info.name = g.names->at(r);
        info.minimum = g.minimum + r * g.length;
        info.maximum = g.maximum + r * g.length;
    } else {
        // A repeat without a name entry still gets limits that exist: the
        // group's first repeat's, never whatever the caller left there.
        info.name.clear();
        info.minimum = g.minimum;
        info.maximum = g.maximum;
    }
    return true;
}

int CEditorBlk::GetPrmChngSize(short type, uchar *address)
{
    Location loc;
    // A change message's size needs the map: without one the answer is 0, as for an unknown
    // address.
    if (!locate(type, address, loc) || !m_map)
        return 0;
    CMidiCtrl ctrl(m_map, 0);
    return ctrl.GetPrmChngSize(type, loc.group->length);
}

// The address of the group step places away in the same block, e.g. step 1 for the next; out is a
// new[] array of the address length that the caller must delete[].
bool CEditorBlk::GetAddress(short type, uchar *address, int step, uchar *&out)
{
    Location loc;
    if (!locate(type, address, loc))
        return false;
    const qint64 j = qint64(loc.index) + step;
    if (j < 0 || j >= loc.block.paramCount || !loc.block.params[j].address)
        return false;
    out = new uchar[size_t(loc.adrLen)];
    std::memcpy(out, loc.block.params[j].address, size_t(loc.adrLen));
    return true;
}

// n counts over the block: its group is n modulo the group count, and the quotient q steps the
// first of the first three address bytes whose high bound in range 0 is not zero. Example: 8
// groups and n 19 give group 3 with that byte set to low + 2, refused if that passes high.
bool CEditorBlk::GetParamAddress(unsigned block, int n, uchar *out)
{
    if (block >= unsigned(m_blocks.size()))
        return false;
    const BLK &b = m_blocks[int(block)];
    const int m = b.paramCount;
    if (n < 0 || n >= b.memSize || m == 0)
        return false;
    const int q = n / m;
    const int g = n % m;
    const int len = AdrLenOf(m_formats, b.midiType);
    if (!b.params[g].address)
        return false;
    std::memcpy(out, b.params[g].address, size_t(len));
    if (q == 0)
        return true;
    if (b.rangeCount == 0)
        return false;
    const BLKADRINFO &r = b.ranges[0];
    for (int i = 0; i < 3 && i < len; ++i) {
        if (r.high[i] == 0)
            continue;
        // The stepped byte must stay within the repeats of the range.
        if (r.low[i] + q > r.high[i])
            return false;
        out[i] = uchar(r.low[i] + q);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Reading

// repeat -1: the repeat the address itself names.
bool CEditorBlk::valueIn(uchar *BLK::*memory, short type, uchar *address, int repeat, uchar *&value,
                         uchar &length)
{
    Location loc;
    if (!locate(type, address, loc, repeat))
        return false;
    // memory selects the initial, current or reference array; value points at the group's first
    // byte there.
    value = loc.block.*memory + loc.pos;
    length = loc.group->length;
    return true;
}

// memmove lets out overlap the stored value; out must hold the group's length, at most 255 bytes;
// the answer is 0 for no parameter.
int CEditorBlk::copyValue(uchar *BLK::*memory, short type, uchar *address, int repeat, uchar *out)
{
    uchar *value = nullptr;
    uchar length = 0;
    if (!valueIn(memory, type, address, repeat, value, length))
        return 0;
    std::memmove(out, value, length);
    return length;
}

int CEditorBlk::GetData(short type, uchar *address, uchar *out)
{
    return copyValue(&BLK::curData, type, address, -1, out);
}

// Reads the group's length of bytes starting shift bytes from the value, kept inside block memory:
// pos 16 and shift -4 read from byte 12.
bool CEditorBlk::GetData(short type, uchar *address, uchar *out, int shift)
{
    Location loc;
    if (!locate(type, address, loc))
        return false;
    const qint64 start = qint64(loc.pos) + shift;
    if (start < 0 || start + loc.group->length > loc.block.memSize)
        return false;
    std::memmove(out, loc.block.curData + start, loc.group->length);
    return true;
}

// A negative repeat is refused here, since -1 would mean the repeat the address names.
int CEditorBlk::GetData(short type, int repeat, uchar *address, uchar *out)
{
    return repeat < 0 ? 0 : copyValue(&BLK::curData, type, address, repeat, out);
}

bool CEditorBlk::GetData(short type, uchar *address, uchar *&value, uchar &length)
{
    return valueIn(&BLK::curData, type, address, -1, value, length);
}

bool CEditorBlk::GetData(short type, uchar *address, int repeat, uchar *&value, uchar &length)
{
    return repeat >= 0 && valueIn(&BLK::curData, type, address, repeat, value, length);
}

bool CEditorBlk::GetDef(short type, uchar *address, uchar *&value, uchar &length)
{
    return valueIn(&BLK::defData, type, address, -1, value, length);
}

// The reference copy, read like the current value.
int CEditorBlk::GetDataRef(short type, uchar *address, uchar *out)
{
    return copyValue(&BLK::refData, type, address, -1, out);
}

// ---------------------------------------------------------------------------
// Writing

void CEditorBlk::sendParam(short type, uchar *address, uchar *data, short length, short assignRule)
{
    // Without a map nothing is sent; each send builds its own CMidiCtrl.
    if (!m_map)
        return;
    CMidiCtrl ctrl(m_map, 0);
    ctrl.ParamChange(type, address, data, length, assignRule);
}

bool CEditorBlk::SetData(short type, uchar *address, uchar *data, bool &linked, LINKFLAG link, MIDIFLAG midi,
                         bool fromRemote, uchar dirty)
{
    // Stores the value, then, unless midi is MIDI_OFF, sends it when solo and mute allow and
    // reports it to the remote surface unless it came from there; with a link on, the link's
    // targets follow and each gets dirty.
    linked = false;
    Location loc;
    if (!locate(type, address, loc))
        return false;
    const uchar length = loc.group->length;
    // The caller may hand in the stored bytes themselves.
    std::memmove(loc.block.curData + loc.pos, data, length);
    const uchar *stored = loc.block.curData + loc.pos;

    if (midi != MIDI_OFF) {
        if (CheckSoloMuteStatus(type, address, loc.adrLen))
            sendParam(loc.block.sendType, address, const_cast<uchar *>(stored), length, -1);
        PRMINFO info;
        if (m_map && m_map->IsRemoteCtrlMode() && !fromRemote && GetPrmInfo(type, address, info)) {
            RCPARAM_INFO rc;
            rc.midiFormat = type;
            rc.address = address;
            rc.kind = 1;
            // The remote surface gets the stored bytes as one big-endian number, e.g. 01 02 as
            // 258.
            rc.value = int32_t(bigEndian(stored, length));
            m_map->ChangeParam(&rc);
        }
    }
    if (link != LINK_OFF) {
        // The link reads a copy, so a target that rewrites block memory cannot change the value it
        // started from.
        QByteArray value(reinterpret_cast<const char *>(stored), length);
        if (Setlink(loc.block.midiType, address, reinterpret_cast<uchar *>(value.data()), length,
                    loc.group->linkIndex, dirty))
            linked = true;
    }
    return true;
}

bool CEditorBlk::SetBlkData(short type, uchar *address, uchar *bytes)
{
    uchar base[256];
    BLK block;
    int number = 0;
    if (!findBlock(type, address, base, block, number, true))
        return false;
    // The caller must supply memSize bytes; the whole current memory of the block holding the
    // address is replaced, and nothing is sent.
    std::memmove(block.curData, bytes, size_t(block.memSize));
    return true;
}

// The record must keep its range index and data offset and stay within capacity; capacity and
// repeat count stay the stored ones, so later valuePos checks still match what was allocated.
bool CEditorBlk::SetBlkPrm(short type, uchar *address, BLKPRM group)
{
    Location loc;
    if (!locate(type, address, loc))
        return false;
    BLKPRM &stored = *loc.group;
    // The record must keep to the storage checked when the group was read.
    if (group.rangeIndex != stored.rangeIndex || group.dataOffset != stored.dataOffset || group.length < 1
        || group.length > stored.capacity)
        return false;
    const uchar capacity = stored.capacity;
    const int repeats = stored.repeatCount;
    stored = group;
    stored.capacity = capacity;
    stored.repeatCount = repeats;
    return true;
}

bool CEditorBlk::SetParamDirtyFlag(short type, uchar *address, uchar)
{
    // The dirty value is not kept: the answer only says whether the address is a parameter.
    return IsParam(type, address);
}

// Each target byte is (address byte & mask) | set, over the shorter of set and mask; address bytes
// past the type's length count as 0. Example: address 10 02 30, mask FF 00 FF and set 00 05 00
// give 10 05 30.
bool CEditorBlk::targetOf(short type, uchar *address, const INITADRS_DATA &rule, QByteArray &target) const
{
    const int n = AdrLenOf(m_formats, type);
    const int len = int(qMin(rule.set.size(), rule.mask.size()));
    if (len <= 0)
        return false;
    target = QByteArray(len, '\0');
    for (int b = 0; b < len; ++b) {
        const uchar a = b < n ? address[b] : 0;
        target[b] = char((a & uchar(rule.mask[b])) | uchar(rule.set[b]));
    }
    return true;
}

// false only when the parameter has no link: a link that finds nothing to
// change for this value is no failure.
bool CEditorBlk::forEachLinkTarget(short type, uchar *address, uchar *data, uchar length, short link,
                                   const LinkVisit &visit)
{
    // Rules and values are paired by position, up to the shorter list; a rule giving no target is
    // skipped.
    if (link == -1)
        return false;
    INITADRS targets;
    INITDATA values;
    if (!m_link.GetLink(this, type, address, data, length, link, targets, values))
        return true;
    for (int i = 0; i < targets.rules.size() && i < values.items.size(); ++i) {
        const INITADRS_DATA &rule = targets.rules[i];
        QByteArray target;
        if (!targetOf(type, address, rule, target))
            continue;
        visit(rule, values.items[i], values.send, reinterpret_cast<uchar *>(target.data()));
    }
    return true;
}

bool CEditorBlk::Setlink(short type, uchar *address, uchar *data, uchar length, short link, uchar dirty)
{
    // Each target takes its new definition and value, sent when the values ask for it, and then
    // the dirty flag.
    return forEachLinkTarget(type, address, data, length, link,
                             [&](const INITADRS_DATA &rule, const INITDATAITEM &item, bool send, uchar *t) {
                                 SetInitData(rule.midiType, t, item, send);
                                 SetParamDirtyFlag(rule.midiType, t, dirty);
                             });
}

// Replaces a repeat's length, limits, styles and name with the item's; e.g. an item length 4 on a
// group of capacity 2 gives 2, and the limit bytes copied are the fewest of that length and the
// item's limits.
void CEditorBlk::applyItemDefinition(Location &loc, const INITDATAITEM &item)
{
    BLKPRM &g = *loc.group;
    // A link may give the target another length, but never more than the
    // group's limit arrays and block memory were checked for.
    g.length = qMin<uchar>(item.length, g.capacity);
    const int r = loc.repeat;
    const int n = qMin<int>(g.length, int(qMin(item.minimum.size(), item.maximum.size())));
    std::memcpy(g.minimum + r * g.length, item.minimum.constData(), size_t(n));
    std::memcpy(g.maximum + r * g.length, item.maximum.constData(), size_t(n));
    g.assignStyle[r] = item.assignStyle;
    g.dispStyle[r] = item.dispStyle;
    if (g.names)
        g.names->SetAt(r, QString::fromLatin1(item.name));
}

bool CEditorBlk::SetInitData(short type, uchar *address, INITDATAITEM item, bool send)
{
    Location loc;
    // An item of length 0 changes nothing.
    if (!locate(type, address, loc) || item.length == 0)
        return false;
    applyItemDefinition(loc, item);
    BLKPRM &g = *loc.group;
    if (!valuePos(loc.block, g, loc.repeat, loc.pos))
        return false;
    uchar *value = loc.block.curData + loc.pos;
    const int len = g.length;

    // Data that is empty or starts with FF keeps the current value: a one-byte value is only
    // pulled into the repeat's limits, e.g. 130 with limits 0 to 127 becomes 127.
    if (item.data.isEmpty() || uchar(item.data[0]) == 0xFF) {
        if (len == 1) {
            const uchar lo = g.minimum[loc.repeat];
            const uchar hi = g.maximum[loc.repeat];
            uchar v = value[0];
            if (v < lo)
                v = lo;
            if (v > hi)
                v = hi;
            if (v != value[0])
                value[0] = v;
        }
        // The instrument needs these parameters resent even when their value
        // stays.
        if (send && loc.adrLen >= 3 && address[0] == 0x47 && address[2] == 0x06)
            sendParam(loc.block.sendType, address, value, short(len), -1);
        return true;
    }
    // Otherwise the item's data, up to the value length, becomes both the current and the initial
    // value.
    const int n = qMin<int>(len, int(item.data.size()));
    std::memcpy(value, item.data.constData(), size_t(n));
    std::memcpy(loc.block.defData + loc.pos, item.data.constData(), size_t(n));
    if (send)
        sendParam(loc.block.sendType, address, value, short(len), -1);
    return true;
}

// Like Setlink but only the definitions change; the initial value is written only when the map has
// a voice map, and the current value is neither written nor sent.
bool CEditorBlk::ResetLink(short type, uchar *address, uchar *data, uchar length, short link)
{
    return forEachLinkTarget(
        type, address, data, length, link, [&](const INITADRS_DATA &rule, const INITDATAITEM &item, bool, uchar *t) {
            Location loc;
            if (item.length == 0 || !locate(rule.midiType, t, loc))
                return;
            applyItemDefinition(loc, item);
            if (m_map && m_map->HasVoiceMap() && !item.data.isEmpty() && uchar(item.data[0]) != 0xFF
                && valuePos(loc.block, *loc.group, loc.repeat, loc.pos)) {
                const int n = qMin<int>(loc.group->length, int(item.data.size()));
                std::memcpy(loc.block.defData + loc.pos, item.data.constData(), size_t(n));
            }
        });
}

// Runs ResetLink for every linked group at the addresses of its repeats, each with its current
// value.
void CEditorBlk::ResetLink()
{
    for (int bi = 0; bi < m_blocks.size(); ++bi) {
        const BLK &b = m_blocks[bi];
        const int n = AdrLenOf(m_formats, b.midiType);
        for (int j = 0; j < b.paramCount; ++j) {
            const BLKPRM &g = b.params[j];
            if (g.linkIndex == -1 || !g.address || g.rangeIndex >= b.rangeCount)
                continue;
            const BLKADRINFO &r = b.ranges[g.rangeIndex];
            const short link = g.linkIndex;
            QByteArray work(reinterpret_cast<const char *>(g.address), n);
            uchar *a = reinterpret_cast<uchar *>(work.data());
            auto resetAt = [&]() {
                uchar value[256];
                const int len = GetData(b.midiType, a, value);
                if (len > 0)
                    ResetLink(b.midiType, a, value, uchar(len), link);
            };
            bool repeating = false;
            // Steps each repeating byte, from the last to the first, through low to high and
            // leaves it at high; a group without such a byte is reset once at its own address.
            for (int k = n - 1; k >= 0; --k) {
                if (r.low[k] == r.high[k])
                    continue;
                repeating = true;
                for (int v = r.low[k]; v <= r.high[k]; ++v) {
                    a[k] = uchar(v);
                    resetAt();
                }
            }
            if (!repeating)
                resetAt();
        }
    }
}

void CEditorBlk::FormPrmChngBuffer(short type, uchar *address, uchar *data, short length, uchar *out) const
{
    // out is left untouched without a map.
    if (!m_map)
        return;
    CMidiCtrl ctrl(m_map, 0);
    ctrl.FormPrmChngBuffer(type, out, address, data, length);
}

void CEditorBlk::SendPartAssignPrmChng()
{
    // Only in part mode; each part row is sent in file order with its own assign rule.
    if (!m_comInfo.partMode)
        return;
    for (PARTASSIGN_DATA &p : m_partAssign)
        sendParam(p.midiType, reinterpret_cast<uchar *>(p.address.data()), reinterpret_cast<uchar *>(p.data.data()),
                  p.dataLength, p.assignRule);
}

// ---------------------------------------------------------------------------
// Solo and mute

uchar *CEditorBlk::GetVolumeAddress(int i, int &type)
{
    // Answers the stored address itself and puts the solo/mute type into type; type is untouched
    // when i is out of range.
    if (i < 0 || i >= m_soloMute.volumeAddresses.size())
        return nullptr;
    type = m_soloMute.volumeType;
    return reinterpret_cast<uchar *>(m_soloMute.volumeAddresses[i].data());
}

// The type argument is not used. Answers the first volume address whose leading length bytes equal
// address; a length of 0 matches the first.
int CEditorBlk::CheckVolumeAddress(int, uchar *address, int length) const
{
    if (!address || length < 0)
        return -1;
    for (int i = 0; i < m_soloMute.volumeAddresses.size(); ++i) {
        const QByteArray &v = m_soloMute.volumeAddresses[i];
        if (length <= v.size() && std::memcmp(v.constData(), address, size_t(length)) == 0)
            return i;
    }
    return -1;
}

bool CEditorBlk::SetSoloStatus(int i, bool on)
{
    // Refused while the mode is off, so the flags only change when the file enabled that mode.
    if (!m_soloMute.soloMode || i < 0 || i >= m_soloMute.soloStatus.size())
        return false;
    m_soloMute.soloStatus[i] = on;
    return true;
}

bool CEditorBlk::SetMuteStatus(int i, bool on)
{
    if (!m_soloMute.muteMode || i < 0 || i >= m_soloMute.muteStatus.size())
        return false;
    m_soloMute.muteStatus[i] = on;
    return true;
}

bool CEditorBlk::IsSoloStatus(int i) const
{
    return m_soloMute.soloMode && i >= 0 && i < m_soloMute.soloStatus.size() && m_soloMute.soloStatus[i];
}

bool CEditorBlk::IsMuteStatus(int i) const
{
    return m_soloMute.muteMode && i >= 0 && i < m_soloMute.muteStatus.size() && m_soloMute.muteStatus[i];
}

bool CEditorBlk::IsSoloMode() const
{
    // Solo mode counts as on only while at least one solo flag is set; mute mode likewise.
    return m_soloMute.soloMode && m_soloMute.soloStatus.contains(true);
}

bool CEditorBlk::IsMuteMode() const
{
    return m_soloMute.muteMode && m_soloMute.muteStatus.contains(true);
}

// Decides whether a write is sent: yes for an address that is no volume, for a soloed entry, and
// for an entry neither muted nor outside an active solo. Example: with entry 1 soloed, entry 1's
// volume is sent and entry 2's is withheld.
bool CEditorBlk::CheckSoloMuteStatus(int type, uchar *address, int length) const
{
    if (m_soloMute.volumeAddresses.isEmpty())
        return true;
    const int i = CheckVolumeAddress(type, address, length);
    if (i < 0)
        return true;
    if (IsSoloStatus(i))
        return true;
    if (IsSoloMode())
        return false;
    return !IsMuteStatus(i);
}

void CEditorBlk::SendVolumeParam(int i, bool silence)
{
    // Sends zeros of the value's length to silence the entry, or its current value to restore it;
    // the stored value is not changed.
    if (i < 0 || i >= m_soloMute.volumeAddresses.size())
        return;
    uchar *address = reinterpret_cast<uchar *>(m_soloMute.volumeAddresses[i].data());
    Location loc;
    if (!locate(m_soloMute.volumeType, address, loc))
        return;
    const uchar length = loc.group->length;
    QByteArray value(length, '\0');
    if (!silence)
        std::memcpy(value.data(), loc.block.curData + loc.pos, length);
    sendParam(m_soloMute.volumeType, address, reinterpret_cast<uchar *>(value.data()), length, -1);
}
