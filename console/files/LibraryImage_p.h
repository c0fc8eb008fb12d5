// Helpers the library file classes share: bounded access to an image, the
// copy plan that stages a load before it touches the voice memory, whole-file
// reads with their checks, and the wait cursor.
#pragma once

#include "files/LibraryFileError.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <cstring>
#include <vector>

class CIniFileJob;
class CPrmCtrl;

namespace LibraryImage {

// Files larger than this are not read: no library, document or older
// format comes near it.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

// True when [pos, pos + size) lies inside [0, total), in 64-bit arithmetic.
inline bool inside(qint64 pos, qint64 size, qint64 total)
{
    return pos >= 0 && size >= 0 && total >= 0 && pos <= total && size <= total - pos;
}

inline quint32 be32(const uchar *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

inline uchar *bytes(QByteArray &a)
{
    return reinterpret_cast<uchar *>(a.data());
}

inline const uchar *bytes(const QByteArray &a)
{
    return reinterpret_cast<const uchar *>(a.constData());
}

// Every message of the library files is translated in one context.
inline QString tr(const char *text)
{
    return QCoreApplication::translate("CLibraryFile", text);
}

// Records why an operation failed and answers false, for `return fail...`.
inline bool failWith(LibraryFileError &error, const QString &file, qint64 offset, const QString &message)
{
    error.file = file;
    error.offset = offset;
    error.message = message;
    return false;
}

// The voice name of a directory or name entry: length bytes at `at`, up to
// the first zero byte, without trailing blanks. Empty when the entry does
// not lie inside image.
QString entryName(const QByteArray &image, qint64 at, int length);

// The copies a load makes into the voice memory, collected and checked
// first; execute() then cannot fail, so a load changes everything or
// nothing.
class CopyPlan
{
public:
    // A copy that continues the last one in both places joins it: a voice's
    // blocks mostly lie end to end in the file and in the voice memory, and
    // a library load would otherwise plan one copy per block, tens of
    // thousands. Joined only where the joined ranges do not overlap, so
    // that one move does what the two would.
    void add(uchar *to, const uchar *from, size_t size)
    {
        if (!m_copies.empty()) {
            Copy &last = m_copies.back();
            const auto at = [](const void *p) { return reinterpret_cast<std::uintptr_t>(p); };
            const size_t joined = last.size + size;
            if (at(last.to) + last.size == at(to) && at(last.from) + last.size == at(from)
                && (at(last.to) + joined <= at(last.from) || at(last.from) + joined <= at(last.to))) {
                last.size = joined;
                return;
            }
        }
        m_copies.push_back({to, from, size});
    }
    void append(const CopyPlan &other)
    {
        m_copies.insert(m_copies.end(), other.m_copies.begin(), other.m_copies.end());
    }
    void execute() const
    {
        for (const Copy &c : m_copies)
            std::memmove(c.to, c.from, c.size);
    }
    bool isEmpty() const { return m_copies.empty(); }
    void reserve(size_t copies) { m_copies.reserve(copies); }
    // The moves execute() makes, after joining.
    size_t count() const { return m_copies.size(); }

private:
    struct Copy
    {
        uchar *to;
        const uchar *from;
        size_t size;
    };
    std::vector<Copy> m_copies;
};

// Where a block of a voice lies in the voice memory: its bytes and their
// count. False when the voice memory has no such voice or block.
bool voiceBlock(CPrmCtrl *map, short category, short voice, const uchar *address, short midiType, uchar *&position,
                int &size);

// One block of a record layout as it lies in every voice of a category: its
// offset in the voice image, its byte count, and the data offset of the
// parameter at the layout's address.
struct BlockSpan
{
    int voiceOffset = 0;
    int size = 0;
    int dataOffset = 0;
};

// The blocks of a record layout in a category's voices, in layout order.
// All voices of a category share one layout, so the walk is made once, on
// its first voice. It stops (complete false) at a block the map or the
// category lacks: the records end there.
struct LayoutSpans
{
    std::vector<BlockSpan> blocks;
    bool complete = false;
};
LayoutSpans layoutSpans(CPrmCtrl *map, short category, int layout);

// Reads a whole file. False with the reason when it cannot be opened, is
// empty or larger than kMaxFileSize, or a read comes short.
bool readWholeFile(const QString &path, QByteArray &out, LibraryFileError &error);

// The items of the definition file's [libraryfile_Com] that every library
// layout starts with. Null when all are there (the section stays the
// current one); else the name of the first one missing.
const char *readFileTypeItems(CIniFileJob &job, QString &extension, QString &writeFilter, QString &readFilter);

// A plain file name from a definition file: no folder parts.
bool isPlainFileName(const QString &name);

// Shows the wait cursor while it lives, when there is a GUI application
// and the caller is on its thread.
class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    bool m_set = false;
};

// Plans the load of image with file.planLoad and, when every copy is sound,
// makes them all under the wait cursor: the voice memory changes in full or
// not at all.
template <class File>
bool loadPlanned(File &file, const uchar *image)
{
    CopyPlan plan;
    if (!file.planLoad(image, plan))
        return false;
    WaitCursor cursor;
    plan.execute();
    return true;
}

} // namespace LibraryImage
