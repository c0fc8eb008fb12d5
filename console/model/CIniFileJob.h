// The accessor every table loader reads a definition file through: select a
// section, read items, split values into tokens.
//
// Made on the stack for one load; the parsed table stays in the process-wide
// cache (CIniFileJobCache). Not shared between threads.
//
// Limits the definition files keep (lines of at most 511 characters, so a
// value always fits a ValueBufferSize buffer; values split into tokens of at
// most MaxTokenValueLength characters; section names of at most MaxNameLength
// characters) are checked rather than trusted: a value or name beyond them
// produces no token or no section, and the object records the fault in
// HasError()/ErrorString() for the rest of its life, so a loader can fail its
// load with a reason. Nothing is ever written past a buffer.
#pragma once

#include "console/console_global.h"

#include "CIniFileJobCache.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <memory>
#include <string>

class KELVA_CONSOLE_EXPORT CIniFileJob
{
public:
    // A caller's buffer of this size holds any value with its terminator.
    static constexpr int ValueBufferSize = 512;
    // A value given to the token accessors holds at most this many characters,
    // so a token buffer of TokenBufferSize bytes holds any token.
    static constexpr int MaxTokenValueLength = 255;
    static constexpr int TokenBufferSize = 256;
    // Section names (and list slots holding them) hold at most this many.
    static constexpr int MaxNameLength = 63;
    static constexpr int NameSlotSize = 64;

    explicit CIniFileJob(const QString &path);
    virtual ~CIniFileJob();

    // True when the file was parsed.
    bool Opened() const;
    QString Path() const { return m_Path; }

    // Makes the section name current (after: null or empty for none; with it,
    // the first section of that name that follows section after). False
    // without a parsed file, for a missing section or a name longer than
    // MaxNameLength; the current section is then empty.
    bool GetSection(const char *name, const char *after);

    // Integer value of occurrence n (-1 or 0: the first) of key in the current
    // section. False without a parsed file or when the key is missing; out is
    // then unchanged. A value that is not a decimal number reads as 0.
    bool GetItem(const char *key, int &out, int n = 0);
    // Text value copied whole into out with a 0 terminator. out must hold
    // ValueBufferSize bytes (every value fits). False as above, out unchanged.
    bool GetItem(const char *key, char *out, int n = 0);
    // The same into a growable text (Latin-1) or byte string.
    bool GetItem(const char *key, QString &out, int n = 0);
    bool GetItem(const char *key, QByteArray &out, int n = 0);

    // Token accessors. The Get1st calls copy value and separators into the
    // object and return its first token; the Get2nd calls continue with the
    // same copy. Runs of separators count as one: no empty token appears.
    // With no token left a text token is empty and a number token is 0. A
    // value longer than MaxTokenValueLength yields no token (and records an
    // error). Char outputs must hold TokenBufferSize bytes.
    char *Get1stStrToken(const char *value, const char *separators, char *out);
    void Get1stStrToken(const char *value, const char *separators, QString &out);
    char *Get2ndStrToken(char *out);
    void Get2ndStrToken(QString &out);
    // Everything from the next token to the end of the value, separators
    // included: a last field that is text and may hold them.
    void GetRestOfValue(QByteArray &out);
    // Numbers as "%d" reads them (leading white space, optional sign, digits).
    int Get1stNumToken(const char *value, const char *separators);
    int Get2ndNumToken();
    int Get2ndNumToken2();
    // Numbers as "%x" reads them (leading white space, optional 0x, hex digits).
    int Get1stHexToken(const char *value, const char *separators);
    int Get2ndHexToken();

    // Copies width characters from index * width into out without adding a
    // terminator; where text ends first, the rest of the width is zero-filled.
    static void GetStrToken(const char *text, char *out, int index, int width);
    // Hexadecimal value of field index of fixed width (the first field when the
    // text is too short for that one).
    static int GetNumToken(const char *text, int index, int width);
    // Hexadecimal value of field index of a "."-separated list of equal-width
    // fields; the whole text when it has no "." or begins with one.
    static int GetNumToken(const char *text, int index);

    // The result every loader returns from every failure path: always false.
    static bool FileJobErr() { return false; }

    // The standard line read: at most n - 1 characters, through the first line
    // feed, 0-terminated; null at the end of the stream.
    static char *fgetstr(char *buffer, int n, FILE *stream);

    // Whether a value or name beyond the limits above was met, and which.
    bool HasError() const { return !m_Error.isEmpty(); }
    QString ErrorString() const { return m_Error; }

    // Load reasons. A loader that stops says where and why, in one form:
    // "MERX1_2.tpm [MPart] row 2: range index 3 past the block's 1 range".
    // Where the reader stands: file name, current section and key (the last
    // key asked for when none is given; a decimal key is a row).
    QString Where(const char *key = nullptr) const;
    // why at that place.
    QString Fault(const QString &why, const char *key = nullptr) const;
    // The reason for a loader that stops right after a lookup failed: the
    // limit that was passed, the file that could not be read, the section or
    // item that is missing; when the last lookup succeeded, the value of the
    // last key asked for is not valid.
    QString MissReason() const;

private:
    bool asked(const char *key, bool found);
    // The value of key in the current section, in the table; null (and the
    // miss recorded) when there is none.
    const std::string *value(const char *key, int n);
    // The first position from from on that holds no separator, or the size.
    size_t skipSeparators(size_t from) const;
    bool StartTokens(const char *value, const char *separators);
    bool NextToken(std::string &token);
    void SetError(const QString &text);

    std::string m_Separators;
    // m_Separators as a table, for the token scans.
    bool m_IsSeparator[256] = {};
    std::string m_TokenValue;
    size_t m_TokenPos = 0;
    std::string m_Section;
    // What the last lookup asked for and whether it failed.
    enum class Miss { None, Section, Item };
    Miss m_Miss = Miss::None;
    std::string m_AskedSection;
    std::string m_AskedKey;
    QString m_Path;
    std::shared_ptr<const CIniFileJobCache> m_File;
    QString m_Error;
};
