// Surface output: the template's message lines, LED and motor-fader
// messages, and the system-exclusive messages that write the panel's
// two-line display, with the page composition behind them.
//
// The display has two lines of 55 characters in fields of 7 (six characters
// and a separator); the template gives each field's address on each line.
// Every text is clipped to its line: nothing is written or sent past it.
#include "remote/CRemoteCtrlMng.h"
#include "remote/CRemoteCtrlMng_p.h"

using namespace RemoteCtrlInternal;

namespace {

constexpr int kLine = RemoteCtrl::LineLength;
constexpr int kField = RemoteCtrl::FieldWidth;
// The longest message a template line may ask for.
constexpr int kMaxLongMessage = 512;

// Every panel-display message starts with these bytes, then the address byte, the text and the
// 0xF7 end byte, as displayMessage builds it.
const unsigned char kDisplayHeader[] = {0xF0, 0x43, 0x10, 0x3E, 0x0E, 0x60};

// Checks neither the body's length nor the address, so each caller clips its text to the line
// first.
QByteArray displayMessage(unsigned char address, const QByteArray &body)
{
    QByteArray out(reinterpret_cast<const char *>(kDisplayHeader), sizeof kDisplayHeader);
    out.append(char(address));
    out.append(body);
    out.append(char(0xF7));
    return out;
}

// The least number of fields whose span (7k - 1) holds n characters; 0 when
// not even seven do.
int fieldsFor(int n)
{
    // For example, n = 6 gives 1 (span 6), n = 7 gives 2 (span 13), and n = 48 gives 7 (span 48).
    // Any n of 49 or more gives 0.
    for (int k = 1; k <= 7; ++k)
        if (kField * k - 1 >= n)
            return k;
    return 0;
}

} // namespace

// ---------------------------------------------------------------- sending

void CRemoteCtrlMng::SendChMessage(unsigned char status, unsigned char data1, unsigned char data2)
{
    // A three-byte channel message goes out through the same port path as any long message.
    const char bytes[3] = {char(status), char(data1), char(data2)};
    SendLongMessage(bytes, 3);
}

void CRemoteCtrlMng::SendLongMessage(const char *data, int length)
{
    // Output goes to port 1 of the map. Without a map or port, with null data or with a length
    // below 1, nothing is written.
    TMIDIProxyInOut *port = m_map ? m_map->MIDI(1) : nullptr;
    if (!port || !data || length <= 0)
        return;
    port->write(length, data);
}

void CRemoteCtrlMng::SendMsg(QString line)
{
    if (line.isEmpty())
        return;
    // A template line is a decimal byte count, then hex text, split on commas and line ends.
    // Tokens after the second are ignored.
    const QList<QByteArray> t = tokens(line.toLatin1(), ",\r\n");
    int count = 0;
    // Counts below 3 or above 512 drop the whole line.
    if (t.size() < 2 || !decimal(t[0], count) || count < 3 || count > kMaxLongMessage)
        return;
    // The hex text is cut to two characters per counted byte, so digits past the count are never
    // read.
    QByteArray bytes;
    // A text that does not hold the count's bytes sends nothing.
    if (!hexBytes(t[1].left(2 * count), bytes) || bytes.size() < count)
        return;
    if (count == 3) {
        const auto status = static_cast<unsigned char>(bytes[0]);
        SendChMessage(status, static_cast<unsigned char>(bytes[1]), static_cast<unsigned char>(bytes[2]));
        // For example, "3,903F7F" is sent as status 0x90 with 0x3F, 0x7F. The mirrored LED of the
        // key whose id is 0x3F then becomes 0x7F, so later LED restores replay it.
        if (status == 0x90)
            SetLedStatus(static_cast<unsigned char>(bytes[1]), static_cast<unsigned char>(bytes[2]));
        return;
    }
    SendLongMessage(bytes.constData(), count);
}

void CRemoteCtrlMng::SendInitMsg()
{
    // Init lines are sent in the order the template lists them.
    for (int i = 0; i < m_initMessages.count(); ++i)
        SendMsg(m_initMessages.at(i));
}

