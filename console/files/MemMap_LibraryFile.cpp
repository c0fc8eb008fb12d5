/*
 * Reads and writes a fixed-size library image whose layout (file size, header strings and offsets,
 * directory rows and voice-data rows) is read once from a definition file by MakeData during
 * construction. When the definition names the DRVX format, each public operation that has a
 * container branch forwards to a CLibFileDRVX container instead. Saving builds m_image from the
 * memory map in a fixed order (file header, voice header, directory names, voice records) and then
 * writes it. Loading checks the header and gathers byte copies into a CopyPlan that is executed
 * only once every copy has been validated. When the map holds a voice map, a document is the voice
 * library image, then this multi image, then a mute and solo trailer; a temporary CLibraryFile for
 * the voice map handles the voice part, and m_pending carries a parsed document from ReadFile to
 * LibraryLoad.
 */
#include "files/MemMap_LibraryFile.h"

#include "files/CLibFileDRVX.h"
#include "files/CZKFToRXZKFConverter.h"
#include "files/CZantorFileConverter.h"
#include "files/LibraryImage_p.h"
#include "model/CIniFileJob.h"
#include "model/CPrmCtrl.h"
#include "model/DefTableRows_p.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <utility>

using LibraryImage::CopyPlan;
using LibraryImage::bytes;
using LibraryImage::inside;
using LibraryImage::tr;

// Prefix of every mute and solo trailer. GetMuteSoloStatus writes it, and ExtractMuteSoloStatus
// and SetMuteSoloStatus accept a trailer only when its first kMarkerLength bytes match this
// prefix.
const char *const CLibraryFile::kMuteSoloMarker = "mutesolo:A7C5FEA3-5949-49e4-A822-822B7F0AC2BF|";

namespace {

// Count of leading bytes compared against kMuteSoloMarker. SetMuteSoloStatus also starts reading
// the part flags at this index.
constexpr int kMarkerLength = 46;
// Parts covered by the trailer. Each part takes two characters, mute then solo, so the flags fill
// 2 * kParts characters after the marker.
constexpr int kParts = 16;

} // namespace

// The layout is read eagerly. A failure is stored in m_error rather than stopping construction, so
// the object can exist with an unread layout; BuildImage later rejects a file size of 0 or less.
CLibraryFile::CLibraryFile(CPrmCtrl *map, const QString &path)
    : m_path(path), m_map(map)
{
    // Without a map there is no definition path, and MakeData then fails with "no memory map".
    if (m_map)
        m_definitionPath = m_map->GetDefinitionPath();
    // The result is not checked here. A layout failure stays in m_error and is reported through
    // lastError().
    MakeData();
    m_converted = false;
    m_converter = nullptr;
    // Prepares the converters that ConvertData, parseDocument and convertDocument call.
    CZantorFileConverter::initialise();
}

CLibraryFile::~CLibraryFile() = default;

// True only when a map exists and it holds a voice map. This test makes the object the multi side
// of a document: it switches saving, loading and the mute and solo trailer to document handling.
bool CLibraryFile::holdsVoiceMap() const
{
    return m_map && m_map->GetVoiceMap();
}

// Records the error against the library file itself. Callers return its result directly on
// failure.
bool CLibraryFile::fail(qint64 offset, const QString &message)
{
    return failIn(m_path, offset, message);
}

// Like fail, but names another file. Layout errors, for example, name the definition file.
bool CLibraryFile::failIn(const QString &file, qint64 offset, const QString &message)
{
    return LibraryImage::failWith(m_error, file, offset, message);
}

// With a DRVX container, the container's error is returned unless this object has recorded one
// itself. An error from MakeData on this object therefore takes precedence.
const LibraryFileError &CLibraryFile::lastError() const
{
    if (m_container && m_error.isEmpty())
        return m_container->lastError();
    return m_error;
}

// Only a container reports duplicates. A flat image always answers with an empty error.
LibraryFileError CLibraryFile::duplicateError() const
{
    return m_container ? m_container->duplicateError() : LibraryFileError();
}

// ---------------------------------------------------------------- layout

bool CLibraryFile::MakeData()
{
    using DefTableRows::rowText;
    using DefTableRows::separators;
    // A copy of the definition path, captured by the lambda so that every layout error names the
    // definition file.
    const QString def = m_definitionPath;
    // Every layout failure names the section and the item that is missing or out of range.
    // MakeData stops at the first such failure.
    const auto missing = [&](const char *section, const QByteArray &item) {
        return failIn(def, -1, tr("[%1] lacks a valid \"%2\"").arg(QLatin1String(section), QString::fromLatin1(item)));
    };
    // With no map or no definition path there is nothing to read a layout from.
    if (!m_map || def.isEmpty())
        return failIn(def, -1, tr("no memory map to take the library layout from"));
    CIniFileJob job(def);
    if (!job.Opened())
        return failIn(def, -1, tr("the definition file cannot be read"));
    // A zero-filled scratch buffer for raw item values, sized by CIniFileJob.
    char value[CIniFileJob::ValueBufferSize] = {};
    QString text;

    // readFileTypeItems answers with the name of the first item it could not read, or null when
    // all were read.
    if (const char *item = LibraryImage::readFileTypeItems(job, m_common.extension, m_common.writeFilter,
                                                           m_common.readFilter))
        return missing("libraryfile_Com", item);
    if (!job.GetItem("fileSize", value))
        return missing("libraryfile_Com", "fileSize");
    // Only the first numeric token of the value counts.
    m_common.fileSize = job.Get1stNumToken(value, separators());
    // The size is later used to allocate m_image and bounds every put. A negative size, or one
    // larger than kMaxFileSize, is reported as a missing item.
    if (m_common.fileSize < 0 || m_common.fileSize > LibraryImage::kMaxFileSize)
        return missing("libraryfile_Com", "fileSize");
    // Reset first, so that a repeated MakeData does not append to an old list.
    m_exCommon = EX_COMMON_INFO();
    // Optional. Each extra extension comes from numbered row i, for i from 0 to count-1, as the
    // row's first string token. OpenPluginLibFile accepts these in addition to the map's own
    // extension.
    if (job.GetItem("ex_extensions_size", m_exCommon.count)) {
        for (int i = 0; i < m_exCommon.count; ++i) {
            if (!rowText(job, i, value))
                return missing("libraryfile_Com", QByteArray::number(i));
            job.Get1stStrToken(value, separators(), text);
            m_exCommon.extensions.append(text);
        }
    }
    // For DRVX the remaining layout belongs to the container, and the methods with a container
    // branch forward to it from now on. The common items read above (extension, filters, fileSize)
    // stay on this object.
    if (job.GetItem("fileFormat", text) && text == QLatin1String("DRVX")) {
        m_container = std::make_unique<CLibFileDRVX>(m_map, m_path);
        return true;
    }

    // Reads mem_offset, mem_size and the header string of a section. Only a negative offset is
    // rejected here; the size is read but not checked.
    const auto readHeader = [&](const char *section, HEADER_INFO &h) {
        if (!job.GetSection(section, nullptr) || !job.GetItem("mem_offset", h.offset)
            || !job.GetItem("mem_size", h.size) || !job.GetItem("header", value))
            return false;
        job.Get1stStrToken(value, separators(), h.header);
        return h.offset >= 0;
    };
    if (!readHeader("libraryfile_Header", m_header))
        return missing("libraryfile_Header", "header");
    m_exHeaders = EX_HEADER_INFO();
    // Alternative header strings that CheckFileHeader accepts in addition to the main one.
    if (job.GetItem("ex_header_size", m_exHeaders.count)) {
        for (int i = 0; i < m_exHeaders.count; ++i) {
            if (!rowText(job, i, value))
                return missing("libraryfile_Header", QByteArray::number(i));
            job.Get1stStrToken(value, separators(), text);
            m_exHeaders.headers.append(text);
        }
    }
    if (!readHeader("libraryfile_VoiceHeader", m_voiceHeader))
        return missing("libraryfile_VoiceHeader", "header");

    int rows = 0;
    // entryWidth is the number of bytes in one directory name slot, and "size" gives the number of
    // rows. A negative count or width makes the whole layout fail.
    if (!job.GetSection("libraryfile_Directory", nullptr) || !job.GetItem("mem_offset", m_directory.offset)
        || !job.GetItem("mem_size", m_directory.size) || !job.GetItem("directorySize", m_directory.entryWidth)
        || !job.GetItem("size", rows) || rows < 0 || m_directory.entryWidth < 0)
        return missing("libraryfile_Directory", "size");
    m_directory.rows.clear();
    for (int i = 0; i < rows; ++i) {
        if (!rowText(job, i, value))
            return missing("libraryfile_Directory", QByteArray::number(i));
        // Each row gives a bank, its voice count and an offset relative to the directory's
        // mem_offset. For example, offset 64, row offset 32 and width 16 put voice 3 at 64 + 32 +
        // 3*16 = 144.
        DIRCTORY_ROW r;
        r.bank = short(job.Get1stNumToken(value, separators()));
        r.voiceCount = short(job.Get2ndNumToken());
        r.offset = job.Get2ndNumToken();
        m_directory.rows.append(r);
    }

    // Same pattern as the directory. `rows` is reused for this section's row count.
    if (!job.GetSection("library_Voice_Data", nullptr) || !job.GetItem("mem_offset", m_voiceData.offset)
        || !job.GetItem("mem_size", m_voiceData.size) || !job.GetItem("size", rows) || rows < 0)
        return missing("library_Voice_Data", "size");
    m_voiceData.rows.clear();
    for (int i = 0; i < short(rows); ++i) {
        if (!rowText(job, i, value))
            return missing("library_Voice_Data", QByteArray::number(i));
        // Each row gives: the first number, the voice count, the offset within the voice data, the
        // size of one voice record, and the layout index passed to layoutSpans and the block
        // address table.
        VOICEDATA_DATA r;
        r.first = short(job.Get1stNumToken(value, separators()));
        r.voiceCount = short(job.Get2ndNumToken());
        r.offset = job.Get2ndNumToken();
        r.recordSize = job.Get2ndNumToken();
        r.layout = job.Get2ndNumToken();
        // Record positions are computed as offset + voice * recordSize, so a negative record size
        // is refused.
        if (r.recordSize < 0)
            return missing("library_Voice_Data", QByteArray::number(i));
        m_voiceData.rows.append(r);
    }
    return true;
}

