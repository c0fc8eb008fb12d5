// Surface input: the panel's keys, faders and encoders, the part status kept
// in step with the memory map, and the pass after every message that applies
// what the message collected.
#include "remote/CRemoteCtrlMng.h"
#include "remote/CRemoteCtrlMng_p.h"

using namespace RemoteCtrlInternal;

namespace {

// The step counts an encoder sends: 1, 4, 8, 12 and 15.
constexpr unsigned kEncoderSteps = 0x9112;

} // namespace

// Handles each incoming message. Mode handling runs first for every message while loaded. Without
// full only pitch bends move faders; with full and an active surface, note-on 0x90 drives keys,
// pitch bend faders and 0xB0 encoders. The apply pass follows, and *changed gets the last changed
// address or null.
void CRemoteCtrlMng::SetReceiveMsg(unsigned char status, unsigned char data1, unsigned char data2, bool full,
                                   unsigned char **changed)
{
    SurfaceLock lock(m_map);
    m_lastChanged = nullptr;
    if (m_loaded) {
        GMEModeManagement(status, data1, data2);
        if (!full) {
            if ((status & 0xF0) == 0xE0)
                FaderCmdCtrl(status & 0x0F, data1, data2);
        } else if (m_active == 1) {
            if (status == 0x90)
                KeyCmdCtrl(data1, data2);
            else if ((status & 0xF0) == 0xE0)
                FaderCmdCtrl(status & 0x0F, data1, data2);
            else if (status == 0xB0)
                EncoderCmdCtrl(data1, data2);
        }
        UpdateRemoteParam();
    }
    if (changed)
        *changed = m_lastChanged;
}

// Held needs velocity exactly 127; ModifierPressed accepts any nonzero velocity.
bool CRemoteCtrlMng::ModifierHeld() const
{
    return m_keys.size() > size_t(RemoteCtrl::ModifierKey) && m_keys[RemoteCtrl::ModifierKey].pressState == 127;
}

bool CRemoteCtrlMng::ModifierPressed() const
{
    return m_keys.size() > size_t(RemoteCtrl::ModifierKey) && m_keys[RemoteCtrl::ModifierKey].pressState != 0;
}

// ---------------------------------------------------------------- keys

int CRemoteCtrlMng::SetKeyStatus(unsigned char note, unsigned char velocity)
{
    // Stores the velocity on the key with this note and returns its position, or -1 for an unknown
    // note.
    for (size_t i = 0; i < m_keys.size(); ++i) {
        if (m_keys[i].keyId == note) {
            m_keys[i].pressState = velocity;
            return int(i);
        }
    }
    return -1;
}

void CRemoteCtrlMng::KeyCmdCtrl(unsigned char note, unsigned char velocity)
{
    const int position = SetKeyStatus(note, velocity);
    if (position < 0)
        return;
    // Only velocity 127 counts as a press; the modifier's release disarms the group status
    // gesture.
    if (velocity == 127)
        KeyOnCtrl(position);
    else if (position == RemoteCtrl::ModifierKey)
        m_modifierArmed = false;
}

void CRemoteCtrlMng::KeyOnCtrl(int position)
{
    // Select keys 0..7 pick a part of the shown bank; key 2 in bank 1 selects part 10.
    if (position >= 0 && position < 8) {
        SelLedOff();
        SendLedMsg(position, 127);
        m_selectedPart = position + m_shownBank * 8;
        ChangeLcdPage();
    } else if (position == RemoteCtrl::MasterSelectKey) {
        SelLedOff();
        SendLedMsg(RemoteCtrl::MasterSelectKey, 127);
        m_selectedPart = 8 * m_bankCount;
        ChangeLcdPage();
    } else if (position >= RemoteCtrl::FirstStatusKey && position < RemoteCtrl::FirstStatusKey + 8) {
        StatusKeyOnCtrl(position - RemoteCtrl::FirstStatusKey);
    } else if (position == RemoteCtrl::MasterStatusKey) {
        StatusMasterKeyOnCtrl();
    } else if (position >= RemoteCtrl::FirstKnobKey && position < RemoteCtrl::FirstKnobKey + 8) {
        // Knob presses are only counted, capped at 255; the apply pass acts on them.
        unsigned char &presses = m_knobPresses[position - RemoteCtrl::FirstKnobKey];
        if (presses < 255)
            ++presses;
    } else if (position == RemoteCtrl::PageKindKey) {
        // The page kind key flips its LED from the recorded state before the page changes.
        SendLedMsg(RemoteCtrl::PageKindKey, m_keys[RemoteCtrl::PageKindKey].ledState == 0 ? 127 : 0);
        ChangeLcdPage();
    } else if (position == RemoteCtrl::DisplayModeKey) {
        DispModeKeyOnCtrl();
        RedrawLcdPage();
    } else if (position == RemoteCtrl::SoloModeKey) {
        SoloKeyOnCtrl();
    } else if (position == RemoteCtrl::BankDownKey) {
        BankKeyOnCtrl(-1);
    } else if (position == RemoteCtrl::BankUpKey) {
        BankKeyOnCtrl(1);
    } else if (position == RemoteCtrl::PageLeftKey) {
        ChangeLcdPage(-1);
    } else if (position == RemoteCtrl::PageRightKey) {
        ChangeLcdPage(1);
    }
    // Runs for every known key position, including those that match no branch above.
    KeyOnAndDisplay(position);
}

