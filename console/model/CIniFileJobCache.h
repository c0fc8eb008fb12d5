// The parsed form of one definition file and the process-wide cache of them.
//
// A definition file is parsed once per process: every later CIniFileJob on the
// same path (exact text), or on another path to the same file (through a
// link), shares the parsed table, and a path that could not be opened is
// remembered as unreadable. Tables are immutable once built, so a
// table handed out may be read from any thread; the cache itself is guarded by
// a mutex so that two threads opening files at the same time cannot corrupt it.
//
// Keys and values are kept as the file's bytes (Latin-1 text): the lookups
// compare them exactly, and a value keeps every byte the line gave it,
// including a final line feed when the line had no carriage return.
#pragma once

#include "console/console_global.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

class KELVA_CONSOLE_EXPORT CIniFileJobCache
{
public:
    struct ItemData
    {
        int m_Line = 0;        // line of the item; for a section, the line that ended it
        std::string m_Value;   // raw bytes; empty for a section entry
    };
    // Hashed: every value a loader reads is one look-up, and the keys of a
    // section share their long "[section]" start, which an ordered map
    // compares again at every step of its search.
    typedef std::unordered_map<std::string, ItemData> Table;

    // Longest line one read returns; a longer physical line is read as pieces
    // of this many characters, each counted as a line of its own.
    static constexpr int MaxLineLength = 511;

    // Parses path at once; Read() tells whether the file could be opened.
    explicit CIniFileJobCache(const QString &path);
    virtual ~CIniFileJobCache();

    // Parses the file into the table (replacing its contents). False only when
    // the file cannot be opened for reading; the table is then empty.
    bool ReadFile(const QString &path);

    // Any thread. The cached table of path, parsing the file on the first
    // request; null when the file could not be opened (then or earlier). The
    // table stays valid as long as the returned pointer is held.
    static std::shared_ptr<const CIniFileJobCache> GetCacheEntry(const QString &path);

    // Tests only: forgets every cached path, so the next request parses again.
    // Tables still held by accessors stay valid.
    static void ClearCache();
    // Tests only: forgets one path (exact text, and the file's link-free
    // path), so the next request for it parses again; the other paths stay
    // cached.
    static void ClearCacheEntry(const QString &path);

    // Resolves section name (optionally the first one that ends no earlier
    // than section after) to its table key ("[name]", "[1][name]", ...).
    // after may be null or empty (no after section).
    bool HasSection(const char *name, const char *after, std::string &key) const;

    // Value of occurrence n (-1 or 0: the first) of key in the section whose
    // table key is section; falls back to the nearest earlier occurrence.
    bool GetItem(const std::string &section, const char *key, std::string &out, int n) const;

    // The value GetItem would copy, in place; null when there is none. Valid
    // as long as this table lives.
    const std::string *FindValue(const std::string &section, const char *key, int n) const;

    // GetItem, then the value as a decimal integer (0 when it is not one).
    bool GetItemNum(const std::string &section, const char *key, int &out, int n) const;

    bool Read() const { return m_Read; }
    const Table &Items() const { return m_Table; }

private:
    const ItemData *FindItem(const std::string &section, const char *key, int n) const;

    Table m_Table;
    bool m_Read = false;
};