// Swaps the map and returns the old one. The layout and m_definitionPath are not read again.
CPrmCtrl *CLibraryFile::AttachPrmCtrl(CPrmCtrl *map)
{
    CPrmCtrl *previous = m_map;
    m_map = map;
    return previous;
}

// This getter and the ones below forward to the container when there is one, and otherwise answer
// from the flat layout or state.
int CLibraryFile::GetFileSize() const
{
    return m_container ? m_container->GetFileSize() : m_common.fileSize;
}

QString CLibraryFile::GetFileName() const
{
    return m_container ? m_container->GetFileName() : m_fileName;
}

QString CLibraryFile::GetLibFilePathName() const
{
    return m_container ? m_container->GetLibFilePathName() : m_path;
}

QString CLibraryFile::GetFileTitle() const
{
    return m_container ? m_container->GetFileTitle() : m_fileTitle;
}

// Keeps the container's path in step. m_fileName and m_fileTitle are left as they were.
void CLibraryFile::SetLibFilePathName(const QString &path)
{
    m_path = path;
    if (m_container)
        m_container->SetLibFilePathName(path);
}

QString CLibraryFile::fileExtension() const
{
    return m_container ? m_container->fileExtension() : m_common.extension;
}

QString CLibraryFile::writeFilter() const
{
    return m_container ? m_container->writeFilter() : m_common.writeFilter;
}

QString CLibraryFile::readFilter() const
{
    return m_container ? m_container->readFilter() : m_common.readFilter;
}

bool CLibraryFile::IsVoiceData() const
{
    // For a flat image, "has voice data" means the working image buffer is currently allocated.
    return m_container ? m_container->IsVoiceData() : !m_image.isEmpty();
}

bool CLibraryFile::IsConvertModule() const
{
    // m_converted is set by ConvertData, convertDocument and loadVoiceLibrary, and cleared at the
    // start of each load.
    return m_container ? m_container->IsConvertModule() : m_converted;
}

CZantorFileConverter *CLibraryFile::GetConvertModule() const
{
    return m_container ? m_container->GetConvertModule() : m_converter;
}

bool CLibraryFile::IsLibraryLoad() const
{
    // m_libraryLoad becomes true when only a voice library was taken, or when a document was
    // committed without a trailer.
    return m_container ? m_container->IsLibraryLoad() : m_libraryLoad;
}

// ---------------------------------------------------------------- image

bool CLibraryFile::NewTempBuff()
{
    // Allocates a zero-filled buffer of exactly fileSize bytes and confirms the size. With a size
    // of 0 it succeeds with an empty buffer, which IsVoiceData then reports as no data.
    if (m_container)
        return m_container->NewTempBuff();
    m_image = QByteArray(m_common.fileSize, '\0');
    return m_image.size() == m_common.fileSize;
}

// Both the container's buffer and this object's own image are released.
void CLibraryFile::DelTempBuff()
{
    if (m_container)
        m_container->DelTempBuff();
    m_image = QByteArray();
}

// Clears the layout rows and the extra lists, while the common items and headers stay. Later
// builds then write no directory entries or voice records.
void CLibraryFile::DeleteData()
{
    if (m_container)
        m_container->DeleteData();
    m_directory.rows.clear();
    m_voiceData.rows.clear();
    m_exCommon = EX_COMMON_INFO();
    m_exHeaders = EX_HEADER_INFO();
    m_image = QByteArray();
}

// The single bounds check for every write into m_image. For example, a 1000-byte image refuses 16
// bytes at position 990. The error names the definition file because a position outside the image
// means the layout is wrong; `region` is marked for translation and translated only when reported.
bool CLibraryFile::put(qint64 position, const void *data, qint64 size, const char *region)
{
    if (!inside(position, size, m_image.size()))
        return failIn(m_definitionPath, position,
                      tr("the library layout places the %1 outside the %2-byte image")
                          .arg(tr(region))
                          .arg(m_image.size()));
    std::memcpy(bytes(m_image) + position, data, size_t(size));
    return true;
}

bool CLibraryFile::SetFileHeader()
{
    // Writes the header's Latin-1 bytes without a terminator at the layout offset.
    const QByteArray h = m_header.header.toLatin1();
    return put(m_header.offset, h.constData(), h.size(), QT_TR_NOOP("file header"));
}

bool CLibraryFile::SetVoiceHeader()
{
    const QByteArray h = m_voiceHeader.header.toLatin1();
    return put(m_voiceHeader.offset, h.constData(), h.size(), QT_TR_NOOP("voice header"));
}

