/*
 * Holds voice memory: for each category read from an INI-style definition, a list of voices, each
 * a byte image of the category's blocks laid end to end in row order. MakeList reads the
 * categories, the duplicate block pairs and the write templates, allocates the voices, fills every
 * stored voice from the edit buffer through InitBlk, and then takes each edit category's initial
 * voice. Parameter access maps an address to an offset inside a voice with locate, which asks the
 * block map m_blk for the address's block and parameter; lookup keeps those answers while a
 * LookupMemo is alive. Copies between voices and the editor's current block data pass through
 * rowEditBuffer, and CheckDuplicateBlk keeps twin blocks equal. Preset categories can be saved to
 * and loaded from a QDataStream file.
 */
#include "model/CVceMem.h"

#include "model/CBlkAdrs.h"
#include "model/CEditorBlk.h"
#include "model/CHdr.h"
#include "model/CIniFileJob.h"
#include "model/CMidiFormat.h"
#include "model/ByteValue.h"
#include "model/CPlugInBoardBlk.h"
#include "model/IVoiceMemOwner.h"
#include "model/DefTableRows_p.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <algorithm>
#include <climits>
#include <cstring>

using DefTableRows::hexBytes;
using DefTableRows::readNameList;
using DefTableRows::readSize;
using DefTableRows::rowText;
using DefTableRows::separators;

namespace {

// The stored voices of all categories together. The instrument's are a few
// megabytes; a damaged file must not make the load allocate without end.
constexpr qint64 kMaxVoiceMemory = 1 << 26;

} // namespace

CVceMem::CVceMem() = default;

CVceMem::~CVceMem()
{
    DeleteList();
    DeleteTempData();
}

// The three pointers are only kept, never deleted here. MakeList fails without m_blk and m_format,
// and GetMemorySize, cacheEditBuffer and restoreEditBuffer do nothing without m_map.
void CVceMem::InitSet(CEditorBlk *blk, CMidiFormat *format, IVoiceMemOwner *map)
{
    m_blk = blk;
    m_format = format;
    m_map = map;
}

// Clears the loaded tables only; temporary data has its own DeleteTempData. The template names are
// reset by assigning a fresh CStrArray.
void CVceMem::DeleteList()
{
    m_categories.clear();
    m_initVoices.clear();
    m_duplicates.clear();
    m_templateNames = CStrArray();
    m_writeTemplates.clear();
    m_memInfo.clear();
}

int CVceMem::adrLen(int midiType) const
{
    // A length of 0 comes back for an unknown MIDI type or a missing format.
    if (!m_format || midiType < 0 || midiType >= m_format->GetMidiTypeSize())
        return 0;
    return m_format->GetAdrLen(midiType);
}

bool CVceMem::validVoice(int category, int voice) const
{
    // A current category holds no stored voices, so every voice index fails for it.
    if (!validCategory(category))
        return false;
    const VCEMEM_INFO &c = m_categories.at(category);
    return voice >= 0 && voice < int(c.voices.size());
}

char CVceMem::terminator() const
{
    // A space terminator also makes GetVoiceName and SetVoiceName trim trailing whitespace.
    return m_blk ? m_blk->GetVoiceNameTerminator() : ' ';
}

// ---------------------------------------------------------------- loading

bool CVceMem::readCategory(CIniFileJob &job, const char *section, VCEMEM_INFO &info, VCEMEM_MEM_INFO &mem)
{
    // Both helpers record the reason in m_reason and return its Fail result, so each failure is a
    // single return: missing() is for an absent section, key or row, and fault() is for a value
    // out of range, naming the key when one is given.
    const auto missing = [&]() { return m_reason.Fail(job); };
    const auto fault = [&](const QString &why, const char *key = nullptr) { return m_reason.Fail(job.Fault(why, key)); };
    if (!job.GetSection(section, nullptr))
        return missing();
    char value[CIniFileJob::ValueBufferSize];
    char token[CIniFileJob::ValueBufferSize];
    int number = 0;

    if (!job.GetItem("current", number))
        return missing();
    info.current = number != 0;
    if (!job.GetItem("name", value))
        return missing();
    info.name = QString::fromLatin1(value);

    // The row holds a MIDI type, a hex address decoded at that type's address length, the name
    // length and one more number.
    if (!job.GetItem("voice_name_adrs", value))
        return missing();
    info.nameMidiType = static_cast<uchar>(job.Get1stNumToken(value, separators()));
    job.Get2ndStrToken(token);
    info.nameAdrs = hexBytes(token, adrLen(info.nameMidiType));
    info.nameLen = static_cast<uchar>(job.Get2ndNumToken2());
    info.nameNum2 = static_cast<ushort>(job.Get2ndNumToken2());

    if (!job.GetItem("voice_cate_adrs", value))
        return missing();
    info.cateMidiType = static_cast<uchar>(job.Get1stNumToken(value, separators()));
    job.Get2ndStrToken(token);
    info.cateAdrs = hexBytes(token, adrLen(info.cateMidiType));
    info.cateNum1 = static_cast<uchar>(job.Get2ndNumToken2());
    info.cateNum2 = static_cast<ushort>(job.Get2ndNumToken2());

    if (!job.GetItem("voice_num", number))
        return missing();
    // voiceNum is stored in a uchar, so only 0 to 255 are kept exactly.
    if (number < 0 || number > 255)
        return fault(QStringLiteral("voice count %1 outside 0 to 255").arg(number));
    info.voiceNum = static_cast<uchar>(number);
    if (!job.GetItem("template", number))
        return missing();
    info.templateNo = static_cast<uchar>(number);
    if (!job.GetItem("edit", number))
        return missing();
    info.edit = number != 0;

    // Optional keys: the value set before each GetItem stands when the key is absent, so names may
    // repeat, the default voice is 0, the bulk-out list is -1 and the default name length is -1,
    // which InitVoiceMem treats as "do not shorten".
    number = 1;
    job.GetItem("name_duplicate", number);
    info.nameDuplicate = number != 0;
    number = 0;
    job.GetItem("voice_def_no", number);
    info.defVoice = static_cast<short>(number);
    number = 0;
    info.presetVoice = job.GetItem("preset_voice", number) && number != 0;
    number = -1;
    job.GetItem("bulk_out_list", number);
    info.bulkOutList = static_cast<short>(number);
    number = -1;
    job.GetItem("voice_name_def_len", number);
    info.defNameLen = static_cast<short>(number);

    int maxSize = 0;
    // The memory-size check is filled in only when both MemoryMaxSize and MemoryAddress are
    // present; otherwise mem is left as the caller passed it.
    if (job.GetItem("MemoryMaxSize", maxSize)) {
        if (job.GetItem("MemoryAddress", value)) {
            mem.maxSize = maxSize;
            mem.midiType = static_cast<short>(job.Get1stNumToken(value, separators()));
            job.Get2ndStrToken(token);
            mem.address = hexBytes(token, adrLen(mem.midiType));
        }
    }

    int rows = 0;
    if (!job.GetItem("size", rows))
        return missing();
    if (rows < 0)
        return fault(QStringLiteral("negative size %1").arg(rows));
    // Each row starts where the previous one ended. Example: blocks of 64, 32 and 16 bytes get
    // offsets 0, 64 and 96, and voiceSize becomes 112.
    int offset = 0;
    // A voice holds each block once: a block named again would only repeat
    // its bytes in every voice image, as often as a short list names it.
    QHash<const uchar *, int> firstRow;
    for (int i = 0; i < rows; ++i) {
        // Every row up to size must exist; a gap fails the whole category.
        if (!rowText(job, i, value))
            return missing();
        VCEMEM_ADRS row;
        row.midiType = static_cast<short>(job.Get1stNumToken(value, separators()));
        job.Get2ndStrToken(token);
        row.address = hexBytes(token, adrLen(row.midiType));
        row.offset = offset;
        BLK blk;
        // Blocks are told apart by their current-data pointer, so two addresses that resolve to
        // the same block memory count as the same block.
        if (!row.address.isEmpty() && m_blk->GetBlk(row.midiType, ByteValue::bytes(row.address), blk)) {
            const auto seen = firstRow.constFind(blk.curData);
            if (seen != firstRow.constEnd()) {
                const QByteArray key = QByteArray::number(i);
                return fault(QStringLiteral("block \"%1\" is named again, as in row %2")
                                 .arg(QString::fromLatin1(blk.name ? blk.name : ""))
                                 .arg(seen.value()),
                             key.constData());
            }
            firstRow.insert(blk.curData, i);
            // A stored voice is a copy of the block memory: repeats lie a
            // range's stride apart in both (lookup places them so).
            const int n = int(row.address.size());
            row.size = blk.memSize;
            // The name and memory-size addresses are looked up among these
            // blocks, which read them at the block type's length.
            if (info.nameAdrs.size() < n)
                return fault(QStringLiteral("the name address has %1 bytes, the block's type %2")
                                 .arg(info.nameAdrs.size())
                                 .arg(n),
                             "voice_name_adrs");
            if (!mem.address.isEmpty() && mem.address.size() < n)
                return fault(QStringLiteral("the address has %1 bytes, the block's type %2")
                                 .arg(mem.address.size())
                                 .arg(n),
                             "MemoryAddress");
        }
        // Offsets into the voice image are ints: a layout beyond them
        // would wrap and place blocks outside the image.
        if (row.size > INT_MAX - offset)
            return fault(QStringLiteral("the voice passes %1 bytes").arg(INT_MAX));
        offset += row.size;
        info.blocks.append(row);
    }
    // voiceSize is the sum of all row sizes, which becomes the byte length of every stored voice.
    info.voiceSize = offset;
    return true;
}

