// A ring of host MIDI events between the host thread that takes them and
// the event pusher thread that applies them. When full, the newest event is
// dropped. An event whose kind carries a heap block (MPEvent::PointerKinds)
// owns it: whoever drops or finishes the event frees it with
// releaseEvent.
//
// Threads: every operation locks the ring; any thread.
#pragma once

#include "interfaces/MPRecords.h"

#include <cstdint>
#include <mutex>
#include <vector>

class MPEventBuffer
{
public:
    // capacity: the requested number of events, at least 16.
    explicit MPEventBuffer(uint32_t capacity);
    virtual ~MPEventBuffer();
    MPEventBuffer(const MPEventBuffer &) = delete;
    MPEventBuffer &operator=(const MPEventBuffer &) = delete;

    // Copies the event in; when full the event is dropped (released) and
    // false returned.
    bool pushEvent(tagMPEVENT &event);
    // The oldest event, removed; an event of kind Finished when empty. Its
    // block now belongs to the caller.
    tagMPEVENT popEvent();
    // Drops every event, releasing each.
    void removeAll();
    // Frees the event's block when its kind carries one and marks it Finished.
    static void releaseEvent(tagMPEVENT &event);

    uint32_t readPoint() const;
    uint32_t writePoint() const;
    uint32_t count() const;
    uint32_t capacity() const { return m_capacity; }
    bool isEmpty() const;
    bool isFull() const;

private:
    mutable std::recursive_mutex m_mutex;
    uint32_t m_read = 0;
    uint32_t m_count = 0;
    const uint32_t m_capacity;
    std::vector<tagMPEVENT> m_events;
};