// Writes one entryWidth slot per voice of each directory row's bank, taking names from voice
// memory. A slot stays zero-filled when the name cannot be located.
bool CLibraryFile::SetVoiceDirectory()
{
    if (!m_map)
        return false;
    CVceMem *memory = m_map->GetVceMem();
    const int width = m_directory.entryWidth;
    QByteArray entry(width, '\0');
    for (const DIRCTORY_ROW &row : std::as_const(m_directory.rows)) {
        // The voice count comes from the category info, not from row.voiceCount, and nameAdrs
        // tells GetData which parameter holds the name.
        const VCEMEM_INFO category = m_map->GetLibCateInfoAll(row.bank);
        QByteArray address = category.nameAdrs;
        for (int n = 0; n < category.voiceNum; ++n) {
            // Cleared on each pass, so a failed lookup leaves zeros rather than the previous
            // voice's name.
            entry.fill('\0');
            int size = 0;
            const uchar *image = memory->GetVoiceMem(row.bank, short(n), &size);
            uchar *position = nullptr;
            uchar byteSize = 0;
            short blockSize = 0;
            // GetData points `position` at the name inside the voice's memory. The copy length is
            // the smaller of the slot width and the bytes left in that voice's memory, so with
            // width 16 and 10 bytes left, 10 bytes are copied and 6 stay zero.
            if (image && !address.isEmpty()
                && memory->GetData(row.bank, short(n), bytes(address), position, byteSize, blockSize, true,
                                   int(address.size())))
                std::memcpy(entry.data(), position, size_t(std::min<qint64>(width, image + size - position)));
            // The slot address is the directory offset, plus the row offset, plus n slot widths.
            const qint64 at = qint64(m_directory.offset) + row.offset + qint64(n) * width;
            if (!put(at, entry.constData(), width, QT_TR_NOOP("voice directory")))
                return false;
        }
    }
    return true;
}

// For example, a voice-data offset of 512, row offset 0 and recordSize 128 put voice 2 at 512 + 0
// + 256 = 768.
qint64 CLibraryFile::recordPosition(const VOICEDATA_DATA &row, int voice) const
{
    return qint64(m_voiceData.offset) + row.offset + qint64(voice) * row.recordSize;
}

// Each span first skips its dataOffset gap and then copies `size` bytes, with the position carried
// from span to span. Spans with dataOffset 4 and sizes 10 and 6 write at p+4 and p+18. Writing
// stops at the first span that put refuses.
bool CLibraryFile::putVoiceRecord(qint64 position, const unsigned char *voice,
                                  const LibraryImage::LayoutSpans &spans)
{
    for (const LibraryImage::BlockSpan &span : spans.blocks) {
        position += span.dataOffset;
        if (!put(position, voice + span.voiceOffset, span.size, QT_TR_NOOP("voice data")))
            return false;
        position += span.size;
    }
    return true;
}

// The bank index b also serves as the category for layoutSpans and GetVoiceMem.
bool CLibraryFile::SetVoiceData()
{
    if (!m_map)
        return false;
    for (int b = 0; b < m_voiceData.rows.size(); ++b) {
        const VOICEDATA_DATA &row = m_voiceData.rows.at(b);
        // Computed once per bank, because every voice of a row shares the row's layout.
        const LibraryImage::LayoutSpans spans = LibraryImage::layoutSpans(m_map, short(b), row.layout);
        for (int v = 0; v < row.voiceCount; ++v) {
            const uchar *voice = m_map->GetVoiceMem(short(b), short(v), nullptr);
            // A voice without memory ends this bank's loop, and the next bank still runs.
            if (!voice)
                break;
            if (!putVoiceRecord(recordPosition(row, v), voice, spans))
                return false;
        }
    }
    return true;
}

// The steps run in a fixed order, and && stops at the first failure, which can leave m_image
// partly filled. Callers release it with DelTempBuff in either case.
bool CLibraryFile::BuildImage()
{
    if (m_container)
        return m_container->BuildImage();
    // A layout that failed to load leaves fileSize at 0 or below, and this check catches it before
    // any allocation.
    if (m_common.fileSize <= 0 || !m_map)
        return fail(-1, tr("the library layout could not be read"));
    if (!NewTempBuff())
        return fail(-1, tr("out of memory"));
    return SetFileHeader() && SetVoiceHeader() && SetVoiceDirectory() && SetVoiceData();
}

// Accepts the main header or any extra header at m_header.offset. The range check uses the
// layout's fileSize rather than a real buffer length, so `data` must hold at least fileSize bytes.
// An empty header string never matches.
bool CLibraryFile::CheckFileHeader(const unsigned char *data, bool quiet) const
{
    if (m_container)
        return m_container->CheckFileHeader(data, quiet);
    if (!data)
        return false;
    const auto at = [&](const QString &text) {
        const QByteArray h = text.toLatin1();
        return !h.isEmpty() && inside(m_header.offset, h.size(), m_common.fileSize)
            && std::memcmp(data + m_header.offset, h.constData(), size_t(h.size())) == 0;
    };
    if (at(m_header.header))
        return true;
    return std::any_of(m_exHeaders.headers.cbegin(), m_exHeaders.headers.cend(), at);
}

// Without a data pointer, the check runs on m_image, which must be exactly fileSize bytes long.
bool CLibraryFile::CheckFileHeader(bool quiet) const
{
    if (m_container)
        return m_container->CheckFileHeader(quiet);
    return m_image.size() == m_common.fileSize && CheckFileHeader(bytes(m_image), quiet);
}

// ---------------------------------------------------------------- staging

bool CLibraryFile::planVoice(const unsigned char *image, qint64 imageSize, short bank, short voice, short category,
                             short target, CopyPlan &plan, bool *ended)
{
    // Adds to `plan` the copies that move one voice record (bank, voice) of `image` into the
    // memory of (category, target); nothing is copied yet. `ended` reports that the layout spans
    // were not complete.
    if (ended)
        *ended = false;
    uchar *to = m_map ? m_map->GetVoiceMem(category, target, nullptr) : nullptr;
    // An out-of-range bank, or a target with no memory, is skipped with success, so planLoad goes
    // on to the next voice.
    if (bank < 0 || bank >= m_voiceData.rows.size() || !to)
        return true;
    const VOICEDATA_DATA &row = m_voiceData.rows.at(bank);
    const LibraryImage::LayoutSpans spans = LibraryImage::layoutSpans(m_map, category, row.layout);
    // CopyVoiceDataToLibrary uses this flag to skip renaming a voice that was only partly laid
    // out.
    if (ended)
        *ended = !spans.complete;
    qint64 position = recordPosition(row, voice);
    for (const LibraryImage::BlockSpan &span : spans.blocks) {
        position += span.dataOffset;
        // Each span is checked against the real image size before it is added, so the plan only
        // holds in-range sources.
        if (!inside(position, span.size, imageSize))
            return failIn(m_definitionPath, position,
                          tr("the library layout places voice %1 of bank %2 outside the image").arg(voice + 1).arg(bank));
        // The plan keeps raw pointers, so `image` must stay alive and unchanged until the plan is
        // executed.
        plan.add(to + span.voiceOffset, image + position, size_t(span.size));
        position += span.size;
    }
    return true;
}

// Checks the header, then plans every voice of every voice-data row, with bank equal to category
// and voice equal to target. Nothing reaches voice memory until the caller executes the plan.
bool CLibraryFile::planLoad(const unsigned char *image, CopyPlan &plan)
{
    if (m_container)
        return m_container->planLoad(image, plan);
    if (!m_map || !image)
        return fail(-1, tr("nothing to load"));
    if (!CheckFileHeader(image, true))
        return fail(m_header.offset, tr("the header is not that of a %1 file").arg(m_common.extension));
    for (int b = 0; b < m_voiceData.rows.size(); ++b)
        for (int v = 0; v < m_voiceData.rows.at(b).voiceCount; ++v)
            if (!planVoice(image, m_common.fileSize, short(b), short(v), short(b), short(v), plan))
                return false;
    return true;
}

// Requires a full-size m_image and passes it to LibraryImage::loadPlanned.
bool CLibraryFile::CopyAllBankToLibrary()
{
    if (m_container)
        return m_container->CopyAllBankToLibrary();
    if (m_image.size() != m_common.fileSize)
        return fail(-1, tr("no library is open"));
    return LibraryImage::loadPlanned(*this, bytes(m_image));
}

// Plans all voices of one bank and executes them only if every voice was planned. With a container
// this method does not forward and answers false.
bool CLibraryFile::CopyBankToLibrary(short bank)
{
    if (m_container || bank < 0 || bank >= m_voiceData.rows.size() || m_image.size() != m_common.fileSize)
        return false;
    CopyPlan plan;
    for (int v = 0; v < m_voiceData.rows.at(bank).voiceCount; ++v)
        if (!planVoice(bytes(m_image), m_image.size(), bank, short(v), bank, short(v), plan))
            return false;
    plan.execute();
    return true;
}

