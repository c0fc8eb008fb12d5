/*
 * Implements the property page's host calls. Each call that touches widgets first tests whether it
 * runs off the GUI thread while CAppServer::MS() holds. If so, it posts a parameter record and
 * answers at once; otherwise it does the work directly. Activate builds the wrapper window on the
 * host handle and puts the component's workspace and user-interface server into it. Show and Move
 * act on that window, and removeUI with do_removeUI take it apart and drop the component
 * reference.
 */
#include "genericeditor/CompIPropertyPage_KELVA.h"

#include "appserver/CAppServer.h"
#include "appserver/CForeignWindowWrapper_KELVA.h"
#include "genericeditor/CUserInterfaceServer_KELVA.h"
#include "genericeditor/CompIMPInitialise_KELVA.h"
#include "genericeditor/TSimpleMarshaller_KELVA.h"
#include "interfaces/IMemAPI.h"
#include "utilities/ComSupport.h"
#include "utilities/Utilities.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>

namespace {

// Raised by each constructor and lowered by each destructor; instances() reads it.
std::atomic<int> g_pages{0};

} // namespace

// 8C0D52A4-5C3E-5A57-9E0C-3C8E2C9D4B61
const K_GUID CompIPropertyPage_KELVA::guid(0x8C0D52A4, 0x5C3E, 0x5A57, 0x9E, 0x0C, 0x3C, 0x8E, 0x2C, 0x9D, 0x4B,
                                           0x61);

CompIPropertyPage_KELVA::CompIPropertyPage_KELVA() : TComObject(nullptr, nullptr)
{
    ++g_pages;
    // This hold is given back in destroyFrame, after the page itself is deleted.
    m_appServer = CAppServer::Instance();
    m_removing = false;
}

CompIPropertyPage_KELVA::~CompIPropertyPage_KELVA()
{
    setComponent(nullptr);
    --g_pages;
}

int CompIPropertyPage_KELVA::instances()
{
    return g_pages.load();
}

void CompIPropertyPage_KELVA::destroyFrame()
{
    // This is the same test removeUI uses to decide whether to post. It is taken before removeUI,
    // so the page is deleted here only when removeUI ran at once.
    const bool onGuiThread = NS_Utilities::mainThreadRunning() || !CAppServer::MS();
    removeUI();
    if (!onGuiThread)
        return; // the posted removal holds the page and ends it on the GUI thread
    // Kept in a local because the member is gone once delete this has run.
    CAppServer *server = m_appServer;
    delete this;
    if (server)
        server->release();
}

void CompIPropertyPage_KELVA::setComponent(CompIMPInitialise_KELVA *component)
{
    // The new component gets its reference before the old one loses its own, so passing the
    // component already held never lets its count reach zero in between.
    if (component)
        component->AddRef();
    if (CompIMPInitialise_KELVA *old = m_component.exchange(component))
        old->Release();
}

CUserInterfaceServer_KELVA *CompIPropertyPage_KELVA::ui() const
{
    CompIMPInitialise_KELVA *component = m_component.load();
    return component ? component->ui() : nullptr;
}

QMainWindow *CompIPropertyPage_KELVA::pageWindow() const
{
    return m_window.data();
}

KRESULT CompIPropertyPage_KELVA::SetPageSite(IPropertyPageSite *)
{
    return KResult::Ok;
}

KRESULT CompIPropertyPage_KELVA::SetObjects(uint32_t count, IKUnknown **objects)
{
    // Anything but exactly one non-null object is accepted without changing the component held.
    if (!objects || count != 1 || !objects[0])
        return KResult::Ok;
    void *out = nullptr;
    if (objects[0]->QueryInterface(IID_IMPInitialise(), &out) != KResult::Ok || !out)
        return KResult::Ok;
    auto *initialise = static_cast<IMPInitialise *>(out);
    // An object that is not this library's component casts to null, which lets go of the component
    // held before. setComponent takes its own reference, so the one from QueryInterface is
    // released next.
    setComponent(dynamic_cast<CompIMPInitialise_KELVA *>(initialise));
    initialise->Release();
    return KResult::Ok;
}

KRESULT CompIPropertyPage_KELVA::GetPageInfo(tagPROPPAGEINFO *info)
{
    if (!info)
        return KResult::InvalidArg;
    CompIMPInitialise_KELVA *component = m_component.load();
    info->cb = sizeof(tagPROPPAGEINFO);
    info->reserved0 = 0;
    info->pszTitle = CreateOLEText(QStringLiteral("RX1/RX2 (Multi)"));
    // Before SetObjects the page reports the size every component starts with.
    info->size.cx = component ? component->pageWidth() : CompIMPInitialise_KELVA::DefaultPageWidth;
    info->size.cy = component ? component->pageHeight() : CompIMPInitialise_KELVA::DefaultPageHeight;
    info->pszDocString = CreateOLEText(QString());
    info->pszHelpFile = CreateOLEText(QString());
    info->dwHelpContext = 0;
    info->reserved1 = 0;
    return KResult::Ok;
}

