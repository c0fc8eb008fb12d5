#include "CIniFileJobCache.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

// Every path the process has asked for, parsed once; null for a path that
// could not be opened. Never re-read: later changes on disk are not seen.
struct Cache
{
    QMutex mutex;
    std::map<QString, std::shared_ptr<const CIniFileJobCache>> entries;
};

Cache &cache()
{
    static Cache instance;
    return instance;
}

// A composed key that is free in the table: base itself, else the first of
// prefix(1) + base, prefix(2) + base, ...
template<typename Prefix>
std::string freeKey(const CIniFileJobCache::Table &table, const std::string &base, Prefix prefix)
{
    if (table.find(base) == table.end())
        return base;
    for (int n = 1;; ++n) {
        std::string candidate = prefix(n) + base;
        if (table.find(candidate) == table.end())
            return candidate;
    }
}

} // namespace

CIniFileJobCache::CIniFileJobCache(const QString &path)
{
    m_Read = ReadFile(path);
}

CIniFileJobCache::~CIniFileJobCache() = default;

bool CIniFileJobCache::ReadFile(const QString &path)
{
    m_Table.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    const char *data = bytes.constData();
    const size_t size = size_t(bytes.size());
    // One entry per line at most: the table never rehashes while it fills.
    m_Table.reserve(size_t(bytes.count('\n')) + 2);

    std::string section;
    std::string itemKey; // reused: most keys outgrow the small-string buffer
    int lineNo = 0;
    size_t pos = 0;
    while (pos < size) {
        // One read as the standard line read makes it: at most MaxLineLength
        // characters, through the first line feed. A 0 byte ends the text the
        // line holds, as it would for any C-string handling of the read.
        const size_t limit = std::min(size - pos, size_t(MaxLineLength));
        const char *raw = data + pos;
        const void *feed = std::memchr(raw, '\n', limit);
        const size_t len = feed ? size_t(static_cast<const char *>(feed) - raw) + 1 : limit;
        pos += len;
        ++lineNo;
        const size_t textLen = strnlen(raw, len);
        if (textLen == 0)
            continue;
        const std::string_view line(raw, textLen);

        const size_t open = line.find('[');
        const size_t close = line.find(']');
        const size_t semi = line.find(';');
        // A "]" before the "[" gives no section name: such a line is no header.
        if (open != std::string_view::npos && close != std::string_view::npos && open < close
            && (semi == std::string_view::npos || close < semi)) {
            if (!section.empty())
                m_Table.emplace(section, ItemData{lineNo, std::string()});
            const std::string key(line.substr(open, close - open + 1));
            section = freeKey(m_Table, key, [](int n) { return "[" + std::to_string(n) + "]"; });
            continue;
        }

        const size_t eq = line.find('=');
        if (section.empty() || eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq))
            continue;

        size_t end = std::string_view::npos;
        for (char c : {'\t', ';', '\r'}) {
            const size_t p = line.find(c);
            if (p < end)
                end = p;
        }
        const std::string_view value = (end == std::string_view::npos || end < eq)
                                           ? line.substr(eq + 1)
                                           : line.substr(eq + 1, end - eq - 1);

        itemKey.assign(section).append(line.data(), eq);
        // The first occurrence of a key takes the plain key, the n-th one
        // the key with n in front.
        if (!m_Table.try_emplace(itemKey, ItemData{lineNo, std::string(value)}).second) {
            for (int n = 1;; ++n) {
                if (m_Table.try_emplace(std::to_string(n) + itemKey, ItemData{lineNo, std::string(value)}).second)
                    break;
            }
        }
    }
    if (!section.empty())
        m_Table.emplace(section, ItemData{lineNo, std::string()});
    return true;
}

