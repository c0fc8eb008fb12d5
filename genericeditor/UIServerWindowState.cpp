// The editor's window state: which windows are open, where, with which
// private state; written as a block of window records and read back, and
// the reopening of those windows when the page is shown.
//
// Block layout (each value a serialised QVariant, in the stream's version):
// per window its key (QString "subId;{addOn}"), its geometry (QRect: the
// frame's position, the window's size), its private data (what ppd_save
// filled, or invalid) and its frame's window state (uint); then four invalid
// values as the terminator.
#include "genericeditor/CUserInterfaceServer_KELVA.h"

#include "appserver/CAppServer.h"
#include "appserver/TMarshallEvent_KELVA.h"
#include "genericeditor/CompIMPInitialise_KELVA.h"
#include "genericeditor/TInputOutput_KELVA.h"
#include "interfaces/IGenericEditorPluginInterface.h"
#include "interfaces/IMemAPI.h"
#include "interfaces/IPrefsQuery_KELVA.h"
#include "memapi/MemoryLock.h"
#include "utilities/BoundedStreamReader.h"
#include "utilities/Utilities.h"

#include <QAbstractScrollArea>
#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

#include <chrono>
#include <condition_variable>

namespace {

// Milliseconds a host thread waits for the GUI thread to gather the window records when a save has
// to prepare them itself. It starts at 2000, and setStateGatherTimeout changes it for every
// server. It is atomic so that any thread may read it without a lock.
std::atomic<int> g_gatherTimeout{2000};

// What a host thread waits for while the GUI thread gathers the records.
struct GatherState
{
    std::mutex mutex;
    std::condition_variable changed;
    // Set only by gatherBridge, under the mutex. The wait's predicate checks it, so a notify that
    // comes before the wait starts, or a spurious wakeup, is not mistaken for an answer.
    bool done = false;
    // The records flattened as key, geometry, data, state, repeated for each record.
    QList<QVariant> values; // four per record
};

// Carries the server and the shared wait state to the GUI thread. gatherBridge deletes it once it
// has answered.
class GatherRequest : public QObject
{
public:
    GatherRequest(CUserInterfaceServer_KELVA *server, std::shared_ptr<GatherState> state)
        : m_server(server), m_state(std::move(state))
    {
    }
    // A QPointer, so a server destroyed before the event runs yields an empty answer rather than a
    // dangling call.
    QPointer<CUserInterfaceServer_KELVA> m_server;
    // Shared with the waiting thread. The state outlives a wait that timed out, so the late answer
    // still has somewhere to go.
    std::shared_ptr<GatherState> m_state;
};

// The editor extension of a window: the window itself, or the first child
// of a scroll area's viewport.
IEditorExtensions *extensionOf(QWidget *window)
{
    if (auto *extension = dynamic_cast<IEditorExtensions *>(window))
        return extension;
    if (auto *area = qobject_cast<QAbstractScrollArea *>(window)) {
        const QObjectList children = area->viewport()->children();
        // An empty viewport yields null. Only the first child is tested.
        if (!children.isEmpty())
            return dynamic_cast<IEditorExtensions *>(children.first());
    }
    return nullptr;
}

void processPendingEvents()
{
    // User input is held back so that clicks cannot reach windows while they are being reopened.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

void CUserInterfaceServer_KELVA::setStateGatherTimeout(int ms)
{
    g_gatherTimeout = ms;
}

int CUserInterfaceServer_KELVA::stateGatherTimeout()
{
    return g_gatherTimeout.load();
}

int CUserInterfaceServer_KELVA::savedWindowCount() const
{
    // m_savedWindows is replaced by a load on any thread and consumed one record at a time by the
    // reopening, so every access takes this mutex.
    std::lock_guard<std::mutex> lock(m_savedMutex);
    return int(m_savedWindows.size());
}

QList<CUserInterfaceServer_KELVA::Record> CUserInterfaceServer_KELVA::gatherWindowRecords()
{
    QList<Record> records;
    QMdiArea *ws = m_workspace.data();
    IMemAPI *mem = memapi();
    // Off the GUI thread, or without a workspace, the result is an empty list. The widgets may
    // only be walked on the GUI thread.
    if (!ws || !NS_Utilities::mainThreadRunning())
        return records;
    MemoryLock lock(mem);
    // Qt lists the frames back to front, and the records keep that order.
    const QList<QMdiSubWindow *> frames = ws->subWindowList(QMdiArea::StackingOrder);
    for (QMdiSubWindow *frame : frames) {
        QWidget *window = frame->widget();
        IEditorExtensions *extension = window ? extensionOf(window) : nullptr;
        if (!extension || isHiddenWindow(window))
            continue;
        IGenericEditorPluginInterface *addOn = nullptr;
        if (extension->EX_module(&addOn) != KResult::Ok || !addOn)
            continue;
        const int stored = m_subIds.value(window, 0);
        // A negative stored number is used by its absolute value, so -3 becomes subId 3. A window
        // with no entry gets 0.
        const int subId = stored < 0 ? -stored : stored;
        TGP_Information *record = addOn->GP_inforamtion(subId, nullptr);
        if (!record)
            continue;
        // Action windows and subId 0 are not recorded. The information record is still released
        // for them below.
        if (!(record->flags & TGP_Flags::Action) && subId != 0) {
            if (TGP_Information *raw = addOn->GP_rawInformation(subId, nullptr)) {
                const QString key = windowKey(subId, raw->addOnId);
                addOn->GP_releaseInformation(raw);
                QVariant data;
                // A window without IPersistPrivateData leaves data invalid. The reader accepts
                // that, because only the key ends the block.
                if (auto *persist = dynamic_cast<IPersistPrivateData *>(window))
                    persist->ppd_save(&data);
                // The position is the frame's and the size is the inner window's, so the reopening
                // can place the frame and size the content.
                records.append({QVariant(key), QVariant(QRect(frame->pos(), window->size())), data,
                                QVariant(uint(frame->windowState()))});
            }
        }
        addOn->GP_releaseInformation(record);
    }
    return records;
}

void CUserInterfaceServer_KELVA::writeRecords(QDataStream &stream, const QList<Record> &records)
{
    for (const Record &record : records)
        stream << record.key << record.geometry << record.data << record.state;
    // The terminator is written even when there are no records, so an empty block is just four
    // invalid values.
    for (int i = 0; i < 4; ++i)
        stream << QVariant();
}

// Gathers directly on the GUI thread, or an empty list while reopening is under way. Otherwise it
// posts a request to the main server's thread and blocks for up to timeoutMs. It returns false
// when there is no main server or no answer in time. The result is kept tagged with the calling
// thread's id.
bool CUserInterfaceServer_KELVA::prepareStateForSave(int timeoutMs)
{
    QList<Record> records;
    if (NS_Utilities::mainThreadRunning()) {
        if (!m_suppress.load())
            records = gatherWindowRecords();
    } else {
        QObject *ms = CAppServer::MS();
        if (!ms)
            return false;
        auto state = std::make_shared<GatherState>();
        auto *request = new GatherRequest(this, state);
        // The request must belong to the thread that processes its event.
        request->moveToThread(ms->thread());
        QCoreApplication::postEvent(ms, new TMarshallEvent_KELVA(request, &gatherBridge));
        std::unique_lock<std::mutex> lock(state->mutex);
        if (!state->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return state->done; }))
            return false;
        // Only whole groups of four are taken. With 8 values, i runs 0 and 4, and a trailing
        // partial group is dropped.
        for (int i = 0; i + 3 < state->values.size(); i += 4)
            records.append({state->values.at(i), state->values.at(i + 1), state->values.at(i + 2),
                            state->values.at(i + 3)});
    }
    // A new result replaces any earlier prepared one, whichever thread made it.
    std::lock_guard<std::mutex> lock(m_preparedMutex);
    m_prepared = true;
    m_preparedFor = std::this_thread::get_id();
    m_preparedRecords = records;
    return true;
}

