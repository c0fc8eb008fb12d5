// Taking the component apart: from any thread, under an event flood, with
// a modal dialog open, with the GUI thread busy; and the memory lock around
// the deletion of editor windows, taken and given back exactly once.
#include "EditorFixture.h"
#include "support/ModalWatch.h"

#include <QDialog>
#include <QMdiSubWindow>
#include <QTimer>

#include <condition_variable>
#include <thread>

using namespace EditorFixture;
using FakeAddOns::Editor;

namespace {

class Teardown : public Test
{
protected:
    void SetUp() override
    {
        Test::SetUp();
        addOn = addAddOn(1, QStringLiteral("pages"));
        addOn->editors[1] = Editor::withFlags(0x41); // the mixer
        addOn->editors[2] = Editor::withFlags2(0x01); // kept
        addOn->editors[3] = Editor();
    }
    void TearDown() override
    {
        // Sets the teardown wait back to 4000, since one test lowers it to 50 through a static
        // setter.
        CompIMPInitialise_KELVA::setTeardownWait(4000);
        Test::TearDown();
    }
    // The page shown with the mixer, a kept window hidden and another open.
    void start()
    {
        ASSERT_EQ(connect(), KResult::Ok);
        const QUuid ids[2] = {kIn1, kOut1};
        comp->inputOutput(0)->selectPorts(ids, 0);
        activatePage();
        ASSERT_EQ(page->Show(1), KResult::Ok);
        // Editor 2 is opened and closed at once, leaving its window kept but hidden, while editor
        // 3 stays open.
        ui()->CS_closeEditor(open(addOn->id(), 2));
        open(addOn->id(), 3);
    }
    IMPEventFilter *newFilter()
    {
        void *out = nullptr;
        // Each call adds a reference that the flood thread releases when it stops.
        EXPECT_EQ(component->QueryInterface(IID_IMPEventFilter(), &out), KResult::Ok);
        return static_cast<IMPEventFilter *>(out);
    }
    // Whether a thread other than this one can take the memory lock.
    bool lockFreeForOtherThreads()
    {
        bool free = false;
        // The test thread may already hold the lock, so the check must run on another thread, and
        // a successful try is given back at once with MAPI_lock(false).
        std::thread other([&] {
            free = service.MAPI_tryLock() == KResult::Ok;
            if (free)
                service.MAPI_lock(false);
        });
        other.join();
        return free;
    }
    static bool allGone()
    {
        return CompIMPInitialise_KELVA::instances() == 0 && CompIPropertyPage_KELVA::instances() == 0;
    }
    FakeAddOns::FakeAddOn *addOn = nullptr;
};

} // namespace

TEST_F(Teardown, EventsFloodFromTwoThreadsWhileAnotherDeactivatesDisconnectsAndReleases)
{
    start();
    std::atomic<bool> stop{false};
    std::atomic<int> flooding{2};
    std::atomic<bool> closed{false};
    // Each flood thread sends queues of eight SysEx events through its own filter until told to
    // stop.
    auto flood = [&](IMPEventFilter *filter) {
        while (!stop.load()) {
            FakeHost::Queue queue;
            for (int i = 0; i < 8; ++i)
                queue.addSysEx(11, QByteArray::fromHex("43100000F7"));
            filter->MPOnEvents(&queue, FakeHost::Queue::pending());
        }
        // Each flood holds the component; the last of them ends it.
        filter->Release();
        --flooding;
    };
    std::thread first(flood, newFilter());
    std::thread second(flood, newFilter());
    // The test takes the fixture's pointers, so the fixture's teardown does not release them
    // again.
    IPropertyPage *shownPage = page;
    IMPInitialise *shown = component;
    page = nullptr;
    component = nullptr;
    std::thread closer([&] {
        shownPage->Deactivate();
        shown->MPDisconnect();
        shownPage->Release();
        shown->Release();
        closed = true;
    });
    EXPECT_TRUE(FakeHost::processEventsUntil([&] { return closed.load(); }));
    // The filter references keep the component alive after the closer has finished.
    EXPECT_EQ(CompIMPInitialise_KELVA::instances(), 1) << "the floods still hold it";
    stop = true;
    // Stopping the floods drops the last references, and the component and page must then go while
    // events are processed.
    EXPECT_TRUE(FakeHost::processEventsUntil([&] { return flooding.load() == 0 && allGone(); }));
    first.join();
    second.join();
    closer.join();
    // The add-on was released exactly once.
    EXPECT_EQ(log.lines(QStringLiteral("release")), QStringList({"release pages"}));
}

