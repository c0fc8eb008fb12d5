/*
 * Reads QVariants, integer-keyed maps, texts and byte blocks from a QDataStream, checking every
 * count and length against what the device has left before trusting it. The constructor picks the
 * layout from the stream version. readValue reads a type number and finds its row in kKinds. It
 * bounds containers by count and depth and recurses into them, and leaves values of bounded size
 * to QMetaType::load. Refusals go through refuse, which keeps the first reason and sets the stream
 * status only while it is still Ok, so reading stops at the first refusal.
 */
#include "utilities/BoundedStreamReader.h"

#include <QBitArray>
#include <QCoreApplication>
#include <QIODevice>
#include <QMetaType>
#include <QStringList>

namespace NS_Utilities {

namespace {

// What follows a value's type: how it is read here.
enum class Kind { Invalid, Fixed, Text, Bytes, Bits, List, TextList, Map };

// One row maps a type number of the Qt 3 layout and one of the Qt 6 layout to how that value's
// payload is checked.
struct ValueKind
{
    quint32 qt3; // Qt 3's type number
    int type;    // QMetaType's
    Kind kind;
};

// The kinds of value the editor writes. Qt 3's numbers are those of its
// QVariant::Type, which Qt maps to today's types when it reads that layout.
constexpr ValueKind kKinds[] = {
    {0, QMetaType::UnknownType, Kind::Invalid},
    {1, QMetaType::QVariantMap, Kind::Map},
    {2, QMetaType::QVariantList, Kind::List},
    {3, QMetaType::QString, Kind::Text},
    {4, QMetaType::QStringList, Kind::TextList},
    {8, QMetaType::QRect, Kind::Fixed},
    {9, QMetaType::QSize, Kind::Fixed},
    {10, QMetaType::QColor, Kind::Fixed},
    {14, QMetaType::QPoint, Kind::Fixed},
    {16, QMetaType::Int, Kind::Fixed},
    {17, QMetaType::UInt, Kind::Fixed},
    {18, QMetaType::Bool, Kind::Fixed},
    {19, QMetaType::Double, Kind::Fixed},
    {26, QMetaType::QDate, Kind::Fixed},
    {27, QMetaType::QTime, Kind::Fixed},
    {28, QMetaType::QDateTime, Kind::Fixed},
    {29, QMetaType::QByteArray, Kind::Bytes},
    {30, QMetaType::QBitArray, Kind::Bits},
    {33, QMetaType::LongLong, Kind::Fixed},
    {34, QMetaType::ULongLong, Kind::Fixed},
};

// The fewest bytes one element can take: a value is at least its 4-byte type
// and a byte (a Qt 6 invalid value's null flag, a boolean); a text is at
// least its 4-byte length; a map entry a key of 4 bytes and a value.
constexpr qint64 kSmallestValue = 5;
constexpr qint64 kSmallestText = 4;
constexpr qint64 kSmallestEntry = 4 + kSmallestValue;

// A length of all ones marks a null string or byte array and announces no bytes.
constexpr quint32 kNullLength = 0xFFFFFFFFu;

qint64 bytesForBytes(quint32 length) { return length == kNullLength ? 0 : qint64(length); }
// Rounds up to whole bytes: 9 bits need 2 bytes, and 0 bits need none.
qint64 bytesForBits(quint32 bits) { return (qint64(bits) + 7) / 8; }

// Uses the same context as the QT_TRANSLATE_NOOP markers, so those texts are found for
// translation.
QString readerTr(const char *text) { return QCoreApplication::translate("BoundedStreamReader", text); }

} // namespace

BoundedStreamReader::BoundedStreamReader(QDataStream &stream)
    : m_stream(stream)
{
    // Versions before Qt_3_0, and from Qt_4_0 up to below Qt_6_0, give Unknown, which readValue
    // refuses. Texts and byte blocks are still read in any version.
    const int version = stream.version();
    if (version >= QDataStream::Qt_3_0 && version < QDataStream::Qt_4_0)
        m_layout = Layout::Qt3;
    else if (version >= QDataStream::Qt_6_0)
        m_layout = Layout::Qt6;
    else
        m_layout = Layout::Unknown;
}

qint64 BoundedStreamReader::position() const
{
    const QIODevice *device = m_stream.device();
    // Without a device, both the position and the bytes left are 0, so every check fails as an end
    // of stream.
    return device ? device->pos() : 0;
}

qint64 BoundedStreamReader::left() const
{
    const QIODevice *device = m_stream.device();
    return device ? device->bytesAvailable() : 0;
}

bool BoundedStreamReader::refuse(qint64 at, const QString &why, QDataStream::Status status)
{
    // Only the first reason is kept, so the message names where reading first went wrong.
    if (m_error.isEmpty())
        m_error = readerTr("byte %1: %2").arg(at).arg(why);
    if (m_stream.status() == QDataStream::Ok)
        m_stream.setStatus(status);
    return false;
}

bool BoundedStreamReader::ended(qint64 at, const char *what)
{
    return refuse(at, readerTr("the stream ends inside %1").arg(readerTr(what)), QDataStream::ReadPastEnd);
}

bool BoundedStreamReader::readCount(quint32 &count, qint64 smallestItem, const char *what)
{
    const qint64 at = position();
    if (left() < 4)
        return ended(at, what);
    m_stream >> count;
    if (m_stream.status() != QDataStream::Ok)
        return ended(at, what);
    // The count is bounded by the bytes left divided by the smallest item: with 500 bytes left and
    // map entries of at least 9 bytes, a count above 55 is refused before any loop runs.
    const qint64 most = left() / smallestItem;
    if (qint64(count) > most)
        return refuse(at, readerTr("%1 claims %2 items; the %3 bytes left hold at most %4")
                              .arg(readerTr(what))
                              .arg(count)
                              .arg(left())
                              .arg(most));
    return true;
}

bool BoundedStreamReader::lengthFits(qint64 (*bytesFor)(quint32), const char *what)
{
    const qint64 at = position();
    QIODevice *device = m_stream.device();
    // peek leaves the length in the stream, so Qt's own operator reads it again after the check.
    const QByteArray head = device ? device->peek(4) : QByteArray();
    if (head.size() < 4)
        return ended(at, what);
    const auto *b = reinterpret_cast<const uchar *>(head.constData());
    // The length is assembled by hand in the stream's byte order because it was peeked, not read:
    // big-endian bytes 00 00 01 00 give 256.
    const quint32 length = m_stream.byteOrder() == QDataStream::BigEndian
        ? quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3]
        : quint32(b[3]) << 24 | quint32(b[2]) << 16 | quint32(b[1]) << 8 | b[0];
    const qint64 needed = bytesFor(length);
    // The 4 length bytes are not part of the payload: with 100 bytes left, a length of 256 is
    // refused because only 96 follow.
    if (needed > left() - 4)
        return refuse(at, readerTr("%1 claims %2 bytes; %3 are left").arg(readerTr(what)).arg(needed).arg(left() - 4));
    return true;
}

