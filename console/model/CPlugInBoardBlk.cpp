/*
 * Loads a map's plug-in boards and serves their data. MakeList lists the board files, and
 * ReadPlugBoardData reads each one: identity items, then blocks built through the map's CEditorBlk
 * and checked against the map's blocks of the same name, then text and assign tables, then a voice
 * list from a second file whose range sections may nest. Boards that fail are dropped with their
 * reason. Several lookups use the caller-set m_selected, and the edit-buffer methods treat all
 * boards' block memory as one run of bytes in board and block order.
 */
#include "model/CPlugInBoardBlk.h"

#include "model/CEditorBlk.h"
#include "model/CIniFileJob.h"
#include "model/DefTableRows_p.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace {

const char kBoardSection[] = "PlugInBorad"; // the boards' files spell it so
// Name given to each program of a bank LSB that no voice row names.
const QString kSilence = QStringLiteral("Silence");

// Two null arrays count as equal and one null array as different; otherwise the first n bytes are
// compared.
bool sameBytes(const uchar *a, const uchar *b, int n)
{
    return (!a && !b) || (a && b && std::memcmp(a, b, size_t(n)) == 0);
}

// A board block takes the place of the map block of its name: it must lay
// its memory out as that block does, or addresses would resolve into other
// bytes (and outside the voice images made from the map block).
QString shapeDifference(const BLK &board, const BLK &map, int adrLen)
{
    // Reports the first difference in this order: memory size, repeat size, MIDI type, range
    // count, then each range by index; an empty string means the shapes match. Addresses are
    // compared over adrLen bytes.
    if (board.memSize != map.memSize)
        return QStringLiteral("%1 bytes of memory, the map's block %2").arg(board.memSize).arg(map.memSize);
    if (board.rowCount != map.rowCount)
        return QStringLiteral("%1 bytes a repeat, the map's block %2").arg(board.rowCount).arg(map.rowCount);
    if (board.midiType != map.midiType)
        return QStringLiteral("MIDI type %1, the map's block %2").arg(board.midiType).arg(map.midiType);
    if (board.rangeCount != map.rangeCount)
        return QStringLiteral("%1 ranges, the map's block %2").arg(board.rangeCount).arg(map.rangeCount);
    for (int r = 0; r < board.rangeCount; ++r) {
        const BLKADRINFO &a = board.ranges[r];
        const BLKADRINFO &b = map.ranges[r];
        if (a.stride != b.stride || !sameBytes(a.start, b.start, adrLen) || !sameBytes(a.end, b.end, adrLen)
            || !sameBytes(a.low, b.low, adrLen) || !sameBytes(a.high, b.high, adrLen))
            return QStringLiteral("range %1 differs from the map's block").arg(r);
    }
    return QString();
}

} // namespace

PLUGIN_BOARD_DATA::~PLUGIN_BOARD_DATA()
{
    for (BLK &b : blocks)
        CEditorBlk::FreeBlk(b);
}

CPlugInBoardBlk::~CPlugInBoardBlk()
{
    DeleteList();
}

void CPlugInBoardBlk::DeleteList()
{
    // Destroying the unique_ptrs runs each board's destructor, which frees its blocks. m_selected
    // is left as it is, so it may name no board until the caller sets it again.
    m_boards.clear();
    m_skipped.clear();
}

bool CPlugInBoardBlk::MakeList(const QString &mapFolder, CEditorBlk *blocks)
{
    // Stored before any board is read, because readBlocks builds and checks every board's blocks
    // through it.
    m_blocks = blocks;
    // mapFolder must end with a separator: "maps/A/" gives "maps/A/PlugIn".
    m_folder = mapFolder + QStringLiteral("PlugIn");
    DeleteList();
    // Files only: a folder called "x.tpm" is no board. The suffix is matched
    // without regard to case, the largest file first (ties by name).
    const QFileInfoList files = QDir(m_folder).entryInfoList({QStringLiteral("*.tpm")},
                                                               QDir::Files | QDir::NoDotAndDotDot, QDir::Size);
    for (const QFileInfo &file : files) {
        auto data = std::make_unique<PLUGIN_BOARD_DATA>();
        CLoadReason reason;
        // Only boards that read fully are kept, so a board's number is its place among the boards
        // kept, not among the files listed.
        if (ReadPlugBoardData(m_folder + QLatin1Char('/') + file.fileName(), *data, reason)) {
            m_boards.push_back(std::move(data));
            continue;
        }
        m_skipped.append(reason.Text());
        qWarning("Plug-in board left out: %s", qPrintable(reason.Text()));
    }
    return true;
}

