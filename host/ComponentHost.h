// The editor component as the host drives it: loaded from its bundle
// through the platform's plug-in services, made by its factory, connected
// to the host client and output, fed incoming MIDI through the event
// queue, shown as a property page inside a window of the host, asked to
// save and load its state, and disconnected and released at the end. The
// host removes the page and disconnects before the last release: the page
// and the connection point each hold the component.
//
// GUI (main) thread, except where said.
#pragma once

#include "interfaces/HostProtocol.h"

#include <QSize>
#include <QString>

class HostClient;
class QWidget;
class HostEventQueue;
class HostOutput;
class HostPorts;

class ComponentHost
{
public:
    // ports: not owned; must outlive the component host.
    explicit ComponentHost(HostPorts &ports);
    ~ComponentHost();
    ComponentHost(const ComponentHost &) = delete;
    ComponentHost &operator=(const ComponentHost &) = delete;

    // The bundle folder of the build or install tree beside this program
    // (bin/../lib/kelva21/<bundle>).
    static QString defaultBundlePath();
    // The same for the program in programFolder; needs no application object.
    static QString bundlePathBeside(const QString &programFolder);
    // The component's library inside a bundle folder.
    static QString componentLibrary(const QString &bundlePath);

    // Loads the component library and registers its factory; false and a
    // reason naming the file when that fails. Loading twice is harmless.
    bool load(const QString &bundlePath, QString *error);
    // Uses a factory function already in the process (tests link the
    // component's objects) instead of loading the library.
    bool useFactory(void *(*factory)(void *, const void *), QString *error);
    // Makes the component; false and a reason when the factory refuses.
    bool create(QString *error);
    // MPConnect with the host's client and output, then starts forwarding
    // incoming MIDI. The component's result.
    KRESULT connect();
    // Makes the editor's page and shows it inside parent (a widget of this
    // program, handed to the page by its native handle) at parent's size.
    // False and a reason when the component offers no page.
    bool showPage(QWidget *parent, QString *error);
    // The page follows its parent's new size.
    void resizePage(const QSize &size);
    // Removes the page (its windows are kept for the next one).
    void removePage();
    // Removes the page, stops forwarding, MPDisconnect, and gives the
    // component back.
    void shutdown();

    // The component's state into / from a project file; Ok, or the
    // component's or the file's failure with the reason in *error.
    KRESULT saveProject(const QString &path, QString *error);
    KRESULT loadProject(const QString &path, QString *error);

    IMPInitialise *component() const { return m_component; }
    IPropertyPage *page() const { return m_page; }
    HostClient *client() const { return m_client; }
    HostEventQueue *queue() const { return m_queue; }
    KRESULT connectResult() const { return m_connectResult; }
    bool connected() const { return m_connected; }

private:
    HostClient *m_client;       // one reference
    HostOutput *m_output;       // one reference
    HostEventQueue *m_queue;    // one reference
    IMPInitialise *m_component = nullptr; // one reference
    IPropertyPage *m_page = nullptr;      // one reference
    KRESULT m_connectResult = KResult::Unexpected;
    bool m_connected = false;
};
