/*
 * Implements the panel test peer in both directions. The nested Port stands in for the editor's
 * remote MIDI port. Bytes the editor writes go to fromEditor, which logs every message and decodes
 * note-ons into LED states, pitch bends into motor fader positions and display system-exclusive
 * messages into the two text lines. Going the other way, press, release, moveFader and turnEncoder
 * build three-byte channel messages from the tables that load reads out of the remote template,
 * and toEditor hands them through Port::read to the receiver. Each lookup takes the mutex only
 * around the table read, and the message is sent after the lock is released.
 */
#include "VirtualPanel.h"

#include "model/CIniFileJob.h"

#include <QDir>
#include <QMutexLocker>

#include <cstdlib>

namespace {

// The panel's display message: F0 43 10 3E 0E 60, address, characters, F7.
const QByteArray kDisplayHeader = QByteArray::fromHex("F043103E0E60");

// Needs a "Size" item equal to count and one entry per index, keyed "0" to count-1 in decimal,
// each parsed as hex after trimming. It stops at the first missing or bad entry with a reason in
// error; out may then be partly written, which is why load passes local arrays.
bool readHexList(CIniFileJob &job, const char *section, int count, int *out, QString &error)
{
    int size = 0;
    if (!job.GetSection(section, nullptr) || !job.GetItem("Size", size, 0) || size != count) {
        error = QStringLiteral("[%1] missing or not %2 entries").arg(QLatin1String(section)).arg(count);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        QByteArray value;
        if (!job.GetItem(QByteArray::number(i).constData(), value, 0)) {
            error = QStringLiteral("[%1] has no entry %2").arg(QLatin1String(section)).arg(i);
            return false;
        }
        bool ok = false;
        out[i] = value.trimmed().toInt(&ok, 16);
        if (!ok) {
            error = QStringLiteral("[%1] entry %2 is no hex number").arg(QLatin1String(section)).arg(i);
            return false;
        }
    }
    return true;
}

// No masking is done; callers pass a status byte and two data bytes already in range.
QByteArray channelMessage(int status, int data1, int data2)
{
    QByteArray m(3, '\0');
    m[0] = char(status);
    m[1] = char(data1);
    m[2] = char(data2);
    return m;
}

} // namespace

// Adapts the panel to the editor's MIDI proxy interface: read carries panel messages to the
// receiver, write carries editor messages to the panel.
class VirtualPanel::Port : public TMIDIProxyInOut
{
public:
    explicit Port(VirtualPanel &panel) : m_panel(panel) {}

    int read(int count, const void *bytes, bool sysEx, bool channelMessage) override
    {
        // The receiver is loaded atomically on every call, so setReceiver from another thread
        // takes effect at once. With no receiver the message is dropped and 0 is returned.
        TMIDIReaderRefConInterface *r = m_panel.m_receiver.load();
        return r ? r->read(count, bytes, sysEx, channelMessage) : 0;
    }
    int write(int count, const void *bytes) override
    {
        // An empty or null write is neither logged nor decoded. Otherwise the whole byte run
        // counts as one message and 1 is returned.
        if (count <= 0 || !bytes)
            return 0;
        m_panel.fromEditor(QByteArray(static_cast<const char *>(bytes), count));
        return 1;
    }
    QUuid portIdentity(int) const override { return QUuid(); }
    KRESULT selectPorts(const QUuid[2], int) override { return KResult::Ok; }
    // The flag is only stored and reported back; it does not filter what the panel sends.
    void setReceiveChannelMessages(bool on) override { m_channel = on; }
    bool receiveChannelMessages() const override { return m_channel; }

private:
    VirtualPanel &m_panel;
    std::atomic<bool> m_channel{false};
};

// Before load, every key's note is -1, so press and release send nothing. LEDs and motors at -1
// mean nothing has been received yet. Each fader defaults to pitch bend on its own channel (E0 +
// index), and each encoder id defaults to its index. The display lines start as LineLength spaces.
VirtualPanel::VirtualPanel()
    : m_port(std::make_unique<Port>(*this))
    , m_upper(LineLength, ' ')
    , m_lower(LineLength, ' ')
{
    for (int i = 0; i < KeyCount; ++i) {
        m_notes[i] = -1;
        m_leds[i] = -1;
    }
    for (int i = 0; i < FaderCount; ++i) {
        m_faderStatus[i] = 0xE0 + i;
        m_motors[i] = -1;
    }
    for (int i = 0; i < EncoderCount; ++i)
        m_encoderIds[i] = i;
}