bool CVceMem::readDuplicates(CIniFileJob &job, int length)
{
    // A missing section means no duplicate pairs, which is not an error.
    if (!job.GetSection("duplicate_blk", nullptr))
        return true;
    int size = 0;
    if (!readSize(job, size, m_reason))
        return false;
    char value[CIniFileJob::ValueBufferSize];
    char token[CIniFileJob::ValueBufferSize];
    // offset sums the sizes of the primary blocks that are found and is stored after its own block
    // is added. Example: primaries of 16 and 8 bytes give offsets 16 and 24.
    int offset = 0;
    for (int i = 0; i < size; ++i) {
        if (!rowText(job, i, value))
            return m_reason.Fail(job);
        VCEMEM_DUPLICATE_ADRS d;
        d.midiType = static_cast<short>(job.Get1stNumToken(value, separators()));
        // The pair is decoded at the category type's length but looked up
        // as its own type: a longer address would be read past its bytes.
        if (length > 0 && adrLen(d.midiType) > length)
            return m_reason.Fail(job.Fault(QStringLiteral("MIDI type %1 has longer addresses than the categories' %2 bytes")
                                               .arg(d.midiType)
                                               .arg(length)));
        job.Get2ndStrToken(token);
        // Both addresses of a pair are decoded at the categories' length.
        d.primary = hexBytes(token, length);
        job.Get2ndStrToken(token);
        d.twin = hexBytes(token, length);
        BLK blk;
        if (!d.primary.isEmpty() && m_blk->GetBlk(d.midiType, ByteValue::bytes(d.primary), blk)) {
            if (blk.memSize > INT_MAX - offset)
                return m_reason.Fail(job.Fault(QStringLiteral("the pairs pass %1 bytes").arg(INT_MAX)));
            offset += blk.memSize;
        }
        d.offset = offset;
        m_duplicates.append(d);
    }
    return true;
}

bool CVceMem::readTemplates(CIniFileJob &job, int length)
{
    QList<QByteArray> names;
    if (!readNameList(job, "voice_memory_template", names, m_reason))
        return false;
    char value[CIniFileJob::ValueBufferSize];
    char token[CIniFileJob::ValueBufferSize];
    // Names are stored by index before their sections are read, so GetVoiceMemTemplateName answers
    // for every listed name even when its section is absent.
    for (int i = 0; i < names.size(); ++i)
        m_templateNames.SetAt(i, QString::fromLatin1(names.at(i)));
    for (const QByteArray &name : std::as_const(names)) {
        if (!job.GetSection(name.constData(), "voice_memory_template")) {
            // A null entry keeps template indices aligned with the names; GetWriteParamInfo then
            // returns null for it.
            m_writeTemplates.append(nullptr);
            continue;
        }
        int rows = 0;
        if (!readSize(job, rows, m_reason))
            return false;
        auto info = std::make_shared<PARAM_INFO>();
        for (int j = 0; j < rows; ++j) {
            if (!rowText(job, j, value))
                return m_reason.Fail(job);
            PARAM_INFO_ROW row;
            row.midiType = static_cast<short>(job.Get1stNumToken(value, separators()));
            // Each row reads one address per element of row.address, all at the categories'
            // length, followed by the step.
            for (QByteArray &a : row.address) {
                job.Get2ndStrToken(token);
                a = hexBytes(token, length);
            }
            row.step = job.Get2ndNumToken2();
            info->rows.append(row);
        }
        m_writeTemplates.append(info);
    }
    return true;
}

