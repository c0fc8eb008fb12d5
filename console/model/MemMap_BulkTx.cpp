// The transmit side of the bulk engine: the builders that queue a whole send
// as complete messages, and the paced sending of one message per call.
//
// The send list is used by the builders (the thread that starts a send), by
// ContinueSend (the pacing timer) and by a stop (any thread): every use takes
// the send-list lock. Signals and the part status re-send run after the lock
// is released, because their receivers may stop the send, which flushes the
// list under the same lock.
#include "model/CBulk.h"

#include "model/ByteValue.h"
#include "model/CEditorBlk.h"
#include "model/CMidiCtrl.h"
#include "model/IBulkMapOwner.h"
#include "model/CVceMem.h"

#include <QMutexLocker>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kParts = 16;

// What a dump or a parameter change of one address sends from a stored
// voice: the address's block (send type, row count) and where the voice
// keeps its data.
struct StoredData {
    BLK blk;
    uchar *position = nullptr;
    uchar byteSize = 0;
};

bool findStoredData(IBulkMapOwner &map, CVceMem &vceMem, short category, short voice, short midiType, int n,
                    QByteArray &address, bool twin, StoredData &out)
{
    BLKPRM prm;
    short blockSize = 0;
    return map.GetBlkPrm(midiType, ByteValue::bytes(address), out.blk, prm)
        && vceMem.GetData(category, voice, ByteValue::bytes(address), out.position, out.byteSize, blockSize, twin, n);
}

} // namespace

// ---------------------------------------------------------------- send list

void CBulk::queue(unsigned char *message, int size, signed char frame)
{
    if (!message)
        return;
    if (size > 0)
        m_sendList.push_back({size, QByteArray(reinterpret_cast<const char *>(message), size), frame});
    delete[] message;
}

void CBulk::queueEmpty(const QByteArray &address, signed char frame)
{
    if (!m_map || address.isEmpty())
        return;
    QByteArray a = address;
    CMidiCtrl ctrl(m_map->GetMidiCtrlHost(), 0);
    int size = 0;
    unsigned char *message = ctrl.PreProcessBulkOut(0, ByteValue::bytes(a), nullptr, 0, size);
    queue(message, size, frame);
}

signed char CBulk::sendFrameOf(const QByteArray &address) const
{
    const auto *a = reinterpret_cast<const unsigned char *>(address.constData());
    const auto length = short(address.size());
    for (const QList<BULKOUTITEM> *items : {&m_outItems, &m_currentVoiceItems}) {
        for (const BULKOUTITEM &item : *items) {
            if (!item.hasHeader())
                continue;
            if (addressInRow(item.headerAdrs, item.headerLow, item.headerHigh, a, length))
                return 1;
            if (addressInRow(item.hooterAdrs, item.hooterLow, item.hooterHigh, a, length))
                return -1;
        }
    }
    return 0;
}

void CBulk::SetBulkOutMidiHeaderFooter(const unsigned char *address)
{
    if (!address)
        return;
    QMutexLocker lock(&m_sendLock);
    const QByteArray a(reinterpret_cast<const char *>(address), std::max(1, adrLen(0)));
    queueEmpty(a, sendFrameOf(a));
}

void CBulk::flushLocked()
{
    m_sendList.clear();
    m_sendCursor = 0;
    ++m_sendRun;
    // A send that ends inside a frame (stopped, replaced, refused) lets the
    // other engines' sends go on.
    if (m_port)
        m_port->close(this);
}

bool CBulk::replaceRestOfSendLocked()
{
    m_multipleBulk = 0;
    if (m_sendList.empty())
        return false;
    // Whether the part already sent left a frame open on the wire.
    const size_t sent = std::min(size_t(std::max(m_sendCursor, 0)), m_sendList.size());
    bool open = false;
    for (size_t i = 0; i < sent; ++i)
        if (m_sendList[i].frame != 0)
            open = m_sendList[i].frame > 0;
    std::vector<MidiMessage> rest;
    if (open) {
        const auto footer = std::find_if(m_sendList.begin() + qsizetype(sent), m_sendList.end(),
                                         [](const MidiMessage &m) { return m.frame < 0; });
        if (footer != m_sendList.end())
            rest.push_back(*footer);
    }
    m_sendList.swap(rest);
    m_sendCursor = 0;
    ++m_sendRun;
    // The port stays this engine's while its footer waits to go.
    if (!m_sendList.empty() || !m_port)
        return false;
    m_port->close(this);
    return open;
}

