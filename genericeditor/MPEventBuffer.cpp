/*
 * Implements the ring as a vector addressed by a read index and a count, with the write slot
 * derived as (read + count) mod capacity. Every member takes the recursive mutex, which lets
 * removeAll call popEvent while already holding it.
 */
#include "genericeditor/MPEventBuffer.h"

#include <cstdlib>
#include <cstring>

MPEventBuffer::MPEventBuffer(uint32_t capacity)
    : m_capacity(capacity < 16 ? 16 : capacity), m_events(m_capacity)
{
}

MPEventBuffer::~MPEventBuffer()
{
    removeAll();
}

void MPEventBuffer::releaseEvent(tagMPEVENT &event)
{
    if (event.type & MPEvent::PointerKinds) {
        std::free(event.data.pointer);
        event.data.pointer = nullptr;
    }
    event.type = MPEvent::Finished;
}

bool MPEventBuffer::pushEvent(tagMPEVENT &event)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_count >= m_capacity) {
        // The dropped event's block is freed here, so the caller must not free it again.
        releaseEvent(event);
        return false;
    }
    // With capacity 16, read 14 and count 3, the event goes into slot 1.
    m_events[(m_read + m_count) % m_capacity] = event;
    ++m_count;
    return true;
}

tagMPEVENT MPEventBuffer::popEvent()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    tagMPEVENT event;
    std::memset(&event, 0, sizeof event);
    // When empty, the answer is a zeroed event marked Finished, with no block to free.
    if (m_count == 0) {
        event.type = MPEvent::Finished;
        return event;
    }
    event = m_events[m_read];
    m_read = (m_read + 1) % m_capacity;
    --m_count;
    return event;
}

void MPEventBuffer::removeAll()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    while (m_count > 0) {
        tagMPEVENT event = popEvent();
        releaseEvent(event);
    }
}

uint32_t MPEventBuffer::readPoint() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_read;
}

uint32_t MPEventBuffer::writePoint() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return (m_read + m_count) % m_capacity;
}

uint32_t MPEventBuffer::count() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_count;
}

bool MPEventBuffer::isEmpty() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_count == 0;
}

bool MPEventBuffer::isFull() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_count >= m_capacity;
}
