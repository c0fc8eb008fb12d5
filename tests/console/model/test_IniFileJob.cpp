// The definition-file reader: parsing rules, section and item lookups, token
// splitting, hex fields, the parse cache and the limits it enforces.
#include "model/CIniFileJob.h"
#include "model/CMem.h"
#include "model/CStrArray.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Every fixture gets a folder of its own: the cache never re-reads a path.
class Fixture
{
public:
    // Writes bytes to name inside this fixture's own temporary folder and returns the full path. A
    // failed open is only recorded by EXPECT_TRUE, so the path is returned even when nothing was
    // written.
    QString write(const QByteArray &bytes, const QString &name = QStringLiteral("t.tpm"))
    {
        const QString path = m_Dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

private:
    // Removed with its contents when the fixture goes out of scope, so every fixture's paths are
    // new to the parse cache.
    QTemporaryDir m_Dir;
};

// Reads the n-th occurrence of key in the current section into a ValueBufferSize buffer. A failed
// lookup becomes the text "<missing>", so tables can compare found and absent items as values of
// one kind.
QByteArray text(CIniFileJob &job, const char *key, int n = 0)
{
    char buffer[CIniFileJob::ValueBufferSize];
    if (!job.GetItem(key, buffer, n))
        return QByteArray("<missing>");
    return QByteArray(buffer);
}

} // namespace

TEST(IniFileJob, RepeatedSectionsAreReachedThroughAfter)
{
    Fixture fx;
    // Five sections in file order: [a], [x], [list], a second [a] and a second [x]. The after
    // argument picks between each pair by where [list] and [x] fall.
    CIniFileJob job(fx.write("[a]\r\nk=first\r\n"
                             "[x]\r\nk=x before\r\n"
                             "[list]\r\n0=a\r\n"
                             "[a]\r\nk=second\r\n"
                             "[x]\r\nk=x after\r\n"));
    ASSERT_TRUE(job.Opened());

    // With no after section, or an empty one, lookup takes the first [a]. With "list" it takes the
    // [a] that comes after [list], here the second.
    ASSERT_TRUE(job.GetSection("a", nullptr));
    EXPECT_EQ(text(job, "k"), "first");
    ASSERT_TRUE(job.GetSection("a", ""));
    EXPECT_EQ(text(job, "k"), "first");
    ASSERT_TRUE(job.GetSection("a", "list"));
    EXPECT_EQ(text(job, "k"), "second");
    ASSERT_TRUE(job.GetSection("x", "list"));
    EXPECT_EQ(text(job, "k"), "x after");

    // The second [a] is stored under a numbered key.
    auto table = CIniFileJobCache::GetCacheEntry(job.Path());
    ASSERT_TRUE(table);
    // Items are keyed as section plus key, such as "[a]k" for the first [a]; the second [a] gets
    // the extra prefix "[1]".
    EXPECT_EQ(table->Items().count("[1][a]k"), 1u);

    // A missing section or after section clears the current section.
    EXPECT_FALSE(job.GetSection("nothere", nullptr));
    // After a failed GetSection no section is current, so even a key that exists in [a] reads as
    // missing.
    EXPECT_EQ(text(job, "k"), "<missing>");
    EXPECT_FALSE(job.GetSection("a", "nothere"));
    // The first [a] ends before the first [x] does: the second one is chosen.
    ASSERT_TRUE(job.GetSection("a", "x"));
    EXPECT_EQ(text(job, "k"), "second");
}

