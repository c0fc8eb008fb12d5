// Opening an editor component's help document with the desktop's default
// application. GUI thread only.
#pragma once

#include "utilities/utilities_global.h"

#include <QString>

#include <cstdint>

class QWidget;

// A result of the platform's launcher: 0 no error, -50 a bad parameter,
// -43 no such file, -10814 no application opens it.
typedef int16_t OSErr;

// The platform's reference to a file: here the file's local path.
struct FSRef
{
    QString path;
};

namespace NS_Utilities {

// Opens each file with its default application, in order, stopping at the
// first failure and returning its code; -50 for no files, 0 when all opened.
KELVA_UTILITIES_EXPORT OSErr FinderLaunch(long count, const FSRef *references);

// Opens the document named by urlText (a local path, or a file URL); true
// when it opened. parent is not used.
KELVA_UTILITIES_EXPORT bool LaunchHelpSystem(const QString &urlText, QWidget *parent);

// Opens fileName from the folder that holds the Resources folder of the
// bundle with this identifier (the host program's bundle when none has it).
// When that fails, says so in a warning with caption: "Failed to load
// "<path>" help document. Please try re-installing the package."
KELVA_UTILITIES_EXPORT void ShowHelpDocumentation(const QString &caption, QWidget *parent, const QString &fileName,
                                                  QString *bundleIdentifier);

} // namespace NS_Utilities