bool CVceMem::MakeList(const QString &path)
{
    // A map rebuilt in place starts from its initial voices, not from the
    // categories (and edited voices) of the earlier load.
    DeleteList();
    DeleteTempData();
    m_path = path;
    m_reason.Clear();
    // Without a block map and format no category could be laid out, so the load stops here.
    if (!m_blk || !m_format)
        return m_reason.Fail(QStringLiteral("%1: the voice memory has no block map").arg(path));
    CIniFileJob job(path);
    QList<QByteArray> names;
    if (!readNameList(job, "voice_memory_category", names, m_reason))
        return false;
    qint64 stored = 0;
    // List order gives the category index, which m_categories and m_memInfo share.
    for (const QByteArray &name : names) {
        VCEMEM_INFO info;
        VCEMEM_MEM_INFO mem;
        if (!readCategory(job, name.constData(), info, mem))
            return false;
        // A current category stores no voices, but its voice is made as an
        // image of the edit buffer all the same (its initial voice, the
        // edit buffer's copies): every category counts a voice at least.
        const int voices = info.current ? 1 : qMax<int>(info.voiceNum, 1);
        stored += qint64(voices) * info.voiceSize;
        if (stored > kMaxVoiceMemory)
            return m_reason.Fail(QStringLiteral("%1 [%2]: %3 of %4 bytes: the voices come to %5 bytes, more than %6")
                                     .arg(QFileInfo(path).fileName(), QString::fromLatin1(name),
                                          voices == 1 ? QStringLiteral("1 voice")
                                                      : QStringLiteral("%1 voices").arg(voices))
                                     .arg(info.voiceSize)
                                     .arg(stored)
                                     .arg(kMaxVoiceMemory));
        if (!info.current) {
            try {
                // Every stored voice starts as voiceSize zero bytes and is filled from the edit
                // buffer by InitBlk below.
                info.voices.assign(info.voiceNum, std::vector<uchar>(size_t(info.voiceSize), 0));
            } catch (const std::bad_alloc &) {
                return m_reason.Fail(QStringLiteral("%1 [%2]: no memory for %3 voices of %4 bytes")
                                         .arg(QFileInfo(path).fileName(), QString::fromLatin1(name))
                                         .arg(info.voiceNum)
                                         .arg(info.voiceSize));
            }
        }
        m_categories.append(std::move(info));
        m_memInfo.append(mem);
    }
    // InitBlk runs once all categories are known, so every stored voice starts as an image of the
    // current edit buffer.
    InitBlk();

    // Duplicate pairs and templates are decoded at the address length of the last category's
    // category MIDI type, or at 0 when there are no categories.
    const int length = m_categories.isEmpty() ? 0 : adrLen(m_categories.constLast().cateMidiType);
    if (!readDuplicates(job, length) || !readTemplates(job, length))
        return false;
    // Called after InitBlk, so each initial voice is the first voice, which is an edit-buffer
    // image, or for a current category the edit buffer itself.
    SetInitVoiceData(false);
    return true;
}

// ---------------------------------------------------------------- category table

VCEMEM_CATEGORYINFO CVceMem::GetVoiceMemCategoryInfo(int n) const
{
    VCEMEM_CATEGORYINFO out;
    if (!validCategory(n))
        return out;
    const VCEMEM_INFO &c = m_categories.at(n);
    const QByteArray name = c.name.toLatin1();
    // At most sizeof name - 1 Latin-1 bytes are copied, and the last byte of the field is never
    // written.
    std::memcpy(out.name, name.constData(), std::min<size_t>(size_t(name.size()), sizeof out.name - 1));
    out.templateNo = c.templateNo;
    out.voiceNum = c.voiceNum;
    out.edit = c.edit ? 1 : 0;
    out.nameLen = c.nameLen;
    return out;
}

VCEMEM_INFO CVceMem::GetVoiceMemCategoryAll(int n) const
{
    if (!validCategory(n))
        return VCEMEM_INFO();
    VCEMEM_INFO out;
    const VCEMEM_INFO &c = m_categories.at(n);
    out = c;
    // The copy drops the voices, so callers get the layout and settings without the voice bytes.
    out.voices.clear();
    return out;
}

QByteArray CVceMem::GetVoiceCateAdrs(short n) const
{
    return validCategory(n) ? m_categories.at(n).cateAdrs : QByteArray();
}

bool CVceMem::IsPresetVoiceCategory(short n) const
{
    return validCategory(n) && m_categories.at(n).presetVoice;
}

short CVceMem::GetBulkOutListNo(short n) const
{
    return validCategory(n) ? m_categories.at(n).bulkOutList : short(-1);
}

QString CVceMem::GetVoiceMemTemplateName(int n) const
{
    return n >= 0 && n < m_templateNames.count() ? m_templateNames.at(n) : QString();
}

const PARAM_INFO *CVceMem::GetWriteParamInfo(int n) const
{
    return n >= 0 && n < m_writeTemplates.size() ? m_writeTemplates.at(n).get() : nullptr;
}

// ---------------------------------------------------------------- voices

uchar *CVceMem::GetVoiceMem(short category, short voice, int *size)
{
    // The pointer refers to the voice's own vector; DeleteList, MakeList and LoadPresetVoiceData
    // replace these vectors, and MoveVoiceMem and SwapVoiceMem change which voice an index names.
    if (!validVoice(category, voice))
        return nullptr;
    std::vector<uchar> &v = m_categories[category].voices[size_t(voice)];
    if (size)
        *size = int(v.size());
    return v.data();
}

