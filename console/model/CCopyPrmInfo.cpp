/*
 * Loads the parameter copy rules from the single PrmCopyInfo section of a definition file and
 * answers lookups on them. One repeat step and count expand the BankMSB, BankLSB and Trigger
 * addresses into one address per repeat. A bank table maps a bank MSB/LSB to a category and a
 * named copy set, and each set's Info section lists source and destination parameter pairs with
 * their own steps. CheckTriggerAddres turns a written trigger address into a repeat index,
 * GetCopyParamInfoIndex turns a bank into a set index, and GetPrmCopyAddress turns both into the
 * stepped addresses to copy. AddAddress and SteppedAddress do the 7-bit address arithmetic here
 * and for CCopyBlkInfo.
 */
#include "model/CCopyPrmInfo.h"

#include "model/CEditorBlk.h"
#include "model/CIniFileJob.h"
#include "model/CMidiFormat.h"
#include "model/DefTableRows_p.h"

#include <cstring>

namespace {

// A definition file never needs more repeats than this; a damaged count
// must not make the load allocate without end.
constexpr int kMaxPrmRepeats = 4096;
// Upper bound, 65536, for the bank and pair counts.
constexpr int kMaxPrmRows = 1 << 16;

} // namespace

void AddAddress(int n, uchar *address, const uchar *step)
{
    // MIDI address bytes hold 7 bits: 30 7F 10 + 00 01 00 is 31 00 10, never
    // 30 80 10, which no parameter has and no message may carry.
    int carry = 0;
    // Null pointers leave address alone. Input bytes are masked to 7 bits first, and a carry out
    // of the first byte is dropped, so 7F 7F plus 00 01 gives 00 00.
    for (int i = n - 1; address && step && i >= 0; --i) {
        const int sum = (address[i] & 0x7F) + (step[i] & 0x7F) + carry;
        address[i] = uchar(sum & 0x7F);
        carry = sum >> 7;
    }
}

// Adds step to base k times, so a k of 0 or below returns base unchanged; only the first min(size)
// bytes are stepped, and bytes of base past step's length stay as they are.
QByteArray SteppedAddress(const QByteArray &base, const QByteArray &step, int k)
{
    QByteArray out = base;
    const int n = int(qMin(base.size(), step.size()));
    for (int i = 0; i < k; ++i)
        AddAddress(n, reinterpret_cast<uchar *>(out.data()), reinterpret_cast<const uchar *>(step.constData()));
    return out;
}

void CCopyPrmInfo::InitSet(CMidiFormat *formats, CPrmCtrl *map)
{
    m_formats = formats;
    m_map = map;
}

int CCopyPrmInfo::adrLen(int midiType) const
{
    return CEditorBlk::AdrLenOf(m_formats, midiType);
}

void CCopyPrmInfo::DeleteList()
{
    m_info = COPY_PRM_INFO();
    m_banks.clear();
    m_sets.clear();
}

// False only when the file cannot be opened; a file without the section loads as no rules.
bool CCopyPrmInfo::MakeList(const QString &path)
{
    DeleteList();
    m_path = path;
    m_skipped.Clear();
    CIniFileJob job(path);
    if (!job.Opened())
        return false;
    if (!job.GetSection("PrmCopyInfo", nullptr))
        return true;
    if (!readParamList(job)) {
        // A faulty rule set is dropped whole: no part copies by half a rule.
        DeleteList();
        qWarning("Parameter copy rules left out: %s", qPrintable(m_skipped.Text()));
    }
    return true;
}