VirtualPanel::~VirtualPanel() = default;

bool VirtualPanel::load(const QString &dataFolder)
{
    QMutexLocker lock(&m_mutex);
    // The list is sorted by name, so "first" below means the alphabetically first template.
    const QStringList templates = QDir(dataFolder).entryList({QStringLiteral("*.tpr")}, QDir::Files, QDir::Name);
    if (templates.isEmpty()) {
        m_error = QStringLiteral("no remote template in %1").arg(dataFolder);
        return false;
    }
    CIniFileJob job(dataFolder + QLatin1Char('/') + templates.first());
    if (!job.Opened()) {
        m_error = QStringLiteral("cannot read %1").arg(templates.first());
        return false;
    }
    QString error;
    // The key, fader and encoder values are read into locals and copied into the members only
    // after every check has passed. A failure before that copy leaves those three tables as they
    // were.
    int notes[KeyCount];
    int faders[FaderCount];
    int encoders[EncoderCount];
    if (!readHexList(job, "KeyIDList", KeyCount, notes, error) || !readHexList(job, "FaderIDList", FaderCount, faders, error)
        || !readHexList(job, "EncoderIDList", EncoderCount, encoders, error)) {
        m_error = error;
        return false;
    }
    QByteArray field0;
    // Item "0" holds "upper,lower": the two display start addresses in hex.
    if (!job.GetSection("LcdAddrStruct", nullptr) || !job.GetItem("0", field0, 0)) {
        m_error = QStringLiteral("[LcdAddrStruct] has no first field");
        return false;
    }
    const QList<QByteArray> addresses = field0.split(',');
    bool okUpper = false;
    bool okLower = false;
    m_upperAddress = addresses.value(0).trimmed().toInt(&okUpper, 16);
    m_lowerAddress = addresses.value(1).trimmed().toInt(&okLower, 16);
    // The upper address must lie below the lower one, because fromEditor picks the line by
    // comparing against the lower address. With upper 00 and lower 40, address 45 lands on the
    // lower line at column 5.
    if (!okUpper || !okLower || m_upperAddress >= m_lowerAddress) {
        m_error = QStringLiteral("[LcdAddrStruct] field 0 has no upper and lower address");
        return false;
    }
    std::copy(notes, notes + KeyCount, m_notes);
    std::copy(faders, faders + FaderCount, m_faderStatus);
    std::copy(encoders, encoders + EncoderCount, m_encoderIds);
    m_error.clear();
    return true;
}

QString VirtualPanel::errorString() const
{
    QMutexLocker lock(&m_mutex);
    return m_error;
}

TMIDIProxyInOut *VirtualPanel::port()
{
    return m_port.get();
}

void VirtualPanel::setReceiver(TMIDIReaderRefConInterface *receiver)
{
    m_receiver.store(receiver);
}

// ---------------------------------------------------------------- in

void VirtualPanel::toEditor(const QByteArray &message)
{
    // Every message, including those passed to send(), goes out flagged as a channel message
    // rather than system-exclusive.
    m_port->read(int(message.size()), message.constData(), false, true);
}

void VirtualPanel::send(const QByteArray &message)
{
    toEditor(message);
}

void VirtualPanel::press(int key)
{
    const int note = noteOf(key);
    if (note >= 0)
        toEditor(channelMessage(0x90, note, 0x7F));
}

void VirtualPanel::release(int key)
{
    const int note = noteOf(key);
    if (note >= 0)
        toEditor(channelMessage(0x90, note, 0x00));
}

void VirtualPanel::tap(int key)
{
    press(key);
    release(key);
}

void VirtualPanel::moveFader(int fader, int position)
{
    int status = 0;
    {
        QMutexLocker lock(&m_mutex);
        if (fader < 0 || fader >= FaderCount)
            return;
        status = m_faderStatus[fader];
    }
    // Example: position 100 = 12 * 8 + 4 sends (4 << 4) = 0x40 and 100 >> 3 = 0x0C. Positions
    // outside 0..1023 are clamped first.
    const int p = qBound(0, position, 1023);
    // Ten bits: three in the top of the first data byte, seven in the second.
    toEditor(channelMessage(status, (p & 7) << 4, p >> 3));
}

