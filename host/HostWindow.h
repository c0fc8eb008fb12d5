// The host program's main window. Until the editor shows its own pages
// inside it, it shows what the editor component offers so far: whether it
// is connected, the MIDI system, the ports with the ones the editor chose,
// the traffic, the built-in instrument and the project file.
#pragma once

#include <QMainWindow>

class HostApplication;
class QLabel;
class QTreeWidget;

class HostWindow : public QMainWindow
{
    Q_OBJECT
public:
    // host: not owned; must outlive the window.
    explicit HostWindow(HostApplication &host, QWidget *parent = nullptr);

    // GUI thread. Reads the host's status again.
    void refresh();

private:
    HostApplication &m_host;
    QLabel *m_component;
    QLabel *m_midi;
    QLabel *m_instrument;
    QLabel *m_traffic;
    QLabel *m_project;
    QTreeWidget *m_ports;
};