void CRemoteCtrlMng::BankKeyOnCtrl(int direction)
{
    const int bank = m_shownBank + direction;
    // At either end the key does nothing but its jumps.
    if (bank < 0 || bank >= m_bankCount)
        return;
    m_shownBank = bank;
    RenewalStatusLed();
    RenewalSelLed();
    RedrawLcdPage();
    // The apply pass renews the faders for the new bank.
    m_faderRenewal = true;
}

void CRemoteCtrlMng::StatusKeyOnCtrl(int position)
{
    const int part = position + 8 * m_shownBank;
    if (part < 0 || part >= int(m_parts.size()))
        return;
    PART_INFO &info = m_parts[size_t(part)];
    // mute holds the LED level: 127 is playing and 0 muted, so the map is told mute when the value
    // is 0; solo 127 means soloed.
    unsigned char &value = m_soloMode ? info.solo : info.mute;
    if (!ModifierPressed()) {
        value = value == 127 ? 0 : 127;
        SendLedMsg(RemoteCtrl::FirstStatusKey + position, value);
        if (m_soloMode)
            m_map->SetSoloStatus(part, value == 127, true);
        else
            m_map->SetMuteStatus(part, value == 0, true);
        return;
    }
    // With the modifier held the first status key only picks the value;
    // every further one toggles its part first. The value goes to all parts.
    if (!m_modifierArmed)
        m_modifierArmed = true;
    else
        value = value == 127 ? 0 : 127;
    const unsigned char all = value;
    for (size_t i = 0; i < m_parts.size(); ++i) {
        if (m_soloMode) {
            m_parts[i].solo = all;
            m_map->SetSoloStatus(int(i), all == 127, true);
        } else {
            m_parts[i].mute = all;
            m_map->SetMuteStatus(int(i), all != 127, true);
        }
    }
    for (int i = 0; i < 8; ++i)
        SendLedMsg(RemoteCtrl::FirstStatusKey + i, all);
    (m_soloMode ? m_masterSoloLed : m_masterMuteLed) = 127;
    SendLedMsg(RemoteCtrl::MasterStatusKey, 127);
}

void CRemoteCtrlMng::StatusMasterKeyOnCtrl()
{
    if (ModifierPressed())
        return;
    (m_soloMode ? m_masterSoloLed : m_masterMuteLed) = 127;
    SendLedMsg(RemoteCtrl::MasterStatusKey, 127);
}

void CRemoteCtrlMng::SoloKeyOnCtrl()
{
    m_soloMode = !m_soloMode;
    SendLedMsg(RemoteCtrl::SoloModeKey, m_soloMode ? 127 : 0);
    RenewalStatusLed();
}

void CRemoteCtrlMng::RenewalStatusLed()
{
    const int first = 8 * m_shownBank;
    // Only a complete bank of eight parts is shown; otherwise the LEDs stay as they are.
    if (first + 8 > int(m_parts.size()))
        return;
    for (int i = 0; i < 8; ++i) {
        const PART_INFO &info = m_parts[size_t(first + i)];
        SendLedMsg(RemoteCtrl::FirstStatusKey + i, m_soloMode ? info.solo : info.mute);
    }
    SendLedMsg(RemoteCtrl::MasterStatusKey, m_soloMode ? m_masterSoloLed : m_masterMuteLed);
}

