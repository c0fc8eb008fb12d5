// The services the editor component gives to add-ons and to the parameter
// memory service: editor windows, menus, module paths, help and the window
// state block.
//
// The vtable layout is part of the contract: exactly seventeen operations in
// the order below. No reference counting: callers never add or release
// references, and never delete the object through this interface.
//
// Threads: window, menu and stream operations belong to the GUI thread; an
// operation called elsewhere says so in its line. Result codes are KRESULT;
// every operation with an out-pointer answers Fail for a null out-pointer and
// does nothing else.
#pragma once

#include "IKUnknown.h"
#include "KResult.h"

#include <QUuid>

class QDataStream;
class QMenu;
class QPoint;
class QRect;
class QString;
class QWidget;
class CompIMPInitialise_KELVA;

class IClientServices
{
public:
    // GUI thread. *out receives the editor workspace (null when there is none,
    // not owned by the caller); Ok.
    virtual KRESULT CS_mainWidget(QWidget **out) = 0;

    // Any thread. path receives the folder of the add-on whose interface is
    // addOn; Fail for a null interface or an unknown add-on.
    virtual KRESULT CS_modulePath(IKUnknown *addOn, QString &path) = 0;

    // Any thread. *out receives the interface of the add-on with this identifier,
    // not AddRef'd; left as it was when none matches. Ok when *out is non-null afterwards, else Fail.
    virtual KRESULT CS_iUnk(const QUuid &addOn, IKUnknown **out) = 0;

    // GUI thread. *out receives the open window of (addOn, subId), null when none
    // (not owned by the caller); Fail for a sub id below 1.
    virtual KRESULT CS_isEditorOpened(const QUuid &addOn, int subId, QWidget **out) = 0;

    // GUI thread. Moves window into parent at the point; Fail for a null window, else Ok.
    virtual KRESULT CS_reparent(QWidget *window, QWidget *parent, const QPoint &at, bool show) = 0;

    // GUI thread. Opens editor editorId of the add-on addOn (the null identifier:
    // every add-on's default editors) at the optional geometry; *out receives the
    // window (owned by the workspace). Ok when a window resulted, else Fail.
    virtual KRESULT CS_openEditor(const QUuid &addOn, int editorId, QWidget **out,
                                  const QRect *geometry, bool show) = 0;

    // Any thread; acts on the GUI thread only (Fail elsewhere). Closes window,
    // or every editor window for null; Ok.
    virtual KRESULT CS_closeEditor(QWidget *window) = 0;

    // GUI thread. Reopens the saved editor windows now (true) or once the page
    // is shown (false); Ok.
    virtual KRESULT CS_reopenDefaultEditors(bool now) = 0;

    // GUI thread. *out receives the named popup of the menu bar, created when
    // missing (owned by the menu bar); Ok when non-null, else Fail.
    virtual KRESULT CS_menuObject(const QString &name, QMenu **out) = 0;

    // GUI thread. *out receives the first popup with this menu id (owned by the
    // menu bar); left as it was when none; Ok when non-null afterwards, else Fail.
    virtual KRESULT CS_menuObjectFromID(int id, QMenu **out) = 0;

    // GUI thread. *out receives the workspace's active window, null when none
    // (not owned by the caller); Ok.
    virtual KRESULT CS_activeWindow(QWidget **out) = 0;

    // GUI thread or under the component's lock, never while holding the
    // memory lock (the component mutex comes first). Re-reads the host's port
    // lists for every MIDI proxy; Fail without a component, else Ok.
    virtual KRESULT CS_updatePortInformation() = 0;

    // GUI thread. Closes the editor's outermost window above the workspace;
    // Fail without a workspace, else Ok.
    virtual KRESULT CS_closeParent() = 0;

    // GUI thread. Opens the help document "<name>.pdf"; Ok (a document that
    // cannot be opened is not reported here).
    virtual KRESULT CS_showHelp(const QString &name) = 0;

    // GUI thread. Writes the open editor windows' state block; the stream stays
    // the caller's. Ok, or the writer's failure.
    virtual KRESULT CS_saveViaStream(QDataStream &stream) = 0;

    // GUI thread. Reads that block back; the stream stays the caller's. Ok, or
    // the reader's failure.
    virtual KRESULT CS_loadViaStream(QDataStream &stream) = 0;

    // Any thread. The component behind the services, not counted; opaque to
    // every deliverable but the component itself. Not a result code.
    virtual CompIMPInitialise_KELVA *CS_compInitialize() = 0;

protected:
    ~IClientServices() = default;
};
