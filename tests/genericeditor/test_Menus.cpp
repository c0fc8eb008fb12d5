// Menus built from the add-ons' descriptor records when the page is
// activated: order, shared popups, separators, shortcuts and the window
// commands of "&Windows".
#include "EditorFixture.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

using namespace EditorFixture;
using FakeAddOns::Editor;

namespace {

// A menu's entries: item texts, "-" for a separator, "text>" for a popup.
QStringList entries(const QWidget *menu)
{
    // Walks the actions in their displayed order, so comparing lists checks order as well as
    // content. A popup's text gets '>' appended with nothing trimmed, which is why the popup "Part
    // Detail " shows as "Part Detail >".
    QStringList out;
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        if (action->isSeparator())
            out.append(QStringLiteral("-"));
        else if (action->menu())
            out.append(action->text() + QLatin1Char('>'));
        else
            out.append(action->text());
    }
    return out;
}

QMenu *popup(const QWidget *menu, const QString &title)
{
    // Matches the exact action text, so callers pass the mnemonic '&' as well ("&File"). It
    // returns the first popup with that title, or null when there is none.
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions)
        if (action->menu() && action->text() == title)
            return action->menu();
    return nullptr;
}

QAction *item(const QWidget *menu, const QString &text)
{
    // Matches any action by exact text, popup or not, and the first match wins. It returns null
    // when nothing matches.
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions)
        if (action->text() == text)
            return action;
    return nullptr;
}

Editor menuItem(const QString &path, uint16_t group = 2100, uint16_t position = 2100, uint8_t flags = 0x01)
{
    // The defaults give group 2100 and position 2100, which sort after the small groups the tests
    // pick. With the default flags 0x01 no separator goes before the item; the separator test
    // shows 0x03 adding one.
    Editor e;
    e.menuPath = path;
    e.group = group;
    e.position = position;
    e.flags = flags;
    return e;
}

class Menus : public Test
{
protected:
    // The menus are built when the page is activated, so the descriptor records must be in place
    // before this is called.
    void start()
    {
        ASSERT_EQ(connect(), KResult::Ok);
        activatePage();
    }
};

} // namespace

// Expected order in "&File": Three (100,3), Open (100,4, from the second add-on), Five (100,5),
// then Default (2100,2100). "Part 2" and "Part 10" tie at (300,1), so the path decides, and "Part
// 10" sorts first because '1' < '2'. "Part 3" at (300,2) comes after both, even though it was
// reached through "&Edit".
TEST_F(Menus, ItemsSortByGroupPositionAndPathAndShareTheirPopupsByName)
{
    FakeAddOns::FakeAddOn *pages = addAddOn(1, QStringLiteral("pages"));
    pages->editors[1] = menuItem(QStringLiteral("&File[/]Default"));
    pages->editors[2] = menuItem(QStringLiteral("&File[/]Five"), 100, 5);
    pages->editors[3] = menuItem(QStringLiteral("&File[/]Three"), 100, 3);
    pages->editors[4] = menuItem(QStringLiteral("&Windows[/]Part Detail [/]Part 2"), 300, 1);
    pages->editors[5] = menuItem(QStringLiteral("&Windows[/]Part Detail [/]Part 10"), 300, 1);
    // Through the same popup name under another parent: the popup is shared
    // and stays where it was put first.
    pages->editors[6] = menuItem(QStringLiteral("&Edit[/]Part Detail [/]Part 3"), 300, 2);
    // Empty pieces between separators are dropped; one piece alone makes no item.
    pages->editors[7] = menuItem(QStringLiteral("&Edit[/][/]Copy"), 200, 1);
    // A path with no "[/]" is a single piece, so no item appears for it. The default Editor()
    // likewise adds nothing to the menus.
    pages->editors[8] = menuItem(QStringLiteral("Lonely"), 1, 1);
    pages->editors[9] = Editor();
    FakeAddOns::FakeAddOn *dialogs = addAddOn(2, QStringLiteral("dialogs"));
    dialogs->editors[1] = menuItem(QStringLiteral("&File[/]Open"), 100, 4);
    start();

    EXPECT_EQ(entries(menuBar()), QStringList({"&File>", "&Edit>", "&Windows>"}));
    EXPECT_EQ(entries(popup(menuBar(), "&File")), QStringList({"Three", "Open", "Five", "Default"}));
    EXPECT_EQ(entries(popup(menuBar(), "&Edit")), QStringList({"Copy"}));
    QMenu *windowsMenu = popup(menuBar(), "&Windows");
    ASSERT_NE(windowsMenu, nullptr);
    // The window commands and a separator come ahead of every record's item in "&Windows",
    // including the shared popup.
    EXPECT_EQ(entries(windowsMenu), QStringList({"Close", "Close All", "-", "Part Detail >"}));
    EXPECT_EQ(entries(popup(windowsMenu, "Part Detail ")), QStringList({"Part 10", "Part 2", "Part 3"}));
    // Each add-on's count of records still out must be back to zero once the menus are built.
    EXPECT_EQ(pages->recordsOut(), 0);
    EXPECT_EQ(dialogs->recordsOut(), 0);
}