// Where an address lies in every voice of a category: the offset within a
// voice, its byte size and its block's size. keyLength gets the address
// bytes the answer rests on (-1: the rows tried take addresses of more than
// one length).
bool CVceMem::locate(short category, uchar *address, int repeat, int addressLength, long &offset, uchar &byteSize,
                     short &blockSize, int &keyLength)
{
    // Rows are tried in order, and the first row whose block is the address's block gives the
    // answer.
    const VCEMEM_INFO &c = m_categories.at(category);
    keyLength = 0;
    // Addresses are a few bytes (the block map takes none of 256 or more):
    // kept on the stack, as every library load and save asks here for each
    // block of each category.
    uchar base[256];
    // Where the address itself lies depends on a row's MIDI type alone:
    // found once for the rows of one type, not once for each row.
    int prmType = -1;
    bool prmFound = false;
    BLK prmBlk;
    BLKPRM prm;
    for (int i = 0; i < c.blocks.size(); ++i) {
        const VCEMEM_ADRS &row = c.blocks.at(i);
        const int n = adrLen(row.midiType);
        // A row is skipped when its type's length is unknown or too long for base, when it is
        // empty or its address has another length, or when it needs more bytes than the caller's
        // address has.
        if (n <= 0 || n >= int(sizeof base) || row.size == 0 || row.address.size() != n
            || (addressLength > 0 && n > addressLength))
            continue;
        // Example: rows of lengths 3 and 3 leave keyLength at 3, while rows of 3 and then 4 turn
        // it to -1, which lookup never stores.
        keyLength = keyLength == 0 || keyLength == n ? n : -1;
        if (row.midiType != prmType) {
            prmType = row.midiType;
            prmFound = m_blk->GetBlkPrm(row.midiType, address, prmBlk, prm);
        }
        if (!prmFound)
            continue;
        BLK blk;
        // Only the row whose block shares the parameter's block memory can hold the address.
        if (!rowBlock(category, i, blk) || prmBlk.curData != blk.curData)
            continue;
        std::memset(base, 0, size_t(n));
        if (!m_blk->GetBassAdrs(address, blk, base))
            continue;
        // A range index outside the block ends the search with false; later rows are not tried.
        if (prm.rangeIndex >= blk.rangeCount || !blk.ranges)
            return false;
        // The stored voice is a copy of the block memory, so repeat r lies
        // r strides on, as in the block map.
        const BLKADRINFO &range = blk.ranges[prm.rangeIndex];
        const int r = repeat >= 0 ? repeat : m_blk->GetRepeatCount(address, short(n), range);
        // Example: stride 16, repeat 2 and data offset 3 give inRow 35; with a 2-byte parameter,
        // row.size must be at least 37, and the offset returned is row.offset + 35.
        const long inRow = long(r) * range.stride + prm.dataOffset;
        if (r < 0 || prm.dataOffset < 0 || inRow + prm.length > row.size)
            return false;
        offset = row.offset + inRow;
        byteSize = prm.length;
        blockSize = blk.rowCount;
        return true;
    }
    return false;
}

// Finds the bytes of an address inside a stored voice. repeat < 0 takes the
// repeat index from the address.
bool CVceMem::lookup(short category, short voice, uchar *address, int repeat, uchar *&position, uchar &byteSize,
                     short &blockSize, int addressLength)
{
    if (!address || !validVoice(category, voice))
        return false;
    // Kept only for callers that say how long their address is: every row
    // tried takes keyLength bytes, no more than addressLength, so a kept
    // answer is compared on bytes the new address has.
    const auto kept = std::find_if(m_memos.cbegin(), m_memos.cend(), [&](const Memo &m) {
        return m.category == category && m.repeat == repeat && m.addressLength == addressLength
            && std::memcmp(m.address, address, size_t(m.keyLength)) == 0;
    });
    Memo memo;
    if (kept != m_memos.cend()) {
        memo = *kept;
    } else {
        memo.found = locate(category, address, repeat, addressLength, memo.offset, memo.byteSize, memo.blockSize,
                            memo.keyLength);
        // An answer is kept only inside a LookupMemo scope, for a caller that gave its address
        // length, and when keyLength is a single length that fits memo.address; failed lookups are
        // kept too.
        if (m_memoDepth > 0 && addressLength > 0 && memo.keyLength >= 0
            && memo.keyLength <= int(sizeof memo.address)) {
            memo.category = category;
            memo.repeat = repeat;
            memo.addressLength = addressLength;
            std::memcpy(memo.address, address, size_t(memo.keyLength));
            m_memos.push_back(memo);
        }
    }
    if (!memo.found)
        return false;
    // The position is rebuilt from the requested voice each time, so one memo serves every voice
    // of the category.
    position = m_categories[category].voices[size_t(voice)].data() + memo.offset;
    byteSize = memo.byteSize;
    blockSize = memo.blockSize;
    return true;
}

// Cache entry for one category row: known records that the block map was asked, and found holds
// its answer.
struct CVceMem::RowBlock
{
    bool known = false;
    bool found = false;
    BLK blk;
};

bool CVceMem::rowBlock(short category, int index, BLK &blk)
{
    const VCEMEM_ADRS &row = m_categories.at(category).blocks.at(index);
    RowBlock *kept = nullptr;
    // The cache is used only inside a LookupMemo scope and grows as needed to the category count
    // and the row index.
    if (m_memoDepth > 0) {
        if (m_rowBlocks.size() < size_t(m_categories.size()))
            m_rowBlocks.resize(size_t(m_categories.size()));
        std::vector<RowBlock> &rows = m_rowBlocks[size_t(category)];
        if (rows.size() < size_t(index) + 1)
            rows.resize(size_t(index) + 1);
        kept = &rows[size_t(index)];
        if (kept->known) {
            blk = kept->blk;
            return kept->found;
        }
    }
    // The block map takes a writable address; the row's own stays as it is.
    uchar address[256];
    const qsizetype n = std::min<qsizetype>(row.address.size(), qsizetype(sizeof address));
    std::memcpy(address, row.address.constData(), size_t(n));
    BLKPRM prm;
    const bool found = m_blk->GetBlkPrm(row.midiType, address, blk, prm);
    if (kept) {
        kept->known = true;
        kept->found = found;
        kept->blk = blk;
    }
    return found;
}

// Scopes nest through a depth count; both caches live only while at least one LookupMemo exists.
CVceMem::LookupMemo::LookupMemo(CVceMem &memory)
    : m_memory(memory)
{
    ++m_memory.m_memoDepth;
}

CVceMem::LookupMemo::~LookupMemo()
{
    if (--m_memory.m_memoDepth == 0) {
        // The outermost scope clears the caches, so answers kept during it are never reused after
        // it ends.
        m_memory.m_memos.clear();
        m_memory.m_rowBlocks.clear();
    }
}

bool CVceMem::GetData(short category, short voice, uchar *address, uchar *&position, uchar &byteSize,
                      short &blockSize, bool twin, int length)
{
    // The address is tried first as given. With twin set, the first pair whose primary starts with
    // the address's bytes redirects the lookup to its twin, and that lookup's result is final.
    if (lookup(category, voice, address, -1, position, byteSize, blockSize, length))
        return true;
    if (!twin || !address || length <= 0)
        return false;
    for (VCEMEM_DUPLICATE_ADRS &d : m_duplicates) {
        if (d.primary.size() >= length && std::memcmp(d.primary.constData(), address, size_t(length)) == 0)
            return lookup(category, voice, ByteValue::bytes(d.twin), -1, position, byteSize, blockSize, int(d.twin.size()));
    }
    return false;
}

bool CVceMem::GetData(short category, short voice, uchar *address, int repeat, uchar *&position,
                      uchar &byteSize, short &blockSize)
{
    // A negative repeat is refused here because lookup would read it as "take the repeat from the
    // address".
    if (repeat < 0)
        return false;
    return lookup(category, voice, address, repeat, position, byteSize, blockSize);
}

