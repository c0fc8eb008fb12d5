/*
 * Reads and writes the host's project files and serves the component's state through an in-memory
 * IStream. loadFile checks a file's 32-byte header (magic, format, class identifier, byte count)
 * and returns the bytes after it. saveFile builds the same header and writes it, followed by the
 * state, through QSaveFile. The stream reads from the bytes it was built with, moving a position
 * forward, and collects its writes in a separate buffer that is capped at 16 MiB. canWrite checks
 * a path before a save, and sessionFault checks the frame of the state itself, giving offsets
 * counted in the file.
 */
#include "host/ProjectStream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <cstring>

namespace {

const char kMagic[8] = {'R', 'X', '1', '2', 'P', 'R', 'O', 'J'};
constexpr quint32 kFormat = 1;
// The header is 8 magic bytes, 4 for the format, 16 for the class identifier and 4 for the byte
// count, 32 in all. The static_assert ties this to kStateOffset, so the file offsets that
// sessionFault reports stay correct.
constexpr int kHeaderSize = 8 + 4 + 16 + 4;
static_assert(kHeaderSize == ProjectStream::kStateOffset);
// The component states its largest save at 16 MiB; a project claiming more is broken.
constexpr quint32 kMaxState = 16u * 1024u * 1024u;

} // namespace

ProjectStream::ProjectStream(const QByteArray &bytes)
    : m_bytes(bytes)
{
}

KRESULT ProjectStream::Read(void *buffer, uint32_t count, uint32_t *read)
{
    // *read is zeroed first so that every failing return reports nothing read.
    if (read)
        *read = 0;
    if (count == 0)
        return KResult::Ok;
    if (!buffer)
        return KResult::InvalidArg;
    // Reads are all-or-nothing: asking for 10 bytes with 6 left returns Fail and leaves the
    // position where it was, with no short read.
    if (qsizetype(count) > remaining())
        return KResult::Fail;
    std::memcpy(buffer, m_bytes.constData() + m_position, count);
    m_position += count;
    if (read)
        *read = count;
    return KResult::Ok;
}

KRESULT ProjectStream::Write(const void *buffer, uint32_t count, uint32_t *written)
{
    if (written)
        *written = 0;
    if (count == 0)
        return KResult::Ok;
    if (!buffer)
        return KResult::InvalidArg;
    // The size is widened to 64 bits so that size plus count cannot wrap. A write that would take
    // the buffer past 16 MiB is refused whole, and nothing is appended.
    if (quint64(m_written.size()) + count > kMaxState)
        return KResult::OutOfMemory;
    m_written.append(static_cast<const char *>(buffer), qsizetype(count));
    if (written)
        *written = count;
    return KResult::Ok;
}

bool ProjectStream::loadFile(const QString &path, const K_GUID &classId, QByteArray *state, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: cannot be read: %2").arg(path, file.errorString());
        return false;
    }
    // No more is read than a project can hold, however large the file; a
    // file's size is known before it is read, a pipe's only while it is.
    const qint64 most = qint64(kHeaderSize) + kMaxState;
    const bool sequential = file.isSequential();
    // A pipe is read up to one byte past the limit, so an oversize stream shows as bytes.size() >
    // most. A regular file over the limit is not read at all.
    const QByteArray bytes = sequential ? file.read(most + 1) : file.size() > most ? QByteArray() : file.readAll();
    if ((!sequential && file.size() > most) || bytes.size() > most) {
        *error = QStringLiteral("%1: larger than any project of this editor (at most %2 bytes)")
                     .arg(path)
                     .arg(most);
        return false;
    }
    // A file too short to hold a header is treated like one with the wrong magic.
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.constData(), kMagic, 8) != 0) {
        *error = QStringLiteral("%1: not a project file of this editor (its first bytes are not \"RX12PROJ\")").arg(path);
        return false;
    }
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    const quint32 format = qFromBigEndian<quint32>(b + 8);
    if (format != kFormat) {
        *error = QStringLiteral("%1: project format %2 at byte 8; this editor reads format %3")
                     .arg(path).arg(format).arg(kFormat);
        return false;
    }
    if (std::memcmp(b + 12, classId.bytes, 16) != 0) {
        *error = QStringLiteral("%1: the project belongs to another editor (class identifier at byte 12)").arg(path);
        return false;
    }
    const quint32 size = qFromBigEndian<quint32>(b + 28);
    // The count must match the rest of the file exactly. A header that says 100 with 90 bytes
    // after it is refused, and so are trailing bytes.
    if (size > kMaxState || qsizetype(size) != bytes.size() - kHeaderSize) {
        *error = QStringLiteral("%1: the editor state announces %2 bytes at byte 28, the file holds %3")
                     .arg(path).arg(size).arg(bytes.size() - kHeaderSize);
        return false;
    }
    *state = bytes.mid(kHeaderSize);
    return true;
}

