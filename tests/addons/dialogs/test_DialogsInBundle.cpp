// The dialogs add-on as the host meets it: the built module in a bundle's
// PlugIns folder, found by the component's discovery, with the real service
// on the reference data. Connecting applies the stored port choices; the
// page's activation builds the File, Setup and Help menus and opens the
// toolbar.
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
#include "service/SettingsKeys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>

namespace {

const QUuid kIn1{QStringLiteral("{11111111-0000-4000-8000-000000000001}")};
const QUuid kIn2{QStringLiteral("{11111111-0000-4000-8000-000000000002}")};
const QUuid kOut1{QStringLiteral("{22222222-0000-4000-8000-000000000001}")};
const QUuid kOut2{QStringLiteral("{22222222-0000-4000-8000-000000000002}")};

QStringList entries(const QMenu *menu)
{
    QStringList out;
    if (!menu)
        return out;
    for (QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

QMenu *popup(const QMenuBar *bar, const QString &title)
{
    return AddOnBundle::popup(bar->actions(), title);
}

TEST(DialogsInBundle, TheComponentBuildsTheMenusOpensTheToolbarAndTheStoredPorts)
{
    // The add-on alone in a bundle of its own.
    AddOnBundle::Fixture rig;
    ASSERT_NO_FATAL_FAILURE(rig.prepare({QStringLiteral(DIALOGS_ADDON_MODULE)}));

    // The ports the setup stored last time.
    {
        CEditorSettings settings;
        settings.setValue(SettingsKey::InGuid, kIn2.toString());
        settings.setValue(SettingsKey::OutGuid, kOut2.toString());
    }
    rig.client.setPorts(false, {{11, kIn1, QStringLiteral("In One")}, {12, kIn2, QStringLiteral("In Two")}});
    rig.client.setPorts(true, {{21, kOut1, QStringLiteral("Out One")}, {22, kOut2, QStringLiteral("Out Two")}});
    ASSERT_NO_FATAL_FAILURE(rig.connect());
    CompIMPInitialise_KELVA *comp = rig.comp;
    ASSERT_EQ(comp->modules()->count(), 1) << "the dialogs add-on was found in the bundle";
    // The add-on applied the stored choice when it was initialised.
    EXPECT_EQ(comp->inputOutput(0)->inputHandle(), 12u);
    EXPECT_EQ(comp->inputOutput(0)->outputHandle(), 22u);
    // No preset voice offer during this test.
    comp->prefs()->setProperty(518, QVariant(1));

    QMainWindow window;
    IPropertyPage *page = nullptr;
    ASSERT_NO_FATAL_FAILURE(rig.showPage(window, page));

    auto *bar = qobject_cast<QMenuBar *>(comp->ui()->menuBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(entries(popup(bar, QStringLiteral("&File"))),
              QStringList({"&New", "&Open...", "&Import Voice...", "&Save", "Save &As..."}));
    EXPECT_EQ(entries(popup(bar, QStringLiteral("&Setup"))),
              QStringList({"Set&up...", "Transmit Multi Bulk", "Receive Multi Bulk", "Transmit Voice Bulk...",
                           "Receive Voice Bulk"}));
    EXPECT_EQ(entries(popup(bar, QStringLiteral("&Help"))), QStringList({"&Manual...", "-", "&About..."}));
    QAction *save = nullptr;
    for (QAction *a : popup(bar, QStringLiteral("&File"))->actions())
        if (a->text() == QStringLiteral("&Save"))
            save = a;
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));

    // The toolbar, with the document's name.
    QToolBar *toolbar = nullptr;
    FakeHost::processEventsUntil([&] {
        for (QWidget *w : QApplication::allWidgets())
            if (w->objectName() == QStringLiteral("CZantorToolbar"))
                toolbar = qobject_cast<QToolBar *>(w);
        return toolbar != nullptr;
    });
    ASSERT_NE(toolbar, nullptr);
    EXPECT_NE(toolbar->findChild<QToolButton *>(QStringLiteral("MixerButton")), nullptr);
    auto *name = toolbar->findChild<QLabel *>(QStringLiteral("DocumentNameLabel"));
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->text().startsWith(QLatin1String("Untitled")));

    // Pictures for a person to look at, when asked for.
    const QString shots = qEnvironmentVariable("KELVA_SCREENSHOTS");
    if (!shots.isEmpty()) {
        window.grab().save(shots + QStringLiteral("/editor-window.png"));
        for (const char *title : {"&File", "&Setup", "&Help"}) {
            QMenu *menu = popup(bar, QLatin1String(title));
            menu->popup(window.mapToGlobal(QPoint(10, 30)));
            QCoreApplication::processEvents();
            menu->grab().save(shots + QStringLiteral("/menu-") + QString::fromLatin1(title + 1) + QStringLiteral(".png"));
            menu->hide();
        }
    }

    rig.finish(page);
}

} // namespace
