// The surface object: start-up, the activity flags and the mode keys that
// switch them, the refresh cycle with its timer, and teardown.
#include "remote/CRemoteCtrlMng.h"
#include "remote/CRemoteCtrlMng_p.h"

#include "memapi/MemoryLock.h"
#include "utilities/DialogSeam.h"

#include <QApplication>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <mutex>

using namespace RemoteCtrlInternal;

namespace {

thread_local RemoteCtrlInternal::WarningLog *t_warningLog = nullptr;

std::atomic<int> &timerInterval()
{
    static std::atomic<int> interval{100};
    return interval;
}

// GUI thread: the box, through the one road every question of the editor
// takes (tests and hosts answer it there).
void showWarning(const QString &caption, const QString &text)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        qWarning("%s: %s", qPrintable(caption), qPrintable(text));
        return;
    }
    NS_Utilities::MessageBoxRequest request;
    request.kind = NS_Utilities::MessageBoxRequest::Warning;
    request.caption = caption;
    request.text = text;
    request.buttons = QMessageBox::Ok;
    NS_Utilities::showMessageBox(request);
}

} // namespace

WarningLog::WarningLog() : m_outer(t_warningLog)
{
    t_warningLog = this;
}

WarningLog::~WarningLog()
{
    t_warningLog = m_outer;
}

void WarningLog::keep(const QString &caption, const QString &text)
{
    if (!t_warningLog)
        return;
    // The readers put the message in the caption and a bare "ERROR" below it.
    t_warningLog->m_lines.append(text == QLatin1String("ERROR") ? caption : caption + QStringLiteral(": ") + text);
}

void RemoteCtrlInternal::warn(const QString &caption, const QString &text)
{
    WarningLog::keep(caption, text);
    // The template is read while the memory map is built, on whatever thread
    // builds it and under the memory lock: the box waits for the GUI
    // thread's event loop instead of opening a loop of its own here.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        qWarning("%s: %s", qPrintable(caption), qPrintable(text));
        return;
    }
    QMetaObject::invokeMethod(
        app, [caption, text] { showWarning(caption, text); }, Qt::QueuedConnection);
}

// What a tick of the timer reaches: the surface while it lives.
class CRemoteCtrlMng::Life
{
public:
    static void tick(const std::shared_ptr<Life> &life);

    std::mutex lock;
    CRemoteCtrlMng *surface = nullptr;
    QTimer *timer = nullptr; // GUI thread only; a child of the application
};

int CRemoteCtrlMng::setTimerInterval(int ms)
{
    return timerInterval().exchange(ms);
}

CRemoteCtrlMng::CRemoteCtrlMng()
    : QObject(nullptr)
{
    m_initialRoute.fill(RemoteCtrl::RouteEnd);
    m_route.fill(RemoteCtrl::RouteEnd);
}

CRemoteCtrlMng::~CRemoteCtrlMng()
{
    Teardown();
}

CRemoteCtrlMng *CRemoteCtrlMng::attach(CPrmCtrl &map)
{
    auto surface = std::make_unique<CRemoteCtrlMng>();
    CRemoteCtrlMng *attached = surface.get();
    map.SetRemoteSurface(std::move(surface));
    return attached;
}

CRemoteCtrlMng *CRemoteCtrlMng::of(CPrmCtrl *map)
{
    return map ? dynamic_cast<CRemoteCtrlMng *>(map->GetRemoteCtrlMng()) : nullptr;
}

void CRemoteCtrlMng::Teardown()
{
    StopTicker();
    // The panel sees that the editor let go.
    if (m_loaded && m_sendEnabled)
        SendLedMsg(RemoteCtrl::EditorModeKey, 0);
    DeleteTables();
    m_loaded = false;
    m_active = 0;
    m_sendEnabled = false;
    m_map = nullptr;
}

// ---------------------------------------------------------------- start-up

void CRemoteCtrlMng::InitSet(CPrmCtrl *map, unsigned long remoteType, QString dataFolder)
{
    SurfaceLock lock(map);
    m_voiceBanks = nullptr;
    m_map = map;
    m_remoteType = remoteType;
    m_dataFolder = dataFolder;
    m_active = 1;
    m_sendEnabled = true;
    m_hostShared = false;
    // A map rebuilt in place sets its surface up again from nothing.
    DeleteTables();
    m_loaded = false;

    if (!MakeList(dataFolder)) {
        // The reader's own boxes may be long gone when this one is read: it
        // says again which file failed and why.
        QString text = QStringLiteral("RemoteCtrl-MakeList");
        if (!m_templateFault.isEmpty())
            text += QStringLiteral("\n\n") + m_templateFault;
        warn(QStringLiteral("ERROR"), text);
        // Half-read tables would take panel input and draw half a page: the
        // surface stays off, with nothing to send and no timer.
        DeleteTables();
        m_active = 0;
        m_sendEnabled = false;
        StopTicker();
        return;
    }
    m_loaded = true;

    if (map && map->GetRemoteFlag1()) {
        m_hostShared = true;
        // Until the panel hands it over with the editor's mode key.
        if (!map->GetRemoteFlag2()) {
            m_sendEnabled = false;
            m_active = 0;
        }
    }
    ResetRunState();
    // A map builds its surface before any port is set; the panel is drawn
    // when one is.
    if (m_sendEnabled && hasPanel()) {
        SendInitMsg();
        ResetFaderValue();
        RenewalAllFader();
        RedrawLcdPage();
        SendMsgBeforeChange(CurrentWindow());
    }
    StartTicker();
}

