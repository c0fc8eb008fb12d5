// Special parameter kinds of the surface: fields that step through the
// selection categories of "parts.ini", switch a part's insertion effect, or
// step a part's voice or bank by the bank table. Reads and writes ask the
// special of the field's kind first; one that answers "not handled" leaves
// the field to the plain parameter path.
#include "remote/CRemoteCtrlMng.h"
#include "remote/CRemoteCtrlMng_p.h"

#include "remote/IRemoteVoiceBanks.h"
#include "model/PartAddresses.h"

#include <vector>

using namespace RemoteCtrlInternal;

namespace {

// The kinds a field can carry in the upper 16 bits of its kind word. Both dispatchers below handle
// only these six values; any other kind answers false, which leaves the field to the plain
// parameter path.
enum SpecialKind {
    SelectCategory = 17,
    BoxInsertion = 32,
    BoxVoiceNumber = 33,
    BoxBank = 34,
    BoxSustain = 35,
    QlInsertion = 37,
};

// The special kind is the upper half of the kind word. For example, a kind of 0x00220005 gives
// 0x22 = 34 (BoxBank), and indexOf gives 5.
int specialOf(const RCPARAM_INFO *info)
{
    return int(info->kind >> 16);
}

// The lower 16 bits of the kind word. For SelectCategory fields this is the index into
// m_selectTables; for the insertion kinds it is the part number.
int indexOf(const RCPARAM_INFO *info)
{
    return int(info->kind & 0xFFFF);
}

// The parameter that holds a part's sustain, by which a part of the rack
// model shows whether it has one.
constexpr unsigned char kSustainLow = 0x27;

} // namespace

// Read path. Answering true means the special has filled info and text. The voice and bank kinds
// ignore data and prm and read the map through ReadVoiceTriple themselves.
bool CRemoteCtrlMng::CheckGetParam(RCPARAM_INFO *info, QString &text, unsigned long longText, unsigned char *data,
                                   PRMINFO *prm)
{
    switch (specialOf(info)) {
    case SelectCategory:
        return GetSelectParam(info, text, longText, data, prm);
    case BoxInsertion:
        return GetZantorBoxInsertion(info, text, data, prm);
    case BoxVoiceNumber:
        return GetZantorBoxVoiceNum(info, text);
    case BoxBank:
        return GetZantorBoxBank(info, text);
    case BoxSustain:
        return CheckZantorBoxSustain(info);
    case QlInsertion:
        return GetZantorQlInsertion(info, text);
    default:
        return false;
    }
}

// Write path, with mode passed through unchanged. In the handlers below, mode 0 steps by
// info->value, mode 2 resets, and mode 1 toggles an insertion. The sustain kind runs the same
// check as on reading.
bool CRemoteCtrlMng::CheckChangeParam(RCPARAM_INFO *info, QString &text, unsigned long longText,
                                      unsigned char *data, PRMINFO *prm, unsigned long mode)
{
    switch (specialOf(info)) {
    case SelectCategory:
        return CheckSelectParam(info, text, longText, data, prm, mode);
    case BoxInsertion:
        return CheckZantorBoxInsertion(info, text, mode);
    case BoxVoiceNumber:
        return CheckZantorBoxVoiceNum(info, text, mode);
    case BoxBank:
        return CheckZantorBoxBank(info, text, mode);
    case BoxSustain:
        return CheckZantorBoxSustain(info);
    case QlInsertion:
        return CheckZantorQlInsertion(info, text, mode);
    default:
        return false;
    }
}

// ---------------------------------------------------------------- selection categories

namespace {

// Scans the list in order and returns the first category whose inclusive [min, max] range holds
// value, so an earlier range wins where two overlap. Returns -1 when no range holds it. For
// example, with ranges [0,15] and [16,31], a value of 16 gives 1.
int categoryOf(const std::vector<PARAM_SELECT_CATEGORY_DATA> &list, long value)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].min <= value && value <= list[i].max)
            return int(i);
    return -1;
}

} // namespace