void CRemoteCtrlMng::RenewalSelLed()
{
    // The master keeps its LED whatever the bank; a selected part outside the shown bank leaves
    // all select LEDs off.
    if (m_selectedPart == 8 * m_bankCount)
        SendLedMsg(RemoteCtrl::MasterSelectKey, 127);
    else if (m_selectedPart >= 8 * m_shownBank && m_selectedPart < 8 * m_shownBank + 8)
        SendLedMsg(m_selectedPart - 8 * m_shownBank, 127);
    else
        SelLedOff();
}

void CRemoteCtrlMng::ResetPartLedStatus()
{
    m_shownBank = 0;
    m_soloMode = false;
    SendLedMsg(RemoteCtrl::SoloModeKey, 0);
    for (size_t i = 0; i < m_parts.size(); ++i) {
        // Mute LEDs are lit for parts the map reports unmuted, the same 127-plays rule as
        // StatusKeyOnCtrl.
        m_parts[i].solo = m_map && m_map->IsSoloStatus(int(i)) ? 127 : 0;
        m_parts[i].mute = m_map && m_map->IsMuteStatus(int(i)) ? 0 : 127;
    }
    for (int i = 0; i < 8 && i < int(m_parts.size()); ++i)
        SendLedMsg(RemoteCtrl::FirstStatusKey + i, m_parts[size_t(i)].mute);
    m_selectedPart = 0;
    SelLedOff();
    // Part 0 becomes selected and select key 0 is lit.
    SendLedMsg(0, 127);
}

void CRemoteCtrlMng::SetMuteStatus(int part, bool mute)
{
    SurfaceLock lock(m_map);
    if (part < 0 || part >= int(m_parts.size()))
        return;
    m_parts[size_t(part)].mute = mute ? 0 : 127;
    // An inactive surface keeps the state for its next take-over.
    if (m_active == 1 && !m_soloMode && part / 8 == m_shownBank)
        SendLedMsg(part - 8 * m_shownBank + RemoteCtrl::FirstStatusKey, m_parts[size_t(part)].mute);
}

void CRemoteCtrlMng::SetSoloStatus(int part, bool solo)
{
    SurfaceLock lock(m_map);
    if (part < 0 || part >= int(m_parts.size()))
        return;
    m_parts[size_t(part)].solo = solo ? 127 : 0;
    if (m_active == 1 && m_soloMode && part / 8 == m_shownBank)
        SendLedMsg(part - 8 * m_shownBank + RemoteCtrl::FirstStatusKey, m_parts[size_t(part)].solo);
}

// ---------------------------------------------------------------- faders and encoders

void CRemoteCtrlMng::FaderCmdCtrl(unsigned char channel, unsigned char data1, unsigned char data2)
{
    // Ten bits: the top three of the low byte, seven of the high byte.
    const int position = qMin((data1 >> 4) + data2 * 8, 1023);
    // Channel 8 is the master fader; channels 0..7 are the shown bank's parts. data1 0x70 with
    // data2 127 gives 7 + 1016 = 1023. Only the changed flag is set; the apply pass writes.
    if (channel == 8) {
        m_masterFader = position;
        m_masterChanged = true;
        return;
    }
    const int part = channel + 8 * m_shownBank;
    if (part < int(m_parts.size())) {
        m_parts[size_t(part)].fader = position;
        m_parts[size_t(part)].changed = true;
    }
}

void CRemoteCtrlMng::EncoderCmdCtrl(unsigned char controller, unsigned char value)
{
    // Only controllers 0x10..0x17 count, as encoders 0..7. High nibble 0x00 turns up, 0x40 down;
    // the low nibble is the step count, kept only when its bit is set in kEncoderSteps. 0x44 gives
    // encoder down four; 0x03 is dropped.
    if (controller < 0x10 || controller > 0x17)
        return;
    const int direction = value & 0xF0;
    if (direction != 0x00 && direction != 0x40)
        return;
    const int steps = value & 0x0F;
    if (!((kEncoderSteps >> steps) & 1u))
        return;
    AddEncValue(controller & 0x0F, direction == 0x00, steps);
}