bool ProjectStream::saveFile(const QString &path, const K_GUID &classId, const QByteArray &state, QString *error)
{
    if (quint64(state.size()) > kMaxState) {
        *error = QStringLiteral("%1: the editor state (%2 bytes) is larger than a project may hold")
                     .arg(path).arg(state.size());
        return false;
    }
    // The header is laid out exactly as loadFile reads it back: big-endian fields at bytes 8 and
    // 28.
    QByteArray header(kHeaderSize, '\0');
    auto *b = reinterpret_cast<uchar *>(header.data());
    std::memcpy(b, kMagic, 8);
    qToBigEndian<quint32>(kFormat, b + 8);
    std::memcpy(b + 12, classId.bytes, 16);
    qToBigEndian<quint32>(quint32(state.size()), b + 28);
    QSaveFile file(path);
    // If any step fails, commit is never reached, so QSaveFile discards its temporary file and the
    // earlier project stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(header) != header.size() || file.write(state) != state.size()
        || !file.commit()) {
        *error = QStringLiteral("%1: cannot be written: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool ProjectStream::canWrite(const QString &path, QString *error)
{
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir()) {
        *error = QStringLiteral("%1: cannot be written: the folder %2 does not exist").arg(path, folder.filePath());
        return false;
    }
    // A save writes a temporary file beside the project and renames it.
    if (!folder.isWritable()) {
        *error = QStringLiteral("%1: cannot be written: the folder %2 takes no new files").arg(path, folder.filePath());
        return false;
    }
    // A missing file passes this check, since the folder test above already covered creating it.
    if (file.exists() && (file.isDir() || !file.isWritable())) {
        *error = file.isDir() ? QStringLiteral("%1: cannot be written: it is a folder").arg(path)
                              : QStringLiteral("%1: cannot be written: the file is read-only").arg(path);
        return false;
    }
    return true;
}

QString ProjectStream::sessionFault(const QByteArray &state)
{
    const int at = kHeaderSize;
    // A state that does not start with "VKLS" gets no verdict here and is left to the editor.
    if (state.size() < 4 || !state.startsWith("VKLS"))
        return QString();
    // Offsets are shifted by the header: a 9-byte state reports byte 41 (32 + 9) as the place
    // where it ends.
    if (state.size() < 12)
        return QStringLiteral("byte %1: the editor's state ends inside its own header").arg(at + state.size());
    if (state.mid(4, 4) != "2000")
        return QStringLiteral("byte %1: the editor's state is of version \"%2\"; this editor reads 2000")
            .arg(at + 4)
            .arg(QString::fromLatin1(state.mid(4, 4)));
    const quint32 length = qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(state.constData()) + 8);
    // The length counts the bytes after the 12-byte frame header. Both sides are widened so the
    // comparison has no sign or width mismatch.
    if (quint64(length) != quint64(state.size() - 12))
        return QStringLiteral("byte %1: the editor's state announces %2 bytes from byte %3, the file holds %4")
            .arg(at + 8)
            .arg(length)
            .arg(at + 12)
            .arg(state.size() - 12);
    return QString();
}
