/*
 * Links one port proxy of the editor to the host. It reads the host's input and output port lists
 * through the port enumerator, turns them into maps from port identity to "handle;name" text,
 * chooses ports through the port selector, and sends outgoing MIDI as host events. The lists, the
 * choices and the refresh state are guarded by the recursive port lock; other threads read
 * published map copies and atomic handles instead. Between beginRefresh and endRefresh, writes are
 * queued and selectPorts only records its choice. endRefresh then rebuilds the maps, applies the
 * latest choice and sends the queued messages in order.
 */
#include "genericeditor/TInputOutput_KELVA.h"

#include "genericeditor/CompIMPInitialise_KELVA.h"
#include "interfaces/IMemAPI.h"
#include "utilities/ComSupport.h"
#include "interfaces/GuidConversion.h"
#include "utilities/Utilities.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdlib>
#include <cstring>

namespace {

// Pause in ms before each port-list read, shared by every proxy in the process; PortSettler uses
// it for its timers as well.
std::atomic<int> g_settleDelayMs{50};

// One counter for every outgoing event of the process.
std::atomic<uint64_t> g_sequence{0};

// The event kind of a channel message's status nibble 8 to E.
const uint32_t kChannelKinds[7] = {MPEvent::NoteOff,       MPEvent::NoteOn,          MPEvent::PolyPressure,
                                   MPEvent::ControlChange, MPEvent::ProgramChange,   MPEvent::ChannelPressure,
                                   MPEvent::PitchBend};

} // namespace

void TInputOutput_KELVA::setPortListSettleDelay(int ms)
{
    g_settleDelayMs = ms < 0 ? 0 : ms;
}

int TInputOutput_KELVA::portListSettleDelay()
{
    return g_settleDelayMs.load();
}

TInputOutput_KELVA::TInputOutput_KELVA(CompIMPInitialise_KELVA *owner, IMPAsyncOutput *output, int index,
                                       bool readNow)
    : m_output(output), m_owner(owner), m_index(index)
{
    // Made on a host thread, the proxy still belongs with the GUI thread's objects.
    QCoreApplication *app = QCoreApplication::instance();
    if (app && thread() != app->thread())
        moveToThread(app->thread());
    {
        std::lock_guard<std::recursive_mutex> lock(m_portLock);
        // The empty maps are published at once, because published() dereferences the stored
        // pointer unchecked.
        publishMaps();
    }
    // readNow reads both lists here, with the blocking pauses, before the constructor returns.
    if (readNow)
        updatePortInformation();
}

TInputOutput_KELVA::~TInputOutput_KELVA()
{
    std::lock_guard<std::recursive_mutex> lock(m_portLock);
    // Ports are released while the selector is still held, since releasePort asks the host through
    // it; the selector and enumerator go last.
    releasePort(1, m_index);
    releasePort(0, m_index);
    freeList(0);
    freeList(1);
    m_maps[0].clear();
    m_maps[1].clear();
    m_selector.reset();
    m_enumerator.reset();
}

// ---------------------------------------------------------------- MIDI

int TInputOutput_KELVA::read(int count, const void *bytes, bool sysEx, bool channelMessage)
{
    IMemAPI *service = m_memAPI.load(std::memory_order_acquire);
    if (!service)
        return 0;
    // Returns count when the service took the bytes; returns 0 without a service or on failure.
    return service->MAPI_readMIDIFromPort(m_index, bytes, count, sysEx, channelMessage) == KResult::Ok ? count : 0;
}

int TInputOutput_KELVA::write(int count, const void *bytes)
{
    // The flag is read without the lock, then again under m_holdLock, which endRefresh holds while
    // it drains the queue and clears the flag: a message either joins the queue before the drain
    // or is sent after it.
    if (m_holding.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> hold(m_holdLock);
        if (m_holding.load(std::memory_order_relaxed)) {
            // Checked as send checks it, so that only what would leave is held.
            if (!m_memAPI.load(std::memory_order_acquire) || !m_output || count <= 0 || !bytes
                || int(m_held.size()) >= kMaxHeld)
                return 0;
            // A queue already at kMaxHeld refuses with 0, as does a message send would not take.
            const uint8_t status = *static_cast<const uint8_t *>(bytes);
            if (status != 0xF0 && !(status >= 0x80 && status <= 0xEF && count <= 5))
                return 0;
            // Copied, as the caller's buffer is only lent; 1 reports it accepted, as a send would.
            m_held.emplace_back(static_cast<const char *>(bytes), count);
            return 1;
        }
    }
    return send(count, bytes);
}

