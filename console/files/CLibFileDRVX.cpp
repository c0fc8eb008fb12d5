/*
 * Reads and writes a fixed-size voice library image whose layout comes from a definition file and
 * a template file. MakeData reads the layout (header and catalogue sizes, chunk names, one row per
 * bank) and keeps the template. Saving copies the template and writes the root, entry and data
 * chunks over it from the voice map. Loading checks a file's header and catalogue against the
 * template's, then copies each voice's blocks into voice memory through a copy plan; a file of
 * another size or head goes through a converter first. Chunks are found by name in the catalogue,
 * and m_image is a working buffer that most entry points drop before returning.
 */
#include "files/CLibFileDRVX.h"

#include "files/CZantorFileConverter.h"
#include "files/LibraryImage_p.h"
#include "files/MemMap_LibraryFile.h"
#include "model/CIniFileJob.h"
#include "model/CPrmCtrl.h"
#include "model/DefTableRows_p.h"
#include "platform/KFileCodes.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>

#include <algorithm>
#include <cstring>

using LibraryImage::CopyPlan;
using LibraryImage::be32;
using LibraryImage::bytes;
using LibraryImage::inside;
using LibraryImage::tr;

namespace {

// A catalogue offset points at a 32-byte chunk header, so a chunk's data begins 32 bytes later,
// and the root, entry and data records inside a chunk are 32 bytes apart. For example, a catalogue
// offset of 0x1000 gives data at 0x1020 and the third record at 0x1060.
constexpr qint64 kRecord = 32; // chunk header and every chunk record

// Every library object of the voice map reads the template, and a document
// load makes three or four of them: the last template read is kept and
// taken again while its file keeps its size and time. The copy handed out
// is shared until a caller writes to it.
bool readTemplate(const QString &path, QByteArray &out, LibraryFileError &error)
{
    // These statics are shared by every object and thread, and every read or write of them happens
    // under lock. Only one path is kept, so reading two templates in turn reads each of them anew.
    static QMutex lock;
    static QString keptPath;
    static QByteArray kept;
    static qint64 keptSize = -1;
    static QDateTime keptTime;
    const QFileInfo info(path);
    // A missing file gets size -1, and the size >= 0 test below keeps it from ever matching the
    // kept copy.
    const qint64 size = info.exists() ? info.size() : -1;
    const QDateTime time = info.lastModified();
    {
        QMutexLocker guard(&lock);
        // A hit also needs the kept bytes to have the file's current length. The lock covers only
        // this comparison and the store below, never the disk read.
        if (size >= 0 && path == keptPath && size == keptSize && time == keptTime && kept.size() == size) {
            out = kept;
            return true;
        }
    }
    if (!LibraryImage::readWholeFile(path, out, error))
        return false;
    QMutexLocker guard(&lock);
    // The size and time stored are those taken before the read, so a file that changes during the
    // read is read again on the next call.
    keptPath = path;
    kept = out;
    keptSize = size;
    keptTime = time;
    return true;
}

} // namespace

// The definition path is taken before MakeData reads it. Without a map it stays empty, and
// MakeData then fails. MakeData's outcome is kept only in m_error and in whatever layout fields it
// filled.
CLibFileDRVX::CLibFileDRVX(CPrmCtrl *map, const QString &path)
    : m_path(path), m_map(map)
{
    if (m_map)
        m_definitionPath = m_map->GetDefinitionPath();
    MakeData();
    m_converted = false;
    m_converter = nullptr;
    m_libraryLoad = false;
}

CLibFileDRVX::~CLibFileDRVX() = default;

// Reports an error against the library's own path. The bool it hands back is what each caller
// returns.
bool CLibFileDRVX::fail(qint64 offset, const QString &message)
{
    return failIn(m_path, offset, message);
}

// Records the error in m_error through LibraryImage::failWith.
bool CLibFileDRVX::failIn(const QString &file, qint64 offset, const QString &message)
{
    return LibraryImage::failWith(m_error, file, offset, message);
}

// The template is the data folder's path joined to DataFile, with nothing between the two. Without
// a map the path is empty.
QString CLibFileDRVX::templatePath() const
{
    return m_map ? m_map->GetDataFolder() + m_format.dataFile : QString();
}