bool CPlugInBoardBlk::ReadPlugBoardData(const QString &path, PLUGIN_BOARD_DATA &board, CLoadReason &reason)
{
    CIniFileJob job(path);
    if (!job.Opened() || !job.GetSection(kBoardSection, nullptr))
        return reason.Fail(job);
    int msb = 0, lsb = 0, product = 0;
    // All five items are required. The three numbers are narrowed to uchar, so 300, for example,
    // becomes 44.
    if (!job.GetItem("Name", board.name) || !job.GetItem("MSB", msb) || !job.GetItem("LSB", lsb)
        || !job.GetItem("ProductNo", product) || !job.GetItem("VoiceFile", board.voiceFile))
        return reason.Fail(job);
    board.msb = uchar(msb);
    board.lsb = uchar(lsb);
    board.productNo = uchar(product);
    board.file = path;
    if (!readBlocks(job, board, reason))
        return false;
    int boardTable = -1;
    if (!CDispStyle::ReadTables(job, true, nullptr, board.dispTables, boardTable, reason))
        return false;
    // The assign styles are read from the same board file a second time, through their own reader.
    if (!board.assignStyles.MakeList(path, nullptr, true))
        return reason.Fail(board.assignStyles.ErrorString());
    return ReadVoiceList(m_folder + QLatin1Char('/') + board.voiceFile, board, reason);
}

bool CPlugInBoardBlk::readBlocks(CIniFileJob &job, PLUGIN_BOARD_DATA &board, CLoadReason &reason)
{
    if (!m_blocks)
        return reason.Fail(QStringLiteral("%1: no block map to read the board's blocks with").arg(job.Path()));
    QList<QByteArray> names;
    if (!DefTableRows::readNameList(job, "block_list", names, reason))
        return false;
    // One byte budget, starting at MaxMapMemory for this board, is handed to each of its MakeBlk
    // calls.
    qint64 bytesLeft = CEditorBlk::MaxMapMemory;
    for (const QByteArray &name : std::as_const(names)) {
        BLK block;
        const bool ok = m_blocks->MakeBlk(job, name.constData(), block, nullptr, reason, bytesLeft);
        board.blocks.append(block); // freed with the board, whole or not
        if (!ok)
            return false;
        // Looks for the map block of the same name; an unnamed map block is compared as "". A
        // board block whose name no map block has is kept without a shape check.
        for (int i = 0; i < m_blocks->GetBlkCount(); ++i) {
            BLK own;
            if (!m_blocks->GetBlkByNumber(i, own) || std::strcmp(own.name ? own.name : "", block.name) != 0)
                continue;
            // The address length comes from the map's message formats for the board block's MIDI
            // type.
            const QString why = shapeDifference(block, own, CEditorBlk::AdrLenOf(m_blocks->GetMidiFormatOf(), block.midiType));
            if (!why.isEmpty())
                return reason.Fail(QStringLiteral("%1 [%2]: block \"%3\" has %4")
                                       .arg(QFileInfo(job.Path()).fileName(), QString::fromLatin1(name),
                                            QString::fromLatin1(block.name), why));
            break; // the first map block of that name is the one replaced
        }
    }
    return true;
}

