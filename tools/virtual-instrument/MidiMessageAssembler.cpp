/*
 * Rebuilds whole MIDI messages from a byte stream cut into arbitrary runs. It keeps the partial
 * message, the running status and the system-exclusive state in members between feed calls, so one
 * message may span many calls. Each message is handed to the sink as soon as its last byte
 * arrives.
 */
#include "MidiMessageAssembler.h"

MidiMessageAssembler::MidiMessageAssembler(int maxSysEx)
    : m_maxSysEx(maxSysEx)
{
}

int MidiMessageAssembler::channelMessageLength(unsigned char status)
{
    // Only the high nibble decides: 0x93 and 0x90 both give 3. Every status from 0xF0 up gives 0.
    switch (status & 0xF0) {
    case 0x80:
    case 0x90:
    case 0xA0:
    case 0xB0:
    case 0xE0:
        return 3;
    case 0xC0:
    case 0xD0:
        return 2;
    default:
        return 0;
    }
}

void MidiMessageAssembler::reset()
{
    m_message.clear();
    m_runningStatus = 0;
    m_inSysEx = false;
    m_overflow = false;
}

void MidiMessageAssembler::feed(const unsigned char *bytes, int count, const Sink &sink)
{
    for (int i = 0; bytes && i < count; ++i) {
        const unsigned char b = bytes[i];
        if (b >= 0xF8) {
            // Real time: a message of its own, even inside another.
            sink(QByteArray(1, char(b)));
            continue;
        }
        // A new F0 discards whatever was in progress, channel message or system-exclusive,
        // together with running status.
        if (b == 0xF0) {
            m_message = QByteArray(1, char(b));
            m_inSysEx = true;
            m_overflow = false;
            m_runningStatus = 0;
            continue;
        }
        if (b == 0xF7) {
            if (m_inSysEx && !m_overflow) {
                m_message.append(char(b));
                sink(m_message);
            }
            m_message.clear();
            m_inSysEx = false;
            m_overflow = false;
            continue;
        }
        if (m_inSysEx) {
            // There is no continue here, so the status byte that ended the system-exclusive goes
            // on to be handled below as a system common or channel status.
            if (b >= 0x80) {
                // Any other status ends an unterminated message, which is lost.
                m_inSysEx = false;
                m_message.clear();
            } else {
                // This keeps room for the closing F7. With the default 65536, at most 65535 bytes
                // are kept. After that the rest is skipped, and the F7 delivers nothing.
                if (m_message.size() >= m_maxSysEx - 1)
                    m_overflow = true;
                if (!m_overflow)
                    m_message.append(char(b));
                continue;
            }
        }
        if (b >= 0xF1) {
            // System common: not taken, and it cancels running status.
            m_runningStatus = 0;
            m_message.clear();
            continue;
        }
        if (b >= 0x80) {
            m_runningStatus = b;
            m_message = QByteArray(1, char(b));
            continue;
        }
        // A data byte.
        if (!m_runningStatus)
            continue;
        // After a complete message the buffer is empty, so running status is put back first. For
        // example, 90 3C 40 3E 00 gives 90 3C 40, then 90 3E 00.
        if (m_message.isEmpty())
            m_message.append(char(m_runningStatus));
        m_message.append(char(b));
        if (m_message.size() == channelMessageLength(m_runningStatus)) {
            sink(m_message);
            m_message.clear();
        }
    }
}
