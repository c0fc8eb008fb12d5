// The property page: what the host learns of it, its activation inside the
// host's window, showing, moving and removal, also when the host calls from
// its own threads.
#include "EditorFixture.h"

#include "appserver/CForeignWindowWrapper_KELVA.h"
#include "genericeditor/CompISpecifyPropertyPages.h"

#include <QMainWindow>

#include <cstdlib>
#include <thread>

using namespace EditorFixture;
using FakeAddOns::Editor;

namespace {

class PropertyPage : public Test
{
protected:
    // Builds a tagRECT from left, top, right and bottom, the order Activate and Move take.
    tagRECT rect(int l, int t, int r, int b) { return tagRECT{l, t, r, b}; }
    QMainWindow *pageWindow() const
    {
        // pageWindow exists only on the implementing class, so the interface pointer is cast down;
        // with no page the result is null.
        return page ? static_cast<CompIPropertyPage_KELVA *>(page)->pageWindow() : nullptr;
    }
    // A new page on the component, activated and shown.
    void showPage()
    {
        // A failed ASSERT in a void helper returns only from the helper, not from the calling
        // test.
        activatePage();
        ASSERT_EQ(page->Show(1), KResult::Ok);
    }
    void removePage()
    {
        // Deactivate comes before Release; running deferred deletes then lets the page's objects
        // actually go before the test looks.
        page->Deactivate();
        page->Release();
        page = nullptr;
        runDeferredDeletes();
    }
};

} // namespace

TEST_F(PropertyPage, TheComponentNamesOnePageAndThePageDescribesItself)
{
    void *out = nullptr;
    ASSERT_EQ(component->QueryInterface(IID_ISpecifyPropertyPages(), &out), KResult::Ok);
    auto *pages = static_cast<ISpecifyPropertyPages *>(out);
    // GetPages fills a counted array that the caller frees with std::free.
    tagCAUUID list{};
    ASSERT_EQ(pages->GetPages(&list), KResult::Ok);
    ASSERT_EQ(list.cElems, 1u);
    EXPECT_EQ(list.pElems[0], CompIPropertyPage_KELVA::guid);
    std::free(list.pElems);
    // A null list is reported as OutOfMemory, not InvalidArg.
    EXPECT_EQ(pages->GetPages(nullptr), KResult::OutOfMemory);
    pages->Release();

    page = makePage();
    tagPROPPAGEINFO info{};
    ASSERT_EQ(page->GetPageInfo(&info), KResult::Ok);
    // cb must carry the struct's size, and the strings are UTF-16.
    EXPECT_EQ(info.cb, sizeof(tagPROPPAGEINFO));
    EXPECT_EQ(QString::fromUtf16(info.pszTitle), QStringLiteral("RX1/RX2 (Multi)"));
    EXPECT_EQ(info.size.cx, 996) << "before SetObjects: the size every component starts with";
    EXPECT_EQ(info.size.cy, 716);
    EXPECT_EQ(QString::fromUtf16(info.pszDocString), QString());
    // Every string in the info belongs to the caller and is freed, including the empty doc string.
    std::free(info.pszTitle);
    std::free(info.pszDocString);
    std::free(info.pszHelpFile);
    EXPECT_EQ(page->GetPageInfo(nullptr), KResult::InvalidArg);
    // Show before Activate has no window to show.
    EXPECT_EQ(page->Show(1), KResult::Unexpected) << "no page window yet";
    EXPECT_EQ(page->TranslateAccelerator(nullptr), KResult::NotImplemented);

    // Two objects, even the same component twice, leave the page with no component, yet Activate
    // still returns Ok.
    IKUnknown *two[2] = {component, component};
    page->SetObjects(2, two);
    const tagRECT r = rect(0, 0, 640, 480);
    EXPECT_EQ(page->Activate(host.winId(), &r, false), KResult::Ok);
    EXPECT_EQ(pageWindow(), nullptr) << "two objects: no component, nothing to show";
}

TEST_F(PropertyPage, ActivationBuildsTheMainWindowOnTheHostsWindowOnceAndMoveResizesIt)
{
    ASSERT_EQ(connect(), KResult::Ok);
    activatePage(QRect(0, 0, 640, 480));
    QMainWindow *window = pageWindow();
    ASSERT_NE(window, nullptr);
    // The window wraps the host's foreign window, sits on the host widget and carries the
    // component's workspace, the same one the service reports.
    EXPECT_NE(dynamic_cast<CForeignWindowWrapper_KELVA *>(window), nullptr);
    EXPECT_EQ(window->parentWidget(), &host);
    EXPECT_EQ(window->centralWidget(), workspace());
    EXPECT_EQ(window->size(), QSize(640, 480));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(service.MAPI_workspace(nullptr), workspace());

    const tagRECT again = rect(0, 0, 100, 100);
    // A second Activate with another size keeps the window already built.
    page->Activate(host.winId(), &again, false);
    EXPECT_EQ(pageWindow(), window) << "a second activation changes nothing";

    // In this test 0 hides the window, 1 and 5 show it, and 2 is refused.
    EXPECT_EQ(page->Show(2), KResult::InvalidArg);
    EXPECT_EQ(page->Show(0), KResult::Ok);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(page->Show(5), KResult::Ok);
    EXPECT_TRUE(window->isVisible());

    const tagRECT moved = rect(0, 0, 800, 600);
    // Move resizes the window, and GetPageInfo then reports the new size instead of the starting
    // one.
    page->Move(&moved);
    EXPECT_EQ(window->size(), QSize(800, 600));
    tagPROPPAGEINFO info{};
    page->GetPageInfo(&info);
    EXPECT_EQ(info.size.cx, 800);
    EXPECT_EQ(info.size.cy, 600);
    std::free(info.pszTitle);
    std::free(info.pszDocString);
    std::free(info.pszHelpFile);
}

