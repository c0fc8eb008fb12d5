/*
 * Implements the shared free helpers; no state is kept between calls. Several GUI helpers first
 * check that a widget or GUI application exists, or that the caller is on its thread, and
 * otherwise give a neutral result. modifierState leaves the flag-to-bit mapping to
 * Internal::modifierBits, so tests can check it without a keyboard. enumDirectory calls itself for
 * each sub-folder.
 */
#include "utilities/Utilities.h"

#include "interfaces/KResult.h"
#include "platform/KCFBundle.h"
#include "utilities/Utilities_p.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>

#include <chrono>
#include <thread>

namespace NS_Utilities {

namespace {

// Button-state bits the callers test, as Qt 3 numbered them.
constexpr int kShiftButton = 0x100;
constexpr int kControlButton = 0x200;
constexpr int kAltButton = 0x400;

} // namespace

// Each Qt flag sets one bit independently, so Shift plus Control gives 0x300; Meta has no bit and
// is dropped.
int Internal::modifierBits(Qt::KeyboardModifiers modifiers)
{
    int bits = 0;
    if (modifiers & Qt::ShiftModifier)
        bits |= kShiftButton;
    if (modifiers & Qt::ControlModifier)
        bits |= kControlButton;
    if (modifiers & Qt::AltModifier)
        bits |= kAltButton;
    return bits;
}

bool aborted(long code)
{
    return code == 1223 || code == long(KResult::Aborted) || code == 0x80000007L;
}

bool mainThreadRunning()
{
    const QCoreApplication *app = QCoreApplication::instance();
    // Compares thread objects, so a worker thread or a missing application gives false.
    return app && QThread::currentThread() == app->thread();
}

int wideStrLen(const ushort *text)
{
    if (!text)
        return 0;
    int n = 0;
    while (text[n])
        ++n;
    return n;
}

bool cancelPopupWidgets()
{
    if (mainThreadRunning()) {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    }
    return QApplication::activePopupWidget() == nullptr;
}

int modifierState()
{
    // queryKeyboardModifiers asks the window system for the keys held now, not those of the last
    // event, and needs a GUI application.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return 0;
    return Internal::modifierBits(QGuiApplication::queryKeyboardModifiers());
}

void milisecondDelay(long ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int numberOfWidgets(QWidget *widget)
{
    if (!widget)
        return int(QApplication::allWidgets().size());
    return 1 + int(widget->findChildren<QWidget *>().size());
}

QWidget *checkForSystemLimit(QWidget *widget, const char *, bool)
{
    return widget;
}

QString moduleLocation(QString *bundleIdentifier)
{
    KCF::Bundle bundle;
    if (bundleIdentifier && !bundleIdentifier->isEmpty())
        bundle = KCF::BundleGetBundleWithIdentifier(*bundleIdentifier);
    // Reached both with an empty identifier and with one that found no bundle.
    if (bundle.isNull())
        bundle = KCF::BundleGetMainBundle();
    const QString resources = KCF::BundleCopyResourcesDirectoryPath(bundle);
    if (resources.isEmpty())
        return QString();
    // Never cut: paths on this platform are often longer than 256 units.
    return QDir::cleanPath(QFileInfo(resources).absoluteFilePath());
}

void enumDirectory(QDir &folder, QStringList &files, bool recursive)
{
    // "." and ".." are left out of the listing as well: their paths are not
    // cleaned here, so the length test below would not catch "..".
    folder.setFilter(QDir::Dirs | QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    const QString own = QDir::cleanPath(folder.absolutePath());
    const QFileInfoList entries = folder.entryInfoList();
    for (const QFileInfo &entry : entries) {
        if (entry.isFile()) {
            files.append(entry.absoluteFilePath());
        } else if (recursive && entry.isDir()) {
            const QString path = QDir::cleanPath(entry.absoluteFilePath());
            // A cleaned sub-folder path is always longer than its parent's; one that is not
            // longer, or that equals it, is not entered, so the recursion cannot revisit the
            // folder itself.
            if (path.size() > own.size() && path != own) {
                // The filter given here is replaced by setFilter at the start of the recursive
                // call; only the name order, case ignored, carries over.
                QDir sub(path + QLatin1Char('/'), QString(), QDir::Name | QDir::IgnoreCase, QDir::AllEntries);
                enumDirectory(sub, files, true);
            }
        }
    }
}

} // namespace NS_Utilities