void CBulk::FlushSendRequestList()
{
    {
        QMutexLocker lock(&m_sendLock);
        flushLocked();
    }
    if (m_port)
        m_port->release();
}

int CBulk::GetSendListSize() const
{
    QMutexLocker lock(&m_sendLock);
    return int(m_sendList.size());
}

void CBulk::queueSelection(int row, short part)
{
    if (!m_map || row < 0 || row >= m_editBuffSel.size())
        return;
    for (const EDITBUFFSEL_DATA &entry : m_editBuffSel.at(row).entries) {
        QByteArray address = entry.adrs;
        QByteArray data = entry.data;
        short count = entry.dataNum;
        if (m_format && part != -1) {
            const int index = m_format->GetMidiFrmtIndex(entry.midiType, MIDI_TYPE::PrmChng);
            if (index >= 0 && m_format->GetMidiFrmtInfo(index).midi_type == 3) {
                data = QByteArray(1, char(part));
                count = 1;
            }
        }
        if (data.size() < count)
            data.append(QByteArray(count - data.size(), '\0'));
        CMidiCtrl ctrl(m_map->GetMidiCtrlHost(), 0);
        ctrl.PreProcessNextMessage();
        ctrl.ParamChange(entry.midiType, ByteValue::bytes(address), ByteValue::bytes(data), count, entry.number);
        int size = 0;
        unsigned char *message = ctrl.GetPreProcessedMessage(size);
        queue(message, size);
    }
}

void CBulk::SendEditBuffSelPrmChng(short row, int, short part)
{
    QMutexLocker lock(&m_sendLock);
    queueSelection(row, part);
}

// Every address of a range: the base alone when start and end agree, else
// one address per value of each differing byte, last byte first; a swept byte
// keeps its end value while the bytes before it are swept.
QList<QByteArray> CBulk::rangeAddresses(const BULKADRSINFO &range) const
{
    QList<QByteArray> out;
    const int n = adrLen(range.midiType);
    if (n <= 0)
        return out;
    QByteArray address = range.base.leftJustified(n, '\0', true);
    const QByteArray start = range.start.leftJustified(n, '\0', true);
    const QByteArray end = range.end.leftJustified(n, '\0', true);
    if (start == end) {
        out.append(address);
        return out;
    }
    for (int k = n - 1; k >= 0; --k) {
        const int lo = static_cast<unsigned char>(start.at(k));
        const int hi = static_cast<unsigned char>(end.at(k));
        if (lo == hi)
            continue;
        for (int v = lo; v <= hi; ++v) {
            address[k] = char(v);
            out.append(address);
        }
    }
    return out;
}

// Queues a dump of every address of the ranges with its data from a stored
// voice. skip: an address without block or data is passed over; otherwise
// the first such address ends the queueing (false).
bool CBulk::queueVoiceRanges(const QList<BULKADRSINFO> &ranges, short category, short voice, bool twin, bool skip)
{
    if (!m_map || !m_vceMem)
        return false;
    int imageSize = 0;
    const uchar *image = m_vceMem->GetVoiceMem(category, voice, &imageSize);
    for (const BULKADRSINFO &range : ranges) {
        const int n = adrLen(range.midiType);
        for (QByteArray address : rangeAddresses(range)) {
            StoredData d;
            const bool found =
                findStoredData(*m_map, *m_vceMem, category, voice, range.midiType, n, address, twin, d) && image
                && d.position >= image && d.position + d.blk.rowCount <= image + imageSize;
            if (!found) {
                if (skip)
                    continue;
                return false;
            }
            CMidiCtrl ctrl(m_map->GetMidiCtrlHost(), 0);
            int size = 0;
            unsigned char *message =
                ctrl.PreProcessBulkOut(d.blk.sendType, ByteValue::bytes(address), d.position, d.blk.rowCount, size);
            queue(message, size);
        }
    }
    return true;
}

// ---------------------------------------------------------------- builders