// Reads the sections in a fixed order and stops at the first gap, naming the section and item in
// the error. The template is read only once the whole layout is in.
bool CLibFileDRVX::MakeData()
{
    using DefTableRows::rowText;
    using DefTableRows::separators;
    const QString def = m_definitionPath;
    // Every layout error is reported against the definition file with offset -1.
    const auto missing = [&](const char *section, const char *item) {
        return failIn(def, -1, tr("[%1] lacks a valid \"%2\"").arg(QLatin1String(section), QLatin1String(item)));
    };
    if (!m_map || def.isEmpty())
        return failIn(def, -1, tr("no memory map to take the library layout from"));
    CIniFileJob job(def);
    if (!job.Opened())
        return failIn(def, -1, tr("the definition file cannot be read"));

    // readFileTypeItems returns the name of the first item it could not read, or null when all
    // were read.
    if (const char *item = LibraryImage::readFileTypeItems(job, m_extension, m_writeFilter, m_readFilter))
        return missing("libraryfile_Com", item);

    if (!job.GetSection("DRVX_Format", nullptr))
        return missing("DRVX_Format", "DataFile");
    char value[CIniFileJob::ValueBufferSize] = {};
    if (!job.GetItem("DataFile", m_format.dataFile) || !LibraryImage::isPlainFileName(m_format.dataFile))
        return missing("DRVX_Format", "DataFile");
    // A folder or ".." here could make a save write anywhere.
    if (!job.GetItem("DuplicateFile", m_format.duplicateFile)
        || (!m_format.duplicateFile.isEmpty() && !LibraryImage::isPlainFileName(m_format.duplicateFile)))
        return missing("DRVX_Format", "DuplicateFile");
    if (!job.GetItem("FileHeaderSize", value))
        return missing("DRVX_Format", "FileHeaderSize");
    // Only the first number in the value is used.
    m_format.fileHeaderSize = job.Get1stNumToken(value, separators());
    if (!job.GetItem("ChunkInformationSize", value))
        return missing("DRVX_Format", "ChunkInformationSize");
    m_format.catalogueSize = job.Get1stNumToken(value, separators());
    // A negative value in either field is reported as FileHeaderSize.
    if (m_format.fileHeaderSize < 0 || m_format.catalogueSize < 0)
        return missing("DRVX_Format", "FileHeaderSize");

    // The root row holds three tokens: the root's name, the name of its data chunk, and the offset
    // of the root data byte in each record. A third token that is not a number gives 0, and
    // writeRootRecord then leaves that byte alone.
    if (!job.GetSection("DRVX_CHUNK_INFO", nullptr) || !job.GetItem("root", value))
        return missing("DRVX_CHUNK_INFO", "root");
    QString token;
    job.Get1stStrToken(value, separators(), m_chunks.root.name);
    job.Get2ndStrToken(m_chunks.root.secondName);
    job.Get2ndStrToken(token);
    m_chunks.rootDataOffset = token.toInt();
    int size = 0;
    if (!job.GetItem("size", size) || size < 0)
        return missing("DRVX_CHUNK_INFO", "size");
    m_chunks.chunks.clear();
    // Chunk rows are read by index, 0 to size-1. Their order is the order the bank rows refer to.
    for (int i = 0; i < size; ++i) {
        if (!rowText(job, i, value))
            return missing("DRVX_CHUNK_INFO", QByteArray::number(i).constData());
        DRVX_CHUNK c;
        job.Get1stStrToken(value, separators(), c.name);
        job.Get2ndStrToken(c.secondName);
        m_chunks.chunks.append(c);
    }

    if (!job.GetSection("DRVX_DATA_INFO", nullptr) || !job.GetItem("size", size) || size < 0)
        return missing("DRVX_DATA_INFO", "size");
    m_rows.clear();
    m_spans.clear();
    for (int i = 0; i < size; ++i) {
        if (!rowText(job, i, value))
            return missing("DRVX_DATA_INFO", QByteArray::number(i).constData());
        DRVX_DATA row;
        // Each bank row names a chunk by index and the first record of the bank inside it. With
        // three chunks, an index of 3 or a negative first entry stops the load.
        row.chunk = short(job.Get1stNumToken(value, separators()));
        row.firstEntry = short(job.Get2ndNumToken());
        if (row.chunk < 0 || row.chunk >= m_chunks.chunks.size() || row.firstEntry < 0)
            return missing("DRVX_DATA_INFO", QByteArray::number(i).constData());
        m_rows.append(row);
    }

    LibraryFileError error;
    // A failed template read leaves its error in m_error and m_fileSize at 0, which BuildImage and
    // NewTempBuff then act on.
    if (!m_map || !readTemplate(templatePath(), m_template, error)) {
        m_error = error;
        m_fileSize = 0;
        return false;
    }
    m_fileSize = int(m_template.size());
    const qint64 head = qint64(m_format.fileHeaderSize) + m_format.catalogueSize;
    // The template must be longer than its header and catalogue. For example, with a 64-byte
    // header and a 256-byte catalogue, a template of 320 bytes or fewer is refused.
    if (head >= m_fileSize)
        return failIn(templatePath(), -1, tr("the template is no longer than its header and catalogue"));
    // These head bytes are what validHead compares a file against to know it for a library of this
    // layout.
    m_templateHead = m_template.left(head);
    return true;
}

// ---------------------------------------------------------------- image

bool CLibFileDRVX::NewTempBuff()
{
    // Zero-filled at the template's size. With m_fileSize 0 this gives an empty buffer and still
    // returns true.
    m_image = QByteArray(m_fileSize, '\0');
    return m_image.size() == m_fileSize;
}

void CLibFileDRVX::DelTempBuff()
{
    m_image = QByteArray();
}

void CLibFileDRVX::DeleteData()
{
    // The template, the rows and the path stay, so the layout keeps working without another
    // MakeData.
    DelTempBuff();
    m_spans.clear();
    m_templateHead = QByteArray();
    m_chunks.chunks.clear();
}

void CLibFileDRVX::SetDataFile()
{
    // Takes the template only when the buffer already has its size, for example right after
    // NewTempBuff.
    if (m_template.size() == m_image.size())
        m_image = m_template;
}

int CLibFileDRVX::CnvByteData(const unsigned char *p)
{
    // Reads four bytes as a big-endian number.
    return int(be32(p));
}

qint64 CLibFileDRVX::GetChunkAddress(const QString &name) const
{
    return chunkAddress(bytes(m_image), m_image.size(), name);
}

