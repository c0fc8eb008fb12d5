/*
 * Reads special parameter rules from an INI-style definition file and applies them after parameter
 * writes. MakeList reads the section list in param_special_func and passes each distinct named
 * section to ReadParamList. ReadParamList builds one SPECIAL_PRM_DATA per row, expanding repeats
 * into parallel first and second address lists, and bounds the entries of all sections together by
 * kMaxEntries. CheckSpParam finds the first rule whose lists hold a written address and dispatches
 * on its function type; only the arpeggio switch type acts, reading and clearing current values
 * through the ISpecialPrmOwner given to InitSet. Problems met while loading are collected in
 * m_skipped instead of failing the load.
 */
#include "model/CSpecialPrmInfo.h"

#include "model/CIniFileJob.h"
#include "model/ISpecialPrmOwner.h"
#include "model/DefTableRows_p.h"

#include <cstring>

namespace {

// Every write walks the rules' entries: all sections together hold at most
// this many (a pair of addresses each), however often the list names them.
constexpr int kMaxEntries = 4096;

// A stored address matches when its MIDI type is equal and its first length bytes equal the given
// ones; a stored address shorter than length never matches.
bool sameAddress(const PRM_ADDRESS &p, int type, const uchar *address, int length)
{
    return p.midiType == type && p.address.size() >= length
        && std::memcmp(p.address.constData(), address, size_t(length)) == 0;
}

} // namespace

// Both pointers are only kept, never deleted here; without an owner, firstByte returns -1 and no
// rule can act.
void CSpecialPrmInfo::InitSet(CMidiFormat *formats, ISpecialPrmOwner *map)
{
    m_formats = formats;
    m_map = map;
}

bool CSpecialPrmInfo::MakeList(const QString &path)
{
    // Earlier rules are dropped first, so a reload that stops early leaves an empty or partial
    // list, never one mixed with the old rules.
    DeleteList();
    m_path = path;
    m_skipped.Clear();
    CIniFileJob job(path);
    // Only an unreadable file gives false; a missing list section or size key gives an empty rule
    // list and true.
    if (!job.Opened())
        return false;
    int size = 0;
    if (!job.GetSection("param_special_func", nullptr) || !job.GetItem("size", size))
        return true;
    char value[CIniFileJob::ValueBufferSize];
    char token[CIniFileJob::TokenBufferSize];
    QList<QByteArray> names;
    // A section named again is read once.
    QHash<QByteArray, int> firstRows;
    // i is capped by kMaxEntries as well as by size, so a huge size key cannot drive the loop.
    for (int i = 0; i < size && i < kMaxEntries; ++i) {
        if (!DefTableRows::rowText(job, i, value))
            continue; // an absent row names no rule
        const QByteArray name(job.Get1stStrToken(value, DefTableRows::separators(), token));
        QString why;
        if (DefTableRows::namedBefore(firstRows, job, name, i, why))
            m_skipped.Fail(why + QStringLiteral(": read once"));
        else
            names.append(name);
    }
    // Sections are read in list order, and CheckSpParam tries rules in this same order.
    for (const QByteArray &name : std::as_const(names))
        ReadParamList(job, name);
    if (!m_skipped.IsEmpty())
        qWarning("Special parameter rule left out: %s", qPrintable(m_skipped.Text()));
    return true;
}

// Reads one rule section; func_type, repeat_cnt, repeat_address (two hex steps) and param_size are
// all required, and any missing key records the section in m_skipped and adds nothing.
void CSpecialPrmInfo::ReadParamList(CIniFileJob &job, const QByteArray &section)
{
    char value[CIniFileJob::ValueBufferSize];
    char first[CIniFileJob::TokenBufferSize];
    char second[CIniFileJob::TokenBufferSize];
    int funcType = 0, repeats = 0, rows = 0;
    if (!job.GetSection(section.constData(), nullptr) || !job.GetItem("func_type", funcType)
        || !job.GetItem("repeat_cnt", repeats) || !job.GetItem("repeat_address", value)) {
        m_skipped.Fail(job);
        return;
    }
    job.Get1stStrToken(value, DefTableRows::separators(), first);
    job.Get2ndStrToken(second);
    // The entries' address length is that of the second step.
    const int n = int(std::strlen(second) / 2);
    const QByteArray firstStep = DefTableRows::hexBytes(first, n);
    const QByteArray secondStep = DefTableRows::hexBytes(second, n);
    if (!job.GetItem("param_size", rows)) {
        m_skipped.Fail(job);
        return;
    }
    // Every row is repeated: the rows' entries, with those of the sections
    // read before, are bounded together, not each count on its own.
    if (n == 0 || repeats < 0 || repeats > kMaxEntries || rows < 0 || rows > kMaxEntries
        || qint64(rows) * qMax(repeats, 1) > kMaxEntries - m_entries) {
        m_skipped.Fail(job.Fault(QStringLiteral("%1 rows of %2 repeats of %3-byte addresses is out of range "
                                                "(with the %4 entries of the sections before, more than %5)")
                                     .arg(rows)
                                     .arg(repeats)
                                     .arg(n)
                                     .arg(m_entries)
                                     .arg(kMaxEntries)));
        return;
    }
    // Each row is a rule of its own: its pair and the pairs its repeats add.
    QList<SPECIAL_PRM_DATA> rules;
    // Rules are gathered locally and appended only after the last row, so a missing row discards
    // the whole section.
    for (int r = 0; r < rows; ++r) {
        if (!DefTableRows::rowText(job, r, value)) {
            m_skipped.Fail(job);
            return;
        }
        PRM_ADDRESS a;
        PRM_ADDRESS b;
        // A row holds two (type, address) pairs: the first goes to rule.first, the second to
        // rule.second.
        a.midiType = job.Get1stNumToken(value, DefTableRows::separators());
        a.address = DefTableRows::hexBytes(job.Get2ndStrToken(first), n);
        b.midiType = job.Get2ndNumToken();
        b.address = DefTableRows::hexBytes(job.Get2ndStrToken(second), n);
        SPECIAL_PRM_DATA rule;
        rule.funcType = funcType;
        rule.first.append(a);
        rule.second.append(b);
        // Each pass adds the section's step to the previous address in both lists, so the lists
        // grow together and index i names the same part in both; with repeats of 0 or 1 a rule
        // keeps only the row's own pair.
        for (int i = 1; i < repeats; ++i) {
            AddAddress(n, reinterpret_cast<uchar *>(a.address.data()),
                       reinterpret_cast<const uchar *>(firstStep.constData()));
            AddAddress(n, reinterpret_cast<uchar *>(b.address.data()),
                       reinterpret_cast<const uchar *>(secondStep.constData()));
            rule.first.append(a);
            rule.second.append(b);
        }
        rules.append(rule);
    }
    // Token errors are checked once after all rows; on error none of the section's rules are kept.
    if (job.HasError()) {
        m_skipped.Fail(job.ErrorString());
        return;
    }
    m_rules.append(rules);
    // m_entries grows by exactly the amount the bound above checked.
    m_entries += rows * qMax(repeats, 1);
}

