// The receive side of the bulk engine: the identity exchange, the request
// sequence and the checking and storing of incoming dumps.
//
// Every incoming message is taken with the length its deliverer gives, and
// nothing beyond that length is read: a dump is recognised only when its F7
// lies inside it, and a data dump is stored only when it carries exactly the
// bytes of the block it names.
#include "model/CBulk.h"

#include "model/ByteValue.h"
#include "model/CEditorBlk.h"
#include "model/CMidiCtrl.h"
#include "model/IBulkMapOwner.h"
#include "model/IMidiCtrlHost.h"
#include "model/CVceMem.h"

#include <QMutexLocker>

#include <algorithm>
#include <cstring>

namespace {

// The interval of a special request; shared by both maps' engines, since the
// instrument paces its answer for whichever request comes.
std::atomic<int> s_specialInterval{-1};

// A system-exclusive message is never longer than this for the engine; a
// message without F7 inside it is refused.
constexpr int kMaxMessage = 32768;

// Identity reply: F0 7E dd 06 02 43 00 41 m1 m2 00 00 00 7F F7.
constexpr int kIdentityReplySize = 15;
const unsigned char kSupportedModels[2][2] = {{0x33, 0x06}, {0x34, 0x06}};

// The edit-buffer dumps in the order the edit-buffer index counts them.
const unsigned char kEditBuffHeaders[3][3] = {{0x0E, 0x0F, 0x00}, {0x0E, 0x2F, 0x00}, {0x0E, 0x1F, 0x00}};
const unsigned char kEditBuffRequests[3][3] = {{0x0E, 0x0F, 0x00}, {0x0E, 0x1F, 0x00}, {0x0E, 0x2F, 0x00}};

constexpr qint64 kProgressPeriodMs = 500;

} // namespace

int CBulk::SpecialRequestInterval()
{
    return s_specialInterval.load();
}

bool CBulk::ConnectReceiver(const char *signal, const QObject *receiver, const char *method)
{
    if (!signal || !receiver || !method)
        return false;
    // Direct: the reports belong to the thread that delivers the MIDI, and a
    // stop must not leave queued reports behind. Unique: a retry connects
    // again and must not double every report.
    return bool(QObject::connect(this, signal, receiver, method,
                                 Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection)));
}

// ---------------------------------------------------------------- requests

void CBulk::resetRxStatus()
{
    m_rcvError = 0;
    m_rcvPhase = RcvPhase::NoSet;
    m_repeatedHeader = 0;
    m_pendingChecksumError = 0;
    m_pendingByteCountError = 0;
    m_pendingDataSetError = 0;
    m_stopRequested = 0;
    m_reqReady = 1;
    m_rollback.clear();
    m_rollbackCategory = m_rollbackVoice = -1;
}

void CBulk::ClearRxStatusAll()
{
    resetRxStatus();
}

void CBulk::IdentityReq(const QObject *party)
{
    // An identity check may come while another party's transfer runs on this
    // map (the check before a send of the voice map, during a receive of a
    // bank): that transfer's receive keeps where it stands.
    bool open = false;
    {
        QMutexLocker lock(&m_sendLock);
        open = transferOpenLocked();
    }
    if (!open)
        resetRxStatus();
    if (!m_map)
        return;
    HeldRequest r;
    r.party = party;
    r.identity = true;
    if (!holdRequest(r))
        sendRequest(r);
}

// ---------------------------------------------------------------- requests held for the port

void CBulkPort::waitForClose(CBulk *engine)
{
    if (std::find(m_waiting.begin(), m_waiting.end(), engine) == m_waiting.end())
        m_waiting.push_back(engine);
}

void CBulkPort::release()
{
    if (frameOpen() || m_waiting.empty())
        return;
    // Taken first: a request sent here may end a transfer, which releases
    // the port again.
    std::vector<CBulk *> waiting;
    waiting.swap(m_waiting);
    for (CBulk *engine : waiting)
        engine->SendHeldRequests();
}

bool CBulk::holdRequest(const HeldRequest &r)
{
    if (!m_port || !m_port->frameOpen())
        return false;
    m_heldRequests.push_back(r);
    m_port->waitForClose(this);
    return true;
}

