/*
 * Puts the host together in a fixed order. startMidi picks the MIDI system, makes the component
 * host, wires incoming MIDI into its event queue and port changes into a client notice, opens the
 * ports, starts the built-in instrument when needed and stores the chosen ports in the settings.
 * startEditor then loads, creates and connects the component and reads the project, and stop
 * writes the project and tears everything down. m_componentText and m_projectText are shared with
 * status() under m_mutex, and m_projectUnread carries a failed read from startEditor to stop.
 */
#include "host/HostApplication.h"

#include "InstrumentEndpoints.h"
#include "VirtualInstrument.h"
#include "host/ComponentHost.h"
#include "host/HostClient.h"
#include "host/HostEventQueue.h"
#include "host/ProjectStream.h"
#include "platform/midi/KCoreMIDI.h"
#include "service/SettingsKeys.h"
#include "service/ZantorIMemAPI.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

namespace {

// Quotes each port name and joins them for error messages: ports A and B give "'A', 'B'", and an
// empty list gives "none".
QString names(const QList<HostPorts::Port> &ports)
{
    QStringList list;
    for (const HostPorts::Port &p : ports)
        list << QStringLiteral("'%1'").arg(p.name);
    return list.isEmpty() ? QStringLiteral("none") : list.join(QStringLiteral(", "));
}

// The loop-back port of the ALSA sequencer is no instrument.
bool isThroughPort(const QString &name)
{
    return name.startsWith(QLatin1String("Midi Through"));
}

} // namespace

QString HostApplication::instrumentPortName()
{
    return QStringLiteral("RX12 Virtual Instrument");
}

HostApplication::HostApplication(const HostOptions &options)
    : m_options(options)
{
}

HostApplication::~HostApplication()
{
    stop();
}

bool HostApplication::startMidi(QString *error)
{
    KMIDIBackEnd wanted = KMIDIBackEnd::ALSA;
    // The order of precedence is forceVirtual, then the command line's back end, then the stored
    // "MidiBackEnd" setting, which defaults to "alsa"; a name KMIDIBackEndFromName does not know
    // ends startMidi.
    QString name = m_options.backEnd;
    if (m_options.forceVirtual)
        name = QStringLiteral("virtual");
    if (name.isEmpty())
        name = CEditorSettings().value(QStringLiteral("MidiBackEnd"), QStringLiteral("alsa")).toString();
    if (!KMIDIBackEndFromName(name, &wanted)) {
        *error = QStringLiteral("Unknown MIDI system '%1' in the settings: use alsa, jack or virtual.").arg(name);
        return false;
    }
    // A system that cannot be reached leaves the virtual one in its place;
    // the status says why.
    KMIDISelectBackEnd(wanted);

    // Made before the ports open, so that the incoming and changed callbacks below already have a
    // queue and a client to reach once ports start delivering.
    m_component = std::make_unique<ComponentHost>(m_ports);
    HostEventQueue *queue = m_component->queue();
    HostClient *client = m_component->client();
    // A message the queue refuses is counted as dropped only when it is longer than one byte; a
    // refused single-byte message is not counted.
    m_ports.setIncoming([this, queue](uint32_t handle, const QByteArray &message) {
        if (!queue->push(handle, message) && message.size() > 1)
            m_ports.countDropped();
    });
    // Each port change becomes a PortsChanged notice through the client's connection point; with
    // no sink advised it reaches no one.
    m_ports.setChanged([client] {
        const tagMPMSG notice{MPMSG_PortsChanged(), {0, 0}};
        client->notify(notice);
    });
    if (!m_ports.open(error))
        return false;
    // The instrument starts when forced or when no port besides loop-back and the instrument's own
    // exists; if it fails, startMidi stops before any port is chosen.
    if ((m_options.forceVirtual || !hasOtherPorts()) && !startInstrument(error))
        return false;
    return choosePorts(error);
}

bool HostApplication::hasOtherPorts() const
{
    // Inputs are checked first, then outputs; the first port that is neither loop-back nor named
    // like the instrument answers true.
    for (bool output : {false, true})
        for (const HostPorts::Port &p : m_ports.ports(output))
            if (!isThroughPort(p.name) && p.name != instrumentPortName())
                return true;
    return false;
}

QString HostApplication::instrumentDataFolder(const QString &bundlePath)
{
    return bundlePath + QStringLiteral("/VOZIVUDI/RX1_2");
}

HostApplication::InstrumentLoad HostApplication::loadInstrument(const QString &bundlePath)
{
    InstrumentLoad load;
    load.dataFolder = instrumentDataFolder(bundlePath);
    load.instrument = std::make_unique<VirtualInstrument>();
    // The instrument is kept even when loading fails, so that startInstrument can report its
    // errorString.
    load.loaded = load.instrument->load(load.dataFolder);
    return load;
}

void HostApplication::adoptInstrumentLoad(std::future<InstrumentLoad> load)
{
    m_instrumentLoad = std::move(load);
}

