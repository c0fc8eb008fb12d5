// Shared by the block map tests: the fixture definition file, edits of it,
// a recording MIDI port and a fake owning map.
#pragma once

#include "support/RecordingPort.h"

#include "interfaces/TMIDIProxyInOut.h"
#include "model/CEditorBlk.h"
#include "model/CMidiFormat.h"
#include "model/IBlockMapOwner.h"
#include "remote/CRemoteCtrlMng.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace BlockMapFixture {

// Reads a fixture from the source tree's fixtures folder. A missing or unreadable file gives an
// empty array rather than an error, so a test relying on it fails later, when the empty text is
// loaded.
inline QByteArray fixtureText(const char *name = "blockmap.tpm")
{
    // KELVA_SOURCE_DIR is joined to the path by string-literal concatenation, so the build must
    // define it as a quoted literal.
    QFile f(QStringLiteral(KELVA_SOURCE_DIR "/tests/console/model/fixtures/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Returns the text between the first '[' and the first ']', so "[Tbl3]" gives "Tbl3". A line
// lacking either bracket, or with ']' before '[', gives an empty array, and so does "[]".
inline QByteArray sectionOf(const QByteArray &line)
{
    const int open = int(line.indexOf('['));
    const int close = int(line.indexOf(']'));
    if (open < 0 || close < open)
        return QByteArray();
    return line.mid(open + 1, close - open - 1);
}

// Rewrites the file line by line: fn(section, line) returns the line to keep
// (null to drop it).
template <typename Fn>
QByteArray edit(const QByteArray &text, Fn fn)
{
    QByteArray out;
    QByteArray section;
    const QList<QByteArray> lines = text.split('\n');
    // split leaves an empty last element when the text ends in '\n'. Skipping only that element
    // lets an edit that keeps every line reproduce the text, while text without a final newline
    // gains one.
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        if (i == lines.size() - 1 && line.isEmpty())
            break;
        // Any line that contains a bracketed name and does not start with ';' switches the
        // section. An empty name keeps the previous section, so ordinary key lines inherit it.
        const QByteArray s = sectionOf(line);
        if (!s.isEmpty() && !line.startsWith(';'))
            section = s;
        // The header line itself is passed with its own section already set, which is how
        // removeSection drops the header together with its body.
        const QByteArray kept = fn(section, line);
        // Only a null result drops a line; anything else, even an empty array, is written back
        // followed by '\n'.
        if (!kept.isNull()) {
            out += kept;
            out += '\n';
        }
    }
    return out;
}

// Drops a section's header and every line up to the next header.
inline QByteArray removeSection(const QByteArray &text, const QByteArray &name)
{
    return edit(text, [&](const QByteArray &s, const QByteArray &line) {
        return s == name ? QByteArray() : line;
    });
}

// Requires '=' right after the key, so removing key "1" from "Tbl3" keeps a "10=" line. A key
// absent from the section leaves the text unchanged.
inline QByteArray removeItem(const QByteArray &text, const QByteArray &name, const QByteArray &key)
{
    return edit(text, [&](const QByteArray &s, const QByteArray &line) {
        return s == name && line.startsWith(key + '=') ? QByteArray() : line;
    });
}

inline QByteArray setItem(const QByteArray &text, const QByteArray &name, const QByteArray &key,
                          const QByteArray &value)
{
    return edit(text, [&](const QByteArray &s, const QByteArray &line) {
        // The new line ends in '\r' so that, once edit appends '\n', it has the same CRLF ending
        // as the file's other lines. Every matching line is replaced, and a missing key adds
        // nothing.
        return s == name && line.startsWith(key + '=') ? key + '=' + value + '\r' : line;
    });
}


// One ChangeParam call as FakeOwner records it.
struct RemoteCall
{
    uint32_t midiType;
    QByteArray address;
    uint32_t count;
    uint32_t value;
};

// Stands in for the map that owns a CEditorBlk, answering every query from public fields that a
// test sets directly.
class FakeOwner : public IBlockMapOwner
{
public:
    unsigned char GetDeviceNum() const override { return device; }
    unsigned char GetMidiCh() const override { return channel; }
    const CMidiFormat *GetMidiFormat() const override { return formats; }
    bool GetAssignRuleEntry(int rule, int index, int &offset, int &code) const override
    {
        // Rule entries come from the loaded block. With no block, an unknown rule or an index out
        // of range, it returns false and leaves offset and code untouched.
        const ASSIGN_RULE_DATA *r = blk ? blk->GetAssignRuleData(rule) : nullptr;
        if (!r || index < 0 || index >= r->entries.size())
            return false;
        offset = r->entries[index].offset;
        code = r->entries[index].code;
        return true;
    }
    // Only port 0 exists, and setting suppressed makes even that one return null, so callers can
    // be observed with no port.
    TMIDIProxyInOut *MIDI(int p) override { return p == 0 && !suppressed ? &port : nullptr; }
    bool IsRemoteCtrlMode() const override { return remoteMode; }
    int ChangeParam(RCPARAM_INFO *info) override
    {
        // The format is narrowed to 16 unsigned bits before widening, and exactly three address
        // bytes are copied. Every call is appended and answered with 0.
        remote.append({uint32_t(quint16(info->midiFormat)), QByteArray(reinterpret_cast<const char *>(info->address), 3),
                       info->kind, uint32_t(info->value)});
        return 0;
    }
    bool HasVoiceMap() const override { return voiceMap; }

    CMidiFormat *formats = nullptr;
    CEditorBlk *blk = nullptr;
    RecordingPort port;
    QList<RemoteCall> remote;
    unsigned char device = 0;
    unsigned char channel = 0;
    bool suppressed = false;
    bool remoteMode = true;
    bool voiceMap = false;
};

// A block map loaded from a definition text written to a folder of its own
// (the reader's cache never reads a path twice).
struct Map
{
    // The owner is pointed at this map's own formats and block before any load, because load hands
    // both to blk.InitSet.
    Map() { owner.blk = &blk; owner.formats = &formats; }

    // The order matters: the text is written and closed, then formats is parsed, and only then is
    // the block initialised with it and parsed. It returns false on an invalid folder, a short
    // write or either parse failure.
    bool load(const QByteArray &text)
    {
        if (!dir.isValid())
            return false;
        path = dir.filePath(QStringLiteral("map.tpm"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            return false;
        f.close();
        if (!formats.MakeList(path))
            return false;
        blk.InitSet(&owner, &formats);
        return blk.MakeList(path);
    }

    QTemporaryDir dir;
    QString path;
    CMidiFormat formats;
    CEditorBlk blk;
    FakeOwner owner;
};

// Upper-case bytes separated by spaces, e.g. {0x3F, 0x02} gives "3F 02", the form the expected
// strings use.
inline QByteArray hex(const QByteArray &bytes)
{
    return bytes.toHex(' ').toUpper();
}

// Each int is truncated to a char, so only the low byte of a value above 0xFF is kept.
inline QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int v : list)
        out.append(char(v));
    return out;
}

} // namespace BlockMapFixture
