// The two detail add-ons as the host meets them: the built modules in a
// bundle's PlugIns folder, found by the component's discovery, with the real
// service on the reference data. The "&Windows" menu lists Common Detail and
// the sixteen part pages; the component opens their windows bound to the
// memory; the arpeggio and voice lists open nothing while the dialogs add-on
// is missing.
#include "addons/common/AddOnBundleFixture.h"
#include "genericeditor/FakeHost.h"
#include "genericeditor/CUserInterfaceServer_KELVA.h"
#include "genericeditor/CompIMPInitialise_KELVA.h"
#include "genericeditor/CompIPropertyPage_KELVA.h"
#include "genericeditor/TAddOnDescriptor.h"
#include "genericeditor/TInputOutput_KELVA.h"
#include "interfaces/AddOnIdentifiers.h"
#include "memapi/TMemProxy_KELVA.h"
#include "model/CPrmCtrl.h"
#include "platform/KCFPlugIn.h"
#include "widgets/CLabelDisplay_KELVA.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QTemporaryDir>

namespace {

using AddOnBundle::popup;

// The page a window of the component holds (first child of its viewport).
QWidget *pageOf(QWidget *window)
{
    auto *area = qobject_cast<QScrollArea *>(window);
    if (!area || area->viewport()->children().isEmpty())
        return nullptr;
    return qobject_cast<QWidget *>(area->viewport()->children().first());
}

TEST(DetailAddOnsInBundle, TheComponentListsAndOpensTheDetailPages)
{
    AddOnBundle::Fixture rig;
    ASSERT_NO_FATAL_FAILURE(
        rig.prepare({QStringLiteral(COMMONDETAIL_ADDON_MODULE), QStringLiteral(PARTDETAIL_ADDON_MODULE)}));
    ASSERT_NO_FATAL_FAILURE(rig.connect());
    CompIMPInitialise_KELVA *comp = rig.comp;
    EXPECT_EQ(comp->modules()->count(), 2) << "both detail add-ons were found in the bundle";

    QMainWindow window;
    IPropertyPage *page = nullptr;
    ASSERT_NO_FATAL_FAILURE(rig.showPage(window, page));
    CUserInterfaceServer_KELVA *ui = comp->ui();
    ASSERT_NE(ui, nullptr);
    auto *bar = qobject_cast<QMenuBar *>(ui->menuBar());
    ASSERT_NE(bar, nullptr);

    // "&Windows": Common Detail with Ctrl+2, then the part pages' submenu.
    QMenu *windows = popup(bar->actions(), QStringLiteral("&Windows"));
    ASSERT_NE(windows, nullptr);
    QAction *common = nullptr;
    for (QAction *a : windows->actions())
        if (a->text() == QStringLiteral("Common Detail"))
            common = a;
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(common->shortcut(), QKeySequence(QStringLiteral("Ctrl+2")));
    QMenu *parts = popup(windows->actions(), QStringLiteral("Part Detail "));
    ASSERT_NE(parts, nullptr);
    QStringList expected;
    for (int n = 1; n <= 16; ++n)
        expected << QStringLiteral("Part %1").arg(n);
    QStringList items;
    for (QAction *a : parts->actions())
        items << a->text();
    EXPECT_EQ(items, expected);

    // The common detail window, bound to the memory.
    QWidget *commonWindow = nullptr;
    EXPECT_EQ(ui->CS_openEditor(AddOnIds::quuid(AddOnIds::CommonDetailAddOn), 1, &commonWindow, nullptr, true),
              KResult::Ok);
    ASSERT_NE(commonWindow, nullptr);
    QWidget *commonPage = pageOf(commonWindow);
    ASSERT_NE(commonPage, nullptr);
    int bound = 0;
    for (QWidget *w : commonPage->findChildren<QWidget *>())
        if (auto *proxy = dynamic_cast<TMemProxy_KELVA *>(w); proxy && proxy->m_memAPI && proxy->memAPIReady())
            ++bound;
    EXPECT_GT(bound, 100);
    // Its arpeggio list belongs to the dialogs add-on, not in this bundle:
    // the click opens nothing and nothing fails.
    emit commonPage->findChild<CHotspotLabel_KELVA *>()->hotspotClicked();

    // Part 4 from outside the menus (editor 20).
    QWidget *partWindow = nullptr;
    EXPECT_EQ(ui->CS_openEditor(AddOnIds::quuid(AddOnIds::PartDetailAddOn), 20, &partWindow, nullptr, true),
              KResult::Ok);
    ASSERT_NE(partWindow, nullptr);
    EXPECT_EQ(partWindow->windowTitle(), QStringLiteral("Part Detail 4"));
    QWidget *partPage = pageOf(partWindow);
    ASSERT_NE(partPage, nullptr);
    for (QWidget *w : partPage->findChildren<QWidget *>())
        if (auto *proxy = dynamic_cast<TMemProxy_KELVA *>(w); proxy && proxy->memAPIReady()) {
            EXPECT_EQ(proxy->m_address.channel, 3);
            EXPECT_NE(proxy->m_memAPI, nullptr);
        }
    emit partPage->findChild<CHotspotLabel_KELVA *>()->hotspotClicked();

    rig.finish(page);
}

} // namespace