// Rules are scanned in load order, the first list before the second; the first matching entry
// decides, and its list (0 or 1) and index are passed on.
bool CSpecialPrmInfo::CheckSpParam(int type, const uchar *address, int length)
{
    if (!address || length <= 0)
        return false;
    for (const SPECIAL_PRM_DATA &rule : std::as_const(m_rules)) {
        for (int list = 0; list < 2; ++list) {
            const QList<PRM_ADDRESS> &entries = list == 0 ? rule.first : rule.second;
            for (int i = 0; i < entries.size(); ++i) {
                if (sameAddress(entries.at(i), type, address, length))
                    return CheckSpParam(rule, list, i, length);
            }
        }
    }
    return false;
}

bool CSpecialPrmInfo::CheckSpParam(const SPECIAL_PRM_DATA &rule, int list, int index, int length)
{
    // Function types other than ArpeggioSwitch are loaded but never change a value.
    return rule.funcType == ArpeggioSwitch && CheckArpSw(rule, list, index, length);
}

int CSpecialPrmInfo::firstByte(const PRM_ADDRESS &p, uchar *&position)
{
    // The address is copied because GetData takes a writable pointer; position is left pointing at
    // the value's bytes in the owner's data, or null when the lookup fails.
    QByteArray a = p.address;
    uchar size = 0;
    position = nullptr;
    if (!m_map || !m_map->GetData(short(p.midiType), reinterpret_cast<uchar *>(a.data()), position, size) || !position
        || size == 0)
        return -1;
    return position[0];
}

void CSpecialPrmInfo::clearSwitch(const PRM_ADDRESS &p, uchar *position)
{
    // Only the first byte is masked, and the owner is told of the change using the first three
    // address bytes; an address shorter than three bytes gets no notice.
    position[0] &= 0x7D;
    const uchar *a = reinterpret_cast<const uchar *>(p.address.constData());
    if (p.address.size() >= 3)
        m_map->EditorAddressChanged({a[0], a[1], a[2]});
}

bool CSpecialPrmInfo::CheckArpSw(const SPECIAL_PRM_DATA &rule, int list, int k, int)
{
    // Part k's switch must be on (bit 0x02 of its first byte) and at least one other part's switch
    // must be on. Example: parts 0 to 2 are all on, part 0's switch was just written, and the
    // compared values are 5, 5 and 7; part 1 matches and stays, part 2 differs and its switch is
    // cleared, giving true. Had part 0's compared parameter been written (list 1), the first
    // difference would clear part 0's own switch and end the check.
    if (k < 0 || k >= rule.first.size() || k >= rule.second.size())
        return false;
    uchar *own = nullptr;
    const int s = firstByte(rule.first.at(k), own);
    if (s < 0 || !(s & 0x02))
        return false;
    QList<int> others;
    for (int j = 0; j < rule.first.size(); ++j) {
        uchar *p = nullptr;
        // Part k is left out of the others by giving it -1.
        const int v = j == k ? -1 : firstByte(rule.first.at(j), p);
        if (v >= 0 && (v & 0x02))
            others.append(j);
    }
    if (others.isEmpty())
        return false;
    uchar *compared = nullptr;
    const int c = firstByte(rule.second.at(k), compared);
    if (c < 0)
        return false;
    bool changed = false;
    for (int j : std::as_const(others)) {
        uchar *p = nullptr;
        const int v = j < rule.second.size() ? firstByte(rule.second.at(j), p) : -1;
        // An unreadable compared value of another part stops the check and returns false.
        if (v < 0)
            return false;
        if (v == c)
            continue;
        if (list == 1) {
            // The written part's compared value now differs: its own switch
            // goes off (it was read above, so it is still there).
            firstByte(rule.first.at(k), own);
            clearSwitch(rule.first.at(k), own);
            return true;
        }
        uchar *other = nullptr;
        if (firstByte(rule.first.at(j), other) >= 0) {
            clearSwitch(rule.first.at(j), other);
            changed = true;
        }
    }
    return changed;
}