TEST(IniFileJob, RepeatedKeysAndOccurrenceFallback)
{
    Fixture fx;
    // Three k lines, the third after an unrelated key, so occurrences are counted per key, not per
    // line.
    CIniFileJob job(fx.write("[s]\r\nk=one\r\nk=two\r\nother=0\r\nk=three\r\n"));
    ASSERT_TRUE(job.GetSection("s", nullptr));
    // Occurrences -1 and 0 both give the first k. An occurrence past the last one, 3 or 9 here,
    // falls back to the last value, "three".
    const struct { int n; const char *value; } rows[] = {
        {-1, "one"}, {0, "one"}, {1, "two"}, {2, "three"}, {3, "three"}, {9, "three"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(text(job, "k", r.n), r.value) << "occurrence " << r.n;
    // When the key is absent, the int overload leaves its output untouched: 42 stays 42.
    int untouched = 42;
    EXPECT_FALSE(job.GetItem("missing", untouched, 0));
    EXPECT_EQ(untouched, 42);
}

// One item line under a header, then what the accessor reads for key.
TEST(IniFileJob, ItemLineSyntax)
{
    // Each row is parsed in a new file whose body is the header [s] followed by lines. number is
    // the int that GetItem must give when the key is found.
    const struct {
        const char *what;
        QByteArray lines;
        const char *key;
        QByteArray value; // "<missing>" when the line yields no such item
        int number;
    } cases[] = {
        {"LF keeps the line feed", "name=abc\n", "name", "abc\n", 0},
        {"CRLF ends at the CR", "name=abc\r\n", "name", "abc", 0},
        {"comment ends the value", "name=abc ;comment\r\n", "name", "abc ", 0},
        {"TAB ends the value", "name=a,b\tc\r\n", "name", "a,b", 0},
        {"TAB in the key: value to the end", "na\tme=1;2\r\n", "na\tme", "1;2\r\n", 0},
        {"last line without end", "name=abc", "name", "abc", 0},
        {"number ended by LF", "size=12\n", "size", "12\n", 12},
        {"negative number", "size=-7\r\n", "size", "-7", -7},
        {"not a number", "size=abc\r\n", "size", "abc", 0},
        {"empty value", "size=\r\n", "size", "", 0},
        {"number with tail", "size=12x\r\n", "size", "12x", 0},
        {"beyond 32 bits", "size=2147483648\r\n", "size", "2147483648", 0},
        {"key keeps white space", " size=3\r\n", " size", "3", 3},
        {"white space is part of the key", " size=3\r\n", "size", "<missing>", 0},
        {"comment line", ";x=1\r\n", "x", "<missing>", 0},
        {"semicolon before =", "a ;=1\r\n", "a ", "<missing>", 0},
        {"semicolon after =", "x=1;=2\r\n", "x", "1", 1},
        {"no =", "just text\r\n", "just text", "<missing>", 0},
        {"header inside an item line", "key=[a]\r\n", "key", "<missing>", 0},
        {"] before [ is no header", "key=]a[\r\n", "key", "]a[", 0},
        {"header behind a comment", "key=;[a]\r\n", "key", "", 0},
    };
    // The table shows these rules. A value ends at CR, ';' or TAB but keeps a lone LF. A TAB in
    // the key makes the value run to the end of the line. Keys keep their white space. The int
    // read gives 0 for empty text, a trailing non-digit (12x) or a value past 32 bits. A '['
    // followed by ']' makes the line a header, unless a ';' comes first.
    for (const auto &c : cases) {
        // A new folder for every row. Reusing t.tpm in one folder would keep returning the first
        // row's parse.
        Fixture fx;
        CIniFileJob job(fx.write("[s]\r\n" + c.lines));
        ASSERT_TRUE(job.GetSection("s", nullptr)) << c.what;
        EXPECT_EQ(text(job, c.key), c.value) << c.what;
        // -12345 is only a marker, because number is checked only when the key is found.
        int number = -12345;
        // Both overloads must agree on whether the item exists, even when the value converts to 0.
        const bool found = job.GetItem(c.key, number, 0);
        EXPECT_EQ(found, c.value != "<missing>") << c.what;
        if (found) {
            EXPECT_EQ(number, c.number) << c.what;
        }
    }
}

TEST(IniFileJob, HeaderInsideItemLineStartsSection)
{
    Fixture fx;
    // The header in the value ends [s] and opens [a], so v lands in [a].
    CIniFileJob job(fx.write("[s]\r\nkey=[a]\r\nv=1\r\n"));
    ASSERT_TRUE(job.GetSection("a", nullptr));
    EXPECT_EQ(text(job, "v"), "1");
}

TEST(IniFileJob, LinesAreCutAndNumbered)
{
    Fixture fx;
    // Before the first header "=" lines are ignored; a 600-character line is
    // read as 511 characters and the rest, each a line of its own.
    const QByteArray longLine = "a=" + QByteArray(509, 'x') + "b=2\n";
    // 515 bytes: "a=", 509 x's and "b=2\n". The first 511 characters are exactly "a=" plus the
    // x's, which leaves "b=2\n" as the next line.
    ASSERT_EQ(longLine.size(), 515);
    QByteArray file = "early=1\n[s]\n" + longLine + "\n";
    const QByteArray six = "c=" + QByteArray(598, 'y') + "\n";
    // 601 bytes. The first 511 are "c=" and 509 y's. The tail of 89 y's and the LF has no "=", so
    // it becomes a line with no item.
    ASSERT_EQ(six.size(), 601);
    file += six;
    CIniFileJob job(fx.write(file));
    ASSERT_TRUE(job.GetSection("s", nullptr));
    // The cut piece has no line end, so the value is just the x's. b keeps its LF, as lines ended
    // by LF alone do.
    EXPECT_EQ(text(job, "a"), QByteArray(509, 'x'));
    EXPECT_EQ(text(job, "b"), "2\n");
    EXPECT_EQ(text(job, "c"), QByteArray(509, 'y'));
    // early=1 comes before any header, so it belongs to no section and [s] cannot see it.
    EXPECT_EQ(text(job, "early"), "<missing>");

    auto table = CIniFileJobCache::GetCacheEntry(job.Path());
    ASSERT_TRUE(table);
    const auto &items = table->Items();
    EXPECT_EQ(items.at("[s]a").m_Line, 3);
    EXPECT_EQ(items.at("[s]b").m_Line, 4);
    EXPECT_EQ(items.at("[s]c").m_Line, 6);
    // The open section ends at the last line read (the 600-character line's tail).
    EXPECT_EQ(items.at("[s]").m_Line, 7);
}

TEST(IniFileJob, TokensSkipEmptyFields)
{
    // Splitting tokens needs no file, so the job is built on a path that cannot be opened.
    CIniFileJob job(QStringLiteral("/nonexistent/tokens"));
    char value[] = "1,,2\t3";
    // Get1stNumToken splits a copy of value on any of the given separators and returns the first
    // field. The Get2nd calls carry on through that copy and skip the empty field between the
    // commas, giving 1, 2, 3.
    EXPECT_EQ(job.Get1stNumToken(value, "\t,"), 1);
    EXPECT_EQ(job.Get2ndNumToken(), 2);
    EXPECT_EQ(job.Get2ndNumToken(), 3);
    // Once the fields run out, the number call gives 0 and the string call writes an empty string
    // over what the buffer held.
    EXPECT_EQ(job.Get2ndNumToken2(), 0);
    char out[CIniFileJob::TokenBufferSize] = "junk";
    EXPECT_STREQ(job.Get2ndStrToken(out), "");
    EXPECT_STREQ(value, "1,,2\t3") << "the caller's value is not split in place";

    QString s;
    // Leading separators are skipped as well. A space inside a field stays, and the next call on
    // the same split reads 7F as hex.
    job.Get1stStrToken(",,name one,7F", ",", s);
    EXPECT_EQ(s, QStringLiteral("name one"));
    EXPECT_EQ(job.Get2ndHexToken(), 0x7F);
    // Hex fields accept leading white space, a 0x prefix and either letter case. A decimal field
    // stops at its first non-digit, so " -12abc" gives -12.
    EXPECT_EQ(job.Get1stHexToken(" 0x1a,ff", ","), 0x1A);
    EXPECT_EQ(job.Get2ndHexToken(), 0xFF);
    EXPECT_EQ(job.Get1stNumToken(" -12abc", ","), -12);
    EXPECT_FALSE(job.HasError());
}

TEST(IniFileJob, FixedWidthAndDottedFields)
{
    // With a width, the index-th field of that many hex digits is read. An index past the text,
    // such as 1 on "7F" or 9 on "7F7E", falls back to the first field.
    EXPECT_EQ(CIniFileJob::GetNumToken("7F7E", 1, 2), 0x7E);
    EXPECT_EQ(CIniFileJob::GetNumToken("7F", 1, 2), 0x7F);
    EXPECT_EQ(CIniFileJob::GetNumToken("7F7E", 9, 2), 0x7F);
    // Without a width, dots separate the fields. Index 5 is past the three fields and gives the
    // first one, text without a dot is one field, and an empty first field reads 0.
    EXPECT_EQ(CIniFileJob::GetNumToken("0A.0B.0C", 2), 0x0C);
    EXPECT_EQ(CIniFileJob::GetNumToken("0A.0B.0C", 5), 0x0A);
    EXPECT_EQ(CIniFileJob::GetNumToken("1F", 3), 0x1F);
    EXPECT_EQ(CIniFileJob::GetNumToken(".5", 0), 0);

    char out[4] = {'?', '?', '?', '?'};
    // Field 1 of width 2 is "CD". No terminator is written, so bytes 2 and 3 keep their '?'.
    CIniFileJob::GetStrToken("ABCDEF", out, 1, 2);
    EXPECT_EQ(QByteArray(out, 4), QByteArray("CD??"));
    // Field 1 of width 3 would start at offset 3, the end of "ABC", so all three bytes become
    // zero.
    CIniFileJob::GetStrToken("ABC", out, 1, 3);
    EXPECT_EQ(QByteArray(out, 4), QByteArray("\0\0\0?", 4)) << "beyond the text: zeros, never a read past it";
}

TEST(IniFileJob, OverlongValuesAndNamesFailWithAReason)
{
    Fixture fx;
    const QByteArray name63(63, 'n');
    const QByteArray name64(64, 'n');
    // Section names of 63 and 64 characters: the first is at the limit and the second is one past
    // it.
    CIniFileJob job(fx.write("[" + name63 + "]\r\nv=1\r\n[" + name64 + "]\r\nv=2\r\n"));
    ASSERT_TRUE(job.GetSection(name63.constData(), nullptr));
    EXPECT_FALSE(job.HasError());
    EXPECT_FALSE(job.GetSection(name64.constData(), nullptr));
    EXPECT_TRUE(job.HasError());
    EXPECT_TRUE(job.ErrorString().contains(QStringLiteral("63"))) << job.ErrorString().toStdString();

    CIniFileJob tokens(QStringLiteral("/nonexistent/overlong"));
    // A 254-character field followed by a separator still fits the token buffer.
    const QByteArray fits = QByteArray(254, '1') + ",";
    char out[CIniFileJob::TokenBufferSize];
    tokens.Get1stStrToken(fits.constData(), ",", out);
    EXPECT_EQ(std::strlen(out), 254u);
    EXPECT_FALSE(tokens.HasError());

    // A heap copy of exactly its size, so a sanitizer sees any write past it.
    const QByteArray tooLong = QByteArray(300, '2');
    std::vector<char> copy(tooLong.begin(), tooLong.end());
    copy.push_back('\0');
    // A 300-character field does not fit. The output is made empty, no later field is left to
    // read, and the job records an error.
    tokens.Get1stStrToken(copy.data(), ",", out);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(tokens.Get2ndNumToken2(), 0);
    EXPECT_TRUE(tokens.HasError());
}

TEST(IniFileJob, CacheParsesEachPathOnce)
{
    Fixture fx;
    const QString path = fx.write("[s]\r\nv=1\r\n");
    {
        // The first job ends before the file is rewritten. The cache entry outlives it, so the
        // second job still reads the first parse.
        CIniFileJob job(path);
        ASSERT_TRUE(job.GetSection("s", nullptr));
        EXPECT_EQ(text(job, "v"), "1");
    }
    fx.write("[s]\r\nv=2\r\n");
    CIniFileJob again(path);
    ASSERT_TRUE(again.GetSection("s", nullptr));
    EXPECT_EQ(text(again, "v"), "1") << "a path is never re-read";

    const QString missing = QFileInfo(path).absolutePath() + QStringLiteral("/later.tpm");
    // No file exists at this path yet. The job does not open, and both lookups fail without
    // touching v.
    CIniFileJob none(missing);
    EXPECT_FALSE(none.Opened());
    int v = 7;
    EXPECT_FALSE(none.GetSection("s", nullptr));
    EXPECT_FALSE(none.GetItem("v", v, 0));
    fx.write("[s]\r\nv=3\r\n", QStringLiteral("later.tpm"));
    EXPECT_FALSE(CIniFileJob(missing).Opened()) << "an unreadable path is not tried again";

    // Tests may start from an empty cache; an accessor still holding its
    // table keeps reading it.
    CIniFileJobCache::ClearCache();
    // The clear also dropped the remembered failure, so later.tpm is read now. fresh parses path
    // again and sees v=2.
    EXPECT_TRUE(CIniFileJob(missing).Opened());
    EXPECT_EQ(text(again, "v"), "1");
    CIniFileJob fresh(path);
    ASSERT_TRUE(fresh.GetSection("s", nullptr));
    EXPECT_EQ(text(fresh, "v"), "2");
}

TEST(IniFileJob, CacheParsesAFileReachedThroughALinkOnce)
{
    // The data folder is reached by two spellings, one a link to the other.
    Fixture fx;
    const QString path = fx.write("[s]\r\nv=1\r\n", QStringLiteral("real.tpm"));
    const QString linked = QFileInfo(path).absolutePath() + QStringLiteral("/linked.tpm");
    // linked.tpm is made a link to real.tpm in the same folder.
    ASSERT_TRUE(QFile::link(path, linked));
    const auto first = CIniFileJobCache::GetCacheEntry(path);
    ASSERT_TRUE(first);
    fx.write("[s]\r\nv=2\r\n", QStringLiteral("real.tpm"));
    // Looking up through the link must return the entry made for path, so real.tpm's rewrite to
    // v=2 stays unseen.
    EXPECT_EQ(CIniFileJobCache::GetCacheEntry(linked).get(), first.get()) << "the file was parsed a second time";
    CIniFileJob job(linked);
    ASSERT_TRUE(job.GetSection("s", nullptr));
    EXPECT_EQ(text(job, "v"), "1");
}

TEST(IniFileJob, CacheHandsOneTableToConcurrentReaders)
{
    Fixture fx;
    QByteArray body = "[s]\r\n";
    // Row i holds i*3, so row 1999 below must read 5997.
    for (int i = 0; i < 2000; ++i)
        body += QByteArray::number(i) + "=" + QByteArray::number(i * 3) + "\r\n";
    const QString path = fx.write(body);
    std::vector<std::shared_ptr<const CIniFileJobCache>> seen(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] { seen[t] = CIniFileJobCache::GetCacheEntry(path); });
    for (auto &th : threads)
        th.join();
    for (const auto &s : seen) {
        ASSERT_TRUE(s);
        EXPECT_EQ(s.get(), seen.front().get());
    }
    int v = 0;
    // GetItemNum takes the section in its bracketed form, "[s]", which is how item keys are
    // stored.
    EXPECT_TRUE(seen.front()->GetItemNum("[s]", "1999", v, 0));
    EXPECT_EQ(v, 5997);
}

TEST(Mem, HexBytesAndBuffers)
{
    unsigned char out[3] = {1, 2, 3};
    // Reads count pairs of hex digits into out, one byte per pair.
    CMem::SetByte("F07D7E", out, 3);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(out), 3), QByteArray::fromHex("F07D7E"));

    // A short string: the missing pairs read as 0, nothing past its end is read.
    std::vector<char> shortHex = {'7', 'f', '1', '\0'};
    CMem::SetByte(shortHex.data(), out, 3);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(out), 3), QByteArray::fromHex("7F0100"));
    // "zz" is no hex pair and gives 0; the next pair still gives 0x10.
    CMem::SetByte("zz10", out, 2);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0x10);
    // Pairs that are not two hex digits read as a number scan reads them.
    const struct
    {
        const char *pair;
        unsigned char value;
    } scanned[] = {{" 5", 0x05}, {"5 ", 0x05}, {"-1", 0xFF}, {"+7", 0x07}, {"0x", 0x00}, {"g1", 0x00}, {"aB", 0xAB}};
    // The table shows spaces skipped and a sign accepted, with -1 wrapping to 0xFF. A pair with no
    // leading hex digit reads 0.
    for (const auto &c : scanned) {
        SCOPED_TRACE(c.pair);
        CMem::SetByte(c.pair, out, 1);
        EXPECT_EQ(out[0], c.value);
    }

    unsigned char *made = nullptr;
    // Allocates the bytes, fills them as SetByte does and hands them to the caller, who frees them
    // with DeleteByte.
    ASSERT_TRUE(CMem::NewSetByte("0102", &made, 2));
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(made), 2), QByteArray::fromHex("0102"));
    CMem::DeleteByte(made);
    made = nullptr;
    // A negative size is refused and the pointer stays null.
    EXPECT_FALSE(CMem::NewByte(&made, -1));
    EXPECT_EQ(made, nullptr);

    char slot[4];
    // Copies at most size - 1 characters and a terminator, so "abcdef" into 4 bytes gives "abc".
    CMem::SetChar("abcdef", slot, 4);
    EXPECT_STREQ(slot, "abc");
    char *name = nullptr;
    ASSERT_TRUE(CMem::NewSetChar("xy", &name, 8));
    EXPECT_STREQ(name, "xy");
    delete[] name;

    const unsigned char bytes[] = {0xF0, 0x7D, 0x10, 0x0F};
    // Upper-case hex, two digits per byte. With the flag true, each byte is followed by a space,
    // including the last one.
    EXPECT_EQ(CMem::GetByteToStr(bytes, 4, true), QStringLiteral("F0 7D 10 0F "));
    EXPECT_EQ(CMem::GetByteToStr(bytes, 2, false), QStringLiteral("F07D"));
}

TEST(StrArray, SetAtReplacesOrAppends)
{
    CStrArray a;
    // Any index past the end appends: 10 on an empty array lands at 0, and later 5 on two items
    // lands at 2. An index in range replaces the item.
    a.SetAt(10, QStringLiteral("first"));
    EXPECT_EQ(a.count(), 1);
    EXPECT_EQ(a.at(0), QStringLiteral("first"));
    a.SetAt(1, QStringLiteral("second"));
    a.SetAt(5, QStringLiteral("x"));
    EXPECT_EQ(a.count(), 3);
    EXPECT_EQ(a.at(2), QStringLiteral("x"));
    a.SetAt(0, QStringLiteral("replaced"));
    EXPECT_EQ(a.at(0), QStringLiteral("replaced"));
    EXPECT_EQ(a.count(), 3);
    // at() past the end gives an empty QString.
    EXPECT_EQ(a.at(7), QString());
}
