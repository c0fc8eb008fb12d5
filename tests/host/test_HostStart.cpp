// rx12edit started as a user starts it, as a process of its own: without a
// display it says in one sentence what it needs and ends with 1, while
// --help and --list-ports need no display; the listing says once why the
// MIDI system asked for is not in use.
#include "host/HostOptions.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

struct Started
{
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QString err;
};

// rx12edit with arguments, in an environment without a display (plus the
// entries given), its settings in a home of its own.
Started start(const QStringList &arguments, const QList<QPair<QString, QString>> &extra = {})
{
    static QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    for (const auto &e : extra)
        env.insert(e.first, e.second);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KELVA_BINARY_DIR "/bin/rx12edit"), arguments);
    Started r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitCode();
    r.status = p.exitStatus();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

} // namespace

TEST(HostStart, WithoutADisplayItSaysSoInOneSentenceAndEndsWithOne)
{
    // No display named at all, and one named that does not answer (Qt's own
    // platform messages and abort are replaced by the sentence).
    const QList<QList<QPair<QString, QString>>> cases{
        {},
        {{QStringLiteral("DISPLAY"), QStringLiteral(":4711")}},
        {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")}},
    };
    for (const auto &env : cases) {
        SCOPED_TRACE(env.isEmpty() ? QStringLiteral("nothing").toStdString() : env.first().second.toStdString());
        const Started r = start({QStringLiteral("--virtual")}, env);
        EXPECT_EQ(r.status, QProcess::NormalExit);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, QStringLiteral("rx12edit: %1\n").arg(HostOptions::noDisplayText()));
        EXPECT_TRUE(r.out.isEmpty());
    }
    EXPECT_TRUE(HostOptions::noDisplayText().contains(QStringLiteral("X11 or Wayland")));
    EXPECT_TRUE(HostOptions::noDisplayText().contains(QStringLiteral("xvfb-run")));
}

TEST(HostStart, HelpAndTheListingNeedNoDisplay)
{
    const Started help = start({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--list-ports")));

    const Started list = start({QStringLiteral("--list-ports")});
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
    EXPECT_TRUE(list.out.startsWith(QStringLiteral("MIDI system: "))) << list.out.toStdString();
    EXPECT_TRUE(list.out.contains(QStringLiteral("Input ports:")));
    // The reason the wanted MIDI system is not in use (a machine without a
    // sequencer, or a JACK server that does not run) is said once.
    const Started jack = start({QStringLiteral("--list-ports"), QStringLiteral("--midi-backend"), QStringLiteral("jack")},
                         {{QStringLiteral("JACK_DEFAULT_SERVER"), QStringLiteral("kelva-no-such-server")}});
    EXPECT_EQ(jack.exitCode, 0);
    const QString all = jack.out + jack.err;
    const int at = all.indexOf(QStringLiteral("MIDI: "));
    ASSERT_GE(at, 0) << all.toStdString();
    const QString sentence = all.mid(at, all.indexOf(QLatin1Char('.'), at) - at);
    EXPECT_EQ(all.count(sentence), 1) << all.toStdString();
}

TEST(HostStart, TheDisplayCheckFollowsThePlatform)
{
    const QString none;
    EXPECT_FALSE(HostOptions::displayAvailable(none, none, none));
    EXPECT_TRUE(HostOptions::displayAvailable(none, QStringLiteral(":0"), none));
    EXPECT_TRUE(HostOptions::displayAvailable(none, none, QStringLiteral("wayland-0")));
    EXPECT_TRUE(HostOptions::displayAvailable(QStringLiteral("offscreen"), none, none));
    EXPECT_FALSE(HostOptions::displayAvailable(QStringLiteral("xcb"), none, QStringLiteral("wayland-0")));
    EXPECT_TRUE(HostOptions::displayAvailable(QStringLiteral("wayland;xcb"), QStringLiteral(":1"), none));
    EXPECT_FALSE(HostOptions::displayAvailable(QStringLiteral("wayland;xcb"), none, none));
}

TEST(HostStart, TheFirstPaintFiguresComeWhenTheMixerIsPaintedAndTheEditorEnds)
{
    const Started r = start({QStringLiteral("--virtual"), QStringLiteral("--first-paint-figures"), QStringLiteral("0")},
                            {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}});
    EXPECT_EQ(r.status, QProcess::NormalExit);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The built-in instrument is read on a second thread from the start: the
    // window system still belongs to the program's main thread.
    EXPECT_FALSE(r.err.contains(QStringLiteral("not created in the main() thread"))) << r.err.toStdString();
    const QRegularExpression line(QStringLiteral(
        "^first paint (\\d+) ms since process start \\((\\d+) ms since main\\), (\\d+) kB resident, editor connected\n$"));
    const QRegularExpressionMatch m = line.match(r.out);
    ASSERT_TRUE(m.hasMatch()) << r.out.toStdString();
    // The process started before main, and a window with the editor in it
    // takes more than a few megabytes.
    EXPECT_GE(m.captured(1).toInt() + 10, m.captured(2).toInt());
    EXPECT_GT(m.captured(3).toInt(), 10000);
}
