// The window every page lives in: which widgets belong to its page, Tab and
// Shift+Tab that stay inside the page, a window that only hides when it may
// not be closed (also when the workspace closes its frame), the height it
// gains when moved down; and the dark look of pages and their popups.
#include "addons/common/PageStyle.h"
#include "addons/common/TZantorScrollView.h"

#include "support/EventWait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QAbstractItemView>
#include <QScrollBar>
#include <QTest>

namespace {

struct AddOn
{
};
using Window = TZantorScrollView<AddOn>;

// A page of three focusable buttons, one of them disabled and one hidden,
// plus one that takes no focus.
struct Page
{
    explicit Page(Window *window)
    {
        page = new QWidget;
        page->setFixedSize(200, 100);
        first = new QPushButton(QStringLiteral("first"), page);
        disabled = new QPushButton(QStringLiteral("disabled"), page);
        disabled->setEnabled(false);
        middle = new QPushButton(QStringLiteral("middle"), page);
        hidden = new QPushButton(QStringLiteral("hidden"), page);
        hidden->hide();
        noFocus = new QPushButton(QStringLiteral("no focus"), page);
        noFocus->setFocusPolicy(Qt::NoFocus);
        last = new QPushButton(QStringLiteral("last"), page);
        for (QPushButton *b : {first, middle, last})
            b->setFocusPolicy(Qt::StrongFocus);
        window->addChild(page, 0, 0);
    }
    QWidget *page;
    QPushButton *first, *disabled, *middle, *hidden, *noFocus, *last;
};

Window *newWindow()
{
    return new Window(nullptr, nullptr, Qt::WindowFlags(), nullptr, QStringLiteral("caption"), 0);
}

// Two page windows side by side in one workspace, shown and active.
class PageWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        area.resize(800, 600);
        a = newWindow();
        pa = std::make_unique<Page>(a);
        b = newWindow();
        pb = std::make_unique<Page>(b);
        frameA = area.addSubWindow(a);
        frameB = area.addSubWindow(b);
        area.show();
        frameA->show();
        frameB->show();
        QApplication::setActiveWindow(&area);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    }

    QWidget *focus() const { return QApplication::focusWidget(); }

    QMdiArea area;
    Window *a = nullptr;
    Window *b = nullptr;
    std::unique_ptr<Page> pa, pb;
    QMdiSubWindow *frameA = nullptr;
    QMdiSubWindow *frameB = nullptr;
};

TEST_F(PageWindows, ThePageIsTheViewportsFirstChildAndOnlyItsWidgetsAreChildren)
{
    ASSERT_FALSE(a->viewport()->children().isEmpty());
    EXPECT_EQ(a->viewport()->children().first(), pa->page);
    EXPECT_FALSE(a->isChild(nullptr));
    EXPECT_FALSE(a->isChild(a));
    EXPECT_FALSE(a->isChild(a->viewport()));
    EXPECT_TRUE(a->isChild(pa->page));
    EXPECT_TRUE(a->isChild(pa->middle));
    EXPECT_FALSE(a->isChild(pb->middle));
    EXPECT_FALSE(a->isChild(static_cast<QWidget *>(a->verticalScrollBar())));
}

TEST_F(PageWindows, TabAndShiftTabWrapAroundInsideThePage)
{
    area.setActiveSubWindow(frameA);
    pa->first->setFocus();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return focus() == pa->first; }));
    // Forwards: the disabled, hidden and unfocusable buttons are passed over,
    // and the last one leads back to the first of the same page.
    const QPushButton *forwards[] = {pa->middle, pa->last, pa->first, pa->middle};
    for (const QPushButton *expected : forwards) {
        QTest::keyClick(focus(), Qt::Key_Tab);
        EXPECT_EQ(focus(), expected) << qPrintable(focus() ? focus()->objectName() + focus()->property("text").toString() : QString());
    }
    const QPushButton *backwards[] = {pa->first, pa->last, pa->middle};
    for (const QPushButton *expected : backwards) {
        QTest::keyClick(focus(), Qt::Key_Backtab);
        EXPECT_EQ(focus(), expected);
    }
}

TEST_F(PageWindows, APageWithOneFocusableControlKeepsIt)
{
    pa->first->setEnabled(false);
    pa->last->setEnabled(false);
    area.setActiveSubWindow(frameA);
    pa->middle->setFocus();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return focus() == pa->middle; }));
    QTest::keyClick(focus(), Qt::Key_Tab);
    EXPECT_EQ(focus(), pa->middle);
}

