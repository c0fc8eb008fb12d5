// The virtual instrument's panel in remote mode: a test peer for the remote
// control surface on the editor's remote port (port 1).
//
// In: its 61 keys, nine faders and eight encoders send the channel messages
// the panel sends (note-on velocity 127 for a press and 0 for a release,
// pitch bend for a fader, control change for an encoder turn), handed to the
// receiver on the caller's thread. Out: what the editor writes to port() is
// decoded as the panel would show it: LEDs (note-on), motor faders (pitch
// bend) and the two-line display (system-exclusive display messages).
//
// It reads the note of each key, the channel of each fader, the encoder ids
// and the display addresses from the data folder's remote template with the
// shared definition-file reader; the message framing is its own, so that a
// mistake shared with the editor is caught.
//
// Any thread; one mutex guards the state. The receiver is called without it.
#pragma once

#include "interfaces/TMIDIProxyInOut.h"
#include "virtualinstrument_global.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>

class KELVA_VIRTUALINSTRUMENT_EXPORT VirtualPanel
{
public:
    static constexpr int KeyCount = 61;
    static constexpr int FaderCount = 9;   // 8 is the master fader
    static constexpr int EncoderCount = 8;
    static constexpr int LineLength = 55;

    VirtualPanel();
    ~VirtualPanel();
    VirtualPanel(const VirtualPanel &) = delete;
    VirtualPanel &operator=(const VirtualPanel &) = delete;

    // Reads the first ".tpr" of the data folder (the one holding
    // "MERX1_2.tpm"). False with a reason in errorString().
    bool load(const QString &dataFolder);
    QString errorString() const;

    // The editor's remote port: what the editor writes goes to the panel.
    TMIDIProxyInOut *port();
    // Where the panel's messages go (not owned; null drops them).
    void setReceiver(TMIDIReaderRefConInterface *receiver);

    // ---- In ---------------------------------------------------------------
    void press(int key);
    void release(int key);
    // Presses and releases.
    void tap(int key);
    // position 0..1023; fader 8 is the master.
    void moveFader(int fader, int position);
    // Positive turns up, negative down; the panel sends 1, 4, 8, 12 or 15
    // steps a message.
    void turnEncoder(int encoder, int steps);
    // Any message, as the panel would send it.
    void send(const QByteArray &message);

    // ---- Out --------------------------------------------------------------
    // The velocity last sent to the key's LED; -1 when none was sent.
    int led(int key) const;
    bool ledLit(int key) const { return led(key) == 127; }
    // The motor fader's position (0..1023) last sent; -1 when none was.
    int motorFader(int fader) const;
    // The display's lines as the panel shows them.
    QByteArray upperLine() const;
    QByteArray lowerLine() const;
    // Every message the editor sent, oldest first.
    QList<QByteArray> received() const;
    void clearReceived();
    // Messages the panel did not understand (wrong framing, unknown note).
    int unknownMessages() const;

    // The note of a key and the key of a note (-1 when no key has it).
    int noteOf(int key) const;
    int keyOf(int note) const;

private:
    class Port;
    void fromEditor(const QByteArray &message);
    void toEditor(const QByteArray &message);

    mutable QMutex m_mutex;
    std::unique_ptr<Port> m_port;
    std::atomic<TMIDIReaderRefConInterface *> m_receiver{nullptr};
    QString m_error;
    int m_notes[KeyCount];
    int m_faderStatus[FaderCount];
    int m_encoderIds[EncoderCount];
    int m_upperAddress = 0;
    int m_lowerAddress = 0;
    int m_leds[KeyCount];
    int m_motors[FaderCount];
    QByteArray m_upper;
    QByteArray m_lower;
    QList<QByteArray> m_received;
    int m_unknown = 0;
};