bool CVceMem::SetBulk(short category, short voice, uchar *address, uchar *data, bool &changed)
{
    uchar *position = nullptr;
    uchar byteSize = 0;
    short blockSize = 0;
    // A whole block of blockSize bytes is written at the address's position, checked against the
    // end of the voice; changed reports whether any byte differed.
    if (!data || !lookup(category, voice, address, -1, position, byteSize, blockSize))
        return false;
    const std::vector<uchar> &v = m_categories.at(category).voices[size_t(voice)];
    if (blockSize < 0 || position + blockSize > v.data() + v.size())
        return false;
    changed = std::memcmp(position, data, size_t(blockSize)) != 0;
    std::memcpy(position, data, size_t(blockSize));
    return true;
}

bool CVceMem::SetBulk(short category, short voice, uchar *address, uchar *data)
{
    bool changed = false;
    // Variant for callers that do not need to know whether bytes changed.
    return SetBulk(category, voice, address, data, changed);
}

bool CVceMem::SetData(short category, short voice, uchar *address, uchar *data, uchar &byteSize, short &blockSize)
{
    uchar *position = nullptr;
    if (!data || !lookup(category, voice, address, -1, position, byteSize, blockSize))
        return false;
    // Writes byteSize bytes, the parameter's own length as found by lookup, and passes that size
    // and the block size back to the caller.
    std::memcpy(position, data, byteSize);
    return true;
}

bool CVceMem::CopyVoiceMem(short fromCategory, short fromVoice, short toCategory, short toVoice)
{
    if (!validVoice(fromCategory, fromVoice) || !validVoice(toCategory, toVoice))
        return false;
    // Voices are copied only between categories of equal voice size; copying a voice onto itself
    // succeeds without work.
    if (m_categories.at(fromCategory).voiceSize != m_categories.at(toCategory).voiceSize)
        return false;
    if (fromCategory == toCategory && fromVoice == toVoice)
        return true;
    m_categories[toCategory].voices[size_t(toVoice)] = m_categories.at(fromCategory).voices[size_t(fromVoice)];
    return true;
}

bool CVceMem::CopyVoiceMem(short category, const uchar *image, short toCategory, short toVoice)
{
    // Only the category argument is validated; image must hold at least the target voice's size in
    // bytes. memmove also allows an image inside the target voice, and the name is renumbered if
    // it now repeats.
    if (!validCategory(category) || !image || !validVoice(toCategory, toVoice))
        return false;
    std::vector<uchar> &v = m_categories[toCategory].voices[size_t(toVoice)];
    std::memmove(v.data(), image, v.size());
    makeNameUnique(toCategory, toVoice);
    return true;
}

bool CVceMem::MoveVoiceMem(int category, int from, int to, int count)
{
    if (!validCategory(category) || count <= 0)
        return false;
    auto &voices = m_categories[category].voices;
    const int n = int(voices.size());
    // to may equal n, meaning the end. Example: voices A B C D E, from 1, count 2, to 4 gives A D
    // B C E, so the run lands before the voice that was at index to; from 3, count 1, to 0 gives D
    // A B C E.
    if (from < 0 || from + count > n || to < 0 || to > n)
        return false;
    if (to >= from && to <= from + count)
        return true; // into the run itself, or right behind it: nothing moves
    if (to > from)
        std::rotate(voices.begin() + from, voices.begin() + from + count, voices.begin() + to);
    else
        std::rotate(voices.begin() + to, voices.begin() + from, voices.begin() + from + count);
    return true;
}

bool CVceMem::SwapVoiceMem(short category, short a, short b)
{
    if (!validVoice(category, a) || !validVoice(category, b))
        return false;
    auto &voices = m_categories[category].voices;
    std::swap(voices[size_t(a)], voices[size_t(b)]);
    return true;
}

bool CVceMem::InitVoiceMem(short category, short voice)
{
    // There must be an initial voice of the category's voice size, which SetInitVoiceData builds
    // only for edit categories.
    const uchar *init = GetInitVoiceData(category);
    if (!init || !validVoice(category, voice))
        return false;
    std::vector<uchar> &v = m_categories[category].voices[size_t(voice)];
    std::memcpy(v.data(), init, v.size());
    const short defLen = m_categories.at(category).defNameLen;
    // A default name length of 0 or more shortens the name, which is then renumbered if another
    // voice already has it.
    if (defLen >= 0) {
        const QString name = GetVoiceName(category, voice);
        if (name.size() > defLen)
            SetVoiceName(category, voice, name.left(defLen));
    }
    makeNameUnique(category, voice);
    return true;
}

bool CVceMem::CheckDuplicateAdrs(int midiType, uchar *address, int length, bool toPrimary) const
{
    if (!address || length <= 0)
        return false;
    // Only pairs of the same MIDI type are tried. On a match the address is overwritten in place
    // with the partner: toPrimary maps a twin to its primary, otherwise a primary to its twin.
    for (const VCEMEM_DUPLICATE_ADRS &d : m_duplicates) {
        if (d.midiType != midiType)
            continue;
        const QByteArray &match = toPrimary ? d.twin : d.primary;
        const QByteArray &other = toPrimary ? d.primary : d.twin;
        if (match.size() >= length && other.size() >= length
            && std::memcmp(match.constData(), address, size_t(length)) == 0) {
            std::memcpy(address, other.constData(), size_t(length));
            return true;
        }
    }
    return false;
}

bool CVceMem::MakeTempData(int category, int voice)
{
    if (!validVoice(category, voice))
        return false;
    // Only one temporary copy exists; a second MakeTempData replaces the first.
    m_tempData = m_categories.at(category).voices[size_t(voice)];
    m_hasTemp = true;
    return true;
}

bool CVceMem::CopyTempData(int category, int voice)
{
    if (!m_hasTemp || !validVoice(category, voice))
        return false;
    std::vector<uchar> &v = m_categories[category].voices[size_t(voice)];
    // The copy goes back only into a voice of the same size, and the temporary copy is dropped
    // after it does.
    if (v.size() != m_tempData.size())
        return false;
    v = m_tempData;
    DeleteTempData();
    return true;
}

void CVceMem::DeleteTempData()
{
    m_tempData.clear();
    m_hasTemp = false;
}

// ---------------------------------------------------------------- names

