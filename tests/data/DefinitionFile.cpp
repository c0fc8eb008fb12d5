/*
 * Parses a definition file into sections of key=value items and collects each departure from the
 * expected syntax as an error string carrying its line number, without stopping the parse. read
 * loads the whole file and walks it line by line, requiring CRLF endings and skipping blank and
 * ';' lines. It opens a new Section at each bracketed header and appends later items to the most
 * recent section. decimal, hexBytes and tokens turn values into integers, bytes and
 * comma-separated lists; Section::number and Section::rows build on them. Because errors never
 * abort reading, a file with errors still yields every section it could parse.
 */
#include "DefinitionFile.h"

namespace datatest {

namespace {

// The editor reads at most 511 characters a line (line feed included).
constexpr int kMaxLine = 511;
// Longest section name accepted, brackets excluded.
constexpr int kMaxSectionName = 63;

QString where(int line, const QString &what)
{
    return QStringLiteral("line %1: %2").arg(line).arg(what);
}

} // namespace

std::optional<int> decimal(const QByteArray &text)
{
    // Eleven characters hold "-2147483648", the longest int text. The round trip through
    // QByteArray::number accepts only the canonical form, so "007" parses to 7 but "7" differs and
    // it is refused; "+5" and " 5" fail the same way.
    if (text.isEmpty() || text.size() > 11)
        return std::nullopt;
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (!ok || QByteArray::number(v) != text)
        return std::nullopt;
    return v;
}

std::optional<QByteArray> hexBytes(const QByteArray &text)
{
    // Only uppercase hex digits pass, so "f07d" is refused even though fromHex would decode it; an
    // empty text passes and decodes to an empty array.
    if (text.size() % 2 != 0)
        return std::nullopt;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return std::nullopt;
    return QByteArray::fromHex(text);
}

QList<QByteArray> tokens(const QByteArray &value)
{
    // Empty fields are kept, so "a,,b" gives three tokens with an empty middle one, and an empty
    // value gives one empty token; read reports both as an empty token.
    return value.split(',');
}

std::optional<int> Section::number(const QByteArray &key) const
{
    const Item *i = item(key);
    if (!i)
        return std::nullopt;
    // Only the first token counts, so a value of "5,x" gives 5.
    return decimal(tokens(i->value).value(0));
}

QList<QByteArray> Section::rows(const QByteArray &countKey) const
{
    QList<QByteArray> out;
    const std::optional<int> n = number(countKey);
    // A missing or non-numeric count gives an empty list. The loop stops at the first absent row,
    // so a count larger than the rows present returns fewer rows.
    for (int r = 0; n && r < *n; ++r) {
        const Item *i = item(QByteArray::number(r));
        if (!i)
            break;
        out.append(i->value);
    }
    return out;
}

DefinitionFile DefinitionFile::read(const QString &path)
{
    DefinitionFile f;
    f.path = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        f.errors << QStringLiteral("cannot open");
        return f;
    }
    f.bytes = file.readAll();
    // Checked once for the whole file, in addition to the per-line CRLF check on the last line.
    if (!f.bytes.endsWith("\r\n"))
        f.errors << QStringLiteral("the last line has no CRLF");

    Section *current = nullptr;
    int lineNo = 0;
    qsizetype pos = 0;
    while (pos < f.bytes.size()) {
        qsizetype end = f.bytes.indexOf('\n', pos);
        // A final line with no line feed runs to the last byte.
        if (end < 0)
            end = f.bytes.size() - 1;
        QByteArray line = f.bytes.mid(pos, end - pos + 1);
        pos = end + 1;
        ++lineNo;
        // Measured before the CRLF is removed, so the limit includes the line end.
        if (line.size() > kMaxLine)
            f.errors << where(lineNo, QStringLiteral("longer than %1 bytes").arg(kMaxLine));
        if (!line.endsWith("\r\n")) {
            f.errors << where(lineNo, QStringLiteral("not ended by CRLF"));
        } else {
            line.chop(2);
        }
        if (line.contains('\r'))
            f.errors << where(lineNo, QStringLiteral("carriage return inside the line"));
        if (line.contains('\t'))
            f.errors << where(lineNo, QStringLiteral("TAB"));
        // Blank and comment lines are skipped only after the checks above, so their errors are
        // still recorded.
        if (line.isEmpty() || line.startsWith(';'))
            continue;

        if (line.startsWith('[')) {
            // Exactly one '[' and one ']', with the ']' closing the line.
            if (!line.endsWith(']') || line.count('[') != 1 || line.count(']') != 1) {
                f.errors << where(lineNo, QStringLiteral("malformed section header"));
                continue;
            }
            const QByteArray name = line.mid(1, line.size() - 2);
            if (name.isEmpty() || name.size() > kMaxSectionName || name.contains(';'))
                f.errors << where(lineNo, QStringLiteral("bad section name"));
            // A repeated header is reported but still appended. section() returns the first match,
            // so lookups see the first copy while later items go into the new one.
            if (f.section(name))
                f.errors << where(lineNo, QStringLiteral("section [%1] repeated")
                                              .arg(QString::fromLatin1(name)));
            Section s;
            s.name = name;
            s.line = lineNo;
            s.index = f.sections.size();
            f.sections.append(s);
            // The pointer into sections is reset after every append, and items are added to its
            // own items list, never to sections.
            current = &f.sections.last();
            continue;
        }

        const qsizetype eq = line.indexOf('=');
        // -1 means no '=' and 0 means an empty key; both are rejected, so the key.at(0) call below
        // always has a character to read.
        if (eq <= 0) {
            f.errors << where(lineNo, QStringLiteral("neither header, item nor comment"));
            continue;
        }
        if (!current) {
            f.errors << where(lineNo, QStringLiteral("item before the first section"));
            continue;
        }
        Item it;
        it.key = line.left(eq);
        it.value = line.mid(eq + 1);
        it.line = lineNo;
        if (it.key.contains(' ') || it.key.contains(';') || it.key.contains(','))
            f.errors << where(lineNo, QStringLiteral("bad key"));
        // A key that starts with a digit must be a canonical decimal, since rows looks keys up
        // through QByteArray::number; "01" is reported because it would never be found.
        if (it.key.at(0) >= '0' && it.key.at(0) <= '9' && !decimal(it.key))
            f.errors << where(lineNo, QStringLiteral("numbered key not written as %d"));
        if (it.value.contains(';') || it.value.contains('[') || it.value.contains(']'))
            f.errors << where(lineNo, QStringLiteral("';', '[' or ']' in a value"));
        if (it.value.size() > 255)
            f.errors << where(lineNo, QStringLiteral("value longer than 255 characters"));
        for (const QByteArray &t : tokens(it.value))
            if (t.isEmpty()) {
                f.errors << where(lineNo, QStringLiteral("empty token"));
                break;
            }
        // A repeated key is reported but still appended, and item() keeps returning the first one.
        if (current->item(it.key))
            f.errors << where(lineNo, QStringLiteral("key %1 repeated in its section")
                                          .arg(QString::fromLatin1(it.key)));
        current->items.append(it);
    }
    return f;
}

} // namespace datatest
