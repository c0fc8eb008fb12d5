/*
 * Loads the block copy rules from sections PrmCopyInfo0, PrmCopyInfo1 and on of a definition file,
 * then answers questions about them by rule index. MakeList clears the list and calls
 * ReadCopyBlkInfo for each index until one returns false. Every address is sized by
 * CEditorBlk::AdrLenOf through the formats given to InitSet, so InitSet must come first. Accessors
 * return an empty or zero value for an index outside the list. The memory-budget methods read and
 * write parameter values through the owner given to InitSet, converting between MIDI bytes and
 * numbers with its parameter info.
 */
#include "model/CCopyBlkInfo.h"

#include "model/CEditorBlk.h"
#include "model/CIniFileJob.h"
#include "model/CMidiFormat.h"
#include "model/ByteValue.h"
#include "model/CVceMem.h"
#include "model/ICopyBlkOwner.h"
#include "model/DefTableRows_p.h"

#include <cstdio>
#include <vector>

namespace {

// Upper bound, 65536, for trigger_size and blk_size, so a damaged count cannot make the load loop
// or allocate without limit.
constexpr int kMaxBlkRows = 1 << 16;
// Keys are read in this order into voice[0..3], so their positions match the VoiceAddress values
// BankMSB to Trigger.
const char *const kVoiceKeys[4] = {"VoiceMSB", "VoiceLSB", "VoicePC", "Trigger"};

} // namespace

void CCopyBlkInfo::InitSet(CMidiFormat *formats, ICopyBlkOwner *map)
{
    m_formats = formats;
    m_map = map;
}

int CCopyBlkInfo::adrLen(int midiType) const
{
    return CEditorBlk::AdrLenOf(m_formats, midiType);
}

void CCopyBlkInfo::DeleteList()
{
    m_rules.clear();
}

// Returns true even when the file cannot be opened; the loop then never runs and the list stays
// empty. A section that is simply absent ends the loop without a reason, so the warning appears
// only when a rule was rejected.
bool CCopyBlkInfo::MakeList(const QString &path)
{
    DeleteList();
    m_path = path;
    m_skipped.Clear();
    CIniFileJob job(path);
    for (int i = 0; job.Opened() && ReadCopyBlkInfo(job, i); ++i) {
    }
    if (!m_skipped.IsEmpty())
        qWarning("Block copy rules end early: %s", qPrintable(m_skipped.Text()));
    return true;
}

// Reads key as start, end, low and high addresses, each as many hex bytes as a MIDI type 0 address
// has, then the step as a number. When key is absent, out is left as it was, so a default
// COPY_BLKADRINFO stays unset.
bool CCopyBlkInfo::readRepeated(CIniFileJob &job, const char *key, COPY_BLKADRINFO &out)
{
    char value[CIniFileJob::ValueBufferSize];
    char token[CIniFileJob::TokenBufferSize];
    if (!job.GetItem(key, value))
        return false;
    const int n = adrLen(0);
    out.start = DefTableRows::hexBytes(job.Get1stStrToken(value, DefTableRows::separators(), token), n);
    out.end = DefTableRows::hexBytes(job.Get2ndStrToken(token), n);
    out.low = DefTableRows::hexBytes(job.Get2ndStrToken(token), n);
    out.high = DefTableRows::hexBytes(job.Get2ndStrToken(token), n);
    out.step = job.Get2ndNumToken();
    return true;
}