QString CVceMem::GetVoiceName(short category, short voice)
{
    if (!validVoice(category, voice))
        return QString();
    VCEMEM_INFO &c = m_categories[category];
    uchar *position = nullptr;
    uchar byteSize = 0;
    short blockSize = 0;
    // The name is read through the twin redirection as well, at the category's name address.
    if (!GetData(category, voice, ByteValue::bytes(c.nameAdrs), position, byteSize, blockSize, true, int(c.nameAdrs.size())))
        return QString();
    const std::vector<uchar> &v = c.voices[size_t(voice)];
    const size_t room = size_t(v.data() + v.size() - position);
    // The field is at most nameLen bytes and never reaches past the end of the voice; reading
    // stops at the first zero byte. Example: nameLen 10 and bytes "Piano" plus five spaces give
    // "Piano" when the terminator is a space.
    const size_t field = std::min<size_t>(c.nameLen, room);
    size_t len = 0;
    while (len < field && position[len] != 0)
        ++len;
    QString name = QString::fromLatin1(reinterpret_cast<const char *>(position), qsizetype(len));
    if (terminator() == ' ') {
        qsizetype end = name.size();
        while (end > 0 && name.at(end - 1).isSpace())
            --end;
        name.truncate(end);
    }
    return name;
}

bool CVceMem::SetVoiceName(short category, short voice, const QString &name)
{
    if (!validVoice(category, voice))
        return false;
    VCEMEM_INFO &c = m_categories[category];
    uchar *position = nullptr;
    uchar byteSize = 0;
    short blockSize = 0;
    if (!GetData(category, voice, ByteValue::bytes(c.nameAdrs), position, byteSize, blockSize, true, int(c.nameAdrs.size())))
        return false;
    const std::vector<uchar> &v = c.voices[size_t(voice)];
    // toLatin1 gives one byte per character, so the text cut to the field length always fits the
    // field.
    const size_t field = std::min<size_t>(c.nameLen, size_t(v.data() + v.size() - position));
    const char term = terminator();
    QString text = name.left(qsizetype(field));
    if (term == ' ') {
        qsizetype end = text.size();
        while (end > 0 && text.at(end - 1).isSpace())
            --end;
        text.truncate(end);
    }
    const QByteArray latin = text.toLatin1();
    // The field is space-filled first; a shorter name then gets the terminator right after it.
    // Example: field 8, name "Bass" and a space terminator give "Bass" followed by four spaces.
    std::memset(position, 0x20, field);
    std::memcpy(position, latin.constData(), size_t(latin.size()));
    if (size_t(latin.size()) < field)
        position[latin.size()] = static_cast<uchar>(term);
    return true;
}

bool CVceMem::FindVoiceName(short category, const QString &name, int exceptVoice)
{
    // A category that allows repeated names never reports a match, so makeNameUnique leaves its
    // names alone.
    if (!validCategory(category) || m_categories.at(category).nameDuplicate)
        return false;
    const QString wanted = name.toUpper();
    const int n = int(m_categories.at(category).voices.size());
    for (int i = 0; i < n; ++i) {
        // The comparison ignores case; exceptVoice -1 checks every voice.
        if (i != exceptVoice && GetVoiceName(category, short(i)).toUpper() == wanted)
            return true;
    }
    return false;
}

bool CVceMem::ChangeVoiceName(short category, QString &name, int length)
{
    QString stem = name;
    // Room is left for a three-character number padded on the left with spaces. Example: length 10
    // and "Strings Pad" give the stem "Strings" and the first candidate "Strings  1"; the search
    // gives up after 999.
    if (length >= 3 && stem.size() > length - 3)
        stem.truncate(length - 3);
    for (int n = 1; n <= 999; ++n) {
        const QString candidate = stem + QStringLiteral("%1").arg(n, 3);
        if (!FindVoiceName(category, candidate, -1)) {
            name = candidate;
            return true;
        }
    }
    return false;
}

void CVceMem::makeNameUnique(short category, short voice)
{
    QString name = GetVoiceName(category, voice);
    if (FindVoiceName(category, name, voice) && ChangeVoiceName(category, name, m_categories.at(category).nameLen))
        SetVoiceName(category, voice, name);
}

// ---------------------------------------------------------------- memory size

bool CVceMem::IsMemoryCheck(short category) const
{
    // The check is active only when the category has both a maximum size and a memory address.
    return validCategory(category) && m_memInfo.at(category).maxSize != 0 && !m_memInfo.at(category).address.isEmpty();
}

bool CVceMem::IsMemoryAddress(int category, const LIBHDRDATA *row) const
{
    if (!validCategory(category) || !row)
        return false;
    const VCEMEM_MEM_INFO &mem = m_memInfo.at(category);
    if (mem.address.isEmpty())
        return false;
    // The header row's address must have exactly the length of the memory address's MIDI type and
    // equal bytes.
    return row->address.size() == adrLen(mem.midiType) && row->address == mem.address;
}

int CVceMem::GetMemoryCateMaxSize(short category) const
{
    return validCategory(category) ? m_memInfo.at(category).maxSize : 0;
}

int CVceMem::GetMemorySize(short category, short voice, const LIBVCEDATA_ADRS &address)
{
    const int n = adrLen(address.midiType);
    // Each failure gives 0, so a voice that cannot be read adds nothing to the sums below.
    if (!m_map || !address.address || n == 0)
        return 0;
    QByteArray adrs(reinterpret_cast<const char *>(address.address), n);
    uchar *position = nullptr;
    uchar byteSize = 0;
    short blockSize = 0;
    if (!GetData(category, voice, ByteValue::bytes(adrs), position, byteSize, blockSize, false, int(adrs.size())))
        return 0;
    PRMINFO info;
    // The value is converted from its MIDI form by the map and read from 1 to 4 bytes.
    if (!m_map->GetPrmInfo(address.midiType, ByteValue::bytes(adrs), info) || info.length == 0 || info.length > 4)
        return 0;
    uchar value[4] = {};
    if (!m_map->MidiToData(address.midiType, ByteValue::bytes(adrs), position, value))
        return 0;
    return ByteValue::read(value, info.length);
}

int CVceMem::GetMemoryCateSize(short category)
{
    if (!IsMemoryCheck(category))
        return 0;
    QByteArray address = m_memInfo.at(category).address;
    LIBVCEDATA_ADRS adrs;
    adrs.address = ByteValue::bytes(address);
    adrs.midiType = m_memInfo.at(category).midiType;
    int total = 0;
    // Sums the sizes of all voices in the category.
    for (int i = 0; i < int(m_categories.at(category).voices.size()); ++i)
        total += GetMemorySize(category, short(i), adrs);
    return total;
}