qint64 CLibFileDRVX::chunkAddress(const unsigned char *image, qint64 size, const QString &name) const
{
    // A catalogue name field holds four bytes, so a longer name can never match.
    if (name.size() > 4 || !image)
        return -1;
    const QByteArray wanted = name.toLatin1();
    // Catalogue entries are 8 bytes: a name padded with zeros, then a big-endian offset. The scan
    // begins one byte past the header. For example, with a 16-byte header and a 64-byte catalogue,
    // entries are read at 17, 25, and so on while below 80.
    const qint64 first = qint64(m_format.fileHeaderSize) + 1;
    const qint64 end = qint64(m_format.fileHeaderSize) + m_format.catalogueSize;
    for (qint64 p = first; p < end && inside(p, 8, size); p += 8) {
        const uchar *entry = image + p;
        // The name ends at the first zero byte, or after four bytes.
        const int length = int(std::find(entry, entry + 4, uchar(0)) - entry);
        if (QByteArray(reinterpret_cast<const char *>(entry), length) != wanted)
            continue;
        const quint32 offset = be32(entry + 4);
        // An all-ones offset marks a chunk the file does not hold.
        if (offset == 0xFFFFFFFFu)
            return -1;
        const qint64 start = qint64(offset) + kRecord;
        // A start equal to the image size is accepted, as a chunk with no data left.
        return start <= size ? start : -1;
    }
    return -1;
}

bool CLibFileDRVX::writeName(qint64 position, const QString &name, int nameLength)
{
    // The name field is 16 bytes.
    if (!inside(position, 16, m_image.size()))
        return fail(position, tr("the template places a name outside the image"));
    uchar *field = bytes(m_image) + position;
    std::memset(field, 0, 16);
    QByteArray text = name.toLatin1().left(16);
    // The name is cut to 16 characters, then padded with spaces to the bank's name length, which
    // is held to at least the name's own length and at most 16. For example, "Pad" with length 8
    // gives "Pad" plus five spaces, and the field's last 8 bytes stay zero.
    const int padded = std::clamp(nameLength, int(text.size()), 16);
    text = text.leftJustified(padded, ' ');
    std::memcpy(field, text.constData(), size_t(text.size()));
    return true;
}

bool CLibFileDRVX::writeRootRecord(qint64 record, const VCEMEM_CATEGORYINFO &info, short category, int voice,
                                   const QString &name)
{
    uchar out[64] = {};
    // The root data byte is written only when its offset falls inside the record past byte 0, and
    // when the map gives item data. Only the first byte of that data is used. Callers check that
    // the whole 32-byte record lies in the image.
    if (m_chunks.rootDataOffset >= 1 && m_chunks.rootDataOffset < kRecord
        && m_map->GetLibItemData(info.templateNo, category, 2, voice, out))
        m_image[record + m_chunks.rootDataOffset] = char(out[0]);
    return writeName(record + 16, name, info.nameLen);
}

bool CLibFileDRVX::SetRootChunk()
{
    // A template without a root data chunk keeps its bytes, and the build goes on.
    const qint64 dataStart = GetChunkAddress(m_chunks.root.secondName);
    if (dataStart < 0)
        return true;
    // The first record of the root chunk is skipped. Then one record follows per voice of every
    // bank, in bank order. With banks of 128 and 64 voices, voice 3 of bank 1 sits at dataStart +
    // 32 + 32 × 131.
    qint64 r = dataStart + kRecord;
    for (int c = 0; c < m_rows.size(); ++c) {
        const VCEMEM_CATEGORYINFO info = m_map->GetLibCateInfo(c);
        for (int v = 0; v < info.voiceNum; ++v) {
            if (!inside(r, kRecord, m_image.size()))
                return fail(r, tr("the template's root chunk ends before its last voice"));
            if (!writeRootRecord(r, info, short(c), v, voiceName(info, c, v)))
                return false;
            r += kRecord;
        }
    }
    return true;
}

bool CLibFileDRVX::SetEntryChunk()
{
    // Each name record sits at the bank's first entry plus the voice, in the chunk that carries
    // the row's first name. A bank whose chunk is missing is left as the template has it.
    for (int c = 0; c < m_rows.size(); ++c) {
        const DRVX_DATA &row = m_rows.at(c);
        const qint64 dataStart = GetChunkAddress(m_chunks.chunks.at(row.chunk).name);
        if (dataStart < 0)
            continue;
        const VCEMEM_CATEGORYINFO info = m_map->GetLibCateInfo(c);
        for (int v = 0; v < info.voiceNum; ++v) {
            const qint64 record = dataStart + (qint64(row.firstEntry) + v) * kRecord;
            if (!writeName(record, voiceName(info, c, v), info.nameLen))
                return false;
        }
    }
    return true;
}

bool CLibFileDRVX::SetDataChunk()
{
    // The data chunk is the row's second name. Each voice's 32-byte index record holds, at byte 8,
    // a big-endian offset counted from the chunk header. For a catalogue offset of 0x1000 and an
    // index offset of 0x200, dataStart is 0x1020 and the blocks go at 0x1200.
    for (int c = 0; c < m_rows.size(); ++c) {
        const DRVX_DATA &row = m_rows.at(c);
        const qint64 dataStart = GetChunkAddress(m_chunks.chunks.at(row.chunk).secondName);
        if (dataStart < 0)
            continue;
        const LibraryImage::LayoutSpans &spans = categorySpans(c);
        const int voices = m_map->GetLibCateInfo(c).voiceNum;
        for (int v = 0; v < voices; ++v) {
            const qint64 record = dataStart + (qint64(row.firstEntry) + v) * kRecord;
            if (!inside(record, kRecord, m_image.size()))
                return fail(record, tr("the template's data chunk ends before its last voice"));
            const uchar *voice = m_map->GetVoiceMem(short(c), short(v), nullptr);
            // A voice the map does not have ends its bank, and the rest of the bank keeps the
            // template's bytes.
            if (!voice)
                break;
            qint64 position = dataStart + qint64(be32(bytes(m_image) + record + 8)) - kRecord;
            // The layout's blocks lie back to back in the file, each taken from its own offset in
            // voice memory.
            for (const LibraryImage::BlockSpan &b : spans.blocks) {
                if (!inside(position, b.size, m_image.size()))
                    return fail(record + 8, tr("the template places a voice outside the image"));
                std::memcpy(bytes(m_image) + position, voice + b.voiceOffset, size_t(b.size));
                position += b.size;
            }
            // A layout naming a block the map lacks leaves the rest of the
            // category as the template has it.
            if (!spans.complete)
                break;
        }
    }
    return true;
}