bool CBulk::sendRequest(HeldRequest r)
{
    // What was held goes first; nothing after one the port refused.
    if (!m_heldRequests.empty() && !SendHeldRequests())
        return false;
    if (!m_map)
        return true;
    CMidiCtrl ctrl(m_map->GetMidiCtrlHost(), 0);
    if (r.identity) {
        ctrl.IdentityRequest(m_map->GetMidiCtrlHost()->GetDeviceNum());
        return true;
    }
    return ctrl.BulkRequest(r.midiType, ByteValue::bytes(r.address),
                            r.data.isEmpty() ? nullptr : ByteValue::bytes(r.data), short(r.data.size()));
}

bool CBulk::SendHeldRequests()
{
    std::vector<HeldRequest> held;
    held.swap(m_heldRequests);
    for (HeldRequest &r : held) {
        if (!sendRequest(r) && !r.identity) {
            // No answer can come to it: the receive ends now.
            portRefused(-1);
            return false;
        }
    }
    return true;
}

void CBulk::dropHeldRequests(bool withIdentity)
{
    m_heldRequests.erase(std::remove_if(m_heldRequests.begin(), m_heldRequests.end(),
                                        [withIdentity](const HeldRequest &r) { return withIdentity || !r.identity; }),
                         m_heldRequests.end());
}

void CBulk::dropHeldRequestsOf(const QObject *party)
{
    m_heldRequests.erase(std::remove_if(m_heldRequests.begin(), m_heldRequests.end(),
                                        [party](const HeldRequest &r) { return !party || r.party == party; }),
                         m_heldRequests.end());
}

void CBulk::DropHeldRequests(const QObject *party)
{
    MapMemoryLock memory(m_map);
    dropHeldRequestsOf(party);
}

// The requests a range makes: one when start and end agree over the whole
// address, else one per value of every byte in which they differ (the bytes
// are swept one after the other, not in combination).
int CBulk::sweepTotal(const BULKREQ &req) const
{
    int total = 0;
    for (const BULKADRSINFO &r : req.ranges) {
        const int n = int(std::min({r.start.size(), r.end.size(), qsizetype(adrLen(r.midiType))}));
        int sum = 0;
        for (int b = 0; b < n; ++b) {
            const int lo = static_cast<unsigned char>(r.start.at(b));
            const int hi = static_cast<unsigned char>(r.end.at(b));
            if (lo != hi)
                sum += hi >= lo ? hi - lo + 1 : 0;
        }
        total += sum == 0 ? 1 : sum;
    }
    return total;
}

void CBulk::startRequest(const BULKREQ &req, int state, int total)
{
    resetRxStatus();
    // A request still held belongs to the one this replaces.
    dropHeldRequests(false);
    m_reqCategoryName = req.name;
    m_rangeNum = static_cast<short>(std::min<int>(req.rangeNum, int(req.ranges.size())));
    m_ranges = req.ranges;
    m_rangeIndex = 0;
    m_bytePos = 0;
    m_curValue = -1;
    m_reqState.store(state);
    m_reqSent = 0;
    m_reqTotal = total;
    m_readyNext = 1;
}

void CBulk::MultiReq(int interval)
{
    startRequest(GetBulkReqInfo(0), StateMultiReq, 0);
    m_rcvCategory = m_rcvVoice = -1;
    m_lastCategory = m_lastVoice = -1;
    ContinueRequest(interval, true);
}

void CBulk::BulkReq(int category, int interval)
{
    const BULKREQ req = GetBulkReqInfo(category);
    startRequest(req, StateBankReq, sweepTotal(req));
    m_rcvCategory = m_rcvVoice = -1;
    m_lastCategory = m_lastVoice = -1;
    ContinueRequest(interval, true);
}

void CBulk::PresetBulkReq(int category, int interval)
{
    const BULKREQ req = GetPresetBulkReqInfo(category);
    startRequest(req, StatePresetReq, sweepTotal(req));
    ContinueRequest(interval, true);
}

