// Free helpers shared by every library: result classification, the GUI-thread
// test, UTF-16 lengths, popups, keyboard modifiers, bundle resources and
// folder listing.
#pragma once

#include "utilities/utilities_global.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class QWidget;

namespace NS_Utilities {

// Any thread. True for the codes of a cancelled (1223) or aborted
// (0x80000007) operation, whether the latter arrives sign-extended from a
// 32-bit result or as the plain number.
KELVA_UTILITIES_EXPORT bool aborted(long code);

// Any thread. True when the caller runs on the thread of the Qt application
// object; false on any other thread and when there is no application.
KELVA_UTILITIES_EXPORT bool mainThreadRunning();

// Any thread. Units before the terminating 0; 0 for null.
KELVA_UTILITIES_EXPORT int wideStrLen(const ushort *text);

// Closes the active popup widget when called on the GUI thread. Any thread
// may ask: the result is true when no popup is active afterwards.
KELVA_UTILITIES_EXPORT bool cancelPopupWidgets();

// Any thread. The keyboard modifiers held now as button-state bits: Shift
// 0x100, Control 0x200, Alt (Option) 0x400; the Meta (Command) key and Caps
// Lock are not reported. 0 without a GUI application.
KELVA_UTILITIES_EXPORT int modifierState();

// Any thread. Sleeps the calling thread for ms milliseconds (none when ms is
// not positive).
KELVA_UTILITIES_EXPORT void milisecondDelay(long ms);

// GUI thread. 1 plus the number of the widget's descendant widgets at all
// levels; for null, the number of all widgets of the application (0 when
// there is no application).
KELVA_UTILITIES_EXPORT int numberOfWidgets(QWidget *widget);

// GUI thread. Returns the widget unchanged: a hook for resource checks the
// platform does not need.
KELVA_UTILITIES_EXPORT QWidget *checkForSystemLimit(QWidget *widget, const char *text, bool);

// Any thread. The absolute POSIX path, without a trailing "/", of the
// Resources folder of the bundle with this identifier; with no identifier,
// or one that no known bundle has, that of the main bundle (see
// platform/KCFBundle.h). The whole path, however long. Empty when no path
// can be had.
KELVA_UTILITIES_EXPORT QString moduleLocation(QString *bundleIdentifier);

// Any thread. Sets the folder's filter to folders and files without symbolic
// links, then appends the absolute path of every file to files in the
// folder's sort order; with recursive set, each sub-folder's files go where
// the sub-folder stands (a sub-folder is listed sorted by name, case
// ignored). A folder that cannot be listed adds nothing.
KELVA_UTILITIES_EXPORT void enumDirectory(QDir &folder, QStringList &files, bool recursive);

} // namespace NS_Utilities
