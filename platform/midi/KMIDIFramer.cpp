#include "platform/midi/KMIDIFramer_p.h"

namespace KMIDIInternal {

size_t messageLength(Byte status)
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

void MessageFramer::start(Byte status)
{
    if (!m_message.empty())
        ++m_dropped;
    m_message.clear();
    m_message.push_back(status);
    m_sysEx = status == 0xF0;
    m_expected = messageLength(status);
    // Channel messages set running status; system common messages clear it.
    m_running = status < 0xF0 ? status : 0;
}

void MessageFramer::feed(const Byte *bytes, size_t length, const Emit &hand)
{
    for (size_t i = 0; i < length; ++i) {
        const Byte b = bytes[i];
        if (b >= 0xF8) {
            hand(&b, 1);
            continue;
        }
        if (b == 0xF7) {
            if (m_sysEx) {
                m_message.push_back(b);
                hand(m_message.data(), m_message.size());
                m_message.clear();
                m_sysEx = false;
            } else {
                ++m_dropped;
            }
            continue;
        }
        if (b >= 0x80) {
            start(b);
        } else if (m_sysEx) {
            if (m_message.size() >= MaxSysEx) {
                // Too long to pass on: drop it and what follows up to its end.
                ++m_dropped;
                m_message.clear();
                m_sysEx = false;
                m_running = 0;
            } else {
                m_message.push_back(b);
            }
            continue;
        } else if (m_message.empty()) {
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
        if (!m_sysEx && m_message.size() >= m_expected) {
            hand(m_message.data(), m_message.size());
            m_message.clear();
        }
    }
}

} // namespace KMIDIInternal