KRESULT CompIPropertyPage_KELVA::Activate(WId parent, const tagRECT *rect, bool)
{
    // Off the GUI thread the rect is copied into the record; a null rect posts nothing, as the
    // GUI-thread branch would ignore it anyway.
    if (!NS_Utilities::mainThreadRunning() && CAppServer::MS()) {
        if (rect)
            TSimpleMarshaller_KELVA::post(new IPropertyPage_Activate_params_KELVA(this, parent, *rect),
                                          &IPropertyPage_Activate_params_KELVA::marshall);
        return KResult::Ok;
    }
    CompIMPInitialise_KELVA *component = m_component.load();
    // A second Activate while a window exists does nothing, so the page builds at most one window.
    if (!component || m_window || !rect)
        return KResult::Ok;
    const QPoint position(rect->left, rect->top);
    // Left 10, right 410, top 20, bottom 320 gives a 400 by 300 window at (10, 20).
    const QSize size(rect->right - rect->left, rect->bottom - rect->top);
    auto *window = new CForeignWindowWrapper_KELVA(parent, &position, &size);
    // The QPointer turns null when the widget is deleted elsewhere, and the later window checks
    // rely on that.
    m_window = window;
    window->resize(size);
    CUserInterfaceServer_KELVA *server = component->ui();
    // Without a user-interface server the window stays up but empty.
    if (!server)
        return KResult::Ok;
    QMdiArea *ws = component->workspace(window);
    window->setCentralWidget(ws);
    // The server gets the menu bar and workspace before the component creates its user-interface
    // elements through it.
    server->UI_assignContext(window->menuBar(), ws);
    component->createUIElements(server);
    window->show();
    ws->show();
    return KResult::Ok;
}

KRESULT CompIPropertyPage_KELVA::Deactivate()
{
    removeUI();
    return KResult::Ok;
}

KRESULT CompIPropertyPage_KELVA::Show(uint32_t command)
{
    if (!NS_Utilities::mainThreadRunning() && CAppServer::MS()) {
        TSimpleMarshaller_KELVA::post(new IPropertyPage_Show_params_KELVA(this, command),
                                      &IPropertyPage_Show_params_KELVA::marshall);
        return KResult::Ok;
    }
    // Before Activate, or after removal, there is no window, so the answer is Unexpected.
    if (!m_window)
        return KResult::Unexpected;
    // Commands 1 and 5 show the window and reload the saved editor-window state; 0 only hides it;
    // any other command is InvalidArg.
    if (command == 1 || command == 5) {
        m_window->show();
        if (CUserInterfaceServer_KELVA *server = ui())
            server->UI_loadUIState();
        return KResult::Ok;
    }
    if (command == 0) {
        m_window->hide();
        return KResult::Ok;
    }
    return KResult::InvalidArg;
}

KRESULT CompIPropertyPage_KELVA::Move(const tagRECT *rect)
{
    if (!rect)
        return KResult::Ok;
    if (!NS_Utilities::mainThreadRunning() && CAppServer::MS()) {
        TSimpleMarshaller_KELVA::post(new IPropertyPage_Move_params_KELVA(this, *rect),
                                      &IPropertyPage_Move_params_KELVA::marshall);
        return KResult::Ok;
    }
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;
    // The size reaches the component even when no window exists yet.
    if (CompIMPInitialise_KELVA *component = m_component.load())
        component->setPageSize(width, height);
    if (m_window)
        m_window->resize(width, height);
    return KResult::Ok;
}

KRESULT CompIPropertyPage_KELVA::IsPageDirty()
{
    return KResult::Ok;
}

KRESULT CompIPropertyPage_KELVA::Apply()
{
    return KResult::Ok;
}

KRESULT CompIPropertyPage_KELVA::Help(const char16_t *)
{
    return KResult::Ok;
}

KRESULT CompIPropertyPage_KELVA::TranslateAccelerator(void **)
{
    return KResult::NotImplemented;
}

void CompIPropertyPage_KELVA::removeUI()
{
    if (!NS_Utilities::mainThreadRunning() && CAppServer::MS()) {
        TSimpleMarshaller_KELVA::post(new IPropertyPage_removeUI_params(this), &IPropertyPage_removeUI_params::marshall);
        return;
    }
    do_removeUI();
    // Deleting through data() does nothing when the window is already gone, because the QPointer
    // then yields null.
    delete m_window.data();
    // The component reference goes last, after its workspace has been taken out of the window.
    setComponent(nullptr);
}

void CompIPropertyPage_KELVA::do_removeUI()
{
    CForeignWindowWrapper_KELVA *window = m_window.data();
    CompIMPInitialise_KELVA *component = m_component.load();
    // m_removing keeps a nested call, made while the windows close, from running the teardown
    // twice.
    if (!m_removing && window && component) {
        m_removing = true;
        IMemAPI *service = component->memAPI();
        if (service)
            service->MAPI_setIgnoreIntermediateChanges(true);
        window->hide();
        if (CUserInterfaceServer_KELVA *server = component->ui()) {
            server->destroyHiddenWindows();
            // The state is saved before the windows close, so a later Show can reopen them.
            server->UI_saveUIState();
            server->doCloseAllWindows();
            server->UI_assignContext(nullptr, nullptr);
        }
        component->doNotifyAboutUIEvent(1);
        // The workspace leaves the page window before that goes.
        if (m_window && m_window->centralWidget() == component->currentWorkspace())
            m_window->takeCentralWidget();
        component->workspace(nullptr);
        if (service)
            service->MAPI_setIgnoreIntermediateChanges(false);
        m_removing = false;
    }
    // A window still sitting on a host handle is re-parented to none before removeUI deletes it.
    if (m_window && m_window->hostHandle())
        m_window->mySetParent(0, nullptr, nullptr, false);
}