// ---------------------------------------------------------------- streams

bool CLibraryFile::LibrarySave(QDataStream *stream)
{
    if (m_container)
        return m_container->LibrarySave(stream);
    // BuildImage fills m_image. writeBytes then writes a quint32 length followed by the bytes,
    // which is the framing LibraryLoad(stream, copy) reads back.
    if (!stream || !BuildImage())
        return false;
    stream->writeBytes(m_image.constData(), uint(m_image.size()));
    DelTempBuff();
    // Only the multi side appends the trailer, as a second length-prefixed block.
    if (holdsVoiceMap()) {
        const std::string trailer = GetMuteSoloStatus();
        stream->writeBytes(trailer.data(), uint(trailer.size()));
    }
    // QDataStream keeps its error status across writes, so one check covers both blocks.
    if (stream->status() != QDataStream::Ok)
        return fail(-1, tr("the stream could not be written"));
    return true;
}

bool CLibraryFile::LibraryLoad(QDataStream *stream, unsigned char *copy)
{
    if (m_container)
        return m_container->LibraryLoad(stream, copy);
    // Cleared first, so that a failed read leaves no stale trailer behind.
    m_pending = Document();
    if (!stream)
        return false;
    // This is the writeBytes length prefix. It must equal fileSize exactly.
    quint32 length = 0;
    *stream >> length;
    if (stream->status() != QDataStream::Ok)
        return fail(-1, tr("the stream ends before the %1 image").arg(m_common.extension));
    if (length != quint32(m_common.fileSize))
        return fail(-1, tr("the stream's %1 image holds %2 bytes instead of %3")
                            .arg(m_common.extension)
                            .arg(length)
                            .arg(m_common.fileSize));
    // Read straight into the caller's copy when there is one.
    DelTempBuff();
    // Without a caller buffer, the image goes into scratch and is discarded. Only the header check
    // and the trailer are kept.
    QByteArray scratch;
    char *to = reinterpret_cast<char *>(copy);
    if (!to) {
        scratch = QByteArray(m_common.fileSize, Qt::Uninitialized);
        to = scratch.data();
    }
    if (stream->readRawData(to, m_common.fileSize) != m_common.fileSize)
        return fail(-1, tr("the stream ends inside the %1 image").arg(m_common.extension));
    // The header result is held back and reported after the trailer, so the stream ends up past
    // the trailer either way.
    const bool ok = CheckFileHeader(reinterpret_cast<const uchar *>(to), true);

    // The trailer block is optional: look at its length before taking it,
    // so that whatever follows in the stream stays where it is.
    QIODevice *device = stream->device();
    if (holdsVoiceMap() && device && !device->atEnd()) {
        // peek does not consume anything. The 4-byte length prefix is decoded in the stream's byte
        // order; for little-endian, bytes 2A 00 00 00 give 42.
        const QByteArray head = device->peek(4);
        if (head.size() == 4) {
            const quint32 n = stream->byteOrder() == QDataStream::BigEndian
                ? LibraryImage::be32(bytes(head))
                : quint32(quint8(head[0])) | (quint32(quint8(head[1])) << 8) | (quint32(quint8(head[2])) << 16)
                    | (quint32(quint8(head[3])) << 24);
            // Only a block whose length equals kTrailerSize is taken. Any other block stays in the
            // stream for the next reader.
            if (n == quint32(kTrailerSize)) {
                // Consumes the prefix that was only peeked at above.
                quint32 skip = 0;
                *stream >> skip;
                QByteArray trailer(kTrailerSize, '\0');
                if (stream->readRawData(trailer.data(), kTrailerSize) != kTrailerSize)
                    return fail(-1, tr("the stream ends inside the mute and solo block"));
                // Stays empty when the block does not start with the marker.
                m_pending.trailer = ExtractMuteSoloStatus(trailer.constData(), ulong(trailer.size()));
            }
        }
    }
    if (!ok)
        return fail(m_header.offset, tr("the %1 image in the stream has a foreign header").arg(m_common.extension));
    return true;
}

bool CLibraryFile::LibraryLoad(unsigned char *image)
{
    if (m_container)
        return m_container->LibraryLoad(image);
    // ReadFile stashed a whole document in m_pending on the multi side.
    if (holdsVoiceMap() && !m_pending.voice.isEmpty() && image) {
        // A document read by ReadFile: its voices go in with this multi
        // image and its trailer, all or nothing.
        Document document = m_pending;
        // The caller's image replaces the stashed multi, so any changes made between ReadFile and
        // this call are the ones loaded.
        document.multi = QByteArray(reinterpret_cast<const char *>(image), m_common.fileSize);
        if (!commitDocument(document))
            return false;
        m_pending = Document();
        return true;
    }
    // Otherwise a plain load, after which mute and solo are cleared and set again from any trailer
    // that LibraryLoad(stream, copy) left in m_pending.
    if (!LibraryImage::loadPlanned(*this, image))
        return false;
    if (holdsVoiceMap()) {
        ClearMuteSoloStatus();
        m_trailerApplied = false;
        if (!m_pending.trailer.empty())
            SetMuteSoloStatus(m_pending.trailer);
    }
    m_pending = Document();
    return true;
}

bool CLibraryFile::LibraryLoad(const unsigned char *base, unsigned long offset)
{
    if (m_container)
        return m_container->LibraryLoad(base, offset);
    // The offset is applied before the image is forwarded. A null base answers false.
    return base && LibraryLoad(const_cast<unsigned char *>(base + offset));
}

// ---------------------------------------------------------------- files

bool CLibraryFile::LibrarySave(unsigned char *buffer, unsigned long offset)
{
    if (m_container)
        return m_container->LibrarySave(buffer, offset);
    // The caller must supply room for fileSize bytes at buffer + offset; the size is not checked
    // here.
    if (!buffer || !BuildImage())
        return false;
    std::memcpy(buffer + offset, m_image.constData(), size_t(m_image.size()));
    DelTempBuff();
    return true;
}

bool CLibraryFile::LibrarySave(const QString &path)
{
    if (m_container)
        return m_container->LibrarySave(path);
    // The wait cursor covers only the build and is released before the write.
    bool ok = false;
    {
        LibraryImage::WaitCursor cursor;
        ok = BuildImage();
    }
    // The image is released whether or not the build or the write succeeded.
    ok = ok && WriteFile(bytes(m_image), path, ulong(m_image.size()));
    DelTempBuff();
    return ok;
}

bool CLibraryFile::LibrarySaveAs()
{
    if (m_container)
        return m_container->LibrarySaveAs();
    // A size of 0 is reported here with its own message. MakeData has already refused negative
    // sizes.
    if (m_common.fileSize == 0)
        return fail(-1, tr("the library layout gives a file size of 0"));
    const bool ok = BuildImage() && WriteFile(bytes(m_image), m_path, ulong(m_image.size()));
    DelTempBuff();
    return ok;
}

bool CLibraryFile::WriteFile(const unsigned char *image, const QString &path, unsigned long length)
{
    if (m_container)
        return m_container->WriteFile(image, path, length);
    // QSaveFile replaces the target only on commit, so a failed write leaves any existing file as
    // it was. The order is the voice library, then `image`, then the trailer.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failIn(path, -1, tr("cannot be written: %1").arg(file.errorString()));
    if (holdsVoiceMap()) {
        // The document: the voice library, the multi, the part states.
        CLibraryFile voice(m_map->GetVoiceMap(), path);
        if (!voice.WriteFile(&file)) {
            m_error = voice.lastError();
            // Discards everything written so far, so no partial document replaces the file.
            file.cancelWriting();
            return false;
        }
    }
    bool ok = file.write(reinterpret_cast<const char *>(image), qint64(length)) == qint64(length);
    if (ok && holdsVoiceMap()) {
        const std::string trailer = GetMuteSoloStatus();
        ok = file.write(trailer.data(), qint64(trailer.size())) == qint64(trailer.size());
    }
    // commit also fails if any earlier write failed.
    if (!ok || !file.commit())
        return failIn(path, -1, tr("cannot be written: %1").arg(file.errorString()));
    return true;
}