void CUserInterfaceServer_KELVA::discardPreparedState()
{
    std::lock_guard<std::mutex> lock(m_preparedMutex);
    // Only the thread that prepared the records may throw them away.
    if (m_prepared && m_preparedFor == std::this_thread::get_id()) {
        m_prepared = false;
        m_preparedRecords.clear();
    }
}

void CUserInterfaceServer_KELVA::gatherBridge(QObject *object)
{
    auto *request = dynamic_cast<GatherRequest *>(object);
    if (!request)
        return;
    QList<QVariant> values;
    if (CUserInterfaceServer_KELVA *server = request->m_server.data()) {
        if (!server->m_suppress.load()) {
            const QList<Record> records = server->gatherWindowRecords();
            for (const Record &record : records)
                values << record.key << record.geometry << record.data << record.state;
        }
    }
    // The shared state is copied out first, because deleting the request drops its member.
    std::shared_ptr<GatherState> state = request->m_state;
    delete request;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->values = values;
        // done and the values are set together under the mutex. The notify comes after unlocking.
        state->done = true;
    }
    state->changed.notify_all();
}

KRESULT CUserInterfaceServer_KELVA::UI_saveLoadUIstate(bool load, QDataStream &stream)
{
    if (!load) {
        QList<Record> records;
        if (!m_suppress.load()) {
            if (NS_Utilities::mainThreadRunning()) {
                records = gatherWindowRecords();
            } else {
                bool have = false;
                // The first pass takes records this thread prepared earlier, or prepares them now.
                // The second pass picks up what that preparing produced. For example, with nothing
                // prepared and a timely answer, the first pass prepares and the second consumes.
                // If preparing fails, or the second pass still finds nothing, a warning is given
                // and only the terminator is written.
                for (int attempt = 0; attempt < 2 && !have; ++attempt) {
                    {
                        std::lock_guard<std::mutex> lock(m_preparedMutex);
                        if (m_prepared && m_preparedFor == std::this_thread::get_id()) {
                            records = m_preparedRecords;
                            m_preparedRecords.clear();
                            m_prepared = false;
                            have = true;
                        }
                    }
                    if (!have && (attempt > 0 || !prepareStateForSave(g_gatherTimeout.load()))) {
                        qWarning("Editor window state: the GUI thread did not answer in time; the open "
                                 "windows are not saved with this project.");
                        break;
                    }
                }
            }
        }
        // Written in every case, so a reader always finds a terminator.
        writeRecords(stream, records);
        return KResult::Ok;
    }

    // The block is read whole even while windows reopen, so that the stream
    // stands where the record after it starts.
    QList<Record> read;
    NS_Utilities::BoundedStreamReader reader(stream);
    for (;;) {
        Record record;
        if (!reader.read(record.key) || !reader.read(record.geometry) || !reader.read(record.data)
            || !reader.read(record.state)) {
            // A broken block changes nothing.
            qWarning("Editor window state: the saved windows are not read: %s", qPrintable(reader.error()));
            // The read records are dropped and m_savedWindows keeps its earlier content.
            return KResult::Fail;
        }
        // An invalid key ends the block. The other three terminator values have already been read,
        // so the stream stands past the block.
        if (!record.key.isValid())
            break;
        read.append(record);
    }
    // The windows being reopened stay as they are; the ones read are let go.
    if (m_suppress.load())
        return KResult::Ok;
    MemoryLock lock(memapi());
    // Port pair 0 as the preferences now name it. The proxy is read without
    // the component mutex (callers may hold the memory lock already); it
    // stays while the memory lock is held.
    if (TInputOutput_KELVA *proxy = m_component ? m_component->mainProxy() : nullptr) {
        if (IPrefsQuery_KELVA *preferences = prefs()) {
            const QUuid ids[2] = {preferences->getGUID(false), preferences->getGUID(true)};
            proxy->selectPorts(ids, 0);
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_savedMutex);
        // The list is replaced, not extended, so records left from an earlier load that were not
        // yet reopened are dropped.
        m_savedWindows = read;
    }
    return KResult::Ok;
}