// Converts the field's MIDI bytes to a data value, then finds the category that holds it. If the
// table is missing or empty, or no category holds the value, it answers false and the plain path
// shows the field.
bool CRemoteCtrlMng::GetSelectParam(RCPARAM_INFO *info, QString &text, unsigned long longText, unsigned char *data,
                                    PRMINFO *prm)
{
    const int type = indexOf(info);
    // A type at or past SelectTypes would index outside m_selectTables.
    if (type >= RemoteCtrl::SelectTypes || m_selectTables[type].empty())
        return false;
    const std::vector<PARAM_SELECT_CATEGORY_DATA> &list = m_selectTables[type];
    std::vector<unsigned char> converted(prm->length, 0);
    if (!m_map->MidiToData(info->midiFormat, info->address, data, converted.data()))
        return false;
    const long value = GetCnvData(prm->length, converted.data());
    const int category = categoryOf(list, value);
    if (category < 0)
        return false;
    const PARAM_SELECT_CATEGORY_DATA &c = list[size_t(category)];
    info->value = int32_t(value);
    info->valid = 1;
    // The text is the category's long or short name followed by the string-table entry for this
    // value.
    text = QString::fromLatin1(longText ? c.name : c.shortName) + m_map->GetStrTblKeyData(uint(c.strTable), uint(value));
    return true;
}

// Mode 1 and modes above 2 answer false, so the plain path takes them. Mode 2 resets to the first
// category's min. Mode 0 steps the current value by info->value, moving between categories at
// their edges.
bool CRemoteCtrlMng::CheckSelectParam(RCPARAM_INFO *info, QString &text, unsigned long longText, unsigned char *data,
                                      PRMINFO *prm, unsigned long mode)
{
    const int type = indexOf(info);
    if (type >= RemoteCtrl::SelectTypes || m_selectTables[type].empty() || mode == 1 || mode > 2)
        return false;
    const std::vector<PARAM_SELECT_CATEGORY_DATA> &list = m_selectTables[type];
    long value = 0;
    int category = 0;
    if (mode == 2) {
        value = list.front().min;
    } else {
        std::vector<unsigned char> current(prm->length, 0);
        std::vector<unsigned char> converted(prm->length, 0);
        // The stored bytes must fill the whole parameter length before they are converted.
        if (m_map->GetData(info->midiFormat, info->address, current.data()) != prm->length
            || !m_map->MidiToData(info->midiFormat, info->address, current.data(), converted.data()))
            return false;
        const long now = GetCnvData(prm->length, converted.data());
        category = categoryOf(list, now);
        if (category < 0)
            return false;
        // The step amount arrives in info->value and is replaced below by the resulting value.
        const long target = now + info->value;
        const PARAM_SELECT_CATEGORY_DATA &c = list[size_t(category)];
        // Stepping out of a category lands on the edge of the next one.
        if (target < c.min) {
            // Example with categories [0,15] and [32,47]: from 33, a step of -2 gives a target of
            // 31, which is below 32, so the value lands on 15, the max of category 0. In the first
            // category the value stays at its min instead.
            if (category > 0)
                value = list[size_t(--category)].max;
            else
                value = c.min;
        } else if (target > c.max) {
            // With the same categories, from 14 a step of +3 gives 17, which lands on 32, the min
            // of category 1. In the last category the value stays at its max.
            if (category + 1 < int(list.size()))
                value = list[size_t(++category)].min;
            else
                value = c.max;
        } else {
            value = target;
        }
    }
    // The category is looked up again because stepping may have moved it to a neighbour.
    const PARAM_SELECT_CATEGORY_DATA &c = list[size_t(category)];
    info->value = int32_t(value);
    info->valid = 1;
    text = QString::fromLatin1(longText ? c.name : c.shortName) + m_map->GetStrTblKeyData(uint(c.strTable), uint(value));
    // Encodes the value into data using the parameter's length; SetMultiParamData then converts it
    // back to MIDI form.
    ConvDwordToData(prm->length, (unsigned long)value, data);
    return SetMultiParamData(m_map, info, data, prm);
}

