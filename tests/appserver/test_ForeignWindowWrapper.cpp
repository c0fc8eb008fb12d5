// The foreign window wrapper on a Qt widget's handle and on no handle, and
// how it treats keys and hiding. Native host windows: test_ForeignWindowWrapperX11.
#include "appserver/CForeignWindowWrapper_KELVA.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>

namespace {

TEST(ForeignWindowWrapper, OnNoHandleItIsAHiddenBorderlessWindowOfItsOwn)
{
    // A zero handle means no host: no helper window, no parent, hidden, frameless, accepting drops
    // and deleted on close.
    auto *wrapper = new CForeignWindowWrapper_KELVA(0, nullptr, nullptr);
    EXPECT_EQ(wrapper->hostHandle(), 0u);
    EXPECT_EQ(wrapper->helperWindow(), nullptr);
    EXPECT_EQ(wrapper->parentWidget(), nullptr);
    EXPECT_FALSE(wrapper->isVisible());
    EXPECT_TRUE(wrapper->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(wrapper->acceptDrops());
    EXPECT_TRUE(wrapper->testAttribute(Qt::WA_DeleteOnClose));
    delete wrapper;
}

TEST(ForeignWindowWrapper, AQtWidgetsHandleTakesTheWrapperInDirectlyAndKeepsNoHandle)
{
    QWidget host;
    host.resize(300, 200);
    host.show();
    const QPoint at(30, 40);
    const QSize size(100, 50);
    auto *wrapper = new CForeignWindowWrapper_KELVA(0, nullptr, nullptr);
    // The handle belongs to a Qt widget, so that widget becomes the wrapper's parent directly. No
    // helper or host handle is kept.
    wrapper->mySetParent(host.winId(), &at, &size);
    EXPECT_EQ(wrapper->parentWidget(), &host);
    EXPECT_EQ(wrapper->hostHandle(), 0u);
    EXPECT_EQ(wrapper->helperWindow(), nullptr);
    EXPECT_EQ(wrapper->pos(), QPoint(0, 0));   // no move for a Qt host
    EXPECT_FALSE(wrapper->isVisible());
    EXPECT_FALSE(wrapper->isWindow());

    // Its own handle is not a host.
    CForeignWindowWrapper_KELVA self(0, nullptr, nullptr);
    // Its own window handle is not taken as a host, so the wrapper stays parentless.
    self.mySetParent(self.winId(), &at, &size);
    EXPECT_EQ(self.parentWidget(), nullptr);
}

TEST(ForeignWindowWrapper, KeysGoOnToTheHostAndHidingIsAnnounced)
{
    CForeignWindowWrapper_KELVA wrapper(0, nullptr, nullptr);
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent key(type, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        // The event is accepted before sending, so a false isAccepted afterwards proves the
        // wrapper let the key go on.
        key.accept();
        QCoreApplication::sendEvent(&wrapper, &key);
        EXPECT_FALSE(key.isAccepted()) << type;
    }
    wrapper.show();
    QSignalSpy hiding(&wrapper, &CForeignWindowWrapper_KELVA::aboutToHide);
    bool visibleWhenAnnounced = false;
    QObject::connect(&wrapper, &CForeignWindowWrapper_KELVA::aboutToHide,
                     [&] { visibleWhenAnnounced = wrapper.isVisible(); });
    wrapper.hide();
    EXPECT_EQ(hiding.count(), 1);
    // aboutToHide fires once per hide, while the wrapper is still visible.
    EXPECT_TRUE(visibleWhenAnnounced);
    EXPECT_FALSE(wrapper.isVisible());
}

} // namespace
