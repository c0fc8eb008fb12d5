// The platform-independent half of a MIDI transport. A back end (TMacMIDI)
// feeds it the bytes it receives through read(); channel and real-time
// messages go to the readers at once, on the back end's MIDI thread, and
// system-exclusive messages, which may arrive in pieces, are collected into
// complete events and handed to the readers from a push thread of the
// transport's own, so that the MIDI thread never waits for a slow reader
// of a long dump.
#pragma once

#include "interfaces/IMIDIPortAccessor.h"
#include "interfaces/MPRecords.h"
#include "interfaces/TMIDIProxyInOut.h"
#include "transport/transport_global.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>
#include <QUuid>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class CircularBuffer;
class TMIDITransport;

// The bytes of one complete message. Made by the transport; whoever holds
// it owns it, and it is deleted after delivery.
class KELVA_TRANSPORT_EXPORT TMIDIEvent : public QByteArray
{
};

// The thread that hands complete system-exclusive events to the readers,
// fed through a lock-free ring of event pointers.
class KELVA_TRANSPORT_EXPORT TMIDIEventPushThread : public QThread
{
public:
    // Bytes of the ring: room for RingSize / sizeof(pointer) queued events.
    static constexpr long RingSize = 16384;

    // Not started; the transport is not owned and must outlive the thread.
    explicit TMIDIEventPushThread(TMIDITransport *transport, long ringSize = RingSize);
    // Once the thread has ended: deletes the events still queued, undelivered.
    ~TMIDIEventPushThread() override;

    // One writing thread at a time (the transport calls it under its lock).
    // Takes the event and wakes the thread. When the ring has no room for
    // the pointer, the event is deleted and false returned.
    bool pushEvent(TMIDIEvent *event);

    // Any thread. Asks the thread to end after the event it delivers now and
    // wakes it; wait() for it then.
    void requestStop();

protected:
    void run() override;

private:
    bool hasEvent() const;
    TMIDIEvent *takeEvent();

    TMIDITransport *const m_transport;
    std::atomic<bool> m_stop{false};
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    std::unique_ptr<CircularBuffer> m_ring;
};

class KELVA_TRANSPORT_EXPORT TMIDITransport : public QObject, public TMIDIReaderRefConInterface
{
public:
    // Longest system-exclusive event collected; a longer one is dropped.
    static constexpr int MaxSysExSize = 65536;

    // The accessor is not owned; it answers the port questions and may be null.
    explicit TMIDITransport(IMIDIPortAccessor *accessor);
    ~TMIDITransport() override;

    // The owner's thread. Count + 1; returns the new count.
    int AddRef();
    // The owner's thread. Count - 1; at 0 the transport closes (a read that
    // runs finishes and later ones return at once) and is deleted. Returns
    // the new count.
    int Release();

    // Any thread. Adds a reader (not owned; it must outlive the transport)
    // unless it is already registered. Readers are never removed.
    void registerMIDIobserver(TMIDIReaderRefConInterface *reader);

    // The owner's thread. Starts the push thread at time-critical priority
    // when none runs.
    void startPusherThread();
    // The owner's thread. Ends the push thread and waits for it (the event it
    // delivers first); events still queued are dropped. Does nothing when
    // called by a reader on the push thread itself.
    void stopPusherThread();

    // The back end's MIDI thread (any thread, one call at a time per
    // transport; the call takes the transport's lock). Takes bytes as they
    // came: a channel message hands the rest of the buffer to the readers at
    // once; a real-time byte (F8..FF) goes to them alone, also from inside a
    // system-exclusive message, which it does not break; system-exclusive
    // bytes are collected until F7 and the event queued for the push thread
    // (dropped when no push thread runs). With sysEx set, data bytes that
    // continue no collected message are skipped up to the next status byte.
    // A new F0, or any status byte, ends an unfinished message, which is
    // dropped, as is one longer than MaxSysExSize. Returns the number of
    // bytes handed to the readers with a channel message, otherwise length.
    int read(int length, const void *bytes, bool sysEx, bool channelMessage) override;

    // The push thread: hands a complete event to every reader, under the
    // transport's lock.
    void doEvent(TMIDIEvent &event);

    // Any thread. Bytes of a message with this status byte (1 for a data byte).
    int midi_msg_length(unsigned char status) const;

    // The owner's thread. The port's name without its direction suffix, found
    // by identity in the accessor's output, then input map; the identity's
    // text when it has none or is not found.
    QString friendlyName(const QUuid &identity) const;
    // The owner's thread. The port number of the identity in the accessor's
    // input or output map; 0 when absent.
    int getInpDescriptorPort(const QUuid &identity) const;
    int getOutDescriptorPort(const QUuid &identity) const;

    // Any thread. Events lost so far: no room in the push thread's ring, no
    // push thread, cut short by another status byte, or too long.
    long droppedEvents() const { return m_dropped.load(); }

    // The owner's thread. The running push thread, or null.
    TMIDIEventPushThread *pusherThread() const;

    // The back end's half. The owner's thread, except outputData, which a
    // sender calls from any one thread at a time.
    virtual int numberOfInputs() const = 0;
    virtual int numberOfOutputs() const = 0;
    virtual QUuid getInpPortDescriptor(int portNumber) const = 0;
    virtual QUuid getOutPortDescriptor(int portNumber) const = 0;
    virtual int openInput(int portNumber) = 0;
    virtual int closeInput() = 0;
    virtual int openOutput(int portNumber) = 0;
    virtual int closeOutput() = 0;
    virtual int outputData(int length, const void *bytes) = 0;

    // Any thread that may read the accessor. Fills an empty port list with one
    // entry per port of the direction, ordered by the map's value texts (so
    // "10;X" comes before "2;Y"): the number before the first ";", the name up
    // to the next ";", the identity as 16 bytes. The entry block and the names
    // are malloc'd and belong to the list's receiver. A list that already has
    // entries, a null list or a null accessor is left alone. The accessor is
    // read through numberOfPlugs and plugs only, and never released.
    static void MIDIPorts(IMIDIPortAccessor *accessor, bool output, tagMPPORTDATA *portData);

protected:
    IMIDIPortAccessor *accessor() const { return m_accessor; }
    // The port number in a map text ("<number>;<name>"), 0 when it has none.
    static int portNumberOf(const QString &text);

private:
    friend class TMIDIEventPushThread;
    void deliver(int length, const unsigned char *bytes);
    void dropPending();
    void queue(TMIDIEvent *event);
    void countDrop() { m_dropped.fetch_add(1); }

    IMIDIPortAccessor *const m_accessor;
    std::atomic<int> m_refCount{1};
    std::atomic<bool> m_closing{false};
    QList<TMIDIReaderRefConInterface *> m_readers;
    TMIDIEvent *m_event = nullptr;  // being collected
    TMIDIEventPushThread *m_pushThread = nullptr;
    std::atomic<long> m_dropped{0};
    mutable std::recursive_mutex m_mutex;
};
