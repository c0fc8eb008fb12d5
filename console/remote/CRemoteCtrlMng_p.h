// Helpers shared by the source files of the remote control surface.
#pragma once

#include "interfaces/IMemAPI.h"
#include "interfaces/TMIDIProxyInOut.h"
#include "model/CPrmCtrl.h"
#include "remote/CRemoteCtrlMng.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <cctype>
#include <climits>
#include <charconv>
#include <cstring>

namespace RemoteCtrlInternal {

// A warning box with the caption and text, shown on the GUI thread. Any
// thread; never waits for the box.
void warn(const QString &caption, const QString &text = QStringLiteral("ERROR"));

// While one lives, every warning raised on its thread is also kept here, so
// that whoever started the reading can repeat why it failed in its own
// message. They nest: the innermost one keeps the lines.
class WarningLog
{
public:
    WarningLog();
    ~WarningLog();
    WarningLog(const WarningLog &) = delete;
    WarningLog &operator=(const WarningLog &) = delete;

    const QStringList &lines() const { return m_lines; }
    // Called by warn on the log's thread.
    static void keep(const QString &caption, const QString &text);

private:
    QStringList m_lines;
    WarningLog *m_outer;
};

// Holds the parameter memory's lock for a scope, through the service of the
// map (a map made without a service has nothing to lock). Recursive: a
// caller that holds it already loses nothing. Not analysed inside (the lock
// is taken through MAPI_lock); to its callers it is the service's lock.
class KELVA_SCOPED_CAPABILITY SurfaceLock
{
public:
    explicit SurfaceLock(CPrmCtrl *map) KELVA_ACQUIRE(map->GetService()) KELVA_NO_THREAD_SAFETY_ANALYSIS
        : m_api(map ? map->GetService() : nullptr)
    {
        m_locked = m_api && m_api->MAPI_lock(true) == KResult::Ok;
    }
    ~SurfaceLock() KELVA_RELEASE() KELVA_NO_THREAD_SAFETY_ANALYSIS
    {
        if (m_locked)
            m_api->MAPI_lock(false);
    }
    SurfaceLock(const SurfaceLock &) = delete;
    SurfaceLock &operator=(const SurfaceLock &) = delete;

private:
    IMemAPI *m_api;
    bool m_locked = false;
};

// The tokens of a value split at any of the separator characters; runs of
// separators count as one, so no token is empty.
inline QList<QByteArray> tokens(const QByteArray &value, const char *separators)
{
    // Cut, not built a character at a time: the template holds hundreds of
    // such lines, read at every start.
    QList<QByteArray> out;
    const char *d = value.constData();
    const qsizetype n = value.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && (d[i] == '\0' || !std::strchr(separators, d[i])))
            continue;
        if (i > start)
            out.append(QByteArray(d + start, i - start));
        start = i + 1;
    }
    return out;
}

// Separators of the template lines that list several values.
constexpr const char *kBlankSeparators = " ,\t\n";
constexpr const char *kCommaSeparators = ",\n";

// A hex byte string: pairs of hex digits (a text of length L gives L / 2
// bytes). False for a digit that is not hex.
inline bool hexBytes(const QByteArray &text, QByteArray &out)
{
    out.clear();
    const auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    out.reserve(text.size() / 2);
    for (int i = 0; i + 1 < text.size(); i += 2) {
        // Two hex digits, as nearly every pair is, need no number scan.
        const int high = digit(text[i]);
        const int low = digit(text[i + 1]);
        if (high >= 0 && low >= 0) {
            out.append(char(high * 16 + low));
            continue;
        }
        bool ok = false;
        const int v = text.mid(i, 2).toInt(&ok, 16);
        if (!ok || v < 0)
            return false;
        out.append(char(v));
    }
    return true;
}

// A parameter address of the template: a hex byte string of at least the
// three bytes every lookup of the map reads.
inline bool addressBytes(const QByteArray &text, QByteArray &out)
{
    return hexBytes(text, out) && out.size() >= 3;
}

// "%d" and "%X" as a scan reads them: leading blanks, digits up to the first
// other character; false when no digit comes.
inline bool decimal(const QByteArray &text, int &out)
{
    // Read in place: the template's lines hold thousands of numbers.
    const char *p = text.constData();
    const char *const e = p + text.size();
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    while (p < e && blank(*p))
        ++p;
    const char *digits = p;
    if (digits < e && (*digits == '-' || *digits == '+'))
        ++digits;
    if (digits == e || *digits < '0' || *digits > '9')
        return false;
    // A "+" is no part of what the number scan takes; a "-" is.
    long long v = 0;
    const std::from_chars_result r = std::from_chars(*p == '+' ? p + 1 : p, e, v);
    if (r.ec != std::errc())
        return false; // beyond the 64-bit range, as the scan refused it
    out = int(qBound(qlonglong(INT_MIN), qlonglong(v), qlonglong(INT_MAX)));
    return true;
}

inline bool hexNumber(const QByteArray &text, int &out)
{
    const QByteArray t = text.trimmed();
    int end = 0;
    while (end < t.size() && std::isxdigit(static_cast<unsigned char>(t[end])))
        ++end;
    if (end == 0)
        return false;
    quint32 v = 0;
    for (int i = 0; i < end; ++i) {
        const char c = t[i];
        v = v << 4 | quint32(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    out = int(v);
    return true;
}

// A display text: characters above 7F would end or break the panel's
// system-exclusive message, so they become '?'.
inline QByteArray panelText(const QString &text)
{
    QByteArray out = text.toLatin1();
    for (char &c : out)
        if (static_cast<unsigned char>(c) > 0x7F)
            c = '?';
    return out;
}

// A record for a field of the template (its address stays owned by the table).
inline RCPARAM_INFO fieldRecord(short midiFormat, const QByteArray &address, int kind, int value = 0)
{
    RCPARAM_INFO info;
    info.midiFormat = midiFormat;
    info.address = reinterpret_cast<unsigned char *>(const_cast<char *>(address.constData()));
    info.kind = uint32_t(kind);
    info.value = value;
    return info;
}

} // namespace RemoteCtrlInternal
