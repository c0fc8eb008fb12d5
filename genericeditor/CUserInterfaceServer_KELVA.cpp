/*
 * Implements the user-interface server's client services and its bookkeeping of editor windows in
 * the page's workspace. Each window is listed by its window key in m_windows and may have entries
 * in m_subIds, m_frames, m_tracked and m_deletionLocks; frames the server made are in m_ownFrames.
 * The event filter notes a window's geometry on close, removes frames left empty, and runs
 * deferred deletions of tracked windows under the memory lock. createdEditorsDestroyedHandler then
 * clears every record of the destroyed window. Close, cascade and tile commands go through
 * windowCommand, and routines that let events run count themselves in m_busy through BusyScope.
 */
#include "genericeditor/CUserInterfaceServer_KELVA.h"

#include "appserver/CAppServer.h"
#include "genericeditor/CompIMPInitialise_KELVA.h"
#include "genericeditor/EditorIPrefsQuery_KELVA.h"
#include "utilities/TModalDialogObserver_KELVA.h"
#include "genericeditor/TAddOnDescriptor.h"
#include "genericeditor/TInputOutput_KELVA.h"
#include "interfaces/EditorBundle.h"
#include "interfaces/IGenericEditorPluginInterface.h"
#include "interfaces/IMemAPI.h"
#include "memapi/MemoryLock.h"
#include "utilities/Utilities.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QUrl>

