/*
 * Finds the bundle folder that a file, the running executable or an identifier belongs to, reading
 * each bundle's identifier from Contents/Info.ini through makeBundle. BundleForFilePath walks a
 * path back from its end to the innermost "<X>.bundle/Contents/", and BundleGetMainBundle builds
 * on it. The identifier search tries four places in turn: the folders BundleRegisterFolder keeps
 * in a mutex-guarded process-wide list, the modules dl_iterate_phdr reports, "*.bundle" folders
 * beside the module holding this code, and the main bundle.
 */
#include "platform/KCFBundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace KCF {

namespace {

const QLatin1String kBundleSuffix(".bundle");

struct FolderRegistry
{
    std::mutex mutex;
    std::vector<QString> folders; // most recent last
};

FolderRegistry &folderRegistry()
{
    // Allocated once and never deleted, so the registry stays usable while static objects are
    // destroyed at exit; the function-local static makes its first creation thread-safe.
    static FolderRegistry *r = new FolderRegistry;
    return *r;
}

QString absoluteClean(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString readIdentifier(const QString &bundleFolder)
{
    const QString ini = bundleFolder + QLatin1String("/Contents/Info.ini");
    if (!QFileInfo(ini).isFile())
        return QString();
    QSettings settings(ini, QSettings::IniFormat);
    return settings.value(QStringLiteral("Identifier")).toString().trimmed();
}

Bundle makeBundle(const QString &bundleFolder)
{
    Bundle b;
    b.path = bundleFolder;
    b.identifier = readIdentifier(bundleFolder);
    b.resourcesPath = bundleFolder + QLatin1String("/Contents/Resources");
    return b;
}

QString executablePath()
{
    std::vector<char> buffer(4096);
    for (;;) {
        // readlink adds no terminating NUL and truncates without saying so, so a result that fills
        // the whole buffer may be cut short. The buffer then doubles (4096, 8192, ...) until the
        // length comes back strictly smaller; a failed readlink gives an empty path.
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return QString();
        if (size_t(n) < buffer.size())
            return QFile::decodeName(QByteArray(buffer.data(), int(n)));
        buffer.resize(buffer.size() * 2);
    }
}

int collectModule(struct dl_phdr_info *info, size_t, void *data)
{
    // dl_iterate_phdr reports the main program with an empty name, so such entries are skipped;
    // returning 0 keeps the iteration going over every module.
    if (info->dlpi_name && *info->dlpi_name)
        static_cast<QStringList *>(data)->append(QFile::decodeName(info->dlpi_name));
    return 0;
}

QStringList loadedModules()
{
    QStringList modules;
    dl_iterate_phdr(collectModule, &modules);
    return modules;
}

// The folder of the module that carries this code: the editor's libraries
// (lib/kelva21), or a program that links the platform layer itself.
QString ownModuleFolder()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void *>(&ownModuleFolder), &info) || !info.dli_fname || !*info.dli_fname)
        return QString();
    return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
}

// The bundles installed beside the editor's libraries, in name order so that
// the answer does not depend on the order the file system lists them in.
std::vector<Bundle> bundlesBesideLibraries()
{
    std::vector<Bundle> bundles;
    const QString folder = ownModuleFolder();
    if (folder.isEmpty())
        return bundles;
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.bundle")}, QDir::Dirs | QDir::NoDotAndDotDot,
                                                     QDir::Name);
    for (const QString &name : names) {
        if (name == kBundleSuffix)
            continue;
        bundles.push_back(makeBundle(absoluteClean(folder + QLatin1Char('/') + name)));
    }
    return bundles;
}

} // namespace

Bundle BundleForFilePath(const QString &filePath)
{
    if (filePath.isEmpty())
        return Bundle();
    const QString path = absoluteClean(filePath);
    // Innermost bundle first: a module of a bundle nested in another belongs
    // to the inner one.
    qsizetype from = path.size();
    for (;;) {
        // Searching backward finds the innermost marker first. For
        // "/a/B.bundle/Contents/PlugIns/C.bundle/Contents/Linux/m.so" the first hit is C's marker,
        // and folder becomes "/a/B.bundle/Contents/PlugIns/C.bundle".
        const qsizetype at = path.lastIndexOf(QLatin1String(".bundle/Contents/"), from);
        if (at < 0)
            break;
        const QString folder = path.left(at + kBundleSuffix.size());
        // "/x/.bundle" is a hidden folder, not a bundle named "".
        if (!folder.endsWith(QLatin1String("/.bundle")))
            return makeBundle(folder);
        if (at == 0)
            break;
        // Otherwise the search resumes just before this marker, so an outer bundle can still
        // match; at index 0 there is nothing before it.
        from = at - 1;
    }
    return Bundle();
}

Bundle BundleGetMainBundle()
{
    const QString exe = executablePath();
    if (exe.isEmpty())
        return Bundle();
    const Bundle inBundle = BundleForFilePath(exe);
    if (!inBundle.isNull())
        return inBundle;
    // The fallback's identifier stays empty, and the identifier search rejects an empty
    // identifier, so it can never match this bundle.
    Bundle flat;
    flat.path = QFileInfo(exe).absolutePath();
    flat.resourcesPath = flat.path;
    return flat;
}

Bundle BundleGetBundleWithIdentifier(const QString &identifier)
{
    if (identifier.isEmpty())
        return Bundle();

    // The list is copied under the lock and the Info.ini files are read after the lock is
    // released, so disk reads never hold the mutex.
    std::vector<QString> folders;
    {
        FolderRegistry &r = folderRegistry();
        std::lock_guard<std::mutex> lock(r.mutex);
        folders = r.folders;
    }
    // Newest registration first, so a later registration of the same identifier wins; identifiers
    // are re-read from disk on each call.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        const Bundle b = makeBundle(*it);
        if (b.identifier == identifier)
            return b;
    }

    // Looked up afresh each time: modules come and go with dlopen/dlclose.
    for (const QString &module : loadedModules()) {
        const Bundle b = BundleForFilePath(module);
        if (!b.isNull() && b.identifier == identifier)
            return b;
    }

    for (const Bundle &b : bundlesBesideLibraries()) {
        if (b.identifier == identifier)
            return b;
    }

    const Bundle main = BundleGetMainBundle();
    if (!main.isNull() && main.identifier == identifier)
        return main;
    return Bundle();
}

QString BundleCopyResourcesDirectoryPath(const Bundle &bundle)
{
    return bundle.isNull() ? QString() : bundle.resourcesPath;
}

bool BundleRegisterFolder(const QString &bundleFolder)
{
    if (bundleFolder.isEmpty())
        return false;
    // Stored cleaned and absolute so that the same folder matches whether it was given relative or
    // unnormalised; a relative path resolves against the current directory at the time of the
    // call.
    const QString folder = absoluteClean(bundleFolder);
    if (readIdentifier(folder).isEmpty())
        return false;
    FolderRegistry &r = folderRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Removing before appending keeps one entry per folder and moves a re-registered folder to the
    // end.
    r.folders.erase(std::remove(r.folders.begin(), r.folders.end(), folder), r.folders.end());
    r.folders.push_back(folder);
    return true;
}

void BundleUnregisterFolder(const QString &bundleFolder)
{
    if (bundleFolder.isEmpty())
        return;
    const QString folder = absoluteClean(bundleFolder);
    FolderRegistry &r = folderRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.folders.erase(std::remove(r.folders.begin(), r.folders.end(), folder), r.folders.end());
}

} // namespace KCF