bool CLibFileDRVX::BuildImage()
{
    // A layout or template that failed to read leaves m_fileSize at 0 or a template of another
    // size, and both are refused here.
    if (m_fileSize <= 0 || !m_map || m_template.size() != m_fileSize)
        return fail(-1, tr("the library layout could not be read"));
    // The template is the whole image before the chunks are written over
    // it: taken as it is, without a zero-filled buffer first.
    m_image = m_template;
    // Writes go through raw pointers, so m_image is made its own copy first. m_template and the
    // cached template in readTemplate keep their bytes.
    m_image.detach();
    // Every voice of a category is asked for the same addresses (its name,
    // its root data byte, its blocks): each is found once.
    CVceMem::LookupMemo memo(*m_map->GetVceMem());
    // The root and the entry chunks both name every voice: each name is
    // looked up once.
    m_names.clear();
    // Names are looked up once per bank and voice. voiceName serves them from m_names until the
    // clear below. After that, PutVoice and other callers look names up in the map again.
    for (int c = 0; c < m_rows.size(); ++c) {
        const VCEMEM_CATEGORYINFO info = m_map->GetLibCateInfo(c);
        QStringList names;
        names.reserve(qMax(0, int(info.voiceNum)));
        for (int v = 0; v < info.voiceNum; ++v)
            names.append(m_map->GetLibItemName(info.templateNo, short(c), 0, v));
        m_names.append(names);
    }
    // The chunks are written root, entry, then data, stopping at the first failure. Any writes
    // already made stay in m_image.
    const bool ok = SetRootChunk() && SetEntryChunk() && SetDataChunk();
    m_names.clear();
    return ok;
}

QString CLibFileDRVX::voiceName(const VCEMEM_CATEGORYINFO &info, int category, int voice) const
{
    // When the name was not gathered for this bank and voice, it is asked of the map.
    if (category < m_names.size() && voice < m_names.at(category).size())
        return m_names.at(category).at(voice);
    return m_map->GetLibItemName(info.templateNo, short(category), 0, voice);
}

const LibraryImage::LayoutSpans &CLibFileDRVX::categorySpans(int category)
{
    // There is one slot per bank row. A change in the row count drops every kept layout.
    if (m_spans.size() != size_t(m_rows.size())) {
        m_spans.clear();
        m_spans.resize(size_t(m_rows.size()));
    }
    // Each layout is built on first use and then reused. It lives on the heap, so a returned
    // reference stays valid until m_spans is cleared.
    std::unique_ptr<LibraryImage::LayoutSpans> &kept = m_spans[size_t(category)];
    if (!kept)
        kept = std::make_unique<LibraryImage::LayoutSpans>(
            LibraryImage::layoutSpans(m_map, short(category), m_rows.at(category).chunk));
    return *kept;
}

bool CLibFileDRVX::validHead(const unsigned char *data, qint64 size) const
{
    // Before MakeData has kept a head, every buffer is refused. Only the bytes up to the end of
    // the catalogue are compared.
    if (!data || m_templateHead.isEmpty() || size < m_templateHead.size())
        return false;
    return std::memcmp(data, m_templateHead.constData(), size_t(m_templateHead.size())) == 0;
}

bool CLibFileDRVX::CheckFileHeader(bool quiet) const
{
    // Also needs the working image to be exactly the template's size.
    return CheckFileHeader(bytes(m_image), quiet) && m_image.size() == m_fileSize;
}

bool CLibFileDRVX::CheckFileHeader(const unsigned char *data, bool) const
{
    // The size passed in is m_fileSize, so data must hold at least the head's bytes.
    return validHead(data, m_fileSize);
}

// ---------------------------------------------------------------- staging

