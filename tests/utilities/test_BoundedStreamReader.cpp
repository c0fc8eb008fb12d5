// Values read from outside bytes: what Qt writes reads back as Qt reads it,
// in both layouts; a length or count beyond the bytes left, a cut, a kind the
// editor never writes or nesting without end is refused with where and why,
// before anything is allocated from it.
#include "utilities/BoundedStreamReader.h"

#include <gtest/gtest.h>

#include <QBitArray>
#include <QColor>
#include <QDateTime>
#include <QIODevice>
#include <QRect>
#include <QStringList>

using NS_Utilities::BoundedStreamReader;

namespace {

// Builds one list that mixes many kinds of value: signed and unsigned integers, a bool, a double,
// a text with a non-ASCII character and a null text, a byte block holding a zero byte, geometry, a
// colour, date and time values, a text list with a null entry, a nested map holding an invalid
// value, 64-bit integers outside the 32-bit range, and an 11-bit array whose last byte is only
// partly used.
QVariant sample()
{
    QVariantMap inner;
    inner.insert(QStringLiteral("size"), QSize(3, 4));
    inner.insert(QStringLiteral("none"), QVariant());
    QBitArray bits(11);
    bits.setBit(3);
    return QVariantList{1,
                        uint(0x80000001u),
                        true,
                        2.5,
                        QStringLiteral("Port \u00e9"),
                        QString(),
                        QByteArray("\x00\xFF", 2),
                        QRect(10, 20, 300, 400),
                        QPoint(-5, 7),
                        QColor(1, 2, 3),
                        QDate(2026, 12, 15),
                        QTime(13, 5, 9),
                        QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)),
                        QStringList{QStringLiteral("a"), QString()},
                        inner,
                        QVariant(),
                        qlonglong(-1099511627776),
                        qulonglong(1) << 63,
                        bits};
}

// The oldest and the newest layout are each written, then read once with Qt's own operators and
// once through the reader, and the two results must match.
TEST(BoundedStreamReader, ReadsWhatQtWritesAsQtReadsIt)
{
    for (const QDataStream::Version version : {QDataStream::Qt_3_3, QDataStream::Qt_DefaultCompiledVersion}) {
        SCOPED_TRACE(int(version));
        // The keys 516 and -3 only read back correctly if all bytes of the key are read in the
        // right order and the sign is kept.
        QMap<int, QVariant> map{{0, 5}, {516, sample()}, {-3, QStringLiteral("x")}};
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out.setVersion(version);
            out << map << sample();
            ASSERT_EQ(out.status(), QDataStream::Ok);
        }
        QMap<int, QVariant> qtMap;
        QVariant qtValue;
        QDataStream qt(bytes);
        qt.setVersion(version);
        // Qt's own reading is the reference, not the values that were written, so any conversion
        // Qt makes when reading a layout counts as the expected result.
        qt >> qtMap >> qtValue;

        QMap<int, QVariant> readMap;
        QVariant readValue;
        QDataStream in(bytes);
        in.setVersion(version);
        BoundedStreamReader reader(in);
        ASSERT_TRUE(reader.read(readMap) && reader.read(readValue)) << reader.error().toStdString();
        EXPECT_EQ(readMap, qtMap);
        EXPECT_EQ(readValue, qtValue);
        // atEnd together with the successful reads shows that the reader consumed exactly the
        // bytes that were written.
        EXPECT_TRUE(in.atEnd());
        EXPECT_TRUE(reader.error().isEmpty());
    }
}