void CRemoteCtrlMng::SendMsgList(int window, bool before)
{
    if (!WindowIndex(window))
        return;
    const WINDOW_INFO &w = m_windows[size_t(window)];
    const CStrArray *lines = nullptr;
    // Form type 0 is the part mixer and 1 is multi-edit. The before list is sendMsg1 and the after
    // list is sendMsg2. A window with neither form sends nothing.
    if (w.formType == 0 && w.partMixer)
        lines = before ? &w.partMixer->sendMsg1 : &w.partMixer->sendMsg2;
    else if (w.formType == 1 && w.multiEdit)
        lines = before ? &w.multiEdit->sendMsg1 : &w.multiEdit->sendMsg2;
    if (!lines)
        return;
    for (int i = 0; i < lines->count(); ++i)
        SendMsg(lines->at(i));
}

void CRemoteCtrlMng::SendMsgBeforeChange(int window)
{
    SendMsgList(window, true);
}

void CRemoteCtrlMng::SendMsgAfterChange(int window)
{
    SendMsgList(window, false);
}

// ---------------------------------------------------------------- LEDs

void CRemoteCtrlMng::SendLedMsg(int position, unsigned char velocity)
{
    // After sending, the velocity is also stored as the key's ledState. AllLedRestore replays that
    // value, and the page-kind checks read it.
    if (position < 0 || position >= int(m_keys.size()))
        return;
    SendChMessage(0x90, m_keys[size_t(position)].keyId, velocity);
    m_keys[size_t(position)].ledState = velocity;
}

// Only mirrors the state of the first key with this id, and sends nothing. It returns that key's
// index, or -1 when no key matches.
int CRemoteCtrlMng::SetLedStatus(unsigned char note, unsigned char velocity)
{
    for (size_t i = 0; i < m_keys.size(); ++i) {
        if (m_keys[i].keyId == note) {
            m_keys[i].ledState = velocity;
            return int(i);
        }
    }
    return -1;
}

void CRemoteCtrlMng::AllLedRestore()
{
    // The panel's own mode keys keep the LEDs the panel gave them.
    for (size_t i = 0; i < m_keys.size(); ++i)
        if (i < 39 || i > 43)
            SendLedMsg(int(i), m_keys[i].ledState);
}

void CRemoteCtrlMng::AllLedOff()
{
    // The same keys 39 to 43 that AllLedRestore skips are left lit here.
    for (size_t i = 0; i < m_keys.size(); ++i)
        if (i < 39 || i > 43)
            SendLedMsg(int(i), 0);
}

void CRemoteCtrlMng::SelLedOff()
{
    // Runs from key 0 through MasterSelectKey inclusive. Positions past the key list are ignored
    // by SendLedMsg.
    for (int i = 0; i <= RemoteCtrl::MasterSelectKey; ++i)
        SendLedMsg(i, 0);
}

bool CRemoteCtrlMng::SelectedChKeyOnCtrl() const
{
    // True only when the page-kind LED is 0. Any value other than 0 or 127 makes both this and the
    // lit check false.
    return m_keys.size() > size_t(RemoteCtrl::PageKindKey) && m_keys[RemoteCtrl::PageKindKey].ledState == 0;
}

// ---------------------------------------------------------------- motor faders

void CRemoteCtrlMng::RenewalFader(int part)
{
    int position = 0;
    int channel = 0;
    // The part one past the last bank is the master, on channel 8. A part in the shown bank uses
    // channel 0 to 7 by its place in the bank. Any other part sends nothing.
    if (part == 8 * m_bankCount) {
        position = m_masterFader;
        channel = 8;
    } else if (part >= 8 * m_shownBank && part < 8 * m_shownBank + 8 && part < int(m_parts.size())) {
        position = m_parts[size_t(part)].fader;
        channel = part - 8 * m_shownBank;
    } else {
        return;
    }
    // Maps 0..1023 onto 14 bits with rounding, sent low 7 bits first in a MIDI pitch-bend message.
    // For example, 512 gives 8200, sent as 8 and 64, and 1023 gives 16383, sent as 127 and 127.
    const int value = (qBound(0, position, 1023) * 16383 + 511) / 1023;
    SendChMessage(static_cast<unsigned char>(0xE0 + channel), static_cast<unsigned char>(value & 0x7F),
                  static_cast<unsigned char>(value >> 7));
}

