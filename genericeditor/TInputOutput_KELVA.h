// One MIDI port pair of the host as the parameter memory service sees it
// (proxy 0 the instrument, proxy 1 the remote control surface), and the
// host's port lists of both directions as the setup dialog sees them.
//
// Outgoing messages become host MIDI events handed to the host's output;
// incoming events reach read through the event filter. The proxy keeps the
// host's port lists and selects the chosen ports through the host's port
// selector.
//
// Threads: write runs on any thread that sends; read on the event pusher
// thread. Port updates and selections run under the component mutex, under
// the service's memory lock or on the GUI thread; the proxy's own port lock
// keeps them apart. The port maps are read on any thread without that lock
// (the service walks them from a host thread while the GUI thread may
// refresh them): a refresh publishes new maps and never changes one that
// was handed out. The proxy is a QObject living on the GUI thread.
#pragma once

#include "genericeditor/TCOMPtr.h"
#include "interfaces/HostProtocol.h"
#include "interfaces/IMIDIPortAccessor.h"
#include "interfaces/TMIDIProxyInOut.h"

#include <QByteArray>
#include <QObject>
#include <QUuid>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class CompIMPInitialise_KELVA;
class IMemAPI;

class TInputOutput_KELVA : public QObject, public TMIDIProxyInOut, public IMIDIPortAccessor
{
    Q_OBJECT
public:
    // The port chosen for one direction.
    struct TIOPORTINFO
    {
        uint32_t handle = 0; // the host's handle of the chosen port; 0 = none
        QUuid id;            // the chosen port's identity
        bool selected = false; // the host accepted the selection
    };

    // The pause before each direction's port list is read, in ms (50). Tests
    // shorten it; any thread, before proxies are made.
    static void setPortListSettleDelay(int ms);
    static int portListSettleDelay();

    // The thread of MPConnect. output is not counted (the component holds
    // it). Reads the host's port lists at once unless readNow is false (the
    // component then reads them in a refresh of its own).
    TInputOutput_KELVA(CompIMPInitialise_KELVA *owner, IMPAsyncOutput *output, int index, bool readNow = true);

    // ---- TMIDIProxyInOut
    // Event pusher thread. Hands the message to the service's port of this
    // proxy; count when the service took it, 0 when it refused or there is none.
    int read(int count, const void *bytes, bool sysEx, bool channelMessage) override;
    // Any thread. One complete message (F0 ... F7, or a channel message of
    // at most 5 bytes) to the host output as one event. 1 when the host
    // took it; 0 when nothing was sent: no service, output or chosen output
    // port, a message of neither kind, or the host refused it. While a
    // settling refresh runs, a message is held (1) and leaves, in order, once
    // the ports chosen meanwhile are applied; beyond kMaxHeld it is refused (0).
    int write(int count, const void *bytes) override;
    // Any thread. The chosen port of direction 0 (input) or 1 (output), or
    // the one chosen to be applied when a settling refresh ends; null otherwise.
    QUuid portIdentity(int direction) const override;
    // Under the memory lock or on the GUI thread. Output first, then input;
    // Ok (a refusal of the host is kept in the choice, not reported). While a
    // settling refresh runs the choice waits for the fresh lists: the last
    // one made is applied when the refresh ends.
    KRESULT selectPorts(const QUuid ids[2], int plug) override;
    void setReceiveChannelMessages(bool on) override;
    bool receiveChannelMessages() const override;

    // ---- IMIDIPortAccessor (any thread but Release; never waits for a refresh)
    // Deletes the proxy.
    void Release() override;
    // The first identity of the direction's map whose text ("<handle>;<name>")
    // equals text exactly; null when none does.
    QUuid portIdentity(const QString &text, bool output) const override;
    // The map text of the identity (input map first); "<unknown port name>" when none.
    QString portName(const QUuid &identity) const override;
    int numberOfPlugs(bool output) const override;
    // The direction's map as the last refresh left it; it stays unchanged
    // and valid until the proxy is released.
    TSystemMIDIMap *plugs(bool output) const override;

