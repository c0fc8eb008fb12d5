/*
 * Opens help documents by local path through QDesktopServices and reports failures with the
 * platform launcher's error codes. When the help file cannot be found or opened, it falls back to
 * a warning box.
 */
#include "utilities/HelpLauncher.h"

#include "utilities/DialogSeam.h"
#include "utilities/Utilities.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace NS_Utilities {

namespace {

constexpr OSErr kParamErr = -50;
constexpr OSErr kFileNotFound = -43;
constexpr OSErr kNoApplication = -10814;

// The local path a help text names: a plain path or a file URL.
QString localPathOf(const QString &urlText)
{
    // A file URL yields its local path. Text with no scheme, or text QFileInfo calls absolute
    // (such as a drive-letter path that QUrl reads as having a scheme), is used as it is. Any
    // other scheme, http for example, gives empty, and LaunchHelpSystem then returns false.
    const QUrl url(urlText);
    if (url.isLocalFile())
        return url.toLocalFile();
    if (url.scheme().isEmpty() || QFileInfo(urlText).isAbsolute())
        return urlText;
    return QString();
}

} // namespace

OSErr FinderLaunch(long count, const FSRef *references)
{
    if (count <= 0 || !references)
        return kParamErr;
    // Files are opened in order; those opened before a failure stay open.
    for (long i = 0; i < count; ++i) {
        const QString &path = references[i].path;
        if (path.isEmpty() || !QFileInfo::exists(path))
            return kFileNotFound;
        // The path is made absolute before it becomes a URL, so a relative path resolves against
        // the current directory.
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())))
            return kNoApplication;
    }
    return 0;
}

bool LaunchHelpSystem(const QString &urlText, QWidget *)
{
    const QString path = localPathOf(urlText);
    if (path.isEmpty())
        return false;
    const FSRef reference{path};
    return FinderLaunch(1, &reference) == 0;
}

void ShowHelpDocumentation(const QString &caption, QWidget *, const QString &fileName,
                           QString *bundleIdentifier)
{
    // The document lies beside the Resources folder, in the bundle's
    // Contents folder: the last component of the location gives way to it.
    const QString location = moduleLocation(bundleIdentifier);
    // Example: a location ending in Contents/Resources gives Contents/<fileName>. An empty
    // location skips launching, and the warning names fileName alone.
    const QString text = location.isEmpty() ? QString() : QFileInfo(location).dir().filePath(fileName);
    if (!text.isEmpty() && LaunchHelpSystem(text, nullptr))
        return;
    MessageBoxRequest request;
    request.kind = MessageBoxRequest::Warning;
    request.caption = caption;
    request.text = QStringLiteral("Failed to load \"%1\" help document.\r\nPlease try re-installing the package.")
                       .arg(text.isEmpty() ? fileName : text);
    showMessageBox(request);
}

} // namespace NS_Utilities