void CRemoteCtrlMng::RenewalAllFader()
{
    for (int i = 0; i < 8; ++i) {
        const int part = 8 * m_shownBank + i;
        // A fader the user is moving is not pulled away under the finger.
        if (part < int(m_parts.size()) && !m_parts[size_t(part)].changed)
            RenewalFader(part);
    }
    // The master fader is always sent, whatever its changed flag.
    RenewalFader(8 * m_bankCount);
}

// ---------------------------------------------------------------- display geometry

int CRemoteCtrlMng::GetLcdAddrOffset(int field, bool upper, int length) const
{
    if (field < 0 || field >= int(m_lcdAddrs.size()))
        return 0;
    const auto at = [&](size_t f) { return int(upper ? m_lcdAddrs[f].upperAddr : m_lcdAddrs[f].lowerAddr); };
    const int first = at(0);
    // Offsets are measured from field 0's address. last is the character just past the last field.
    // With eight fields 7 apart, last is 49 + 6 = 55.
    const int last = at(m_lcdAddrs.size() - 1) - first + kField - 1;
    // For example, with fields 7 apart, field 7 with length 13 starts at 49. Since 49 + 13 > 55,
    // it moves to 42.
    int offset = at(size_t(field)) - first;
    // Moved left rather than run past the end of the last field.
    if (offset + length > last)
        offset = qMax(last - length, 0);
    return qBound(0, offset, kLine);
}

void CRemoteCtrlMng::SetLcdOverField(int field, bool upper, int fields)
{
    if (field < 0 || field >= int(m_lcdAddrs.size()))
        return;
    int &count = upper ? m_lcdAddrs[size_t(field)].upperOver : m_lcdAddrs[size_t(field)].lowerOver;
    // Keeps the largest count asked for since the last ClearLcdOverField, so a narrower later text
    // cannot shrink it.
    count = qMax(count, fields);
}

int CRemoteCtrlMng::GetLcdOverField(int field, bool upper) const
{
    if (field < 0 || field >= int(m_lcdAddrs.size()))
        return 0;
    return upper ? m_lcdAddrs[size_t(field)].upperOver : m_lcdAddrs[size_t(field)].lowerOver;
}

void CRemoteCtrlMng::ClearLcdOverField()
{
    // Run after a whole page is drawn, so over-field counts only last between full redraws.
    for (LCD_ADDR_LIST &field : m_lcdAddrs)
        field.upperOver = field.lowerOver = 0;
}

// ---------------------------------------------------------------- display messages

QByteArray CRemoteCtrlMng::MakeLcdMsg(int field, bool upper, const QByteArray &text)
{
    if (text.isEmpty() || field < 0 || field >= int(m_lcdAddrs.size()))
        return QByteArray();
    // The mirrored line is updated first, so a later whole-line message carries this field's text
    // too.
    QByteArray &copy = upper ? m_upperLine : m_lowerLine;
    unsigned char address = upper ? m_lcdAddrs[size_t(field)].upperAddr : m_lcdAddrs[size_t(field)].lowerAddr;
    const int offset = GetLcdAddrOffset(field, upper, 0);
    const QByteArray body = text.left(kLine - offset);
    copy.replace(offset, body.size(), body);
    // Keeps the mirror exactly one line long, so later offsets stay inside it.
    copy.resize(kLine);
    // A field past the first is written from its separator, which a blank
    // clears.
    if (field != 0)
        return displayMessage(static_cast<unsigned char>(address - 1), ' ' + body);
    return displayMessage(address, body);
}

QByteArray CRemoteCtrlMng::MakeLcdMsg(int field, bool upper, bool clear, const QByteArray &text)
{
    // Sends the whole mirrored line from field 0's address, so one message rewrites the entire
    // display line. With clear set, the mirror is blanked first.
    if (text.isEmpty() || field < 0 || field > int(m_lcdAddrs.size()) || m_lcdAddrs.empty())
        return QByteArray();
    QByteArray &copy = upper ? m_upperLine : m_lowerLine;
    if (clear)
        copy = QByteArray(kLine, ' ');
    const int offset = GetLcdAddrOffset(field, upper, 0);
    const QByteArray body = text.left(kLine - offset);
    copy.replace(offset, body.size(), body);
    copy.resize(kLine);
    return displayMessage(upper ? m_lcdAddrs[0].upperAddr : m_lcdAddrs[0].lowerAddr, copy);
}