bool CLibFileDRVX::planLoad(const unsigned char *image, CopyPlan &plan)
{
    // Nothing is copied here. The plan keeps pointers into image and voice memory, so image must
    // hold m_fileSize bytes and outlive the plan.
    if (!m_map || !image)
        return fail(-1, tr("nothing to load"));
    // The layouts are walked on the first voice of each category.
    CVceMem::LookupMemo memo(*m_map->GetVceMem());
    // A voice's blocks follow one another in the file; in the voice memory
    // they make as many runs (joined copies) as the layout has breaks.
    size_t copies = 0;
    // Reserves a count of runs: contiguous blocks in voice memory join into one run. Blocks
    // (0,10), (10,20) and (40,8) make 2 runs, so a bank of 128 voices adds 256.
    for (int c = 0; c < m_rows.size(); ++c) {
        const LibraryImage::LayoutSpans &spans = categorySpans(c);
        size_t runs = 0;
        for (size_t i = 0; i < spans.blocks.size(); ++i) {
            const LibraryImage::BlockSpan &b = spans.blocks[i];
            if (i == 0 || b.voiceOffset != spans.blocks[i - 1].voiceOffset + spans.blocks[i - 1].size)
                ++runs;
        }
        copies += runs * size_t(qMax(0, int(m_map->GetLibCateInfo(c).voiceNum)));
    }
    plan.reserve(plan.count() + copies);
    // The records inside the chunks come from the file: every offset is
    // checked against the image before a byte is taken.
    for (int c = 0; c < m_rows.size(); ++c) {
        const DRVX_DATA &row = m_rows.at(c);
        // Chunk addresses and voice offsets here come from the image passed in, not from m_image.
        const qint64 dataStart = chunkAddress(image, m_fileSize, m_chunks.chunks.at(row.chunk).secondName);
        if (dataStart < 0)
            continue;
        const LibraryImage::LayoutSpans &spans = categorySpans(c);
        const int voices = m_map->GetLibCateInfo(c).voiceNum;
        for (int v = 0; v < voices; ++v) {
            const qint64 record = dataStart + (qint64(row.firstEntry) + v) * kRecord;
            if (!inside(record, kRecord, m_fileSize))
                return fail(record, tr("the index record of voice %1 of bank %2 lies past the end").arg(v + 1).arg(c));
            uchar *voice = m_map->GetVoiceMem(short(c), short(v), nullptr);
            // A voice the map does not have ends its bank, as the image build does.
            if (!voice)
                break;
            const quint32 offset = be32(image + record + 8);
            qint64 position = dataStart + qint64(offset) - kRecord;
            for (const LibraryImage::BlockSpan &b : spans.blocks) {
                if (!inside(position, b.size, m_fileSize))
                    return fail(record + 8, tr("voice %1 of bank %2 points to offset %3, outside the file")
                                                .arg(v + 1)
                                                .arg(c)
                                                .arg(offset));
                plan.add(voice + b.voiceOffset, image + position, size_t(b.size));
                position += b.size;
            }
        }
    }
    return true;
}

bool CLibFileDRVX::loadFromImage(const unsigned char *image)
{
    // Refuses an image whose header and catalogue differ from the template's, before any voice is
    // planned.
    if (!validHead(image, m_fileSize))
        return fail(0, tr("the header and catalogue are not those of a %1 library").arg(m_extension));
    return LibraryImage::loadPlanned(*this, image);
}

bool CLibFileDRVX::CopyAllBankToLibrary()
{
    // Needs an image read in at full size, for example by ReadDRVXFile or OpenPluginLibFile.
    if (m_image.size() != m_fileSize)
        return fail(-1, tr("no library is open"));
    return LibraryImage::loadPlanned(*this, bytes(m_image));
}

// ---------------------------------------------------------------- streams

bool CLibFileDRVX::LibrarySave(QDataStream *stream)
{
    // QDataStream::writeBytes puts a length before the bytes, and LibraryLoad(QDataStream*) reads
    // that length back as a quint32.
    if (!stream || !BuildImage())
        return false;
    stream->writeBytes(m_image.constData(), uint(m_image.size()));
    // The image is dropped whether or not the stream took it.
    DelTempBuff();
    if (stream->status() != QDataStream::Ok)
        return fail(-1, tr("the stream could not be written"));
    return true;
}

bool CLibFileDRVX::LibraryLoad(QDataStream *stream, unsigned char *copy)
{
    if (!stream)
        return false;
    quint32 length = 0;
    *stream >> length;
    if (stream->status() != QDataStream::Ok)
        return fail(-1, tr("the stream ends before the voice library"));
    // The stream's library must be exactly the template's size.
    if (length != quint32(m_fileSize))
        return fail(-1, tr("the stream's voice library holds %1 bytes instead of %2").arg(length).arg(m_fileSize));
    // Read straight into the caller's copy when there is one: half a
    // megabyte not held twice.
    DelTempBuff();
    QByteArray scratch;
    char *to = reinterpret_cast<char *>(copy);
    // With no copy given, the bytes go to a scratch buffer and are dropped after the head check.
    // The stream is then only read past and checked.
    if (!to) {
        scratch = QByteArray(m_fileSize, Qt::Uninitialized);
        to = scratch.data();
    }
    if (stream->readRawData(to, m_fileSize) != m_fileSize)
        return fail(-1, tr("the stream ends inside the voice library"));
    // Only the header and catalogue are checked, and no voice reaches the map here.
    const bool ok = CheckFileHeader(reinterpret_cast<const uchar *>(to), true);
    if (!ok)
        return fail(0, tr("the voice library in the stream has a foreign header"));
    return true;
}

bool CLibFileDRVX::LibraryLoad(unsigned char *image)
{
    return loadFromImage(image);
}

bool CLibFileDRVX::LibraryLoad(const unsigned char *base, unsigned long offset)
{
    // The library is read at base plus offset, which must have m_fileSize bytes behind it.
    return base && loadFromImage(base + offset);
}

// ---------------------------------------------------------------- files

bool CLibFileDRVX::LibrarySave(unsigned char *buffer, unsigned long offset)
{
    // buffer must hold offset plus the image size.
    if (!buffer || !BuildImage())
        return false;
    std::memcpy(buffer + offset, m_image.constData(), size_t(m_image.size()));
    DelTempBuff();
    return true;
}

bool CLibFileDRVX::WriteFile(const unsigned char *image, const QString &path, unsigned long length)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failIn(path, -1, tr("cannot be written: %1").arg(file.errorString()));
    if (file.write(reinterpret_cast<const char *>(image), qint64(length)) != qint64(length) || !file.commit())
        return failIn(path, -1, tr("cannot be written: %1").arg(file.errorString()));
    // The platform type and creator codes are set only after a successful commit.
    KPlatform::setFileTypeAndCreator(path, "XJE_", "!VQ5");
    return true;
}

