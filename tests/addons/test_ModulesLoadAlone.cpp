// Each shared library and add-on module of the build opens on its own, every
// symbol bound at once, in a process that links none of the editor's
// libraries. A module that names a symbol of a library it does not link
// loads in the editor only while some other module happens to have brought
// that library first; here it fails, naming the symbol.
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <dlfcn.h>

namespace {

QStringList loadableModules()
{
    QFile list(QStringLiteral(KELVA_LOADABLE_LIST));
    if (!list.open(QIODevice::ReadOnly))
        return {};
    QStringList out = QString::fromLocal8Bit(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    out.sort();
    return out;
}

TEST(ModulesLoadAlone, EveryLibraryAndAddOnBindsAllItsSymbols)
{
    const QStringList modules = loadableModules();
    ASSERT_FALSE(modules.isEmpty()) << "no module list at " << KELVA_LOADABLE_LIST;
    for (const QString &path : modules) {
        SCOPED_TRACE(path.toStdString());
        // Kept open: the process ends with them, as the editor does.
        void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        const char *why = handle ? nullptr : dlerror();
        EXPECT_NE(handle, nullptr) << why;
    }
}

} // namespace
