// The mixer add-on's answers to the component: its one editor record, the
// one window it builds and caches, the page it finds in a window, and the
// window that only hides when it is closed.
#include "MixerFixture.h"

#include "interfaces/AddOnIdentifiers.h"
#include "widgets/COnOffButton_KELVA.h"

#include <QMdiArea>
#include <QPushButton>
#include <QTest>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QVariant>

using namespace MixerFixture;

namespace {

// The add-on alone: building and finding pages needs no memory.
class LayerAddOnTest : public ::testing::Test
{
protected:
    // The add-on gets no memory API, only the recording services; no window exists until a test
    // calls GP_create.
    void SetUp() override
    {
        addOn = new LayerAddOn;
        addOn->GP_initialize(nullptr, &services);
    }
    void TearDown() override
    {
        // Deleting the cached window before Release covers tests that leave it alive; when no
        // window is cached this deletes a null pointer and does nothing.
        delete addOn->cachedWindow();
        addOn->Release();
    }

    // Declared before the add-on and living as long as the fixture, so the services pointer handed
    // to GP_initialize stays valid through TearDown.
    RecordingServices services;
    LayerAddOn *addOn = nullptr;
};

TEST_F(LayerAddOnTest, OneEditorWithTheMixersRecord)
{
    KRESULT status = KResult::Fail;
    EXPECT_EQ(addOn->GP_editorCount(&status), 1);
    EXPECT_EQ(status, KResult::Ok);
    // A null status pointer is accepted and the count is still returned.
    EXPECT_EQ(addOn->GP_editorCount(nullptr), 1);

    // Only id 1 has a record; ids below, above and negative all give null.
    for (int id : {0, 2, -1}) {
        // Preset to Ok so the expected Fail proves the call wrote the status.
        status = KResult::Ok;
        EXPECT_EQ(addOn->GP_inforamtion(id, &status), nullptr) << id;
        EXPECT_EQ(status, KResult::Fail) << id;
    }

    TGP_Information *record = addOn->GP_inforamtion(1, &status);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(status, KResult::Ok);
    EXPECT_EQ(record->addOnId, QUuid(QStringLiteral("{17CD5AFA-0E92-8543-B8A7-2AEBEE9FDD63}")));
    ASSERT_NE(record->title, nullptr);
    EXPECT_EQ(*record->title, QStringLiteral("Part Mixer"));
    ASSERT_NE(record->menuPath, nullptr);
    EXPECT_EQ(*record->menuPath, QStringLiteral("&Windows[/]Part Mixer"));
    ASSERT_NE(record->accelerator, nullptr);
    EXPECT_EQ(*record->accelerator, QKeySequence(QStringLiteral("Ctrl+1")));
    EXPECT_EQ(record->menuGroup, 4);
    EXPECT_EQ(record->itemPosition, 3);
    EXPECT_EQ(record->flags, 0x41);
    EXPECT_EQ(record->flags2, 0x01);
    EXPECT_EQ(record->subId, 0);
    EXPECT_EQ(record->menuId, -1);
    EXPECT_EQ(record->itemId, -1);
    // The record goes back through the add-on; releasing null is refused with Fail.
    EXPECT_EQ(addOn->GP_releaseInformation(record), KResult::Ok);
    EXPECT_EQ(addOn->GP_releaseInformation(nullptr), KResult::Fail);
}

TEST_F(LayerAddOnTest, ASecondCreateFocusesTheCachedWindowUntilItsPageIsGone)
{
    QWidget *window = addOn->GP_create(0, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Part Mixer"));
    EXPECT_EQ(window->size(), QSize(843, 513));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    auto *view = dynamic_cast<TZantorScrollView<LayerAddOn> *>(window);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->isClosable());
    EXPECT_EQ(view->focusPolicy(), Qt::NoFocus);

    // Another visible widget takes focus first, so moving focus back to the mixer can be observed.
    QWidget other;
    other.show();
    window->show();
    other.setFocus();
    KRESULT status = KResult::Fail;
    // A second create builds nothing: it returns null with Ok and focuses the window already
    // cached.
    EXPECT_EQ(addOn->GP_create(0, &status), nullptr);
    EXPECT_EQ(status, KResult::Ok);
    EXPECT_EQ(window->window()->focusWidget(), window);
    EXPECT_EQ(addOn->cachedWindow(), window);

    // Deleting the window clears the cache, so the next create builds a new one.
    delete window;
    EXPECT_EQ(addOn->cachedWindow(), nullptr);
    QWidget *again = addOn->GP_create(0, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(addOn->cachedWindow(), again);
}

TEST_F(LayerAddOnTest, ThePageIsFoundOnlyInItsOwnKindOfWindow)
{
    QWidget *window = addOn->GP_create(0, nullptr);
    ASSERT_NE(window, nullptr);
    KRESULT status = KResult::Fail;
    IEditorExtensions *extension = addOn->GP_extension(window, &status);
    EXPECT_EQ(status, KResult::Ok);
    auto *page = dynamic_cast<LayerIEditorExtensions *>(extension);
    ASSERT_NE(page, nullptr);
    // The page is looked up as the first child of the scroll area's viewport.
    EXPECT_EQ(static_cast<QScrollArea *>(window)->viewport()->children().first(), page);
    EXPECT_EQ(page->objectName(), QStringLiteral("Channels"));

    QWidget plain;
    QScrollArea empty;
    QScrollArea foreign;
    foreign.setWidget(new QWidget);
    // Null, a plain widget, an empty scroll area and a scroll area holding some other widget all
    // yield no page.
    EXPECT_EQ(addOn->GP_extension(nullptr, nullptr), nullptr);
    EXPECT_EQ(addOn->GP_extension(&plain, nullptr), nullptr);
    EXPECT_EQ(addOn->GP_extension(&empty, nullptr), nullptr);
    EXPECT_EQ(addOn->GP_extension(&foreign, nullptr), nullptr);

    // The page's own answers.
    EXPECT_EQ(extension->EX_module(nullptr), KResult::Fail);
    IGenericEditorPluginInterface *module = nullptr;
    EXPECT_EQ(extension->EX_module(&module), KResult::Ok);
    // The module the page reports is the add-on that built it.
    EXPECT_EQ(module, addOn);
    QVariant state;
    EXPECT_EQ(extension->ppd_save(&state), KResult::Ok);
    // Saving stores nothing, leaving the variant invalid, and loading that empty state still
    // succeeds.
    EXPECT_FALSE(state.isValid());
    EXPECT_EQ(extension->ppd_load(&state), KResult::Ok);
    EXPECT_EQ(extension->EX_execute(), KResult::NotImplemented);
}

TEST_F(LayerAddOnTest, ClosingTheMixerInItsWorkspaceFrameOnlyHidesIt)
{
    QWidget *window = addOn->GP_create(0, nullptr);
    ASSERT_NE(window, nullptr);
    QPointer<QWidget> alive(window);
    QMdiArea area;
    QMdiSubWindow *frame = area.addSubWindow(window);
    // With delete-on-close set on the frame, a surviving window shows that the close was turned
    // into a hide.
    frame->setAttribute(Qt::WA_DeleteOnClose, true);
    area.show();
    frame->show();

    EXPECT_TRUE(frame->close());
    // Runs any pending deleteLater so a deletion would already have happened before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(alive);
    EXPECT_TRUE(window->isHidden());
    EXPECT_EQ(addOn->cachedWindow(), window);

    auto *view = static_cast<TZantorScrollView<LayerAddOn> *>(window);
    frame->show();
    window->show();
    // Closing the view without deletion hides its frame as well.
    EXPECT_TRUE(view->close(false));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(alive);
    EXPECT_TRUE(frame->isHidden());

    // Closed with deletion it goes, and the add-on forgets it.
    EXPECT_TRUE(view->close(true));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
    EXPECT_EQ(addOn->cachedWindow(), nullptr);
}

TEST_F(LayerAddOnTest, TabOnTheLastControlStaysOnTheMixer)
{
    QWidget *window = addOn->GP_create(0, nullptr);
    ASSERT_NE(window, nullptr);
    auto *page = dynamic_cast<LayerIEditorExtensions *>(addOn->GP_extension(window, nullptr));
    ASSERT_NE(page, nullptr);
    QMdiArea area;
    QMdiSubWindow *frame = area.addSubWindow(window);
    // A second sub-window with a focusable button gives Tab somewhere outside the mixer to go.
    QWidget *otherPage = new QWidget;
    auto *otherButton = new QPushButton(QStringLiteral("elsewhere"), otherPage);
    otherButton->setFocusPolicy(Qt::StrongFocus);
    area.addSubWindow(otherPage)->show();
    area.show();
    frame->show();
    area.setActiveSubWindow(frame);
    // Without an active window, setFocus does not move the application's focus widget.
    QApplication::setActiveWindow(&area);

    // The master strip's detail button is the page's last control.
    page->masterStrip()->DetailButton->setFocus();
    // Focus changes arrive through events, so the test waits until the button really has focus.
    ASSERT_TRUE(TestSupport::processEventsUntil(
        [&] { return QApplication::focusWidget() == page->masterStrip()->DetailButton; }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget *next = QApplication::focusWidget();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(page->isAncestorOf(next));
    EXPECT_NE(next, otherButton);
    // All the way round the page and back.
    for (int i = 0; i < 16 * 13 + 10 + 2; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Each press is checked on its own; the index names the press that left the page.
        ASSERT_TRUE(page->isAncestorOf(QApplication::focusWidget())) << i;
    }
}

} // namespace