void VirtualPanel::turnEncoder(int encoder, int steps)
{
    int id = 0;
    {
        QMutexLocker lock(&m_mutex);
        if (encoder < 0 || encoder >= EncoderCount)
            return;
        id = m_encoderIds[encoder];
    }
    const int count = std::abs(steps);
    // The step count has to fit in the low four bits, so 0 or more than 15 steps sends nothing.
    // Any count from 1 to 15 is accepted. Bit 0x40 marks a downward turn; for example, -4 steps on
    // encoder id 2 sends B0 12 44.
    if (count == 0 || count > 15)
        return;
    toEditor(channelMessage(0xB0, 0x10 + id, (steps > 0 ? 0x00 : 0x40) | count));
}

// ---------------------------------------------------------------- out

void VirtualPanel::fromEditor(const QByteArray &message)
{
    QMutexLocker lock(&m_mutex);
    m_received.append(message);
    const auto byte = [&](int i) { return int(quint8(message.at(i))); };
    const int status = byte(0);
    // Only a three-byte note-on on the first channel (status exactly 90) drives an LED. Its
    // velocity is stored as the LED value, and a note that no key has counts as unknown.
    if (message.size() == 3 && status == 0x90) {
        const int note = byte(1);
        int key = -1;
        for (int i = 0; i < KeyCount && key < 0; ++i)
            if (m_notes[i] == note)
                key = i;
        if (key < 0) {
            ++m_unknown;
            return;
        }
        m_leds[key] = byte(2);
        return;
    }
    // A three-byte pitch bend on any channel drives the fader with that channel's index, and
    // channels 9 to 15 count as unknown. The 14-bit value is scaled from 0..16383 to 0..1023 with
    // rounding. Example: bytes 00 40 give 8192, and (8192 * 1023 + 8191) / 16383 = 512.
    if (message.size() == 3 && (status & 0xF0) == 0xE0) {
        const int channel = status & 0x0F;
        if (channel >= FaderCount) {
            ++m_unknown;
            return;
        }
        const int value = byte(1) | byte(2) << 7;
        m_motors[channel] = (value * 1023 + 8191) / 16383;
        return;
    }
    // Layout: header, one address byte, the text, then F7. The size check ensures the address and
    // F7 are present, so the text may be empty. Each character is written at its column relative
    // to its line's start address, and characters whose column falls outside 0..LineLength-1 are
    // dropped. With upper 00 and lower 40, the message "... 42 'A' 'B' F7" puts A and B in columns
    // 2 and 3 of the lower line.
    if (message.startsWith(kDisplayHeader) && message.endsWith(char(0xF7))
        && message.size() >= kDisplayHeader.size() + 2) {
        const int address = byte(int(kDisplayHeader.size()));
        const QByteArray text = message.mid(kDisplayHeader.size() + 1, message.size() - kDisplayHeader.size() - 2);
        QByteArray &line = address >= m_lowerAddress ? m_lower : m_upper;
        const int column = address - (address >= m_lowerAddress ? m_lowerAddress : m_upperAddress);
        for (int i = 0; i < text.size(); ++i) {
            if (column + i >= 0 && column + i < LineLength)
                line[column + i] = text.at(i);
        }
        return;
    }
    // Other system-exclusive messages of the template (mode switches and the
    // like) are only kept in received().
    if (status != 0xF0 || !message.endsWith(char(0xF7)))
        ++m_unknown;
}

int VirtualPanel::led(int key) const
{
    QMutexLocker lock(&m_mutex);
    return key >= 0 && key < KeyCount ? m_leds[key] : -1;
}

int VirtualPanel::motorFader(int fader) const
{
    QMutexLocker lock(&m_mutex);
    return fader >= 0 && fader < FaderCount ? m_motors[fader] : -1;
}

QByteArray VirtualPanel::upperLine() const
{
    QMutexLocker lock(&m_mutex);
    return m_upper;
}

QByteArray VirtualPanel::lowerLine() const
{
    QMutexLocker lock(&m_mutex);
    return m_lower;
}

QList<QByteArray> VirtualPanel::received() const
{
    QMutexLocker lock(&m_mutex);
    return m_received;
}

void VirtualPanel::clearReceived()
{
    QMutexLocker lock(&m_mutex);
    m_received.clear();
}

int VirtualPanel::unknownMessages() const
{
    QMutexLocker lock(&m_mutex);
    return m_unknown;
}

int VirtualPanel::noteOf(int key) const
{
    QMutexLocker lock(&m_mutex);
    return key >= 0 && key < KeyCount ? m_notes[key] : -1;
}

// Linear search; it returns the first key holding the note.
int VirtualPanel::keyOf(int note) const
{
    QMutexLocker lock(&m_mutex);
    for (int i = 0; i < KeyCount; ++i)
        if (m_notes[i] == note)
            return i;
    return -1;
}