void CRemoteCtrlMng::SetVoiceBanks(const IRemoteVoiceBanks *banks)
{
    SurfaceLock lock(m_map);
    m_voiceBanks = banks;
}

void CRemoteCtrlMng::ResetRunState()
{
    m_parts.assign(size_t(m_bankCount) * 8, PART_INFO());
    m_masterSoloLed = 127;
    m_masterMuteLed = 127;
    m_masterFader = 508;
    m_masterChanged = false;
    m_shownBank = 0;
    m_renewedBank = 0;
    m_selectedPart = 0;
    m_soloMode = false;
    m_upperLine = QByteArray(RemoteCtrl::LineLength, ' ');
    m_lowerLine = QByteArray(RemoteCtrl::LineLength, ' ');
    TreeRouteRestore();
    m_displayMode = 0;
    m_faderDisplay = false;
    m_lastChanged = nullptr;
    m_modifierArmed = false;
    m_faderRenewal = false;
    std::memset(m_knobPresses, 0, sizeof m_knobPresses);
    ClearLcdOverField();
    m_pendingFlags = 0;
    m_countdown = -1;
    for (KEY_INFO &key : m_keys)
        key.pressState = key.ledState = 0;
    for (ENCODER_INFO &encoder : m_encoders)
        encoder.steps = 0;
}

void CRemoteCtrlMng::TreeRouteRestore()
{
    m_route = m_initialRoute;
}

int CRemoteCtrlMng::GetCnvData(int n, const unsigned char *bytes)
{
    unsigned value = 0;
    for (int i = 0; i < n; ++i)
        value = value << 8 | bytes[i];
    return int(value);
}

void CRemoteCtrlMng::ConvDwordToData(int n, unsigned long value, unsigned char *bytes)
{
    for (int i = n - 1; i >= 0; --i) {
        bytes[i] = static_cast<unsigned char>(value & 0xFF);
        value >>= 8;
    }
}

// ---------------------------------------------------------------- mode keys

void CRemoteCtrlMng::GMEModeManagement(unsigned char status, unsigned char data1, unsigned char data2)
{
    if (status != 0x90 || data2 != 127 || m_keys.size() < size_t(RemoteCtrl::KeyCount))
        return;
    if (data1 == m_keys[RemoteCtrl::EditorModeKey].keyId) {
        if (m_active == 0) {
            m_active = 1;
            ResetAllStatus();
        }
        SendLedMsg(RemoteCtrl::EditorModeKey, 127);
        return;
    }
    for (int position : {39, 40, 42, 43}) {
        if (data1 == m_keys[size_t(position)].keyId) {
            // The panel's own modes take it back only where the host shares it.
            if (m_map && m_map->GetRemoteFlag1() && m_active == 1) {
                SendLedMsg(RemoteCtrl::EditorModeKey, 0);
                m_active = 0;
            }
            return;
        }
    }
}

void CRemoteCtrlMng::ResetAllStatus()
{
    AllLedRestore();
    RenewalSelLed();
    RenewalStatusLed();
    ResetFaderValue();
    RenewalAllFader();
    RedrawLcdPage();
    SendMsgBeforeChange(CurrentWindow());
    m_faderDisplay = false;
    ClearLcdOverField();
    m_sendEnabled = true;
}

// ---------------------------------------------------------------- refresh cycle