TEST_F(Menus, ASeparatorGoesBeforeAnItemExceptAtTheTopOfAPopup)
{
    FakeAddOns::FakeAddOn *pages = addAddOn(1, QStringLiteral("pages"));
    // "First" asks for a separator but is at the top of the popup, so it gets none. "Third" asks
    // too and gets one between "Second" and itself.
    pages->editors[1] = menuItem(QStringLiteral("&File[/]First"), 1, 1, 0x03);
    pages->editors[2] = menuItem(QStringLiteral("&File[/]Second"), 1, 2, 0x01);
    pages->editors[3] = menuItem(QStringLiteral("&File[/]Third"), 1, 3, 0x03);
    start();
    EXPECT_EQ(entries(popup(menuBar(), "&File")), QStringList({"First", "Second", "-", "Third"}));
}

TEST_F(Menus, TheWindowCommandsFollowTheWorkspaceAndTheMenuIds)
{
    FakeAddOns::FakeAddOn *pages = addAddOn(1, QStringLiteral("pages"));
    Editor mixer = menuItem(QStringLiteral("&Windows[/]Mixer"));
    mixer.menuId = 7;
    pages->editors[1] = mixer;
    start();
    QMenu *windowsMenu = popup(menuBar(), "&Windows");
    ASSERT_NE(windowsMenu, nullptr);
    QAction *close = item(windowsMenu, "Close");
    QAction *closeAll = item(windowsMenu, "Close All");
    ASSERT_NE(close, nullptr);
    ASSERT_NE(closeAll, nullptr);
    // The two window commands carry fixed shortcuts: Ctrl+W for one window and Ctrl+Alt+W for all.
    EXPECT_EQ(close->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
    EXPECT_EQ(closeAll->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W));

    // The enabled state is recomputed only when the popup is about to show. The signal is emitted
    // by hand before each check.
    emit windowsMenu->aboutToShow();
    EXPECT_FALSE(close->isEnabled());
    EXPECT_FALSE(closeAll->isEnabled());
    QWidget *window = open(pages->id(), 1);
    emit windowsMenu->aboutToShow();
    EXPECT_TRUE(close->isEnabled());

    // Ctrl+W closes the active window: the frame's own menu does not compete.
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    QTest::keyClick(host.windowHandle(), Qt::Key_W, Qt::ControlModifier);
    // Closed windows disappear only once deferred deletions have run. Without this step windows()
    // would still list them.
    runDeferredDeletes();
    EXPECT_TRUE(windows().isEmpty());
    window = open(pages->id(), 1);
    closeAll->trigger();
    runDeferredDeletes();
    EXPECT_TRUE(windows().isEmpty());
    Q_UNUSED(window);
    emit windowsMenu->aboutToShow();
    EXPECT_FALSE(closeAll->isEnabled());

    // The popup carries the last id it was asked with.
    QMenu *found = nullptr;
    // The first lookup by id 80 finds the popup. The lookup by name then re-marks it, so 80 no
    // longer resolves, Fail leaves the out pointer null, and -1 now succeeds. A null out pointer
    // fails.
    EXPECT_EQ(ui()->CS_menuObjectFromID(80, &found), KResult::Ok);
    EXPECT_EQ(found, windowsMenu);
    found = nullptr;
    EXPECT_EQ(ui()->CS_menuObject(QStringLiteral("&Windows"), &found), KResult::Ok);
    EXPECT_EQ(found, windowsMenu);
    found = nullptr;
    EXPECT_EQ(ui()->CS_menuObjectFromID(80, &found), KResult::Fail);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(ui()->CS_menuObjectFromID(-1, &found), KResult::Ok);
    EXPECT_EQ(ui()->CS_menuObject(QStringLiteral("&Windows"), nullptr), KResult::Fail);
}

