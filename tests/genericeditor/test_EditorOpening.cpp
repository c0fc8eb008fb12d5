// Opening editors: how the record's bits decide between reusing a window,
// making a new one and running a one-shot action; placement, fonts and the
// memory lock around the add-on's work.
#include "EditorFixture.h"

#include <QLabel>
#include <QMdiSubWindow>

using namespace EditorFixture;
using FakeAddOns::Editor;
using FakeAddOns::FakeEditor;

namespace {

// Registers one add-on with id 1, named "pages", before each test; each test fills in its editor
// records before calling start.
class EditorOpening : public Test
{
protected:
    void SetUp() override
    {
        Test::SetUp();
        addOn = addAddOn(1, QStringLiteral("pages"));
    }
    void start()
    {
        ASSERT_EQ(connect(), KResult::Ok);
        activatePage();
        // Cleared so that only the entries made by the test's own openings are left in the log.
        log.clear();
    }
    FakeAddOns::FakeAddOn *addOn = nullptr;
};

// One row of the table: the editor record's two flag bytes, what happened before, and what the
// opening under test is expected to do.
struct OpeningCase
{
    const char *name;
    // As the rows use them: 0x01 reusable, 0x08 a one-shot action, 0x10 quiet, 0x20 an action that
    // hands back its widget, 0x40 a default editor, 0x80 a tool window.
    uint8_t flags;
    // As the rows use them: 0x01 keeps the window when the user closes it, 0x02 closes the
    // add-on's other windows first.
    uint8_t flags2;
    // What happened before the opening under test: nothing, the same editor
    // opened, or opened and then closed by the user.
    enum Before { Nothing, Open, OpenedAndClosed } before;
    // Expected of the opening under test.
    bool creates;
    bool givesTheEarlierWindow;
    bool executes;
    bool returnsWindow;
    // Counts every creation, the earlier opening's included.
    int creationsInAll;
};

// For example "reusable, closed": the first opening creates one window, the user closes it and
// without the kept bit it is gone, so the reopening creates again for 2 in all; with flags2 0x01
// the closed window is only hidden and is given back, for 1.
const OpeningCase kOpeningCases[] = {
    {"reusable, first", 0x01, 0, OpeningCase::Nothing, true, false, false, true, 1},
    {"reusable, open", 0x01, 0, OpeningCase::Open, false, true, false, true, 1},
    {"reusable kept, closed", 0x01, 0x01, OpeningCase::OpenedAndClosed, false, true, false, true, 1},
    {"reusable, closed", 0x01, 0, OpeningCase::OpenedAndClosed, true, false, false, true, 2},
    {"not reusable, open", 0x00, 0, OpeningCase::Open, true, false, false, true, 2},
    {"not reusable kept, open", 0x00, 0x01, OpeningCase::Open, true, false, false, true, 2},
    {"action", 0x08, 0, OpeningCase::Nothing, true, false, true, false, 1},
    {"action, again", 0x08, 0, OpeningCase::Open, true, false, true, false, 2},
    {"reusable action", 0x09, 0, OpeningCase::Open, true, false, true, false, 2},
    {"action asked for its widget", 0x28, 0, OpeningCase::Nothing, true, false, false, true, 1},
    {"quiet window", 0x11, 0, OpeningCase::Nothing, true, false, false, true, 1},
};

} // namespace

// Joins the fixture to the table rows given as test parameters.
class EditorOpeningTable : public EditorOpening, public ::testing::WithParamInterface<OpeningCase>
{
};

