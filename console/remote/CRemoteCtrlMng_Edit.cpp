// Parameter edits from the surface: reading, stepping, setting, resetting
// and toggling a field's parameter through the multi map, the fader writes,
// and the echo of editor changes on the panel.
//
// Values cross the map as big-endian byte strings of the parameter's data
// size, converted by the map's assign style (MidiToData / DataToMidi).
#include "remote/CRemoteCtrlMng.h"
#include "remote/CRemoteCtrlMng_p.h"

#include "model/PartAddresses.h"

#include <cstring>
#include <vector>

using namespace RemoteCtrlInternal;

namespace {

// Kind word of the fader records: no special.
constexpr uint32_t kFaderKind = 16;

bool sameAddress(const unsigned char *a, const QByteArray &b, int n = 3)
{
    return a && b.size() >= n && std::memcmp(a, b.constData(), size_t(n)) == 0;
}

unsigned char *bytesOf(QByteArray &address)
{
    return reinterpret_cast<unsigned char *>(address.data());
}

} // namespace

// ---------------------------------------------------------------- reading and writing

bool CRemoteCtrlMng::GetParam(RCPARAM_INFO *info, QString &text, unsigned long longText, unsigned long mode)
{
    // Reads a parameter's value into info->value and its display text into text. Mode 2 reads the
    // map's default bytes and sets no text; any other mode reads the stored bytes. It fails when
    // the map, record or address is missing, or when the map knows no parameter of nonzero length
    // at the address.
    PRMINFO prm;
    if (!m_map || !info || !info->address || !m_map->GetPrmInfo(info->midiFormat, info->address, prm)
        || prm.length == 0)
        return false;
    const int size = prm.length;
    std::vector<unsigned char> data(size_t(size), 0);
    std::vector<unsigned char> value(size_t(size), 0);
    if (mode == 2) {
        unsigned char *def = nullptr;
        unsigned char length = 0;
        // The default must be at least as long as the parameter's data, or the conversion would
        // read past its end.
        if (!m_map->GetDef(info->midiFormat, info->address, def, length) || length < size
            || !m_map->MidiToData(info->midiFormat, info->address, def, value.data()))
            return false;
        info->value = GetCnvData(size, value.data());
        info->valid = 1;
    } else {
        if (m_map->GetData(info->midiFormat, info->address, data.data()) != size)
            return false;
        // A true return from CheckGetParam means it already filled info and text, so the generic
        // conversion below is skipped.
        if (!CheckGetParam(info, text, longText, data.data(), &prm)) {
            // ResetLink is handed the raw stored bytes, before conversion, together with the
            // parameter's link index.
            m_map->ResetLink(info->midiFormat, info->address, data.data(), prm.length, prm.linkIndex);
            if (!m_map->MidiToData(info->midiFormat, info->address, data.data(), value.data()))
                return false;
            info->value = GetCnvData(size, value.data());
            char out[512] = {0};
            // The text comes from the map's value-to-string conversion when it gives one, else the
            // plain number; value 64 with no string gives "64".
            if (m_map->GetValToStr(uint(info->midiFormat), info->address, value.data(), out))
                text = QString::fromLatin1(out);
            else
                text = QString::number(info->value);
            // A display style of 0xFFFF marks the value as not shown, and ShowFieldValue then
            // sends the invalid fill instead.
            info->valid = prm.dispStyle != short(0xFFFF) ? 1 : 0;
        }
    }
    // Short text keeps at most six characters, so "Reverb Hall" becomes "Reverb".
    if (!longText)
        text.truncate(6);
    return true;
}

// Converts the map's minimum and maximum bytes with the same assign style as values, so the bounds
// compare directly with info->value; parameters without both bounds fail.
bool CRemoteCtrlMng::GetParamRange(RCPARAM_INFO *info, long &min, long &max)
{
    PRMINFO prm;
    if (!m_map || !info || !info->address || !m_map->GetPrmInfo(info->midiFormat, info->address, prm)
        || prm.length == 0 || !prm.minimum || !prm.maximum)
        return false;
    std::vector<unsigned char> low(prm.length, 0);
    std::vector<unsigned char> high(prm.length, 0);
    if (!m_map->MidiToDataMin(info->midiFormat, info->address, prm.minimum, low.data())
        || !m_map->MidiToDataMax(info->midiFormat, info->address, prm.maximum, high.data()))
        return false;
    min = GetCnvData(prm.length, low.data());
    max = GetCnvData(prm.length, high.data());
    info->valid = prm.dispStyle != short(0xFFFF) ? 1 : 0;
    return true;
}