// Converts data to MIDI bytes and writes them with linking and MIDI output on. It answers false if
// the conversion fails or the address cannot be read from the map.
bool CRemoteCtrlMng::SetMultiParamData(CPrmCtrl *map, RCPARAM_INFO *info, unsigned char *data, PRMINFO *prm)
{
    std::vector<unsigned char> midi(prm->length, 0);
    if (!map->DataToMidi(info->midiFormat, info->address, data, midi.data()))
        return false;
    unsigned char *stored = nullptr;
    unsigned char length = 0;
    if (!map->GetData(info->midiFormat, info->address, stored, length))
        return false;
    bool linked = false;
    return map->SetData(info->midiFormat, info->address, midi.data(), linked, LINK_ON, MIDI_ON, true, 0);
}

// ---------------------------------------------------------------- insertion switches

void CRemoteCtrlMng::InsertionResult(RCPARAM_INFO *info, QString &text, int part)
{
    // Reports the part's insertion status from the map as 1 or 0, and as the text "1" or "0".
    info->value = m_map->IsInsertStatus(part) ? 1 : 0;
    info->valid = 1;
    text = QString::number(info->value);
}

// Mode 0 switches the insertion on for a non-negative step and off for a negative one. Mode 1
// toggles it, and mode 2 switches it off. Any other mode only reports the status. It always
// answers true, so the plain path never writes these fields.
bool CRemoteCtrlMng::CheckZantorBoxInsertion(RCPARAM_INFO *info, QString &text, unsigned long mode)
{
    const int part = indexOf(info);
    if (mode == 0)
        m_map->SetInsertStatus(part, info->value >= 0);
    else if (mode == 1)
        m_map->SetInsertStatus(part, !m_map->IsInsertStatus(part));
    else if (mode == 2)
        m_map->SetInsertStatus(part, false);
    InsertionResult(info, text, part);
    return true;
}

bool CRemoteCtrlMng::CheckZantorQlInsertion(RCPARAM_INFO *info, QString &text, unsigned long mode)
{
    return CheckZantorBoxInsertion(info, text, mode);
}

bool CRemoteCtrlMng::GetZantorQlInsertion(RCPARAM_INFO *info, QString &text)
{
    InsertionResult(info, text, indexOf(info));
    return true;
}

// The part number is compared with the value in data, then with up to three following parameters,
// read at offsets of 1, 2 and 3 times prm->length. For example, for part 5, if data holds 2 and
// the next parameters hold 7 and 5, a match is found at offset 2 and the value is 1.
bool CRemoteCtrlMng::GetZantorBoxInsertion(RCPARAM_INFO *info, QString &text, unsigned char *data, PRMINFO *prm)
{
    // The rack model keeps the parts that have an insertion in this
    // parameter and the three after it.
    const int part = indexOf(info);
    bool found = GetCnvData(prm->length, data) == part;
    std::vector<unsigned char> next(prm->length, 0);
    for (int offset = 1; offset <= 3 && !found; ++offset) {
        if (!m_map->GetData(info->midiFormat, info->address, next.data(), offset * prm->length))
            return true;
        found = GetCnvData(prm->length, next.data()) == part;
    }
    info->value = found ? 1 : 0;
    info->valid = 1;
    text = QString::number(info->value);
    return true;
}

// ---------------------------------------------------------------- voice, bank and sustain

bool CRemoteCtrlMng::ReadVoiceTriple(RCPARAM_INFO *info, int values[3])
{
    // The field must be a one-byte parameter. Its byte and the two after it are read as a triple:
    // entries 0 and 1 select the bank (the values GetBankByID returns as msb and lsb), and entry 2
    // is the voice within it.
    PRMINFO prm;
    if (!m_map->GetPrmInfo(info->midiFormat, info->address, prm) || prm.length != 1)
        return false;
    for (int offset = 0; offset < 3; ++offset) {
        unsigned char byte = 0;
        if (!m_map->GetData(info->midiFormat, info->address, &byte, offset))
            return false;
        values[offset] = byte;
    }
    return true;
}