int TInputOutput_KELVA::send(int count, const void *bytes)
{
    const uint32_t port = outputHandle();
    // A port handle of 0 means no output port is chosen or it was not in the last list read.
    if (!m_memAPI.load(std::memory_order_acquire) || !m_output || port == 0 || count <= 0 || !bytes)
        return 0;
    const auto *message = static_cast<const uint8_t *>(bytes);
    const uint8_t status = message[0];

    tagMPEVENT event;
    std::memset(&event, 0, sizeof event);
    event.port = port;
    event.reserved3 = MPEvent::OutgoingReserved3;
    if (status == 0xF0) {
        // The host takes system-exclusive data without its F0; the bytes are
        // the caller's and only lent for the call.
        event.type = MPEvent::SysEx;
        // Example: F0 43 10 F7 with count 4 gives length 3 and points at 43.
        event.length = uint32_t(count - 1);
        event.data.pointer = const_cast<uint8_t *>(message + 1);
    } else if (status >= 0x80 && status <= 0xEF && count <= 5) {
        // Example: status 0x93 picks entry 9 - 8 = 1, NoteOn, on channel 3, and count 3 copies two
        // data bytes; the count limit allows at most four.
        event.type = kChannelKinds[(status >> 4) - 8];
        event.channel = status & 0x0F;
        for (int i = 1; i < count; ++i)
            event.data.bytes[i - 1] = message[i];
    } else {
        // Neither kind: nothing is sent, and the caller hears so.
        return 0;
    }
    event.sequence = g_sequence.fetch_add(1, std::memory_order_relaxed);
    return m_output->MPSendEvents(&event, 1) == KResult::Ok ? 1 : 0;
}

QUuid TInputOutput_KELVA::portIdentity(int direction) const
{
    if (direction != 0 && direction != 1)
        return QUuid();
    std::lock_guard<std::recursive_mutex> lock(m_portLock);
    // While a choice is deferred it is the one that will apply, so it is reported in place of the
    // current one.
    return m_deferred ? m_deferredIds[direction] : m_choice[direction].id;
}

KRESULT TInputOutput_KELVA::selectPorts(const QUuid ids[2], int plug)
{
    if (!ids)
        return KResult::InvalidArg;
    std::lock_guard<std::recursive_mutex> lock(m_portLock);
    if (m_refreshing) {
        // Chosen against lists about to be replaced: applied to the fresh
        // ones, and a later choice replaces an earlier one.
        m_deferred = true;
        m_deferredIds[0] = ids[0];
        m_deferredIds[1] = ids[1];
        m_deferredPlug = plug;
        return KResult::Ok;
    }
    selectPort(ids[1], 1, plug);
    selectPort(ids[0], 0, plug);
    return KResult::Ok;
}

void TInputOutput_KELVA::setReceiveChannelMessages(bool on)
{
    m_receiveChannelMessages = on;
}

bool TInputOutput_KELVA::receiveChannelMessages() const
{
    return m_receiveChannelMessages.load();
}

// ---------------------------------------------------------------- port accessor

void TInputOutput_KELVA::Release()
{
    // The accessor is not counted: one Release deletes the proxy.
    delete this;
}

QUuid TInputOutput_KELVA::portIdentity(const QString &text, bool output) const
{
    // A linear search by name text; returns a null QUuid when no entry matches.
    const TSystemMIDIMap &map = published(output);
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (it.value() == text)
            return it.key();
    return QUuid();
}

QString TInputOutput_KELVA::portName(const QUuid &identity) const
{
    for (bool output : {false, true}) {
        const TSystemMIDIMap &map = published(output);
        auto it = map.constFind(identity);
        if (it != map.cend())
            return it.value();
    }
    return QStringLiteral("<unknown port name>");
}

int TInputOutput_KELVA::numberOfPlugs(bool output) const
{
    return int(published(output).size());
}

TSystemMIDIMap *TInputOutput_KELVA::plugs(bool output) const
{
    return m_published[output ? 1 : 0].load(std::memory_order_acquire);
}

const TSystemMIDIMap &TInputOutput_KELVA::published(bool output) const
{
    return *m_published[output ? 1 : 0].load(std::memory_order_acquire);
}

void TInputOutput_KELVA::publishMaps()
{
    for (int direction = 0; direction < 2; ++direction) {
        const TSystemMIDIMap *current = m_published[direction].load(std::memory_order_relaxed);
        // An unchanged list keeps its map, so refreshes that change nothing
        // add nothing.
        if (current && *current == m_maps[direction])
            continue;
        // Earlier copies stay in m_publishedMaps, so a map or pointer handed out by published or
        // plugs is not freed when a newer one is published.
        m_publishedMaps.push_back(std::make_unique<TSystemMIDIMap>(m_maps[direction]));
        m_published[direction].store(m_publishedMaps.back().get(), std::memory_order_release);
    }
}