bool CRemoteCtrlMng::GetParamName(RCPARAM_INFO *info, QString &name, unsigned long)
{
    PRMINFO prm;
    if (!m_map || !info || !info->address || !m_map->GetPrmInfo(info->midiFormat, info->address, prm))
        return false;
    name = prm.name;
    info->valid = prm.dispStyle != short(0xFFFF) ? 1 : 0;
    return true;
}

// The caller must pass at least three bytes. m_lastChanged then points at the member copy, and
// that pointer is what SetReceiveMsg hands back.
void CRemoteCtrlMng::SetLastChanged(const unsigned char *address)
{
    // A copy: the record's address may be a caller's buffer.
    std::memcpy(m_lastChangedBytes, address, 3);
    m_lastChanged = m_lastChangedBytes;
}

// Writes a parameter. Mode 0 treats info->value as a step added to the current value and clamped
// to the range, mode 1 as the absolute value, mode 2 ignores it and writes the default; any other
// mode fails. With current 60, step +80 and range 0..127 the write is 127.
bool CRemoteCtrlMng::ChangeDocumentParam(RCPARAM_INFO *info, QString &text, unsigned long longText,
                                         unsigned long mode)
{
    PRMINFO prm;
    if (!m_map || !info || !info->address || !m_map->GetPrmInfo(info->midiFormat, info->address, prm)
        || prm.length == 0)
        return false;
    const int size = prm.length;
    std::vector<unsigned char> work(size_t(size), 0);
    // A true CheckChangeParam means the change was handled there; only the last-changed address
    // and the window signal follow.
    if (CheckChangeParam(info, text, longText, work.data(), &prm, mode)) {
        SetLastChanged(info->address);
        emit openGuiWindow(-1, -1, -1);
        return true;
    }
    long value = 0;
    if (mode == 0) {
        RCPARAM_INFO current = *info;
        QString currentText;
        // Only current.value is used, so the read asks for short text.
        if (!GetParam(&current, currentText, 0, 1))
            return false;
        value = long(info->value) + current.value;
        long min = 0;
        long max = 0;
        if (GetParamRange(info, min, max))
            value = qBound(min, value, max);
    } else if (mode == 1) {
        value = info->value;
    } else if (mode == 2) {
        unsigned char *def = nullptr;
        unsigned char length = 0;
        std::vector<unsigned char> converted(size_t(size), 0);
        if (!m_map->GetDef(info->midiFormat, info->address, def, length) || length < size
            || !m_map->MidiToData(info->midiFormat, info->address, def, converted.data()))
            return false;
        value = GetCnvData(size, converted.data());
    } else {
        return false;
    }
    info->value = int32_t(value);
    std::vector<unsigned char> data(size_t(size), 0);
    std::vector<unsigned char> midi(size_t(size), 0);
    // The value goes out as big-endian bytes of the parameter's size, then through DataToMidi into
    // the map's form.
    ConvDwordToData(size, (unsigned long)value, data.data());
    if (!m_map->DataToMidi(info->midiFormat, info->address, data.data(), midi.data()))
        return false;
    unsigned char *stored = nullptr;
    unsigned char length = 0;
    // Without stored bytes for the address the write stops here, before SetData.
    if (!m_map->GetData(info->midiFormat, info->address, stored, length))
        return false;
    bool linked = false;
    // SetData writes with links and MIDI output on. Only a successful write records the
    // last-changed address, but the window signal goes out either way.
    if (m_map->SetData(info->midiFormat, info->address, midi.data(), linked, LINK_ON, MIDI_ON, true, 0))
        SetLastChanged(info->address);
    emit openGuiWindow(-1, -1, -1);
    // The final read refreshes info->value and text from what the map now holds, so callers show
    // the stored value rather than the requested one.
    return GetParam(info, text, longText, 1);
}