bool BoundedStreamReader::read(QString &text)
{
    if (!lengthFits(bytesForBytes, QT_TRANSLATE_NOOP("BoundedStreamReader", "a text")))
        return false;
    const qint64 at = position();
    // Read into a local, so a failure leaves the caller's value unchanged.
    QString read;
    m_stream >> read;
    if (m_stream.status() != QDataStream::Ok)
        return refuse(at, readerTr("a text that is not one"));
    text = read;
    return true;
}

bool BoundedStreamReader::read(QByteArray &bytes)
{
    if (!lengthFits(bytesForBytes, QT_TRANSLATE_NOOP("BoundedStreamReader", "a byte block")))
        return false;
    QByteArray read;
    m_stream >> read;
    if (m_stream.status() != QDataStream::Ok)
        return false;
    bytes = read;
    return true;
}

bool BoundedStreamReader::read(QVariant &value)
{
    QVariant read;
    if (!readValue(read, 0))
        return false;
    value = read;
    return true;
}

bool BoundedStreamReader::read(QMap<int, QVariant> &map)
{
    quint32 count = 0;
    if (!readCount(count, kSmallestEntry, QT_TRANSLATE_NOOP("BoundedStreamReader", "a map")))
        return false;
    QMap<int, QVariant> read;
    for (quint32 i = 0; i < count; ++i) {
        const qint64 at = position();
        qint32 key = 0;
        // Keys are 32-bit integers; their values start at depth 1, which counts this map as a
        // level.
        m_stream >> key;
        if (m_stream.status() != QDataStream::Ok)
            return ended(at, QT_TRANSLATE_NOOP("BoundedStreamReader", "a map"));
        QVariant item;
        if (!readValue(item, 1))
            return false;
        read.insert(key, item);
    }
    map = read;
    return true;
}

