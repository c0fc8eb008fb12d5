// Builds the system-exclusive and channel messages of a memory map from its
// templates and hands them to the map's MIDI port.
//
// Made on the stack for one operation, under the parameter memory's lock.
// Every build is checked against the message it makes: a type or template
// index out of range, a template longer than the message or a position beyond
// it builds nothing and sends nothing. While the map gives no port (none set,
// MIDI suppressed) messages are built and dropped.
#pragma once

#include "console/console_global.h"

#include "CMidiFormat.h"

#include <QtGlobal>

class IMidiCtrlHost;

class KELVA_CONSOLE_EXPORT CMidiCtrl
{
public:
    // map: the memory map the messages belong to (not owned). port: 0 the
    // instrument, 1 the remote surface.
    CMidiCtrl(IMidiCtrlHost *map, int port);
    // Frees a captured message that was never collected.
    virtual ~CMidiCtrl();

    CMidiCtrl(const CMidiCtrl &) = delete;
    CMidiCtrl &operator=(const CMidiCtrl &) = delete;

    // Sends the parameter change of type by its template's message kind.
    void ParamChange(short type, uchar *address, uchar *data, short length, short assignRule);
    void PrmChng(short type, uchar *address, uchar *data, short length);
    // assignRule below 0: as above; otherwise the rule is applied before sending.
    void PrmChng(short type, uchar *address, uchar *data, short length, short assignRule);
    void ParamRequest(short type, uchar *address, uchar *data, short length);
    // False when the map's port refused the request (see SendExclMsg).
    bool BulkRequest(short type, uchar *address, uchar *data, short length);
    void BulkOut(short type, uchar *address, uchar *data, short length);

    // The bulk dump (request) in a new buffer the caller frees with delete[],
    // with its size; null when nothing could be built.
    uchar *PreProcessBulkOut(short type, uchar *address, uchar *data, short length, int &size);
    uchar *PreProcessBulkRequest(short type, uchar *address, uchar *data, short length, int &size);

    // Fills buffer (GetPrmChngSize(type, length) bytes) with the parameter
    // change without sending it; the position of its F7, or -1 when nothing
    // could be built.
    int FormPrmChngBuffer(short type, uchar *buffer, uchar *address, uchar *data, short length);
    // Size of the parameter-change message; 0 when it cannot be built.
    int GetPrmChngSize(short type, short length);
    // adrs_pos + adrsLen + length + 1, plus 1 with a checksum; 0 when the
    // template does not exist or does not fit that message.
    short GetMidiBuffSize(short frmt, short length);
    // Fills buffer (GetMidiBuffSize(frmt, length) bytes) after template frmt;
    // the position of F7, or -1 (buffer untouched) when it cannot be built.
    short MidiForm(uchar *buffer, short frmt, uchar *address, uchar *data, short length);

    // F0 7E device 06 01 F7.
    void IdentityRequest(uchar device);
    // Captured when capture is armed, else written to the map's port. False
    // only when the port refused it (its write gave 0: the port was lost, or
    // none is chosen); a message captured, or dropped while the map gives no
    // port, is not refused.
    bool SendExclMsg(uchar *message, int size);
    // status OR the map's channel (low 4 bits), then the data bytes.
    void SendChMsg(uchar status, uchar d1, uchar d2);
    void SendChMsg(uchar status, uchar d1);

    void ProgChng(MIDI_FRMT frmt, uchar *address, uchar *data, short length);
    void CtrlChng(MIDI_FRMT frmt, uchar *address, uchar *data, short length);

    // The next message is captured instead of sent.
    void PreProcessNextMessage();
    // The captured message (null when none) and its size; the caller owns it
    // (delete[]). The builder forgets it.
    uchar *GetPreProcessedMessage(int &size);

    // (-(8-bit sum of n bytes)) AND 0x7F.
    static uchar GetCheckSum(const uchar *bytes, short n);
    // Applies assign rule rule to the message from start on.
    void ChangeDataAssignRule(uchar *message, short size, short start, short rule);

private:
    // False only when the port refused the message (see SendExclMsg).
    bool Send(short type, int kind, uchar *address, uchar *data, short length, short assignRule);
    uchar *Build(short type, int kind, uchar *address, uchar *data, short length, int &size);
    int LayoutSize(int frmt, int length) const;
    bool Emit(const uchar *message, int size);

    IMidiCtrlHost *m_Map;
    const CMidiFormat *m_Format;
    uchar m_DeviceNum;
    uchar m_MidiCh;
    // Message numbers the map keeps at 0; assign rule codes 0 to 2 write them.
    quint16 m_MsgNo[3] = {0, 0, 0};
    int m_Port;

    bool m_Capture = false;
    uchar *m_Captured = nullptr;
    int m_CapturedSize = 0;
};
