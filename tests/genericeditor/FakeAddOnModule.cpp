// A fake add-on library for the discovery tests: copied under several names
// into a bundle tree. Built four ways: a good add-on named after its own
// file, one whose factory refuses (FAKE_FACTORY_NULL), one without the
// entry symbol (FAKE_NO_FACTORY), and a good one that needs a library its
// copies cannot find (FAKE_NEEDS_LIBRARY), so that it never loads.
#include "FakeAddOn.h"

#include <QFileInfo>

#include <dlfcn.h>

#if defined(FAKE_NO_FACTORY)
extern "C" __attribute__((visibility("default"))) void *not_the_factory()
{
    return nullptr;
}
#elif defined(FAKE_FACTORY_NULL)
extern "C" __attribute__((visibility("default"))) void *kelva_factory()
{
    return nullptr;
}
#else
// Only the good add-on names itself: in the other two builds this would be
// dead code.
namespace {

QString ownFileName()
{
    Dl_info info;
    if (!dladdr(reinterpret_cast<void *>(&ownFileName), &info) || !info.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName();
}

} // namespace

#if defined(FAKE_NEEDS_LIBRARY)
extern "C" int fake_addon_dependency();
#endif

extern "C" __attribute__((visibility("default"))) void *kelva_factory()
{
#if defined(FAKE_NEEDS_LIBRARY)
    if (fake_addon_dependency() != 1)
        return nullptr;
#endif
    const QString name = ownFileName();
    auto *addOn = new FakeAddOns::FakeAddOn(
        QUuid::createUuidV5(QUuid(QStringLiteral("{6b0c6a0e-6d1f-4c3b-9d55-2f6a1f0e7c11}")), name), name, nullptr);
    // A default window, and a second one reached only through the menus.
    FakeAddOns::Editor window;
    window.menuPath = QStringLiteral("&Windows[/]") + name;
    window.flags = 0x41;
    addOn->editors.insert(1, window);
    FakeAddOns::Editor detail;
    detail.menuPath = QStringLiteral("&Windows[/]Details[/]") + name;
    detail.accelerator = QStringLiteral("Ctrl+D");
    detail.flags = 0x03;
    addOn->editors.insert(2, detail);
    return static_cast<IGenericEditorPluginInterface *>(addOn);
}
#endif