// ---------------------------------------------------------------- field operations

const BIT_MASK *CRemoteCtrlMng::BitMask(int index) const
{
    // A negative or out-of-range index gives null, so -1 means no bit mask.
    return index >= 0 && index < int(m_bitMasks.size()) ? &m_bitMasks[size_t(index)] : nullptr;
}

// With a bit mask the value collapses to 1 if any masked bit is set, else 0; mask 0x04 and value
// 0x05 give 1. Each display-style item whose number parses to that value replaces the text, so the
// last matching item wins.
QString CRemoteCtrlMng::StyledText(const RCPARAM_INFO &info, const QString &text, int dispStyle, int bitMask) const
{
    long value = info.value;
    if (const BIT_MASK *mask = BitMask(bitMask))
        value = (value & mask->mask) != 0 ? 1 : 0;
    QString out = text;
    if (dispStyle >= 0 && dispStyle < int(m_dispStyles.size()) && m_dispStyles[size_t(dispStyle)]) {
        for (const DISP_STYLE &item : m_dispStyles[size_t(dispStyle)]->items) {
            int number = 0;
            if (decimal(item.number, number) && number == value)
                out = QString::fromLatin1(item.label);
        }
    }
    return out;
}

void CRemoteCtrlMng::ShowFieldValue(RCPARAM_INFO *info, QString text, int field, int width, int dispStyle,
                                    int bitMask)
{
    QByteArray message;
    // A valid value shows its styled text; an invalid one shows a fill of width field widths less
    // one character.
    if (info->valid == 1)
        message = MakeLcdMsg(field, false, StyledText(*info, text, dispStyle, bitMask), width);
    else
        message = MakeLcdMsg(field, false, QString::fromLatin1(InvalidFill(width * RemoteCtrl::FieldWidth - 1)),
                             width);
    if (message.isEmpty())
        return;
    // After sending, the refresh timer starts and the panel is marked as no longer showing fader
    // values.
    SendLongMessage(message.constData(), int(message.size()));
    StartRefreshTimer(1, -1);
    m_faderDisplay = false;
}

// With a bit mask the encoder's sign picks the action: zero or up sets the masked bits, down
// clears them, and the result is written absolutely. Mask 0x04 on current 0x01 gives 0x05 up and
// 0x01 down. Without a mask the steps go through as a relative change.
void CRemoteCtrlMng::ChangeValueAndSendMsg(RCPARAM_INFO *info, int field, int width, int dispStyle, int bitMask)
{
    QString text;
    bool done = false;
    if (const BIT_MASK *mask = BitMask(bitMask)) {
        RCPARAM_INFO current = *info;
        QString currentText;
        if (!GetParam(&current, currentText, 1, 1))
            return;
        const long value = info->value >= 0 ? (current.value | mask->mask) : (current.value & ~mask->mask);
        info->value = int32_t(value);
        done = ChangeDocumentParam(info, text, 1, 1);
    } else {
        done = ChangeDocumentParam(info, text, 1, 0);
    }
    if (done)
        ShowFieldValue(info, text, field, width, dispStyle, bitMask);
}

// Shows the stored value without changing it; nothing is sent when the read fails.
void CRemoteCtrlMng::SendValueMsg(RCPARAM_INFO *info, int field, int width, int dispStyle, int bitMask)
{
    QString text;
    if (GetParam(info, text, 1, 1))
        ShowFieldValue(info, text, field, width, dispStyle, bitMask);
}

// With a bit mask the masked bits flip as a group: none set sets them all, any set clears them
// all. Without a mask 0 becomes 1 and any other value, such as 3, becomes 0.
void CRemoteCtrlMng::ReverseValueAndSendMsg(RCPARAM_INFO *info, int field, int width, int dispStyle, int bitMask)
{
    RCPARAM_INFO current = *info;
    QString text;
    if (!GetParam(&current, text, 0, 1))
        return;
    long value = current.value;
    if (const BIT_MASK *mask = BitMask(bitMask))
        value = (value & mask->mask) == 0 ? (value | mask->mask) : (value & ~mask->mask);
    else
        value = value == 0 ? 1 : 0;
    info->value = int32_t(value);
    if (ChangeDocumentParam(info, text, 0, 1))
        ShowFieldValue(info, text, field, width, dispStyle, bitMask);
}