// Returns false with nothing recorded when section i is absent; every other false goes through
// m_skipped.Fail, whose result is returned. EmptyVoice, the voice keys and the memory keys are
// optional; trigger_size, blk_size, each block row and each trigger key are required.
bool CCopyBlkInfo::ReadCopyBlkInfo(CIniFileJob &job, int i)
{
    char section[32];
    std::snprintf(section, sizeof section, "PrmCopyInfo%d", i);
    if (!job.GetSection(section, nullptr))
        return false; // the end of the rules
    const auto missing = [&]() { return m_skipped.Fail(job); };
    const auto fault = [&](const QString &why) { return m_skipped.Fail(job.Fault(why)); };
    COPY_BLK_INFO rule;
    char value[CIniFileJob::ValueBufferSize];
    char token[CIniFileJob::TokenBufferSize];
    // readRepeated sizes every repeated address by MIDI type 0, so a rule cannot be read without
    // that type.
    if (adrLen(0) == 0)
        return fault(QStringLiteral("MIDI type 0 has no address"));
    // Without this key emptyVoice stays 0, 0, 0, so IsEmptyVoice then matches bank 0/0, program 0.
    if (job.GetItem("EmptyVoice", value)) {
        rule.emptyVoice[0] = uchar(job.Get1stNumToken(value, DefTableRows::separators()));
        rule.emptyVoice[1] = uchar(job.Get2ndNumToken());
        rule.emptyVoice[2] = uchar(job.Get2ndNumToken());
    }
    // The results are ignored: an absent voice key leaves that slot unset.
    for (int k = 0; k < 4; ++k)
        readRepeated(job, kVoiceKeys[k], rule.voice[k]);
    int triggers = 0;
    int blocks = 0;
    if (!job.GetItem("trigger_size", triggers) || !job.GetItem("blk_size", blocks))
        return missing();
    // Checked before any row is read, so both loops below stay within kMaxBlkRows.
    if (triggers < 0 || triggers > kMaxBlkRows || blocks < 0 || blocks > kMaxBlkRows)
        return fault(QStringLiteral("%1 triggers of %2 blocks is out of range").arg(triggers).arg(blocks));
    QList<PRM_ADDRESS> list;
    // Each block row gives a MIDI type and an address of that type's length; the list is built
    // before the triggers because every trigger gets a copy of it.
    for (int b = 0; b < blocks; ++b) {
        if (!DefTableRows::rowText(job, b, value))
            return missing();
        PRM_ADDRESS a;
        a.midiType = job.Get1stNumToken(value, DefTableRows::separators());
        const int n = adrLen(a.midiType);
        if (n == 0)
            return fault(QStringLiteral("MIDI type %1 has no address").arg(a.midiType));
        a.address = DefTableRows::hexBytes(job.Get2ndStrToken(token), n);
        list.append(a);
    }
    for (int t = 0; t < triggers; ++t) {
        char key[32];
        // Trigger keys are trigger0, trigger1 and on, one per counted trigger, each holding the
        // trigger value.
        std::snprintf(key, sizeof key, "%s%d", "trigger", t);
        COPY_BLK_ADRS trigger;
        if (!job.GetItem(key, trigger.value))
            return missing();
        trigger.blocks = list; // every trigger copies the same blocks
        rule.triggers.append(trigger);
    }
    // The other memory keys are read only when MemoryMaxSize is present; without it memoryMax
    // stays 0 and every budget method treats the rule as having none.
    if (job.GetItem("MemoryMaxSize", rule.memoryMax)) {
        job.GetItem("MemoryOffsetSize", rule.memoryOffset);
        readRepeated(job, "MemoryCheckAddress", rule.memoryCheck);
        readRepeated(job, "MemoryAddress", rule.memoryAddress);
        if (job.GetItem("MemoryBlock", value)) {
            rule.memoryBlock.midiType = job.Get1stNumToken(value, DefTableRows::separators());
            const int n = adrLen(rule.memoryBlock.midiType);
            if (n == 0)
                return fault(QStringLiteral("MIDI type %1 has no address").arg(rule.memoryBlock.midiType));
            rule.memoryBlock.address = DefTableRows::hexBytes(job.Get2ndStrToken(token), n);
        }
    }
    int update = 0;
    rule.paramUpdate = job.GetItem("param_update", update) && update != 0;
    // Any token error the job met while parsing this section rejects the whole rule, even one in
    // an optional key.
    if (job.HasError())
        return m_skipped.Fail(job.ErrorString());
    m_rules.append(rule);
    return true;
}

// Spreads info.step over as many bytes as start has, most significant first, then adds it k times
// with 7-bit carries. For a 3-byte start and step 256 the step bytes are 00 01 00, so start 30 7F
// 10 at k 1 gives 31 00 10.
QByteArray CCopyBlkInfo::RepeatAddress(const COPY_BLKADRINFO &info, int k)
{
    const int n = int(info.start.size());
    QByteArray step(n, '\0');
    unsigned s = unsigned(info.step);
    for (int b = n - 1; b >= 0; --b, s >>= 8)
        step[b] = char(s & 0xFF);
    return SteppedAddress(info.start, step, k);
}