bool HostApplication::startInstrument(QString *error)
{
    const QString bundle = ComponentHost::defaultBundlePath();
    InstrumentLoad load;
    // get() waits for the background read and empties the future, so a second startInstrument
    // finds it invalid and reads synchronously.
    if (m_instrumentLoad.valid())
        load = m_instrumentLoad.get();
    // A background result is used only if it produced an instrument for the same data folder this
    // bundle gives; otherwise the folder is read again here.
    if (!load.instrument || load.dataFolder != instrumentDataFolder(bundle))
        load = loadInstrument(bundle);
    m_instrument = std::move(load.instrument);
    if (!load.loaded) {
        *error = QStringLiteral("The virtual instrument cannot start: %1").arg(m_instrument->errorString());
        m_instrument.reset();
        return false;
    }
    // The endpoints are built on *m_instrument, so the instrument must outlive them; stop resets
    // the endpoints first.
    m_endpoints = std::make_unique<InstrumentEndpoints>(*m_instrument, instrumentPortName());
    if (!m_endpoints->open(error)) {
        m_endpoints.reset();
        m_instrument.reset();
        return false;
    }
    return true;
}

bool HostApplication::choosePorts(QString *error)
{
    HostPorts::Port in, out;
    if (!m_options.midiIn.isEmpty()) {
        in = m_ports.findByName(false, m_options.midiIn);
        // findByName signals no match with a zero handle; the message then lists every port of
        // that direction, so the user can pick a real name.
        if (!in.handle) {
            *error = QStringLiteral("No MIDI input port is named '%1'. Input ports: %2.")
                         .arg(m_options.midiIn, names(m_ports.ports(false)));
            return false;
        }
    }
    if (!m_options.midiOut.isEmpty()) {
        out = m_ports.findByName(true, m_options.midiOut);
        if (!out.handle) {
            *error = QStringLiteral("No MIDI output port is named '%1'. Output ports: %2.")
                         .arg(m_options.midiOut, names(m_ports.ports(true)));
            return false;
        }
    }
    CEditorSettings settings;
    if (m_endpoints) {
        // The instrument is chosen when asked for, or when the stored choice
        // names no port there is now.
        const auto present = [this](bool output, const QString &id) {
            for (const HostPorts::Port &p : m_ports.ports(output))
                if (p.id == QUuid::fromString(id))
                    return true;
            return false;
        };
        // Without a name from the command line, the instrument's port is taken when forced, or
        // when the stored GUID matches no current port. For example, if the stored input is a
        // keyboard that is now unplugged, the instrument's input is used.
        if (!in.handle && (m_options.forceVirtual || !present(false, settings.value(SettingsKey::InGuid).toString())))
            in = m_ports.findByName(false, instrumentPortName());
        if (!out.handle && (m_options.forceVirtual || !present(true, settings.value(SettingsKey::OutGuid).toString())))
            out = m_ports.findByName(true, instrumentPortName());
    }
    // Ports named on the command line (or the built-in instrument asked for)
    // win over what a project read later remembers; without them the
    // project's own choice applies.
    const bool inNamed = !m_options.midiIn.isEmpty() || (m_options.forceVirtual && in.handle);
    const bool outNamed = !m_options.midiOut.isEmpty() || (m_options.forceVirtual && out.handle);
    // A port counts as named only if given on the command line, or if forced and the instrument
    // port was found; otherwise a null QUuid leaves the choice to the project.
    ZantorIMemAPI::setCommandLinePorts(inNamed ? in.id : QUuid(), outNamed ? out.id : QUuid());
    // The editor takes its ports from the settings, as its setup dialog stores them.
    if (in.handle) {
        // Settings are written only for a direction with a found port; the other direction keeps
        // its stored choice.
        settings.setValue(SettingsKey::InGuid, in.id.toString());
        settings.setValue(SettingsKey::InPort, in.name);
    }
    if (out.handle) {
        settings.setValue(SettingsKey::OutGuid, out.id.toString());
        settings.setValue(SettingsKey::OutPort, out.name);
    }
    return true;
}