QByteArray CRemoteCtrlMng::MakeLcdMsg(int field, bool upper, const QString &text, int width)
{
    const int fields = int(m_lcdAddrs.size());
    if (field < 0 || field >= fields)
        return QByteArray();
    const QByteArray bytes = panelText(text).left(kLine);
    const int n = int(bytes.size());
    // k is how many fields the text needs. span is how wide the caller's width is. When the width
    // is too narrow, the needed count is recorded.
    int k = fieldsFor(n);
    int span = width * kField - 1;
    // With k = 0 the text is longer than 48 characters, so it is tested against 48, the span of
    // seven fields.
    if (k == 0 ? span < 48 : span < kField * k - 1)
        SetLcdOverField(field, upper, k);
    int from = GetLcdAddrOffset(field, upper, 0);
    // at is where the text really lands. It is left of from when the text would run past the last
    // field, and that also counts as moved.
    const int at = GetLcdAddrOffset(field, upper, n);
    bool moved = false;
    if (from > at) {
        SetLcdOverField(field, upper, k);
        moved = true;
    }
    const int count = GetLcdOverField(field, upper);
    if (field != fields - 1) {
        // A text spilling past the last field, or any recorded overflow on the last field, is
        // written into the last k fields instead.
        if (field + count - 1 > fields - 1)
            moved = true;
    } else if (count != 0) {
        moved = true;
    }
    if (count != 0) {
        span = kField * count - 1;
        k = count;
    }
    int target = field;
    if (moved) {
        target = qMax(fields - k, 0);
        from = GetLcdAddrOffset(target, upper, 0);
    }
    // The text is placed in a blank line at its real offset, and the message is cut from there.
    // For example, with fields 7 apart, 10 characters in field 3 need 2 fields. Width 1 records an
    // over-count of 2, and the message covers offsets 21 to 33 across fields 3 and 4.
    QByteArray line(kLine, ' ');
    line.replace(at, qMin(n, kLine - at), bytes.left(kLine - at));
    line.resize(kLine);
    // Width 0 with no recorded overflow gives span -1, so nothing is built.
    if (span <= 0 || from >= kLine)
        return QByteArray();
    return MakeLcdMsg(target, upper, line.mid(from, qMin(span, kLine - from)));
}

// ---------------------------------------------------------------- pages

QByteArray CRemoteCtrlMng::InvalidFill(int length) const
{
    if (length <= 0)
        return QByteArray();
    // Uses the template's placeholder text, cut or padded to the length, or else the placeholder
    // character repeated.
    if (m_invalidUsesText)
        return m_invalidText.leftJustified(length, ' ', true);
    return QByteArray(length, m_invalidChar);
}

void CRemoteCtrlMng::PutArea(QByteArray &line, int offset, const QByteArray &text, int area) const
{
    if (offset < 0 || offset >= kLine || area <= 0)
        return;
    // The whole area is blanked before writing, so a shorter text leaves no old characters. For
    // example, offset 50 with area 13 writes only 5 characters.
    const int room = qMin(area, kLine - offset);
    line.replace(offset, room, QByteArray(room, ' '));
    line.replace(offset, qMin(int(text.size()), room), text.left(room));
    line.resize(kLine);
}

bool CRemoteCtrlMng::MakeParamNameLcdString(QByteArray &line, const PARAM_STR_INFO &info)
{
    // A field of width w spans 7w - 1 characters. For example, width 2 gives 13.
    const int area = info.width * kField - 1;
    // Passing the area moves a wide field left rather than past the last field.
    const int offset = GetLcdAddrOffset(info.field, true, area);
    if (info.nameMode && !info.fixedName.isEmpty()) {
        PutArea(line, offset, info.fixedName, area);
        return true;
    }
    RCPARAM_INFO record = fieldRecord(info.midiFormat, info.address, info.kind);
    QString name;
    // The name is used only when the lookup succeeds and the record comes back with valid set to
    // 1. Otherwise the placeholder fills the area. This always returns true.
    if (GetParamName(&record, name, 0) && record.valid == 1)
        PutArea(line, offset, panelText(name), area);
    else
        PutArea(line, offset, InvalidFill(area), area);
    return true;
}