// Writes the bare image with no length prefix or trailer. The container uses its DRVX writer
// instead.
bool CLibraryFile::WriteFile(QIODevice *file)
{
    if (m_container)
        return m_container->WriteDRVXFile(file);
    if (!file || !BuildImage())
        return false;
    const bool ok = file->write(m_image) == m_image.size();
    DelTempBuff();
    // On success `ok ||` short-circuits to true; otherwise the error is recorded and its result
    // returned.
    return ok || failIn(m_path, -1, tr("cannot be written: %1").arg(file->errorString()));
}

bool CLibraryFile::ReadFile(QIODevice *file)
{
    if (m_container)
        return m_container->ReadDRVXFile(file);
    // Reads exactly fileSize bytes into a fresh buffer and loads all banks from it. The buffer is
    // released afterwards on every path.
    if (!file || !NewTempBuff())
        return false;
    if (file->read(m_image.data(), m_common.fileSize) != m_common.fileSize) {
        DelTempBuff();
        return fail(file->pos(), tr("the file ends inside the %1 image").arg(m_common.extension));
    }
    const bool ok = CopyAllBankToLibrary();
    DelTempBuff();
    return ok;
}

bool CLibraryFile::readDocument(const QString &path, Document &document)
{
    QByteArray data;
    if (!LibraryImage::readWholeFile(path, data, m_error))
        return false;
    return parseDocument(path, std::move(data), document);
}

// Expected document length: the voice size, plus the multi size, plus the trailer. It is -1 when
// the voice layout gives no size. For example, 1000 + 200 + kTrailerSize.
qint64 CLibraryFile::documentSize() const
{
    const qint64 voiceSize = CLibraryFile(m_map->GetVoiceMap(), m_path).GetFileSize();
    return voiceSize > 0 ? voiceSize + m_common.fileSize + kTrailerSize : -1;
}

// Splits a whole document into its voice, multi and trailer parts, validating sizes and headers.
// Nothing reaches memory here.
bool CLibraryFile::parseDocument(const QString &path, QByteArray data, Document &document)
{
    CLibraryFile voice(m_map->GetVoiceMap(), path);
    const qint64 voiceSize = voice.GetFileSize();
    const qint64 expected = voiceSize + m_common.fileSize + kTrailerSize;
    // A voice layout that failed to load surfaces the temporary object's own error text.
    if (voiceSize <= 0)
        return failIn(path, -1, voice.lastError().text());
    // Only a complete document is taken: a shorter one would load its
    // voices without its multi.
    if (data.size() != expected)
        return fail(data.size() < expected ? data.size() : expected,
                    tr("a multi document holds %1 bytes; this file holds %2").arg(expected).arg(data.size()));
    if (!voice.CheckFileHeader(bytes(data), true))
        return fail(0, tr("the voice library at the start of the document has a foreign header"));

    // The multi image is taken from the converted document (the fix-ups of
    // older multis); the voices are taken as the document holds them. Where
    // the multi lies where the document converter keeps it, only the multi
    // is converted, not the whole document.
    if (voiceSize == CZKFToRXZKFConverter::kMultiImage && m_common.fileSize == CZKFToRXZKFConverter::kMultiSize) {
        document.multi = QByteArray(m_common.fileSize, Qt::Uninitialized);
        if (!CZKFToRXZKFConverter::ConvertMulti(bytes(data), int(data.size()), bytes(document.multi),
                                                int(document.multi.size())))
            return fail(0, tr("the document cannot be converted to the current format"));
    } else {
        // Otherwise the whole document is converted into a buffer of the same size, and the multi
        // is cut from just after the voice part.
        QByteArray converted(data.size(), '\0');
        CZantorFileConverter *used = nullptr;
        if (!CZantorFileConverter::ConvertFile(bytes(data), int(data.size()), bytes(converted),
                                               int(converted.size()), used))
            return fail(0, tr("the document cannot be converted to the current format"));
        document.multi = converted.mid(voiceSize, m_common.fileSize);
    }
    // The header is checked on the converted multi, and the error is positioned within the
    // document.
    if (!CheckFileHeader(bytes(document.multi), true))
        return fail(voiceSize + m_header.offset, tr("the multi in the document has a foreign header"));
    // The trailer is taken from the unconverted data. Because the size equals `expected`, its last
    // kTrailerSize bytes always exist, and the result is empty when the marker is missing.
    document.trailer = ExtractMuteSoloStatus(data.constData() + data.size() - kTrailerSize, ulong(kTrailerSize));
    // The document's own buffer becomes the voice library: half a megabyte
    // not copied again.
    document.voice = std::move(data);
    // Keeps only the leading voice library.
    document.voice.truncate(voiceSize);
    return true;
}

// All or nothing: both plans are built and validated before either is executed.
bool CLibraryFile::commitDocument(const Document &document)
{
    CLibraryFile voice(m_map->GetVoiceMap(), m_path);
    CopyPlan plan;
    // Each part must have exactly its layout's size before any header is read.
    if (document.voice.size() != voice.GetFileSize() || document.multi.size() != m_common.fileSize)
        return fail(-1, tr("the document's parts have the wrong sizes"));
    if (!voice.CheckFileHeader(bytes(document.voice), true))
        return fail(0, tr("the voice library has a foreign header"));
    // The voice plan comes first and the multi plan is appended, so both run in one execution.
    if (!voice.planLoad(bytes(document.voice), plan)) {
        m_error = voice.lastError();
        return false;
    }
    CopyPlan multi;
    if (!planLoad(bytes(document.multi), multi))
        return false;
    plan.append(multi);
    {
        LibraryImage::WaitCursor cursor;
        plan.execute();
    }
    // Mute and solo are cleared and then set from the trailer. With no trailer, m_libraryLoad
    // reports that only the library data was taken.
    ClearMuteSoloStatus();
    m_trailerApplied = false;
    m_libraryLoad = document.trailer.empty();
    if (!document.trailer.empty())
        SetMuteSoloStatus(document.trailer);
    return true;
}

bool CLibraryFile::ReadFile(unsigned char *buffer, unsigned long length)
{
    if (m_container)
        return m_container->ReadFile(buffer, length);
    if (!buffer)
        return false;
    // On the multi side the whole document is read. Only its multi goes into `buffer`, and the
    // document is stashed for LibraryLoad(image) to commit.
    if (holdsVoiceMap()) {
        m_trailerApplied = false;
        m_pending = Document();
        Document document;
        // The caller's buffer must be exactly the multi size.
        if (length != ulong(m_common.fileSize))
            return fail(-1, tr("a multi image holds %1 bytes").arg(m_common.fileSize));
        if (!readDocument(m_path, document))
            return false;
        std::memcpy(buffer, document.multi.constData(), size_t(length));
        m_pending = document;
        return true;
    }
    // Otherwise the file must be exactly `length` bytes, and it is copied as it is, with no header
    // check.
    QByteArray data;
    if (!LibraryImage::readWholeFile(m_path, data, m_error))
        return false;
    if (quint64(data.size()) != quint64(length))
        return fail(-1, tr("the file holds %1 bytes, a %2 file %3").arg(data.size()).arg(m_common.extension).arg(length));
    std::memcpy(buffer, data.constData(), size_t(length));
    return true;
}

bool CLibraryFile::OpenLibraryFile()
{
    if (m_container)
        return m_container->OpenLibraryFile();
    // The file is read into m_image, which stays allocated until DelTempBuff.
    return NewTempBuff() && ReadFile(bytes(m_image), ulong(m_common.fileSize));
}

