// The session object driving bulk transfers: requests, receives, transmits
// and the identity check before a transmit.
#include "service/ZantorQObj.h"
#include "service/ZantorQObj_p.h"

#include "model/CPrmCtrl.h"
#include "remote/CRemoteCtrlMng.h"
#include "files/MemMap_LibraryFile.h"
#include "service/CSynthMemory.h"
#include "service/MemoryLock_p.h"
#include "service/NativeParamsHelper.h"
#include "service/VoiceParamGroups.h"
#include "service/ZantorIMemAPI.h"

#include "interfaces/BulkTransferEnd.h"
#include "interfaces/IClientServices.h"
#include "interfaces/IPrefsQuery_KELVA.h"
#include "memapi/CSimpleNotifier_KELVA.h"
#include "utilities/DialogSeam.h"
#include "utilities/Utilities.h"

#include <QApplication>
#include <QClipboard>
#include "interfaces/AddOnIdentifiers.h"

#include <QGuiApplication>
#include <QMimeData>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

using namespace ServiceInternal::Session;

namespace {

// Preferences read here.
constexpr int kPrefPresetVoices = 518;

// The last bank a user voice bank receive asked for, shared by all sessions:
// the repeat after a time-out asks for it again whatever it is called with.
std::atomic<int> s_rememberedBank{0};

} // namespace

// ---------------------------------------------------------------- bulk receive

void ZantorIMemAPIQObject::requestPresetVoiceBulk() { specialRequest(PresetRequest, -1); }
void ZantorIMemAPIQObject::requestMultiBulk() { specialRequest(MultiRequest, -1); }
void ZantorIMemAPIQObject::requestUserVoiceBulk(int bank) { specialRequest(UserBankRequest, bank); }
void ZantorIMemAPIQObject::specialBulkRequestTimeOuted() { requestUserVoiceBulk(-1); }

void ZantorIMemAPIQObject::startRequest(RequestKind kind, int interval)
{
    CSynthMemory *root = memory();
    switch (kind) {
    case PresetRequest:
        root->requestPresetVoiceBulk(this, interval);
        break;
    case MultiRequest:
        root->requestMultiBulk(this, interval);
        break;
    case UserBankRequest:
        root->requestUserVoiceBulk(s_rememberedBank.load(), this, interval);
        break;
    }
}

void ZantorIMemAPIQObject::specialRequest(RequestKind kind, int bank)
{
    ZantorIMemAPI *o = owner();
    if (!o || !memory())
        return;
    // The preference is read before the lock: it is the host's, not the
    // transfer's.
    const int interval = getTransmitInterval();
    // The first dump takes the request back to idle on the MIDI thread under
    // the same lock, so the two never cross.
    MemoryLock lock(o);
    int expected = 0;
    if (m_requestState.compare_exchange_strong(expected, 1)) {
        if (kind == UserBankRequest)
            s_rememberedBank = bank;
        m_specialKind = kind;
        beginOwnTransfer();
        startRequest(kind, interval);
        {
            QMutexLocker guard(&m_mutex);
            if (!m_specialConnection)
                m_specialConnection = connect(m_specialTimer, &QTimer::timeout, this,
                                              &ZantorIMemAPIQObject::onSpecialTimerFired, Qt::UniqueConnection);
        }
        startTimer(m_specialTimer, timing().specialRequestTimeoutMs);
        return;
    }
    fallBackToPlainRequest(kind);
}

void ZantorIMemAPIQObject::fallBackToPlainRequest(RequestKind kind)
{
    int expected = 1;
    if (m_requestState.compare_exchange_strong(expected, 0)) {
        // No dump came: the instrument may not know the special request.
        releaseSpecialTimer();
        startRequest(kind, -1);
    }
}

void ZantorIMemAPIQObject::onSpecialTimerFired()
{
    ZantorIMemAPI *o = owner();
    if (!o || !memory())
        return;
    // Checked and acted on under one lock: a dump that came meanwhile, or a
    // change of the instrument's port that ended the wait, comes either
    // before (nothing is asked again) or after the plain request began (and
    // a change of port ends it).
    MemoryLock lock(o);
    fallBackToPlainRequest(m_specialKind);
}