bool CVceMem::IsMemoryFull(short category)
{
    if (!IsMemoryCheck(category))
        return false;
    QByteArray address = m_memInfo.at(category).address;
    LIBVCEDATA_ADRS adrs;
    adrs.address = ByteValue::bytes(address);
    adrs.midiType = m_memInfo.at(category).midiType;
    int total = 0;
    // Stops as soon as the sum passes the maximum; a sum equal to the maximum is not full.
    for (int i = 0; i < int(m_categories.at(category).voices.size()); ++i) {
        total += GetMemorySize(category, short(i), adrs);
        if (total > m_memInfo.at(category).maxSize)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- edit buffer

// The edit-buffer bytes of a row: the block's current data from the row
// parameter's data offset, at most the row's size and never past the block.
bool CVceMem::rowEditBuffer(const VCEMEM_ADRS &row, uchar *&blockData, int &length, uchar **def, uchar **ref)
{
    if (row.size <= 0 || row.address.isEmpty())
        return false;
    // The look-up gets a copy of its own; on the stack, since every voice
    // copy to and from the edit buffer passes here for each of its rows.
    uchar local[16] = {};
    QByteArray longAddress;
    uchar *address = local;
    // Addresses longer than the 16-byte buffer use a heap copy instead.
    if (size_t(row.address.size()) <= sizeof local) {
        std::memcpy(local, row.address.constData(), size_t(row.address.size()));
    } else {
        longAddress = row.address;
        address = ByteValue::bytes(longAddress);
    }
    BLK blk;
    BLKPRM prm;
    if (!m_blk->GetBlkPrm(row.midiType, address, blk, prm) || !blk.curData)
        return false;
    if (prm.dataOffset < 0 || prm.dataOffset >= blk.memSize)
        return false;
    // Example: row size 64, block memory 48 and data offset 16 give 32 bytes.
    length = std::min(row.size, blk.memSize - prm.dataOffset);
    blockData = blk.curData + prm.dataOffset;
    if (def)
        *def = blk.defData ? blk.defData + prm.dataOffset : nullptr;
    if (ref)
        *ref = blk.refData ? blk.refData + prm.dataOffset : nullptr;
    return true;
}

bool CVceMem::CopyToEditBuff(short category, short voice, bool all)
{
    // Current categories are refused because they hold no stored voices.
    if (!validVoice(category, voice) || m_categories.at(category).current)
        return false;
    VCEMEM_INFO &c = m_categories[category];
    const uchar *image = c.voices[size_t(voice)].data();
    for (const VCEMEM_ADRS &row : std::as_const(c.blocks)) {
        uchar *cur = nullptr;
        uchar *def = nullptr;
        uchar *ref = nullptr;
        int length = 0;
        if (!rowEditBuffer(row, cur, length, &def, &ref))
            continue;
        std::memcpy(cur, image + row.offset, size_t(length));
        // With all set, the default and reference data are overwritten as well.
        if (all) {
            if (def)
                std::memcpy(def, image + row.offset, size_t(length));
            if (ref)
                std::memcpy(ref, image + row.offset, size_t(length));
        }
    }
    // The loaded blocks are then copied from twins into their primaries.
    CheckDuplicateBlk(true);
    return true;
}

bool CVceMem::CopyFromEditBuff(short category, short voice)
{
    if (!validVoice(category, voice) || m_categories.at(category).current)
        return false;
    VCEMEM_INFO &c = m_categories[category];
    uchar *image = c.voices[size_t(voice)].data();
    for (const VCEMEM_ADRS &row : std::as_const(c.blocks)) {
        uchar *cur = nullptr;
        int length = 0;
        // Rows that cannot be resolved leave their bytes of the voice unchanged.
        if (rowEditBuffer(row, cur, length, nullptr, nullptr))
            std::memcpy(image + row.offset, cur, size_t(length));
    }
    return true;
}

bool CVceMem::InitBlk()
{
    // Every voice of every stored category becomes an image of the edit buffer; the result is
    // always true.
    for (int c = 0; c < m_categories.size(); ++c) {
        if (m_categories.at(c).current)
            continue;
        for (int v = 0; v < int(m_categories.at(c).voices.size()); ++v)
            CopyFromEditBuff(short(c), short(v));
    }
    return true;
}

void CVceMem::CheckDuplicateBlk(bool toPrimary)
{
    const uchar *lastFrom = nullptr;
    const uchar *lastTo = nullptr;
    for (VCEMEM_DUPLICATE_ADRS &d : m_duplicates) {
        BLK pBlk;
        BLKPRM pPrm;
        BLK tBlk;
        BLKPRM tPrm;
        if (d.primary.isEmpty() || d.twin.isEmpty() || !m_blk->GetBlkPrm(d.midiType, ByteValue::bytes(d.primary), pBlk, pPrm)
            || !m_blk->GetBlkPrm(d.midiType, ByteValue::bytes(d.twin), tBlk, tPrm))
            continue;
        if (pPrm.dataOffset < 0 || tPrm.dataOffset < 0 || pPrm.dataOffset >= pBlk.memSize
            || tPrm.dataOffset >= tBlk.memSize || !pBlk.curData || !tBlk.curData)
            continue;
        // Each pair copies the smaller of the bytes left from each parameter's data offset to its
        // block's end.
        const int length = std::min(pBlk.memSize - pPrm.dataOffset, tBlk.memSize - tPrm.dataOffset);
        uchar *primary = pBlk.curData + pPrm.dataOffset;
        uchar *twin = tBlk.curData + tPrm.dataOffset;
        uchar *from = toPrimary ? twin : primary;
        uchar *to = toPrimary ? primary : twin;
        // A pair is skipped when its source and target equal those of the pair just before it.
        if (from == lastFrom && to == lastTo)
            continue;
        lastFrom = from;
        lastTo = to;
        if (from != to)
            std::memmove(to, from, size_t(length));
        // Reference data is synchronised only in the twin-to-primary direction.
        if (toPrimary && pBlk.refData && tBlk.refData && pBlk.refData != tBlk.refData)
            std::memmove(pBlk.refData + pPrm.dataOffset, tBlk.refData + tPrm.dataOffset, size_t(length));
    }
}

bool CVceMem::CopyTempBuff(short category, QByteArray *image)
{
    if (!validCategory(category) || !image)
        return false;
    const VCEMEM_INFO &c = m_categories.at(category);
    // Bytes not covered by a resolvable row stay zero; current categories are accepted here, which
    // SetInitVoiceData relies on.
    image->fill('\0', c.voiceSize);
    for (const VCEMEM_ADRS &row : c.blocks) {
        uchar *cur = nullptr;
        int length = 0;
        if (rowEditBuffer(row, cur, length, nullptr, nullptr))
            std::memcpy(image->data() + row.offset, cur, size_t(length));
    }
    return true;
}

bool CVceMem::CopyToTempBuff(short category, const QByteArray *image)
{
    // The image must be exactly one voice of the category, and current categories are refused.
    if (!validCategory(category) || !image || m_categories.at(category).current
        || image->size() != m_categories.at(category).voiceSize)
        return false;
    for (const VCEMEM_ADRS &row : std::as_const(m_categories.at(category).blocks)) {
        uchar *cur = nullptr;
        int length = 0;
        if (rowEditBuffer(row, cur, length, nullptr, nullptr))
            std::memcpy(cur, image->constData() + row.offset, size_t(length));
    }
    return true;
}

void CVceMem::cacheEditBuffer(QByteArray *cache, bool boards)
{
    short id = 0, category = -1, voice = 0;
    if (!m_map)
        return;
    m_map->GetEditBufferInfo(id, category, voice);
    if (!validCategory(category))
        return;
    // A null cache writes to the member cache. The layout is voiceSize bytes of the edit-buffer
    // category followed by the plug-in board bytes when requested and available.
    QByteArray &target = cache ? *cache : m_editBufferCache;
    const VCEMEM_INFO &c = m_categories.at(category);
    target = QByteArray(c.voiceSize, '\0');
    QByteArray boardBytes;
    if (boards && m_map->GetPlugInBoardBlk()->cacheEditBuffer(&boardBytes))
        target += boardBytes;
    for (const VCEMEM_ADRS &row : c.blocks) {
        uchar *cur = nullptr;
        int length = 0;
        if (rowEditBuffer(row, cur, length, nullptr, nullptr) && row.offset + length <= c.voiceSize)
            std::memcpy(target.data() + row.offset, cur, size_t(length));
    }
}

bool CVceMem::restoreEditBuffer(const QByteArray *cache, bool boards)
{
    short id = 0, category = -1, voice = 0;
    if (!m_map)
        return false;
    m_map->GetEditBufferInfo(id, category, voice);
    if (!validCategory(category))
        return false;
    const QByteArray &source = cache ? *cache : m_editBufferCache;
    const VCEMEM_INFO &c = m_categories.at(category);
    const int boardSize = boards ? m_map->GetPlugInBoardBlk()->GetTotalBlkSize() : 0;
    // The size is checked before anything changes, the board selection
    // included.
    if (source.size() != qsizetype(c.voiceSize) + boardSize)
        return false;
    if (boards)
        m_map->SelectPlugInBoard(-1, false);
    for (const VCEMEM_ADRS &row : c.blocks) {
        uchar *cur = nullptr;
        int length = 0;
        if (rowEditBuffer(row, cur, length, nullptr, nullptr) && row.offset + length <= c.voiceSize)
            std::memcpy(cur, source.constData() + row.offset, size_t(length));
    }
    if (boards && boardSize != 0) {
        const QByteArray rest = source.mid(c.voiceSize);
        m_map->GetPlugInBoardBlk()->restoreEditBuffer(&rest);
    }
    return true;
}

void CVceMem::SetInitVoiceData(bool fromDefaultVoice)
{
    // With false, one entry is rebuilt for each edit category, in category order.
    if (!fromDefaultVoice) {
        m_initVoices.clear();
        for (int c = 0; c < m_categories.size(); ++c) {
            const VCEMEM_INFO &cat = m_categories.at(c);
            if (!cat.edit)
                continue;
            VCEMEM_INIT_INFO init;
            init.category = short(c);
            if (!cat.voices.empty()) {
                init.data = cat.voices.front();
            } else {
                // A current category stores no voices: its initial voice is
                // the edit buffer in its layout.
                QByteArray image;
                CopyTempBuff(short(c), &image);
                init.data.assign(image.constData(), image.constData() + image.size());
            }
            m_initVoices.append(std::move(init));
        }
        return;
    }
    // With true, entries are matched by counting edit categories in that same order, so the list
    // must come from the false path; a category whose default voice is invalid keeps its previous
    // data.
    int k = 0;
    for (int c = 0; c < m_categories.size(); ++c) {
        const VCEMEM_INFO &cat = m_categories.at(c);
        if (!cat.edit)
            continue;
        if (k < m_initVoices.size() && validVoice(c, cat.defVoice))
            m_initVoices[k].data = cat.voices[size_t(cat.defVoice)];
        ++k;
    }
}

const uchar *CVceMem::GetInitVoiceData(short category) const
{
    if (!validCategory(category))
        return nullptr;
    for (const VCEMEM_INIT_INFO &init : m_initVoices) {
        // Data is returned only when its size equals the category's voice size.
        if (init.category == category && init.data.size() == size_t(m_categories.at(category).voiceSize))
            return init.data.data();
    }
    return nullptr;
}

// ---------------------------------------------------------------- preset cache

void CVceMem::StorePresetVoiceData(const QString &path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QDataStream out(&file);
    // Format per preset category: qint32 index, qint32 voice size and quint8 count, then for each
    // voice a quint32 length and the raw bytes.
    out.setVersion(QDataStream::Qt_3_3);
    for (int c = 0; c < m_categories.size(); ++c) {
        const VCEMEM_INFO &cat = m_categories.at(c);
        if (!cat.presetVoice)
            continue;
        out << qint32(c) << qint32(cat.voiceSize) << quint8(cat.voices.size());
        for (const std::vector<uchar> &v : cat.voices) {
            out << quint32(v.size());
            out.writeRawData(reinterpret_cast<const char *>(v.data()), int(v.size()));
        }
    }
    // QSaveFile replaces the file only when every write succeeded; otherwise the existing file
    // stays as it was.
    if (out.status() == QDataStream::Ok)
        file.commit();
    else
        file.cancelWriting();
}

bool CVceMem::LoadPresetVoiceData(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_3_3);
    // Everything is read and checked before a voice changes, so a file that
    // no longer matches the categories leaves the voices as they were.
    std::vector<std::pair<int, std::vector<std::vector<uchar>>>> staged;
    for (int c = 0; c < m_categories.size(); ++c) {
        const VCEMEM_INFO &cat = m_categories.at(c);
        if (!cat.presetVoice)
            continue;
        qint32 index = 0;
        qint32 size = 0;
        quint8 count = 0;
        in >> index >> size >> count;
        // Each record must name the next preset category and match its voice size and voice count
        // exactly.
        if (in.status() != QDataStream::Ok || index != c || size != cat.voiceSize
            || count != cat.voices.size())
            return false;
        std::vector<std::vector<uchar>> voices;
        for (int i = 0; i < count; ++i) {
            quint32 length = 0;
            in >> length;
            // A record of another size than the category's voices would not
            // fit the voice it is meant for.
            if (in.status() != QDataStream::Ok || length != quint32(cat.voiceSize))
                return false;
            std::vector<uchar> v(length);
            if (length > 0 && in.readRawData(reinterpret_cast<char *>(v.data()), int(length)) != int(length))
                return false;
            voices.push_back(std::move(v));
        }
        staged.emplace_back(c, std::move(voices));
    }
    for (auto &entry : staged)
        m_categories[entry.first].voices = std::move(entry.second);
    return true;
}