bool CPlugInBoardBlk::ReadVoiceList(const QString &voicePath, PLUGIN_BOARD_DATA &board, CLoadReason &reason)
{
    CIniFileJob job(voicePath);
    if (!job.Opened() || !job.GetSection("vce_list", nullptr))
        return reason.Fail(job);
    int size = 0;
    if (!job.GetItem("size", size))
        return reason.Fail(job);
    char row[CIniFileJob::ValueBufferSize];
    char token[CIniFileJob::TokenBufferSize];
    QList<QPair<int, QByteArray>> rows;
    // Each vce_list row holds a bank MSB and then the name of a section. All rows are gathered
    // before any section is read.
    for (int i = 0; i < size; ++i) {
        if (!DefTableRows::rowText(job, i, row))
            return reason.Fail(job);
        const int msb = job.Get1stNumToken(row, DefTableRows::separators());
        job.Get2ndStrToken(token);
        rows.append({msb, QByteArray(token)});
    }
    // One row budget covers all sections reached from this file's list, across all its rows.
    int rowsLeft = MaxVoiceListRows;
    for (const auto &r : std::as_const(rows)) {
        int index = 0;
        // Rows with the same MSB share one PLUG_VOICE_MSB entry, and entries keep the order in
        // which each MSB first appears.
        while (index < board.voices.size() && board.voices.at(index).msb != r.first)
            ++index;
        if (index == board.voices.size()) {
            PLUG_VOICE_MSB entry;
            entry.msb = r.first;
            board.voices.append(entry);
        }
        // Each row starts with an empty chain and the full program range 0 to 127, so two rows may
        // name the same section.
        QList<QByteArray> open;
        if (!LoadVoiceSection(voicePath, board.voices[index], r.second, 0, 127, open, rowsLeft, reason))
            return false;
    }
    return true;
}

bool CPlugInBoardBlk::LoadVoiceSection(const QString &voicePath, PLUG_VOICE_MSB &msb, const QByteArray &section,
                                       int first, int last, QList<QByteArray> &open, int &rowsLeft,
                                       CLoadReason &reason)
{
    CIniFileJob job(voicePath);
    const QString file = QFileInfo(voicePath).fileName();
    // A range section that leads back to a section being read would never
    // end; a chain deeper than any list needs is refused as well.
    if (open.contains(section))
        return reason.Fail(QStringLiteral("%1 [%2]: the range sections lead back to it")
                               .arg(file, QString::fromLatin1(section)));
    if (open.size() >= MaxVoiceListDepth)
        return reason.Fail(QStringLiteral("%1 [%2]: range sections nested deeper than %3")
                               .arg(file, QString::fromLatin1(section))
                               .arg(MaxVoiceListDepth));
    int type = 0, size = 0;
    if (!job.Opened() || !job.GetSection(section.constData(), nullptr) || !job.GetItem("type", type)
        || !job.GetItem("size", size))
        return reason.Fail(job);
    // Type 0 sections hold ranges that name further sections; type 2 sections hold the voice rows
    // themselves.
    if (type != 0 && type != 2)
        return reason.Fail(job.Fault(QStringLiteral("section type %1 is neither 0 nor 2").arg(type), "type"));
    // A section joins the chain only after its header items are read and leaves it when its rows
    // are done, so sibling ranges may name the same section.
    open.append(section);
    char row[CIniFileJob::ValueBufferSize];
    char token[CIniFileJob::TokenBufferSize];
    for (int i = 0; i < size; ++i) {
        // Each row counts, range rows included, and the count is taken before the row is read:
        // with 65536 rows allowed, the 65537th row read fails.
        if (--rowsLeft < 0)
            return reason.Fail(QStringLiteral("%1 [%2]: the range sections lead to more than %3 rows")
                                   .arg(file, QString::fromLatin1(section))
                                   .arg(MaxVoiceListRows));
        if (!DefTableRows::rowText(job, i, row))
            return reason.Fail(job);
        const int a = job.Get1stNumToken(row, DefTableRows::separators());
        const int z = job.Get2ndNumToken();
        // A range row "a, z, name" reads section name for programs a to z. These bounds replace
        // the caller's range instead of narrowing it.
        if (type == 0) {
            job.Get2ndStrToken(token);
            const QByteArray next(token);
            if (!LoadVoiceSection(voicePath, msb, next, a, z, open, rowsLeft, reason))
                return false;
            continue;
        }
        QString name;
        job.Get2ndStrToken(name);
        // A voice row holds a program, a bank LSB and a name.
        const int program = a;
        const int lsb = z;
        int index = 0;
        while (index < msb.lsbs.size() && msb.lsbs.at(index).lsb != lsb)
            ++index;
        // A new LSB starts with all 128 programs named kSilence, so each program 0 to 127 can be
        // looked up.
        if (index == msb.lsbs.size()) {
            PLUG_VOICE_LSB entry;
            entry.lsb = lsb;
            for (int p = 0; p < 128; ++p)
                entry.names.append(kSilence);
            msb.lsbs.append(entry);
        }
        // A row outside this section's range still creates its LSB entry but names nothing:
        // reached through "0, 63, X", the row "70, 1, Piano" adds LSB 1 with program 70 left as
        // kSilence.
        if (program >= first && program <= last && program >= 0 && program <= 127)
            msb.lsbs[index].names[program] = name;
    }
    open.removeLast();
    return true;
}

