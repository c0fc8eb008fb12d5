#include "transport/TMIDITransport.h"

#include "platform/midi/KMIDIFramer.h"
#include "transport/PortIdentity_p.h"

#include <QList>
#include <QPair>

#include <algorithm>
#include <cstdlib>
#include <vector>

using KelvaTransport::Internal::QUuid2Guid;
using KelvaTransport::Internal::newOLEString;

void TMIDITransport::MIDIPorts(IMIDIPortAccessor *accessor, bool output, tagMPPORTDATA *portData)
{
    if (!portData || portData->entries || !accessor)
        return;

    const TSystemMIDIMap *map = accessor->plugs(output);
    // The count is bounded by the entries actually present, so an accessor whose
    // count and map disagree can neither overrun the block nor leave entries unset.
    const int count = map ? std::max(0, std::min(accessor->numberOfPlugs(output), int(map->size()))) : 0;
    portData->count = 0;
    portData->reserved = 0;
    if (count == 0)
        return;

    // Order by "<value><;><identity text>": by value first, identity breaking ties.
    QList<QPair<QString, QUuid>> sorted;
    sorted.reserve(map->size());
    for (auto it = map->cbegin(); it != map->cend(); ++it)
        sorted.append(qMakePair(it.value() + QLatin1String("<;>") + it.key().toString(), it.key()));
    std::sort(sorted.begin(), sorted.end(),
              [](const QPair<QString, QUuid> &a, const QPair<QString, QUuid> &b) { return a.first < b.first; });

    auto *entries = static_cast<tagMPPORTENTRY *>(std::calloc(size_t(count), sizeof(tagMPPORTENTRY)));
    if (!entries)
        return;

    for (int i = 0; i < count; ++i) {
        const QString &text = sorted.at(i).first;
        // The identity text never holds the separator; a name might.
        const QString value = text.left(text.lastIndexOf(QLatin1String("<;>")));
        const int semicolon = value.indexOf(QLatin1Char(';'));
        const QString number = semicolon < 0 ? value : value.left(semicolon);
        const QString name = semicolon < 0 ? QString() : value.mid(semicolon + 1).section(QLatin1Char(';'), 0, 0);

        tagMPPORTENTRY &e = entries[i];
        e.port = number.toInt();  // not a decimal number: 0
        e.identity = QUuid2Guid(sorted.at(i).second);
        e.reserved = 0;
        e.name = newOLEString(name);
    }
    portData->count = count;
    portData->entries = entries;
}

// ---------------------------------------------------------------------------
// The transport core

namespace {

bool isChannelStatus(unsigned char b)
{
    return b >= 0x80 && b <= 0xEF;
}

bool isRealTime(unsigned char b)
{
    return b >= 0xF8;
}

} // namespace

TMIDITransport::TMIDITransport(IMIDIPortAccessor *accessor)
    : m_accessor(accessor)
{
}

TMIDITransport::~TMIDITransport()
{
    stopPusherThread();
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    delete m_event;
    m_event = nullptr;
}

int TMIDITransport::AddRef()
{
    return m_refCount.fetch_add(1) + 1;
}

int TMIDITransport::Release()
{
    const int count = m_refCount.fetch_sub(1) - 1;
    if (count == 0) {
        {
            // A read that runs now finishes first; later ones see the flag.
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            m_closing = true;
        }
        delete this;
    }
    return count;
}

void TMIDITransport::registerMIDIobserver(TMIDIReaderRefConInterface *reader)
{
    if (!reader)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_readers.contains(reader))
        m_readers.append(reader);
}

void TMIDITransport::startPusherThread()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_pushThread)
        return;
    m_pushThread = new TMIDIEventPushThread(this);
    m_pushThread->start(QThread::TimeCriticalPriority);
}

void TMIDITransport::stopPusherThread()
{
    TMIDIEventPushThread *thread = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!m_pushThread || QThread::currentThread() == m_pushThread)
            return;
        // From here on read() queues nothing more, so the ring keeps its one writer.
        thread = m_pushThread;
        m_pushThread = nullptr;
    }
    // Without the lock: the thread may be waiting for it inside doEvent.
    thread->requestStop();
    thread->wait();
    delete thread;
}

TMIDIEventPushThread *TMIDITransport::pusherThread() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_pushThread;
}

void TMIDITransport::deliver(int length, const unsigned char *bytes)
{
    for (TMIDIReaderRefConInterface *reader : std::as_const(m_readers)) {
        if (m_closing)
            break;
        reader->read(length, bytes, true, false);
    }
}

