// Turns the bytes that arrive from one MIDI source, in whatever runs the
// driver cuts them, into complete messages: channel messages (running status
// kept), system-exclusive messages F0 ... F7 (however many runs they span)
// and single-byte real-time messages, which may come between the bytes of
// another message without breaking it. System common messages and stray
// data bytes are dropped. A system-exclusive message longer than the bound
// is dropped whole; an F0 inside one starts a new one.
//
// One assembler per source; not locked (one MIDI thread feeds it).
#pragma once

#include "virtualinstrument_global.h"

#include <QByteArray>

#include <functional>

class KELVA_VIRTUALINSTRUMENT_EXPORT MidiMessageAssembler
{
public:
    typedef std::function<void(const QByteArray &message)> Sink;

    explicit MidiMessageAssembler(int maxSysEx = 65536);

    // Feeds bytes; every message they complete goes to sink, in order.
    void feed(const unsigned char *bytes, int count, const Sink &sink);
    // Forgets a message in progress.
    void reset();

    // Bytes a channel message with this status byte has, status included
    // (0 for anything else).
    static int channelMessageLength(unsigned char status);

private:
    QByteArray m_message;
    unsigned char m_runningStatus = 0;
    bool m_inSysEx = false;
    bool m_overflow = false;
    int m_maxSysEx;
};
