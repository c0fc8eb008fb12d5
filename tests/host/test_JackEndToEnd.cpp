// The editor end to end over real JACK ports of a private JACK server: the
// host's code with the component on one side, rx12-virtual as a program of
// its own on the other, and jack_midi_dump, an outside JACK client, seeing
// the editor's bytes exactly as they leave.
#include "support/EventWait.h"
#include "support/JackServer.h"
#include "genericeditor/CompIMPInitialise_KELVA.h"
#include "genericeditor/TInputOutput_KELVA.h"
#include "host/ComponentHost.h"
#include "host/HostApplication.h"
#include "host/HostEventQueue.h"
#include "interfaces/IMemAPI.h"
#include "platform/KCFPlugIn.h"
#include "platform/midi/KCoreMIDI.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <functional>

#include <signal.h>

extern "C" void *MacLoaderFactory(void *allocator, KCF::UUIDRef typeId);

namespace {

constexpr int WaitMs = 60000;

bool waitFor(const std::function<bool()> &done)
{
    return TestSupport::processEventsUntil(done, WaitMs);
}

// The name under which the layer lists another client's port, or empty.
QString findEndpoint(bool destination, const QString &part)
{
    const ItemCount n = destination ? MIDIGetNumberOfDestinations() : MIDIGetNumberOfSources();
    for (ItemCount i = 0; i < n; ++i) {
        QString name;
        MIDIObjectGetStringProperty(destination ? MIDIGetDestination(i) : MIDIGetSource(i), MIDIProperty::Name,
                                    &name);
        if (name.contains(part))
            return name;
    }
    return QString();
}

// What "jack_lsp -c" says: each port, followed (indented) by the ports it
// is connected to in the graph JACK runs now.
QString jackConnections()
{
    QProcess lsp;
    lsp.start(QStringLiteral("jack_lsp"), {QStringLiteral("-c")});
    if (!lsp.waitForFinished(WaitMs))
        return QStringLiteral("(jack_lsp did not answer)");
    return QString::fromLocal8Bit(lsp.readAllStandardOutput());
}

// A port, not the instrument's, that the running graph connects to target.
QString portConnectedTo(const QString &target)
{
    QString port;
    for (const QString &line : jackConnections().split(QLatin1Char('\n'))) {
        if (line.isEmpty())
            continue;
        if (!line.startsWith(QLatin1Char(' ')) && !line.startsWith(QLatin1Char('\t')))
            port = line.trimmed();
        else if (line.trimmed() == target && !port.contains(QLatin1String("rx12-virtual")))
            return port;
    }
    return QString();
}

// For a failure message: the JACK graph and what the server said.
std::string jackState(const JackServer &jack)
{
    return ("\nJACK connections:\n" + jackConnections() + "\nJACK server:\n" + jack.serverOutput()).toStdString();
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
            if (!waitForFinished(WaitMs)) {
                kill();
                waitForFinished(5000);
            }
        }
    }
    QByteArray output;
    QByteArray errors;
    bool waitForOutput(const QByteArray &text)
    {
        return waitFor([&] {
            output += readAllStandardOutput();
            return output.contains(text);
        });
    }
    // For a failure message: whether the program runs, and all it wrote.
    std::string report()
    {
        output += readAllStandardOutput();
        errors += readAllStandardError();
        QString how = QStringLiteral("running");
        if (error() == QProcess::FailedToStart)
            how = QStringLiteral("did not start: ") + errorString();
        else if (state() == QProcess::NotRunning)
            how = QStringLiteral("ended, exit code %1").arg(exitCode());
        return "\n" + program().toStdString() + " (" + how.toStdString() + ") wrote:\n" + output.toStdString()
               + "\nand to its errors:\n" + errors.toStdString();
    }

private:
    const int m_endSignal;
};