void TMIDITransport::dropPending()
{
    if (!m_event)
        return;
    delete m_event;
    m_event = nullptr;
    countDrop();
}

void TMIDITransport::queue(TMIDIEvent *event)
{
    if (!m_pushThread) {
        delete event;
        countDrop();
        return;
    }
    if (!m_pushThread->pushEvent(event))
        countDrop();
}

int TMIDITransport::read(int length, const void *bytes, bool sysEx, bool)
{
    if (length <= 0 || !bytes)
        return length;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto *pos = static_cast<const unsigned char *>(bytes);
    int remaining = length;
    while (!m_closing && remaining > 0) {
        const unsigned char b = *pos;
        if (isRealTime(b)) {
            // Clock and sensing bytes may come at any point, also inside a
            // system-exclusive message, which goes on around them.
            deliver(1, pos);
            ++pos;
            --remaining;
            continue;
        }
        if (isChannelStatus(b)) {
            // A status byte ends an unfinished system-exclusive message.
            dropPending();
            deliver(remaining, pos);
            break;
        }
        if (m_event && b >= 0x80 && b != 0xF7)
            dropPending();  // F0 starts anew; a system common status ends it
        if (!m_event) {
            if (sysEx && b != 0xF0) {
                // The tail of a message whose start was missed or dropped:
                // skipped up to the next status byte, so that a message
                // after it in the same buffer is still taken.
                int skip = 1;
                while (skip < remaining && pos[skip] < 0x80)
                    ++skip;
                if (skip < remaining && pos[skip] == 0xF7)
                    ++skip;
                pos += skip;
                remaining -= skip;
                continue;
            }
            m_event = new TMIDIEvent;
        }

        // The chunk runs up to and with the next F7, or up to the next other
        // status byte, or to the end of the buffer.
        int n = 0;
        bool complete = false;
        if (m_event->isEmpty()) {
            n = 1;
            complete = b == 0xF7;
        }
        while (!complete && n < remaining) {
            const unsigned char c = pos[n];
            if (c == 0xF7) {
                ++n;
                complete = true;
            } else if (c >= 0x80) {
                break;
            } else {
                ++n;
            }
        }
        if (m_event->size() + n > MaxSysExSize) {
            dropPending();
        } else {
            m_event->append(reinterpret_cast<const char *>(pos), n);
            if (complete) {
                TMIDIEvent *event = m_event;
                m_event = nullptr;
                queue(event);
            }
        }
        pos += n;
        remaining -= n;
    }
    return remaining != 0 ? remaining : length;
}

void TMIDITransport::doEvent(TMIDIEvent &event)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    deliver(int(event.size()), reinterpret_cast<const unsigned char *>(event.constData()));
}

int TMIDITransport::midi_msg_length(unsigned char status) const
{
    // F0 has no fixed length (its end is its F7): its status byte counts alone.
    const size_t length = KMIDIFramer::messageLength(status);
    return length ? int(length) : 1;
}

int TMIDITransport::portNumberOf(const QString &text)
{
    return text.section(QLatin1Char(';'), 0, 0).toInt();
}

QString TMIDITransport::friendlyName(const QUuid &identity) const
{
    if (m_accessor) {
        for (bool output : {true, false}) {
            const TSystemMIDIMap *map = m_accessor->plugs(output);
            if (!map)
                continue;
            auto it = map->constFind(identity);
            if (it == map->cend())
                continue;
            const qsizetype semicolon = it.value().indexOf(QLatin1Char(';'));
            QString name = semicolon < 0 ? QString() : it.value().mid(semicolon + 1);
            name.remove(QLatin1String("<[Inp]>"));
            name.remove(QLatin1String("<[Out]>"));
            if (!name.isEmpty())
                return name;
            break;
        }
    }
    return identity.toString();
}

int TMIDITransport::getInpDescriptorPort(const QUuid &identity) const
{
    const TSystemMIDIMap *map = m_accessor ? m_accessor->plugs(false) : nullptr;
    return map && map->contains(identity) ? portNumberOf(map->value(identity)) : 0;
}

int TMIDITransport::getOutDescriptorPort(const QUuid &identity) const
{
    const TSystemMIDIMap *map = m_accessor ? m_accessor->plugs(true) : nullptr;
    return map && map->contains(identity) ? portNumberOf(map->value(identity)) : 0;
}
