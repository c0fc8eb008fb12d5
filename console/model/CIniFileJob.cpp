/*
 * Reads a definition file through its cached parsed table. GetSection sets the current section key
 * that later GetItem calls search, and every lookup records what was asked and whether it missed,
 * so Where, Fault and MissReason can name the place. The token calls copy one value and its
 * separator set into the object and hand out tokens one by one from m_TokenPos, so a Get1st call
 * must come before the Get2nd calls that continue it. The static helpers cut fixed-width or
 * dot-separated fields out of text and read them as hexadecimal.
 */
#include "CIniFileJob.h"

#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// "%d" as the standard scan reads it: leading white space, optional sign,
// digits up to the first other character; 0 when no digit follows. Values
// beyond the int range are clamped rather than left undefined.
int scanDec(const char *text)
{
    char *end = nullptr;
    // Example: "  -12x" reads as -12, "abc" reads as 0, and a value past the int range reads as
    // INT_MAX or INT_MIN.
    const long v = std::strtol(text, &end, 10);
    if (end == text)
        return 0;
    return int(std::clamp<long>(v, INT_MIN, INT_MAX));
}

// "%x" as the standard scan reads it: leading white space, optional sign and
// 0x, hexadecimal digits; the result taken as a 32-bit pattern.
int scanHex(const char *text)
{
    char *end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 16);
    if (end == text)
        return 0;
    // A value past 32 bits is capped at 0xFFFFFFFF before the cast, so "FFFFFFFF" and anything
    // larger give the same pattern.
    return int(uint32_t(v > 0xFFFFFFFFul ? 0xFFFFFFFFul : v));
}

} // namespace

CIniFileJob::CIniFileJob(const QString &path)
    : m_Path(path)
    , m_File(CIniFileJobCache::GetCacheEntry(path))
{
}

CIniFileJob::~CIniFileJob() = default;

bool CIniFileJob::Opened() const
{
    return m_File != nullptr;
}

void CIniFileJob::SetError(const QString &text)
{
    // The first fault is the one worth reporting; later ones follow from it.
    if (m_Error.isEmpty())
        m_Error = Fault(text);
}

namespace {

QString keyText(const std::string &key)
{
    if (key.empty())
        return QString();
    // A key made only of digits is a row number, so "2" is shown as "row 2"; any other key is
    // shown as it is.
    const bool row = std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
    const QString text = QString::fromLatin1(key.data(), qsizetype(key.size()));
    return row ? QStringLiteral("row ") + text : text;
}

} // namespace

QString CIniFileJob::Where(const char *key) const
{
    QString text = QFileInfo(m_Path).fileName();
    // m_Section is the cache's key (it may carry an occurrence prefix); the
    // name asked for is what the file says.
    if (!m_Section.empty())
        text += QStringLiteral(" [%1]").arg(QString::fromLatin1(m_AskedSection.data(), qsizetype(m_AskedSection.size())));
    const QString k = keyText(key ? std::string(key) : m_AskedKey);
    if (!k.isEmpty())
        text += QLatin1Char(' ') + k;
    return text;
}

QString CIniFileJob::Fault(const QString &why, const char *key) const
{
    return Where(key) + QStringLiteral(": ") + why;
}

QString CIniFileJob::MissReason() const
{
    if (HasError())
        return m_Error;
    if (!m_File)
        return QStringLiteral("%1: the file is missing or cannot be read").arg(m_Path);
    // Precedence: a recorded limit fault first, then an unreadable file, then the kind of the last
    // miss.
    switch (m_Miss) {
    case Miss::Section:
        return QStringLiteral("%1: no section [%2]")
            .arg(QFileInfo(m_Path).fileName(), QString::fromLatin1(m_AskedSection.data(), qsizetype(m_AskedSection.size())));
    case Miss::Item:
        return Fault(QStringLiteral("missing"));
    case Miss::None:
        break;
    }
    // The last lookup succeeded, so the caller stopped because it rejected the value it got.
    return Fault(QStringLiteral("not a valid value"));
}

bool CIniFileJob::GetSection(const char *name, const char *after)
{
    // State is reset before any check, so every early return leaves an empty current section and
    // reports a missing section.
    m_Section.clear();
    m_AskedKey.clear();
    m_AskedSection = name ? name : "";
    m_Miss = Miss::Section;
    if (!m_File || !name)
        return false;
    // The after name is checked too, but only when given.
    for (const char *n : {name, after}) {
        if (n && std::strlen(n) > size_t(MaxNameLength)) {
            SetError(QStringLiteral("section name \"%1\" is longer than %2 characters")
                         .arg(QString::fromLatin1(n), QString::number(MaxNameLength)));
            return false;
        }
    }
    std::string key;
    if (!m_File->HasSection(name, after, key))
        return false;
    m_Section = key;
    m_Miss = Miss::None;
    return true;
}

