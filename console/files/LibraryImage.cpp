/*
 * Helpers the library file classes use for bounds and error reporting. Voice memory is reached
 * through CPrmCtrl. voiceBlock asks where a block of one voice lies and accepts the answer only
 * inside that voice's image. layoutSpans repeats this for each entry of a layout on voice 0 and
 * turns the positions into offsets from the voice start. File reads fill a LibraryFileError with
 * the path, an offset where one is known, and a translated message.
 */
#include "files/LibraryImage_p.h"

#include "model/CIniFileJob.h"
#include "model/CPrmCtrl.h"

#include <QFile>
#include <QCursor>
#include <QGuiApplication>
#include <QThread>

namespace LibraryImage {

bool voiceBlock(CPrmCtrl *map, short category, short voice, const uchar *address, short midiType, uchar *&position,
                int &size)
{
    if (!map || !address)
        return false;
    int voiceSize = 0;
    const uchar *image = map->GetVceMem()->GetVoiceMem(category, voice, &voiceSize);
    if (!image)
        return false;
    // The address length comes from the map's MIDI format and the block's type, and zero or less
    // means the type has none. The same count of address bytes is then read from address.
    const int length = CEditorBlk::AdrLenOf(map->GetMidiFormat(), midiType);
    if (length <= 0)
        return false;
    // GetData takes a writable address, so it gets its own copy of the caller's bytes.
    QByteArray a(reinterpret_cast<const char *>(address), length);
    uchar byteSize = 0;
    short blockSize = 0;
    position = nullptr;
    if (!map->GetVceMem()->GetData(category, voice, reinterpret_cast<uchar *>(a.data()), position, byteSize,
                                   blockSize, true, length)
        || !position || blockSize < 0)
        return false;
    // The block counts only if all blockSize bytes, starting at position − image, fit within the
    // voiceSize bytes GetVoiceMem reported.
    if (!inside(position - image, blockSize, voiceSize))
        return false;
    size = blockSize;
    return true;
}

LayoutSpans layoutSpans(CPrmCtrl *map, short category, int layout)
{
    LayoutSpans out;
    if (!map)
        return out;
    int voiceSize = 0;
    // Voice 0 stands in for the whole category, so a category without voice 0 yields no spans.
    const uchar *image = map->GetVceMem()->GetVoiceMem(category, 0, &voiceSize);
    if (!image)
        return out;
    CBlkAdrs *layouts = map->GetBlkAdrs();
    const int n = layouts->GetBlkAdrsSize(layout);
    for (int i = 0; i < n; ++i) {
        const LIBVCEDATA_ADRS entry = layouts->GetVceDataFileBlk(layout, i);
        BLK blk;
        BLKPRM prm;
        uchar *position = nullptr;
        int size = 0;
        // A missing address, parameter or block ends the walk with complete still false, keeping
        // the blocks found before it.
        if (!entry.address || !map->GetBlkPrm(entry.midiType, entry.address, blk, prm)
            || !voiceBlock(map, category, 0, entry.address, entry.midiType, position, size))
            return out;
        // The offset is measured from voice 0's image start, so it applies to any voice of the
        // category.
        out.blocks.push_back({int(position - image), size, prm.dataOffset});
    }
    out.complete = true;
    return out;
}

bool readWholeFile(const QString &path, QByteArray &out, LibraryFileError &error)
{
    QFile f(path);
    // The path is recorded first, so every failure below names the file.
    error.file = path;
    if (!f.open(QIODevice::ReadOnly)) {
        error.message = QCoreApplication::translate("CLibraryFile", "cannot be opened: %1").arg(f.errorString());
        return false;
    }
    const qint64 size = f.size();
    if (size <= 0) {
        error.message = QCoreApplication::translate("CLibraryFile", "the file is empty");
        return false;
    }
    // Sizes above 16 MiB are refused before any read.
    if (size > kMaxFileSize) {
        error.message = QCoreApplication::translate("CLibraryFile", "%1 bytes are too many for a library or document")
                            .arg(size);
        return false;
    }
    out = f.read(size);
    if (out.size() != size) {
        // A short read reports where the data stopped; for example, 600 bytes out of 1000 report
        // byte 600.
        error.offset = out.size();
        error.message = QCoreApplication::translate("CLibraryFile", "the file ends after %1 of its %2 bytes")
                            .arg(out.size())
                            .arg(size);
        return false;
    }
    return true;
}

QString entryName(const QByteArray &image, qint64 at, int length)
{
    if (!inside(at, length, image.size()))
        return QString();
    QByteArray name = image.mid(at, length);
    // The name is cut at the first zero and its trailing spaces are dropped, so "PIANO  " followed
    // by a 0 gives "PIANO".
    const qsizetype zero = name.indexOf('\0');
    if (zero >= 0)
        name.truncate(zero);
    while (name.endsWith(' '))
        name.chop(1);
    return QString::fromLatin1(name);
}

const char *readFileTypeItems(CIniFileJob &job, QString &extension, QString &writeFilter, QString &readFilter)
{
    // A missing section and a missing extension are both reported as "file_extension".
    if (!job.GetSection("libraryfile_Com", nullptr) || !job.GetItem("file_extension", extension))
        return "file_extension";
    if (!job.GetItem("file_filter_w", writeFilter))
        return "file_filter_w";
    if (!job.GetItem("file_filter_r", readFilter))
        return "file_filter_r";
    return nullptr;
}

bool isPlainFileName(const QString &name)
{
    // Both separator kinds are refused, and so is ".." anywhere in the name, so "a..b" fails too.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1String(".."));
}

WaitCursor::WaitCursor()
{
    // The cursor is set only in a GUI application and on its main thread. m_set records whether it
    // was set, so the destructor restores only what this object pushed.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_set = true;
    }
}

WaitCursor::~WaitCursor()
{
    if (m_set)
        QGuiApplication::restoreOverrideCursor();
}

} // namespace LibraryImage