    // ---- The component's own
    // Re-reads both port lists from the host's enumerator (queried from the
    // client on first use) and asks for the selector. The chosen ports keep
    // their identity and get their new handles; a chosen port that vanished
    // has handle 0 until it comes back or another is chosen.
    void updatePortInformation();

    // A settling refresh, for callers that must not wait out the pauses (the
    // GUI thread): beginRefresh holds outgoing messages and defers
    // selections; readPortList reads one direction's list (after its pause,
    // which the caller keeps); endRefresh makes the fresh lists current,
    // applies the last deferred selection, sends the held messages and
    // announces portListsChanged. Any thread, under the component mutex.
    void beginRefresh();
    void readPortList(int direction);
    void endRefresh();
    bool refreshing() const;
    // The most messages held during a settling refresh.
    static constexpr int kMaxHeld = 4096;
    // Selects, changes or releases the port of one direction through the
    // host's selector; a refused change keeps the earlier choice.
    void selectPort(const QUuid &id, int direction, int plug);
    // Releases a selected choice at the host and clears it.
    void releasePort(int direction, int plug);
    // The handle of the port with this identity in the direction's list;
    // false (and 0) when the list has none.
    bool referPort(const QUuid &id, int direction, uint32_t *handle) const;
    // Any thread. Stores the service (not counted); read and write need it.
    void connect(IMemAPI &service);
    void disconnectService();
    // The owner's host client (not AddRef'd), or null.
    IKUnknown *client() const;

    // Any thread. The host handle of the chosen input port (0 = none).
    uint32_t inputHandle() const { return m_handle[0].load(std::memory_order_acquire); }
    uint32_t outputHandle() const { return m_handle[1].load(std::memory_order_acquire); }
    int index() const { return m_index; }
    // Any thread. A copy of a direction's choice.
    TIOPORTINFO choice(int direction) const;

signals:
    // The port lists were read afresh (any thread; queued to receivers on
    // other threads). The setup dialog connects to it by this signature.
    void portListsChanged();

protected:
    ~TInputOutput_KELVA() override;

private:
    void freeList(int direction);
    // Under the port lock: the lists read make the maps and handles readers see.
    void takeLists();
    int send(int count, const void *bytes);
    void publishHandles();
    // Under the port lock: makes the working maps the ones readers see.
    void publishMaps();
    const TSystemMIDIMap &published(bool output) const;
    KRESULT select(int32_t action, const QUuid &id, int direction, int plug, bool withRole);

    IMPAsyncOutput *m_output;
    TCOMPtr<IMPPortEnumerator> m_enumerator;
    TCOMPtr<IMPPortSelector> m_selector;
    std::atomic<IMemAPI *> m_memAPI{nullptr};
    CompIMPInitialise_KELVA *m_owner;
    tagMPPORTDATA m_ports[2] = {};
    TIOPORTINFO m_choice[2];
    std::atomic<uint32_t> m_handle[2] = {{0}, {0}};
    const int m_index;
    std::atomic<bool> m_receiveChannelMessages{false};
    // Working maps, under the port lock.
    TSystemMIDIMap m_maps[2];
    // The maps readers see, and every map ever published (under the port
    // lock): a reader may still walk an older one.
    std::atomic<TSystemMIDIMap *> m_published[2] = {{nullptr}, {nullptr}};
    std::vector<std::unique_ptr<TSystemMIDIMap>> m_publishedMaps;
    mutable std::recursive_mutex m_portLock;

    // A settling refresh (under the port lock): the selection that waits for
    // it, if any.
    bool m_refreshing = false;
    bool m_deferred = false;
    QUuid m_deferredIds[2];
    int m_deferredPlug = 0;
    // Messages held while a settling refresh runs, in order (under m_holdLock).
    std::atomic<bool> m_holding{false};
    std::mutex m_holdLock;
    std::vector<QByteArray> m_held;
};