void CRemoteCtrlMng::WriteVoiceTriple(RCPARAM_INFO *info, const int values[3])
{
    // The program byte is written last, so when the trigger copies the voice it sees the new bank
    // bytes already stored.
    for (int offset = 0; offset < 3; ++offset) {
        unsigned char byte = static_cast<unsigned char>(values[offset]);
        unsigned char size = 1;
        // Only the program write copies the voice into the part.
        SetParamData(info, offset, &byte, &size, offset == 2);
    }
    // Each of the three written addresses is reported to the editor, with the low byte advanced by
    // the offset.
    for (int offset = 0; offset < 3; ++offset)
        m_map->EditorAddressChanged({info->address[0], info->address[1], info->address[2] + offset});
}

// Resolves the address at the given offset from the field's address and writes one value there.
// When trigger is set and the write succeeds, CheckTriggerAddres runs for that address.
void CRemoteCtrlMng::SetParamData(RCPARAM_INFO *info, int offset, unsigned char *data, unsigned char *size,
                                  bool trigger)
{
    unsigned char *address = nullptr;
    if (!m_map->GetAddress(info->midiFormat, info->address, offset, address) || !address)
        return;
    bool linked = false;
    if (m_map->SetData(info->midiFormat, address, data, linked, LINK_ON, MIDI_ON, true, 0) && trigger) {
        // A new program copies the stored voice's settings into the part.
        int length = m_map->GetMidiFrmtInfo(info->midiFormat).adrsLen;
        // When the MIDI format reports no address length, three bytes are assumed.
        if (length <= 0)
            length = 3;
        m_map->CheckTriggerAddres(info->midiFormat, address, length, size ? *size : 1, data, true);
    }
    // GetAddress hands over an array that this method owns and frees.
    delete[] address;
}

// Shows the short voice name of the stored triple, with the program number as its value. It
// answers false, leaving the field to the plain path, when there is no bank table or the voice has
// no name.
bool CRemoteCtrlMng::GetZantorBoxVoiceNum(RCPARAM_INFO *info, QString &text)
{
    int v[3] = {0, 0, 0};
    QString label;
    if (!m_voiceBanks || !ReadVoiceTriple(info, v) || !m_voiceBanks->GetVoiceNameShort(v[0], v[1], v[2], label))
        return false;
    text = label;
    info->value = v[2];
    info->valid = 1;
    return true;
}

// Steps the program within its bank. Below 0 it moves to the last voice of the previous bank; past
// the last voice it moves to program 0 of the next bank. At the first or last bank it stays where
// it is. An unreadable or unnamed current voice answers true without changing info.
bool CRemoteCtrlMng::CheckZantorBoxVoiceNum(RCPARAM_INFO *info, QString &text, unsigned long mode)
{
    if (!m_voiceBanks)
        return false;
    int v[3] = {0, 0, 0};
    QString label;
    if (!ReadVoiceTriple(info, v) || !m_voiceBanks->GetVoiceNameShort(v[0], v[1], v[2], label))
        return true;
    int next[3] = {v[0], v[1], v[2]};
    if (mode == 0) {
        // Example: in bank 3 at program 0, a step of -1 gives -1. If bank 2 holds 128 voices, the
        // triple becomes bank 2's msb and lsb with program 127.
        const int program = v[2] + info->value;
        QString bankName;
        int bank = -1;
        const bool known = m_voiceBanks->GetBankNameID(v[0], v[1], bankName, bank);
        QString ignored;
        if (program < 0) {
            int kind = 0;
            int msb = 0;
            int lsb = 0;
            QString shortName;
            QString longName;
            if (known && bank > 0
                && m_voiceBanks->GetBankByID(bank - 1, kind, msb, lsb, shortName, longName, nullptr)) {
                const int voices = m_voiceBanks->GetNumVoices(msb, lsb);
                if (voices > 0) {
                    next[0] = msb;
                    next[1] = lsb;
                    next[2] = voices - 1;
                }
            }
        } else if (m_voiceBanks->GetVoiceNameShort(v[0], v[1], program, ignored)) {
            next[2] = program;
        } else if (known) {
            int kind = 0;
            int msb = 0;
            int lsb = 0;
            QString shortName;
            QString longName;
            if (bank + 1 < m_voiceBanks->count()
                && m_voiceBanks->GetBankByID(bank + 1, kind, msb, lsb, shortName, longName, nullptr)) {
                next[0] = msb;
                next[1] = lsb;
                next[2] = 0;
            }
        }
    } else if (mode == 2) {
        next[2] = 0;
    }
    // The map is written only when the triple changed and the new voice has a name. Otherwise the
    // old label and program are reported.
    if (next[0] != v[0] || next[1] != v[1] || next[2] != v[2]) {
        QString nextLabel;
        if (m_voiceBanks->GetVoiceNameShort(next[0], next[1], next[2], nextLabel)) {
            WriteVoiceTriple(info, next);
            label = nextLabel;
            v[2] = next[2];
        }
    }
    info->value = v[2];
    info->valid = 1;
    text = label;
    return true;
}