// Once an entry with this id exists, the steps add into the entry at index encoderId, so messages
// before the apply pass sum: +4 then -1 gives +3.
void CRemoteCtrlMng::AddEncValue(int encoderId, bool up, int steps)
{
    for (const ENCODER_INFO &entry : m_encoders) {
        if (entry.encoderId != encoderId)
            continue;
        if (encoderId < 0 || encoderId >= int(m_encoders.size()))
            return;
        const ENCODER_INFO found = entry;
        ENCODER_INFO &target = m_encoders[size_t(encoderId)];
        target.index = found.index;
        target.encoderId = static_cast<unsigned char>(encoderId);
        target.steps = found.steps + (up ? steps : -steps);
        return;
    }
}

void CRemoteCtrlMng::ClearEncValue()
{
    for (ENCODER_INFO &encoder : m_encoders)
        encoder.steps = 0;
}

// ---------------------------------------------------------------- the apply pass

void CRemoteCtrlMng::UpdateRemoteParam()
{
    if (m_active == 0)
        return;
    // Each encoder's summed steps apply as one change, magnitude cut to the low byte, and all are
    // cleared after.
    for (size_t i = 0; i < m_encoders.size(); ++i) {
        const ENCODER_INFO encoder = m_encoders[i];
        if (encoder.steps > 0)
            EncoderKnobCtrl(encoder.encoderId, true, encoder.steps & 0xFF);
        else if (encoder.steps < 0)
            EncoderKnobCtrl(encoder.encoderId, false, (-encoder.steps) & 0xFF);
    }
    ClearEncValue();

    // Moved faders are written, and displayed when their part lies in the shown bank.
    for (size_t part = 0; part < m_parts.size(); ++part) {
        if (!m_parts[part].changed)
            continue;
        ChangeFaderParam(static_cast<unsigned char>(part), unsigned(m_parts[part].fader));
        if (int(part) / 8 == m_shownBank) {
            if (m_faderDisplay)
                DisplayFaderValue(int(part));
            else
                DisplayFaderValue();
        }
        m_parts[part].changed = false;
    }
    if (m_masterChanged) {
        ChangeFaderParam(static_cast<unsigned char>(8 * m_bankCount), unsigned(m_masterFader));
        m_masterChanged = false;
    }
    // After a bank change the faders are sent on this and the next message.
    if (m_faderRenewal) {
        RenewalAllFader();
        // From bank 0 to 1 the first pass sees 0 and keeps the flag, storing 1; the next pass sees
        // 1 and clears it.
        if (m_renewedBank == m_shownBank)
            m_faderRenewal = false;
        m_renewedBank = m_shownBank;
    }
    for (int i = 0; i < 8; ++i) {
        // A knob key pressed several times since the last pass still triggers one action.
        if (m_knobPresses[i]) {
            KnobKeyOnCtrl(RemoteCtrl::FirstKnobKey + i);
            m_knobPresses[i] = 0;
        }
    }
}

void CRemoteCtrlMng::EncoderKnobCtrl(int encoderId, bool up, int steps)
{
    const int window = CurrentWindow();
    if (!WindowIndex(window))
        return;
    if (m_faderDisplay)
        RedrawLcdPage();
    int step = up ? steps : -steps;
    // The modifier multiplies the step by ten, so four steps become 40.
    if (ModifierHeld())
        step *= 10;
    ENCODER_INFO encoder;
    encoder.encoderId = static_cast<unsigned char>(encoderId);
    encoder.steps = step;
    WINDOW_INFO &w = m_windows[size_t(window)];
    if (w.formType == 0 && w.partMixer)
        DispEncoderValue(&encoder, w.partMixer.get());
    else if (w.formType == 1 && w.multiEdit)
        DispEncoderValue(&encoder, w.multiEdit.get());
}

void CRemoteCtrlMng::KnobKeyOnCtrl(int position)
{
    const int row = SearchKnobCombNumber(position, true);
    const int window = CurrentWindow();
    if (row < 0 || !WindowIndex(window))
        return;
    if (m_faderDisplay)
        RedrawLcdPage();
    WINDOW_INFO &w = m_windows[size_t(window)];
    // With the modifier held a knob press resets the field to its default; otherwise it toggles
    // it.
    const bool reset = ModifierHeld();
    if (w.formType == 0 && w.partMixer) {
        if (reset)
            DispEncoderInitValue(row, w.partMixer.get());
        else
            ToggleCtrl(row, w.partMixer.get());
    } else if (w.formType == 1 && w.multiEdit) {
        if (reset)
            DispEncoderInitValue(row, w.multiEdit.get());
        else
            ToggleCtrl(row, w.multiEdit.get());
    }
}