TEST_P(EditorOpeningTable, RecordBitsAndTheEarlierWindowDecideWhatOpens)
{
    const OpeningCase &c = GetParam();
    Editor editor;
    editor.flags = c.flags;
    editor.flags2 = c.flags2;
    addOn->editors[3] = editor;
    start();

    QPointer<QWidget> earlier;
    if (c.before != OpeningCase::Nothing) {
        earlier = open(addOn->id(), 3);
        // Runs the deletions that were posted, so a closed window is really gone before anything
        // is counted.
        runDeferredDeletes();
        if (c.before == OpeningCase::OpenedAndClosed) {
            ASSERT_NE(earlier, nullptr);
            ui()->CS_closeEditor(earlier);
            runDeferredDeletes();
        }
    }
    // Counted beforehand, so the earlier opening's log entries are left out of the comparison.
    const auto executedBefore = log.lines(QStringLiteral("execute")).size();
    const auto createdBefore = log.lines(QStringLiteral("create")).size();
    QWidget *window = open(addOn->id(), 3);
    runDeferredDeletes();

    EXPECT_EQ(log.lines(QStringLiteral("create")).size() - createdBefore, c.creates ? 1 : 0);
    EXPECT_EQ(int(log.lines(QStringLiteral("create")).size()), c.creationsInAll);
    EXPECT_EQ(log.lines(QStringLiteral("execute")).size() - executedBefore, c.executes ? 1 : 0);
    EXPECT_EQ(window != nullptr, c.returnsWindow);
    if (c.givesTheEarlierWindow) {
        EXPECT_EQ(window, earlier.data());
        EXPECT_FALSE(CUserInterfaceServer_KELVA::isHiddenWindow(window)) << "shown again";
    } else if (earlier && window) {
        EXPECT_NE(window, earlier.data());
    }
    if (c.flags & 0x08) {
        // A one-shot action leaves nothing behind, except the widget handed
        // to a caller that asked for it.
        EXPECT_EQ(windows().size(), 0);
        // With 0x20 the widget is handed back instead of being destroyed, so the two counts differ
        // and the test deletes the widget itself.
        if (!(c.flags & 0x20)) {
            EXPECT_EQ(log.lines(QStringLiteral("destroy")).size(), log.lines(QStringLiteral("create")).size());
        }
        // For an action without 0x20 the window is null, and deleting null does nothing.
        delete window;
    } else {
        // The key names the first window made under it.
        QWidget *registered = nullptr;
        EXPECT_EQ(ui()->CS_isEditorOpened(addOn->id(), 3, &registered), KResult::Ok);
        // In "not reusable, open" a new window is made, but the key still names the earlier one.
        EXPECT_EQ(registered, earlier && c.before == OpeningCase::Open ? earlier.data() : window);
        // Every opening shows the window and selects its sub id.
        EXPECT_EQ(log.lines(QStringLiteral("select 3 3")).size(), c.before == OpeningCase::Nothing ? 1 : 2);
        EXPECT_FALSE(CUserInterfaceServer_KELVA::isHiddenWindow(window));
        QWidget *active = nullptr;
        ui()->CS_activeWindow(&active);
        EXPECT_EQ(active, window);
    }
    EXPECT_EQ(service.lockDepth(), 0);
    EXPECT_EQ(addOn->recordsOut(), 0) << "every record is given back";
}