bool CLibFileDRVX::LibrarySave(const QString &path)
{
    bool ok = false;
    {
        // The wait cursor covers the build and the write only.
        LibraryImage::WaitCursor cursor;
        ok = BuildImage() && WriteFile(bytes(m_image), path, ulong(m_image.size()));
    }
    DelTempBuff();
    // m_path takes the new path whether or not the write succeeded.
    m_path = path;
    // A companion beside a file that was not written would stand alone.
    if (ok)
        SaveDuplicateFile();
    return ok;
}

bool CLibFileDRVX::LibrarySaveAs()
{
    // A layout that could not be read leaves a file size of 0, which the
    // image build refuses.
    return LibrarySave(m_path);
}

bool CLibFileDRVX::WriteDRVXFile(QIODevice *file)
{
    bool ok = false;
    {
        LibraryImage::WaitCursor cursor;
        ok = file && BuildImage();
    }
    // The whole image is written at the device's current position.
    if (ok && file->write(m_image) != m_image.size())
        ok = failIn(m_path, -1, tr("cannot be written: %1").arg(file->errorString()));
    DelTempBuff();
    return ok;
}

bool CLibFileDRVX::ReadDRVXFile(QIODevice *file)
{
    if (!file || !NewTempBuff())
        return false;
    // Exactly m_fileSize bytes are read from the device's current position. The buffer is then
    // copied to the map's banks and dropped.
    if (file->read(m_image.data(), m_fileSize) != m_fileSize) {
        DelTempBuff();
        return fail(file->pos(), tr("the file ends inside the voice library"));
    }
    const bool ok = CopyAllBankToLibrary();
    DelTempBuff();
    return ok;
}

bool CLibFileDRVX::readWhole(QByteArray &data)
{
    LibraryFileError error;
    // Read errors replace m_error.
    if (!LibraryImage::readWholeFile(m_path, data, error)) {
        m_error = error;
        return false;
    }
    return true;
}

bool CLibFileDRVX::ReadFile(unsigned char *buffer, unsigned long length)
{
    QByteArray data;
    if (!buffer || !readWhole(data))
        return false;
    // The file must be exactly length bytes long, longer or shorter alike.
    if (quint64(data.size()) != quint64(length))
        return fail(-1, tr("the file holds %1 bytes, a %2 library %3").arg(data.size()).arg(m_extension).arg(length));
    std::memcpy(buffer, data.constData(), size_t(length));
    return true;
}

bool CLibFileDRVX::OpenLibraryFile()
{
    // The file is read into the working image without a head check or a copy to the map. It stays
    // in m_image.
    return NewTempBuff() && ReadFile(bytes(m_image), ulong(m_fileSize));
}

bool CLibFileDRVX::convertInto(const QByteArray &data)
{
    // Building the image is the costly part: a file of a length no
    // converter takes is refused before it.
    if (!CZantorFileConverter::TakesLength(int(qMin<qsizetype>(data.size(), LibraryImage::kMaxFileSize + 1))))
        return fail(0, tr("neither a %1 library nor a file of %2 bytes that a converter knows")
                           .arg(m_extension)
                           .arg(data.size()));
    // The current voices first: a converter rewrites only what its format
    // holds.
    {
        LibraryImage::WaitCursor cursor;
        // The converter writes over an image already built from the map, so any parts its format
        // lacks keep the current voices.
        if (!BuildImage())
            return false;
    }
    // On success m_image holds the converted library and is kept. On failure it is dropped.
    if (!ConvertData(bytes(data), ulong(data.size()))) {
        DelTempBuff();
        return false;
    }
    return true;
}

bool CLibFileDRVX::convertForImport(const QByteArray &data)
{
    // The plan only checks bounds and is thrown away. m_image is kept for the import.
    if (!convertInto(data))
        return false;
    // The import copies voices out of the image later: check now that
    // every voice lies inside it.
    CopyPlan plan;
    if (!planLoad(bytes(m_image), plan)) {
        DelTempBuff();
        return false;
    }
    return true;
}

bool CLibFileDRVX::LibraryLoad()
{
    // Clears the last conversion, so GetConvertDirectorySize falls back to the library's own bank
    // sizes.
    m_converted = false;
    m_converter = nullptr;
    QByteArray data;
    if (!readWhole(data))
        return false;
    return LibraryLoad(data);
}

bool CLibFileDRVX::LibraryLoad(const QByteArray &data)
{
    m_converted = false;
    m_converter = nullptr;
    bool ok = false;
    // A file of the exact size and head is loaded as it is. Anything else is converted over the
    // current voices and then loaded from m_image.
    if (data.size() == m_fileSize && validHead(bytes(data), data.size()))
        ok = loadFromImage(bytes(data));
    else
        ok = convertInto(data) && loadFromImage(bytes(m_image));
    DelTempBuff();
    return ok;
}

bool CLibFileDRVX::OpenLibraryFile2()
{
    // Every file here goes through convertInto. On success, m_image holds the converted image for
    // the import.
    m_converted = false;
    m_converter = nullptr;
    QByteArray data;
    return readWhole(data) && convertForImport(data);
}

bool CLibFileDRVX::OpenLibraryFile(const QString &)
{
    m_converted = false;
    m_converter = nullptr;
    // The file read is m_path's.
    QByteArray data;
    if (!readWhole(data))
        return false;
    // A native library is checked voice by voice and kept as m_image, with no voice copied to the
    // map. Any other file is converted.
    if (data.size() == m_fileSize && validHead(bytes(data), data.size())) {
        CopyPlan plan;
        if (!planLoad(bytes(data), plan))
            return false;
        m_image = data;
        return true;
    }
    return convertForImport(data);
}

