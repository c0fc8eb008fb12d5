// Add-on modules as the host meets them: copied into a bundle's PlugIns
// folder of their own, found by the component's discovery, with the real
// service on a copy of the reference data. The steps are separate so a test
// can prepare the host (stored settings, ports) before connecting; call them
// under ASSERT_NO_FATAL_FAILURE.
//
// The bundle lies in a tree laid out as the installed editor's, its
// libraries (links to the build's) beside it, so that a module finds what
// it needs through its own RUNPATH, as when installed, whatever the test
// program happens to link: an optimised program may not load a library
// that an unoptimised one does.
#pragma once

#include "console/service/ReferenceData.h"
#include "genericeditor/CompIMPInitialise_KELVA.h"
#include "genericeditor/CUserInterfaceServer_KELVA.h"
#include "genericeditor/CompIPropertyPage_KELVA.h"
#include "genericeditor/FakeHost.h"
#include "genericeditor/TAddOnDescriptor.h"
#include "genericeditor/TInputOutput_KELVA.h"
#include "interfaces/EditorBundle.h"
#include "model/CPrmCtrl.h"
#include "platform/KCFPlugIn.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMainWindow>
#include <QMenu>
#include <QStringList>
#include <QTemporaryDir>

#include <thread>

extern "C" void *MacLoaderFactory(void *allocator, KCF::UUIDRef typeId);

namespace AddOnBundle {

// The submenu titled `title` among `actions`, or nullptr.
inline QMenu *popup(const QList<QAction *> &actions, const QString &title)
{
    for (QAction *a : actions)
        if (a->menu() && a->text() == title)
            return a->menu();
    return nullptr;
}

struct Fixture {
    QTemporaryDir data;
    // <tree>/lib/kelva21: the libraries, and the bundle
    QTemporaryDir tree;
    // The bundle's top folder: the component's add-on folder.
    QString bundle;
    int placed = 0;
    FakeHost::Client client;
    FakeHost::Output output;
    IMPInitialise *component = nullptr;
    CompIMPInitialise_KELVA *comp = nullptr;

    // The reference data and a bundle holding just `modules`.
    void prepare(const QStringList &modules)
    {
        ASSERT_TRUE(ReferenceData::copyTo(data.path()));
        CPrmCtrl::setModuleFolder(data.path());
        TInputOutput_KELVA::setPortListSettleDelay(0);
        ASSERT_TRUE(tree.isValid());
        const QString libraries = tree.path() + QStringLiteral("/lib/kelva21");
        bundle = libraries + QLatin1Char('/') + QLatin1String(kEditorBundleFolderName);
        ASSERT_TRUE(QDir().mkpath(bundle + QStringLiteral("/Contents/PlugIns")));
        const QDir built(QStringLiteral(KELVA_BINARY_DIR "/lib/kelva21"));
        const QStringList names = built.entryList({QStringLiteral("*.so"), QStringLiteral("*.so.*")}, QDir::Files);
        ASSERT_FALSE(names.isEmpty()) << "no libraries in " << built.path().toStdString();
        for (const QString &name : names)
            ASSERT_TRUE(QFile::link(built.filePath(name), libraries + QLatin1Char('/') + name)) << name.toStdString();
        for (const QString &module : modules)
            ASSERT_TRUE(QFile::copy(module, bundle + QStringLiteral("/Contents/PlugIns/") + QFileInfo(module).fileName()))
                << module.toStdString();
        placed = int(modules.size());
        CompIMPInitialise_KELVA::setAddOnFolder(bundle);
    }

    // The component, connected from a host thread as the host does.
    void connect()
    {
        KCF::UUID type = KCF::UUIDCreateFromUUIDBytes(kIID_IMPInitialise_bytes);
        component = static_cast<IMPInitialise *>(MacLoaderFactory(nullptr, &type));
        ASSERT_NE(component, nullptr);
        comp = static_cast<CompIMPInitialise_KELVA *>(component);
        // A module that did not load fails the test here, with the loader's
        // reason, rather than in a later wait for a window it would open.
        ASSERT_EQ(comp->modules()->count(), placed)
            << "add-ons not loaded:\n" << comp->modules()->loadFailures.join(QLatin1Char('\n')).toStdString();
        KRESULT connected = KResult::Fail;
        std::thread host([&] {
            uint32_t flags = 0;
            connected = component->MPConnect(&client, &output, 0, 0, &flags);
        });
        host.join();
        ASSERT_EQ(connected, KResult::Ok);
    }

    // The property page on the component, activated inside `window`.
    void activate(QMainWindow &window, const tagRECT &rect, IPropertyPage *&page)
    {
        KCF::UUID pageType = KCF::UUIDCreateFromUUIDBytes(kIID_IPropertyPage_bytes);
        page = static_cast<IPropertyPage *>(MacLoaderFactory(nullptr, &pageType));
        ASSERT_NE(page, nullptr);
        IKUnknown *objects[1] = {component};
        page->SetObjects(1, objects);
        page->Activate(window.winId(), &rect, false);
    }

    // The page activated inside window, shown at 900 x 700, once the
    // component has built its menu bar there.
    void showPage(QMainWindow &window, IPropertyPage *&page)
    {
        window.resize(900, 700);
        window.show();
        ASSERT_NO_FATAL_FAILURE(activate(window, tagRECT{0, 0, 800, 600}, page));
        ASSERT_TRUE(FakeHost::processEventsUntil([&] { return comp->ui() && comp->ui()->menuBar(); }));
    }

    // Closes the page, disconnects from a host thread and checks that every
    // instance went away.
    void finish(IPropertyPage *page)
    {
        page->Deactivate();
        page->Release();
        std::thread bye([&] {
            component->MPDisconnect();
            component->Release();
        });
        FakeHost::processEventsUntil([] {
            return CompIMPInitialise_KELVA::instances() == 0 && CompIPropertyPage_KELVA::instances() == 0;
        });
        bye.join();
        EXPECT_EQ(CompIMPInitialise_KELVA::instances(), 0);
        CompIMPInitialise_KELVA::setAddOnFolder(QString());
        CPrmCtrl::setModuleFolder(QString());
    }
};

} // namespace AddOnBundle