// ---------------------------------------------------------------- port lists

void TInputOutput_KELVA::freeList(int direction)
{
    tagMPPORTDATA &list = m_ports[direction];
    if (list.entries) {
        for (int32_t i = 0; i < list.count; ++i)
            std::free(list.entries[i].name);
        std::free(list.entries);
    }
    // Reset to empty, so a second call frees nothing.
    list.entries = nullptr;
    list.count = 0;
}

void TInputOutput_KELVA::publishHandles()
{
    m_handle[0].store(m_choice[0].handle, std::memory_order_release);
    m_handle[1].store(m_choice[1].handle, std::memory_order_release);
}

void TInputOutput_KELVA::updatePortInformation()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_portLock);
        for (int direction = 0; direction < 2; ++direction) {
            // Blocking path: sleeps the settle delay before each read while holding the port lock;
            // PortSettler gives the same pauses as timers on the GUI thread.
            NS_Utilities::milisecondDelay(portListSettleDelay());
            readPortList(direction);
        }
        takeLists();
    }
    emit portListsChanged();
}

void TInputOutput_KELVA::readPortList(int direction)
{
    IKUnknown *host = client();
    std::lock_guard<std::recursive_mutex> lock(m_portLock);
    if (!m_enumerator && host) {
        void *out = nullptr;
        // Asked for once and kept; adopt takes over the reference that QueryInterface added.
        if (KResult::succeeded(host->QueryInterface(IID_IMPPortEnumerator(), &out)) && out)
            m_enumerator = TCOMPtr<IMPPortEnumerator>::adopt(static_cast<IMPPortEnumerator *>(out));
    }
    if (!m_enumerator)
        return;
    freeList(direction);
    // The handle and the map are cleared here, but the published copies keep the old state until
    // takeLists publishes the new one.
    m_choice[direction].handle = 0;
    m_maps[direction].clear();
    m_enumerator->MPEnumPorts(direction == 1, &m_ports[direction]);
    tagMPPORTDATA &list = m_ports[direction];
    // A list the host did not fill properly counts as empty.
    if (list.count < 0 || (list.count > 0 && !list.entries)) {
        list.count = 0;
        list.entries = nullptr;
    }
}

void TInputOutput_KELVA::takeLists()
{
    IKUnknown *host = client();
    if (!m_selector && host) {
        void *out = nullptr;
        if (KResult::succeeded(host->QueryInterface(IID_IMPPortSelector(), &out)) && out)
            m_selector = TCOMPtr<IMPPortSelector>::adopt(static_cast<IMPPortSelector *>(out));
    }
    for (int direction = 0; direction < 2; ++direction) {
        const tagMPPORTDATA &list = m_ports[direction];
        for (int32_t i = 0; i < list.count; ++i) {
            const tagMPPORTENTRY &entry = list.entries[i];
            const auto *name = reinterpret_cast<const ushort *>(entry.name);
            // Example: an entry with port 7 named Synth maps its identity to "7;Synth"; an entry
            // without a name gives "7;".
            const QString text = name ? QString::fromUtf16(entry.name, NS_Utilities::wideStrLen(name)) : QString();
            m_maps[direction].insert(Guid2QUuid(entry.identity),
                                     QStringLiteral("%1;%2").arg(entry.port).arg(text));
        }
        // Handles may change when the host re-reads its ports; the chosen
        // port is found again by its identity, so output keeps flowing.
        if (!m_choice[direction].id.isNull())
            referPort(m_choice[direction].id, direction, &m_choice[direction].handle);
    }
    publishMaps();
    publishHandles();
}

void TInputOutput_KELVA::beginRefresh()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_portLock);
        // Set first, so selectPorts defers from here on.
        m_refreshing = true;
    }
    std::lock_guard<std::mutex> hold(m_holdLock);
    m_holding.store(true, std::memory_order_release);
}

void TInputOutput_KELVA::endRefresh()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_portLock);
        // The lists read meanwhile become maps, and the chosen handles are found again before the
        // deferred choice is applied to them.
        takeLists();
        m_refreshing = false;
        if (m_deferred) {
            m_deferred = false;
            const QUuid ids[2] = {m_deferredIds[0], m_deferredIds[1]};
            // m_refreshing is false now, so this selects at once; the recursive lock lets it take
            // m_portLock again.
            selectPorts(ids, m_deferredPlug);
        }
    }
    {
        // Writers wait here meanwhile, so the held messages leave first and
        // in the order they came.
        std::lock_guard<std::mutex> hold(m_holdLock);
        // The messages go through send, not write, because m_holding is still true and write would
        // queue them again.
        for (const QByteArray &message : m_held)
            send(int(message.size()), message.constData());
        m_held.clear();
        m_holding.store(false, std::memory_order_release);
    }
    emit portListsChanged();
}