namespace {

// Lets pending events run without user input, as the design does between
// windows and after closing.
void processPendingEvents()
{
    // Without an application object there is no event loop to drain, so nothing is done.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

TMenuMapInfo::TMenuMapInfo(QMenu *popup_, bool inserted_, int id_) : popup(popup_), id(id_), inserted(inserted_)
{
}

// The modal-dialog observer is made with the server as its parent; the component is only stored
// and is not asked for anything here.
CUserInterfaceServer_KELVA::CUserInterfaceServer_KELVA(CompIMPInitialise_KELVA *component)
    : m_component(component), m_modalObserver(new TModalDialogObserver_KELVA(this))
{
}

CUserInterfaceServer_KELVA::~CUserInterfaceServer_KELVA()
{
    // Set first: it makes the event filter ignore ChildRemoved while children go, and it is the
    // condition destroyHiddenWindows needs before it deletes anything.
    m_destroying = true;
    // Drops the menu bar and workspace pointers and the popup records; the qDeleteAll below frees
    // whatever records remain in m_menus.
    UI_assignContext(nullptr, nullptr);
    delete m_stateBuffer;
    m_stateBuffer = nullptr;
    // A parked workspace and its windows go with the step parent; their
    // destroyed handlers still find the server whole.
    delete m_stepParent;
    m_stepParent = nullptr;
    // Windows that live on elsewhere no longer report to the server.
    for (QObject *window : std::as_const(m_tracked))
        disconnect(window, nullptr, this, nullptr);
    // The set only marks windows; the locks themselves are scope objects inside eventFilter, so
    // clearing it releases nothing.
    m_deletionLocks.clear();
    qDeleteAll(m_menus);
    m_menus.clear();
}

QString CUserInterfaceServer_KELVA::windowKey(int subId, const QUuid &addOn)
{
    // Example: sub id 3 gives "3;" followed by the add-on identifier in its braced text form.
    return QStringLiteral("%1;%2").arg(subId).arg(addOn.toString());
}

QMdiSubWindow *CUserInterfaceServer_KELVA::frameOf(QWidget *window)
{
    // Null for a null window and for a window whose parent is not a QMdiSubWindow.
    return window ? qobject_cast<QMdiSubWindow *>(window->parentWidget()) : nullptr;
}

bool CUserInterfaceServer_KELVA::isHiddenWindow(QWidget *window)
{
    // A missing window counts as hidden.
    if (!window)
        return true;
    QMdiSubWindow *frame = frameOf(window);
    // The frame is checked as well because hiding a frame does not mark the window inside it as
    // hidden.
    return window->isHidden() || (frame && frame->isHidden());
}

QMdiArea *CUserInterfaceServer_KELVA::workspace() const
{
    return m_workspace.data();
}

IMemAPI *CUserInterfaceServer_KELVA::memapi() const
{
    return m_component ? m_component->memAPI() : nullptr;
}

IPrefsQuery_KELVA *CUserInterfaceServer_KELVA::prefs() const
{
    return m_component ? m_component->prefs() : nullptr;
}

TInputOutput_KELVA *CUserInterfaceServer_KELVA::transport() const
{
    return m_component ? m_component->inputOutput(0) : nullptr;
}

QWidget *CUserInterfaceServer_KELVA::stepParent(bool create)
{
    // The step parent is made only on request and only on the main thread; otherwise the existing
    // one or null is returned.
    if (create && !m_stepParent && NS_Utilities::mainThreadRunning())
        m_stepParent = new QWidget;
    return m_stepParent;
}

QRect CUserInterfaceServer_KELVA::closedGeometry(const QString &key) const
{
    // QMap::value gives a default-constructed, invalid QRect for an unknown key.
    return m_geometry.value(key);
}

int CUserInterfaceServer_KELVA::deletionLocksHeld() const
{
    return int(m_deletionLocks.size());
}

// ---------------------------------------------------------------- client services

KRESULT CUserInterfaceServer_KELVA::CS_mainWidget(QWidget **out)
{
    // Ok even without a workspace; *out is then null.
    if (!out)
        return KResult::Fail;
    *out = m_workspace.data();
    return KResult::Ok;
}

KRESULT CUserInterfaceServer_KELVA::CS_modulePath(IKUnknown *addOn, QString &path)
{
    if (!addOn || !m_component)
        return KResult::Fail;
    // The list does not change while the component lives: no lock (add-ons
    // may ask while they hold the memory lock).
    TCompIMPInitialisePrivate *list = m_component->modules();
    if (!list)
        return KResult::Fail;
    // The first descriptor whose add-on matches supplies the folder.
    for (TAddOnDescriptor *descriptor : list->descriptors()) {
        if (descriptor->addOn && static_cast<IKUnknown *>(descriptor->addOn) == addOn) {
            path = descriptor->folder.absolutePath();
            return KResult::Ok;
        }
    }
    return KResult::Fail;
}

KRESULT CUserInterfaceServer_KELVA::CS_iUnk(const QUuid &addOn, IKUnknown **out)
{
    if (!out)
        return KResult::Fail;
    if (TCompIMPInitialisePrivate *list = m_component ? m_component->modules() : nullptr) {
        for (TAddOnDescriptor *descriptor : list->descriptors()) {
            // The search matches on the descriptor's identifier, not on the add-on object; it
            // stops at the first match.
            if (descriptor->addOn && descriptor->identifier() == addOn) {
                *out = descriptor->addOn;
                break;
            }
        }
    }
    return *out ? KResult::Ok : KResult::Fail;
}

KRESULT CUserInterfaceServer_KELVA::CS_isEditorOpened(const QUuid &addOn, int subId, QWidget **out)
{
    if (!out)
        return KResult::Fail;
    *out = nullptr;
    // *out has already been cleared, so a rejected sub id leaves it null.
    if (subId < 1)
        return KResult::Fail;
    *out = m_windows.value(windowKey(subId, addOn)).data();
    return KResult::Ok;
}

KRESULT CUserInterfaceServer_KELVA::CS_reparent(QWidget *window, QWidget *parent, const QPoint &at, bool show)
{
    if (!window)
        return KResult::Fail;
    // Read while the window is still in its frame, so the non-workspace branch can set them again
    // with the new parent.
    const Qt::WindowFlags flags = window->windowFlags();
    // Out of its frame first; the emptied frame goes.
    if (QMdiSubWindow *oldFrame = frameOf(window)) {
        oldFrame->setWidget(nullptr);
        m_frames.remove(window);
        // Dropped from the owned set before the deferred deletion, so the ChildRemoved branch of
        // the filter cannot queue this frame a second time.
        m_ownFrames.remove(oldFrame);
        oldFrame->deleteLater();
    }
    if (QMdiArea *ws = qobject_cast<QMdiArea *>(parent)) {
        // A workspace parent gets a fresh frame, which watchFrame registers and watches.
        QMdiSubWindow *frame = ws->addSubWindow(window);
        frame->move(at);
        watchFrame(window, frame);
        if (show)
            frame->show();
    } else {
        window->setParent(parent, flags);
        window->move(at);
    }
    if (show)
        window->show();
    // The sign of a tracked sub id records reparenting: a stored 3 becomes -3 when moved under a
    // parent and 3 again when moved to no parent.
    auto it = m_subIds.find(window);
    if (it != m_subIds.end()) {
        const int magnitude = it.value() < 0 ? -it.value() : it.value();
        it.value() = parent ? -magnitude : magnitude;
    }
    return KResult::Ok;
}

KRESULT CUserInterfaceServer_KELVA::CS_openEditor(const QUuid &addOn, int editorId, QWidget **out,
                                                  const QRect *geometry, bool show)
{
    if (!out || !m_component)
        return KResult::Fail;
    *out = nullptr;
    if (!NS_Utilities::mainThreadRunning())
        return KResult::Fail;
    // Success depends only on whether the component set *out.
    m_component->createEditorByCLSID(0, show, addOn, editorId, out, this, geometry);
    return *out ? KResult::Ok : KResult::Fail;
}

KRESULT CUserInterfaceServer_KELVA::CS_closeEditor(QWidget *window)
{
    if (!NS_Utilities::mainThreadRunning())
        return KResult::Fail;
    // A given window is closed alone; a null window closes every window.
    if (window) {
        doCloseWindow(window);
        return KResult::Ok;
    }
    // Closing and letting events run may destroy the server; the guard keeps destroyHiddenWindows
    // from running on a dead object, and that routine does nothing unless teardown has begun.
    QPointer<CUserInterfaceServer_KELVA> alive(this);
    {
        BusyScope busy(this);
        doCloseAllWindows();
        processPendingEvents();
    }
    if (alive)
        destroyHiddenWindows();
    return KResult::Ok;
}

KRESULT CUserInterfaceServer_KELVA::CS_reopenDefaultEditors(bool now)
{
    // now reads the saved state at once; otherwise reopening is only requested and its result is
    // ignored.
    if (now)
        UI_loadUIState();
    else
        UI_triggerSavedUILoading(true);
    return KResult::Ok;
}

KRESULT CUserInterfaceServer_KELVA::CS_menuObject(const QString &name, QMenu **out)
{
    TMenuMapInfo *info = UI_menuObject(name);
    if (!out)
        return KResult::Fail;
    *out = info ? info->popup.data() : nullptr;
    return *out ? KResult::Ok : KResult::Fail;
}

KRESULT CUserInterfaceServer_KELVA::CS_menuObjectFromID(int id, QMenu **out)
{
    if (!out)
        return KResult::Fail;
    // QMap walks its keys in ascending order: the first popup by name.
    for (auto it = m_menus.cbegin(); it != m_menus.cend(); ++it) {
        // Records that are null are skipped; with no match *out keeps whatever the caller put
        // there.
        if (it.value() && it.value()->id == id) {
            *out = it.value()->popup.data();
            break;
        }
    }
    return *out ? KResult::Ok : KResult::Fail;
}

KRESULT CUserInterfaceServer_KELVA::CS_activeWindow(QWidget **out)
{
    if (!out)
        return KResult::Fail;
    *out = nullptr;
    if (QMdiArea *ws = m_workspace.data())
        if (QMdiSubWindow *frame = ws->activeSubWindow())
            *out = frame->widget();
    // Ok even when no window is active; *out stays null.
    return KResult::Ok;
}

KRESULT CUserInterfaceServer_KELVA::CS_updatePortInformation()
{
    if (!m_component)
        return KResult::Fail;
    m_component->forceUpdatePortInformationForAll();
    return KResult::Ok;
}

KRESULT CUserInterfaceServer_KELVA::CS_closeParent()
{
    QWidget *widget = m_workspace.data();
    if (!widget)
        return KResult::Fail;
    // Climbs to the top-level widget that holds the workspace and closes it.
    while (!widget->isWindow() && widget->parentWidget())
        widget = widget->parentWidget();
    widget->close();
    return KResult::Ok;
}

KRESULT CUserInterfaceServer_KELVA::CS_showHelp(const QString &name)
{
    const QString caption = QStringLiteral("RX1/RX2 (Multi)");
    // The help documents are the component bundle's resources.
    QString bundle = QString::fromLatin1(kEditorBundleIdentifier);
    const QString document = QStringLiteral("%1.pdf").arg(name);
    const QString resources = NS_Utilities::moduleLocation(&bundle);
    const QString path = QDir(resources).absoluteFilePath(document);
    // A warning appears for an empty name, a missing file or a failed open; it is shown only on
    // the main thread of a widget application, and the result is Ok either way.
    if (name.isEmpty() || !QFileInfo(path).isFile() || !QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        if (NS_Utilities::mainThreadRunning() && qobject_cast<QApplication *>(QCoreApplication::instance()))
            QMessageBox::warning(nullptr, caption,
                                 QApplication::translate("@default",
                                                         "Failed to load \"%1\" help document.\r\nPlease "
                                                         "try re-installing the package.")
                                     .arg(document));
    }
    return KResult::Ok;
}

KRESULT CUserInterfaceServer_KELVA::CS_saveViaStream(QDataStream &stream)
{
    return UI_saveLoadUIstate(false, stream);
}

KRESULT CUserInterfaceServer_KELVA::CS_loadViaStream(QDataStream &stream)
{
    return UI_saveLoadUIstate(true, stream);
}

CompIMPInitialise_KELVA *CUserInterfaceServer_KELVA::CS_compInitialize()
{
    return m_component;
}

// ---------------------------------------------------------------- windows

void CUserInterfaceServer_KELVA::windowCommand(const std::function<void()> &command)
{
    // The memory lock is held across the popup check and the command; if a popup stays open the
    // command is skipped and the lock simply released.
    MemoryLock lock(memapi());
    if (NS_Utilities::cancelPopupWidgets()) {
        CAppServer::PrepareForBusyAction();
        command();
    }
}

void CUserInterfaceServer_KELVA::doCloseWindow(QWidget *window)
{
    if (!NS_Utilities::mainThreadRunning() || !window)
        return;
    // The busy count covers the event processing at the end, so the component is not taken apart
    // during it.
    BusyScope busy(this);
    windowCommand([window] {
        // A framed window is closed through its frame so that the frame goes too.
        if (QMdiSubWindow *frame = frameOf(window))
            frame->close();
        else
            window->close();
    });
    processPendingEvents();
}

void CUserInterfaceServer_KELVA::doCloseWindow()
{
    QWidget *window = nullptr;
    CS_activeWindow(&window);
    if (window)
        doCloseWindow(window);
}

void CUserInterfaceServer_KELVA::window_close(int)
{
    doCloseWindow();
}

void CUserInterfaceServer_KELVA::doCloseAllWindows()
{
    QMdiArea *ws = m_workspace.data();
    // Nothing happens off the main thread or without a workspace.
    if (!NS_Utilities::mainThreadRunning() || !ws)
        return;
    BusyScope busy(this);
    windowCommand([ws] { ws->closeAllSubWindows(); });
}

void CUserInterfaceServer_KELVA::window_closeAll(int)
{
    doCloseAllWindows();
}

// An empty slot, kept so the menu signal has a receiver.
void CUserInterfaceServer_KELVA::layerMenuAboutToShow()
{
}

void CUserInterfaceServer_KELVA::doCascadeWindows()
{
    QMdiArea *ws = m_workspace.data();
    if (!NS_Utilities::mainThreadRunning() || !ws)
        return;
    windowCommand([ws] { ws->cascadeSubWindows(); });
}

void CUserInterfaceServer_KELVA::doTileWindows()
{
    QMdiArea *ws = m_workspace.data();
    if (!NS_Utilities::mainThreadRunning() || !ws)
        return;
    windowCommand([ws] { ws->tileSubWindows(); });
}

void CUserInterfaceServer_KELVA::watchFrame(QWidget *window, QMdiSubWindow *frame)
{
    // The window-to-frame entry is updated on every call; the filter and the destroyed connection
    // are set up only once per frame.
    m_frames.insert(window, frame);
    if (!m_ownFrames.contains(frame)) {
        m_ownFrames.insert(frame);
        frame->installEventFilter(this);
        // The frame leaves the owned set when destroyed, so a later object at the same address is
        // not taken for it.
        connect(frame, &QObject::destroyed, this, [this](QObject *gone) { m_ownFrames.remove(gone); });
    }
}

void CUserInterfaceServer_KELVA::trackWindow(QWidget *window, int subId)
{
    // The sub id is overwritten on every call; the destroyed connection and the filter are added
    // only the first time a window is seen.
    m_subIds.insert(window, subId);
    if (!m_tracked.contains(window)) {
        m_tracked.insert(window);
        connect(window, &QObject::destroyed, this, &CUserInterfaceServer_KELVA::createdEditorsDestroyedHandler);
        window->installEventFilter(this);
    }
}

bool CUserInterfaceServer_KELVA::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close) {
        auto *window = qobject_cast<QWidget *>(watched);
        if (window && m_tracked.contains(window)) {
            for (auto it = m_windows.cbegin(); it != m_windows.cend(); ++it) {
                if (it.value().data() == window) {
                    QMdiSubWindow *frame = frameOf(window);
                    // Example: a frame at (40,20) around a 300x200 window stores
                    // QRect(40,20,300,200); a window with no frame is stored at the origin.
                    m_geometry.insert(it.key(), QRect(frame ? frame->pos() : QPoint(0, 0), window->size()));
                    break;
                }
            }
        }
    } else if (event->type() == QEvent::ChildRemoved && !m_destroying) {
        // A frame whose window went on its own (or was moved out) is not
        // left empty in the workspace. A frame that is itself being deleted
        // is told nothing of its children going.
        auto *frame = qobject_cast<QMdiSubWindow *>(watched);
        // Only frames the server made, and only once they hold no window, are scheduled for
        // deletion.
        if (frame && m_ownFrames.contains(frame) && !frame->widget()) {
            m_ownFrames.remove(frame);
            frame->deleteLater();
        }
    } else if (event->type() == QEvent::DeferredDelete) {
        // The window about to go: the object itself or the window inside a
        // frame about to go. It is deleted here, as the event would delete
        // it, with the memory lock held for just that: a lock carried on to
        // the destroyed handler would stay held if the deletion never came.
        QObject *window = nullptr;
        // The window is either the object being deleted or the tracked window inside a frame being
        // deleted.
        if (m_tracked.contains(watched))
            window = watched;
        else if (auto *frame = qobject_cast<QMdiSubWindow *>(watched))
            if (frame->widget() && m_tracked.contains(frame->widget()))
                window = frame->widget();
        IMemAPI *mem = memapi();
        // With no memory service, or a deletion already marked for this window, the event goes on
        // to Qt's own deletion.
        if (window && mem && !m_deletionLocks.contains(window)) {
            QPointer<CUserInterfaceServer_KELVA> alive(this);
            MemoryLock lock(mem);
            m_deletionLocks.insert(window);
            // The destroyed handler runs inside this delete with the lock still held and clears
            // the window's records.
            delete watched;
            // The server may have gone during the deletion, so its set is touched only if it still
            // exists.
            if (alive)
                m_deletionLocks.remove(window);
            // Returning true stops Qt from deleting the object a second time.
            return true; // handled: the object is gone
        }
    }
    return false;
}

