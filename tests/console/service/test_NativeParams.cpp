// The registry of open native-parameter windows, one per plug-in board kind.
#include "SessionDoubles.h"

#include "service/NativeParamsHelper.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>

namespace {

TEST(NativeParams, BoardNamesAreExact)
{
    const struct
    {
        const char *name;
        int index;
    } cases[] = {
        {"BX7-QA", 0}, {"BX7-QG", 6}, {"----------", -1}, {"", -1}, {"bx7-qg", -1}, {"BX7-QG ", -1}, {"BX7-QH", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NativeParamsHelper::lookupIndex(QString::fromLatin1(c.name)), c.index) << c.name;
}

TEST(NativeParams, OneCallClosesAtMostOneWindow)
{
    QWidget w[7];
    SessionRig::FakeClientServices cs;
    auto registry = [&](std::initializer_list<int> open) {
        auto r = std::make_unique<NativeParamsHelper>();
        for (int i : open)
            r->setCurrentNativeParamsEditor(QStringLiteral("BX7-Q") + QChar('A' + i), &w[i]);
        return r;
    };

    // Keeping board 4: board 1's window goes first, then only board 4's is left.
    auto r = registry({1, 4});
    EXPECT_EQ(r->closeAllButOneNativeParamsDialog(QStringLiteral("BX7-QE"), false, &cs), nullptr);
    EXPECT_EQ(cs.closed, (QList<QWidget *>{&w[1]}));
    EXPECT_EQ(r->closeAllButOneNativeParamsDialog(QStringLiteral("BX7-QE"), false, &cs), &w[4]);
    EXPECT_EQ(cs.closed.size(), 1);
    EXPECT_TRUE(r->anyPluginNativeParamsDialogsOpen());

    // All: one call, the lowest index only.
    cs.closed.clear();
    r = registry({2, 5});
    EXPECT_EQ(r->closeAllButOneNativeParamsDialog(QStringLiteral("BX7-QF"), true, &cs), nullptr);
    EXPECT_EQ(cs.closed, (QList<QWidget *>{&w[2]}));
    EXPECT_TRUE(r->anyPluginNativeParamsDialogsOpen());

    // An unknown board keeps nothing; its registration changed nothing.
    cs.closed.clear();
    r = registry({3, 6});
    r->setCurrentNativeParamsEditor(QStringLiteral("----------"), &w[0]);
    EXPECT_EQ(r->closeAllButOneNativeParamsDialog(QStringLiteral("nothing"), false, &cs), nullptr);
    EXPECT_EQ(cs.closed, (QList<QWidget *>{&w[3]}));

    // A kept window before the closed one is handed back.
    cs.closed.clear();
    r = registry({0, 2});
    EXPECT_EQ(r->closeAllButOneNativeParamsDialog(QStringLiteral("BX7-QA"), false, &cs), &w[0]);
    EXPECT_EQ(cs.closed, (QList<QWidget *>{&w[2]}));
}

TEST(NativeParams, ClosedOrDeletedWindowsAreNotOpen)
{
    NativeParamsHelper r;
    EXPECT_FALSE(r.anyPluginNativeParamsDialogsOpen());
    QWidget kept;
    r.setCurrentNativeParamsEditor(QStringLiteral("BX7-QB"), &kept);
    EXPECT_TRUE(r.anyPluginNativeParamsDialogsOpen());
    r.editorClosing(QStringLiteral("BX7-QB"));
    EXPECT_FALSE(r.anyPluginNativeParamsDialogsOpen());

    // A window the host deleted without telling must not be handed to it again.
    auto *gone = new QWidget;
    r.setCurrentNativeParamsEditor(QStringLiteral("BX7-QC"), gone);
    delete gone;
    EXPECT_FALSE(r.anyPluginNativeParamsDialogsOpen());
    SessionRig::FakeClientServices cs;
    EXPECT_EQ(r.closeAllButOneNativeParamsDialog(QString(), true, &cs), nullptr);
    EXPECT_TRUE(cs.closed.isEmpty());
}

} // namespace
