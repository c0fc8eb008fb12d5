// Cuts a byte stream into whole MIDI messages: channel messages (running
// status kept), system-exclusive messages F0 ... F7 however many packets and
// calls they span, and single-byte real-time messages, which may come between
// the bytes of another message without breaking it. A packet list may hold
// several messages in a packet and a dump spread over packets, but the ALSA
// and JACK back ends take one whole message at a time, and the readers of a
// source (the host, the virtual instrument) want whole messages as well.
//
// One framer per stream; not locked (one thread feeds it).
#pragma once

#include "platform/midi/KCoreMIDI.h"
#include "platform/midi/kmidi_global.h"

#include <cstddef>
#include <functional>
#include <vector>

class KELVA_MIDI_EXPORT KMIDIFramer
{
public:
    // What becomes of the system common messages (F1 to F6): an output hands
    // on whatever it is given; a reader that has no use for them drops them.
    enum class SystemCommon { Pass, Drop };

    // The longest system-exclusive message a reader takes unless it says
    // otherwise, F0 and F7 included.
    static constexpr size_t DefaultMaxSysEx = 65536;

    using Emit = std::function<void(const Byte *message, size_t length)>;

    // maxSysEx: the longest system-exclusive message passed on, F0 and F7
    // included; a longer one is dropped whole.
    explicit KMIDIFramer(size_t maxSysEx = DefaultMaxSysEx, SystemCommon systemCommon = SystemCommon::Pass);

    // Feeds bytes; every message they complete goes to hand, in order, during
    // the call (the bytes are valid during hand only). A status byte other
    // than real time ends an unfinished message, which is dropped, and so
    // does a stray F7; data bytes without a status are dropped; a system
    // common or system-exclusive message clears running status.
    void feed(const Byte *bytes, size_t length, const Emit &hand);
    // Forgets a message in progress and the running status.
    void reset();

    // Messages dropped as unfinished, too long or without a status.
    long dropped() const { return m_dropped; }

    // The number of bytes of a MIDI message with this status byte, status
    // included (1 for a data byte; 0 for F0, whose end is its F7).
    static size_t messageLength(Byte status);

private:
    void start(Byte status);

    std::vector<Byte> m_message;
    size_t m_maxSysEx;
    SystemCommon m_systemCommon;
    size_t m_expected = 0;  // length of the message being built; 0 for system exclusive
    Byte m_running = 0;     // status a data byte may continue
    bool m_sysEx = false;
    bool m_overflow = false; // the system-exclusive message being read is too long: skipped to its F7
    long m_dropped = 0;
};
