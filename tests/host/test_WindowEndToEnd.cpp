// rx12edit as a user meets it, end to end: its real window on a virtual X
// server, driven through a file of steps (--test-steps), talking over a
// private JACK server to rx12-virtual, a program of its own, while
// jack_midi_dump, an outside client, sees the editor's bytes as they leave.
// The steps' screenshots and the document they save stay in the build tree
// (tests/e2e-window/).
#include "support/EventWait.h"
#include "support/JackServer.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

#include <signal.h>

namespace {

constexpr int WaitMs = 60000;

bool waitFor(const std::function<bool()> &done, int ms = WaitMs)
{
    return TestSupport::processEventsUntil(done, ms);
}

// A JACK client that ends without closing holds the server up for a dozen
// client time-outs; jack_midi_dump closes on SIGINT, not on SIGTERM.
class Process : public QProcess
{
public:
    explicit Process(int endSignal = SIGTERM) : m_endSignal(endSignal) {}
    ~Process() override
    {
        if (state() != QProcess::NotRunning) {
            ::kill(pid_t(processId()), m_endSignal);
            if (!waitForFinished(10000)) {
                kill();
                waitForFinished(5000);
            }
        }
    }
    QByteArray output;
    bool sees(const QByteArray &text)
    {
        // A process that ended says nothing more: no need to wait it out.
        waitFor([&] {
            output += readAllStandardOutput();
            return output.contains(text) || state() == QProcess::NotRunning;
        });
        output += readAllStandardOutput();
        return output.contains(text);
    }

private:
    const int m_endSignal;
};

QStringList jackPorts(const QStringList &options = {})
{
    QProcess lsp;
    lsp.start(QStringLiteral("jack_lsp"), options);
    if (!lsp.waitForFinished(WaitMs))
        return {};
    return QString::fromLocal8Bit(lsp.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The port listed after name by "jack_lsp -c" (the first connected to it).
QString connectedTo(const QString &name)
{
    const QStringList lines = jackPorts({QStringLiteral("-c")});
    for (int i = 0; i + 1 < lines.size(); ++i)
        if (lines.at(i) == name && lines.at(i + 1).startsWith(QLatin1Char(' ')))
            return lines.at(i + 1).trimmed();
    return QString();
}

// The data bytes of the last dump the instrument logged for the block at
// address (three bytes, as "37 02 00"), or empty: "in F0 7D 0n 5F <count
// high> <count low> <address> <data> <checksum> F7".
QByteArray loggedDump(const QByteArray &log, const QByteArray &address)
{
    QByteArray data;
    for (const QByteArray &line : log.split('\n')) {
        if (!line.startsWith("in F0 7D 0"))
            continue;
        const QByteArray bytes = QByteArray::fromHex(line.mid(3).replace(' ', ""));
        if (bytes.size() < 11 || bytes.at(3) != 0x5F || bytes.mid(6, 3) != QByteArray::fromHex(address.simplified().replace(' ', "")))
            continue;
        const int count = (uchar(bytes.at(4)) << 8) | uchar(bytes.at(5));
        if (bytes.size() == 9 + count + 2)
            data = bytes.mid(9, count);
    }
    return data;
}

// The editor as a user meets it: receive, edits on the mixer and on a
// detail page, File > Save As, a change, File > Open of the saved document
// (the change is undone), transmit, quit; a second start on the same
// project shows the same windows with the same values.
TEST(WindowEndToEnd, EditSaveOpenTransmitAndReopenOverJack)
{
    XvfbServer x;
    ASSERT_TRUE(x.start()) << x.error().toStdString();
    JackServer jack;
    ASSERT_TRUE(jack.start()) << jack.error().toStdString();

    Process instrument;
    instrument.start(QStringLiteral(KELVA_BINARY_DIR "/bin/rx12-virtual"),
                     {QStringLiteral("--midi-backend"), QStringLiteral("jack"), QStringLiteral("--log")});
    ASSERT_TRUE(instrument.sees("ready")) << instrument.readAllStandardError().toStdString();
    Process dump(SIGINT);
    dump.start(QStringLiteral("jack_midi_dump"), {QStringLiteral("rx12-dump")});
    QString instrumentIn, instrumentOut;
    // "jack_lsp -p": each port, then its properties (input or output).
    ASSERT_TRUE(waitFor([&] {
        const QStringList lines = jackPorts({QStringLiteral("-p")});
        instrumentIn.clear();
        instrumentOut.clear();
        for (int i = 0; i + 1 < lines.size(); ++i) {
            if (!lines.at(i).startsWith(QLatin1String("rx12-virtual")))
                continue;
            (lines.at(i + 1).contains(QLatin1String("input")) ? instrumentIn : instrumentOut) = lines.at(i);
        }
        return !instrumentIn.isEmpty() && !instrumentOut.isEmpty() && lines.contains(QStringLiteral("rx12-dump:input"));
    })) << jackPorts({QStringLiteral("-p")}).join(QLatin1Char(' ')).toStdString();

    // The steps, their screenshots and the saved document stay in the build
    // tree for whoever looks at a run.
    const QString shots = QStringLiteral(KELVA_BINARY_DIR "/tests/e2e-window");
    QDir(shots).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(shots));
    for (const char *steps : {"steps.txt", "reopen.txt"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(KELVA_SOURCE_DIR "/tests/host/e2e/") + QLatin1String(steps),
                                shots + QLatin1Char('/') + QLatin1String(steps)));
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString project = home.filePath(QStringLiteral("e2e.kproj"));
    const QString document = shots + QStringLiteral("/e2e.zkf");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    const auto startEditor = [&](Process &editor, const char *steps) {
        editor.setProcessEnvironment(env);
        editor.start(QStringLiteral(KELVA_BINARY_DIR "/bin/rx12edit"),
                     {QStringLiteral("--midi-backend"), QStringLiteral("jack"), QStringLiteral("--midi-in"),
                      instrumentOut, QStringLiteral("--midi-out"), instrumentIn, QStringLiteral("--project"), project,
                      QStringLiteral("--test-steps"), shots + QLatin1Char('/') + QLatin1String(steps)});
    };

    {
        Process editor;
        startEditor(editor, "steps.txt");
        auto failure = [&] {
            return (editor.output + editor.readAllStandardError() + "\n--- instrument:\n" + instrument.output)
                .toStdString();
        };

        // Receiving asks the instrument for its multi: the mixer then holds it.
        ASSERT_TRUE(editor.sees("done: shot 02-received")) << failure();
        EXPECT_TRUE(instrument.sees("in F0 7D 20 5F")) << failure();

        // The outside client listens to what the editor sends the instrument.
        QString editorOut;
        ASSERT_TRUE(waitFor([&] { return !(editorOut = connectedTo(instrumentIn)).isEmpty(); })) << failure();
        ASSERT_EQ(QProcess::execute(QStringLiteral("jack_connect"), {editorOut, QStringLiteral("rx12-dump:input")}), 0);
        editor.write("go\n");

        // Part 3's fader to 77: exactly that change reaches the instrument.
        ASSERT_TRUE(editor.sees("done: shot 03-part3-fader")) << failure();
        EXPECT_TRUE(instrument.sees("in F0 7D 10 5F 37 02 0D 4D F7")) << failure();
        EXPECT_TRUE(dump.sees("f0 7d 10 5f 37 02 0d 4d f7")) << dump.output.toStdString();
        editor.write("go\n");

        // Part 3's detail page: its Dry Level knob to 120.
        ASSERT_TRUE(editor.sees("done: shot 05-part3-knob")) << failure();
        EXPECT_TRUE(instrument.sees("in F0 7D 10 5F 37 02 15 78 F7")) << failure();
        editor.write("go\n");

        // File > Save As, answered with a document in the test's folder.
        ASSERT_TRUE(editor.sees("done: file e2e.zkf")) << failure();
        ASSERT_TRUE(waitFor([&] { return QFileInfo(document).size() > 0; })) << failure();
        editor.write("go\n");

        // A change after the save reaches the instrument ...
        ASSERT_TRUE(editor.sees("done: shot 08-changed")) << failure();
        EXPECT_TRUE(instrument.sees("in F0 7D 10 5F 37 02 0D 3C F7")) << failure();
        editor.write("go\n");

        // ... and File > Open of the saved document takes it back (the
        // steps wait for 77 and 120 on the fader and the knob); the multi
        // transmitted then carries the document's values.
        ASSERT_TRUE(editor.sees("done: click TransmitButton")) << failure();
        QByteArray part3;
        EXPECT_TRUE(waitFor([&] {
            instrument.output += instrument.readAllStandardOutput();
            part3 = loggedDump(instrument.output, "37 02 00");
            return !part3.isEmpty();
        })) << "no dump of part 3 reached the instrument\n"
            << failure();
        ASSERT_GE(part3.size(), 22) << failure();
        EXPECT_EQ(uchar(part3.at(0x0D)), 77) << "part 3's volume in the transmitted multi";
        EXPECT_EQ(uchar(part3.at(0x15)), 120) << "part 3's dry level in the transmitted multi";
        editor.write("go\n");

        ASSERT_TRUE(editor.sees("done: quit")) << failure();
        ASSERT_TRUE(editor.waitForFinished(WaitMs)) << failure();
        EXPECT_EQ(editor.exitCode(), 0) << failure();
        ASSERT_TRUE(QFileInfo::exists(project));
    }

    // The project brings back the mixer and part 3's detail page, with the
    // values they had.
    {
        Process editor;
        startEditor(editor, "reopen.txt");
        auto failure = [&] { return (editor.output + editor.readAllStandardError()).toStdString(); };
        ASSERT_TRUE(editor.sees("done: quit")) << failure();
        ASSERT_TRUE(editor.waitForFinished(WaitMs)) << failure();
        EXPECT_EQ(editor.exitCode(), 0) << failure();
    }
    for (const char *shot : {"01-start", "02-received", "03-part3-fader", "04-part3-detail", "05-part3-knob",
                             "06-save-as", "07-saved", "08-changed", "09-opened", "10-transmitted", "11-reopened"})
        EXPECT_TRUE(QFile::exists(shots + QLatin1Char('/') + QLatin1String(shot) + QStringLiteral(".png"))) << shot;
}

} // namespace