void CBulk::ZantorEditBuffBulkReq(int interval)
{
    resetRxStatus();
    dropHeldRequests(false);
    m_ranges.clear();
    m_rangeNum = 0;
    m_rangeIndex = 1;
    m_reqState.store(StateEditBuffReq);
    m_reqSent = 1;
    m_reqTotal = 1;
    m_readyNext = 0;
    m_editBuffIndex = -1;
    m_rangeHeader = 1;
    for (const auto &address : kEditBuffRequests) {
        if (!SetBulkReqMidi(true, 0, address, interval))
            return;
    }
    // Each send above counted itself; the three make one request.
    m_reqSent = 1;
}

bool CBulk::SetBulkReqMidi(bool, short midiType, const unsigned char *address, int interval)
{
    ++m_reqSent;
    const int n = adrLen(midiType);
    m_reqMidiType = midiType;
    m_reqAdrLen = static_cast<short>(n);
    m_reqAdrs = address && n > 0 ? QByteArray(reinterpret_cast<const char *>(address), n) : QByteArray();
    if (!m_map || n <= 0)
        return true;
    QByteArray sent = m_reqAdrs;
    unsigned char data = 0;
    short count = 0;
    const bool allZero = n >= 3 && sent.at(0) == 0 && sent.at(1) == 0 && sent.at(2) == 0;
    if (interval >= 0 && n >= 3 && !allZero) {
        sent[0] = char(kSpecialRequestByte);
        // The interval travels in a data byte: above 127 it would be a
        // status byte inside the message.
        data = static_cast<unsigned char>(std::min(interval, 127));
        count = 1;
    }
    HeldRequest r;
    r.party = m_owner;
    r.midiType = midiType;
    r.address = sent;
    if (count)
        r.data = QByteArray(1, char(data));
    if (holdRequest(r) || sendRequest(r))
        return true;
    // No answer can come to a request that never left: the receive ends now
    // rather than at its silence time-out.
    portRefused(-1);
    return false;
}

void CBulk::ContinueRequest(int interval, bool setInterval)
{
    if (setInterval)
        s_specialInterval.store(interval);
    const int state = m_reqState.load();
    if (state < StateBankReq || state > StateEditBuffReq)
        return;
    if (reportPendingError())
        return;
    // Requests go out one at a time: the receive side hands the turn back
    // (ready for next) when the answer is in. Steps that send nothing go on
    // to the next at once.
    while (m_rangeIndex < m_rangeNum) {
        reportProgress();
        if (!m_readyNext)
            return;
        m_readyNext = 0;
        if (sendNextRequestOfRange())
            return;
    }
    // Every range asked for; a request whose ranges have headers ends with
    // the footer of its last dump.
    if (!m_rangeHeader || m_rcvPhase == RcvPhase::SetComplete)
        finishRequest();
}

bool CBulk::reportPendingError()
{
    // The check that failed is reported once, on the call after the dump,
    // and in this order when several wait.
    const struct
    {
        unsigned char *pending;
        BulkRcvFault fault;
    } checks[] = {
        {&m_pendingChecksumError, BulkRcvFault::Checksum},
        {&m_pendingByteCountError, BulkRcvFault::ByteCount},
        {&m_pendingDataSetError, BulkRcvFault::DataSetCount},
    };
    for (const auto &check : checks) {
        if (*check.pending) {
            *check.pending = 0;
            emit bulkRcvErrorOccurred(int(check.fault));
            return true;
        }
    }
    return false;
}

void CBulk::reportProgress()
{
    if (m_progressClock.elapsed() <= kProgressPeriodMs)
        return;
    if (m_reqTotal > 0)
        emit bulkRcvProgressChanged(std::min(99, int(qint64(m_reqSent) * 100 / m_reqTotal)));
    m_progressClock.restart();
}