bool CBulk::BulkOutLibVce(short category, short voice)
{
    if (!m_map || !m_vceMem)
        return false;
    bool release = false;
    {
        QMutexLocker lock(&m_sendLock);
        release = replaceRestOfSendLocked();
        m_segmentEnds.clear();
        const int tpl = m_vceMem->GetVoiceMemCategoryAll(category).templateNo;
        queueSelection(m_editBuffSelMode == 0 ? tpl : (m_editBuffSelMode == 1 ? category : -1), voice);
        BULKOUTITEM item;
        if (GetBulkOutItemInfo(-1, short(tpl), item)) {
            const QByteArray header = item.headerAdrs.left(adrLen(item.headerMidiType));
            const QByteArray hooter = item.hooterAdrs.left(adrLen(item.hooterMidiType));
            if (item.BulkControlSend)
                queueEmpty(header, 1);
            // A voice without one of its blocks ends the queueing there: no
            // footer and no parameter changes follow what was queued.
            const bool whole = queueVoiceRanges(item.ranges, category, voice, true, false);
            if (whole && item.BulkControlSend)
                queueEmpty(hooter, -1);
            // The parameter changes that follow the dumps.
            for (const BULKADRSINFO &range : std::as_const(item.prmChngRanges)) {
                if (!whole)
                    break;
                bool stop = false;
                for (QByteArray address : rangeAddresses(range)) {
                    StoredData d;
                    if (!findStoredData(*m_map, *m_vceMem, category, voice, range.midiType, adrLen(range.midiType),
                                        address, true, d)) {
                        stop = true;
                        break;
                    }
                    CMidiCtrl ctrl(m_map->GetMidiCtrlHost(), 0);
                    ctrl.PreProcessNextMessage();
                    ctrl.ParamChange(d.blk.sendType, ByteValue::bytes(address), d.position, d.byteSize, -1);
                    int size = 0;
                    unsigned char *message = ctrl.GetPreProcessedMessage(size);
                    queue(message, size);
                }
                if (stop)
                    break;
            }
        }
        m_reqState.store(StateSend);
        m_sendCursor = 0;
    }
    if (release)
        m_port->release();
    ContinueSend();
    return true;
}

bool CBulk::BulkOutMulti()
{
    const bool ok = BulkOutLibVce(0, 0);
    int expected = StateSend;
    m_reqState.compare_exchange_strong(expected, StateMultiSend);
    return ok;
}

void CBulk::BulkOutEditBufVce(short itemNo, int, int reference, int category)
{
    if (!m_map)
        return;
    bool release = false;
    {
        QMutexLocker lock(&m_sendLock);
        release = replaceRestOfSendLocked();
        const BULKOUTITEM item = GetBulkOutEditBuffItemInfo(itemNo);
        m_segmentEnds.clear();
        m_editBuffIndex = itemNo;
        queueSelection(m_editBuffSelMode == 0 ? itemNo : (m_editBuffSelMode == 1 ? category : -1), -1);
        const QByteArray header = item.headerAdrs.left(adrLen(item.headerMidiType));
        const QByteArray hooter = item.hooterAdrs.left(adrLen(item.hooterMidiType));
        if (item.BulkControlSend)
            queueEmpty(header, 1);
        bool stop = false;
        for (const BULKADRSINFO &range : item.ranges) {
            const int n = adrLen(range.midiType);
            for (QByteArray address : rangeAddresses(range)) {
                BLK blk;
                BLKPRM prm;
                if (!m_map->GetBlkPrm(range.midiType, ByteValue::bytes(address), blk, prm) || !blk.ranges
                    || prm.rangeIndex >= blk.rangeCount) {
                    stop = true;
                    break;
                }
                const uchar *source = reference == 0 ? blk.curData : blk.refData;
                const BLKADRINFO &r = blk.ranges[prm.rangeIndex];
                const int repeat = CEditorBlk::GetRepeatCount(ByteValue::bytes(address), short(n), r);
                const qint64 offset = qint64(prm.dataOffset) + qint64(repeat) * r.stride;
                if (!source || repeat < 0 || offset < 0 || offset + blk.rowCount > blk.memSize) {
                    stop = true;
                    break;
                }
                CMidiCtrl ctrl(m_map->GetMidiCtrlHost(), 0);
                int size = 0;
                unsigned char *message = ctrl.PreProcessBulkOut(
                    blk.sendType, ByteValue::bytes(address), const_cast<uchar *>(source) + offset, blk.rowCount, size);
                queue(message, size);
            }
            if (stop)
                break;
        }
        // A failed lookup ended the queueing: no footer after it.
        if (!stop && item.BulkControlSend)
            queueEmpty(hooter, -1);
        m_reqState.store(StateSend);
        m_sendCursor = 0;
    }
    if (release)
        m_port->release();
    ContinueSend();
}