bool TInputOutput_KELVA::refreshing() const
{
    std::lock_guard<std::recursive_mutex> lock(m_portLock);
    return m_refreshing;
}

bool TInputOutput_KELVA::referPort(const QUuid &id, int direction, uint32_t *handle) const
{
    std::lock_guard<std::recursive_mutex> lock(m_portLock);
    const tagMPPORTDATA &list = m_ports[direction];
    for (int32_t i = 0; i < list.count; ++i) {
        if (Guid2QUuid(list.entries[i].identity) == id) {
            if (handle)
                *handle = uint32_t(list.entries[i].port);
            return true;
        }
    }
    // Not in the list: handle 0 and false.
    if (handle)
        *handle = 0;
    return false;
}

KRESULT TInputOutput_KELVA::select(int32_t action, const QUuid &id, int direction, int plug, bool withRole)
{
    // direction + 2 * plug is 2 or 3 only for plug 1; for example, plug 1 output gives 3, while
    // plug 0 output gives 1 and gets no role.
    char16_t *role = nullptr;
    // The remote surface's ports carry a role name; the host takes and frees it.
    if (withRole && direction + 2 * plug >= 2 && direction + 2 * plug <= 3)
        role = CreateOLEText(QStringLiteral("- Remote"));
    // Each caller here reaches this only with a selector present.
    return m_selector->MPSelectPort(action, QUuid2Guid(id), role, CompIMPInitialise_KELVA::guid,
                                    static_cast<IMPInitialise *>(m_owner), plug - 1);
}

void TInputOutput_KELVA::selectPort(const QUuid &id, int direction, int plug)
{
    std::lock_guard<std::recursive_mutex> lock(m_portLock);
    uint32_t handle = 0;
    const bool found = referPort(id, direction, &handle);
    TIOPORTINFO &choice = m_choice[direction];
    const bool wasSelected = choice.selected;
    bool selected = false;
    // The host forwards a port's input from the moment it connects it: the
    // handle is listened to before, so a message that comes at once is kept.
    if (direction == 0 && found && m_selector)
        m_handle[0].store(handle, std::memory_order_release);
    // Without a selector the host is not asked, and a listed port counts as selected. With a
    // selector: the same port again keeps it, another listed port is a Change, an unlisted one
    // while selected releases the old port, and a listed one with none selected is a Select.
    if (!m_selector) {
        selected = found;
    } else if (wasSelected && found && id == choice.id) {
        selected = true;
    } else if (wasSelected && found) {
        // publishHandles also undoes the input handle stored above, as the old choice is left in
        // place.
        if (KResult::failed(select(MPPortAction::Change, id, direction, plug, true))) {
            // The host kept the port it had: so does the proxy.
            publishHandles();
            return;
        }
        selected = true;
    } else if (wasSelected) {
        select(MPPortAction::Release, choice.id, direction, plug, false);
        selected = false;
    } else if (found) {
        selected = KResult::succeeded(select(MPPortAction::Select, id, direction, plug, true));
    }
    // A refused Select still records the id and handle, unselected; an unlisted port gets handle
    // 0.
    choice.handle = handle;
    choice.id = id;
    choice.selected = selected;
    publishHandles();
}

void TInputOutput_KELVA::releasePort(int direction, int plug)
{
    std::lock_guard<std::recursive_mutex> lock(m_portLock);
    TIOPORTINFO &choice = m_choice[direction];
    if (m_selector && choice.selected)
        select(MPPortAction::Release, choice.id, direction, plug, false);
    // The choice is cleared even when the host refuses the release.
    choice = TIOPORTINFO();
    publishHandles();
}

TInputOutput_KELVA::TIOPORTINFO TInputOutput_KELVA::choice(int direction) const
{
    std::lock_guard<std::recursive_mutex> lock(m_portLock);
    return direction == 0 || direction == 1 ? m_choice[direction] : TIOPORTINFO();
}

void TInputOutput_KELVA::connect(IMemAPI &service)
{
    // Only the pointer is kept; read and send test it before each use.
    m_memAPI.store(&service, std::memory_order_release);
}

void TInputOutput_KELVA::disconnectService()
{
    m_memAPI.store(nullptr, std::memory_order_release);
}

IKUnknown *TInputOutput_KELVA::client() const
{
    return m_owner ? m_owner->client() : nullptr;
}
