// Popup selector, its grid window and the pull-down menu on the fake memory.
#include "WidgetTestSupport.h"

#include "widgets/CPopupItem_KELVA.h"
#include "widgets/CPopup_KELVA.h"
#include "widgets/CDial_KELVA.h"
#include "widgets/CFader_KELVA.h"
#include "widgets/CLabelDisplay_KELVA.h"
#include "widgets/CPullDownMenu_KELVA.h"
#include "widgets/CRadioButton_KELVA.h"
#include "widgets/CTextSlider_KELVA.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {

// Pages and the service connect to these by their texts: the texts must be
// the ones the meta-objects record.
TEST(ControlSignatures, StringConnectionsFindTheirSignalsAndSlots)
{
    // The signal flag picks indexOfSignal or indexOfSlot; looking up a signal as a slot returns -1
    // even when the name exists.
    struct Case { const QMetaObject *meta; const char *text; bool signal; } cases[] = {
        {&CPopup_KELVA::staticMetaObject, "selectionChanged(int,CPopup*)", true},
        {&CPopup_KELVA::staticMetaObject, "selectionChanged(int)", true},
        {&CPopup_KELVA::staticMetaObject, "dynamicListCreated(CPopup*)", true},
        {&CPopup_KELVA::staticMetaObject, "setSelectionObject(CSimpleNotifier*)", false},
        {&CPopupItem_KELVA::staticMetaObject, "customClose(CPopupLabel*,bool)", false},
        {&CPopupItem_KELVA::staticMetaObject, "setPopupParent(CPopup*)", false},
        {&CPopupLabel_KELVA::staticMetaObject, "customClose(CPopupLabel*)", true},
        {&CHotspotLabel_KELVA::staticMetaObject, "hotspotDoubleClicked(ButtonState)", true},
        {&CDial_KELVA::staticMetaObject, "textualValueChange(QString)", true},
        {&CFader_KELVA::staticMetaObject, "textualValueChange(QString)", true},
        {&CLabelDisplay_KELVA::staticMetaObject, "setText(QString)", false},
        {&CLabelDisplay_KELVA::staticMetaObject, "setTextNoUnit(QString)", false},
        {&CLabelDisplay_KELVA::staticMetaObject, "acceptNum(double)", false},
    };
    for (const Case &c : cases) {
        // Lookups need the normalized form; a spelling that differs only in spaces or const
        // placement would otherwise find nothing.
        const QByteArray normal = QMetaObject::normalizedSignature(c.text);
        const int index = c.signal ? c.meta->indexOfSignal(normal) : c.meta->indexOfSlot(normal);
        EXPECT_GE(index, 0) << c.meta->className() << "::" << c.text;
    }
    // Every listed control must expose the same process slot taking a const Q_UINT8 pointer, an
    // int and a Q_UINT32.
    const QByteArray process = QMetaObject::normalizedSignature("process(const Q_UINT8*,int,Q_UINT32)");
    for (const QMetaObject *meta : {&CDial_KELVA::staticMetaObject, &CFader_KELVA::staticMetaObject,
                                    &CTextSlider_KELVA::staticMetaObject, &COnOffButton_KELVA::staticMetaObject,
                                    &CPopup_KELVA::staticMetaObject, &CPullDownMenu_KELVA::staticMetaObject,
                                    &CRadioButton_KELVA::staticMetaObject, &StateDisplayWidget_KELVA::staticMetaObject})
        EXPECT_GE(meta->indexOfSlot(process), 0) << meta->className();
}

class PopupTest : public WidgetTest
{
protected:
    // Sorting is set before the labels are given; the log is cleared after binding, so each case
    // sees only writes it causes. The unique_ptr ends with the test body, before the fixture's
    // page, and deleting a child widget detaches it from its parent.
    std::unique_ptr<CPopup_KELVA> makePopup(const QString &labels, bool sorted = false)
    {
        auto popup = std::make_unique<CPopup_KELVA>(&page);
        popup->setSorted(sorted);
        popup->setLabels(labels);
        popup->setGeometry(10, 10, 60, 16);
        popup->setNamedAddress(QStringLiteral("9/2/0"));
        bind(api, popup.get());
        api.m_log.clear();
        return popup;
    }
    // api outlives page, as members are destroyed in reverse order.
    WidgetMemAPI api;
    QWidget page;
};