INSTANTIATE_TEST_SUITE_P(Cases, EditorOpeningTable, ::testing::ValuesIn(kOpeningCases),
                         [](const ::testing::TestParamInfo<OpeningCase> &info) {
                             std::string name;
                             for (const char *c = info.param.name; *c; ++c)
                                 if (isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

TEST_F(EditorOpening, TheAddOnMakesWindowsUnderTheMemoryLockUnlessQuietAndRunsActionsWithout)
{
    Editor window;
    addOn->editors[1] = window;
    addOn->editors[2] = Editor::withFlags(0x11); // quiet
    addOn->editors[3] = Editor::withFlags(0x08); // an action
    start();
    open(addOn->id(), 1);
    open(addOn->id(), 2);
    open(addOn->id(), 3);
    runDeferredDeletes();
    // The quiet record 0x11 is created without the lock; the action 0x08 is created under the lock
    // but executed without it.
    EXPECT_EQ(log.lines(QStringLiteral("create")),
              QStringList({"create 1 lock=1", "create 2 lock=0", "create 3 lock=1"}));
    EXPECT_EQ(log.lines(QStringLiteral("execute")), QStringList({"execute 3 lock=0"}));
    // The action's widget goes by its deferred deletion under the lock the
    // server takes for it.
    EXPECT_EQ(log.lines(QStringLiteral("destroy")), QStringList({"destroy 3 lock=1"}));
    EXPECT_EQ(log.lines(QStringLiteral("post")), QStringList({"post 1 memory", "post 2 memory", "post 3 memory"}));
}

TEST_F(EditorOpening, RawRecordsOnlyWithTheRawModifier)
{
    Editor normal;
    normal.selectValue = 7;
    addOn->editors[1] = normal;
    Editor raw = normal;
    raw.selectValue = 70;
    addOn->rawEditors[1] = raw;
    start();
    TAddOnDescriptor *descriptor = comp->modules()->at(0);
    // The last argument holds the modifiers: 0x200 alone picks the raw record, selecting 70, while
    // 0x100 | 0x400 without 0x200 picks the normal record, selecting 7.
    ui()->editor_helper(true, 1, descriptor, nullptr, nullptr, 0);
    ui()->editor_helper(true, 1, descriptor, nullptr, nullptr, 0x200);
    ui()->editor_helper(true, 1, descriptor, nullptr, nullptr, 0x100 | 0x400);
    EXPECT_EQ(log.lines(QStringLiteral("select")), QStringList({"select 1 7", "select 1 70", "select 1 7"}));
}

TEST_F(EditorOpening, GeometryMovesTheFrameAndSizesTheWindowOrMaximisesWhenItFillsTheWorkspace)
{
    addOn->editors[1] = Editor();
    addOn->editors[2] = Editor();
    start();
    const QRect placed(30, 40, 250, 120);
    QWidget *window = open(addOn->id(), 1, &placed);
    ASSERT_NE(window, nullptr);
    QMdiSubWindow *frame = CUserInterfaceServer_KELVA::frameOf(window);
    ASSERT_NE(frame, nullptr);
    // The frame takes the position and the window inside it takes the size, so the frame ends up
    // larger by its border.
    EXPECT_EQ(frame->pos(), placed.topLeft());
    EXPECT_EQ(window->size(), placed.size());
    EXPECT_FALSE(frame->isMaximized());

    // A geometry at (0, 0) that fills the workspace with the frame's border.
    QWidget *second = open(addOn->id(), 2);
    QMdiSubWindow *secondFrame = CUserInterfaceServer_KELVA::frameOf(second);
    const QSize border = secondFrame->size() - second->size();
    const QRect filling(QPoint(0, 0), workspace()->viewport()->size() - border);
    ui()->CS_closeEditor(second);
    runDeferredDeletes();
    second = open(addOn->id(), 2, &filling);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(CUserInterfaceServer_KELVA::frameOf(second)->isMaximized());
}

TEST_F(EditorOpening, AWindowPlacedWhileTheWorkspaceIsHiddenStillGetsTheSizeAsked)
{
    // Saved windows reopen before the host window is on screen; a frame then
    // has not laid its window out yet, so its size tells nothing about its
    // decoration. Reading it from there made each reopened window larger.
    addOn->editors[1] = Editor();
    start();
    // Hidden before the opening, so the frame is placed before any layout has happened.
    host.hide();
    const QRect placed(30, 40, 200, 150);
    QWidget *window = open(addOn->id(), 1, &placed);
    ASSERT_NE(window, nullptr);
    host.show();
    // Lets the layout that follows showing run before the sizes are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->size(), placed.size());
    EXPECT_EQ(CUserInterfaceServer_KELVA::frameOf(window)->pos(), placed.topLeft());
}

TEST_F(EditorOpening, AFixedSizeWindowHasNoMaximiseButtonAndFontsGrowByAQuarter)
{
    Editor fixed;
    fixed.fixedSize = QSize(300, 200);
    fixed.childFontSize = 12;
    addOn->editors[1] = fixed;
    addOn->editors[2] = Editor();
    start();
    auto *window = static_cast<FakeEditor *>(open(addOn->id(), 1));
    ASSERT_NE(window, nullptr);
    // The record's fixed size takes the maximise button off the frame.
    EXPECT_FALSE(CUserInterfaceServer_KELVA::frameOf(window)->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(window->font().pointSize(), 10) << "8 x 1.25 + 0.5, truncated";
    ASSERT_NE(window->m_child, nullptr);
    EXPECT_EQ(window->m_child->font().pointSize(), 15) << "12 x 1.25 + 0.5, truncated";

    QWidget *resizable = open(addOn->id(), 2);
    const Qt::WindowFlags flags = CUserInterfaceServer_KELVA::frameOf(resizable)->windowFlags();
    // A resizable frame either has no custom hints, and so keeps the default buttons, or has the
    // maximise hint set explicitly.
    EXPECT_TRUE(!(flags & Qt::CustomizeWindowHint) || (flags & Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags & Qt::WindowStaysOnTopHint);
}

TEST_F(EditorOpening, AToolWindowStaysOnTopOfTheOthersButAnActionIsNoToolWindow)
{
    addOn->editors[1] = Editor::withFlags(0x81);              // a tool window
    addOn->editors[2] = Editor::withFlags(0x80 | 0x08 | 0x20); // an action
    start();
    QWidget *window = open(addOn->id(), 1);
    EXPECT_TRUE(CUserInterfaceServer_KELVA::frameOf(window)->windowFlags() & Qt::WindowStaysOnTopHint);
    QWidget *widget = open(addOn->id(), 2);
    ASSERT_NE(widget, nullptr);
    // The widget handed back for the action carries no tool window type; the test owns it and
    // deletes it.
    EXPECT_NE(widget->windowType(), Qt::Tool);
    delete widget;
}

TEST_F(EditorOpening, AKeptWindowClosedByTheUserComesBackWhereItWas)
{
    addOn->editors[1] = Editor::withFlags2(0x01); // kept
    start();
    QWidget *window = open(addOn->id(), 1);
    QMdiSubWindow *frame = CUserInterfaceServer_KELVA::frameOf(window);
    // Moved to (50, 60) and enlarged by 40 by 30 through the frame; the size is then read from the
    // window inside.
    frame->move(50, 60);
    CUserInterfaceServer_KELVA::frameOf(window)->resize(frame->size() + QSize(40, 30));
    const QSize size = window->size();
    ui()->CS_closeEditor(window);
    runDeferredDeletes();
    // Kept windows are hidden on closing, not deleted, and the frame's position and the window's
    // size are recorded under its key.
    ASSERT_TRUE(CUserInterfaceServer_KELVA::isHiddenWindow(window));
    const QString key = CUserInterfaceServer_KELVA::windowKey(1, addOn->id());
    EXPECT_EQ(ui()->closedGeometry(key), QRect(QPoint(50, 60), size));

    // The hidden frame is moved away, so the reopening at (50, 60) can only come from the recorded
    // geometry.
    frame->move(0, 0);
    EXPECT_EQ(open(addOn->id(), 1), window);
    EXPECT_FALSE(CUserInterfaceServer_KELVA::isHiddenWindow(window));
    EXPECT_EQ(CUserInterfaceServer_KELVA::frameOf(window)->pos(), QPoint(50, 60));
    EXPECT_EQ(window->size(), size);
}

TEST_F(EditorOpening, ClosingSiblingsFirstHidesTheAddOnsOtherWindows)
{
    for (int part = 1; part <= 3; ++part) {
        // Every editor is both kept and closes its siblings, so a window of the add-on is hidden,
        // never deleted, when another of its windows opens.
        addOn->editors[part] = Editor::withFlags2(0x01 | 0x02);
    }
    start();
    QWidget *one = open(addOn->id(), 1);
    QWidget *two = open(addOn->id(), 2);
    runDeferredDeletes();
    EXPECT_TRUE(CUserInterfaceServer_KELVA::isHiddenWindow(one));
    EXPECT_FALSE(CUserInterfaceServer_KELVA::isHiddenWindow(two));
    QWidget *three = open(addOn->id(), 3);
    runDeferredDeletes();
    EXPECT_TRUE(CUserInterfaceServer_KELVA::isHiddenWindow(one));
    EXPECT_TRUE(CUserInterfaceServer_KELVA::isHiddenWindow(two));
    EXPECT_FALSE(CUserInterfaceServer_KELVA::isHiddenWindow(three));
    // Reopening the first brings it back and hides the third.
    EXPECT_EQ(open(addOn->id(), 1), one);
    runDeferredDeletes();
    EXPECT_FALSE(CUserInterfaceServer_KELVA::isHiddenWindow(one));
    EXPECT_TRUE(CUserInterfaceServer_KELVA::isHiddenWindow(three));
}

TEST_F(EditorOpening, PendingEventsRunWithoutTheMemoryLockWhileSiblingsClose)
{
    addOn->editors[1] = Editor();
    addOn->editors[2] = Editor::withFlags2(0x02); // closes the add-on's other windows first
    start();
    ASSERT_NE(open(addOn->id(), 1), nullptr);
    runDeferredDeletes();
    // Waits its turn: it runs in the first pass of pending events, the one
    // that follows the sibling's closing.
    int depth = -1;
    // Queued ahead of the opening; depth starts at -1, so a call that never ran would fail the
    // check too.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { depth = service.lockDepth(); }, Qt::QueuedConnection);
    ASSERT_NE(open(addOn->id(), 2), nullptr);
    EXPECT_EQ(depth, 0) << "pending events ran with the memory lock held";
    EXPECT_EQ(service.lockDepth(), 0);
}

TEST_F(EditorOpening, TheNullIdentifierOpensEveryAddOnsDefaultEditorsAndADefaultActionEndsThePass)
{
    // 0x41 makes a reusable default editor; editor 2 has no 0x40 and is skipped by the pass.
    addOn->editors[1] = Editor::withFlags(0x41); // the mixer
    addOn->editors[2] = Editor();
    addOn->editors[3] = Editor::withFlags(0x41); // the tool bar
    FakeAddOns::FakeAddOn *dialogs = addAddOn(2, QStringLiteral("dialogs"));
    dialogs->probe = [this] { return service.lockDepth(); };
    // 0x48 is a default action: it is created under the lock and executed without it, and the pass
    // ends there, so the next add-on editor is never created.
    dialogs->editors[1] = Editor::withFlags(0x48); // an action at the start
    dialogs->editors[2] = Editor::withFlags(0x41); // not reached
    start();

    QWidget *last = nullptr;
    EXPECT_EQ(ui()->CS_openEditor(QUuid(), 0, &last, nullptr, true), KResult::Ok);
    runDeferredDeletes();
    EXPECT_EQ(log.lines(QStringLiteral("create")),
              QStringList({"create 1 lock=1", "create 3 lock=1", "create 1 lock=1"}));
    EXPECT_EQ(log.lines(QStringLiteral("execute")), QStringList({"execute 1 lock=0"}));
    // The two windows are the "pages" add-on's editors 1 and 3; the action leaves no window.
    EXPECT_EQ(windows().size(), 2);
}

TEST_F(EditorOpening, RefusedRequestsOpenNothing)
{
    addOn->editors[1] = Editor();
    start();
    // A null pointer for the resulting window is refused.
    EXPECT_EQ(ui()->CS_openEditor(addOn->id(), 1, nullptr, nullptr, true), KResult::Fail);
    // Set to a non-null value beforehand, so the test proves that a refusal writes null into it.
    QWidget *window = reinterpret_cast<QWidget *>(&log);
    // Sub id 9 has no record, and add-on 42 below is not registered.
    EXPECT_EQ(ui()->CS_openEditor(addOn->id(), 9, &window, nullptr, true), KResult::Fail);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(ui()->CS_openEditor(addOnId(42), 1, &window, nullptr, true), KResult::Fail);
    // Sub id 0 is refused; sub id 5, which has no window open, is answered Ok with a null window.
    EXPECT_EQ(ui()->CS_isEditorOpened(addOn->id(), 0, &window), KResult::Fail);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(ui()->CS_isEditorOpened(addOn->id(), 5, &window), KResult::Ok);
    EXPECT_EQ(window, nullptr);
    EXPECT_TRUE(log.lines(QStringLiteral("create")).isEmpty());
}
