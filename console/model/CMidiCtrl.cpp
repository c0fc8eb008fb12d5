/*
 * Builds a memory map's MIDI messages from the templates of its format and hands them to the map's
 * port. LayoutSize checks a template against the message it would make. MidiForm fills a buffer
 * the caller gives; Build allocates a buffer and fills it; Send builds, may apply an assign rule,
 * emits and frees. Emit is where every message ends: after PreProcessNextMessage the next message
 * is copied and kept until GetPreProcessedMessage takes it; otherwise it goes to the port the map
 * gives for m_Port. Program and control changes skip the templates and go through SendChMsg.
 */
#include "CMidiCtrl.h"

#include "IMidiCtrlHost.h"
#include "interfaces/TMIDIProxyInOut.h"

#include <cstring>
#include <new>

namespace {

// The largest message a 16-bit count can describe; also the bound that keeps
// a faulty template from asking for an unreasonable buffer.
constexpr int kMaxMessage = 0x7FFF;

} // namespace

// The device number and channel are copied here once, so each message this builder makes uses
// these values.
CMidiCtrl::CMidiCtrl(IMidiCtrlHost *map, int port)
    : m_Map(map)
    , m_Format(map ? map->GetMidiFormat() : nullptr)
    , m_DeviceNum(map ? map->GetDeviceNum() : 0)
    , m_MidiCh(map ? map->GetMidiCh() : 0)
    , m_Port(port)
{
}

CMidiCtrl::~CMidiCtrl()
{
    delete[] m_Captured;
}

// For example, adrs_pos 8, adrsLen 4, length 2 and a checksum give 8 + 4 + 2 + 1 + 1 = 16 bytes.
// The address fills 8 to 11, the data 12 to 13, the checksum 14 and F7 15.
int CMidiCtrl::LayoutSize(int frmt, int length) const
{
    if (!m_Format || frmt < 0 || frmt >= m_Format->GetMidiFrmtSize() || length < 0)
        return 0;
    const MIDI_FRMT f = m_Format->GetMidiFrmtInfo(frmt);
    if (f.adrs_pos < 0 || f.adrsLen < 0)
        return 0;
    // 0xFFFF marks a template with no checksum; any other value is the first byte the checksum
    // sums.
    const bool checksum = f.checksum != 0xFFFF;
    const int size = f.adrs_pos + f.adrsLen + length + 1 + (checksum ? 1 : 0);
    if (size > kMaxMessage)
        return 0;
    // Every byte the template or a position writes must lie inside the message.
    if (f.midi_format_size > size)
        return 0;
    if (f.device_num_pos < 0 || f.device_num_pos >= size)
        return 0;
    // The byte count takes two bytes, so both pos and pos + 1 must lie inside the message.
    if (f.byte_count_pos != 0xFFFF && int(f.byte_count_pos) + 1 >= size)
        return 0;
    if (f.data_pos < 0 || f.data_pos >= size)
        return 0;
    return size;
}

short CMidiCtrl::GetMidiBuffSize(short frmt, short length)
{
    return short(LayoutSize(frmt, length));
}

short CMidiCtrl::MidiForm(uchar *buffer, short frmt, uchar *address, uchar *data, short length)
{
    const int size = buffer ? LayoutSize(frmt, length) : 0;
    if (size == 0)
        return -1;
    const MIDI_FRMT f = m_Format->GetMidiFrmtInfo(frmt);
    // A template may stop short of the address: the bytes it leaves are 00,
    // not whatever the buffer held (they are sent and summed).
    std::memset(buffer, 0, size_t(size));
    if (f.midi_format_size > 0)
        std::memcpy(buffer, f.midi_format, size_t(f.midi_format_size));
    // The template keeps its own bits in this byte, and the device number is ORed onto them.
    buffer[f.device_num_pos] |= m_DeviceNum;
    if (f.byte_count_pos != 0xFFFF) {
        // The instrument reads the count as two 8-bit halves, not 7-bit ones.
        buffer[f.byte_count_pos] = uchar(length >> 8);
        buffer[f.byte_count_pos + 1] = uchar(length & 0xFF);
    }
    // end always points at the next free byte; after the data it is where the checksum goes, and
    // then where F7 goes.
    int end = f.adrs_pos;
    if (f.adrsLen > 0 && address)
        std::memcpy(buffer + end, address, size_t(f.adrsLen));
    else if (f.adrsLen > 0)
        std::memset(buffer + end, 0, size_t(f.adrsLen));
    end += f.adrsLen;
    if (length > 0 && data)
        std::memcpy(buffer + end, data, size_t(length));
    else if (length > 0)
        std::memset(buffer + end, 0, size_t(length));
    end += length;
    // A data_pos of 0 means no patch. Otherwise data_len_status picks the whole byte (0), the high
    // nibble (1) or the low nibble (2). For example, data_offset 3 under case 1 turns byte 0x05
    // into 0x35.
    if (f.data_pos != 0) {
        const uchar v = uchar(f.data_offset & 0xFF);
        uchar &b = buffer[f.data_pos];
        switch (f.data_len_status) {
        case 0: b = v; break;
        case 1: b = uchar((v << 4) & 0xF0) | (b & 0x0F); break;
        case 2: b = (b & 0xF0) | (v & 0x0F); break;
        default: break;
        }
    }
    if (f.checksum != 0xFFFF) {
        uchar sum = 0;
        // For example, bytes 41 10 00 05 sum to 0x56; minus that is 0xAA, and ANDed with 0x7F it
        // gives 0x2A, so the summed bytes plus the checksum come to 0 modulo 128.
        for (int i = f.checksum; i < end; ++i)
            sum = uchar(sum + buffer[i]);
        buffer[end] = uchar(-sum) & 0x7F;
        ++end;
    }
    buffer[end] = 0xF7;
    // This is the index of F7, one less than the size LayoutSize gave.
    return short(end);
}