bool CIniFileJob::asked(const char *key, bool found)
{
    // Records the key for Where and MissReason whether or not it was found.
    m_AskedKey = key ? key : "";
    m_Miss = found ? Miss::None : Miss::Item;
    return found;
}

bool CIniFileJob::GetItem(const char *key, int &out, int n)
{
    if (!m_File)
        return asked(key, false);
    return asked(key, m_File->GetItemNum(m_Section, key, out, n));
}

const std::string *CIniFileJob::value(const char *key, int n)
{
    const std::string *found = m_File ? m_File->FindValue(m_Section, key, n) : nullptr;
    asked(key, found != nullptr);
    return found;
}

bool CIniFileJob::GetItem(const char *key, char *out, int n)
{
    const std::string *found = value(key, n);
    if (!found)
        return false;
    const std::string &text = *found;
    // Lines are cut at 511 characters, so no value reaches this limit; the
    // check keeps the caller's buffer safe whatever the table holds.
    if (text.size() >= size_t(ValueBufferSize)) {
        SetError(QStringLiteral("value of \"%1\" is longer than %2 characters")
                     .arg(QString::fromLatin1(key), QString::number(ValueBufferSize - 1)));
        return false;
    }
    // The size was checked to be below ValueBufferSize, so the copy with its terminator fits.
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

bool CIniFileJob::GetItem(const char *key, QString &out, int n)
{
    const std::string *found = value(key, n);
    if (!found)
        return false;
    out = QString::fromLatin1(found->data(), qsizetype(found->size()));
    return true;
}

bool CIniFileJob::GetItem(const char *key, QByteArray &out, int n)
{
    const std::string *found = value(key, n);
    if (!found)
        return false;
    out = QByteArray(found->data(), qsizetype(found->size()));
    return true;
}

bool CIniFileJob::StartTokens(const char *value, const char *separators)
{
    m_TokenValue.clear();
    m_TokenPos = 0;
    // Only the previous set's entries are cleared, which leaves the whole table false before the
    // new set is marked.
    for (unsigned char c : m_Separators)
        m_IsSeparator[c] = false;
    m_Separators = separators ? separators : "";
    if (!value)
        return false;
    const size_t len = std::strlen(value);
    // On either overflow nothing is copied and the separator set is emptied, so NextToken finds no
    // token.
    if (len > size_t(MaxTokenValueLength) || m_Separators.size() > size_t(MaxTokenValueLength)) {
        const bool valueTooLong = len > size_t(MaxTokenValueLength);
        const char *what = valueTooLong ? value : m_Separators.c_str();
        const size_t whatLen = valueTooLong ? len : m_Separators.size();
        // Only the first 40 characters go into the message.
        SetError(QStringLiteral("%1 \"%2...\" is longer than %3 characters")
                     .arg(valueTooLong ? QStringLiteral("value") : QStringLiteral("separator set"),
                          QString::fromLatin1(what, int(std::min<size_t>(whatLen, 40))),
                          QString::number(MaxTokenValueLength)));
        m_Separators.clear();
        return false;
    }
    m_TokenValue.assign(value, len);
    for (unsigned char c : m_Separators)
        m_IsSeparator[c] = true;
    return true;
}

size_t CIniFileJob::skipSeparators(size_t from) const
{
    const size_t size = m_TokenValue.size();
    while (from < size && m_IsSeparator[static_cast<unsigned char>(m_TokenValue[from])])
        ++from;
    return from;
}

bool CIniFileJob::NextToken(std::string &token)
{
    token.clear();
    const size_t size = m_TokenValue.size();
    // Example: for "1,,2" with ",": the first token is "1" and the position moves to 2; the next
    // call skips the comma at 2 and returns "2".
    const size_t start = skipSeparators(m_TokenPos);
    if (start >= size) {
        m_TokenPos = size;
        return false;
    }
    size_t end = start;
    while (end < size && !m_IsSeparator[static_cast<unsigned char>(m_TokenValue[end])])
        ++end;
    token.assign(m_TokenValue, start, end - start);
    // The position steps over only the one separator that ended the token; the next call skips any
    // that follow.
    m_TokenPos = end < size ? end + 1 : size;
    return true;
}

char *CIniFileJob::Get1stStrToken(const char *value, const char *separators, char *out)
{
    StartTokens(value, separators);
    return Get2ndStrToken(out);
}

void CIniFileJob::Get1stStrToken(const char *value, const char *separators, QString &out)
{
    StartTokens(value, separators);
    Get2ndStrToken(out);
}

char *CIniFileJob::Get2ndStrToken(char *out)
{
    std::string token;
    NextToken(token);
    // The value held at most MaxTokenValueLength characters, so the token and its terminator fit
    // TokenBufferSize bytes.
    std::memcpy(out, token.c_str(), token.size() + 1);
    return out;
}

void CIniFileJob::GetRestOfValue(QByteArray &out)
{
    // Example: for "1,2,a,b" after two tokens the position is 4, so out is "a,b".
    const size_t start = skipSeparators(m_TokenPos);
    if (start >= m_TokenValue.size()) {
        m_TokenPos = m_TokenValue.size();
        out.clear();
        return;
    }
    out = QByteArray(m_TokenValue.data() + start, qsizetype(m_TokenValue.size() - start));
    m_TokenPos = m_TokenValue.size();
}

void CIniFileJob::Get2ndStrToken(QString &out)
{
    std::string token;
    NextToken(token);
    out = QString::fromLatin1(token.data(), qsizetype(token.size()));
}

int CIniFileJob::Get1stNumToken(const char *value, const char *separators)
{
    StartTokens(value, separators);
    return Get2ndNumToken();
}

int CIniFileJob::Get2ndNumToken()
{
    std::string token;
    NextToken(token);
    return scanDec(token.c_str());
}

int CIniFileJob::Get2ndNumToken2()
{
    std::string token;
    if (!NextToken(token))
        return 0;
    return scanDec(token.c_str());
}

int CIniFileJob::Get1stHexToken(const char *value, const char *separators)
{
    StartTokens(value, separators);
    return Get2ndHexToken();
}

int CIniFileJob::Get2ndHexToken()
{
    std::string token;
    NextToken(token);
    return scanHex(token.c_str());
}

void CIniFileJob::GetStrToken(const char *text, char *out, int index, int width)
{
    if (!out || width <= 0)
        return;
    const size_t len = text ? std::strlen(text) : 0;
    // A negative index reads as field 0, and the product is taken in long long so a large index
    // cannot overflow int.
    const long long start = index > 0 ? (long long)index * width : 0;
    for (int i = 0; i < width; ++i) {
        const long long p = start + i;
        // Example: "ABCDEF", index 1, width 4 gives 'E', 'F', then two zero bytes.
        out[i] = p < (long long)len ? text[p] : '\0';
        if (out[i] == '\0') {
            std::memset(out + i, 0, size_t(width - i));
            break;
        }
    }
}

int CIniFileJob::GetNumToken(const char *text, int index, int width)
{
    if (!text || width <= 0)
        return 0;
    const long long n = (long long)std::strlen(text);
    long long start = index > 0 ? (long long)index * width : 0;
    // Fewer than two characters left at the field start selects field 0. Example: "1234", width 2,
    // index 2 starts at 4, so "12" is read as 0x12.
    if (n < start + 2)
        start = 0;
    char field[ValueBufferSize] = {};
    // The copy is capped by the field width, the text left and the local buffer.
    const long long count = std::min<long long>({(long long)width, n - start, ValueBufferSize - 1});
    if (count > 0)
        std::memcpy(field, text + start, size_t(count));
    return scanHex(field);
}

int CIniFileJob::GetNumToken(const char *text, int index)
{
    if (!text)
        return 0;
    const char *dot = std::strchr(text, '.');
    if (!dot || dot == text)
        return scanHex(text);
    const long long n = (long long)std::strlen(text);
    // The width of every field is taken from the first one, and fields step by that width plus the
    // dot.
    const long long w = dot - text;
    long long start = index > 0 ? (w + 1) * index : 0;
    // Example: "10.20.30", index 2 starts at 6 and reads "30" as 0x30; index 3 starts at 9, past
    // the text, so it reads "10".
    if (n < start + w)
        start = 0;
    char field[ValueBufferSize] = {};
    const long long count = std::min<long long>({w, n - start, ValueBufferSize - 1});
    if (count > 0)
        std::memcpy(field, text + start, size_t(count));
    return scanHex(field);
}

char *CIniFileJob::fgetstr(char *buffer, int n, FILE *stream)
{
    // Bad arguments return null, the same result as the end of the stream.
    if (!buffer || n < 1 || !stream)
        return nullptr;
    return std::fgets(buffer, n, stream);
}
