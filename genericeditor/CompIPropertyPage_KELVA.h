// The editor's property page: the host shows the editor inside one of its
// own windows through it. Activation builds the editor's main window on the
// host's window (CForeignWindowWrapper_KELVA) with the editor workspace in
// the middle and the add-ons' menus in its menu bar; showing reopens the
// saved editor windows; removal saves them, closes them and parks the
// workspace until the page is shown again.
//
// A top-level object of its own (made by the library's factory), not part of
// the component's aggregate. It holds one reference on the component given
// by SetObjects until the page is removed, so the component is never taken
// apart under a page that still shows it.
//
// Threads: the host may call from any thread; widget work runs on the GUI
// thread, carried there by parameter records (answered with 0 at once).
#pragma once

#include "genericeditor/TComFrame.h"
#include "interfaces/HostProtocol.h"

#include <QPointer>

#include <atomic>

class CAppServer;
class CForeignWindowWrapper_KELVA;
class CompIMPInitialise_KELVA;
class CUserInterfaceServer_KELVA;
class QMainWindow;

class CompIPropertyPage_KELVA : public TComObject<IPropertyPage, &IID_IPropertyPage>
{
public:
    // The page's class identifier, the one GetPages names.
    static const K_GUID guid;

    // Takes a hold on the application server. Count 1.
    CompIPropertyPage_KELVA();

    KRESULT SetPageSite(IPropertyPageSite *site) override;
    KRESULT Activate(WId parent, const tagRECT *rect, bool modal) override;
    KRESULT Deactivate() override;
    KRESULT GetPageInfo(tagPROPPAGEINFO *info) override;
    KRESULT SetObjects(uint32_t count, IKUnknown **objects) override;
    KRESULT Show(uint32_t command) override;
    KRESULT Move(const tagRECT *rect) override;
    KRESULT IsPageDirty() override;
    KRESULT Apply() override;
    KRESULT Help(const char16_t *helpDir) override;
    KRESULT TranslateAccelerator(void **message) override;

    // The component's user-interface server, or null.
    CUserInterfaceServer_KELVA *ui() const;
    // The component the page shows (the page's reference), or null.
    CompIMPInitialise_KELVA *component() const { return m_component.load(); }
    // GUI thread. The page's main window, or null.
    QMainWindow *pageWindow() const;
    // Any thread: on the GUI thread removes the page's windows, deletes the
    // page window and lets go of the component; elsewhere posts that.
    void removeUI();

    // Any thread. Number of pages alive in the process.
    static int instances();

private:
    ~CompIPropertyPage_KELVA() override;
    // The count reached 0: the page's windows go first; when that had to be
    // posted, the posted record's reference brings the page back here later.
    void destroyFrame() override;
    // GUI thread. Saves and closes the editor windows, parks the workspace.
    void do_removeUI();
    // Replaces the component held (one reference each).
    void setComponent(CompIMPInitialise_KELVA *component);

    QPointer<CForeignWindowWrapper_KELVA> m_window;
    std::atomic<CompIMPInitialise_KELVA *> m_component{nullptr}; // one reference held
    bool m_removing = false;
    CAppServer *m_appServer = nullptr; // one reference held
};