void ZantorIMemAPIQObject::releaseSpecialTimer()
{
    QMutexLocker guard(&m_mutex);
    disconnect(m_specialConnection);
    m_specialConnection = {};
    stopTimer(m_specialTimer);
}

void ZantorIMemAPIQObject::onRcvBulk()
{
    if (m_requestState.exchange(0) == 1)
        releaseSpecialTimer();
}

void ZantorIMemAPIQObject::onRcvProgressChanged(int percent)
{
    emit bulkProgressChanged(percent);
    if (percent < 100 || !owner())
        return;
    if (QThread::currentThread() == thread())
        endOfReceive();
    else
        QCoreApplication::postEvent(this, plainEvent(ReceiveCompletedEventType));
}

void ZantorIMemAPIQObject::endOfReceive()
{
    ZantorIMemAPI *o = owner();
    if (!o)
        return;
    CSynthMemory *root = memory();
    IPrefsQuery_KELVA *prefs = o->MAPI_prefs();
    if (prefs && root) {
        bool presets = false;
        {
            MemoryLock lock(o);
            CPrmCtrl *voiceMap = root->voiceMap();
            presets = voiceMap && voiceMap->HasPresetVoices();
        }
        prefs->setProperty(kPrefPresetVoices, QVariant(presets ? 1 : 0));
    }
    DSL_setDocumentDirty(true);
    setDocDirty(true);
    stopBulkRequest();
    NotifyAll();
}

void ZantorIMemAPIQObject::OnRcvErrorOccured(int code)
{
    emit bulkRcvErrorOccurred(code);
}

void ZantorIMemAPIQObject::beginOwnTransfer()
{
    m_lastSendPercent = -1;
    ++m_transferSerial;
}

void ZantorIMemAPIQObject::onBulkTransferEnded(int how)
{
    // Ended from elsewhere (another party took the map over, or stopped it
    // without this object): the waits kept for it end too, so that no
    // retry of its request follows.
    if (BulkTransferEnd(how) != BulkTransferEnd::Completed)
        endWaits();
    // Posted also on the GUI thread: the end may come from inside a dialog's
    // own stop, or under the memory lock, where a dialog must not answer it.
    // It carries which transfer it ends.
    QCoreApplication::postEvent(this, new TransferEndedEvent(how, m_transferSerial.load()));
}

void ZantorIMemAPIQObject::tellTransferEnded(int how, unsigned serial)
{
    // A transfer begun since is another window's: the end of an earlier one
    // is not its own.
    if (serial == m_transferSerial.load())
        emit bulkTransferEnded(how);
}

// ---------------------------------------------------------------- bulk transmit

int ZantorIMemAPIQObject::scaledInterval() const
{
    return int(std::lround(m_sendInterval.load() * timing().transmitIntervalScale));
}

void ZantorIMemAPIQObject::startTransmit(int interval)
{
    m_sendInterval = interval;
    startTimer(m_bulkTimer, scaledInterval());
}

void ZantorIMemAPIQObject::sendMultiBulk()
{
    ZantorIMemAPI *o = owner();
    CSynthMemory *root = memory();
    if (!root)
        return;
    {
        MemoryLock lock(o);
        beginOwnTransfer();
        root->sendMultiBulk(this);
    }
    startTransmit(0);
}

void ZantorIMemAPIQObject::sendUserVoiceBulk(int bank)
{
    transmitStep(bank, true);
}