bool CLibraryFile::loadFlat(bool requireTrailer)
{
    // All load flags and the error are reset before each flat load.
    m_converted = false;
    m_converter = nullptr;
    m_libraryLoad = false;
    m_trailerApplied = false;
    m_error.clear();
    QByteArray data;
    if (!LibraryImage::readWholeFile(m_path, data, m_error))
        return false;
    if (holdsVoiceMap()) {
        // A file of another size than a document may be a voice library on
        // its own; a file of a document's size is a document or nothing.
        const qint64 size = documentSize();
        // OpenLibraryFile(path) passes requireTrailer as true and never falls back to a voice
        // library. LibraryLoad() passes false and allows the fallback.
        if (!requireTrailer && size > 0 && data.size() != size)
            return loadVoiceLibrary(data);
        Document document;
        if (!parseDocument(m_path, std::move(data), document))
            return false;
        // A document without a valid trailer is refused only when a trailer is required. The error
        // points just past the multi.
        if (requireTrailer && document.trailer.empty())
            return fail(qint64(document.voice.size() + document.multi.size()),
                        tr("the document ends without its mute and solo block"));
        return commitDocument(document);
    }
    return loadLibraryData(data);
}

bool CLibraryFile::loadLibraryData(const QByteArray &data)
{
    // Forwards the bytes already read to the container.
    if (m_container)
        return m_container->LibraryLoad(data);
    CopyPlan plan;
    // Data of the exact size with a known header is planned directly.
    if (data.size() == m_common.fileSize && CheckFileHeader(bytes(data), true)) {
        if (!planLoad(bytes(data), plan))
            return false;
    } else {
        // The current voices first: a converter rewrites only what its
        // format holds.
        bool ok = false;
        {
            LibraryImage::WaitCursor cursor;
            // BuildImage runs first, so the parts a converter leaves alone keep the current
            // voices.
            ok = BuildImage() && ConvertData(bytes(data), ulong(data.size()));
        }
        // Planned from the converted m_image rather than from `data`.
        if (!ok || !planLoad(bytes(m_image), plan)) {
            DelTempBuff();
            return false;
        }
    }
    {
        LibraryImage::WaitCursor cursor;
        plan.execute();
    }
    // Released only after execution, because the plan's sources point into m_image.
    DelTempBuff();
    return true;
}

bool CLibraryFile::loadVoiceLibrary(const QByteArray &data)
{
    // A voice library (or an older voice file a converter takes) is no
    // partial document: its voices replace the voice memory's, all or
    // none, and the multi and the parts' mute and solo stay as they are.
    // The load answers false, as it loaded no document; IsLibraryLoad()
    // tells the caller that the voices were taken.
    // The bytes already read are handed on, not read again.
    CLibraryFile voice(m_map->GetVoiceMap(), m_path);
    if (voice.loadLibraryData(data)) {
        m_libraryLoad = true;
        m_converted = voice.IsConvertModule();
        m_converter = voice.GetConvertModule();
        return false;
    }
    // A file that was recognised as a voice library and then refused
    // (an offset outside it) says why; anything else is neither.
    const bool recognised = voice.IsConvertModule()
        || (data.size() == voice.GetFileSize() && voice.CheckFileHeader(bytes(data), true));
    if (recognised) {
        m_error = voice.lastError();
        return false;
    }
    // The error offset is the smaller of the file length and the document length.
    const qint64 expected = documentSize();
    return fail(std::min<qint64>(data.size(), expected),
                tr("this file holds %1 bytes: a multi document holds %2, a voice library %3, and no converter "
                   "knows a voice file of this size and header")
                    .arg(data.size())
                    .arg(expected)
                    .arg(voice.GetFileSize()));
}

bool CLibraryFile::LibraryLoad()
{
    if (m_container)
        return m_container->LibraryLoad();
    return loadFlat(false);
}

bool CLibraryFile::OpenLibraryFile2()
{
    if (m_container)
        return m_container->OpenLibraryFile2();
    m_converted = false;
    m_converter = nullptr;
    QByteArray data;
    if (!LibraryImage::readWholeFile(m_path, data, m_error))
        return false;
    if (!NewTempBuff())
        return fail(-1, tr("out of memory"));
    // Copies at most fileSize bytes. A shorter file leaves the rest of the zero-filled buffer as
    // it is.
    std::memcpy(m_image.data(), data.constData(), size_t(std::min(data.size(), m_image.size())));
    CopyPlan plan;
    if (data.size() == m_common.fileSize && CheckFileHeader(bytes(data), true))
        return planLoad(bytes(m_image), plan) || (DelTempBuff(), false);
    bool ok = false;
    {
        LibraryImage::WaitCursor cursor;
        // Here the image is rebuilt from the headers and directory only, without SetVoiceData,
        // before the converter writes over it.
        ok = SetFileHeader() && SetVoiceHeader() && SetVoiceDirectory()
            && ConvertData(bytes(data), ulong(data.size())) && planLoad(bytes(m_image), plan);
    }
    if (!ok)
        DelTempBuff();
    return ok;
}

bool CLibraryFile::OpenLibraryFile(const QString &path)
{
    m_path = path;
    // The name is the text after the last '/'. A path without '/' leaves m_fileName unchanged.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        m_fileName = path.mid(slash + 1);
    if (m_container) {
        m_container->SetLibFilePathName(path);
        return m_container->OpenLibraryFile(path);
    }
    // Opening a named file requires a document's trailer on the multi side.
    return loadFlat(true);
}

bool CLibraryFile::OpenPluginLibFile(const QString &path)
{
    if (m_container)
        return m_container->OpenPluginLibFile(path);
    // The extension is the text after the last '.'. For "v.ZKF" it is "ZKF", compared without
    // regard to case.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? path.mid(dot + 1) : QString();
    QStringList accepted = m_exCommon.extensions;
    // The map's own extension, when set, is checked before the extra extensions.
    if (m_map && !m_map->GetLibFileExtensionName().isEmpty())
        accepted.prepend(m_map->GetLibFileExtensionName());
    const bool known = std::any_of(accepted.cbegin(), accepted.cend(), [&ext](const QString &e) {
        return !e.isEmpty() && ext.compare(e, Qt::CaseInsensitive) == 0;
    });
    if (!known)
        return failIn(path, -1, tr("not a file of this library"));
    // The title, path and file name all become the full path given.
    m_fileTitle = m_path = m_fileName = path;
    QByteArray data;
    if (!LibraryImage::readWholeFile(path, data, m_error))
        return false;
    if (data.size() != m_common.fileSize || !CheckFileHeader(bytes(data), true))
        return fail(m_header.offset, tr("the header is not that of a %1 file").arg(m_common.extension));
    // The image is kept after loading, so later voice copies can read from it.
    m_image = data;
    return CopyAllBankToLibrary();
}

bool CLibraryFile::ConvertData()
{
    if (m_container)
        return m_container->ConvertData();
    QByteArray data;
    if (!LibraryImage::readWholeFile(m_path, data, m_error))
        return false;
    // Reads the library file and converts it into the already allocated m_image.
    return ConvertData(bytes(data), ulong(data.size()));
}

bool CLibraryFile::ConvertData(const unsigned char *data, unsigned long length)
{
    if (m_container)
        return m_container->ConvertData(data, length);
    m_converted = false;
    m_converter = nullptr;
    // m_image is the converter's target, so it must already exist at full size.
    if (m_image.size() != m_common.fileSize)
        return fail(-1, tr("no library is open"));
    if (length > ulong(LibraryImage::kMaxFileSize))
        return fail(-1, tr("%1 bytes are too many for a library or document").arg(length));
    CZantorFileConverter *used = nullptr;
    // Success also requires the converter to say which converter did the work.
    if (CZantorFileConverter::ConvertFile(data, int(length), bytes(m_image), m_common.fileSize, used) && used) {
        m_converted = true;
        m_converter = used;
        return true;
    }
    // The multi side falls back to converting the data as a whole document.
    if (holdsVoiceMap() && convertDocument(data, length))
        return true;
    return fail(0, tr("neither a %1 file nor a file of %2 bytes that a converter knows")
                       .arg(m_common.extension)
                       .arg(length));
}