// Every failure returns through m_skipped.Fail with the reason, and MakeList then clears whatever
// was already read.
bool CCopyPrmInfo::readParamList(CIniFileJob &job)
{
    const auto missing = [&]() { return m_skipped.Fail(job); };
    const auto fault = [&](const QString &why) { return m_skipped.Fail(job.Fault(why)); };
    char value[CIniFileJob::ValueBufferSize];
    char token[CIniFileJob::TokenBufferSize];
    int repeats = 0;
    if (!job.GetItem("repeat_cnt", repeats))
        return missing();
    if (repeats < 0 || repeats > kMaxPrmRepeats)
        return fault(QStringLiteral("repeat count %1 outside 0 to %2").arg(repeats).arg(kMaxPrmRepeats));
    if (!job.GetItem("repeat_address", value))
        return missing();
    // The type and step given here size the three repeated addresses and both steps of every copy
    // set.
    m_info.midiType = job.Get1stNumToken(value, DefTableRows::separators());
    const int n = adrLen(m_info.midiType);
    if (n == 0)
        return fault(QStringLiteral("MIDI type %1 has no address").arg(m_info.midiType));
    const QByteArray step = DefTableRows::hexBytes(job.Get2ndStrToken(token), n);

    // The three repeated addresses are required: a rule without one of them
    // would name parameters nobody wrote down.
    const struct
    {
        const char *key;
        QList<QByteArray> *out;
    } repeated[] = {{"BankMSB", &m_info.bankMsb}, {"BankLSB", &m_info.bankLsb}, {"Trigger", &m_info.triggers}};
    for (const auto &r : repeated) {
        if (!job.GetItem(r.key, value))
            return missing();
        // The first token is read past; the second is the base address.
        job.Get1stStrToken(value, DefTableRows::separators(), token);
        const QByteArray base = DefTableRows::hexBytes(job.Get2ndStrToken(token), n);
        // Repeat k's address is the base plus k steps: base 30 7F 10 with step 00 01 00 and 3
        // repeats gives 30 7F 10, 31 00 10, 31 01 10.
        QByteArray a = base;
        for (int k = 0; k < repeats; ++k) {
            r.out->append(a);
            AddAddress(n, reinterpret_cast<uchar *>(a.data()), reinterpret_cast<const uchar *>(step.constData()));
        }
    }

    int banks = 0;
    if (!job.GetItem("bank_size", banks))
        return missing();
    if (banks < 0 || banks > kMaxPrmRows)
        return fault(QStringLiteral("bank count %1 out of range").arg(banks));
    // Set names in order of first use, without duplicates; m_sets is built in this order, so a
    // set's index is its place here.
    QList<QString> setNames;
    for (int i = 0; i < banks; ++i) {
        if (!DefTableRows::rowText(job, i, value))
            return missing();
        BANK_INFO bank;
        bank.msb = uchar(job.Get1stHexToken(value, DefTableRows::separators()));
        bank.lsb = uchar(job.Get2ndHexToken());
        bank.category = job.Get2ndNumToken();
        job.Get2ndStrToken(bank.copySet);
        // Checked per row so a malformed bank row fails before its set name is taken.
        if (job.HasError())
            return m_skipped.Fail(job.ErrorString());
        if (!setNames.contains(bank.copySet))
            setNames.append(bank.copySet);
        m_banks.append(bank);
    }

    for (const QString &name : std::as_const(setNames)) {
        // Each named set must have an Info section of its name in Latin-1; one that is absent
        // fails the whole load.
        const QByteArray section = "Info" + name.toLatin1();
        if (!job.GetSection(section.constData(), nullptr))
            return missing();
        COPY_PRM_DATA set;
        set.name = name;
        int pairs = 0;
        if (!job.GetItem("repeat_address", value))
            return missing();
        set.sourceStep = DefTableRows::hexBytes(job.Get1stStrToken(value, DefTableRows::separators(), token), n);
        set.destinationStep = DefTableRows::hexBytes(job.Get2ndStrToken(token), n);
        if (!job.GetItem("copy_param_size", pairs))
            return missing();
        if (pairs < 0 || pairs > kMaxPrmRows)
            return fault(QStringLiteral("pair count %1 out of range").arg(pairs));
        for (int p = 0; p < pairs; ++p) {
            if (!DefTableRows::rowText(job, p, value))
                return missing();
            PRM_ADDRESS source;
            PRM_ADDRESS destination;
            // Source and destination each carry their own MIDI type, and each address is as long
            // as its own type's addresses.
            source.midiType = job.Get1stNumToken(value, DefTableRows::separators());
            job.Get2ndStrToken(token);
            const int sn = adrLen(source.midiType);
            source.address = DefTableRows::hexBytes(token, sn);
            destination.midiType = job.Get2ndNumToken();
            job.Get2ndStrToken(token);
            const int dn = adrLen(destination.midiType);
            destination.address = DefTableRows::hexBytes(token, dn);
            if (sn == 0 || dn == 0)
                return fault(QStringLiteral("MIDI type %1 has no address").arg(sn == 0 ? source.midiType : destination.midiType));
            set.sources.append(source);
            set.destinations.append(destination);
        }
        m_sets.append(set);
    }
    return true;
}