// One step through the current range: its single address, or the next value
// of the byte being swept (the bytes are swept one after the other, last
// first, each with the others at their base values). True when a request
// went out; otherwise the turn stays here for the next step.
bool CBulk::sendNextRequestOfRange()
{
    const BULKADRSINFO &range = m_ranges.at(m_rangeIndex);
    const int n = adrLen(range.midiType);
    QByteArray address = range.base.left(n);
    if (address.size() < n)
        address.append(QByteArray(n - address.size(), '\0'));
    const QByteArray start = range.start.leftJustified(n, '\0', true);
    const QByteArray end = range.end.leftJustified(n, '\0', true);
    m_rangeHeader = range.header ? 1 : 0;
    const auto request = [&] {
        SetBulkReqMidi(true, range.midiType, reinterpret_cast<const unsigned char *>(address.constData()),
                       s_specialInterval.load());
    };
    const auto nextRange = [&] {
        ++m_rangeIndex;
        m_bytePos = 0;
        m_curValue = -1;
    };
    if (start == end) {
        for (int b = 0; b < n; ++b)
            address[b] = char(address.at(b) | start.at(b));
        request();
        nextRange();
        return true;
    }
    bool sent = false;
    const int k = n - m_bytePos - 1;
    if (n < 1 || k < 0) {
        ++m_bytePos;
        m_curValue = -1;
    } else {
        const int lo = static_cast<unsigned char>(start.at(k));
        const int hi = static_cast<unsigned char>(end.at(k));
        if (m_curValue == -1)
            m_curValue = lo;
        if (lo != hi) {
            address[k] = char(m_curValue);
            request();
            sent = true;
        }
        if (++m_curValue > hi) {
            ++m_bytePos;
            m_curValue = -1;
        }
    }
    if (m_bytePos > n)
        nextRange();
    // After a request the turn passes to the receive side.
    if (!sent)
        m_readyNext = 1;
    return sent;
}

void CBulk::finishRequest()
{
    const int state = m_reqState.load();
    if (m_map && state == StateMultiReq) {
        m_map->MultiReceived();
    } else if (m_map && state == StatePresetReq) {
        m_map->StorePresetVoice();
    }
    m_rangeIndex = 0;
    m_reqState.store(StateIdle);
    m_reqReady = 0;
    m_rcvError = 0;
    m_rcvPhase = RcvPhase::NoSet;
    m_repeatedHeader = 0;
    m_pendingChecksumError = 0;
    m_lastCategory = m_lastVoice = -1;
    // Before the report of 100 %: its receivers may stop the engine, which
    // lets every receiver go.
    tellEnd(BulkTransferEnd::Completed);
    emit bulkRcvProgressChanged(100);
}

bool CBulk::transferOpenLocked() const
{
    return m_reqState.load() != StateIdle || m_multipleBulk;
}

void CBulk::closeTransferLocked()
{
    m_reqState.store(StateIdle);
    flushLocked();
    m_multipleBulk = 0;
    dropHeldRequests(false);
}

void CBulk::tellEnd(BulkTransferEnd how)
{
    m_owner = nullptr;
    emit bulkTransferEnded(int(how));
    // Once: a receiver of this transfer hears of the next one's end only
    // when it starts that one too.
    disconnect(this, &CBulk::bulkTransferEnded, nullptr, nullptr);
}

bool CBulk::closeOpenTransfer(qint64 sendRun)
{
    QMutexLocker lock(&m_sendLock);
    if (sendRun >= 0 && sendRun != qint64(m_sendRun))
        return false;
    const bool open = transferOpenLocked();
    closeTransferLocked();
    return open;
}

void CBulk::StopRequests(BulkTransferEnd how)
{
    // A stop may come from any thread, while a dump is being taken in on the
    // MIDI thread under the memory lock: the state changes under that lock
    // too, so a running receive step never finds the request half stopped
    // (and sends no request after it). Lock order: memory, then send list.
    MapMemoryLock memory(m_map);
    if (closeOpenTransfer(-1))
        tellEnd(how);
    dropHeldRequests(true);
    m_owner = nullptr;
    m_lastParty = nullptr;
    // Every receiver is let go: a stopped transfer reports nothing more.
    disconnect(this, nullptr, nullptr, nullptr);
    if (m_port)
        m_port->release();
}

