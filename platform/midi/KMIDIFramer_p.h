// Cuts a byte stream into whole MIDI messages. A packet list may hold
// several messages in a packet and a system-exclusive message spread over
// packets and calls, but the ALSA and JACK back ends take one whole message
// at a time.
#pragma once

#include "platform/midi/KCoreMIDI.h"

#include <functional>
#include <vector>

namespace KMIDIInternal {

class MessageFramer
{
public:
    // Longest system-exclusive message passed on; a longer one is dropped.
    static constexpr size_t MaxSysEx = 1u << 20;

    using Emit = std::function<void(const Byte *bytes, size_t length)>;

    // Real-time bytes (F8..FF) go out alone at once, also from inside a
    // system-exclusive message. A status byte ends an unfinished message
    // (which is dropped); data bytes without a status are dropped; running
    // status continues a channel message.
    void feed(const Byte *bytes, size_t length, const Emit &hand);

    // Messages dropped as unfinished, too long or without a status.
    long dropped() const { return m_dropped; }

private:
    void start(Byte status);

    std::vector<Byte> m_message;
    size_t m_expected = 0;  // length of the message being built; 0 for system exclusive
    Byte m_running = 0;     // status a data byte may continue
    bool m_sysEx = false;
    long m_dropped = 0;
};

// The number of bytes of a MIDI message with this status byte (1 for a data
// byte, 0 for F0, whose end is its F7).
size_t messageLength(Byte status);

} // namespace KMIDIInternal
