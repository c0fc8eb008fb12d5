// Bundles: a folder "<Name>.bundle" holding "Contents/Info.ini" (key
// Identifier=<reverse-domain name>) and "Contents/Resources". The code of a
// bundle lives somewhere below its Contents folder (Contents/Linux,
// Contents/PlugIns); a loaded module whose file lies there belongs to it.
//
// Like the plug-in registry, the explicitly registered folders are
// process-wide state reached through libkelva21_utilities (see KCFPlugIn.h).
#pragma once

#include "platform/platform_global.h"

#include <QString>

namespace KCF {

// What a bundle lookup finds. Paths are absolute POSIX paths without a
// trailing "/"; a null Bundle (empty path) means "not found".
struct Bundle
{
    QString path;          // the bundle's top folder
    QString identifier;    // empty when the bundle has none
    QString resourcesPath; // its Resources folder (it need not exist)

    bool isNull() const { return path.isEmpty(); }
};

// Any thread. The bundle with this identifier (compared exactly) among the
// registered folders, the bundles of the modules loaded now, the bundles
// installed beside the editor's libraries ("*.bundle" folders next to the
// module that carries this code, lib/kelva21 in the build and install trees)
// and the main bundle, in that order; null when none has it.
KELVA_PLATFORM_EXPORT Bundle BundleGetBundleWithIdentifier(const QString &identifier);

// Any thread. The bundle of the running program. When the executable lies
// below "<X>.bundle/Contents/", that is X. Otherwise the program is a plain
// executable and its folder stands for the bundle, with its resources kept
// flat beside it: path and Resources folder are both the executable's folder
// (the platform treats a bare tool the same way). Null only when the
// executable's path cannot be read.
KELVA_PLATFORM_EXPORT Bundle BundleGetMainBundle();

// Any thread. The bundle's Resources folder; empty for a null bundle.
KELVA_PLATFORM_EXPORT QString BundleCopyResourcesDirectoryPath(const Bundle &bundle);

// Any thread. Makes a bundle folder known without loading code from it, for
// programs (tests, tools) that are not installed inside a bundle. The folder
// must hold Contents/Info.ini with a non-empty Identifier; false otherwise.
// A later registration of the same identifier takes precedence.
KELVA_PLATFORM_EXPORT bool BundleRegisterFolder(const QString &bundleFolder);

// Any thread. Forgets a folder given to BundleRegisterFolder.
KELVA_PLATFORM_EXPORT void BundleUnregisterFolder(const QString &bundleFolder);

// Any thread. The bundle folder that a file at this absolute path belongs to
// (the innermost "<X>.bundle" whose Contents folder holds it), with its
// identifier read from Info.ini; null when the path lies in no bundle.
KELVA_PLATFORM_EXPORT Bundle BundleForFilePath(const QString &filePath);

} // namespace KCF