void CUserInterfaceServer_KELVA::createdEditorsDestroyedHandler(QObject *object)
{
    IMemAPI *mem = memapi();
    // Notifications stay suspended for the whole cleanup and are resumed below.
    if (mem)
        mem->MAPI_suspendNotifications(true);
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        // Entries whose window is already null are dropped too, so no stale keys stay behind.
        if (it.value().isNull() || it.value().data() == object)
            it = m_windows.erase(it);
        else
            ++it;
    }
    // A widget announces its destruction before its children go: they are
    // deleted here, while the lock taken for a deferred deletion is still held.
    QList<QPointer<QObject>> children;
    // Children are gathered as guarded pointers first: deleting one child may delete another,
    // whose pointer then reads null and its delete does nothing.
    for (QObject *child : object->children())
        children.append(child);
    for (const QPointer<QObject> &child : std::as_const(children))
        delete child.data();
    // Every per-window record goes, including the deletion mark, so the filter's later removal of
    // the mark finds nothing.
    m_subIds.remove(object);
    m_tracked.remove(object);
    m_frames.remove(object);
    m_deletionLocks.remove(object);
    if (mem)
        mem->MAPI_suspendNotifications(false);
    // When no framed window remains active, focus goes back to the workspace.
    if (QMdiArea *ws = m_workspace.data())
        if (!ws->activeSubWindow() && NS_Utilities::mainThreadRunning())
            ws->setFocus();
}

void CUserInterfaceServer_KELVA::destroyHiddenWindows()
{
    // Only the server's destruction deletes hidden windows; nothing else runs
    // in between (no events are let through here: the callers are half-way
    // through building or removing the page, or taking the component apart).
    if (!NS_Utilities::mainThreadRunning() || !m_destroying)
        return;
    IMemAPI *mem = memapi();
    if (!mem)
        return;
    MemoryLock lock(mem);
    // The scan restarts after each deletion, because deleting a window erases its entry from
    // m_windows through the destroyed handler and invalidates the iterator.
    for (bool again = true; again;) {
        again = false;
        for (auto it = m_windows.cbegin(); it != m_windows.cend(); ++it) {
            QWidget *window = it.value().data();
            if (window && isHiddenWindow(window)) {
                // Deleting the frame also deletes the window inside it.
                if (QMdiSubWindow *frame = frameOf(window))
                    delete frame;
                else
                    delete window;
                again = true;
                break;
            }
        }
    }
}