void CRemoteCtrlMng::Refresh(unsigned long flags)
{
    SurfaceLock lock(m_map);
    if (m_active != 1)
        return;
    bool letGo = false;
    // Without a panel on the remote port the whole state would be drawn for
    // nobody: a received multi or a loaded document would pay for a page of
    // display texts and every fader's value. The mode changes below still
    // count, and a port that comes later gets everything at once (the map
    // refreshes the surface when its remote port is set).
    const bool panel = hasPanel();
    if (flags == 15 && !panel) {
        TreeRouteRestore();
        ResetPartLedStatus();
    } else if (flags == 15) {
        SendInitMsg();
        TreeRouteRestore();
        ResetPartLedStatus();
        RedrawLcdPage();
        SendMsgBeforeChange(CurrentWindow());
        ResetFaderValue();
        RenewalAllFader();
    } else {
        if (flags & 32) {
            if (m_map && m_map->GetRemoteFlag1()) {
                m_hostShared = true;
                if (m_map->GetRemoteFlag2()) {
                    SendLedMsg(RemoteCtrl::EditorModeKey, 127);
                    m_active = 1;
                    m_sendEnabled = true;
                } else {
                    SendLedMsg(RemoteCtrl::EditorModeKey, 0);
                    m_active = 0;
                    m_sendEnabled = false;
                    letGo = true;
                }
            } else {
                m_hostShared = false;
            }
        }
        if (flags & 64) {
            SendLedMsg(RemoteCtrl::EditorModeKey, 0);
            m_active = 0;
        }
        if (flags & 8) {
            if (panel)
                SendInitMsg();
            TreeRouteRestore();
        }
        if (flags & 2)
            ResetPartLedStatus();
        if ((flags & 1) && panel)
            RedrawLcdPage();
        if ((flags & 4) && panel) {
            ResetFaderValue();
            RenewalAllFader();
        }
        if (flags & 16)
            SendLedMsg(RemoteCtrl::EditorModeKey, 0);
        if ((flags & 128) && panel) {
            if (m_faderDisplay)
                RedrawLcdPage();
            else
                RefreshLcdValue();
        }
    }
    m_faderDisplay = false;
    ClearLcdOverField();
    // A surface that just handed the panel back stays silent, also at
    // teardown; every other refresh leaves output allowed.
    if (!letGo)
        m_sendEnabled = true;
}

bool CRemoteCtrlMng::hasPanel() const
{
    return m_map && m_map->MIDI(1);
}

void CRemoteCtrlMng::StartRefreshTimer(unsigned long flags, int ms)
{
    m_pendingFlags |= flags;
    if (ms < 0)
        ms = m_displayTime;
    m_countdown = qMax(ms / 100, 1);
}

void CRemoteCtrlMng::TimerTick()
{
    SurfaceLock lock(m_map);
    if (m_countdown == -1)
        return;
    const int before = m_countdown--;
    if (before == 1 && m_pendingFlags) {
        const unsigned long flags = m_pendingFlags;
        m_pendingFlags = 0;
        Refresh(flags);
    }
}

void CRemoteCtrlMng::OnTimer()
{
    SurfaceLock lock(m_map);
    if (!m_pendingFlags)
        return;
    const unsigned long flags = m_pendingFlags;
    m_pendingFlags = 0;
    Refresh(flags);
}

void CRemoteCtrlMng::StartTicker()
{
    QCoreApplication *app = QCoreApplication::instance();
    const int interval = timerInterval().load();
    if (m_life || !app || interval <= 0)
        return;
    m_life = std::make_shared<Life>();
    m_life->surface = this;
    // The timer lives on the GUI thread as a child of the application, so
    // that it goes with the application even when no event loop runs again
    // to delete it; it is made, started and deleted only on that thread.
    std::shared_ptr<Life> life = m_life;
    auto make = [life, interval] {
        std::lock_guard<std::mutex> alive(life->lock);
        if (!life->surface || life->timer)
            return;
        auto *timer = new QTimer(QCoreApplication::instance());
        timer->setInterval(interval);
        QObject::connect(timer, &QTimer::timeout, timer, [life] { Life::tick(life); });
        timer->start();
        life->timer = timer;
    };
    if (QThread::currentThread() == app->thread())
        make();
    else
        QMetaObject::invokeMethod(app, make, Qt::QueuedConnection);
}

void CRemoteCtrlMng::Life::tick(const std::shared_ptr<Life> &life)
{
    std::lock_guard<std::mutex> alive(life->lock);
    CRemoteCtrlMng *surface = life->surface;
    if (!surface)
        return;
    // Panel input holds the memory lock on the MIDI thread, and the surface
    // is destroyed under it: a tick that would wait for it is skipped.
    IMemAPI *api = surface->m_map ? surface->m_map->GetService() : nullptr;
    MemoryTryLock lock(api);
    if (api && !lock.owns())
        return;
    surface->TimerTick();
}

void CRemoteCtrlMng::StopTicker()
{
    std::shared_ptr<Life> life = std::move(m_life);
    if (!life)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    QTimer *timer = nullptr;
    {
        std::lock_guard<std::mutex> gone(life->lock);
        life->surface = nullptr;
        // Without the application the timer went with it.
        if (!app || QThread::currentThread() == app->thread()) {
            timer = app ? life->timer : nullptr;
            life->timer = nullptr;
        }
    }
    if (!app || QThread::currentThread() == app->thread()) {
        delete timer;
        return;
    }
    // Off the GUI thread: the timer goes on that thread's next turn (or with
    // the application); until then its ticks find the surface gone.
    QMetaObject::invokeMethod(
        app,
        [life] {
            std::lock_guard<std::mutex> gone(life->lock);
            delete life->timer;
            life->timer = nullptr;
        },
        Qt::QueuedConnection);
}
