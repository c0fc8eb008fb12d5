// Shared by the bulk engine tests: both memory maps built from a private copy
// of the reference data folder, the virtual instrument on the other end of an
// in-process link (replies come from the link's own thread, as the host's
// pusher thread delivers them), a memory lock standing in for the service's,
// and a recorder of everything the engines report.
#pragma once

#include "InstrumentLink.h"
#include "ReferenceData.h"
#include "VirtualInstrument.h"
#include "model/CPrmCtrl.h"
#include "model/CBulk.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace BulkRig {

inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Every part of the instrument's multi selects a bank the editor knows (63/8):
// after a multi receive the editor sets a part of an unknown bank back to the
// first bank and tells the instrument, which a byte-for-byte comparison of
// the received multi must not meet.
inline void useKnownBanks(VirtualInstrument &instrument)
{
    for (int part = 0; part < 16; ++part) {
        QByteArray address = hex("370000");
        address[1] = char(part);
        QByteArray data = instrument.dumpData(address);
        if (data.size() < 2)
            continue;
        data[0] = 0x3F;
        data[1] = 0x08;
        instrument.setDumpData(address, data);
    }
}

// What the engines reported, from whatever thread they reported on.
class Recorder
{
public:
    void attach(CBulk *engine)
    {
        QObject::connect(engine, &CBulk::bulkRcvProgressChanged, engine, [this](int p) { add(m_progress, p); },
                         Qt::DirectConnection);
        QObject::connect(engine, &CBulk::bulkRcvErrorOccurred, engine, [this](int c) { add(m_errors, c); },
                         Qt::DirectConnection);
        QObject::connect(engine, &CBulk::bulkRecieved, engine, [this] { add(m_bulks, 1); }, Qt::DirectConnection);
        QObject::connect(engine, &CBulk::identityReplyRecieved, engine, [this] { add(m_identity, 1); return 0; },
                         Qt::DirectConnection);
        QObject::connect(engine, &CBulk::bulkSendProgressChanged, engine,
                         [this](int p, int s) { add(m_send, p * 1000 + s); }, Qt::DirectConnection);
    }
    std::vector<int> progress() const { return get(m_progress); }
    std::vector<int> errors() const { return get(m_errors); }
    int bulks() const { return int(get(m_bulks).size()); }
    int identityReplies() const { return int(get(m_identity).size()); }
    // percent * 1000 + segment
    std::vector<int> sendProgress() const { return get(m_send); }
    void clear()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_progress.clear();
        m_errors.clear();
        m_bulks.clear();
        m_identity.clear();
        m_send.clear();
    }

private:
    void add(std::vector<int> &v, int x)
    {
        std::lock_guard<std::mutex> g(m_mutex);
        v.push_back(x);
    }
    std::vector<int> get(const std::vector<int> &v) const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return v;
    }
    mutable std::mutex m_mutex;
    std::vector<int> m_progress, m_errors, m_bulks, m_identity, m_send;
};

// Hands every message the instrument sends to both maps' engines under the
// memory lock, multi map first, as the memory root does.
class Receiver final : public TMIDIReaderRefConInterface
{
public:
    Receiver(std::recursive_mutex &lock, CPrmCtrl &multi, CPrmCtrl &voice) : m_lock(lock), m_multi(multi), m_voice(voice)
    {
    }
    int read(int count, const void *bytes, bool, bool) override
    {
        const auto *b = static_cast<const unsigned char *>(bytes);
        std::lock_guard<std::recursive_mutex> g(m_lock);
        m_multi.GetBulk()->MidiRecieve(b, count);
        m_voice.GetBulk()->MidiRecieve(b, count);
        return count;
    }

private:
    std::recursive_mutex &m_lock;
    CPrmCtrl &m_multi;
    CPrmCtrl &m_voice;
};