KRESULT CUserInterfaceServer_KELVA::UI_saveUIState()
{
    // The old buffer goes first. When the save is skipped (while reopening, without an application
    // or memory API, or off the GUI thread), no buffer remains and UI_loadUIState restores nothing
    // from it.
    delete m_stateBuffer;
    m_stateBuffer = nullptr;
    IMemAPI *mem = memapi();
    if (m_suppress.load() || !QCoreApplication::instance() || !mem || !NS_Utilities::mainThreadRunning())
        return KResult::Ok;
    MemoryLock lock(mem);
    if (m_workspace) {
        auto *buffer = new QBuffer;
        buffer->open(QIODevice::WriteOnly);
        QDataStream stream(buffer);
        // The version must match the one UI_loadUIState reads with, or the QVariants would not
        // decode.
        stream.setVersion(QDataStream::Qt_3_3);
        writeRecords(stream, gatherWindowRecords());
        buffer->close();
        m_stateBuffer = buffer;
    }
    return KResult::Ok;
}

KRESULT CUserInterfaceServer_KELVA::UI_loadUIState()
{
    if (!NS_Utilities::mainThreadRunning())
        return KResult::Ok;
    if (m_stateBuffer && m_stateBuffer->size() > 0) {
        m_stateBuffer->open(QIODevice::ReadOnly);
        QDataStream stream(m_stateBuffer);
        stream.setVersion(QDataStream::Qt_3_3);
        // The result is not checked. A broken buffer leaves m_savedWindows as it was, and the
        // reopening below still runs.
        UI_saveLoadUIstate(true, stream);
        m_stateBuffer->close();
    }
    // Reopening runs pending events, which may destroy this server. The buffer is only touched if
    // it still exists.
    QPointer<CUserInterfaceServer_KELVA> alive(this);
    UI_triggerSavedUILoading(false);
    if (alive) {
        delete m_stateBuffer;
        m_stateBuffer = nullptr;
    }
    return KResult::Ok;
}