bool HostApplication::startEditor(QString *error)
{
    // Reached only when startMidi was not called first; a host made here has no incoming or
    // changed callbacks wired.
    if (!m_component)
        m_component = std::make_unique<ComponentHost>(m_ports);
    const QString bundle = ComponentHost::defaultBundlePath();
    // A factory set through setComponentFactory bypasses the bundle entirely.
    const bool loaded = m_factory ? m_component->useFactory(m_factory, error) : m_component->load(bundle, error);
    if (!loaded || !m_component->create(error))
        return false;
    // A refused connection is not a failure: a result of 0x1F, for example, is shown as "not
    // connected: the editor refused (0x0000001f)".
    const KRESULT r = m_component->connect();
    {
        QMutexLocker lock(&m_mutex);
        m_componentText = r == KResult::Ok
                              ? QStringLiteral("connected")
                              : QStringLiteral("not connected: the editor refused (0x%1)")
                                    .arg(quint32(r), 8, 16, QLatin1Char('0'));
    }
    if (!m_options.project.isEmpty()) {
        QString unwritable;
        // Writability is only checked and warned about here; nothing is stopped, and stop makes
        // the real attempt.
        if (!ProjectStream::canWrite(m_options.project, &unwritable)) {
            // Said now, while the user can still choose another path; the
            // exit tries again and fails visibly.
            unwritable += QStringLiteral("; the editor's state will be lost at exit.");
            qWarning("%s", qPrintable(unwritable));
        }
        // A missing project is not an error: the component keeps its default state, and stop
        // writes the file.
        if (!QFileInfo::exists(m_options.project)) {
            setProjectText(unwritable.isEmpty() ? QStringLiteral("%1: new; written at exit").arg(m_options.project)
                                                : unwritable);
        } else {
            QString why;
            const KRESULT loadedProject = m_component->loadProject(m_options.project, &why);
            if (loadedProject == KResult::Ok) {
                setProjectText(unwritable.isEmpty() ? QStringLiteral("%1: read").arg(m_options.project)
                                                    : QStringLiteral("%1: read\n%2").arg(m_options.project, unwritable));
            } else {
                // The file may still be worth something (written by a newer
                // editor, or readable once its data folder is back): the
                // default state must not take its place at exit.
                m_projectUnread = true;
                // The trailing period is removed so the added clause reads as one sentence: "Bad
                // header." becomes "Bad header; the file is left as it was."
                if (why.endsWith(QLatin1Char('.')))
                    why.chop(1);
                why += QStringLiteral("; the file is left as it was.");
                qWarning("%s", qPrintable(why));
                setProjectText(why);
            }
        }
    }
    return true;
}

bool HostApplication::stop(QString *error)
{
    bool saved = true;
    if (m_component) {
        // Saving needs a named project and a made component, and is skipped when an existing
        // project failed to read, so that file is not overwritten.
        if (!m_options.project.isEmpty() && m_component->component() && !m_projectUnread) {
            QString why;
            if (m_component->saveProject(m_options.project, &why) != KResult::Ok) {
                saved = false;
                if (why.endsWith(QLatin1Char('.')))
                    why.chop(1);
                why += QStringLiteral("; the editor's state of this session is lost.");
                // With an error pointer the reason goes back to the caller; without one it is only
                // logged.
                if (error)
                    *error = why;
                else
                    qWarning("%s", qPrintable(why));
            }
        }
        // The component is shut down before the endpoints and ports close, while MIDI can still
        // reach it. Resetting it on a second stop leaves nothing to save.
        m_component->shutdown();
    }
    if (m_endpoints)
        m_endpoints->close();
    m_ports.close();
    m_component.reset();
    m_endpoints.reset();
    // Reset after the endpoints, which hold a reference to it.
    m_instrument.reset();
    return saved;
}

void HostApplication::setProjectText(const QString &text)
{
    QMutexLocker lock(&m_mutex);
    m_projectText = text;
}

QString HostApplication::portListing() const
{
    QString text;
    // The system in use can differ from the one asked for; the problem text says why.
    const KMIDIBackEndState state = KMIDIGetBackEndState();
    text += QStringLiteral("MIDI system: %1\n").arg(KMIDIBackEndName(state.inUse));
    if (!state.problem.isEmpty())
        text += QStringLiteral("  (%1)\n").arg(state.problem);
    for (bool output : {false, true}) {
        text += output ? QStringLiteral("Output ports:\n") : QStringLiteral("Input ports:\n");
        const QList<HostPorts::Port> ports = m_ports.ports(output);
        if (ports.isEmpty())
            text += QStringLiteral("  none\n");
        for (const HostPorts::Port &p : ports)
            text += QStringLiteral("  %1\n").arg(p.name);
    }
    return text;
}

HostApplication::Status HostApplication::status() const
{
    Status s;
    const KMIDIBackEndState state = KMIDIGetBackEndState();
    s.backEnd = KMIDIBackEndName(state.inUse);
    s.backEndProblem = state.problem;
    s.inputs = m_ports.ports(false);
    s.outputs = m_ports.ports(true);
    s.selections = m_ports.selections();
    s.traffic = m_ports.traffic();
    s.instrument = m_endpoints ? m_endpoints->name() : QString();
    CEditorSettings settings;
    s.chosenIn = QUuid::fromString(settings.value(SettingsKey::InGuid).toString());
    s.chosenOut = QUuid::fromString(settings.value(SettingsKey::OutGuid).toString());
    if (m_component) {
        s.connected = m_component->connectResult() == KResult::Ok;
        s.forwarded = m_component->queue()->forwarded();
    }
    QMutexLocker lock(&m_mutex);
    s.component = m_componentText.isEmpty() ? QStringLiteral("not loaded") : m_componentText;
    s.project = m_projectText;
    return s;
}
