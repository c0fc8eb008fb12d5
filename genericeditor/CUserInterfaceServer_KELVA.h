// The user-interface server of the editor component: the client services
// the add-ons and the parameter memory service use, and the bookkeeping of
// the editor windows inside the page's workspace (a QMdiArea). It opens
// editors from the add-ons' descriptor records, builds the menus from them,
// closes, hides, arranges and reopens windows, remembers their geometry and
// saves and restores the set of open windows.
//
// In the workspace every editor window sits inside a QMdiSubWindow, its
// frame. Closing a window closes its frame; a window kept for reuse lives on
// hidden in its hidden frame. A window's frame is deleted on close unless
// the window is kept.
//
// Window deletion and the memory lock: when a window or its frame is about
// to be deleted by a deferred deletion, the server takes the memory lock and
// gives it back once the window is destroyed, so that a window and its
// children never go while the service changes parameters on another thread.
// The server remembers per window whether it holds that lock, so a lock is
// released exactly once and only when it was taken, whatever deletes the
// window (its own deferred deletion, its frame's, or a plain delete).
//
// Threads: everything here belongs to the GUI thread, except where an
// operation says otherwise. Lock order: the component mutex, then the
// memory lock; the server's own small locks are taken last and never held
// across a call out.
#pragma once

#include "interfaces/IClientServices.h"
#include "interfaces/KResult.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class CompIMPInitialise_KELVA;
class IMemAPI;
class IPrefsQuery_KELVA;
class TAddOnDescriptor;
class TInputOutput_KELVA;
class TModalDialogObserver_KELVA;
class QBuffer;
class QMdiArea;
class QMdiSubWindow;
class QMenu;

// One named popup of the menus.
class TMenuMapInfo
{
public:
    TMenuMapInfo(QMenu *popup, bool inserted, int id);

    QPointer<QMenu> popup;
    int id;
    // Whether the popup has been put into a parent menu.
    bool inserted;
};

// One menu item: carries the add-on and the editor id to the server's
// opening routine with the keyboard modifiers of the moment. An item chosen
// through its keyboard shortcut does not count the shortcut's own Control
// key as the raw-record modifier (on this platform the shortcuts use
// Control, which doubles as that modifier).
class TSlotRouter_KELVA : public QObject
{
    Q_OBJECT
public:
    // A child of server; connected to its editor_helper slot when server is not null.
    TSlotRouter_KELVA(unsigned int id, TAddOnDescriptor *descriptor, class CUserInterfaceServer_KELVA *server);

    // Makes the router watch the item's shortcut.
    void watch(class QAction *action);

    unsigned int id() const { return m_id; }
    TAddOnDescriptor *descriptor() const { return m_descriptor; }

signals:
    void trigger_editor_helper(quint32 id, TAddOnDescriptor *descriptor, quint32 flags);

public slots:
    void menuActionRouter();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    unsigned int m_id;
    TAddOnDescriptor *m_descriptor;
    bool m_viaShortcut = false;
};

// Reaches a widget's window flags as the design's tool-window helper did.
namespace THack {
// GUI thread. Makes a parentless widget a tool window (staying on top when
// asked); in the workspace its frame stays on top of the other windows.
void makeItToolWindow(QWidget *widget, bool stayOnTop);
} // namespace THack

class CUserInterfaceServer_KELVA : public QObject, public IClientServices
{
    Q_OBJECT
public:
    // GUI thread, or the thread that makes the component (the server is then
    // moved to the GUI thread). component: not owned; outlives the server.
    explicit CUserInterfaceServer_KELVA(CompIMPInitialise_KELVA *component);
    // GUI thread. Forgets the menus, deletes the hidden windows, the state
    // buffer and the step parent (with a parked workspace and its windows).
    ~CUserInterfaceServer_KELVA() override;

