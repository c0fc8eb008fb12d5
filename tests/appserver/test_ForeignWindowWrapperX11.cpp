// The foreign window wrapper on native host windows: real X11 windows made
// by another connection to a private X server, as a host program's would be.
#include "appserver/CForeignWindowWrapper_KELVA.h"
#include "support/XvfbApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QtTest/QTest>

#include <xcb/xcb.h>

#include <memory>

namespace {

::testing::Environment *const g_environment = ::testing::AddGlobalTestEnvironment(new XvfbApplication("x11-test"));

// A top-level window of another X client: what a host hands over.
class HostWindow
{
public:
    // Opens an xcb connection separate from Qt's, then creates and maps a white top-level window
    // on the root.
    HostWindow(int x, int y, int w, int h)
    {
        m_connection = xcb_connect(nullptr, nullptr);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        const uint32_t values[] = {screen->white_pixel};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, int16_t(x), int16_t(y),
                          uint16_t(w), uint16_t(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL, values);
        xcb_map_window(m_connection, m_window);
        xcb_flush(m_connection);
        // A geometry request waits for its reply, so the server has processed the create and map
        // before the constructor returns. The reply is freed unread.
        free(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_window), nullptr));
    }
    ~HostWindow()
    {
        xcb_destroy_window(m_connection, m_window);
        xcb_disconnect(m_connection);
    }
    WId id() const { return m_window; }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = 0;
};

// A wrapper holding a red page, as the property page would fill it.
std::unique_ptr<CForeignWindowWrapper_KELVA> redWrapper()
{
    auto wrapper = std::make_unique<CForeignWindowWrapper_KELVA>(0, nullptr, nullptr);
    // Delete-on-close is turned off, so only the unique_ptr deletes the wrapper.
    wrapper->setAttribute(Qt::WA_DeleteOnClose, false);
    auto *page = new QLabel(QStringLiteral("property page"));
    // The page is filled solid red so its pixels can be told apart from the host's white
    // background.
    page->setAutoFillBackground(true);
    QPalette p = page->palette();
    p.setColor(QPalette::Window, Qt::red);
    page->setPalette(p);
    wrapper->setCentralWidget(page);
    return wrapper;
}

QColor shownAt(WId window, const QPoint &at)
{
    // Grabs the window's contents from the screen and reads one pixel.
    return QGuiApplication::primaryScreen()->grabWindow(window).toImage().pixelColor(at);
}

bool becomes(WId window, const QPoint &at, const QColor &colour)
{
    // Polls for up to 10 s, because the X server paints asynchronously.
    return QTest::qWaitFor([&] { return shownAt(window, at) == colour; }, 10000);
}

TEST(ForeignWindowWrapperX11, ANativeHandleGetsAHelperEmbeddedInTheHostWindow)
{
    HostWindow host(100, 100, 400, 300);
    auto wrapper = redWrapper();
    const QPoint at(0, 0);
    const QSize size(200, 120);
    // A handle from another X client gets a helper main window whose native parent is the host
    // window.
    wrapper->mySetParent(host.id(), &at, &size);

    QPointer<QMainWindow> helper = wrapper->helperWindow();
    ASSERT_FALSE(helper.isNull());
    EXPECT_EQ(wrapper->hostHandle(), host.id());
    EXPECT_EQ(wrapper->parentWidget(), helper.data());
    ASSERT_NE(helper->windowHandle()->parent(), nullptr);
    EXPECT_EQ(helper->windowHandle()->parent()->winId(), host.id());
    // The helper sits at the host's origin with the given size, and the wrapper has the given
    // position and size inside it.
    EXPECT_EQ(helper->geometry(), QRect(0, 0, 200, 120));
    EXPECT_EQ(wrapper->geometry(), QRect(at, size));
    EXPECT_TRUE(wrapper->isVisible());

    // The page shows inside the host's window, where the host put it, and
    // the rest of the host's window is its own.
    EXPECT_TRUE(becomes(host.id(), QPoint(100, 60), Qt::red));
    // The point (300, 200) lies outside the 200x120 page, so the host's own white shows there.
    EXPECT_EQ(shownAt(host.id(), QPoint(300, 200)), QColor(Qt::white));
    // Window 0 grabs the whole screen; the picture is saved in the build directory.
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QStringLiteral(KELVA_BINARY_DIR "/tests/foreign-window-wrapper.png"));

    // The same handle again changes nothing.
    const QPoint elsewhere(50, 50);
    // Passing the same handle again keeps the helper and ignores the new position.
    wrapper->mySetParent(host.id(), &elsewhere, &size);
    EXPECT_EQ(wrapper->helperWindow(), helper.data());
    EXPECT_EQ(wrapper->pos(), at);

    wrapper->resize(300, 150);
    // Resizing the wrapper resizes the helper to match.
    EXPECT_EQ(helper->geometry(), QRect(0, 0, 300, 150));
    EXPECT_EQ(wrapper->size(), QSize(300, 150));
    // The point (250, 130) lies inside the page only after it has grown to 300x150.
    EXPECT_TRUE(becomes(host.id(), QPoint(250, 130), Qt::red));

    // Detached: no parent, hidden, the helper gone, the host window as it was.
    wrapper->mySetParent(0, nullptr, nullptr);
    EXPECT_TRUE(helper.isNull());
    EXPECT_EQ(wrapper->parentWidget(), nullptr);
    EXPECT_FALSE(wrapper->isVisible());
    EXPECT_EQ(wrapper->hostHandle(), 0u);
    EXPECT_TRUE(becomes(host.id(), QPoint(100, 60), Qt::white));
}

TEST(ForeignWindowWrapperX11, AnotherNativeHandleReplacesTheHelperAndKeepsTheWrapper)
{
    HostWindow first(50, 50, 300, 200);
    HostWindow second(500, 50, 300, 200);
    auto wrapper = redWrapper();
    QPointer<CForeignWindowWrapper_KELVA> alive(wrapper.get());
    const QPoint at(20, 10);
    const QSize size(150, 100);
    wrapper->mySetParent(first.id(), &at, &size);
    QPointer<QMainWindow> old = wrapper->helperWindow();
    ASSERT_FALSE(old.isNull());

    // The new handle destroys the old helper but keeps the same wrapper object alive.
    wrapper->mySetParent(second.id(), &at, &size);
    EXPECT_TRUE(old.isNull());
    ASSERT_FALSE(alive.isNull());
    ASSERT_NE(wrapper->helperWindow(), nullptr);
    EXPECT_EQ(wrapper->helperWindow()->windowHandle()->parent()->winId(), second.id());
    EXPECT_EQ(wrapper->parentWidget(), wrapper->helperWindow());
    // With the page at (20, 10) and 150x100 in size, the point (60, 40) falls inside it in the new
    // host. The old host shows white there again.
    EXPECT_TRUE(becomes(second.id(), QPoint(60, 40), Qt::red));
    EXPECT_TRUE(becomes(first.id(), QPoint(60, 40), Qt::white));
    wrapper->mySetParent(0, nullptr, nullptr);
}

} // namespace