bool CLibraryFile::convertDocument(const unsigned char *data, unsigned long length)
{
    CLibraryFile voice(m_map->GetVoiceMap(), m_path);
    const qint64 voiceSize = voice.GetFileSize();
    const qint64 total = voiceSize + m_common.fileSize;
    // The voice size must be positive, and the scratch buffer must stay within kMaxFileSize.
    if (voiceSize <= 0 || total + 4 > LibraryImage::kMaxFileSize)
        return false;
    QByteArray scratch(total + 4, '\0');
    CZantorFileConverter *used = nullptr;
    if (!CZantorFileConverter::ConvertFile(data, int(length), bytes(scratch), int(scratch.size()), used) || !used)
        return false;
    Document document;
    // The converted scratch holds the voice library first and the multi after it.
    document.voice = scratch.left(voiceSize);
    document.multi = scratch.mid(voiceSize, m_common.fileSize);
    // A trailer is looked for only when the data is longer than one.
    if (length > ulong(kTrailerSize))
        document.trailer = ExtractMuteSoloStatus(reinterpret_cast<const char *>(data) + length - kTrailerSize,
                                                 ulong(kTrailerSize));
    if (!commitDocument(document))
        return false;
    // The converted multi is also copied into m_image, which is where loadLibraryData and
    // OpenLibraryFile2 plan the load from.
    std::memcpy(m_image.data(), document.multi.constData(), size_t(m_common.fileSize));
    m_converted = true;
    m_converter = used;
    return true;
}

// ---------------------------------------------------------------- voices

bool CLibraryFile::CopyVoiceDataToLibrary(short bank, short voice, short category, short target, bool checkName)
{
    // The container copies the voice, and the name check runs here for both paths.
    if (m_container) {
        if (!m_container->CopyVoiceDataToLibrary(bank, voice, category, target))
            return false;
        if (checkName)
            CheckVoiceName(category, target);
        return true;
    }
    if (!m_map || bank < 0 || bank >= m_voiceData.rows.size() || m_image.size() != m_common.fileSize)
        return false;
    CopyPlan plan;
    bool ended = false;
    // Nothing is copied unless every span of the voice is in range.
    if (!planVoice(bytes(m_image), m_image.size(), bank, voice, category, target, plan, &ended))
        return false;
    plan.execute();
    // Renaming is skipped when the layout spans were incomplete.
    if (checkName && !ended)
        CheckVoiceName(category, target);
    return true;
}

bool CLibraryFile::CopyLibraryToVoiceData(short category, short voice, short bank, short target)
{
    if (m_container) {
        m_container->CopyLibraryToVoiceData(category, voice, bank, target);
        return true;
    }
    // Copies the opposite way, from voice memory into the record for `target` in bank `bank` of
    // m_image.
    const uchar *from = m_map ? m_map->GetVoiceMem(category, voice, nullptr) : nullptr;
    if (!from || bank < 0 || bank >= m_voiceData.rows.size() || m_image.size() != m_common.fileSize)
        return false;
    const VOICEDATA_DATA &row = m_voiceData.rows.at(bank);
    return putVoiceRecord(recordPosition(row, target), from,
                          LibraryImage::layoutSpans(m_map, category, row.layout));
}

bool CLibraryFile::PutVoice(short category, short voice, short bank, short target)
{
    if (m_container)
        return m_container->PutVoice(category, voice, bank, target);
    // Bank and target are checked against the directory rows, and the data is written before the
    // name.
    if (!m_map || bank < 0 || bank >= m_directory.rows.size() || target < 0
        || target >= m_directory.rows.at(bank).voiceCount || !CopyLibraryToVoiceData(category, voice, bank, target))
        return false;
    const VCEMEM_CATEGORYINFO info = m_map->GetLibCateInfo(category);
    // The name is padded or cut to the slot width with spaces. For width 8, "Piano" becomes "Piano
    // " and "Grand Piano" becomes "Grand Pi".
    const QByteArray name = m_map->GetLibItemName(info.templateNo, category, 0, voice)
                                .toLatin1()
                                .leftJustified(m_directory.entryWidth, ' ', true);
    SetVoiceDirectory(bank, target, reinterpret_cast<const uchar *>(name.constData()));
    return true;
}

// Copies a voice record from m_image into `out`, block by block, packed back to back without gaps.
bool CLibraryFile::CopyVoiceDataToBuff(short bank, short voice, unsigned char *out, int outSize)
{
    if (m_container)
        return m_container->CopyVoiceDataToBuff(bank, voice, out, outSize);
    if (!m_map || !out || bank < 0 || bank >= m_voiceData.rows.size() || m_image.size() != m_common.fileSize)
        return false;
    const VOICEDATA_DATA &row = m_voiceData.rows.at(bank);
    CBlkAdrs *layouts = m_map->GetBlkAdrs();
    qint64 position = recordPosition(row, voice);
    qint64 written = 0;
    // Walks the layout's block table and stops at the first entry with no address or no block
    // parameters, so a partial copy still answers true.
    for (int i = 0; i < layouts->GetBlkAdrsSize(row.layout); ++i) {
        const LIBVCEDATA_ADRS entry = layouts->GetVceDataFileBlk(row.layout, i);
        BLK blk;
        BLKPRM prm;
        if (!entry.address || !m_map->GetBlkPrm(entry.midiType, entry.address, blk, prm))
            break;
        position += prm.dataOffset;
        const qint64 size = blk.rowCount;
        // Both the read from the image and the write to `out` are bounded. With outSize 100, a
        // block of 40 starting at written 70 is refused.
        if (!inside(position, size, m_image.size()) || !inside(written, size, outSize))
            return false;
        std::memcpy(out + written, m_image.constData() + position, size_t(size));
        written += size;
        position += size;
    }
    return true;
}

unsigned char *CLibraryFile::GetVoiceAddress(short bank, short voice, int &layout)
{
    if (m_container)
        return m_container->GetVoiceAddress(bank, voice, layout);
    // Answers a pointer into m_image, which stays valid only until the buffer is released or
    // reallocated.
    if (bank < 0 || bank >= m_voiceData.rows.size() || voice < 0 || m_image.size() != m_common.fileSize)
        return nullptr;
    const VOICEDATA_DATA &row = m_voiceData.rows.at(bank);
    // `layout` is set even when the record turns out to lie outside the image.
    layout = row.layout;
    const qint64 position = recordPosition(row, voice);
    if (!inside(position, row.recordSize, m_image.size()))
        return nullptr;
    return bytes(m_image) + position;
}

LIBVCEDATA_ADRS CLibraryFile::GetVceDataFileBlk(int layout, int i)
{
    if (m_container)
        return m_container->GetVceDataFileBlk(layout, i);
    // Without a map the answer is an entry with no address, which CopyVoiceDataToBuff treats as
    // the end of the table.
    return m_map ? m_map->GetBlkAdrs()->GetVceDataFileBlk(layout, i) : LIBVCEDATA_ADRS{nullptr, -1};
}

void CLibraryFile::SetVoiceDirectory(short bank, short voice, const unsigned char *name)
{
    if (m_container || !name || bank < 0 || bank >= m_directory.rows.size() || voice < 0
        || m_image.size() != m_common.fileSize)
        return;
    // Uses the same slot formula as SetVoiceDirectory(). A refused put is recorded in m_error
    // only.
    const qint64 at = qint64(m_directory.offset) + m_directory.rows.at(bank).offset
        + qint64(voice) * m_directory.entryWidth;
    put(at, name, m_directory.entryWidth, QT_TR_NOOP("voice directory"));
}