TEST_F(PageWindows, AWindowThatMayNotCloseOnlyHidesWithItsFrameWhateverClosesIt)
{
    a->setClosable(false);
    a->setAttribute(Qt::WA_DeleteOnClose, true);
    frameA->setAttribute(Qt::WA_DeleteOnClose, true);
    QPointer<Window> window(a);
    QPointer<QMdiSubWindow> frame(frameA);
    QPointer<Window> other(b);

    // The workspace closes the frame, as the editor's Close does.
    EXPECT_TRUE(frameA->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(window);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(window->isHidden());
    EXPECT_TRUE(frame->isHidden());

    // Shown again, the same window is back; "Close All" only hides it again.
    frame->show();
    window->show();
    area.closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(window);
    EXPECT_TRUE(frame->isHidden());
    EXPECT_FALSE(other); // the other window was closable and went with its frame

    // Its own close without deletion: hidden, reported as success.
    frame->show();
    window->show();
    EXPECT_TRUE(window->close(false));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(window);
    EXPECT_TRUE(frame->isHidden());

    // A close with deletion closes it for good.
    EXPECT_TRUE(window->close(true));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}

TEST(PageWindow, AClosableWindowClosesAsAskedAndAnUnframedOneHides)
{
    Window *closable = newWindow();
    QPointer<Window> alive(closable);
    closable->setAttribute(Qt::WA_DeleteOnClose, true);
    closable->show();
    EXPECT_TRUE(closable->close(false));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive); // its own "delete on close" still holds

    Window *kept = newWindow();
    QPointer<Window> keptAlive(kept);
    kept->setClosable(false);
    kept->setAttribute(Qt::WA_DeleteOnClose, true);
    kept->show();
    EXPECT_TRUE(kept->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(keptAlive);
    EXPECT_TRUE(kept->isHidden());
    delete kept;
}

TEST_F(PageWindows, MovingDownLetsTheWindowGrowByTheDistanceMovingUpDoesNot)
{
    a->setFixedSize(300, 200);
    frameA->move(0, 50);
    a->setFocus();
    EXPECT_EQ(a->originY(), 50);
    EXPECT_EQ(a->maximumHeight(), 200);

    // Focus elsewhere, move down 30, focus again: 30 more.
    b->setFocus();
    frameA->move(0, 80);
    a->setFocus();
    EXPECT_EQ(a->maximumHeight(), 230);
    EXPECT_EQ(a->lastY(), 80);

    // Above the first position: left alone.
    b->setFocus();
    frameA->move(0, 20);
    a->setFocus();
    EXPECT_EQ(a->maximumHeight(), 230);
    EXPECT_EQ(a->lastY(), 80);

    // Back down below the first position, counted from the last one seen.
    b->setFocus();
    frameA->move(0, 90);
    a->setFocus();
    EXPECT_EQ(a->maximumHeight(), 240);
}

TEST(PageStyle, PagesAndTheirPopupsTakeTheDarkPanelColours)
{
    QWidget page;
    auto *combo = new QComboBox(&page);
    combo->addItems({QStringLiteral("one"), QStringLiteral("two")});
    auto *edit = new QLineEdit(&page);
    auto *menu = new QMenu(&page);
    menu->addAction(QStringLiteral("item"));
    PageStyle::apply(&page);
    // A popup made after the page was styled.
    auto *later = new QMenu(edit);
    later->addAction(QStringLiteral("later"));
    page.show();
    later->popup(QPoint(10, 10));
    menu->popup(QPoint(20, 20));
    QCoreApplication::processEvents();

    const QColor lightDefault = QApplication::palette().color(QPalette::Window);
    for (QWidget *w : {static_cast<QWidget *>(&page), static_cast<QWidget *>(combo), static_cast<QWidget *>(edit),
                       static_cast<QWidget *>(menu), static_cast<QWidget *>(later), static_cast<QWidget *>(combo->view())}) {
        EXPECT_LT(w->palette().color(QPalette::Window).lightness(), 80) << w->metaObject()->className();
        EXPECT_GT(w->palette().color(QPalette::WindowText).lightness(), 180) << w->metaObject()->className();
    }
    EXPECT_LT(edit->palette().color(QPalette::Base).lightness(), 60);
    EXPECT_NE(page.palette().color(QPalette::Window), lightDefault);
    EXPECT_TRUE(PageStyle::isStyled(later));
    later->hide();
    menu->hide();

    // A window outside the page keeps the application's colours.
    QMenu outside;
    outside.addAction(QStringLiteral("x"));
    outside.popup(QPoint(0, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(outside.palette().color(QPalette::Window), lightDefault);
    EXPECT_FALSE(PageStyle::isStyled(&outside));
    PageStyle::apply(nullptr);
}

} // namespace