// Qt 3 layout, big-endian: a value is its 4-byte type, then its data.
TEST(BoundedStreamReader, RefusesWhatTheBytesCannotHold)
{
    // Each level adds 8 bytes, a 4-byte type word and a count, and the innermost value adds 8
    // more, so the input is 8 × (levels + 1) bytes long.
    const auto nested = [](int levels) {
        QByteArray b;
        for (int i = 0; i < levels; ++i)
            b += QByteArray::fromHex("00000002 00000001");
        return b + QByteArray::fromHex("00000010 00000001");
    };
    // Besides failing, each case must report the byte offset of the field at fault; byte 4 is the
    // length or count right after the 4-byte type word, and byte 0 is the type word itself.
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *where; // the start of the reason
    } cases[] = {
        {"a text of almost 2 GiB", QByteArray::fromHex("00000003 7FFFFFFE 00410042"), "byte 4:"},
        {"a byte block of almost 4 GiB", QByteArray::fromHex("0000001D FFFFFFF0 01"), "byte 4:"},
        {"a bit array of 4 Gibit", QByteArray::fromHex("0000001E FFFFFFF0 01"), "byte 4:"},
        {"a list of a billion values", QByteArray::fromHex("00000002 40000000 00000010 00000001"), "byte 4:"},
        {"a list of texts of a billion", QByteArray::fromHex("00000004 40C00000 00000000"), "byte 4:"},
        {"a map of a billion entries", QByteArray::fromHex("00000001 40000000 00000000"), "byte 4:"},
        {"a text too long in a list", QByteArray::fromHex("00000002 00000002 00000010 00000001 00000003 00001000 0041"),
         "byte 20:"},
        {"an integer cut short", QByteArray::fromHex("00000010 0001"), "byte 4:"},
        {"a type cut short", QByteArray::fromHex("0000"), "byte 0:"},
        {"nothing", QByteArray(), "byte 0:"},
        {"a pixmap", QByteArray::fromHex("00000006 00000000"), "byte 0:"},
        {"a region", QByteArray::fromHex("00000016 00000000"), "byte 0:"},
        {"a type Qt 3 never had", QByteArray::fromHex("00000400 00000000"), "byte 0:"},
        {"lists nested without end", nested(BoundedStreamReader::kMaxDepth + 1), "byte 136:"},
    };
    // Each case checks that the reader leaves the stream in an error state too, so a caller that
    // only looks at the QDataStream status also sees the refusal.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDataStream in(c.bytes);
        in.setVersion(QDataStream::Qt_3_3);
        BoundedStreamReader reader(in);
        // Starting from 42 makes any partial result written before the refusal visible.
        QVariant value(42);
        EXPECT_FALSE(reader.read(value));
        EXPECT_EQ(value, QVariant(42)) << "a refusal leaves the value as it was";
        EXPECT_NE(in.status(), QDataStream::Ok);
        EXPECT_TRUE(reader.error().startsWith(QLatin1String(c.where))) << reader.error().toStdString();
    }

    // As deep as allowed still reads.
    QDataStream deep(nested(BoundedStreamReader::kMaxDepth));
    // Exactly kMaxDepth levels must still be accepted, so the limit refuses only the level beyond
    // it.
    deep.setVersion(QDataStream::Qt_3_3);
    QVariant value;
    EXPECT_TRUE(BoundedStreamReader(deep).read(value));
}

// Each input claims far more entries than its bytes could hold; the test reads it as a whole map
// of int to QVariant, across three layouts.
TEST(BoundedStreamReader, RefusesAMapOrValueOfOtherLayoutsThatClaimsTooMuch)
{
    const struct
    {
        const char *name;
        QDataStream::Version version;
        QByteArray bytes;
    } cases[] = {
        // 26 GB for the strings of a list of texts in a preferences map.
        {"a preferences map as a session held it", QDataStream::Qt_3_3,
         QByteArray::fromHex("0101007b 7b7bc02e 00000004 40c00000 007b7b7b c0802e00")},
        {"a map of a billion entries", QDataStream::Qt_3_3, QByteArray::fromHex("40000000 00000001 00000010")},
        {"a Qt 6 list of a billion values", QDataStream::Qt_DefaultCompiledVersion,
         QByteArray::fromHex("00000009 00 40000000 00000002 00 00000001")},
        {"a layout between Qt 3 and Qt 6", QDataStream::Qt_5_15, QByteArray::fromHex("00000001 00000001 00000002 00 00000005")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDataStream in(c.bytes);
        in.setVersion(c.version);
        BoundedStreamReader reader(in);
        // The map starts with one entry, so a refusal that cleared the map or filled part of it
        // would show.
        QMap<int, QVariant> map{{1, 2}};
        EXPECT_FALSE(reader.read(map));
        EXPECT_EQ(map, (QMap<int, QVariant>{{1, 2}}));
        // Only the "byte " prefix is checked here; the offset itself is not compared in these
        // cases.
        EXPECT_TRUE(reader.error().startsWith(QLatin1String("byte "))) << reader.error().toStdString();
    }
}

} // namespace