TEST(HostOverJack, EditsReachRx12VirtualAndAnOutsideClientSeesTheirBytes)
{
    JackServer jack;
    ASSERT_TRUE(jack.start()) << jack.error().toStdString();
    // Our JACK clients close before the server ends, however the test ends:
    // a server that ends with clients still open may die on their way out.
    struct LeaveJack
    {
        ~LeaveJack() { KMIDISelectBackEnd(KMIDIBackEnd::Virtual); }
    } leaveJack;
    ASSERT_EQ(KMIDISelectBackEnd(KMIDIBackEnd::JACK), noErr) << KMIDIGetBackEndState().problem.toStdString();

    Process instrument;
    instrument.start(QStringLiteral(KELVA_BINARY_DIR "/bin/rx12-virtual"),
                     {QStringLiteral("--midi-backend"), QStringLiteral("jack"), QStringLiteral("--log")});
    ASSERT_TRUE(instrument.waitForOutput("ready")) << instrument.report() << jackState(jack);
    Process dump(SIGINT);
    dump.start(QStringLiteral("jack_midi_dump"), {QStringLiteral("rx12-dump")});
    ASSERT_TRUE(waitFor([] { return !findEndpoint(true, QStringLiteral("rx12-dump")).isEmpty(); }))
        << "no port rx12-dump" << dump.report() << jackState(jack);

    QString toInstrument, fromInstrument;
    ASSERT_TRUE(waitFor([&] {
        toInstrument = findEndpoint(true, QStringLiteral("rx12-virtual"));
        fromInstrument = findEndpoint(false, QStringLiteral("rx12-virtual"));
        return !toInstrument.isEmpty() && !fromInstrument.isEmpty();
    })) << "no ports rx12-virtual" << instrument.report() << jackState(jack);

    TInputOutput_KELVA::setPortListSettleDelay(0);
    HostOptions options;
    options.backEnd = QStringLiteral("jack");
    options.midiIn = fromInstrument;
    options.midiOut = toInstrument;
    HostApplication host(options);
    host.setComponentFactory(reinterpret_cast<void *(*)(void *, const void *)>(&MacLoaderFactory));
    QString error;
    ASSERT_TRUE(host.startMidi(&error)) << error.toStdString();
    EXPECT_EQ(host.instrument(), nullptr) << "a port is there: no built-in instrument";
    ASSERT_TRUE(host.startEditor(&error)) << error.toStdString();
    auto *component = static_cast<CompIMPInitialise_KELVA *>(host.componentHost()->component());
    IMemAPI *api = component->memAPI();
    ASSERT_NE(api, nullptr);
    ASSERT_EQ(api->MAPI_setPortsFromPreferences(), KResult::Ok);

    // The first message opens the editor's JACK output to the instrument;
    // the outside client is then connected to that same output.
    const int before = api->MAPI_getIndParam(0x37, 0x0D, 3, false, nullptr);
    int value = before == 70 ? 71 : 70;
    ASSERT_EQ(api->MAPI_setIndParam(0x37, 0x0D, 3, value, api->MAPI_dirtyAllFlags(nullptr), IMemAPI::PostMarkDirty),
              KResult::Ok);
    ASSERT_TRUE(instrument.waitForOutput("in F0 7D 10 5F 37 03 0D"))
        << "the instrument took in no parameter change" << instrument.report() << jackState(jack);
    QString editorOut;
    ASSERT_TRUE(waitFor([&] { return !(editorOut = portConnectedTo(toInstrument)).isEmpty(); }))
        << "nothing is connected to " << toInstrument.toStdString() << jackState(jack);
    // jack_midi_dump lists its port before its client is active, and JACK
    // refuses to connect the port of a client that is not.
    QString connectSaid;
    ASSERT_TRUE(waitFor([&] {
        QProcess jackConnect;
        jackConnect.start(QStringLiteral("jack_connect"), {editorOut, QStringLiteral("rx12-dump:input")});
        const bool done = jackConnect.waitForFinished(WaitMs) && jackConnect.exitStatus() == QProcess::NormalExit
                          && jackConnect.exitCode() == 0;
        connectSaid = QString::fromLocal8Bit(jackConnect.readAllStandardError());
        return done;
    })) << "jack_connect " << editorOut.toStdString() << " rx12-dump:input failed: " << connectSaid.toStdString()
        << dump.report() << jackState(jack);
    // JACK runs a new connection from a later cycle on: what leaves before
    // then does not reach the outside client.
    ASSERT_TRUE(waitFor([&] { return portConnectedTo(QStringLiteral("rx12-dump:input")) == editorOut; }))
        << "JACK does not run the connection to rx12-dump:input" << jackState(jack);

    value = value == 70 ? 71 : 70;
    ASSERT_EQ(api->MAPI_setIndParam(0x37, 0x0D, 3, value, api->MAPI_dirtyAllFlags(nullptr), IMemAPI::PostMarkDirty),
              KResult::Ok);
    const QByteArray expected = QByteArray("f0 7d 10 5f 37 03 0d ") + QByteArray::number(value, 16) + " f7";
    EXPECT_TRUE(dump.waitForOutput(expected))
        << "jack_midi_dump did not show " << expected.toStdString() << dump.report() << jackState(jack);
    const QByteArray logged = QByteArray("in F0 7D 10 5F 37 03 0D ") + QByteArray::number(value, 16).toUpper() + " F7";
    EXPECT_TRUE(instrument.waitForOutput(logged))
        << "the instrument did not take in " << logged.toStdString() << instrument.report() << jackState(jack);

    // The instrument's answer comes back over JACK into the editor.
    const quint64 forwarded = host.componentHost()->queue()->forwarded();
    const QByteArray request = QByteArray::fromHex("F07E7F0601F7");
    ASSERT_EQ(api->MAPI_writeMIDI(request.constData(), int(request.size())), KResult::Ok);
    EXPECT_TRUE(waitFor([&] { return host.componentHost()->queue()->forwarded() > forwarded; }))
        << "no answer to F0 7E 7F 06 01 F7 reached the editor" << instrument.report() << jackState(jack);

    host.stop();
    EXPECT_TRUE(waitFor([] { return CompIMPInitialise_KELVA::instances() == 0; }));
}

} // namespace