// Zero when start is unset or when low or high differ in length from start.
int CCopyBlkInfo::RepeatCount(const COPY_BLKADRINFO &info)
{
    if (!info.isSet() || info.low.size() != info.start.size() || info.high.size() != info.start.size())
        return 0;
    QByteArray low = info.low;
    QByteArray high = info.high;
    return CEditorBlk::GetRepeatCount(ByteValue::bytes(low), ByteValue::bytes(high), short(low.size()));
}

// False for an index outside the list; otherwise all three bytes must match.
bool CCopyBlkInfo::IsEmptyVoice(int i, const VOICE_BANK_DATA &voice) const
{
    const COPY_BLK_INFO *r = rule(i);
    return r && r->emptyVoice[0] == voice.msb && r->emptyVoice[1] == voice.lsb && r->emptyVoice[2] == voice.program;
}

// k follows the kVoiceKeys order; an out-of-range i or k gives an unset entry whose start is
// empty.
COPY_BLKADRINFO CCopyBlkInfo::GetBankAdrsInfo(int i, int k) const
{
    const COPY_BLK_INFO *r = rule(i);
    return r && k >= 0 && k < 4 ? r->voice[k] : COPY_BLKADRINFO();
}

int CCopyBlkInfo::GetCopyBlkAdrsNum(int i) const
{
    const COPY_BLK_INFO *r = rule(i);
    return r ? int(r->triggers.size()) : 0;
}

COPY_BLK_ADRS CCopyBlkInfo::GetCopyBlkAdrs(int i, int t) const
{
    const COPY_BLK_INFO *r = rule(i);
    return r && t >= 0 && t < r->triggers.size() ? r->triggers.at(t) : COPY_BLK_ADRS();
}

bool CCopyBlkInfo::IsParamUpdate(int i) const
{
    const COPY_BLK_INFO *r = rule(i);
    return r && r->paramUpdate;
}

int CCopyBlkInfo::GetMemoryOffsetSize(int i) const
{
    const COPY_BLK_INFO *r = rule(i);
    return r ? r->memoryOffset : 0;
}

// A budget of 0 never reports full; otherwise full only when total exceeds it, so max 100 with
// total 100 is not full but 101 is.
bool CCopyBlkInfo::IsMemoryFull(int i, int total) const
{
    const COPY_BLK_INFO *r = rule(i);
    return r && r->memoryMax != 0 && r->memoryMax < total;
}

PRM_ADDRESS CCopyBlkInfo::GetMemoryBlk(int i) const
{
    const COPY_BLK_INFO *r = rule(i);
    return r ? r->memoryBlock : PRM_ADDRESS();
}

// The MIDI bytes are converted into data bytes and read as an info.length-byte number. Returns 0
// when there is no owner or value, when the type-0 parameter at address is unknown or not 1 to 4
// bytes long, or when conversion fails, so a failure reads the same as a stored 0.
int CCopyBlkInfo::readValue(const QByteArray &address, const uchar *value) const
{
    QByteArray a = address;
    PRMINFO info;
    if (!m_map || !value || !m_map->GetPrmInfo(0, ByteValue::bytes(a), info) || info.length == 0 || info.length > 4)
        return 0;
    uchar data[4] = {};
    if (!m_map->MidiToData(0, ByteValue::bytes(a), const_cast<uchar *>(value), data))
        return 0;
    return ByteValue::read(data, info.length);
}

// Sums the value at each repeat of memoryCheck in the current edit data, skipping repeat exclude;
// an exclude outside the repeats sums them all. Repeats the editor block has no data for add
// nothing. ok is true whenever the rule has a budget and there is an owner, even if memoryCheck is
// unset and the sum is 0.
int CCopyBlkInfo::GetMemorySize(int i, int exclude, bool &ok) const
{
    const COPY_BLK_INFO *r = rule(i);
    ok = false;
    if (!r || r->memoryMax == 0 || !m_map)
        return 0;
    ok = true;
    int total = 0;
    const int repeats = RepeatCount(r->memoryCheck);
    for (int k = 0; k < repeats; ++k) {
        if (k == exclude)
            continue;
        QByteArray a = RepeatAddress(r->memoryCheck, k);
        uchar *value = nullptr;
        uchar size = 0;
        if (m_map->GetEditorBlk()->GetData(0, ByteValue::bytes(a), value, size))
            total += readValue(a, value);
    }
    return total;
}