void CBulk::StopTransferOf(const QObject *party)
{
    if (!party)
        return;
    // Under the memory lock, as StopRequests: the owner and the state change
    // together with a receive step.
    MapMemoryLock memory(m_map);
    // What party asked for and the port still holds goes first, its
    // identity check too: nothing of a stopped party goes out once another
    // party's frame closes.
    dropHeldRequestsOf(party);
    if (m_owner == party) {
        if (closeOpenTransfer(-1))
            tellEnd(BulkTransferEnd::Stopped);
        m_owner = nullptr;
    }
    if (m_lastParty == party)
        m_lastParty = nullptr;
    // Only party's receivers go: another party's transfer runs on and goes
    // on reporting to its own.
    disconnect(this, nullptr, party, nullptr);
    if (m_port)
        m_port->release();
}

void CBulk::portRefused(qint64 sendRun)
{
    MapMemoryLock memory(m_map);
    // A send stopped or replaced while its message went out was told its
    // end by what ended it; what runs now is not this one.
    if (!closeOpenTransfer(sendRun))
        return;
    tellEnd(BulkTransferEnd::PortLost);
    disconnect(this, nullptr, nullptr, nullptr);
    if (m_port)
        m_port->release();
}

void CBulk::BeginTransfer(const QObject *receiver)
{
    bool superseded = false;
    const QObject *previous = m_lastParty;
    {
        QMutexLocker lock(&m_sendLock);
        if (receiver != m_owner && transferOpenLocked()) {
            closeTransferLocked();
            superseded = true;
        }
    }
    if (superseded)
        tellEnd(BulkTransferEnd::Superseded);
    // The party that began the transfer before hears nothing of this one:
    // no progress of another's transfer counts as its own, also when its
    // own has ended and its clean-up is still on its way.
    if (previous && previous != receiver)
        disconnect(this, nullptr, previous, nullptr);
    m_owner = receiver;
    m_lastParty = receiver;
    if (superseded && m_port)
        m_port->release();
}

// ---------------------------------------------------------------- receiving

int CBulk::findEnd(const unsigned char *message, int length) const
{
    const int n = std::min(length, kMaxMessage);
    for (int i = 0; i < n; ++i) {
        if (message[i] == 0xF7)
            return i;
    }
    return -1;
}

bool CBulk::IsIdentityReply(const unsigned char *message, int length) const
{
    if (!message || length < kIdentityReplySize)
        return false;
    const unsigned char device = message[2];
    const unsigned char expected[kIdentityReplySize] = {0xF0, 0x7E, device, 0x06, 0x02, 0x43, 0x00, 0x41,
                                                        message[8], message[9], 0x00, 0x00, 0x00, 0x7F, 0xF7};
    if (std::memcmp(message, expected, kIdentityReplySize) != 0)
        return false;
    if (device != 0x7F && (!m_map || device != m_map->GetMidiCtrlHost()->GetDeviceNum()))
        return false;
    for (const auto &model : kSupportedModels) {
        if (message[8] == model[0] && message[9] == model[1])
            return true;
    }
    return false;
}

MIDI_FRMT CBulk::dumpFormat(short midiType) const
{
    if (!m_format)
        return MIDI_FRMT();
    const int index = m_format->GetMidiFrmtIndex(midiType, MIDI_TYPE::BulkOut);
    return index >= 0 ? m_format->GetMidiFrmtInfo(index) : MIDI_FRMT();
}

bool CBulk::TestBasicFormat(const unsigned char *message, int length) const
{
    if (!message || !m_map)
        return false;
    const MIDI_FRMT f = dumpFormat(m_reqMidiType);
    if (!f.midi_format || f.midi_format_size <= 0 || length < f.midi_format_size)
        return false;
    const unsigned char device = m_map->GetMidiCtrlHost()->GetDeviceNum();
    for (int i = 0; i < f.midi_format_size; ++i) {
        if (i == f.device_num_pos) {
            if (message[i] != device && message[i] != 0x7F)
                return false;
            if ((message[i] & 0xF0) != f.midi_format[i])
                return false;
            continue;
        }
        if (message[i] != f.midi_format[i])
            return false;
    }
    return true;
}

bool CBulk::TestCheckSum(const unsigned char *message, int length, const MIDI_FRMT &format) const
{
    if (!message)
        return true;
    if (format.checksum == 0xFFFF)
        return true;
    const int n = findEnd(message, length);
    if (n < 0)
        return false;
    const int c = n - 1;
    const int s = format.checksum;
    if (c - s < 1)
        return false;
    return message[c] == CMidiCtrl::GetCheckSum(message + s, short(c - s));
}