bool BoundedStreamReader::readValue(QVariant &value, int depth)
{
    const qint64 at = position();
    if (m_layout == Layout::Unknown)
        return refuse(at, readerTr("values of stream version %1 are not read").arg(m_stream.version()));
    // Depth starts at 0 at the top, so values nested 0 to 16 levels deep are read and the 17th
    // level is refused.
    if (depth > kMaxDepth)
        return refuse(at, readerTr("lists and maps nest deeper than %1 levels").arg(kMaxDepth));
    quint32 type = 0;
    m_stream >> type;
    // The Qt 6 layout puts a null flag byte after the type; it is read only to move past it, and
    // its value is not used.
    if (m_layout == Layout::Qt6) {
        qint8 isNull = 0;
        m_stream >> isNull;
    }
    if (m_stream.status() != QDataStream::Ok)
        return ended(at, QT_TRANSLATE_NOOP("BoundedStreamReader", "a value's type"));
    const ValueKind *kind = nullptr;
    // The column compared depends on the layout; the Qt 6 type number is the QMetaType id.
    for (const ValueKind &k : kKinds)
        if ((m_layout == Layout::Qt3 ? k.qt3 : quint32(k.type)) == type)
            kind = &k;
    if (!kind)
        return refuse(at, readerTr("a value of type %1, which is not read from outside bytes").arg(type));

    const QMetaType metaType(kind->type);
    switch (kind->kind) {
    case Kind::Invalid:
        // Qt 3 wrote an empty text after an invalid value; Qt 6 writes nothing.
        if (m_layout == Layout::Qt3) {
            QString ignored;
            // Read through read(QString&), so its length is bounded, and then dropped.
            if (!read(ignored))
                return false;
        }
        value = QVariant();
        return true;
    case Kind::List: {
        quint32 count = 0;
        if (!readCount(count, kSmallestValue, QT_TRANSLATE_NOOP("BoundedStreamReader", "a list")))
            return false;
        QVariantList list;
        for (quint32 i = 0; i < count; ++i) {
            QVariant item;
            // Each element goes through readValue one level deeper, so a list of lists counts
            // toward kMaxDepth.
            if (!readValue(item, depth + 1))
                return false;
            list.append(item);
        }
        value = list;
        return true;
    }
    case Kind::TextList: {
        quint32 count = 0;
        if (!readCount(count, kSmallestText, QT_TRANSLATE_NOOP("BoundedStreamReader", "a list of texts")))
            return false;
        QStringList list;
        for (quint32 i = 0; i < count; ++i) {
            QString item;
            if (!read(item))
                return false;
            list.append(item);
        }
        value = list;
        return true;
    }
    case Kind::Map: {
        quint32 count = 0;
        if (!readCount(count, kSmallestEntry, QT_TRANSLATE_NOOP("BoundedStreamReader", "a map")))
            return false;
        QVariantMap map;
        for (quint32 i = 0; i < count; ++i) {
            QString key;
            QVariant item;
            // Map keys are texts here, unlike the integer keys of read(QMap<int, QVariant>&).
            if (!read(key) || !readValue(item, depth + 1))
                return false;
            map.insert(key, item);
        }
        value = map;
        return true;
    }
    case Kind::Text:
        // Only the announced length is checked here; the value itself is loaded after the switch.
        if (!lengthFits(bytesForBytes, QT_TRANSLATE_NOOP("BoundedStreamReader", "a text")))
            return false;
        break;
    case Kind::Bytes:
        if (!lengthFits(bytesForBytes, QT_TRANSLATE_NOOP("BoundedStreamReader", "a byte block")))
            return false;
        break;
    case Kind::Bits:
        if (!lengthFits(bytesForBits, QT_TRANSLATE_NOOP("BoundedStreamReader", "a bit array")))
            return false;
        break;
    // Fixed kinds have a size set by their type, so nothing needs checking before the load.
    case Kind::Fixed:
        break;
    }
    // What is left reads a bounded number of bytes: Qt's own reader serves.
    const qint64 payload = position();
    // A default value of the type gives load the storage to fill.
    QVariant read(metaType);
    if (!metaType.load(m_stream, read.data()) || m_stream.status() != QDataStream::Ok) {
        // Running out of bytes is reported as an end of stream, and anything else as corrupt data.
        if (m_stream.status() == QDataStream::ReadPastEnd)
            return ended(payload, QT_TRANSLATE_NOOP("BoundedStreamReader", "a value"));
        return refuse(payload, readerTr("a value of type %1 that cannot be read").arg(metaType.name()));
    }
    value = read;
    return true;
}

} // namespace NS_Utilities