void CBulk::queueStrageRow(const HEADERCTR &row)
{
    if (row.adrs.isEmpty())
        return;
    // The frame of a whole transmission holds the item frames that follow;
    // other engines' frames may come between those.
    queueEmpty(row.adrs.left(adrLen(row.midiType)), 0);
}

void CBulk::BulkOutMultipleBulkHeaderCore(int n)
{
    QMutexLocker lock(&m_sendLock);
    queueStrageRow(GetBulkStrageHeaderInfo(n));
}

void CBulk::BulkOutMultipleBulkFooterCore(int n)
{
    QMutexLocker lock(&m_sendLock);
    queueStrageRow(GetBulkStrageFooterInfo(n));
}

void CBulk::BulkOutCategory(int category, int)
{
    bool start = false;
    bool release = false;
    {
        QMutexLocker lock(&m_sendLock);
        // Inside a grouped transmission the category joins the send the
        // group's header began.
        if (!m_multipleBulk)
            release = replaceRestOfSendLocked();
        if (!m_multipleBulk && IsBulkStrageHeader(category))
            queueStrageRow(GetBulkStrageHeaderInfo(category));
        const int items = GetBulkOutItemNum(short(category));
        for (int i = 0; i < items; ++i) {
            BULKOUTITEM item;
            if (!GetBulkOutItemInfo(short(category), short(i), item))
                break;
            const int n = adrLen(item.headerMidiType);
            if (n <= 0 || item.headerAdrs.size() < n || item.hooterAdrs.size() < n || item.headerLow.size() < n
                || item.headerHigh.size() < n)
                break;
            QByteArray header = item.headerAdrs.left(n);
            QByteArray hooter = item.hooterAdrs.left(n);
            const QByteArray low = item.headerLow.left(n);
            const QByteArray high = item.headerHigh.left(n);
            const bool varies = low != high;
            short voice = 0;
            for (int k = n - 1; k >= 0; --k) {
                const int lo = static_cast<unsigned char>(low.at(k));
                const int hi = static_cast<unsigned char>(high.at(k));
                if (varies && lo == hi)
                    continue;
                for (int v = lo; v <= hi; ++v) {
                    header[k] = char(v);
                    hooter[k] = char(v);
                    if (item.BulkControlSend)
                        queueEmpty(header, 1);
                    queueVoiceRanges(item.ranges, item.LibCateNo, voice, false, true);
                    if (item.BulkControlSend)
                        queueEmpty(hooter, -1);
                    ++voice;
                }
                if (!varies)
                    break;
            }
        }
        if (!m_multipleBulk) {
            if (IsBulkStrageFooter(category))
                queueStrageRow(GetBulkStrageFooterInfo(category));
            m_reqState.store(StateSend);
            m_sendCursor = 0;
            m_segmentEnds.clear();
            start = true;
        } else {
            m_segmentEnds.append(int(m_sendList.size()));
        }
    }
    if (release)
        m_port->release();
    if (start)
        ContinueSend();
}

void CBulk::BulkOutMultipleBulkHeader()
{
    bool release = false;
    {
        QMutexLocker lock(&m_sendLock);
        release = replaceRestOfSendLocked();
        m_segmentEnds.clear();
        m_multipleBulk = 1;
        queueStrageRow(GetBulkStrageHeaderInfo(0));
    }
    if (release)
        m_port->release();
}

void CBulk::BulkOutMultipleBulkFooter()
{
    {
        QMutexLocker lock(&m_sendLock);
        queueStrageRow(GetBulkStrageFooterInfo(0));
        m_multipleBulk = 0;
        m_reqState.store(StateSend);
        m_sendCursor = 0;
    }
    ContinueSend();
}

// ---------------------------------------------------------------- sending