// Reads the same memoryCheck repeat, but from the stored voice (category, voice) instead of the
// edit data; any lookup failure gives 0.
int CCopyBlkInfo::GetMemorySize(int i, int repeat, int category, int voice) const
{
    const COPY_BLK_INFO *r = rule(i);
    if (!r || r->memoryMax == 0 || !m_map)
        return 0;
    QByteArray a = RepeatAddress(r->memoryCheck, repeat);
    uchar *position = nullptr;
    uchar byteSize = 0;
    short blockSize = 0;
    if (!m_map->GetVceMem()->GetData(short(category), short(voice), ByteValue::bytes(a), position, byteSize, blockSize, false,
                                     int(a.size())))
        return 0;
    return readValue(a, position);
}

// total is written at memoryAddress.start as info.length data bytes converted to MIDI bytes and
// stored in the editor block; each failed lookup or conversion returns without writing.
void CCopyBlkInfo::SetMemorySize(int i, int, int total) const
{
    const COPY_BLK_INFO *r = rule(i);
    if (!r || r->memoryMax == 0 || !m_map || !r->memoryAddress.isSet())
        return;
    QByteArray a = r->memoryAddress.start;
    PRMINFO info;
    if (!m_map->GetPrmInfo(0, ByteValue::bytes(a), info) || info.length == 0)
        return;
    std::vector<uchar> data(info.length, 0);
    std::vector<uchar> midi(info.length, 0);
    ByteValue::write(info.length, total, data.data());
    if (!m_map->DataToMidi(0, ByteValue::bytes(a), data.data(), midi.data()))
        return;
    bool linked = false;
    m_map->GetEditorBlk()->SetData(0, ByteValue::bytes(a), midi.data(), linked, LINK_OFF, MIDI_OFF, false, 0);
}

// folder is joined to the file name with nothing between. A category whose section or VoiceNum is
// missing counts as having no voices. On success bank.category and bank.voice take the first match
// in category, then voice, order; on failure they are left unchanged.
bool CCopyBlkInfo::GetBankData(const QString &folder, BANK_DATA &bank, QString *reason) const
{
    if (reason)
        reason->clear();
    CIniFileJob job(folder + QStringLiteral("PresetBankInfo.ini"));
    if (!job.Opened() || !m_map)
        return false;
    char key[32];
    char value[CIniFileJob::ValueBufferSize];
    const int categories = m_map->GetVoiceMemCategorySize();
    // Each category's voice count is checked before any voice is looked up:
    // a count past what the category holds refuses the whole file (and never
    // sets a lookup going for each number up to it).
    std::vector<int> counts(size_t(categories), 0);
    for (int c = 0; c < categories; ++c) {
        std::snprintf(key, sizeof key, "CategoryNo%d", c);
        int voices = 0;
        if (!job.GetSection(key, nullptr) || !job.GetItem("VoiceNum", voices))
            continue;
        const int most = m_map->GetPresetVoiceCount(c);
        if (voices < 0 || voices > most) {
            if (reason)
                *reason = job.Fault(QStringLiteral("%1 voices, outside 0 to the %2 the category holds")
                                        .arg(voices)
                                        .arg(most),
                                    "VoiceNum");
            return false;
        }
        counts[size_t(c)] = voices;
    }
    // Voice lines hold MSB, LSB and program as hex tokens; a missing voice line is skipped, not
    // treated as a failure.
    for (int c = 0; c < categories; ++c) {
        std::snprintf(key, sizeof key, "CategoryNo%d", c);
        if (counts[size_t(c)] == 0 || !job.GetSection(key, nullptr))
            continue;
        for (int v = 0; v < counts[size_t(c)]; ++v) {
            std::snprintf(key, sizeof key, "Voice%d", v);
            if (!job.GetItem(key, value))
                continue;
            const uchar msb = uchar(job.Get1stHexToken(value, DefTableRows::separators()));
            const uchar lsb = uchar(job.Get2ndHexToken());
            const uchar program = uchar(job.Get2ndHexToken());
            if (msb == bank.msb && lsb == bank.lsb && program == bank.program) {
                bank.category = c;
                bank.voice = v;
                return true;
            }
        }
    }
    return false;
}