TEST_F(Menus, AMenuItemOpensFromTheRawRecordOnlyWhenChosenWithControlHeldNotThroughItsShortcut)
{
    FakeAddOns::FakeAddOn *pages = addAddOn(1, QStringLiteral("pages"));
    Editor part = menuItem(QStringLiteral("&Windows[/]Part 1"));
    // The accelerator text "Ctrl+1" becomes the action's key sequence, which is checked below.
    part.accelerator = QStringLiteral("Ctrl+1");
    part.selectValue = 7;
    pages->editors[1] = part;
    // The raw record is the same item with selectValue 70, so the logged second number tells which
    // record opened the window.
    Editor raw = part;
    raw.selectValue = 70;
    pages->rawEditors[1] = raw;
    start();
    QMainWindow *main = static_cast<CompIPropertyPage_KELVA *>(page)->pageWindow();
    ASSERT_NE(main, nullptr);
    QAction *action = item(popup(menuBar(), "&Windows"), "Part 1");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_1));

    QWindow *window = host.windowHandle();
    ASSERT_NE(window, nullptr);
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    log.clear();
    // Pressing the shortcut itself holds Control, yet it must open from the normal record (7), not
    // the raw one.
    QTest::keyClick(window, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(log.lines(QStringLiteral("select")), QStringList({"select 1 7"})) << "the shortcut's Control is no request";

    // The window opened by the shortcut is closed first, so the next trigger opens it afresh.
    ui()->CS_closeEditor(nullptr);
    runDeferredDeletes();
    log.clear();
    // Control is pressed on the window before the trigger and released after it, so it is held
    // only while the action fires.
    QTest::keyPress(window, Qt::Key_Control, Qt::ControlModifier);
    action->trigger();
    QTest::keyRelease(window, Qt::Key_Control, Qt::NoModifier);
    EXPECT_EQ(log.lines(QStringLiteral("select")), QStringList({"select 1 70"})) << "a choice with Control held";

    log.clear();
    action->trigger();
    EXPECT_EQ(log.lines(QStringLiteral("select")), QStringList({"select 1 7"}));
}

TEST_F(Menus, BuildingTheMenusNamesTheAddOnsAndAnnouncesTheFirstEvent)
{
    FakeAddOns::FakeAddOn *pages = addAddOn(1, QStringLiteral("pages"));
    Editor named = menuItem(QStringLiteral("&Windows[/]Mixer"));
    named.controlName = "mixer";
    named.controlId = 12;
    pages->editors[1] = named;
    FakeAddOns::FakeAddOn *silent = addAddOn(2, QStringLiteral("silent")); // no editors at all
    ASSERT_EQ(connect(), KResult::Ok);

    IKUnknown *found = nullptr;
    // Before the page is activated the add-on's interface cannot be looked up by id. The module
    // path, by contrast, is available right after connecting.
    EXPECT_EQ(ui()->CS_iUnk(pages->id(), &found), KResult::Fail) << "the identifiers come with the records";
    QString path;
    EXPECT_EQ(ui()->CS_modulePath(pages, path), KResult::Ok);
    EXPECT_EQ(path, QStringLiteral("/addons/pages"));
    EXPECT_EQ(ui()->CS_modulePath(nullptr, path), KResult::Fail);

    activatePage();
    EXPECT_EQ(ui()->CS_iUnk(pages->id(), &found), KResult::Ok);
    EXPECT_EQ(found, static_cast<IKUnknown *>(pages));
    // The control name and id from the record are registered with the service as "name=id".
    EXPECT_EQ(service.m_controls, QStringList({"mixer=12"}));
    // Every add-on is initialised and gets a ui call, in the order added, including the one with
    // no editors.
    EXPECT_EQ(log.lines(QStringLiteral("init")), QStringList({"init pages services", "init silent services"}));
    EXPECT_EQ(log.lines(QStringLiteral("ui")), QStringList({"ui pages 0", "ui silent 0"}));
    EXPECT_EQ(service.m_lastUiEvent.load(), 0);
    EXPECT_EQ(silent->services(), static_cast<IClientServices *>(ui()));
}
