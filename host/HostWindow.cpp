#include "host/HostWindow.h"

#include "host/HostApplication.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString roleOf(const HostApplication::Status &status, const HostPorts::Port &port)
{
    const QList<HostPorts::Selection> &selections = status.selections;
    QStringList roles;
    for (const HostPorts::Selection &s : selections) {
        if (s.id != port.id || s.output != port.output)
            continue;
        roles << (s.plug < 0 ? QStringLiteral("instrument") : QStringLiteral("remote surface"));
    }
    if (roles.isEmpty() && port.id == (port.output ? status.chosenOut : status.chosenIn))
        roles << QStringLiteral("instrument (chosen, not opened yet)");
    return roles.join(QStringLiteral(", "));
}

} // namespace

HostWindow::HostWindow(HostApplication &host, QWidget *parent)
    : QMainWindow(parent), m_host(host)
{
    setWindowTitle(QStringLiteral("RX1/RX2 Editor"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *form = new QFormLayout;
    m_component = new QLabel(central);
    m_midi = new QLabel(central);
    m_midi->setWordWrap(true);
    m_instrument = new QLabel(central);
    m_traffic = new QLabel(central);
    m_project = new QLabel(central);
    m_project->setWordWrap(true);
    form->addRow(QStringLiteral("Editor:"), m_component);
    form->addRow(QStringLiteral("MIDI system:"), m_midi);
    form->addRow(QStringLiteral("Built-in instrument:"), m_instrument);
    form->addRow(QStringLiteral("MIDI traffic:"), m_traffic);
    form->addRow(QStringLiteral("Project:"), m_project);
    layout->addLayout(form);

    m_ports = new QTreeWidget(central);
    m_ports->setColumnCount(3);
    m_ports->setHeaderLabels({QStringLiteral("Port"), QStringLiteral("Direction"), QStringLiteral("Used by the editor as")});
    m_ports->setRootIsDecorated(false);
    m_ports->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(m_ports, 1);

    auto *note = new QLabel(
        QStringLiteral("No editor pages are installed: the editor runs without its windows. "
                       "Ports are chosen with --midi-in and --midi-out, or --virtual."),
        central);
    note->setWordWrap(true);
    layout->addWidget(note);
    setCentralWidget(central);
    resize(800, 480);

    refresh();
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &HostWindow::refresh);
    timer->start(500);
}

void HostWindow::refresh()
{
    const HostApplication::Status s = m_host.status();
    m_component->setText(s.component);
    m_midi->setText(s.backEndProblem.isEmpty() ? s.backEnd
                                               : QStringLiteral("%1 (%2)").arg(s.backEnd, s.backEndProblem));
    m_instrument->setText(s.instrument.isEmpty() ? QStringLiteral("none (MIDI ports are present)")
                                                 : QStringLiteral("'%1', in this program").arg(s.instrument));
    m_traffic->setText(QStringLiteral("%1 messages out (%2 bytes), %3 in (%4 bytes), %5 handed to the editor, %6 dropped")
                           .arg(s.traffic.messagesOut)
                           .arg(s.traffic.bytesOut)
                           .arg(s.traffic.messagesIn)
                           .arg(s.traffic.bytesIn)
                           .arg(s.forwarded)
                           .arg(s.traffic.dropped));
    m_project->setText(s.project.isEmpty() ? QStringLiteral("none") : s.project);

    m_ports->clear();
    for (const QList<HostPorts::Port> *list : {&s.inputs, &s.outputs}) {
        for (const HostPorts::Port &port : *list) {
            auto *item = new QTreeWidgetItem(m_ports);
            item->setText(0, port.name);
            item->setText(1, port.output ? QStringLiteral("output") : QStringLiteral("input"));
            item->setText(2, roleOf(s, port));
        }
    }
}
