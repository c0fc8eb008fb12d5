// A virtual instrument on a pair of endpoints of the platform MIDI layer: a
// destination the editor sends to and a source the instrument answers from.
// In the editor's process (the virtual back end, or any other) it stands in
// for a device; in rx12-virtual it sits on JACK ports for other programs.
//
// Messages sent to the destination are put together (a system-exclusive
// message may come in pieces) and handed to the instrument; its replies go
// out from the source in order, each after the pause the instrument asks
// for (scaled by the link's time scale).
//
// Threads: open and close on one thread; the rest is the layer's MIDI
// thread and the link's delivery thread.
#pragma once

#include "virtualinstrument_global.h"

#include "InstrumentLink.h"
#include "interfaces/TMIDIProxyInOut.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class KMIDIFramer;
class VirtualInstrument;

class KELVA_VIRTUALINSTRUMENT_EXPORT InstrumentEndpoints final : private TMIDIReaderRefConInterface
{
public:
    // instrument: not owned; must outlive the endpoints. name: the
    // endpoints' name (both directions carry it).
    InstrumentEndpoints(VirtualInstrument &instrument, const QString &name);
    ~InstrumentEndpoints();
    InstrumentEndpoints(const InstrumentEndpoints &) = delete;
    InstrumentEndpoints &operator=(const InstrumentEndpoints &) = delete;

    // Makes the layer's client and both endpoints; false and a reason when
    // the layer refuses.
    bool open(QString *error);
    // Stops the replies and disposes of the endpoints. Idempotent.
    void close();

    QString name() const { return m_name; }
    // The link to the instrument (time scale, what was delivered).
    InstrumentLink &link() { return *m_link; }

    // Called on the MIDI thread with every message the instrument took in.
    void setReceivedHook(std::function<void(const QByteArray &)> hook) { m_hook = std::move(hook); }

    quint64 messagesIn() const { return m_messagesIn.load(); }
    quint64 messagesOut() const { return m_messagesOut.load(); }

private:
    static void readProc(const void *list, void *refCon, void *connRefCon);
    int read(int count, const void *bytes, bool sysEx, bool channelMessage) override;

    VirtualInstrument &m_instrument;
    QString m_name;
    std::unique_ptr<InstrumentLink> m_link;
    std::unique_ptr<KMIDIFramer> m_assembler;
    std::function<void(const QByteArray &)> m_hook;
    uint32_t m_client = 0;
    uint32_t m_source = 0;
    uint32_t m_destination = 0;
    std::atomic<quint64> m_messagesIn{0};
    std::atomic<quint64> m_messagesOut{0};
};