bool CLibFileDRVX::OpenPluginLibFile(const QString &path)
{
    const QString wanted = m_map ? m_map->GetLibFileExtensionName() : QString();
    // The extension is the text after the last dot, compared without regard to case with the map's
    // library extension.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? path.mid(dot + 1) : QString();
    if (wanted.isEmpty() || ext.compare(wanted, Qt::CaseInsensitive) != 0)
        return failIn(path, -1, tr("not a %1 file").arg(wanted));
    // Title, path and name all take the full path before the read, so they change even if the read
    // fails.
    m_fileTitle = m_path = m_fileName = path;
    QByteArray data;
    if (!readWhole(data))
        return false;
    if (data.size() != m_fileSize || !validHead(bytes(data), data.size()))
        return fail(0, tr("the header and catalogue are not those of a %1 library").arg(m_extension));
    // The image stays in m_image after its banks are copied.
    m_image = data;
    return CopyAllBankToLibrary();
}

bool CLibFileDRVX::ConvertData()
{
    QByteArray data;
    if (!readWhole(data))
        return false;
    return ConvertData(bytes(data), ulong(data.size()));
}

bool CLibFileDRVX::ConvertData(const unsigned char *data, unsigned long length)
{
    // Cleared first, so a failed conversion leaves neither set.
    m_converted = false;
    m_converter = nullptr;
    // The converter writes into the open image, which must be at full size.
    if (m_image.size() != m_fileSize)
        return fail(-1, tr("no library is open"));
    if (length > ulong(LibraryImage::kMaxFileSize)) {
        return fail(-1, tr("%1 bytes are too many for a library or document").arg(length));
    }
    CZantorFileConverter *used = nullptr;
    // The converter must both succeed and name itself. That name then drives
    // GetConvertDirectorySize.
    if (!CZantorFileConverter::ConvertFile(data, int(length), bytes(m_image), m_fileSize, used) || !used)
        return fail(0, tr("neither a %1 library nor a file of %2 bytes that a converter knows")
                           .arg(m_extension)
                           .arg(length));
    m_converted = true;
    m_converter = used;
    return true;
}

// ---------------------------------------------------------------- voices

bool CLibFileDRVX::CopyVoiceDataToLibrary(short bank, short voice, short category, short target)
{
    // GetVoiceAddress sets layout to the bank row's chunk index, which picks the block layout.
    int layout = 0;
    const uchar *data = GetVoiceAddress(bank, voice, layout);
    uchar *to = m_map ? m_map->GetVoiceMem(category, target, nullptr) : nullptr;
    if (!data || !to)
        return false;
    const LibraryImage::LayoutSpans spans = LibraryImage::layoutSpans(m_map, category, layout);
    qint64 position = data - bytes(m_image);
    CopyPlan plan;
    // Every block is checked before any copy, so a voice that runs past the end changes no voice
    // memory.
    for (const LibraryImage::BlockSpan &b : spans.blocks) {
        if (!inside(position, b.size, m_image.size()))
            return fail(position, tr("voice %1 of bank %2 runs past the end").arg(voice + 1).arg(bank));
        plan.add(to + b.voiceOffset, bytes(m_image) + position, size_t(b.size));
        position += b.size;
    }
    plan.execute();
    return true;
}

bool CLibFileDRVX::PutVoice(short category, short voice, short bank, short target)
{
    int layout = 0;
    uchar *data = GetVoiceAddress(bank, target, layout);
    const uchar *from = m_map ? m_map->GetVoiceMem(category, voice, nullptr) : nullptr;
    // The target must be below the bank's voice count. A non-null address also means the bank is a
    // valid row, so the row lookup below has one.
    if (!data || !from || target >= GetDirectorySize(bank))
        return false;
    const LibraryImage::LayoutSpans spans = LibraryImage::layoutSpans(m_map, category, layout);
    const DRVX_DATA &row = m_rows.at(bank);
    // Without a name chunk, names is -1 and the name write is skipped.
    const qint64 names = GetChunkAddress(m_chunks.chunks.at(row.chunk).name);
    const qint64 nameRecord = names + (qint64(row.firstEntry) + target) * kRecord;
    qint64 rootRecord = -1;
    const qint64 root = GetChunkAddress(m_chunks.root.secondName);
    // The root index counts the voices of every earlier bank. With banks of 128 voices, target 5
    // of bank 2 is index 261, at root + 32 + 261 × 32.
    if (root >= 0) {
        qint64 index = target;
        for (int c = 0; c < bank; ++c)
            index += m_map->GetLibCateInfo(c).voiceNum;
        rootRecord = root + kRecord + index * kRecord;
    }
    // Everything is checked before the first byte changes.
    qint64 position = data - bytes(m_image);
    qint64 total = 0;
    for (const LibraryImage::BlockSpan &b : spans.blocks)
        total += b.size;
    // Blocks, name record and root record are all checked before the first byte changes, so a
    // refused voice leaves the image untouched.
    if (!inside(position, total, m_image.size()) || (names >= 0 && !inside(nameRecord, 16, m_image.size()))
        || (rootRecord >= 0 && !inside(rootRecord, kRecord, m_image.size())))
        return fail(position, tr("voice %1 of bank %2 lies outside the image").arg(target + 1).arg(bank));
    for (const LibraryImage::BlockSpan &b : spans.blocks) {
        std::memcpy(bytes(m_image) + position, from + b.voiceOffset, size_t(b.size));
        position += b.size;
    }
    const VCEMEM_CATEGORYINFO info = m_map->GetLibCateInfo(category);
    // The name and root data come from the source voice in the map, written at the target's
    // records.
    const QString name = m_map->GetLibItemName(info.templateNo, category, 0, voice);
    if (names >= 0)
        writeName(nameRecord, name, info.nameLen);
    if (rootRecord >= 0)
        writeRootRecord(rootRecord, info, category, voice, name);
    return true;
}