TEST_F(PopupTest, LabelsDropEmptyItemsAndAnEqualTextChangesNothing)
{
    // The empty item between the two semicolons is dropped; labels() rejoins what remains.
    auto popup = makePopup(QStringLiteral("Off;;On"));
    EXPECT_EQ(popup->labelList(), (QStringList{"Off", "On"}));
    EXPECT_EQ(popup->labels(), QStringLiteral("Off;On"));
    QSignalSpy changes(popup.get(), qOverload<int>(&CPopup_KELVA::selectionChanged));
    // Equal labels change nothing: no selectionChanged, and the choice stays on "Off".
    popup->setLabels(QStringLiteral("Off;On"));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(popup->text(), QStringLiteral("Off"));
}

TEST_F(PopupTest, ChoicesWriteTheirValueFromTheParametersMinimum)
{
    // The selection index is the stored value minus the minimum: -60 - (-64) = 4, shown as "-60",
    // and binding writes nothing.
    api.setRange(9, 2, 0, -64, 63);
    api.setValueQuietly(9, 2, 0, -60);
    QStringList labels;
    for (int i = -64; i <= 63; ++i)
        labels << QString::number(i);
    auto popup = makePopup(labels.join(QLatin1Char(';')));
    EXPECT_EQ(popup->currentSelection(), 4);
    EXPECT_EQ(popup->text(), QStringLiteral("-60"));
    EXPECT_TRUE(api.m_log.isEmpty());

    QSignalSpy changes(popup.get(), qOverload<int, CPopup *>(&CPopup_KELVA::selectionChanged));
    // Writing goes the other way: index 10 writes -64 + 10 = -54, and the two-argument signal
    // carries the index and the popup.
    popup->setSelectionConfirm(10);
    EXPECT_EQ(api.m_log, QStringList{"9/2/0=-54"});
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toInt(), 10);
    EXPECT_EQ(changes.at(0).at(1).value<CPopup *>(), popup.get());
    // Out of the list, or the current choice: nothing.
    popup->setSelection(200);
    popup->setSelection(10);
    EXPECT_EQ(changes.count(), 1);
    // From memory: shown, not written back.
    api.store(9, 2, 0, 0);
    EXPECT_EQ(popup->currentSelection(), 64);
    EXPECT_EQ(api.m_log, (QStringList{"9/2/0=-54", "9/2/0=0"}));
}

TEST_F(PopupTest, NumericModeSortsAndMapsBack)
{
    // Sorted by number, "120;60;90" shows 60, 90, 120, and valueList maps each shown item to its
    // given position: 1, 2, 0.
    auto popup = makePopup(QStringLiteral("120;60;90"), true);
    EXPECT_EQ(popup->labelList(), (QStringList{"60", "90", "120"}));
    ASSERT_TRUE(popup->valueList());
    EXPECT_EQ(*popup->valueList(), (QList<int>{1, 2, 0}));
    EXPECT_EQ(popup->text(), QStringLiteral("120")) << "the value 0 is the first item given";
    // Choosing the first shown item writes its given position 1.
    popup->setSelection(0);
    EXPECT_EQ(api.m_log, QStringList{"9/2/0=1"});
    // A spelling that is not the plain number maps to no value.
    popup->setLabels(QStringLiteral("020;10"));
    EXPECT_EQ(*popup->valueList(), (QList<int>{1, -1}));
}

TEST_F(PopupTest, ADisabledTextPopupShowsDashesAndIgnoresChoices)
{
    auto popup = makePopup(QStringLiteral("A;B;C"));
    // A disabled popup shows "---" and ignores choices.
    popup->setEnabled(false);
    EXPECT_EQ(popup->text(), QStringLiteral("---"));
    popup->setSelection(2);
    EXPECT_TRUE(api.m_log.isEmpty());
    // With greyOnDisable the disabled popup keeps its text; the enable and disable toggle applies
    // the option to the disabled state.
    popup->setGreyOnDisable(true);
    popup->setEnabled(true);
    popup->setEnabled(false);
    EXPECT_EQ(popup->text(), QStringLiteral("A"));
}

// Records each (old, new) pair it is asked about; the test expects a nonzero answer to block the
// write and 0 to let it through.
class Refuser : public NS_Utilities::IConfirmUserAction
{
public:
    int confirmUserAction(CPopup *, int oldIndex, int newIndex) override
    {
        asked.append({oldIndex, newIndex});
        return answer;
    }
    QList<QPair<int, int>> asked;
    int answer = 1;
};