uchar *CMidiCtrl::Build(short type, int kind, uchar *address, uchar *data, short length, int &size)
{
    // size is cleared first, so every null return leaves it at 0.
    size = 0;
    if (!m_Format)
        return nullptr;
    const int t = m_Format->GetMidiFrmtIndex(type, kind);
    const int n = LayoutSize(t, length);
    if (n == 0)
        return nullptr;
    uchar *buffer = new (std::nothrow) uchar[size_t(n)];
    if (!buffer)
        return nullptr;
    if (MidiForm(buffer, short(t), address, data, length) < 0) {
        delete[] buffer;
        return nullptr;
    }
    size = n;
    return buffer;
}

bool CMidiCtrl::Send(short type, int kind, uchar *address, uchar *data, short length, short assignRule)
{
    int size = 0;
    uchar *message = Build(type, kind, address, data, length, size);
    // A message that cannot be built counts as sent, not refused.
    if (!message)
        return true;
    if (assignRule >= 0) {
        // The rule's offsets count from the end of the template.
        const MIDI_FRMT f = m_Format->GetMidiFrmtInfo(m_Format->GetMidiFrmtIndex(type, kind));
        ChangeDataAssignRule(message, short(size), f.midi_format_size, assignRule);
    }
    const bool handedOn = SendExclMsg(message, size);
    // The message is freed here in every case; a captured message survives because Emit keeps its
    // own copy.
    delete[] message;
    return handedOn;
}

void CMidiCtrl::ParamChange(short type, uchar *address, uchar *data, short length, short assignRule)
{
    if (!m_Format || type < 0 || type >= m_Format->GetMidiTypeSize())
        return;
    const int t = m_Format->GetMidiFrmtIndex(type, MIDI_TYPE::PrmChng);
    if (t < 0 || t >= m_Format->GetMidiFrmtSize())
        return;
    const MIDI_FRMT f = m_Format->GetMidiFrmtInfo(t);
    // Types 0 and 4 are template system-exclusive messages, and only 4 applies the assign rule.
    // Types 1 and 2 are control changes, and type 3 is a program change.
    switch (f.midi_type) {
    case 0:
        PrmChng(type, address, data, length);
        break;
    case 1:
    case 2:
        CtrlChng(f, address, data, length);
        break;
    case 3:
        ProgChng(f, address, data, length);
        break;
    case 4:
        PrmChng(type, address, data, length, assignRule);
        break;
    default:
        break;
    }
}

void CMidiCtrl::PrmChng(short type, uchar *address, uchar *data, short length)
{
    Send(type, MIDI_TYPE::PrmChng, address, data, length, -1);
}

void CMidiCtrl::PrmChng(short type, uchar *address, uchar *data, short length, short assignRule)
{
    Send(type, MIDI_TYPE::PrmChng, address, data, length, assignRule);
}

void CMidiCtrl::ParamRequest(short type, uchar *address, uchar *data, short length)
{
    Send(type, MIDI_TYPE::PrmReq, address, data, length, -1);
}

bool CMidiCtrl::BulkRequest(short type, uchar *address, uchar *data, short length)
{
    return Send(type, MIDI_TYPE::BulkReq, address, data, length, -1);
}

void CMidiCtrl::BulkOut(short type, uchar *address, uchar *data, short length)
{
    Send(type, MIDI_TYPE::BulkOut, address, data, length, -1);
}

uchar *CMidiCtrl::PreProcessBulkOut(short type, uchar *address, uchar *data, short length, int &size)
{
    return Build(type, MIDI_TYPE::BulkOut, address, data, length, size);
}

uchar *CMidiCtrl::PreProcessBulkRequest(short type, uchar *address, uchar *data, short length, int &size)
{
    return Build(type, MIDI_TYPE::BulkReq, address, data, length, size);
}

