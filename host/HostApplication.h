// The host program's parts put together: the MIDI system and its ports, the
// built-in virtual instrument when there is nothing else to talk to (or
// when asked for), the port choice handed to the editor through the user
// settings, the editor component, and the project file.
//
// GUI (main) thread, except status(), which any thread may call.
#pragma once

#include "host/HostOptions.h"
#include "host/HostPorts.h"
#include "interfaces/KResult.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <future>
#include <memory>

class ComponentHost;
class InstrumentEndpoints;
class VirtualInstrument;

class HostApplication
{
public:
    // What the window shows.
    struct Status
    {
        QString backEnd;          // the MIDI system in use
        QString backEndProblem;   // why the wanted one is not in use; empty when it is
        QString component;        // the component's state in words
        bool connected = false;
        QString instrument;       // the built-in instrument's ports, empty when there is none
        QList<HostPorts::Port> inputs;
        QList<HostPorts::Port> outputs;
        QList<HostPorts::Selection> selections;
        HostPorts::Traffic traffic;
        quint64 forwarded = 0;    // incoming events handed to the editor
        QString project;          // the project file's state in words
        QUuid chosenIn, chosenOut; // the instrument's ports as the settings name them
    };

    // The name the built-in instrument's ports carry.
    static QString instrumentPortName();

    explicit HostApplication(const HostOptions &options);
    ~HostApplication();
    HostApplication(const HostApplication &) = delete;
    HostApplication &operator=(const HostApplication &) = delete;

    // The component's factory, for programs that carry the component's
    // objects themselves (tests); null (the default) loads the library
    // from the bundle.
    void setComponentFactory(void *(*factory)(void *, const void *)) { m_factory = factory; }

    // The built-in instrument read from its data folder, as startMidi would
    // read it. Any thread, no application object needed: the program starts
    // reading while the window system starts.
    struct InstrumentLoad
    {
        QString dataFolder;
        std::unique_ptr<VirtualInstrument> instrument;
        bool loaded = false;
    };
    static InstrumentLoad loadInstrument(const QString &bundlePath);
    // The data folder the built-in instrument reads in a bundle.
    static QString instrumentDataFolder(const QString &bundlePath);
    // An instrument being read already (loadInstrument on another thread);
    // startMidi takes it when it needs the instrument and the folder is the
    // one it would read, and reads again otherwise.
    void adoptInstrumentLoad(std::future<InstrumentLoad> load);
    // Opens MIDI, offers the virtual instrument when needed and applies the
    // command line's port choice. False and a reason a user can act on
    // (naming the ports there are when a chosen one does not exist).
    bool startMidi(QString *error);
    // Loads, makes and connects the editor component and reads the project.
    // False and a reason when the component cannot be had; a connection
    // the component refused is shown in the status, not a failure here.
    bool startEditor(QString *error);
    // Writes the project (when one was named and, if it existed, was read
    // at start), disconnects and releases the component, closes MIDI.
    // Idempotent. False, with the reason in *error when given, when the
    // project could not be written: the editor's state is lost.
    bool stop(QString *error = nullptr);

    // The ports as --list-ports prints them.
    QString portListing() const;
    Status status() const;

    ComponentHost *componentHost() const { return m_component.get(); }
    HostPorts &ports() { return m_ports; }
    VirtualInstrument *instrument() const { return m_instrument.get(); }
    InstrumentEndpoints *instrumentEndpoints() const { return m_endpoints.get(); }

private:
    bool hasOtherPorts() const;
    bool startInstrument(QString *error);
    bool choosePorts(QString *error);
    void setProjectText(const QString &text);

    HostOptions m_options;
    HostPorts m_ports;
    std::future<InstrumentLoad> m_instrumentLoad;
    std::unique_ptr<VirtualInstrument> m_instrument;
    std::unique_ptr<InstrumentEndpoints> m_endpoints;
    std::unique_ptr<ComponentHost> m_component;
    void *(*m_factory)(void *, const void *) = nullptr;
    mutable QMutex m_mutex;
    QString m_componentText;
    QString m_projectText;
    bool m_projectUnread = false; // the project existed and did not load
};
