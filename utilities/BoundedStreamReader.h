// Values read from a QDataStream of outside bytes (a saved session, a
// project, a host's stream) with every length and count checked first.
//
// QDataStream's own operators believe what the bytes say: a list reserves
// the count it reads before a single element is there, and nested lists
// recurse as deep as the bytes nest them. Here each length and count is held
// against the bytes the stream's device has left before anything is
// allocated or looped over, nesting stops at kMaxDepth, and only the kinds of
// value the editor itself writes are read (numbers, text, byte blocks,
// geometry, dates, colours and lists and maps of them); a pixmap, a region or
// any other kind is refused rather than handed to a reader that trusts it.
//
// Both layouts are read: Qt 3's (the saved session's, QDataStream::Qt_3_0 to
// Qt_3_3) and Qt 6's; the versions between are refused.
//
// Any thread; one reader for one stream at a time. A refusal sets the
// stream's status (ReadPastEnd when the bytes end, ReadCorruptData
// otherwise), leaves the value passed in unchanged and keeps the reason,
// "byte N: why", N counted on the stream's device.
#pragma once

#include "utilities/utilities_global.h"

#include <QByteArray>
#include <QDataStream>
#include <QMap>
#include <QString>
#include <QVariant>

namespace NS_Utilities {

class KELVA_UTILITIES_EXPORT BoundedStreamReader
{
public:
    // Lists and maps inside lists and maps: at most this many levels.
    static constexpr int kMaxDepth = 16;

    explicit BoundedStreamReader(QDataStream &stream);

    // A value as QVariant's operator<< wrote it in the stream's version.
    bool read(QVariant &value);
    // A map of values under integer keys (the preferences' layout).
    bool read(QMap<int, QVariant> &map);
    bool read(QString &text);
    bool read(QByteArray &bytes);

    // The first refusal's reason; empty while there was none.
    QString error() const { return m_error; }

private:
    enum class Layout { Qt3, Qt6, Unknown };

    bool readValue(QVariant &value, int depth);
    bool readCount(quint32 &count, qint64 smallestItem, const char *what);
    // The 32-bit length ahead of a text, byte block or bit array, looked at
    // without taking it: true when what it announces fits what is left.
    bool lengthFits(qint64 (*bytesFor)(quint32), const char *what);
    bool refuse(qint64 at, const QString &why, QDataStream::Status status = QDataStream::ReadCorruptData);
    bool ended(qint64 at, const char *what);
    qint64 position() const;
    qint64 left() const;

    QDataStream &m_stream;
    Layout m_layout;
    QString m_error;
};

} // namespace NS_Utilities