void ZantorIMemAPIQObject::transmitStep(int bank, bool mayBeginCheck)
{
    ZantorIMemAPI *o = owner();
    CSynthMemory *root = memory();
    if (!root)
        return;
    // The preference is read before the lock: it is the host's, not the
    // transfer's.
    int interval = getTransmitInterval();
    // The check's state is read and moved under the memory lock, under
    // which a change of the instrument's port ends the check: the change
    // comes either before this step (which then finds nothing to start) or
    // after it has begun the check or the transmit (which the change ends).
    MemoryLock lock(o);
    int state = m_identityState.load();
    if (state == 0) {
        // The check's own end: a check ended meanwhile (stopped, or by a
        // change of port) begins no new one.
        if (!mayBeginCheck || !m_identityState.compare_exchange_strong(state, 1))
            return;
        m_identityBank = bank;
        // Queued: the transmit starts from the event loop whoever ended the
        // check. Not to sendUserVoiceBulk itself: a start that finds the
        // answer already taken must not begin a new check.
        connect(this, SIGNAL(identityReplyChecked(int)), this, SLOT(onIdentityChecked(int)),
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
        beginOwnTransfer();
        root->sendIdentityReqBulk(this);
        startTimer(m_identityTimer, timing().identityTimeoutMs);
        return;
    }
    // Still waiting, or the answer was already taken by an earlier call.
    if (state == 1 || !m_identityState.compare_exchange_strong(state, 0))
        return;
    if (state == 2 && interval < MinIntervalWithoutReplyMs)
        interval = MinIntervalWithoutReplyMs;
    disconnect(this, SIGNAL(identityReplyChecked(int)), nullptr, nullptr);
    stopTimer(m_identityTimer);
    // The same transfer as its identity check: an end told for that is
    // still its own.
    m_lastSendPercent = -1;
    root->sendUserVoiceBulk(bank, this);
    startTransmit(interval);
}

void ZantorIMemAPIQObject::onIdentityChecked(int bank)
{
    transmitStep(bank, false);
}

void ZantorIMemAPIQObject::onRcvIdentityReply()
{
    // Only the first of reply and time-out is taken.
    int waiting = 1;
    if (!m_identityState.compare_exchange_strong(waiting, 3))
        return;
    stopTimer(m_identityTimer);
    emit identityReplyChecked(m_identityBank.load());
}

void ZantorIMemAPIQObject::identityReplyTimeOut()
{
    int waiting = 1;
    if (!m_identityState.compare_exchange_strong(waiting, 2))
        return;
    emit identityReplyChecked(m_identityBank.load());
}

void ZantorIMemAPIQObject::bulkTimer()
{
    CSynthMemory *root = memory();
    if (!root)
        return;
    bool more = false;
    {
        MemoryLock lock(owner());
        more = root->continueBulkSendOf(this);
    }
    if (more)
        startTimer(m_bulkTimer, scaledInterval());
}

void ZantorIMemAPIQObject::onSendProgressChanged(int percent, int)
{
    if (m_lastSendPercent.exchange(percent) == percent)
        return;
    if (percent == 100)
        stopBulkRequest();
    emit bulkProgressChanged(percent);
}

bool ZantorIMemAPIQObject::endWaits()
{
    QMutexLocker lock(&m_mutex);
    stopTimer(m_identityTimer);
    const bool transmitWaiting = m_identityState.exchange(0) != 0;
    disconnect(this, SIGNAL(identityReplyChecked(int)), nullptr, nullptr);
    stopTimer(m_specialTimer);
    m_requestState = 0;
    disconnect(m_specialConnection);
    m_specialConnection = {};
    return transmitWaiting;
}

void ZantorIMemAPIQObject::stopBulkRequest()
{
    // A transmit still at its identity check has nothing in the engines yet
    // whose stop they would tell.
    if (endWaits())
        onBulkTransferEnded(int(BulkTransferEnd::Stopped));
    // The bulk timer is left running: its next step finds nothing to send.
    // Only what this object began stops: its clean-up after its own end
    // comes here too, and must not end a recall's transfer.
    if (CSynthMemory *root = memory())
        root->stopBulkRequestOf(this);
}

void ZantorIMemAPIQObject::cancelBulkReceive() { stopBulkRequest(); }

void ZantorIMemAPIQObject::instrumentPortChanged()
{
    // A transfer open in an engine was told its end by the engines' stop
    // (which ended its waits too); one still at its identity check has
    // nothing there yet. Nothing else waits: no timer is touched then.
    if (m_identityState.load() != 0 && endWaits())
        onBulkTransferEnded(int(BulkTransferEnd::PortChanged));
}
