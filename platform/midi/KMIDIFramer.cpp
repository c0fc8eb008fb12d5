/*
 * Splits a MIDI byte stream into whole messages: channel messages by status byte and running
 * status, system exclusive from F0 to F7 up to maxSysEx bytes, and real-time bytes at once, even
 * in the middle of another message. feed calls hand once per complete message, and its state
 * carries across calls, so a message may arrive in pieces. Messages that are cut off, too long or
 * lack a status are counted in m_dropped instead of being passed on. reset clears the partial
 * message and running status but keeps the drop count.
 */
#include "platform/midi/KMIDIFramer.h"

KMIDIFramer::KMIDIFramer(size_t maxSysEx, SystemCommon systemCommon)
    : m_maxSysEx(maxSysEx), m_systemCommon(systemCommon)
{
}

// Total bytes including status: 0x93 gives 3, 0xC5 gives 2, F0 gives 0 because system exclusive
// runs until F7, and a data byte gives 1.
size_t KMIDIFramer::messageLength(Byte status)
{
    if (status < 0x80)
        return 1;
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
        return 2;
    case 0xF0:
        break;
    default:
        return 3;
    }
    switch (status) {
    case 0xF0:
        return 0;
    case 0xF1:
    case 0xF3:
        return 2;
    case 0xF2:
        return 3;
    default:
        return 1;
    }
}

void KMIDIFramer::reset()
{
    m_message.clear();
    m_expected = 0;
    m_running = 0;
    m_sysEx = false;
    m_overflow = false;
}

// A new status abandons any unfinished message and counts it as dropped.
void KMIDIFramer::start(Byte status)
{
    if (!m_message.empty())
        ++m_dropped;
    m_message.clear();
    m_overflow = false;
    m_sysEx = status == 0xF0;
    m_expected = messageLength(status);
    // Channel messages set running status; system messages clear it.
    m_running = status < 0xF0 ? status : 0;
    // With Drop, F1 to F6 are not stored, so their data bytes then find an empty message without
    // running status and are each counted as dropped.
    if (status > 0xF0 && m_systemCommon == SystemCommon::Drop)
        return;
    m_message.push_back(status);
}

void KMIDIFramer::feed(const Byte *bytes, size_t length, const Emit &hand)
{
    for (size_t i = 0; bytes && i < length; ++i) {
        const Byte b = bytes[i];
        // Real-time bytes F8 to FF go out alone and leave the message in progress untouched.
        if (b >= 0xF8) {
            hand(&b, 1);
            continue;
        }
        if (b == 0xF7) {
            if (m_sysEx && !m_overflow) {
                m_message.push_back(b);
                hand(m_message.data(), m_message.size());
            } else if (!m_sysEx) {
                // A stray end: what was being built cannot be trusted.
                ++m_dropped;
                if (!m_message.empty())
                    ++m_dropped;
            }
            m_message.clear();
            m_sysEx = false;
            m_overflow = false;
            continue;
        }
        if (b >= 0x80) {
            start(b);
        } else if (m_sysEx) {
            if (m_overflow)
                continue;
            // Room is kept for the F7.
            if (m_message.size() + 2 > m_maxSysEx) {
                ++m_dropped;
                m_overflow = true;
                m_message.clear();
            } else {
                m_message.push_back(b);
            }
            continue;
        } else if (m_message.empty()) {
            // Running status: 90 3C 40 3E 40 yields 90 3C 40, then 90 3E 40.
            if (!m_running) {
                ++m_dropped;
                continue;
            }
            m_message.push_back(m_running);
            m_expected = messageLength(m_running);
            m_message.push_back(b);
        } else {
            m_message.push_back(b);
        }
        // A one-byte status such as F6 completes here at once; system exclusive is only sent out
        // at F7.
        if (!m_sysEx && !m_message.empty() && m_message.size() >= m_expected) {
            hand(m_message.data(), m_message.size());
            m_message.clear();
        }
    }
}
