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
// caller that holds it already loses nothing.
class SurfaceLock
{
public:
    explicit SurfaceLock(CPrmCtrl *map) : m_api(map ? map->GetService() : nullptr)
    {
        m_locked = m_api && m_api->MAPI_lock(true) == KResult::Ok;
    }
    ~SurfaceLock()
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
    for (int i = 0; i + 1 < text.size(); i += 2) {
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
    const QByteArray t = text.trimmed();
    int i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+'))
        ++i;
    int end = i;
    while (end < t.size() && t[end] >= '0' && t[end] <= '9')
        ++end;
    if (end == i)
        return false;
    bool ok = false;
    const qlonglong v = t.left(end).toLongLong(&ok);
    if (!ok)
        return false;
    out = int(qBound(qlonglong(INT_MIN), v, qlonglong(INT_MAX)));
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