// ---------------------------------------------------------------- lookups

const PLUGIN_BOARD_DATA *CPlugInBoardBlk::board(int b) const
{
    // b is checked as non-negative before the unsigned cast, so -1 (no selection) gives null.
    return b >= 0 && size_t(b) < m_boards.size() ? m_boards[size_t(b)].get() : nullptr;
}

PLUGIN_BOARD_DATA *CPlugInBoardBlk::GetPlugInBoardData(int b)
{
    return const_cast<PLUGIN_BOARD_DATA *>(board(b));
}

bool CPlugInBoardBlk::GetPlugInBoardInfo(int b, PLUGIN_BOARD_INFO *info)
{
    const PLUGIN_BOARD_DATA *d = board(b);
    if (!d || !info)
        return false;
    info->name = d->name;
    info->msb = d->msb;
    info->lsb = d->lsb;
    info->productNo = d->productNo;
    info->file = d->file;
    info->voiceFile = d->voiceFile;
    return true;
}

void CPlugInBoardBlk::CheckPlugInBoardBlk(BLK &block)
{
    // Does nothing unless a board is selected and block has a name. Otherwise block takes the
    // value of the selected board's first block of that name, and stays as it is when there is
    // none.
    const PLUGIN_BOARD_DATA *d = board(m_selected);
    if (!d || !block.name)
        return;
    for (const BLK &b : d->blocks) {
        if (b.name && std::strcmp(b.name, block.name) == 0) {
            block = b;
            return;
        }
    }
}

const DSOBJ *CPlugInBoardBlk::GetPlugInBoardDispStyle(int i)
{
    const PLUGIN_BOARD_DATA *d = board(m_selected);
    if (!d || i < 0 || i >= d->dispTables.size())
        return nullptr;
    return &d->dispTables[i];
}

QList<BLK> *CPlugInBoardBlk::GetPlugInBoardBlk(int b)
{
    PLUGIN_BOARD_DATA *d = GetPlugInBoardData(b);
    return d ? &d->blocks : nullptr;
}

QList<BLK> *CPlugInBoardBlk::GetPlugInBoardBlkList()
{
    return GetPlugInBoardBlk(m_selected);
}

QList<DSOBJ> *CPlugInBoardBlk::GetPlugInBoardDispStyleList()
{
    PLUGIN_BOARD_DATA *d = GetPlugInBoardData(m_selected);
    return d ? &d->dispTables : nullptr;
}

CAsgnStyle *CPlugInBoardBlk::GetPlugInBoardAssignStyleList()
{
    PLUGIN_BOARD_DATA *d = GetPlugInBoardData(m_selected);
    return d ? &d->assignStyles : nullptr;
}

// ---------------------------------------------------------------- edit buffer

int CPlugInBoardBlk::GetTotalBlkSize() const
{
    int total = 0;
    for (const auto &d : m_boards) {
        for (const BLK &b : d->blocks)
            total += b.memSize;
    }
    return total;
}

bool CPlugInBoardBlk::cacheEditBuffer(QByteArray *out) const
{
    const int total = GetTotalBlkSize();
    if (total < 1 || !out)
        return false;
    out->resize(total);
    int at = 0;
    // Blocks follow one another with no gaps. Two blocks of 100 and 28 bytes give 128 bytes, with
    // the second block at offset 100.
    for (const auto &d : m_boards) {
        for (const BLK &b : d->blocks) {
            if (b.memSize > 0)
                std::memcpy(out->data() + at, b.curData, size_t(b.memSize));
            at += b.memSize;
        }
    }
    return true;
}