int CBulk::ContinueSendOf(const QObject *party)
{
    // m_owner is cleared when the send ends; until then only its owner's
    // pacing moves it, so a send keeps its own pace beside another party's.
    if (!party || m_owner != party)
        return 0;
    return ContinueSend();
}

int CBulk::ContinueSend()
{
    int percent = -1;
    int segment = 0;
    bool ended = false;
    bool resendParts = false;
    bool closesFrame = false;
    QByteArray outgoing;
    quint32 run = 0;
    {
        QMutexLocker lock(&m_sendLock);
        run = m_sendRun;
        const int state = m_reqState.load();
        const int total = int(m_sendList.size());
        if (state > StateSend || m_sendCursor >= total) {
            // The multi's closing re-send goes straight to the port: it waits
            // for another engine's frame to close, as a message would.
            if (state == StateMultiSend && m_sendCursor >= total && m_port && !m_port->mayCarry(this))
                return 1;
            flushLocked();
            ended = true;
            resendParts = state == StateMultiSend;
            if (state == StateMultiSend || state == StateSend) {
                m_reqState.store(StateIdle);
                percent = 100;
                segment = int(m_segmentEnds.size());
            } else {
                percent = 0;
                segment = 0;
            }
        } else if (m_port && !m_port->mayCarry(this)) {
            // Another engine's frame is on the port: this send waits for it
            // to close, and its next step tries again.
            return 1;
        } else {
            // The message goes out after the lock is released: a port may
            // call back at once (an answer, a stop), and a stop takes the
            // memory lock before this one.
            // A deep copy: the list's buffer may be freed by a stop while
            // the copy goes out, and shared data would tie the two threads.
            const MidiMessage &m = m_sendList[size_t(m_sendCursor)];
            if (m_port && m.frame > 0)
                m_port->open(this);
            else if (m_port && m.frame < 0)
                m_port->close(this);
            closesFrame = m.frame < 0;
            outgoing = QByteArray(m.buffer.constData(), qMin(qsizetype(m.length), m.buffer.size()));
            const int s = ++m_sendCursor;
            // The segment ends are kept only by a multiple bulk (every other
            // builder clears them); its flag is already cleared when the
            // closing footer starts the send, so it cannot be the test here.
            if (!m_segmentEnds.isEmpty()) {
                // The closing footer lies beyond the last segment: no report.
                int j = 0;
                while (j < m_segmentEnds.size() && m_segmentEnds.at(j) <= s)
                    ++j;
                if (s < total && j < m_segmentEnds.size()) {
                    const int begin = j == 0 ? 0 : m_segmentEnds.at(j - 1);
                    const int endOfSeg = m_segmentEnds.at(j);
                    percent = int(double(s - begin) / double(endOfSeg - begin) * 100.0);
                    segment = j;
                }
            } else {
                percent = int(double(s) / double(total) * 100.0);
                segment = 0;
            }
            if (percent > 99)
                percent = -1;
        }
    }
    if (ended) {
        if (resendParts && m_map) {
            for (int part = 0; part < kParts; ++part) {
                m_map->SetMuteStatus(part, m_map->IsMuteStatus(part), true);
                m_map->SetSoloStatus(part, m_map->IsSoloStatus(part), true);
            }
        }
        // A send is told ended here only when it is complete: one that was
        // stopped, superseded or refused by its port was told so by what
        // ended it.
        if (percent == 100)
            tellEnd(BulkTransferEnd::Completed);
        emit bulkSendProgressChanged(percent, segment);
        // A send that ended inside its frame (a voice short of a block) let
        // the port go.
        if (m_port)
            m_port->release();
        return 0;
    }
    if (m_map && !outgoing.isEmpty()) {
        CMidiCtrl ctrl(m_map->GetMidiCtrlHost(), 0);
        if (!ctrl.SendExclMsg(reinterpret_cast<uchar *>(outgoing.data()), int(outgoing.size()))) {
            // The rest would go the same way, and a send that runs to its
            // 100 % through a refusing port would report success.
            portRefused(run);
            return 0;
        }
    }
    // What waited for this frame goes now, after its footer.
    if (closesFrame && m_port)
        m_port->release();
    if (percent >= 0)
        emit bulkSendProgressChanged(percent, segment);
    return 1;
}