class Rig
{
public:
    // edit: changes to the copied definition files before the maps load.
    explicit Rig(const std::function<void(Rig &)> &edit = {})
    {
        m_ok = ReferenceData::copyTo(m_dir.path());
        if (edit)
            edit(*this);
        CPrmCtrl::setModuleFolder(m_dir.path());
        m_ok = m_ok && multi.CreatePrmCtrl(0) && voice.CreatePrmCtrl(1);
        m_ok = m_ok && instrument.load(dataFolder());
        link = std::make_unique<InstrumentLink>(instrument);
        link->setTimeScale(0);
        receiver = std::make_unique<Receiver>(lock, multi, voice);
        link->setReceiver(receiver.get());
        multi.SetMIDI(link->port(), 0);
        voice.SetMIDI(link->port(), 0);
        multiLog.attach(multi.GetBulk());
        voiceLog.attach(voice.GetBulk());
    }
    ~Rig()
    {
        link->stop();
        CPrmCtrl::setModuleFolder(QString());
    }

    bool ok() const { return m_ok && m_dir.isValid(); }
    QString dataFolder() const { return m_dir.path() + QStringLiteral("/VOZIVUDI/RX1_2"); }
    QString multiFile() const { return dataFolder() + QStringLiteral("/MERX1_2.tpm"); }
    QString voiceFile() const { return dataFolder() + QStringLiteral("/RX1_2(Voice)/VERX1_2.tpm"); }

    bool replace(const QString &file, const QByteArray &from, const QByteArray &to)
    {
        if (!ReferenceData::replaceIn(file, from, to))
            return m_ok = false;
        return true;
    }

    // Runs f under the memory lock.
    template <typename F>
    auto locked(F f)
    {
        std::lock_guard<std::recursive_mutex> g(lock);
        return f();
    }

    // The same for the pacer.
    std::function<void(const std::function<void()> &)> guard()
    {
        return [this](const std::function<void()> &f) {
            std::lock_guard<std::recursive_mutex> g(lock);
            f();
        };
    }

    // Waits (processing events) until pred holds or the deadline passes.
    static bool waitFor(const std::function<bool()> &pred, int ms = 20000)
    {
        QDeadlineTimer deadline(ms);
        while (!pred()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        return true;
    }

    // Drives a send the way the pacing timer does, with no pause.
    int pump(CBulk *engine)
    {
        int sent = 0;
        while (locked([&] { return engine->ContinueSend(); }))
            ++sent;
        return sent;
    }

    // The bytes a dump at address carries, from the editor's stored voice.
    static QByteArray storedDump(CPrmCtrl &map, short category, short voice, QByteArray address)
    {
        uchar *position = nullptr;
        uchar byteSize = 0;
        short blockSize = 0;
        if (!map.GetVceMem()->GetData(category, voice, reinterpret_cast<uchar *>(address.data()), position, byteSize,
                                      blockSize, false, 0))
            return QByteArray();
        return QByteArray(reinterpret_cast<const char *>(position), blockSize);
    }

    // The same from the editor's edit buffer (the block repeat at address).
    static QByteArray editDump(CPrmCtrl &map, QByteArray address)
    {
        BLK blk;
        BLKPRM prm;
        auto *a = reinterpret_cast<uchar *>(address.data());
        if (!map.GetBlkPrm(0, a, blk, prm) || !blk.ranges)
            return QByteArray();
        const BLKADRINFO &r = blk.ranges[prm.rangeIndex];
        const int repeat = CEditorBlk::GetRepeatCount(a, short(address.size()), r);
        const int offset = repeat * r.stride + prm.dataOffset;
        return QByteArray(reinterpret_cast<const char *>(blk.curData) + offset, blk.rowCount);
    }

    // The dump addresses of a bulk-out item.
    static QList<QByteArray> itemAddresses(CPrmCtrl &map, short category, short item)
    {
        QList<QByteArray> out;
        for (const BULKADRSINFO &r : map.GetBulk()->GetBulkOutItemInfo(category, item).ranges)
            out.append(r.base);
        return out;
    }

    // Stands in for the service's memory lock; a standard mutex, so that
    // thread checkers see it.
    std::recursive_mutex lock;
    CPrmCtrl multi;
    CPrmCtrl voice;
    VirtualInstrument instrument;
    std::unique_ptr<InstrumentLink> link;
    std::unique_ptr<Receiver> receiver;
    Recorder multiLog;
    Recorder voiceLog;

private:
    QTemporaryDir m_dir;
    bool m_ok = true;
};

} // namespace BulkRig
