// Shared main of every test program. It gives the process a home of its own,
// fails a test on Qt's thread-affinity warnings (they mean an object was used
// from the wrong thread) and creates the application object the program asks
// for (KELVA_TEST_APP: 0 none, 1 QCoreApplication, 2 QApplication on the
// offscreen platform).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QString>

#include <cstdio>
#include <memory>

#ifndef KELVA_TEST_APP
#define KELVA_TEST_APP 0
#endif

namespace {

QtMessageHandler g_previous = nullptr;

bool isThreadWarning(const QString &msg)
{
    static const char *const patterns[] = {
        "Cannot create children for a parent that is in a different thread",
        "Timers cannot be started from another thread",
        "Timers cannot be stopped from another thread",
        "Timers can only be used with threads started with QThread",
        "Cannot send events to objects owned by a different thread",
        "Cannot move objects with a parent",
        "Current thread is not the object's thread",
        "QSocketNotifier: Socket notifiers cannot be enabled or disabled from another thread",
        "Destroyed while thread is still running",
    };
    for (const char *p : patterns)
        if (msg.contains(QLatin1String(p)))
            return true;
    return false;
}

void failOnThreadWarnings(QtMsgType type, const QMessageLogContext &ctx, const QString &msg)
{
    if (type != QtDebugMsg && type != QtInfoMsg && isThreadWarning(msg))
        ADD_FAILURE() << "Qt thread-affinity warning: " << msg.toStdString();
    if (g_previous)
        g_previous(type, ctx, msg);
    else
        std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
}

// Settings, user data, caches and run-time files of this process go to a
// fresh folder that goes with it: ctest runs several test processes at once
// (a case each, or a whole program each), and two of them must never meet in
// one settings store (nor in the developer's own, for a program run by hand).
bool makePrivateHome(const QTemporaryDir &home)
{
    if (!home.isValid())
        return false;
    const QString root = home.path();
    const struct
    {
        const char *variable;
        const char *folder;
    } places[] = {
        {"HOME", ""},
        {"XDG_CONFIG_HOME", "/config"},
        {"XDG_DATA_HOME", "/data"},
        {"XDG_CACHE_HOME", "/cache"},
        {"XDG_STATE_HOME", "/state"},
        {"XDG_RUNTIME_DIR", "/runtime"},
    };
    for (const auto &place : places) {
        const QString path = root + QLatin1String(place.folder);
        if (!QDir().mkpath(path))
            return false;
        qputenv(place.variable, QFile::encodeName(path));
    }
    // Qt refuses a run-time folder that others may enter.
    return QFile::setPermissions(root + QLatin1String("/runtime"),
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const QTemporaryDir home(QDir::tempPath() + QLatin1String("/kelva-test-home-XXXXXX"));
    if (!makePrivateHome(home)) {
        std::fprintf(stderr, "cannot make a private home folder for the tests\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QStandardPaths::setTestModeEnabled(true);
    g_previous = qInstallMessageHandler(failOnThreadWarnings);

#if KELVA_TEST_APP == 2
    QApplication app(argc, argv);
#elif KELVA_TEST_APP == 1
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