// Returns whether records were waiting. It does nothing when none wait, no defaults are to be
// reopened and force is false.
bool CUserInterfaceServer_KELVA::UI_triggerSavedUILoading(bool force)
{
    const bool waiting = savedWindowCount() > 0;
    if (!waiting && !(m_component && m_component->reopenDefaults()) && !force)
        return waiting;
    const bool onGuiThread = NS_Utilities::mainThreadRunning();
    // Off the GUI thread, only the first request since the last reopening posts an event. Two host
    // calls before it runs go 0 to 1 (post) and 1 to 2 (return). On the GUI thread the reopening
    // always runs at once.
    if (m_reopenRequests.fetch_add(1) != 0 && !onGuiThread)
        return waiting; // a reopening is on its way
    if (onGuiThread) {
        UI_reopenSavedEditorWindows();
    } else if (QObject *ms = CAppServer::MS()) {
        QCoreApplication::postEvent(ms, new TMarshallEvent_KELVA(this, &reopenBridge));
    }
    return waiting;
}

void CUserInterfaceServer_KELVA::reopenBridge(QObject *target)
{
    if (auto *server = qobject_cast<CUserInterfaceServer_KELVA *>(target))
        server->UI_reopenSavedEditorWindows();
}

bool CUserInterfaceServer_KELVA::UI_reopenSavedEditorWindows()
{
    if (!NS_Utilities::mainThreadRunning())
        return false;
    BusyScope busy(this);
    // While set, saves write only the terminator and loads discard what they read, so the windows
    // being opened are not captured half-made.
    m_suppress = true;
    bool processed = false;
    IMemAPI *mem = memapi();
    // The memory lock is taken for each window's opening and state, and let go
    // while pending events run: a thread those events wait for may need it.
    if (m_workspace) {
        CAppServer::PrepareForBusyAction();
        if (m_component)
            m_component->setReopenDefaults(false);
        const int waiting = savedWindowCount();
        for (;;) {
            Record record;
            {
                std::lock_guard<std::mutex> lock(m_savedMutex);
                if (m_savedWindows.isEmpty())
                    break;
                // One record is taken at a time, and the mutex is released before opening. A load
                // on another thread may replace the rest meanwhile.
                record = m_savedWindows.takeFirst();
            }
            QRect geometry = record.geometry.toRect();
            // A saved height of exactly 1 is opened 100 high. Every other geometry is used as
            // saved.
            if (geometry.height() == 1)
                geometry.setHeight(100);
            processPendingEvents();
            // A QPointer, because the events run here and below may destroy the window.
            QPointer<QWidget> window = open_any_editor(record.key.toString(), &geometry, OpenRaw);
            processed = true;
            if (window) {
                {
                    MemoryLock lock(mem);
                    if (auto *persist = dynamic_cast<IPersistPrivateData *>(window.data()))
                        persist->ppd_load(&record.data);
                }
                // ppd_load may itself lead to the window's destruction, so it is checked again.
                if (window)
                    processPendingEvents();
            }
        }
        // Only when nothing waited at the start is one editor opened with subId 0.
        if (waiting == 0)
            open_any_editor(QStringLiteral("0;") + QUuid().toString(), nullptr, 0);
        destroyHiddenWindows();
    }
    m_suppress = false;
    // Subtracting the current value brings the counter back to zero, so the next request from a
    // host thread posts again.
    m_reopenRequests.fetch_sub(m_reopenRequests.load());
    if (m_component)
        m_component->doNotifyAboutUIEvent(2);
    return processed;
}