std::shared_ptr<const CIniFileJobCache> CIniFileJobCache::GetCacheEntry(const QString &path)
{
    Cache &c = cache();
    {
        QMutexLocker lock(&c.mutex);
        auto it = c.entries.find(path);
        if (it != c.entries.end())
            return it->second;
    }
    // The same file reached by another path text (the data folder's two
    // spellings are one folder and a link to it) is parsed once: the file
    // itself is known by its link-free path as well.
    const QString file = QFileInfo(path).canonicalFilePath();
    QMutexLocker lock(&c.mutex);
    auto it = c.entries.find(path);
    if (it != c.entries.end())
        return it->second;
    if (!file.isEmpty() && file != path) {
        auto same = c.entries.find(file);
        if (same != c.entries.end() && same->second) {
            c.entries.emplace(path, same->second);
            return same->second;
        }
    }
    auto table = std::make_shared<const CIniFileJobCache>(path);
    if (!table->Read())
        table.reset();
    c.entries.emplace(path, table);
    if (table && !file.isEmpty() && file != path)
        c.entries.insert_or_assign(file, table);
    return table;
}

void CIniFileJobCache::ClearCache()
{
    Cache &c = cache();
    QMutexLocker lock(&c.mutex);
    c.entries.clear();
}

void CIniFileJobCache::ClearCacheEntry(const QString &path)
{
    const QString file = QFileInfo(path).canonicalFilePath();
    Cache &c = cache();
    QMutexLocker lock(&c.mutex);
    c.entries.erase(path);
    if (!file.isEmpty())
        c.entries.erase(file);
}

bool CIniFileJobCache::HasSection(const char *name, const char *after, std::string &key) const
{
    if (!name)
        return false;
    const std::string base = std::string("[") + name + "]";
    if (!after || !*after) {
        if (m_Table.find(base) == m_Table.end())
            return false;
        key = base;
        return true;
    }
    const auto anchor = m_Table.find(std::string("[") + after + "]");
    if (anchor == m_Table.end())
        return false;
    const int limit = anchor->second.m_Line;
    for (int n = 0;; ++n) {
        const std::string candidate = n == 0 ? base : "[" + std::to_string(n) + "]" + base;
        const auto it = m_Table.find(candidate);
        if (it == m_Table.end())
            return false;
        if (it->second.m_Line >= limit) {
            key = candidate;
            return true;
        }
    }
}

const CIniFileJobCache::ItemData *CIniFileJobCache::FindItem(const std::string &section,
                                                             const char *key, int n) const
{
    if (!key)
        return nullptr;
    // Loaders ask for thousands of values while a map is built; the key is
    // composed in a buffer of this thread's own, so a look-up allocates
    // nothing once the buffer has grown.
    thread_local std::string composed;
    for (int k = n == -1 ? 0 : n; k >= 0; --k) {
        if (k == 0)
            composed.assign(section).append(key);
        else
            composed.assign(std::to_string(k)).append(section).append(key);
        const auto it = m_Table.find(composed);
        if (it != m_Table.end())
            return &it->second;
    }
    return nullptr;
}

const std::string *CIniFileJobCache::FindValue(const std::string &section, const char *key, int n) const
{
    const ItemData *item = FindItem(section, key, n);
    return item ? &item->m_Value : nullptr;
}

bool CIniFileJobCache::GetItem(const std::string &section, const char *key, std::string &out, int n) const
{
    const ItemData *item = FindItem(section, key, n);
    if (!item)
        return false;
    out = item->m_Value;
    return true;
}

bool CIniFileJobCache::GetItemNum(const std::string &section, const char *key, int &out, int n) const
{
    const ItemData *item = FindItem(section, key, n);
    if (!item)
        return false;
    // The whole value must be one decimal number, white space (the line feed
    // of a value that ran to the end of its line too) aside; else 0.
    const std::string &v = item->m_Value;
    size_t i = 0;
    const size_t e = v.size();
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (i < e && space(v[i]))
        ++i;
    bool negative = false;
    if (i < e && (v[i] == '+' || v[i] == '-'))
        negative = v[i++] == '-';
    const size_t digits = i;
    int64_t value = 0;
    bool inRange = true;
    while (i < e && v[i] >= '0' && v[i] <= '9') {
        value = value * 10 + (v[i++] - '0');
        if (value > int64_t(INT32_MAX) + 1)
            inRange = false, value = int64_t(INT32_MAX) + 1;
    }
    const bool hadDigits = i > digits;
    while (i < e && space(v[i]))
        ++i;
    if (negative)
        value = -value;
    if (!hadDigits || i != e || !inRange || value > INT32_MAX || value < INT32_MIN)
        out = 0;
    else
        out = int(value);
    return true;
}