bool CPlugInBoardBlk::restoreEditBuffer(const QByteArray *in)
{
    const int total = GetTotalBlkSize();
    // Only the total size is checked, so the bytes return to the right blocks only while the same
    // boards and block sizes are loaded as when they were cached.
    if (!in || total == 0 || in->size() != total)
        return false;
    int at = 0;
    for (const auto &d : m_boards) {
        for (const BLK &b : d->blocks) {
            if (b.memSize > 0)
                std::memcpy(b.curData, in->constData() + at, size_t(b.memSize));
            at += b.memSize;
        }
    }
    return true;
}

void CPlugInBoardBlk::InitData()
{
    for (const auto &d : m_boards) {
        for (const BLK &b : d->blocks) {
            if (b.memSize <= 0)
                continue;
            std::memcpy(b.curData, b.defData, size_t(b.memSize));
            std::memcpy(b.refData, b.defData, size_t(b.memSize));
        }
    }
}

int CPlugInBoardBlk::boardIdentifier2RTIdx(int id) const
{
    for (size_t b = 0; b < m_boards.size(); ++b) {
        const PLUGIN_BOARD_DATA &d = *m_boards[b];
        // The id packs MSB, LSB and product number one byte each: MSB 0x3F, LSB 0x01 and product
        // 0x05 match id 0x3F0105. The index is raised by one so that 0 can mean no board.
        if ((int(d.msb) << 16 | int(d.lsb) << 8 | int(d.productNo)) == id)
            return int(b) + 1;
    }
    return 0;
}

// ---------------------------------------------------------------- voice list

const PLUG_VOICE_MSB *CPlugInBoardBlk::msbEntry(int b, int msb) const
{
    const PLUGIN_BOARD_DATA *d = board(b);
    if (!d)
        return nullptr;
    for (const PLUG_VOICE_MSB &m : d->voices) {
        if (m.msb == msb)
            return &m;
    }
    return nullptr;
}

int CPlugInBoardBlk::GetMSBCount(int b) const
{
    const PLUGIN_BOARD_DATA *d = board(b);
    return d ? int(d->voices.size()) : 0;
}

int CPlugInBoardBlk::GetMSB(int b, int i) const
{
    const PLUGIN_BOARD_DATA *d = board(b);
    return d && i >= 0 && i < d->voices.size() ? d->voices.at(i).msb : 0;
}

int CPlugInBoardBlk::GetMSBIndex(int b, int msb) const
{
    const PLUGIN_BOARD_DATA *d = board(b);
    for (int i = 0; d && i < d->voices.size(); ++i) {
        if (d->voices.at(i).msb == msb)
            return i;
    }
    // A missing MSB answers 0, which is also the first entry's index; GetLSBIndex does the same
    // for a missing LSB.
    return 0;
}

int CPlugInBoardBlk::GetLSBCount(int b, int msb) const
{
    const PLUG_VOICE_MSB *m = msbEntry(b, msb);
    return m ? int(m->lsbs.size()) : 0;
}

int CPlugInBoardBlk::GetLSB(int b, int msb, int i) const
{
    const PLUG_VOICE_MSB *m = msbEntry(b, msb);
    return m && i >= 0 && i < m->lsbs.size() ? m->lsbs.at(i).lsb : 0;
}

int CPlugInBoardBlk::GetLSBIndex(int b, int msb, int lsb) const
{
    const PLUG_VOICE_MSB *m = msbEntry(b, msb);
    for (int i = 0; m && i < m->lsbs.size(); ++i) {
        if (m->lsbs.at(i).lsb == lsb)
            return i;
    }
    return 0;
}

QString CPlugInBoardBlk::GetVoiceName(int b, int msb, int lsb, int program) const
{
    const PLUG_VOICE_MSB *m = msbEntry(b, msb);
    if (!m)
        return QStringLiteral("Silent");
    for (const PLUG_VOICE_LSB &l : m->lsbs) {
        if (l.lsb == lsb)
            return program >= 0 && program < l.names.size() ? l.names.at(program) : kSilence;
    }
    return QStringLiteral("Silent");
}