bool CLibFileDRVX::CopyVoiceDataToBuff(short bank, short voice, unsigned char *out, int outSize)
{
    int layout = 0;
    const uchar *data = GetVoiceAddress(bank, voice, layout);
    int size = 0;
    // Copies the map's voice size as one contiguous run from the image, not block by block. out
    // must hold outSize bytes.
    if (!data || !out || !m_map->GetVoiceMem(bank, voice, &size) || size > outSize
        || !inside(data - bytes(m_image), size, m_image.size()))
        return false;
    std::memcpy(out, data, size_t(size));
    return true;
}

unsigned char *CLibFileDRVX::GetVoiceAddress(short bank, short voice, int &layout)
{
    // A null result means there is no full-size image, the bank is out of range, the chunk is
    // missing, or the record or offset lies outside the image.
    if (bank < 0 || bank >= m_rows.size() || m_image.size() != m_fileSize)
        return nullptr;
    const DRVX_DATA &row = m_rows.at(bank);
    // Set before the later checks, so layout is filled even when null is returned.
    layout = row.chunk;
    const qint64 dataStart = GetChunkAddress(m_chunks.chunks.at(row.chunk).secondName);
    const qint64 record = dataStart + (qint64(row.firstEntry) + voice) * kRecord;
    if (dataStart < 0 || voice < 0 || !inside(record, kRecord, m_image.size()))
        return nullptr;
    const qint64 position = dataStart + qint64(be32(bytes(m_image) + record + 8)) - kRecord;
    // An offset that lands exactly at the end of the image is refused as well.
    if (!inside(position, 0, m_image.size()) || position == m_image.size())
        return nullptr;
    return bytes(m_image) + position;
}

LIBVCEDATA_ADRS CLibFileDRVX::GetVceDataFileBlk(int layout, int i)
{
    // Without a map, the result is a null address with -1.
    return m_map ? m_map->GetBlkAdrs()->GetVceDataFileBlk(layout, i) : LIBVCEDATA_ADRS{nullptr, -1};
}

int CLibFileDRVX::GetDirectorySize(short bank) const
{
    // No image gives 0. Otherwise the map's voice count for the bank is returned.
    if (m_image.isEmpty() || !m_map)
        return 0;
    return m_map->GetLibCateInfo(bank).voiceNum;
}

int CLibFileDRVX::GetConvertDirectorySize(short bank) const
{
    // After a conversion, the converter's bank size is used.
    return m_converted && m_converter ? m_converter->GetBankSize(bank) : GetDirectorySize(bank);
}

QString CLibFileDRVX::GetDirectryName(short bank, short voice) const
{
    if (m_image.isEmpty() || !m_map || bank < 0 || bank >= m_rows.size() || voice < 0)
        return QString();
    const DRVX_DATA &row = m_rows.at(bank);
    const qint64 dataStart = GetChunkAddress(m_chunks.chunks.at(row.chunk).name);
    const int length = m_map->GetLibCateInfo(bank).nameLen;
    if (dataStart < 0)
        return QString();
    // Reads the name from the bank's entry record, up to the bank's name length.
    return LibraryImage::entryName(m_image, dataStart + (qint64(voice) + row.firstEntry) * kRecord, length);
}

bool CLibFileDRVX::SaveDuplicateFile()
{
    // Companion errors go to m_duplicateError and leave m_error alone. With no companion named in
    // the layout, nothing is written.
    m_duplicateError.clear();
    if (m_format.duplicateFile.isEmpty() || !m_map)
        return true;
    const QString source = m_map->GetDataFolder() + m_format.duplicateFile;
    QByteArray data;
    if (!LibraryImage::readWholeFile(source, data, m_duplicateError))
        return false;
    const QFileInfo saved(m_path);
    // The companion takes the saved file's name up to its first dot, plus the last three
    // characters of the companion's name. Saving "/x/My.Lib.drvx" with "Extra.abc" writes
    // "/x/My.abc".
    const QString base = saved.fileName().section(QLatin1Char('.'), 0, 0);
    const QString target = saved.absolutePath() + QLatin1Char('/') + base + QLatin1Char('.')
        + m_format.duplicateFile.right(3);
    const auto skip = [this, &target](const QString &why) {
        return LibraryImage::failWith(m_duplicateError, target, -1, why);
    };
    // Refused when the target is the library just saved, by absolute or canonical path.
    if (QFileInfo(target).absoluteFilePath() == saved.absoluteFilePath()
        || (QFileInfo::exists(target) && QFileInfo(target).canonicalFilePath() == saved.canonicalFilePath()))
        return skip(tr("the companion file would replace the library just saved; it was not written"));
    // Refused when the target has a known library format or the library's own extension.
    if (CLibraryFile::GetFormatCode(target) != -1
        || QFileInfo(target).suffix().compare(m_extension, Qt::CaseInsensitive) == 0)
        return skip(tr("the companion file would replace a library or document; it was not written"));
    QSaveFile file(target);
    // Written through QSaveFile, so a failure leaves any existing companion in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return skip(tr("cannot be written: %1").arg(file.errorString()));
    KPlatform::setFileTypeAndCreator(target, "XJE_", "!VQ5");
    return true;
}
