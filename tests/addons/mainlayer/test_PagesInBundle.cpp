// The three page add-ons as the host meets them: the built modules in a
// bundle's PlugIns folder, found by the component's discovery, with the
// real service on the reference data. The page's activation opens the part
// mixer as a default editor and lists every page in the "&Windows" menu;
// the mixer's buttons and the remote surface's requests open the detail
// pages, and closing the mixer only hides it.
#include "addons/common/AddOnBundleFixture.h"
#include "genericeditor/FakeHost.h"
#include "genericeditor/CUserInterfaceServer_KELVA.h"
#include "genericeditor/CompIMPInitialise_KELVA.h"
#include "genericeditor/CompIPropertyPage_KELVA.h"
#include "genericeditor/EditorIPrefsQuery_KELVA.h"
#include "genericeditor/TAddOnDescriptor.h"
#include "genericeditor/TInputOutput_KELVA.h"
#include "model/CPrmCtrl.h"
#include "platform/KCFPlugIn.h"
#include "service/ZantorQObj.h"

#include "interfaces/AddOnIdentifiers.h"
#include "interfaces/IClientServices.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

using AddOnBundle::popup;

QStringList entries(const QMenu *menu)
{
    QStringList out;
    if (!menu)
        return out;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            out << a->text() + (a->shortcut().isEmpty() ? QString() : QLatin1Char('\t') + a->shortcut().toString());
    return out;
}

QWidget *pageOf(QWidget *window)
{
    auto *area = qobject_cast<QAbstractScrollArea *>(window);
    if (!area || area->viewport()->children().isEmpty())
        return nullptr;
    return qobject_cast<QWidget *>(area->viewport()->children().first());
}

TEST(PagesInBundle, TheMixerOpensFirstAndEveryPageIsInTheWindowsMenu)
{
    // The three page add-ons in a bundle of their own.
    AddOnBundle::Fixture rig;
    ASSERT_NO_FATAL_FAILURE(rig.prepare({QStringLiteral(MAINLAYER_ADDON_MODULE),
                                         QStringLiteral(COMMONDETAIL_ADDON_MODULE),
                                         QStringLiteral(PARTDETAIL_ADDON_MODULE)}));
    ASSERT_NO_FATAL_FAILURE(rig.connect());
    CompIMPInitialise_KELVA *comp = rig.comp;
    ASSERT_EQ(comp->modules()->count(), 3) << "the three page add-ons were found in the bundle";

    QMainWindow hostWindow;
    hostWindow.resize(1100, 800);
    hostWindow.show();
    IPropertyPage *page = nullptr;
    ASSERT_NO_FATAL_FAILURE(rig.activate(hostWindow, tagRECT{0, 0, 1000, 700}, page));
    page->Show(1);
    CUserInterfaceServer_KELVA *ui = nullptr;
    ASSERT_TRUE(FakeHost::processEventsUntil([&] {
        ui = comp->ui();
        QWidget *mixer = nullptr;
        return ui && ui->menuBar()
            && ui->CS_isEditorOpened(AddOnIds::quuid(AddOnIds::LayerAddOn), 1, &mixer) == KResult::Ok && mixer;
    }));

    // The menu, with the shortcuts.
    auto *bar = qobject_cast<QMenuBar *>(ui->menuBar());
    ASSERT_NE(bar, nullptr);
    QMenu *windows = popup(bar->actions(), QStringLiteral("&Windows"));
    ASSERT_NE(windows, nullptr);
    const QStringList items = entries(windows);
    EXPECT_TRUE(items.contains(QStringLiteral("Part Mixer\tCtrl+1"))) << items.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(items.contains(QStringLiteral("Common Detail\tCtrl+2"))) << items.join(QLatin1Char('|')).toStdString();
    QMenu *parts = popup(windows->actions(), QStringLiteral("Part Detail "));
    ASSERT_NE(parts, nullptr) << items.join(QLatin1Char('|')).toStdString();
    QStringList expectedParts;
    for (int n = 1; n <= 16; ++n)
        expectedParts << QStringLiteral("Part %1").arg(n);
    EXPECT_EQ(entries(parts), expectedParts);

    // The part mixer opened as the default editor, its page in the viewport.
    QWidget *mixer = nullptr;
    ui->CS_isEditorOpened(AddOnIds::quuid(AddOnIds::LayerAddOn), 1, &mixer);
    ASSERT_NE(mixer, nullptr);
    QPointer<QWidget> mixerAlive(mixer);
    QWidget *mixerPage = pageOf(mixer);
    ASSERT_NE(mixerPage, nullptr);
    EXPECT_STREQ(mixerPage->metaObject()->className(), "LayerIEditorExtensions");
    EXPECT_TRUE(mixer->isVisible());

    // Its buttons open the detail pages of the other add-ons.
    const QList<QPushButton *> detailButtons = mixerPage->findChildren<QPushButton *>(QStringLiteral("DetailButton"));
    ASSERT_EQ(detailButtons.size(), 17);
    detailButtons.at(2)->click(); // part 3
    QWidget *part3 = nullptr;
    EXPECT_TRUE(FakeHost::processEventsUntil([&] {
        return ui->CS_isEditorOpened(AddOnIds::quuid(AddOnIds::PartDetailAddOn), 3, &part3) == KResult::Ok && part3;
    }));
    detailButtons.last()->click(); // the master strip's
    QWidget *common = nullptr;
    EXPECT_TRUE(FakeHost::processEventsUntil([&] {
        return ui->CS_isEditorOpened(AddOnIds::quuid(AddOnIds::CommonDetailAddOn), 1, &common) == KResult::Ok
            && common;
    }));

    // A remote request for part 5 after another window: the part page opens.
    auto *session = qobject_cast<ZantorIMemAPIQObject *>(comp->memAPI()->MAPI_qself());
    ASSERT_NE(session, nullptr);
    emit session->openGuiWindow(5, 1, 3);
    QWidget *part5 = nullptr;
    EXPECT_TRUE(FakeHost::processEventsUntil([&] {
        return ui->CS_isEditorOpened(AddOnIds::quuid(AddOnIds::PartDetailAddOn), 5, &part5) == KResult::Ok && part5;
    }));

    // Closing the mixer hides it; opening it again shows the same window.
    ui->CS_closeEditor(mixer);
    FakeHost::processEventsUntil([&] { return !mixerAlive || mixerAlive->isHidden() || !mixerAlive->isVisible(); });
    ASSERT_TRUE(mixerAlive);
    EXPECT_FALSE(mixer->isVisible());
    QWidget *reopened = nullptr;
    ui->CS_openEditor(AddOnIds::quuid(AddOnIds::LayerAddOn), 1, &reopened, nullptr, true);
    EXPECT_EQ(reopened, mixer);
    EXPECT_TRUE(mixer->isVisible());

    rig.finish(page);
}

} // namespace