TEST_F(PropertyPage, CallsFromAHostThreadAnswerAtOnceAndRunOnTheGuiThreadInOrder)
{
    ASSERT_EQ(connect(), KResult::Ok);
    page = makePage();
    IKUnknown *objects[1] = {component};
    page->SetObjects(1, objects);
    const WId parent = host.winId();
    KRESULT results[4] = {1, 1, 1, 1};
    // A plain thread stands in for the host's; each call answers at once and queues its work for
    // the GUI thread, so even Show(2), refused on the GUI thread, returns Ok here.
    std::thread hostThread([&] {
        const tagRECT r{0, 0, 500, 400};
        const tagRECT moved{0, 0, 520, 410};
        results[0] = page->Activate(parent, &r, false);
        results[1] = page->Show(1);
        results[2] = page->Move(&moved);
        results[3] = page->Show(2);
    });
    hostThread.join();
    for (KRESULT r : results)
        EXPECT_EQ(r, KResult::Ok);
    EXPECT_EQ(pageWindow(), nullptr) << "nothing happened on the host thread";
    // Processing events runs the queued calls in order; a width of 520 shows that Move ran after
    // Activate's 500.
    EXPECT_TRUE(FakeHost::processEventsUntil([&] { return pageWindow() && pageWindow()->width() == 520; }));
    EXPECT_TRUE(pageWindow()->isVisible());

    // Deactivate from another thread also only queues the removal, so the window stays until
    // events run.
    std::thread remover([&] { page->Deactivate(); });
    remover.join();
    EXPECT_NE(pageWindow(), nullptr);
    EXPECT_TRUE(FakeHost::processEventsUntil([&] { return pageWindow() == nullptr; }));
}

TEST_F(PropertyPage, AddOnsAreInitialisedWhenThePageIsActivatedBeforeTheConnection)
{
    FakeAddOns::FakeAddOn *addOn = addAddOn(1, QStringLiteral("pages"));
    Editor mixer;
    mixer.menuPath = QStringLiteral("&Windows[/]Mixer");
    addOn->editors[1] = mixer;
    // Activation builds the interface before there is a memory service, so the add-on gets its ui
    // call but no init.
    activatePage();
    EXPECT_TRUE(log.lines(QStringLiteral("init")).isEmpty()) << "no memory to bind them to yet";
    EXPECT_EQ(log.lines(QStringLiteral("ui")), QStringList({"ui pages 0"}));
    ASSERT_EQ(connect(), KResult::Ok);
    EXPECT_EQ(log.lines(QStringLiteral("init")), QStringList({"init pages services"}));
    EXPECT_EQ(addOn->memory(), static_cast<IMemAPI *>(&service));
    // A disconnect and a reconnect must not initialise the same add-on a second time.
    component->MPDisconnect();
    ASSERT_EQ(connect(), KResult::Ok);
    EXPECT_EQ(log.lines(QStringLiteral("init")).size(), 1) << "once per add-on";
}

TEST_F(PropertyPage, TheFirstShowingOpensTheDefaultEditorsAndRemovalKeepsTheOpenWindowsForTheNext)
{
    FakeAddOns::FakeAddOn *addOn = addAddOn(1, QStringLiteral("pages"));
    // Editor 1 opens by itself on the first showing; editor 2 opens only when asked.
    addOn->editors[1] = Editor::withFlags(0x41); // the mixer
    addOn->editors[2] = Editor();
    ASSERT_EQ(connect(), KResult::Ok);
    showPage();
    ASSERT_EQ(windows().size(), 1);
    EXPECT_EQ(windows()[0]->subId(), 1);
    // Opening editor 2 leaves two windows open at removal.
    open(addOn->id(), 2);
    // QPointer turns null if the workspace is deleted, so the check below shows whether it
    // outlived the page.
    const QPointer<QMdiArea> ws = workspace();

    log.clear();
    removePage();
    EXPECT_EQ(log.lines(QStringLiteral("ui")), QStringList({"ui pages 1"}));
    EXPECT_EQ(service.m_lastUiEvent.load(), 1);
    EXPECT_TRUE(ws) << "the workspace waits for the next page";
    EXPECT_TRUE(windows().isEmpty());

    // Showing again brings both windows back in their former order, in the same workspace.
    showPage();
    EXPECT_EQ(workspace(), ws.data());
    ASSERT_EQ(windows().size(), 2);
    EXPECT_EQ(windows()[0]->subId(), 1);
    EXPECT_EQ(windows()[1]->subId(), 2);

    // Removed with no window open, the page comes back empty: the default
    // editors open only the first time.
    ui()->CS_closeEditor(nullptr);
    runDeferredDeletes();
    removePage();
    showPage();
    EXPECT_TRUE(windows().isEmpty());
}

TEST_F(PropertyPage, ThePageHoldsTheComponentUntilItIsRemoved)
{
    ASSERT_EQ(connect(), KResult::Ok);
    activatePage();
    // The test drops its own reference and disconnects, so only the activated page keeps the
    // component alive.
    component->MPDisconnect();
    component->Release();
    component = nullptr;
    runDeferredDeletes();
    EXPECT_EQ(CompIMPInitialise_KELVA::instances(), 1) << "still shown by the page";
    // Deactivation lets go of the component, which is destroyed once deferred deletes run.
    page->Deactivate();
    runDeferredDeletes();
    EXPECT_EQ(CompIMPInitialise_KELVA::instances(), 0);
    // The page object itself still needs its own Release.
    page->Release();
    page = nullptr;
}