bool CBulk::TestByteCount(const unsigned char *message, int length, const MIDI_FRMT &format) const
{
    if (!message)
        return false;
    if (format.byte_count_pos == 0xFFFF)
        return true;
    const int n = findEnd(message, length);
    const int p = format.byte_count_pos;
    const int dataStart = format.adrs_pos + format.adrsLen;
    if (n < 0 || p + 1 >= n || dataStart > n)
        return false;
    const int declared = message[p] * 256 + message[p + 1];
    return declared == n - dataStart - 1;
}

bool CBulk::TestDataSetNum(short category) const
{
    if (m_reqState.load() == StateMultiReq)
        return m_dataSetCount == kMultiDataDumps;
    if (!m_vceMem || !m_map)
        return false;
    if (category < 0 || category >= m_vceMem->GetVoiceMemCategorySize())
        return false;
    const int tpl = m_vceMem->GetVoiceMemCategoryAll(category).templateNo;
    return m_dataSetCount == m_map->GetBlkAdrsCount(tpl);
}

bool CBulk::addressInRow(const QByteArray &adrs, const QByteArray &low, const QByteArray &high,
                         const unsigned char *address, short length)
{
    if (!address || length <= 0 || adrs.size() < length || low.size() < length || high.size() < length)
        return false;
    for (int i = 0; i < length; ++i) {
        const unsigned char lo = static_cast<unsigned char>(low.at(i));
        const unsigned char hi = static_cast<unsigned char>(high.at(i));
        if (lo == hi ? address[i] != static_cast<unsigned char>(adrs.at(i)) : (address[i] < lo || address[i] > hi))
            return false;
    }
    return true;
}

bool CBulk::matchHeaderRow(const QList<HEADERCTR> &rows, const unsigned char *address, short length,
                           unsigned char &category, unsigned char &number) const
{
    for (const HEADERCTR &row : rows) {
        if (!addressInRow(row.adrs, row.low, row.high, address, length))
            continue;
        category = row.value;
        const int pos = row.numPos < length ? row.numPos : length - 1;
        number = static_cast<unsigned char>(address[pos] - static_cast<unsigned char>(row.low.at(pos)));
        return true;
    }
    return false;
}

bool CBulk::HeaderCtrl(const unsigned char *address, short length, unsigned char &category,
                       unsigned char &number) const
{
    return matchHeaderRow(m_headers, address, length, category, number);
}

bool CBulk::FooterCtrl(const unsigned char *address, short length, unsigned char &category,
                       unsigned char &number) const
{
    return matchHeaderRow(m_hooters, address, length, category, number);
}

void CBulk::MidiRecieve(const unsigned char *message, int length)
{
    if (!message || length <= 0)
        return;
    if (IsIdentityReply(message, length)) {
        emit identityReplyRecieved();
        return;
    }
    if (m_rcvError || !TestBasicFormat(message, length))
        return;
    emit bulkRecieved();
    bool changed = false;
    RxBulk(message, length, changed);
    ContinueRequest(0, false);
}

// A data dump for the edit buffer: the block repeat its address names, when
// the dump carries exactly that repeat's bytes. The address has the dump
// format's length; one that is not the length of the type's addresses names
// no parameter of it.
bool CBulk::storeEditBuffer(short midiType, const DumpParts &dump, bool &refused)
{
    refused = false;
    if (!m_map)
        return false;
    const int n = adrLen(midiType);
    if (n <= 0 || dump.adrsLen != n)
        return false;
    QByteArray adrs(reinterpret_cast<const char *>(dump.address), n);
    BLK blk;
    BLKPRM prm;
    if (!m_map->GetBlkPrm(midiType, ByteValue::bytes(adrs), blk, prm) || !blk.curData || !blk.ranges
        || prm.rangeIndex >= blk.rangeCount)
        return false;
    const BLKADRINFO &range = blk.ranges[prm.rangeIndex];
    const int repeat = CEditorBlk::GetRepeatCount(ByteValue::bytes(adrs), short(n), range);
    const int stride = range.stride > 0 ? range.stride : blk.rowCount;
    const qint64 offset = qint64(repeat) * stride + prm.dataOffset;
    if (repeat < 0 || offset < 0 || offset + blk.rowCount > blk.memSize)
        return false;
    if (dump.dataLen != blk.rowCount) {
        refused = true;
        return false;
    }
    std::memcpy(blk.curData + offset, dump.data, size_t(dump.dataLen));
    return true;
}