// With a bit mask only the masked bits take the default; current 0x0F, default 0x00 and mask 0x03
// give 0x0C. The field is shown even when the write failed.
void CRemoteCtrlMng::GetInitValueAndSendMsg(RCPARAM_INFO *info, int field, int width, int dispStyle, int bitMask)
{
    QString text;
    if (const BIT_MASK *mask = BitMask(bitMask)) {
        RCPARAM_INFO def = *info;
        RCPARAM_INFO current = *info;
        QString ignored;
        if (!GetParam(&def, ignored, 1, 2) || !GetParam(&current, ignored, 1, 1))
            return;
        info->value = int32_t((current.value & ~mask->mask) | (def.value & mask->mask));
        ChangeDocumentParam(info, text, 1, 1);
    } else {
        ChangeDocumentParam(info, text, 1, 2);
    }
    ShowFieldValue(info, text, field, width, dispStyle, bitMask);
}

// ---------------------------------------------------------------- finding the field

int CRemoteCtrlMng::SearchKnobCombNumber(int value, bool byKnobKey) const
{
    // The index of the first knob combination whose knob key, or encoder id, equals value is the
    // row that fields are matched against; -1 when none matches.
    for (size_t i = 0; i < m_knobCombs.size(); ++i)
        if ((byKnobKey ? m_knobCombs[i].knobKey : m_knobCombs[i].encoderId) == value)
            return int(i);
    return -1;
}

// Returns the first field on the row; with toggleOnly only fields marked toggle count.
const PARAM_STR_INFO *CRemoteCtrlMng::FindParamField(FORM_MULTI_EDIT *form, int row, bool toggleOnly) const
{
    for (const PARAM_STR_INFO &p : form->params)
        if (p.knobRow == row && (!toggleOnly || p.toggle))
            return &p;
    return nullptr;
}

const VARIA_STR_INFO *CRemoteCtrlMng::FindVariaField(FORM_PART_MIXER *form, int row, bool toggleOnly) const
{
    // Display mode 1 uses the name layout, any other mode the value layout. A field with bank -1
    // shows on every bank.
    const LCD_STR_INFO &lcd = m_displayMode == 1 ? form->dispModeName : form->dispModeValue;
    for (const VARIA_STR_INFO &v : lcd.varias)
        if ((v.bank == -1 || v.bank == m_shownBank) && v.knobRow == row && (!toggleOnly || v.toggle))
            return &v;
    return nullptr;
}

bool CRemoteCtrlMng::DispEncoderValue(ENCODER_INFO *encoder, FORM_MULTI_EDIT *form)
{
    const int row = SearchKnobCombNumber(encoder->encoderId, false);
    const PARAM_STR_INFO *p = row < 0 ? nullptr : FindParamField(form, row, false);
    if (!p)
        return false;
    // The encoder's accumulated steps become the record's value, which ChangeDocumentParam's mode
    // 0 adds as a relative step.
    RCPARAM_INFO info = fieldRecord(p->midiFormat, p->address, p->kind, encoder->steps);
    ChangeValueAndSendMsg(&info, p->field, p->width, p->dispStyle, p->bitMask);
    return true;
}

bool CRemoteCtrlMng::DispEncoderValue(ENCODER_INFO *encoder, FORM_PART_MIXER *form)
{
    const int row = SearchKnobCombNumber(encoder->encoderId, false);
    const VARIA_STR_INFO *v = row < 0 ? nullptr : FindVariaField(form, row, false);
    if (!v)
        return false;
    RCPARAM_INFO info = fieldRecord(v->midiFormat, v->address, v->kind, encoder->steps);
    ChangeValueAndSendMsg(&info, v->field, v->width, v->dispStyle, v->bitMask);
    return true;
}

bool CRemoteCtrlMng::DispEncoderInitValue(int row, FORM_MULTI_EDIT *form)
{
    const PARAM_STR_INFO *p = FindParamField(form, row, false);
    if (!p)
        return false;
    RCPARAM_INFO info = fieldRecord(p->midiFormat, p->address, p->kind);
    GetInitValueAndSendMsg(&info, p->field, p->width, p->dispStyle, p->bitMask);
    return true;
}