TEST_F(Teardown, AModalDialogOpenWhenTheLastReferenceGoesIsClosedFirst)
{
    // Editor 4 runs as a dialog, whose exec blocks in a nested event loop.
    addOn->editors[4] = Editor::withFlags(0x08); // a dialog
    start();
    std::atomic<bool> dialogOpen{false};
    addOn->onExecute = [&] {
        QDialog modal;
        // The timer fires only inside the dialog's own event loop, so dialogOpen means the modal
        // loop is running.
        QTimer::singleShot(0, &modal, [&] { dialogOpen = true; });
        const int result = modal.exec();
        log.add(QStringLiteral("dialog ended %1").arg(result));
    };
    IPropertyPage *shownPage = page;
    IMPInitialise *shown = component;
    page = nullptr;
    component = nullptr;
    std::atomic<bool> released{false};
    std::thread releaser([&] {
        // The host thread waits for the dialog to be running before it tears the component down.
        while (!dialogOpen.load())
            std::this_thread::yield();
        shownPage->Deactivate();
        shown->MPDisconnect();
        shownPage->Release();
        shown->Release();
        released = true;
    });
    // Runs the action: its dialog's own event loop carries the host's calls.
    // The watch ends the dialog should the teardown not.
    const TestSupport::ModalWatch limit({}, TestSupport::everyWindow, 20000);
    QWidget *none = nullptr;
    // Opening editor 4 runs onExecute, and this call blocks until the dialog ends.
    ui()->CS_openEditor(addOn->id(), 4, &none, nullptr, true);
    EXPECT_FALSE(limit.timedOut) << "the teardown left " << limit.atTimeout.toStdString();
    EXPECT_TRUE(FakeHost::processEventsUntil([&] { return released.load() && allGone(); }));
    releaser.join();
    const QStringList lines = log.lines();
    const auto ended = lines.indexOf(QStringLiteral("dialog ended 0"));
    const auto gone = lines.indexOf(QStringLiteral("release pages"));
    ASSERT_GE(ended, 0) << "the dialog was rejected";
    ASSERT_GE(gone, 0);
    EXPECT_LT(ended, gone) << "the add-on went only after its dialog had returned";
}

TEST_F(Teardown, AHostThreadReleasingLastReturnsWhileTheGuiThreadIsBusy)
{
    start();
    // A short teardown wait, so a host thread's Release gives up waiting for the busy GUI thread.
    CompIMPInitialise_KELVA::setTeardownWait(50);
    page->Deactivate();
    page->Release();
    page = nullptr;
    component->MPDisconnect();
    IMPInitialise *shown = component;
    component = nullptr;
    // The page goes first, so the component's Release is the last reference.
    FakeHost::processEventsUntil([] { return CompIPropertyPage_KELVA::instances() == 0; });

    // The GUI thread is held until the host thread's Release has returned.
    std::mutex mutex;
    std::condition_variable changed;
    bool returned = false;
    std::thread releaser([&] {
        shown->Release();
        std::lock_guard<std::mutex> lock(mutex);
        returned = true;
        changed.notify_all();
    });
    {
        // The GUI thread waits here and processes no events until the host thread's Release
        // returns.
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return returned; }))
            << "the host's call must not wait for the GUI thread for ever";
    }
    releaser.join();
    // The release returned without the GUI thread, so the component is still there, waiting to be
    // taken apart.
    EXPECT_EQ(CompIMPInitialise_KELVA::instances(), 1) << "taken apart when the GUI thread gets to it";
    // Once events run, the queued teardown completes.
    EXPECT_TRUE(FakeHost::processEventsUntil(&allGone));
}

namespace {

struct DeletionCase
{
    const char *name;
    // How the window goes.
    enum How { Closed, FrameDeletedLater, WindowDeletedLater, WindowDeleted, ReparentedThenDeletedLater } how;
    // The memory lock the server holds while the window is destroyed.
    int lockWhileDestroyed;
};

class WindowDeletion : public Teardown, public ::testing::WithParamInterface<DeletionCase>
{
};

} // namespace