// The same into a stored voice; the address is looked up with the length the
// dump gives it, so it is never read past its own bytes.
bool CBulk::storeVoice(short category, short voice, const DumpParts &dump, bool &changed, bool &refused)
{
    refused = false;
    if (!m_vceMem || dump.adrsLen <= 0)
        return false;
    QByteArray adrs(reinterpret_cast<const char *>(dump.address), dump.adrsLen);
    uchar *position = nullptr;
    uchar byteSize = 0;
    short blockSize = 0;
    if (!m_vceMem->GetData(category, voice, ByteValue::bytes(adrs), position, byteSize, blockSize, false, dump.adrsLen))
        return false;
    if (dump.dataLen != blockSize) {
        refused = true;
        return false;
    }
    QByteArray copy(reinterpret_cast<const char *>(dump.data), dump.dataLen);
    return m_vceMem->SetBulk(category, voice, ByteValue::bytes(adrs), ByteValue::bytes(copy), changed);
}

void CBulk::keepRollback(short category, short voice)
{
    m_rollback.clear();
    m_rollbackCategory = m_rollbackVoice = -1;
    int size = 0;
    const uchar *image = m_vceMem ? m_vceMem->GetVoiceMem(category, voice, &size) : nullptr;
    if (!image || size <= 0)
        return;
    m_rollback = QByteArray(reinterpret_cast<const char *>(image), size);
    m_rollbackCategory = category;
    m_rollbackVoice = voice;
}

void CBulk::rollBack()
{
    int size = 0;
    uchar *image = m_vceMem && m_rollbackCategory >= 0
        ? m_vceMem->GetVoiceMem(m_rollbackCategory, m_rollbackVoice, &size)
        : nullptr;
    if (image && size == m_rollback.size())
        std::memcpy(image, m_rollback.constData(), size_t(size));
    m_rollback.clear();
    m_rollbackCategory = m_rollbackVoice = -1;
}

bool CBulk::rejectDump(BulkRcvFault fault)
{
    // The one way out of a failed check: the error waits for the next
    // ContinueRequest, later dumps are ignored until the next request, and a
    // voice being filled goes back to what it was.
    (fault == BulkRcvFault::Checksum    ? m_pendingChecksumError
     : fault == BulkRcvFault::ByteCount ? m_pendingByteCountError
                                        : m_pendingDataSetError) = 1;
    m_rcvError = 1;
    rollBack();
    return false;
}

BulkRcvFault CBulk::checkDump(const unsigned char *message, int length, DumpParts &dump) const
{
    const MIDI_FRMT f = dumpFormat(m_reqMidiType);
    if (!TestCheckSum(message, length, f))
        return BulkRcvFault::Checksum;
    if (!TestByteCount(message, length, f))
        return BulkRcvFault::ByteCount;
    const int end = findEnd(message, length);
    const int dataStart = f.adrs_pos + f.adrsLen;
    const int dataEnd = f.checksum == 0xFFFF ? end : end - 1;
    // Too short to hold its address: a count that cannot be right, whether
    // or not the format declares one.
    if (end < 0 || f.adrs_pos < 0 || f.adrsLen <= 0 || dataStart > dataEnd)
        return BulkRcvFault::ByteCount;
    dump.address = message + f.adrs_pos;
    dump.adrsLen = f.adrsLen;
    dump.data = message + dataStart;
    dump.dataLen = dataEnd - dataStart;
    return BulkRcvFault::None;
}