TEST_F(PopupTest, AConfirmActionIsAskedFirst)
{
    auto popup = makePopup(QStringLiteral("A;B;C"));
    Refuser confirm;
    popup->setUserConfirmAction(&confirm);
    // The refused change leaves the old index at 0, so the second ask is (0, 1).
    popup->setSelectionConfirm(2);
    EXPECT_TRUE(api.m_log.isEmpty());
    confirm.answer = 0;
    popup->setSelectionConfirm(1);
    EXPECT_EQ(api.m_log, QStringList{"9/2/0=1"});
    EXPECT_EQ(confirm.asked, (QList<QPair<int, int>>{{0, 2}, {0, 1}}));
}

TEST_F(PopupTest, DynamicListsAreFetchedOnce)
{
    api.lists.insert(4, QStringList{"Hall", "Room", "Plate"});
    auto popup = makePopup(QString());
    // The list for table 4 is fetched from the API on the first selection, emitting
    // dynamicListCreated once.
    popup->setTableId(4);
    QSignalSpy created(popup.get(), &CPopup_KELVA::dynamicListCreated);
    popup->setSelection(1);
    popup->setSelection(2);
    EXPECT_EQ(popup->labelList(), (QStringList{"Hall", "Room", "Plate"}));
    EXPECT_EQ(api.listAsks, 1);
    EXPECT_EQ(created.count(), 1);
    // Afterwards tableId reads ~4, the bitwise complement, and the second selection fetches
    // nothing more.
    EXPECT_EQ(popup->tableId(), ~4);
    EXPECT_EQ(api.m_log, (QStringList{"9/2/0=1", "9/2/0=2"}));
    // Forcing recreation fetches again, raising listAsks to 2.
    popup->forceDynamicListRecreation(0);
    EXPECT_EQ(api.listAsks, 2);
}

TEST_F(PopupTest, GroupOverridesParseOnceAndReadBackEmpty)
{
    auto popup = makePopup(QStringLiteral("A;B"));
    // "2;x;;5" parses to 2, 0, 5: the empty item is dropped and the non-number x becomes 0.
    popup->setGroupOverride(QStringLiteral("2;x;;5"));
    EXPECT_EQ(popup->getGroupOverride(), (std::vector<unsigned short>{2, 0, 5}));
    // The text form reads back empty, and setting an empty string keeps the three parsed entries.
    EXPECT_EQ(popup->groupOverride(), QString());
    popup->setGroupOverride(QString(""));
    EXPECT_EQ(popup->getGroupOverride().size(), 3u);
}

// --- grid -----------------------------------------------------------------------