    // ---- IClientServices
    KRESULT CS_mainWidget(QWidget **out) override;
    KRESULT CS_modulePath(IKUnknown *addOn, QString &path) override;
    KRESULT CS_iUnk(const QUuid &addOn, IKUnknown **out) override;
    KRESULT CS_isEditorOpened(const QUuid &addOn, int subId, QWidget **out) override;
    KRESULT CS_reparent(QWidget *window, QWidget *parent, const QPoint &at, bool show) override;
    KRESULT CS_openEditor(const QUuid &addOn, int editorId, QWidget **out, const QRect *geometry, bool show) override;
    KRESULT CS_closeEditor(QWidget *window) override;
    KRESULT CS_reopenDefaultEditors(bool now) override;
    KRESULT CS_menuObject(const QString &name, QMenu **out) override;
    KRESULT CS_menuObjectFromID(int id, QMenu **out) override;
    KRESULT CS_activeWindow(QWidget **out) override;
    KRESULT CS_updatePortInformation() override;
    KRESULT CS_closeParent() override;
    KRESULT CS_showHelp(const QString &name) override;
    // Any thread; see UI_saveLoadUIstate.
    KRESULT CS_saveViaStream(QDataStream &stream) override;
    KRESULT CS_loadViaStream(QDataStream &stream) override;
    CompIMPInitialise_KELVA *CS_compInitialize() override;

    // ---- Window state
    // Writes (load false) or reads (load true) the window-state block; Ok.
    // Writing gathers the windows on the GUI thread: called elsewhere it
    // uses the records prepareStateForSave gathered for this thread, or asks
    // the GUI thread and waits a bounded time (the block is then only the
    // terminator when no answer came). Reading only collects the records and
    // may run on any thread.
    virtual KRESULT UI_saveLoadUIstate(bool load, QDataStream &stream);
    // Saves the open windows into the in-memory buffer (page removal); Ok.
    virtual KRESULT UI_saveUIState();
    // Reads the buffer back and asks for reopening (page shown); Ok.
    virtual KRESULT UI_loadUIState();
    // Any thread. Asks for reopening on the GUI thread; true when saved
    // windows are waiting.
    virtual bool UI_triggerSavedUILoading(bool force);

    // ---- Menus
    // Stores the menu bar (a QMenuBar or QMenu, may be null) and the
    // workspace and forgets every popup record (the popups stay).
    virtual void UI_assignContext(QWidget *menuBar, QMdiArea *workspace);
    // Puts "Close", "Close All" and a separator at the top of "&Windows".
    virtual void UI_setupDefaultMenus();
    virtual TMenuMapInfo *UI_menuObject(const QString &name);
    // The popup record of that name (created when missing), its id set to id.
    virtual TMenuMapInfo *UI_menuObjectFromID(const QString &name, int id);

    // ---- Opening (GUI thread)
    // Opens editor id of the add-on (id 0: all its default editors); *out
    // (may be null) receives the last window opened.
    void editor_helper(bool show, unsigned int id, TAddOnDescriptor *descriptor, QWidget **out,
                       const QRect *geometry, unsigned int flags);
    // The flag of editor_helper and open_any_editor that opens an editor as
    // a click with Control held does (the modifier's button-state bit).
    static constexpr unsigned int OpenRaw = 0x200;
    // Opens the editor a window key names, then lets pending events run; the
    // window when it still exists. The caller must not hold the memory lock.
    QWidget *open_any_editor(const QString &key, const QRect *geometry, unsigned int flags);

    // ---- Windows (GUI thread; elsewhere they do nothing)
    void doCloseWindow(QWidget *window);

    // GUI thread. The hidden parent of a parked workspace, made when asked.
    QWidget *stepParent(bool create);
    QMdiArea *workspace() const;
    // The menu bar (or menu) the menus go into, or null.
    QWidget *menuBar() const { return m_menuBar.data(); }
    IMemAPI *memapi() const;
    IPrefsQuery_KELVA *prefs() const;
    TInputOutput_KELVA *transport() const;
    bool checkSystemResources() const { return true; }
    TModalDialogObserver_KELVA *modalDialogObserver() const { return m_modalObserver; }

    // Any thread. True while a routine of the server that lets events run
    // (opening, reopening, closing) is on the GUI thread's stack: the
    // component is not taken apart under it.
    bool busy() const { return m_busy.load() > 0; }

    // Host thread, before a save through the service: gathers the window
    // records on the GUI thread, waiting at most timeoutMs, for the next
    // CS_saveViaStream on this thread. False when no answer came.
    bool prepareStateForSave(int timeoutMs);
    // Host thread. Drops what prepareStateForSave gathered for this thread.
    void discardPreparedState();

    // "%1;%2": the sub id in decimal, the add-on identifier in braces.
    static QString windowKey(int subId, const QUuid &addOn);
    // The window of a workspace frame, and the frame of a window (null
    // outside the workspace).
    static QMdiSubWindow *frameOf(QWidget *window);
    // A window is hidden when it or its frame is.
    static bool isHiddenWindow(QWidget *window);