bool CBulk::RxBulk(const unsigned char *message, int length, bool &changed)
{
    changed = false;
    if (!message)
        return false;
    const int state = m_reqState.load();
    if (state == StateMultiSend || state == StateSend || state == StateIdle)
        return true; // no request runs: nothing to take in
    DumpParts dump;
    if (const BulkRcvFault fault = checkDump(message, length, dump); fault != BulkRcvFault::None)
        return rejectDump(fault);
    if (!m_rangeHeader)
        return rxHeaderlessData(dump, changed);
    unsigned char c = 0;
    unsigned char v = 0;
    if (HeaderCtrl(dump.address, dump.adrsLen, c, v)) {
        rxHeader(state, dump, c, v);
        return true;
    }
    if (FooterCtrl(dump.address, dump.adrsLen, c, v))
        return rxFooter(c, v);
    return rxData(dump, changed);
}

// A range asked for without header: each dump is the answer itself.
bool CBulk::rxHeaderlessData(const DumpParts &dump, bool &changed)
{
    bool refused = false;
    if (m_rcvCategory == 1 || m_rcvVoice == -1)
        storeEditBuffer(m_reqMidiType, dump, refused);
    else
        storeVoice(m_rcvCategory, m_rcvVoice, dump, changed, refused);
    if (refused)
        return rejectDump(BulkRcvFault::ByteCount);
    m_rcvPhase = RcvPhase::Answered;
    m_readyNext = 1;
    return true;
}

// A header opens a dump set when it answers the running request and does not
// repeat the set completed last; any other header makes the data after it
// count without being stored.
void CBulk::rxHeader(int state, const DumpParts &dump, unsigned char c, unsigned char v)
{
    m_repeatedHeader = (short(c) == m_lastCategory && short(v) == m_lastVoice) ? 1 : 0;
    m_dataSetCount = 0;
    bool opens = false;
    int editBuffer = -1;
    if (state == StateEditBuffReq) {
        m_editBuffIndex = -1;
        for (int i = 0; i < 3 && editBuffer < 0; ++i) {
            if (dump.adrsLen >= 3 && std::memcmp(dump.address, kEditBuffHeaders[i], 3) == 0)
                editBuffer = i;
        }
        opens = editBuffer >= 0;
    } else {
        opens = m_reqAdrs.size() == dump.adrsLen
            && std::memcmp(dump.address, m_reqAdrs.constData(), size_t(dump.adrsLen)) == 0;
    }
    m_readyNext = 0;
    if (!opens || m_repeatedHeader) {
        m_rcvPhase = RcvPhase::NoSet;
        return;
    }
    m_rcvPhase = RcvPhase::SetOpen;
    m_rcvCategory = c;
    m_rcvVoice = v;
    m_repeatedHeader = 0;
    if (state == StateEditBuffReq) {
        m_editBuffIndex = editBuffer;
        m_editBuffWord1 = -1;
        m_editBuffWord2 = -1;
    } else {
        keepRollback(c, v);
    }
}

// A footer completes the set its header opened, when every dump of it came.
bool CBulk::rxFooter(unsigned char c, unsigned char v)
{
    if (!TestDataSetNum(c))
        return rejectDump(BulkRcvFault::DataSetCount);
    if (m_rcvPhase != RcvPhase::SetOpen || short(c) != m_rcvCategory || short(v) != m_rcvVoice
        || m_repeatedHeader) {
        m_readyNext = 0;
        return true;
    }
    m_rcvPhase = RcvPhase::SetComplete;
    m_lastCategory = c;
    m_lastVoice = v;
    m_readyNext = 1;
    m_rollback.clear();
    m_rollbackCategory = m_rollbackVoice = -1;
    if (c > 12 && m_map)
        m_map->CopyToEditBuff(c, v, false);
    return true;
}

// A data dump between a header and its footer: stored while a set is open
// (into the voice, else the edit buffer), counted in every phase.
bool CBulk::rxData(const DumpParts &dump, bool &changed)
{
    if (m_rcvPhase == RcvPhase::SetOpen) {
        bool refused = false;
        if (!storeVoice(m_rcvCategory, m_rcvVoice, dump, changed, refused) && !refused)
            storeEditBuffer(m_reqMidiType, dump, refused);
        if (refused)
            return rejectDump(BulkRcvFault::ByteCount);
    }
    ++m_dataSetCount;
    return true;
}