bool CRemoteCtrlMng::DispEncoderInitValue(int row, FORM_PART_MIXER *form)
{
    const VARIA_STR_INFO *v = FindVariaField(form, row, false);
    if (!v)
        return false;
    RCPARAM_INFO info = fieldRecord(v->midiFormat, v->address, v->kind);
    GetInitValueAndSendMsg(&info, v->field, v->width, v->dispStyle, v->bitMask);
    return true;
}

bool CRemoteCtrlMng::ToggleCtrl(int row, FORM_MULTI_EDIT *form)
{
    const PARAM_STR_INFO *p = FindParamField(form, row, true);
    if (!p)
        return false;
    RCPARAM_INFO info = fieldRecord(p->midiFormat, p->address, p->kind);
    ReverseValueAndSendMsg(&info, p->field, p->width, p->dispStyle, p->bitMask);
    return true;
}

bool CRemoteCtrlMng::ToggleCtrl(int row, FORM_PART_MIXER *form)
{
    const VARIA_STR_INFO *v = FindVariaField(form, row, true);
    if (!v)
        return false;
    RCPARAM_INFO info = fieldRecord(v->midiFormat, v->address, v->kind);
    ReverseValueAndSendMsg(&info, v->field, v->width, v->dispStyle, v->bitMask);
    return true;
}

// ---------------------------------------------------------------- faders

bool CRemoteCtrlMng::FaderRecord(int part, RCPARAM_INFO &info)
{
    info = RCPARAM_INFO();
    info.kind = kFaderKind;
    // Part 8 * m_bankCount is the master. Parts below the number of fader entries use an entry's
    // low address, else part - 8 its high address; with eight entries part 3 is entry 3 low and
    // part 11 entry 3 high.
    if (part == 8 * m_bankCount) {
        if (m_masterAddress.size() < 3)
            return false;
        info.midiFormat = m_masterMidiFormat;
        info.address = bytesOf(m_masterAddress);
        return true;
    }
    info.midiFormat = m_faderMidiFormat;
    if (part >= 0 && part < int(m_faderAddrs.size())) {
        info.address = bytesOf(m_faderAddrs[size_t(part)].lowAddress);
        return true;
    }
    if (part >= 8 && part - 8 < int(m_faderAddrs.size())) {
        info.address = bytesOf(m_faderAddrs[size_t(part - 8)].highAddress);
        return true;
    }
    return false;
}

void CRemoteCtrlMng::ChangeFaderParam(unsigned char part, unsigned int position)
{
    RCPARAM_INFO info;
    if (!FaderRecord(part, info))
        return;
    // Fader positions 0..1023 scale to 0..127 with rounding: 1023 gives 127, 512 gives 64.
    info.value = int32_t((position * 127 + 511) / 1023);
    QString text;
    ChangeDocumentParam(&info, text, 0, 1);
}

void CRemoteCtrlMng::ResetFaderValue()
{
    // Reads the stored value back as a position, so 64 gives 515; a failed read gives 0.
    const auto read = [this](int part) {
        RCPARAM_INFO info;
        FaderRecord(part, info);
        QString text;
        return GetParam(&info, text, 0, 1) ? int(info.value) * 1023 / 127 : 0;
    };
    for (size_t part = 0; part < m_parts.size(); ++part) {
        RCPARAM_INFO info;
        // The reset ends at the first part the template gives no fader.
        if (!FaderRecord(int(part), info))
            return;
        m_parts[part].fader = read(int(part));
        m_parts[part].changed = false;
    }
    m_masterFader = read(8 * m_bankCount);
    m_masterChanged = false;
}

// ---------------------------------------------------------------- echoes of editor changes