    // How long a save off the GUI thread waits for the window records
    // (2000 ms unless a test shortens it).
    static void setStateGatherTimeout(int ms);
    static int stateGatherTimeout();

    // Number of records waiting to be reopened.
    int savedWindowCount() const;
    // The geometry a closed window had, by key (an invalid rectangle when none).
    QRect closedGeometry(const QString &key) const;
    // Whether the server holds the memory lock for a window being deleted.
    int deletionLocksHeld() const;

public slots:
    void editor_helper(quint32 id, TAddOnDescriptor *descriptor, quint32 flags);
    void doCloseWindow();
    void window_close(int);
    void doCloseAllWindows();
    void window_closeAll(int);
    void layerMenuAboutToShow();
    void createdEditorsDestroyedHandler(QObject *object);
    void doCascadeWindows();
    void doTileWindows();
    // GUI thread. Reopens the saved windows (or, with none saved, the
    // default editors); true when a saved record was processed.
    bool UI_reopenSavedEditorWindows();
    void windowsMenuAboutToShow();
    void destroyHiddenWindows();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Counts a routine that may let events run, so the teardown does not
    // take the component apart beneath it.
    class BusyScope
    {
    public:
        explicit BusyScope(CUserInterfaceServer_KELVA *server) : m_server(server) { ++m_server->m_busy; }
        ~BusyScope() { --m_server->m_busy; }
        BusyScope(const BusyScope &) = delete;
        BusyScope &operator=(const BusyScope &) = delete;

    private:
        CUserInterfaceServer_KELVA *m_server;
    };
    struct Record
    {
        QVariant key, geometry, data, state;
    };

    // GUI thread. The records of the visible windows (takes the memory lock).
    QList<Record> gatherWindowRecords();
    static void writeRecords(QDataStream &stream, const QList<Record> &records);
    // Places a new window into the workspace and at the geometry.
    void placeWindow(QWidget *window, const QRect *geometry, bool keep, bool tool);
    static void resizeWindow(QWidget *window, const QSize &size);
    // The size a frame adds around its window (title bar and borders).
    static QSize decoration(const QMdiSubWindow *frame);
    void showAndActivate(QWidget *window);
    // GUI thread. Runs a command on the windows under the memory lock, once
    // the open popups are closed (not at all when one stays open).
    void windowCommand(const std::function<void()> &command);
    void trackWindow(QWidget *window, int subId);
    void watchFrame(QWidget *window, QMdiSubWindow *frame);
    static void reopenBridge(QObject *server);
    static void gatherBridge(QObject *request);

    CompIMPInitialise_KELVA *m_component;
    QPointer<QMdiArea> m_workspace;
    QPointer<QWidget> m_menuBar;
    QWidget *m_stepParent = nullptr;          // owned
    QBuffer *m_stateBuffer = nullptr;          // owned

    // Records waiting to be reopened; guarded by m_savedMutex (a leaf lock).
    mutable std::mutex m_savedMutex;
    QList<Record> m_savedWindows;

    // Records gathered on the GUI thread for a save on another thread.
    std::mutex m_preparedMutex;
    std::thread::id m_preparedFor;
    bool m_prepared = false;
    QList<Record> m_preparedRecords;

    QMap<QString, QPointer<QWidget>> m_windows;   // window key -> window
    QMap<QString, QRect> m_geometry;              // window key -> geometry at its last close
    QHash<QObject *, int> m_subIds;               // window -> effective sub id (negative when reparented)
    QHash<QObject *, QPointer<QMdiSubWindow>> m_frames; // window -> its workspace frame
    QSet<QObject *> m_ownFrames;                  // frames the server made and watches
    QSet<QObject *> m_tracked;                    // windows whose destruction the server follows
    QSet<QObject *> m_deletionLocks;              // windows being deleted under the memory lock
    QMap<QString, TMenuMapInfo *> m_menus;        // popup name -> record (owned)

    std::atomic<bool> m_suppress{false};
    std::atomic<int> m_reopenRequests{0};
    std::atomic<int> m_busy{0};
    TModalDialogObserver_KELVA *m_modalObserver; // child of the server
    int m_closeAllId = -1;
    int m_closeId = -1;
    bool m_destroying = false;

    friend class TSlotRouter_KELVA;
};