bool CRemoteCtrlMng::MakeParamValueLcdString(QByteArray &line, const PARAM_STR_INFO &info)
{
    const int area = info.width * kField - 1;
    const int offset = GetLcdAddrOffset(info.field, true, area);
    RCPARAM_INFO record = fieldRecord(info.midiFormat, info.address, info.kind);
    QString text;
    // The third argument is 1 for fields wider than one and 0 for single fields.
    if (GetParam(&record, text, info.width != 1 ? 1 : 0, 1) && record.valid == 1)
        PutArea(line, offset, panelText(StyledText(record, text, info.dispStyle, info.bitMask)), area);
    else
        PutArea(line, offset, InvalidFill(area), area);
    return true;
}

bool CRemoteCtrlMng::MakeVariaLowerLcdString(QByteArray &line, const VARIA_STR_INFO &info)
{
    // Items for a bank other than the shown one are skipped but still count as success.
    if (info.bank != -1 && info.bank != m_shownBank)
        return true;
    const int area = info.width * kField - 1;
    const int offset = GetLcdAddrOffset(info.field, false, area);
    if (info.shortForm && !info.fixedText.isEmpty()) {
        PutArea(line, offset, info.fixedText, area);
        return true;
    }
    RCPARAM_INFO record = fieldRecord(info.midiFormat, info.address, info.kind);
    QString text;
    if (GetParam(&record, text, info.shortForm ? 0 : 1, 1) && record.valid == 1)
        PutArea(line, offset, panelText(StyledText(record, text, info.dispStyle, info.bitMask)), area);
    else
        PutArea(line, offset, InvalidFill(area), area);
    return true;
}

bool CRemoteCtrlMng::MakeConstUpperLcdString(QByteArray &line, const CONST_STR_INFO &info)
{
    if (info.bank != -1 && info.bank != m_shownBank)
        return true;
    // An empty constant fails the page, so MakeLcdString sends nothing.
    if (info.text.isEmpty())
        return false;
    const int offset = GetLcdAddrOffset(info.field, true, 0);
    // The area is the text's own length, so only those characters are overwritten.
    PutArea(line, offset, info.text, int(info.text.size()));
    return true;
}

bool CRemoteCtrlMng::MakeParamConstLcdString(QByteArray &line, const FORM_MULTI_EDIT &form)
{
    // An empty constant here is not a failure, unlike MakeConstUpperLcdString.
    if (form.constText.isEmpty())
        return true;
    const QByteArray text = panelText(form.constText);
    PutArea(line, GetLcdAddrOffset(form.constField, true, 0), text, int(text.size()));
    return true;
}

bool CRemoteCtrlMng::MakeLcdString(int window)
{
    if (!WindowIndex(window))
        return false;
    const WINDOW_INFO &w = m_windows[size_t(window)];
    QByteArray upper(kLine, ' ');
    QByteArray lower(kLine, ' ');
    // Because of the && short-circuit, the first builder that fails skips the rest. No message is
    // then sent.
    bool ok = true;
    if (w.formType == 1 && w.multiEdit) {
        const FORM_MULTI_EDIT &form = *w.multiEdit;
        // In display mode 0, a multi-edit page shows names above and values below. Otherwise it
        // shows its constant above and names below.
        if (m_displayMode == 0) {
            for (const PARAM_STR_INFO &p : form.params)
                ok = ok && MakeParamNameLcdString(upper, p) && MakeParamValueLcdString(lower, p);
        } else {
            ok = MakeParamConstLcdString(upper, form);
            for (const PARAM_STR_INFO &p : form.params)
                ok = ok && MakeParamNameLcdString(lower, p);
        }
    } else if (w.formType == 0 && w.partMixer) {
        const LCD_STR_INFO &lcd = m_displayMode == 0 ? w.partMixer->dispModeValue : w.partMixer->dispModeName;
        for (const CONST_STR_INFO &c : lcd.consts)
            ok = ok && MakeConstUpperLcdString(upper, c);
        for (const VARIA_STR_INFO &v : lcd.varias)
            ok = ok && MakeVariaLowerLcdString(lower, v);
    } else {
        return false;
    }
    if (!ok)
        return false;
    // Both lines are sent with clear set, so the mirrors end up equal to the built lines. The
    // lower line is sent only after the upper one was built.
    const QByteArray first = MakeLcdMsg(0, true, true, upper);
    if (first.isEmpty())
        return false;
    SendLongMessage(first.constData(), int(first.size()));
    const QByteArray second = MakeLcdMsg(0, false, true, lower);
    if (!second.isEmpty())
        SendLongMessage(second.constData(), int(second.size()));
    return true;
}