bool CLibraryFile::GetDirBankData(short bank, DIRCTORY_ROW &row, unsigned char *&entries)
{
    // Needs a full image and a bank index below the row count. The lookup itself goes by the rows'
    // bank field.
    if (m_container || bank < 0 || m_directory.rows.size() <= bank || m_image.size() != m_common.fileSize)
        return false;
    qint64 total = 0;
    for (const DIRCTORY_ROW &r : std::as_const(m_directory.rows)) {
        if (r.bank == bank) {
            // The address comes from the voice counts of the earlier rows, not from row.offset.
            // With counts 64 and 32, the second row starts 64 slots after the directory offset.
            const qint64 at = qint64(m_directory.offset) + total * m_directory.entryWidth;
            // Only the start of the bank's entries is checked against the image.
            if (!inside(at, 0, m_image.size()))
                return false;
            row = r;
            entries = bytes(m_image) + at;
            return true;
        }
        total += r.voiceCount;
    }
    return false;
}

int CLibraryFile::GetDirectorySize(short bank)
{
    if (m_container)
        return m_container->GetDirectorySize(bank);
    DIRCTORY_ROW row;
    unsigned char *entries = nullptr;
    // Answers 0 when the bank is not found.
    return GetDirBankData(bank, row, entries) ? row.voiceCount : 0;
}

int CLibraryFile::GetConvertDirectorySize(short bank)
{
    if (m_container)
        return m_container->GetConvertDirectorySize(bank);
    // After a conversion, the converter's bank size is reported instead of the directory's.
    return m_converted && m_converter ? m_converter->GetBankSize(bank) : GetDirectorySize(bank);
}

QString CLibraryFile::GetDirectryName(short bank, short voice)
{
    if (m_container)
        return m_container->GetDirectryName(bank, voice);
    DIRCTORY_ROW row;
    unsigned char *entries = nullptr;
    if (!m_map || voice < 0 || !GetDirBankData(bank, row, entries))
        return QString();
    // The name length comes from the map's category info, not from the slot width.
    const int length = m_map->GetLibCateInfo(bank).nameLen;
    return LibraryImage::entryName(m_image, (entries - bytes(m_image)) + qint64(voice) * m_directory.entryWidth,
                                   length);
}

void CLibraryFile::CheckVoiceName(short category, short voice)
{
    if (!m_map)
        return;
    CVceMem *memory = m_map->GetVceMem();
    QString name = memory->GetVoiceName(category, voice);
    // Only when FindVoiceName answers true is the name changed, within the category's name length,
    // and written back.
    if (!memory->FindVoiceName(category, name, voice))
        return;
    memory->ChangeVoiceName(category, name, m_map->GetLibCateInfo(category).nameLen);
    memory->SetVoiceName(category, voice, name);
}

int CLibraryFile::GetFormatCode(const QString &name)
{
    // Only the last three characters count, compared in lower case. "Song.ZKF" gives "zkf", which
    // gives 3. Shorter names and unknown endings give -1.
    if (name.size() < 3)
        return -1;
    const QString ext = name.right(3).toLower();
    static const struct {
        const char *ext;
        int code;
    } kCodes[] = {{"xjb", 0}, {"xjc", 1}, {"xjd", 2}, {"zkb", 2}, {"zkg", 2}, {"xjf", 3}, {"zkc", 3},
                  {"zkf", 3}, {"xjg", 4}, {"zkd", 4}, {"qjf", 5}, {"zkh", 5}};
    for (const auto &c : kCodes)
        if (ext == QLatin1String(c.ext))
            return c.code;
    return -1;
}

// ---------------------------------------------------------------- mute and solo

std::string CLibraryFile::GetMuteSoloStatus() const
{
    // The marker is followed by two characters per part. A part that is muted but not soloed gives
    // "M.", and with no map every pair is "..".
    std::string s(kMuteSoloMarker);
    for (int p = 0; p < kParts; ++p) {
        s += m_map && m_map->IsMuteStatus(p) ? 'M' : '.';
        s += m_map && m_map->IsSoloStatus(p) ? 'S' : '.';
    }
    return s;
}

std::string CLibraryFile::ExtractMuteSoloStatus(const char *data, unsigned long length)
{
    // Answers exactly kTrailerSize bytes when the marker matches, and otherwise an empty string.
    // Any bytes beyond that are ignored.
    if (!data || length < ulong(kTrailerSize) || std::memcmp(data, kMuteSoloMarker, kMarkerLength) != 0)
        return std::string();
    return std::string(data, size_t(kTrailerSize));
}

void CLibraryFile::SetMuteSoloStatus(const std::string &s)
{
    // The string needs the marker plus two characters per part. Otherwise nothing changes and
    // m_trailerApplied is left as it was.
    if (!m_map || s.size() < size_t(kMarkerLength + 2 * kParts)
        || s.compare(0, kMarkerLength, kMuteSoloMarker) != 0)
        return;
    for (int p = 0; p < kParts; ++p) {
        m_map->SetMuteStatus(p, s[size_t(kMarkerLength + 2 * p)] == 'M', false);
        m_map->SetSoloStatus(p, s[size_t(kMarkerLength + 2 * p + 1)] == 'S', false);
    }
    // Set only after every part has been applied.
    m_trailerApplied = true;
}

void CLibraryFile::ClearMuteSoloStatus()
{
    if (!m_map)
        return;
    // Clears mute and solo for each of the kParts parts.
    for (int p = 0; p < kParts; ++p) {
        m_map->SetMuteStatus(p, false, false);
        m_map->SetSoloStatus(p, false, false);
    }
}

// ---------------------------------------------------------------- documents

bool CLibraryFile::SaveDocumentStream(QDataStream &stream)
{
    // Writes the voice block first and then the multi block with its trailer, the order
    // LoadDocumentStream reads them in.
    if (!holdsVoiceMap())
        return fail(-1, tr("only the multi map writes documents"));
    CLibraryFile voice(m_map->GetVoiceMap(), m_path);
    if (!voice.LibrarySave(&stream)) {
        m_error = voice.lastError();
        return false;
    }
    return LibrarySave(&stream);
}

bool CLibraryFile::LoadDocumentStream(QDataStream &stream)
{
    if (!holdsVoiceMap())
        return fail(-1, tr("only the multi map reads documents"));
    CLibraryFile voice(m_map->GetVoiceMap(), m_path);
    // Both are filled by the stream reads before they are used.
    Document document;
    // Sized from the layouts, so that each stream read must match its part exactly.
    document.voice = QByteArray(voice.GetFileSize(), Qt::Uninitialized);
    document.multi = QByteArray(m_common.fileSize, Qt::Uninitialized);
    // An empty buffer also covers a voice layout whose size is 0.
    if (document.voice.isEmpty() || !voice.LibraryLoad(&stream, bytes(document.voice))) {
        m_error = voice.lastError();
        return false;
    }
    // The multi read also leaves any trailer in m_pending.
    if (!LibraryLoad(&stream, bytes(document.multi)))
        return false;
    document.trailer = m_pending.trailer;
    m_pending = Document();
    return commitDocument(document);
}

bool CLibraryFile::LoadDocumentImages(const unsigned char *voiceImage, const unsigned char *multiImage)
{
    if (!holdsVoiceMap())
        return fail(-1, tr("only the multi map reads documents"));
    CLibraryFile voice(m_map->GetVoiceMap(), m_path);
    // Both images must be given, and the voice layout must have a size.
    if (!voiceImage || !multiImage || voice.GetFileSize() <= 0)
        return fail(-1, tr("nothing to load"));
    Document document;
    document.voice = QByteArray(reinterpret_cast<const char *>(voiceImage), voice.GetFileSize());
    document.multi = QByteArray(reinterpret_cast<const char *>(multiImage), m_common.fileSize);
    m_pending = Document();
    const bool ok = commitDocument(document);
    // Without a trailer, commitDocument sets m_libraryLoad to true, and it is cleared here because
    // both images were loaded. Mute and solo stay cleared.
    m_libraryLoad = false;
    return ok;
}