// Returns the first repeat whose trigger address begins with the n given bytes. Returns -1 for a
// null address, a type other than the repeat type, an n of 0 or less, or no match; a stored
// address shorter than n never matches.
int CCopyPrmInfo::CheckTriggerAddres(short type, const uchar *address, int n) const
{
    if (!address || type != m_info.midiType || n <= 0)
        return -1;
    for (int r = 0; r < m_info.triggers.size(); ++r) {
        const QByteArray &t = m_info.triggers.at(r);
        if (t.size() >= n && std::memcmp(t.constData(), address, size_t(n)) == 0)
            return r;
    }
    return -1;
}

QByteArray CCopyPrmInfo::GetBankMSB(int repeat) const
{
    return repeat >= 0 && repeat < m_info.bankMsb.size() ? m_info.bankMsb.at(repeat) : QByteArray();
}

QByteArray CCopyPrmInfo::GetBankLSB(int repeat) const
{
    return repeat >= 0 && repeat < m_info.bankLsb.size() ? m_info.bankLsb.at(repeat) : QByteArray();
}

QByteArray CCopyPrmInfo::GetTrigger(int repeat) const
{
    return repeat >= 0 && repeat < m_info.triggers.size() ? m_info.triggers.at(repeat) : QByteArray();
}

// The first bank row with this MSB and LSB decides; -1 when none matches.
int CCopyPrmInfo::GetCategoryNo(uchar msb, uchar lsb) const
{
    for (const BANK_INFO &b : m_banks) {
        if (b.msb == msb && b.lsb == lsb)
            return b.category;
    }
    return -1;
}

// Only the first matching bank row is used. Its set name always has a set after a successful load,
// since a missing Info section rejects the load and clears the banks too.
int CCopyPrmInfo::GetCopyParamInfoIndex(uchar msb, uchar lsb) const
{
    for (const BANK_INFO &b : m_banks) {
        if (b.msb != msb || b.lsb != lsb)
            continue;
        for (int s = 0; s < m_sets.size(); ++s) {
            if (m_sets.at(s).name == b.copySet)
                return s;
        }
        return -1;
    }
    return -1;
}

// Appends to sources and destinations without clearing them, one pair per source row. Each address
// and step is cut or zero-padded to n bytes before stepping, so source 30 00 05 with step 00 00 10
// at repeat 2 gives 30 00 25.
bool CCopyPrmInfo::GetPrmCopyAddress(int set, int repeat, int n, QList<PRM_ADDRESS> &sources,
                                     QList<PRM_ADDRESS> &destinations) const
{
    if (set < 0 || set >= m_sets.size() || n <= 0)
        return false;
    const COPY_PRM_DATA &s = m_sets.at(set);
    const auto stepped = [&](const PRM_ADDRESS &a, const QByteArray &step) {
        PRM_ADDRESS out;
        out.midiType = a.midiType;
        QByteArray base = a.address.left(n);
        base.resize(n, '\0');
        QByteArray st = step.left(n);
        st.resize(n, '\0');
        out.address = SteppedAddress(base, st, repeat);
        return out;
    };
    for (int p = 0; p < s.sources.size(); ++p) {
        sources.append(stepped(s.sources.at(p), s.sourceStep));
        destinations.append(stepped(s.destinations.at(p), s.destinationStep));
    }
    return true;
}