void CRemoteCtrlMng::RedrawLcdPage()
{
    // Redraws the current page without the before messages or the editor announcement. It resets
    // the fader-display flag and the over-field counts.
    const int window = CurrentWindow();
    if (WindowIndex(window))
        MakeLcdString(window);
    m_faderDisplay = false;
    ClearLcdOverField();
}

void CRemoteCtrlMng::RefreshLcdValue()
{
    const int window = CurrentWindow();
    if (!WindowIndex(window))
        return;
    const WINDOW_INFO &w = m_windows[size_t(window)];
    // Only the lower line is rebuilt. For part-mixer pages the value layout is used whatever the
    // display mode.
    QByteArray lower(kLine, ' ');
    bool ok = true;
    if (w.formType == 1 && w.multiEdit) {
        for (const PARAM_STR_INFO &p : w.multiEdit->params)
            ok = ok && MakeParamValueLcdString(lower, p);
    } else if (w.formType == 0 && w.partMixer) {
        for (const VARIA_STR_INFO &v : w.partMixer->dispModeValue.varias)
            ok = ok && MakeVariaLowerLcdString(lower, v);
    } else {
        return;
    }
    if (!ok)
        return;
    const QByteArray message = MakeLcdMsg(0, false, true, lower);
    if (message.isEmpty())
        return;
    SendLongMessage(message.constData(), int(message.size()));
    StartRefreshTimer(1, -1);
}

void CRemoteCtrlMng::DisplayFaderValue()
{
    const int first = 8 * m_shownBank;
    // Needs all eight parts of the shown bank, or nothing is drawn.
    if (first + 8 > int(m_parts.size()))
        return;
    QByteArray lower;
    for (int i = 0; i < 8; ++i) {
        // Scales 0..1023 to 0..127 with rounding. For example, 512 gives 64 and 1023 gives 127.
        const QByteArray text = QByteArray::number((m_parts[size_t(first + i)].fader * 127 + 511) / 1023);
        // The first call clears the lower mirror and each later call adds a field. Each call
        // returns the whole line, so the last message holds all eight values.
        const QByteArray message = MakeLcdMsg(i, false, i == 0, text);
        if (!message.isEmpty())
            lower = message;
    }
    const QByteArray upper = MakeLcdMsg(0, true, true, QByteArray("FADER"));
    if (!upper.isEmpty())
        SendLongMessage(upper.constData(), int(upper.size()));
    if (!lower.isEmpty())
        SendLongMessage(lower.constData(), int(lower.size()));
    StartRefreshTimer(1, -1);
    // Marks the display as showing fader values. Page redraws clear this flag.
    m_faderDisplay = true;
}

void CRemoteCtrlMng::DisplayFaderValue(int part)
{
    if (part < 0 || part >= int(m_parts.size()))
        return;
    if (part / 8 == m_shownBank) {
        // The value plus a blank, padded or cut to the field's six characters, is written through
        // the single-field message.
        const QByteArray text =
            (QByteArray::number((m_parts[size_t(part)].fader * 127 + 511) / 1023) + ' ').leftJustified(6, ' ', true);
        const QByteArray message = MakeLcdMsg(part - 8 * m_shownBank, false, text);
        if (!message.isEmpty())
            SendLongMessage(message.constData(), int(message.size()));
    }
    // The refresh timer is started even when the part is outside the shown bank.
    StartRefreshTimer(1, -1);
}