int CRemoteCtrlMng::ChangeParam(RCPARAM_INFO *changed)
{
    // Echoes an editor change on the panel and returns 1 in every case; nothing happens unless the
    // surface is loaded, active and given an address.
    SurfaceLock lock(m_map);
    if (!m_loaded || m_active == 0 || !changed || !changed->address)
        return 1;
    // Nobody to show it to: every edit would build display texts for
    // nothing. The panel's state is sent whole when a remote port is set.
    if (!hasPanel())
        return 1;
    // A change that is neither a fader nor a field of the current window redraws the whole page
    // while faders are shown, otherwise refreshes the values.
    if (!FaderRemoteCtrl(changed) && !EncoderRemoteCtrl(changed)) {
        if (m_faderDisplay)
            RedrawLcdPage();
        else
            RefreshLcdValue();
        m_faderDisplay = false;
    }
    return 1;
}

bool CRemoteCtrlMng::FaderRemoteCtrl(RCPARAM_INFO *changed)
{
    int part = -1;
    // The first matching entry wins: a low address gives the entry's index, a high one index + 8,
    // the reverse of FaderRecord.
    for (size_t i = 0; i < m_faderAddrs.size() && part < 0; ++i) {
        if (sameAddress(changed->address, m_faderAddrs[i].lowAddress))
            part = int(i);
        else if (sameAddress(changed->address, m_faderAddrs[i].highAddress))
            part = int(i) + 8;
    }
    // Values 0..127 scale back to positions 0..1023; 127 gives 1023.
    const int position = int(changed->value) * 1023 / 127;
    const int master = 8 * m_bankCount;
    if (part < 0 && sameAddress(changed->address, m_masterAddress))
        part = master;
    if (part < 0)
        return false;
    if (part == master) {
        m_masterFader = position;
        RenewalFader(master);
        return true;
    }
    // The position is stored only for parts the list holds, but renewal and display run for any
    // matched part.
    if (part < int(m_parts.size()))
        m_parts[size_t(part)].fader = position;
    RenewalFader(part);
    // While fader values are shown the part's own value is displayed, otherwise the fader display
    // is called without a part.
    if (m_faderDisplay)
        DisplayFaderValue(part);
    else
        DisplayFaderValue();
    return true;
}

bool CRemoteCtrlMng::EncoderRemoteCtrl(RCPARAM_INFO *changed)
{
    // Only the current window's form is searched. True means the change is dealt with here,
    // including changes to parts outside the shown bank, which are dropped.
    const int window = CurrentWindow();
    if (!WindowIndex(window))
        return false;
    if (m_faderDisplay)
        RedrawLcdPage();
    WINDOW_INFO &w = m_windows[size_t(window)];
    const unsigned char *address = changed->address;
    if (w.formType == 0 && w.partMixer) {
        // The second address byte is taken as the part; a part outside the shown bank's eight has
        // nothing on the panel.
        const int part = address[1];
        if (part < 8 * m_shownBank || part >= 8 * m_shownBank + 8)
            return true;
        const LCD_STR_INFO &lcd = m_displayMode == 1 ? w.partMixer->dispModeName : w.partMixer->dispModeValue;
        for (const VARIA_STR_INFO &v : lcd.varias) {
            // Matching on two bytes re-sends every field of that block and part, whatever the
            // third byte.
            if ((v.bank == -1 || v.bank == m_shownBank) && sameAddress(address, v.address, 2)) {
                RCPARAM_INFO info = fieldRecord(v.midiFormat, v.address, v.kind);
                SendValueMsg(&info, v.field, v.width, v.dispStyle, v.bitMask);
            }
        }
        return true;
    }
    if (w.formType == 1 && w.multiEdit) {
        // A change to bank MSB, LSB or program shows on the field of the
        // voice-number triple, which carries the MSB's address.
        const bool triple = address[0] == PartAddress::Block && address[2] <= PartAddress::Program;
        for (const PARAM_STR_INFO &p : w.multiEdit->params) {
            const bool match = sameAddress(address, p.address)
                || (triple && sameAddress(address, p.address, 2) && quint8(p.address[2]) == 0);
            if (!match)
                continue;
            // A field with a bit mask refreshes all values and ends the search.
            if (p.bitMask != -1) {
                RefreshLcdValue();
                return true;
            }
            RCPARAM_INFO info = fieldRecord(p.midiFormat, p.address, p.kind);
            SendValueMsg(&info, p.field, p.width, p.dispStyle, p.bitMask);
        }
        return true;
    }
    return false;
}