TEST_P(WindowDeletion, TheMemoryLockIsHeldWhileAWindowGoesAndGivenBackOnce)
{
    const DeletionCase &c = GetParam();
    start();
    QWidget *window = open(addOn->id(), 3);
    ASSERT_NE(window, nullptr);
    // The MDI subwindow that holds the editor in the workspace.
    QMdiSubWindow *frame = CUserInterfaceServer_KELVA::frameOf(window);
    ASSERT_NE(frame, nullptr);
    // Clears the log so only this deletion's destroy line is checked.
    log.clear();
    switch (c.how) {
    case DeletionCase::Closed:
        ui()->CS_closeEditor(window);
        break;
    case DeletionCase::FrameDeletedLater:
        frame->deleteLater();
        break;
    case DeletionCase::WindowDeletedLater:
        window->deleteLater();
        break;
    case DeletionCase::WindowDeleted:
        delete window;
        break;
    case DeletionCase::ReparentedThenDeletedLater:
        // The window is moved out of the workspace onto the host widget before its deferred
        // deletion.
        ui()->CS_reparent(window, &host, QPoint(0, 0), false);
        window->deleteLater();
        break;
    }
    // Runs the deferred deletions, so every case has finished destroying the window.
    runDeferredDeletes();
    EXPECT_EQ(log.lines(QStringLiteral("destroy")), QStringList({QStringLiteral("destroy 3 lock=%1").arg(c.lockWhileDestroyed)}));
    // With no deletion lock held and a lock depth of zero, the lock was given back exactly once.
    EXPECT_EQ(ui()->deletionLocksHeld(), 0);
    EXPECT_EQ(service.lockDepth(), 0);
    EXPECT_FALSE(service.m_unheldRelease.load());
    QWidget *registered = nullptr;
    // The editor is no longer registered as open.
    ui()->CS_isEditorOpened(addOn->id(), 3, &registered);
    EXPECT_EQ(registered, nullptr);
    // No empty frame is left behind in the workspace.
    for (QMdiSubWindow *f : workspace()->subWindowList())
        EXPECT_NE(f->widget(), nullptr);
    EXPECT_TRUE(lockFreeForOtherThreads()) << "another thread can take the memory lock now";
}

// Each case is named after its name field, so a failure shows which way of deleting broke.
INSTANTIATE_TEST_SUITE_P(Ways, WindowDeletion,
                         ::testing::Values(DeletionCase{"closed", DeletionCase::Closed, 1},
                                           DeletionCase{"frameLater", DeletionCase::FrameDeletedLater, 1},
                                           DeletionCase{"windowLater", DeletionCase::WindowDeletedLater, 1},
                                           DeletionCase{"deleted", DeletionCase::WindowDeleted, 0},
                                           DeletionCase{"reparented", DeletionCase::ReparentedThenDeletedLater, 1}),
                         [](const ::testing::TestParamInfo<DeletionCase> &info) { return std::string(info.param.name); });

namespace {

// Keeps its object from being deleted later, as a filter of an add-on might.
class DeletionKeeper : public QObject
{
public:
    // Swallows every DeferredDelete event sent to a watched object and lets all other events
    // through.
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::DeferredDelete; }
};

} // namespace

TEST_F(Teardown, ADeferredDeletionHoldsTheMemoryLockOnlyForItselfEvenWhenAnotherFilterWouldStopIt)
{
    DeletionKeeper keeper;
    // Installed before the server's own filter, so it sees the event after it.
    addOn->onCreate = [&keeper](QWidget *window) { window->installEventFilter(&keeper); };
    start();
    QPointer<QWidget> window = open(addOn->id(), 3);
    ASSERT_FALSE(window.isNull());
    window->deleteLater();
    runDeferredDeletes();
    EXPECT_TRUE(window.isNull()) << "the deletion the server took the lock for happened";
    EXPECT_EQ(ui()->deletionLocksHeld(), 0);
    // Both counts are back to zero even though a filter tried to stop the deletion.
    EXPECT_EQ(service.lockDepth(), 0);
    EXPECT_TRUE(lockFreeForOtherThreads()) << "another thread can take the memory lock";
}