// Reports the bank ID of the stored triple, or 0 when the bank table does not know it.
bool CRemoteCtrlMng::GetZantorBoxBank(RCPARAM_INFO *info, QString &text)
{
    int v[3] = {0, 0, 0};
    if (!m_voiceBanks || !ReadVoiceTriple(info, v))
        return false;
    QString name;
    int bank = 0;
    if (!m_voiceBanks->GetBankNameID(v[0], v[1], name, bank))
        bank = 0;
    info->value = bank;
    info->valid = 1;
    text = name;
    return true;
}

// Mode 0 steps the bank ID by info->value, held within [0, count-1]. Mode 2 jumps to bank 0. A
// change writes the new bank with program 0. If the current bank is unknown, or the target bank
// cannot be read, it answers true without changing info.
bool CRemoteCtrlMng::CheckZantorBoxBank(RCPARAM_INFO *info, QString &text, unsigned long mode)
{
    if (!m_voiceBanks)
        return false;
    int v[3] = {0, 0, 0};
    QString name;
    int bank = 0;
    if (!ReadVoiceTriple(info, v) || !m_voiceBanks->GetBankNameID(v[0], v[1], name, bank))
        return true;
    int target = bank;
    if (mode == 0) {
        // qMax keeps the range at [0,0] when the table is empty. Example: with 4 banks at bank 3,
        // a step of +2 is held at 3, which equals the current bank, so nothing is written.
        target = qBound(0, bank + int(info->value), qMax(m_voiceBanks->count() - 1, 0));
        if (target == bank) {
            info->value = bank;
            info->valid = 1;
            text = name;
            return true;
        }
    } else if (mode == 2) {
        target = 0;
    }
    int kind = 0;
    int msb = 0;
    int lsb = 0;
    QString shortName;
    QString longName;
    if (m_voiceBanks->GetBankByID(target, kind, msb, lsb, shortName, longName, nullptr)) {
        const int next[3] = {msb, lsb, 0};
        WriteVoiceTriple(info, next);
        info->value = target;
        info->valid = 1;
        text = shortName;
    }
    return true;
}

// Looks up the sustain parameter of the part whose number is in the field's second address byte.
// When that parameter's display style equals short(0xFFFF), the field is marked invalid and
// handled. Otherwise it answers false, leaving the field to the plain path.
bool CRemoteCtrlMng::CheckZantorBoxSustain(RCPARAM_INFO *info)
{
    unsigned char address[3] = {PartAddress::Block, info->address[1], kSustainLow};
    PRMINFO prm;
    if (!m_map->GetPrmInfo(0, address, prm) || prm.dispStyle != short(0xFFFF))
        return false;
    info->valid = 0;
    return true;
}