TEST(PopupGridLayout, GroupsAndRows)
{
    const QStringList fx{"Rev1", "Rev2", "Dly1", "Dly2", "Dly3"};
    // Items group by their first match characters: with 3, "Rev" twice and "Dly" three times give
    // 2 and 3, and match 0 acts like 1. Override entries set group sizes in turn: a single 1
    // splits all five apart, 3 then 0 gives 3 and the remaining 2, and 9 after 4 is cut to the 1
    // left.
    struct Case { QStringList labels; bool grouping; int match; std::vector<unsigned short> over; std::vector<int> sizes; } cases[] = {
        {fx, true, 3, {}, {2, 3}},
        {fx, true, 1, {}, {2, 3}},
        {fx, false, 3, {}, {5}},
        {fx, true, 3, {1}, {1, 1, 1, 1, 1}},
        {fx, true, 3, {3, 0}, {3, 2}},
        {fx, true, 3, {4, 9}, {4, 1}},   // more than is left: the rest
        {fx, true, 0, {}, {2, 3}},       // at least one character
        {{}, true, 1, {}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CPopupItem_KELVA::groupSizes(c.labels, c.grouping, c.match, c.over), c.sizes)
            << c.labels.join(',').toStdString() << " " << c.match;
}

// 13 labels at 12 columns need two rows, spread 7 and 6; entries below 0 are empty cells, so the
// second row starts with item 7.
TEST_F(PopupTest, GridSpreadsAGroupEvenlyOverItsRows)
{
    QStringList labels;
    for (int i = 0; i < 13; ++i)
        labels << QStringLiteral("V%1").arg(i);
    auto popup = makePopup(labels.join(QLatin1Char(';')));
    popup->setColumnsCount(12);
    page.show();
    // A press on the popup opens the grid.
    QTest::mousePress(popup.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    CPopupItem_KELVA *grid = popup->PopupItem();
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->grid().size(), 2u);
    auto filled = [](const std::vector<int> &row) { return std::count_if(row.begin(), row.end(), [](int i) { return i >= 0; }); };
    EXPECT_EQ(filled(grid->grid()[0]), 7);
    EXPECT_EQ(filled(grid->grid()[1]), 6);
    EXPECT_EQ(grid->grid()[1][0], 7);
    EXPECT_EQ(grid->cell(0)->size(), QSize(37, 16));
    EXPECT_TRUE(grid->isVisible());

    // Keys walk the cells and choose one.
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(grid->hoveredItem(), 1);
    // Down moves one row, 1 + 7 = 8; Down again from the last row goes to the top of the next
    // column, 2.
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->hoveredItem(), 8);
    QTest::keyClick(grid, Qt::Key_Down); // past the last row: the next column's first
    EXPECT_EQ(grid->hoveredItem(), 2);
    QTest::keyClick(grid, Qt::Key_Left);
    QTest::keyClick(grid, Qt::Key_Left);
    // Left goes 2, 1, 0, then wraps to the last item, 12.
    QTest::keyClick(grid, Qt::Key_Left); // wraps to the end
    EXPECT_EQ(grid->hoveredItem(), 12);
    // Return writes the hovered item 12.
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(api.m_log, QStringList{"9/2/0=12"});
    // The grid is deleted later, so posted events and deferred deletes must run before PopupItem
    // reads null.
    deliver();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(popup->PopupItem(), nullptr);
    EXPECT_FALSE(popup->isDown()) << "closing the grid releases the button";
}

TEST_F(PopupTest, ClickingACellChoosesTheFirstEqualLabel)
{
    // A cell resolves to the first label with its text: cell 2, "Same", resolves to 0, the current
    // choice, so nothing is written.
    auto popup = makePopup(QStringLiteral("Same;Other;Same"));
    page.show();
    popup->dynamicPopup();
    CPopupItem_KELVA *grid = popup->PopupItem();
    ASSERT_TRUE(grid);
    QTest::mouseClick(grid->cell(2), Qt::LeftButton);
    EXPECT_TRUE(api.m_log.isEmpty()) << "the first equal text is the current choice";
    popup->dynamicPopup();
    QTest::mouseClick(popup->PopupItem()->cell(1), Qt::LeftButton);
    EXPECT_EQ(api.m_log, QStringList{"9/2/0=1"});
}

TEST_F(PopupTest, TheGridStaysOnTheScreen)
{
    QStringList labels;
    for (int i = 0; i < 24; ++i)
        labels << QStringLiteral("L%1").arg(i);
    auto popup = makePopup(labels.join(QLatin1Char(';')));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The page fills the available area so the popup can be moved near each edge.
    page.setGeometry(area);
    page.show();
    struct Case { QPoint at; } cases[] = {
        {QPoint(area.width() - 70, 100)},         // right edge
        {QPoint(10, area.height() - 20)},         // bottom edge
        {QPoint(area.width() - 70, area.height() - 20)},
        {QPoint(100, 100)},                       // fits: stays under the button
    };
    for (const Case &c : cases) {
        popup->move(c.at);
        // Each opening must keep the grid's frame inside the area; where there is room it sits at
        // the button's bottom-left corner, sharing the button's last pixel row.
        popup->dynamicPopup();
        CPopupItem_KELVA *grid = popup->PopupItem();
        ASSERT_TRUE(grid);
        const QRect g = grid->frameGeometry();
        EXPECT_TRUE(area.contains(g)) << area.width() << "x" << area.height() << " geo " << grid->geometry().x() << "," << grid->geometry().y() << " pos " << grid->pos().x() << " frame " << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
        if (c.at == QPoint(100, 100)) {
            EXPECT_EQ(grid->pos(), popup->mapToGlobal(QPoint(0, popup->height() - 1)));
        }
        // cancel closes the grid before the next position.
        popup->cancel();
    }
}

// --- pull-down menu ---------------------------------------------------------------

class PullDownTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        // The parameter at "6/6/1" ranges from 3 to 10 and holds 3 when the menu is bound.
        api.setRange(6, 6, 1, 3, 10);
        api.setValueQuietly(6, 6, 1, 3);
        menu = new CPullDownMenu_KELVA(&page);
        menu->setGeometry(0, 0, 80, 16);
        menu->setNamedAddress(QStringLiteral("6/6/1"));
        bind(api, menu);
    }
    void TearDown() override
    {
        // The menu is deleted before the base tear-down rather than waiting for the page to delete
        // it at fixture end.
        delete menu;
        WidgetTest::TearDown();
    }
    // Triggers the action as a user choice would; the ASSERT returns from this helper only, so a
    // missing id fails without stopping the caller.
    void choose(int id)
    {
        QAction *a = menu->menu()->actionOf(id);
        ASSERT_TRUE(a);
        a->trigger();
    }
    WidgetMemAPI api;
    QWidget page;
    CPullDownMenu_KELVA *menu = nullptr;
};

TEST_F(PullDownTest, ChoosingAnItemWritesTheMinimumPlusItsPosition)
{
    // Value 3 minus minimum 3 selects item 0, "Small", shown without a write.
    menu->setMenuItemList(QStringLiteral("Small;Medium;Large"));
    EXPECT_TRUE(api.m_log.isEmpty());
    EXPECT_EQ(menu->shownText(), QStringLiteral("Small"));
    QSignalSpy changes(menu, &CPullDownMenu_KELVA::valueChanged);
    // Item 2 writes 3 + 2 = 5 and emits its index; only that action ends up checked.
    choose(2);
    EXPECT_EQ(api.m_log, QStringList{"6/6/1=5"});
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toInt(), 2);
    EXPECT_TRUE(menu->menu()->actionOf(2)->isChecked());
    EXPECT_FALSE(menu->menu()->actionOf(0)->isChecked());

    // 4 selects item 1; 9 would be item 6 of three, so the text stays. The log entries come from
    // the stores, none from the menu.
    api.store(6, 6, 1, 4);
    EXPECT_EQ(menu->shownText(), QStringLiteral("Medium"));
    api.store(6, 6, 1, 9); // no such item: unchanged
    EXPECT_EQ(menu->shownText(), QStringLiteral("Medium"));
    EXPECT_EQ(api.m_log, (QStringList{"6/6/1=5", "6/6/1=4", "6/6/1=9"}));
}

TEST_F(PullDownTest, SortedItemsAmpersandsAndCheckMarks)
{
    // Shown sorted as 10, 20, 30; choosing id 0 writes 5, the minimum 3 plus 2.
    menu->setSorted(true);
    menu->setMenuItemList(QStringLiteral("30;20;10"));
    QStringList shown;
    for (QAction *a : menu->menu()->actions())
        shown << a->text();
    EXPECT_EQ(shown, (QStringList{"10", "20", "30"}));
    choose(0);
    EXPECT_EQ(api.m_log, QStringList{"6/6/1=5"});

    CPullDownMenu_KELVA plain(&page);
    plain.setMenuItemList(QStringLiteral("Rock & Roll;Jazz"));
    // The ampersand is doubled so the menu shows it literally instead of as a mnemonic marker.
    EXPECT_EQ(plain.menu()->actions().at(0)->text(), QStringLiteral("Rock && Roll"));
    // Without check marks no action is checked.
    plain.setWantCheck(false);
    for (QAction *a : plain.menu()->actions())
        EXPECT_FALSE(a->isChecked());
}

TEST_F(PullDownTest, StripStepping)
{
    CPullDownMenu_KELVA strip(&page);
    strip.setCombinedImage(solidStrip(1, 4, QSize(20, 10)));
    strip.setnSubImages(4);
    strip.setMenuItemList(QStringLiteral("a;b;c;d"));
    // The widget takes the size of one strip image, 20 by 10.
    EXPECT_EQ(strip.size(), QSize(20, 10));
    strip.indexChanged(3);
    // incMenu stops at the last index 3 instead of wrapping; toggleImage wraps it to 0, and
    // decMenu stops at 0.
    strip.incMenu();
    EXPECT_EQ(strip.currentIndex(), 3);
    EXPECT_EQ(rowAt(&strip, QPoint(10, 5), 4), 3);
    strip.toggleImage();
    EXPECT_EQ(strip.currentIndex(), 0);
    strip.decMenu();
    EXPECT_EQ(strip.currentIndex(), 0);
}

} // namespace