int CMidiCtrl::FormPrmChngBuffer(short type, uchar *buffer, uchar *address, uchar *data, short length)
{
    if (!m_Format)
        return -1;
    return MidiForm(buffer, short(m_Format->GetMidiFrmtIndex(type, MIDI_TYPE::PrmChng)), address, data, length);
}

int CMidiCtrl::GetPrmChngSize(short type, short length)
{
    if (!m_Format)
        return 0;
    return LayoutSize(m_Format->GetMidiFrmtIndex(type, MIDI_TYPE::PrmChng), length);
}

void CMidiCtrl::IdentityRequest(uchar device)
{
    uchar message[6] = {0xF0, 0x7E, device, 0x06, 0x01, 0xF7};
    SendExclMsg(message, int(sizeof message));
}

bool CMidiCtrl::Emit(const uchar *message, int size)
{
    if (size <= 0)
        return true;
    // The capture works for one message only: the flag is cleared, so the message after it goes to
    // the port again. A copy that cannot be made is lost without a refusal.
    if (m_Capture) {
        uchar *copy = new (std::nothrow) uchar[size_t(size)];
        if (!copy)
            return true;
        std::memcpy(copy, message, size_t(size));
        delete[] m_Captured; // an earlier capture nobody collected
        m_Captured = copy;
        m_CapturedSize = size;
        m_Capture = false;
        return true;
    }
    TMIDIProxyInOut *port = m_Map ? m_Map->MIDI(m_Port) : nullptr;
    // With no port the message is dropped and still reported as not refused; only a write that
    // returns 0 gives false.
    return !port || port->write(size, message) != 0;
}

bool CMidiCtrl::SendExclMsg(uchar *message, int size)
{
    return !message || Emit(message, size);
}

void CMidiCtrl::SendChMsg(uchar status, uchar d1, uchar d2)
{
    // For example, status 0xB0 on channel 2 gives 0xB2.
    const uchar message[3] = {uchar(status | (m_MidiCh & 0x0F)), d1, d2};
    Emit(message, 3);
}

void CMidiCtrl::SendChMsg(uchar status, uchar d1)
{
    const uchar message[2] = {uchar(status | (m_MidiCh & 0x0F)), d1};
    Emit(message, 2);
}

void CMidiCtrl::ProgChng(MIDI_FRMT frmt, uchar *address, uchar *data, short length)
{
    if (frmt.midi_format_size < 1 || !frmt.midi_format || length < 1 || !data)
        return;
    uchar program = data[0];
    // A program of 0x80 or more is no valid data byte, so a template with an address takes the
    // program from address[0] instead.
    if (frmt.adrsLen != 0 && program >= 0x80) {
        if (!address)
            return;
        program = address[0];
    }
    SendChMsg(frmt.midi_format[0], program, 0);
}

void CMidiCtrl::CtrlChng(MIDI_FRMT frmt, uchar *address, uchar *data, short length)
{
    if (!address || !data)
        return;
    // With length 2, address[0] is the status byte and data holds the two data bytes. With length
    // 1, a one-byte address is the controller number under the template's status, and a two-byte
    // address gives both the status and the controller.
    if (length == 2)
        SendChMsg(address[0], data[0], data[1]);
    else if (length == 1 && frmt.adrsLen == 1 && frmt.midi_format_size >= 1 && frmt.midi_format)
        SendChMsg(frmt.midi_format[0], address[0], data[0]);
    else if (length == 1 && frmt.adrsLen == 2)
        SendChMsg(address[0], address[1], data[0]);
}

void CMidiCtrl::PreProcessNextMessage()
{
    m_Capture = true;
}

uchar *CMidiCtrl::GetPreProcessedMessage(int &size)
{
    // Ownership passes to the caller, and a later capture starts from an empty slot.
    uchar *message = m_Captured;
    size = m_CapturedSize;
    m_Captured = nullptr;
    m_CapturedSize = 0;
    return message;
}

uchar CMidiCtrl::GetCheckSum(const uchar *bytes, short n)
{
    uchar sum = 0;
    for (short i = 0; bytes && i < n; ++i)
        sum = uchar(sum + bytes[i]);
    return uchar(-sum) & 0x7F;
}

void CMidiCtrl::ChangeDataAssignRule(uchar *message, short size, short start, short rule)
{
    if (!message || !m_Map || rule < 0)
        return;
    int offset = 0;
    int code = 0;
    for (int i = 0; m_Map->GetAssignRuleEntry(rule, i, offset, code); ++i) {
        // The sum is done in long long so that a large offset cannot overflow, and a position
        // outside the message is skipped.
        const long long position = (long long)start + offset;
        if (position < 0 || position >= size)
            continue;
        switch (code) {
        case 0:
        case 1:
        case 2:
            // Codes 0 to 2 write the low byte of their message number, and code 3 writes the
            // channel.
            message[position] = uchar(m_MsgNo[code] & 0xFF);
            break;
        case 3:
            message[position] = m_MidiCh;
            break;
        default:
            break;
        }
    }
}
