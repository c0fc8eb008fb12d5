#include "host/HostWindow.h"

#include "host/ComponentHost.h"
#include "host/HostApplication.h"

#include "service/SettingsKeys.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QDockWidget>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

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
    // An empty cell reads as "not known yet" rather than as "not used".
    return roles.isEmpty() ? QStringLiteral("not used") : roles.join(QStringLiteral(", "));
}

// Whether the editor has (or is about to open) an instrument port of this
// direction: selected, or chosen in the settings and present.
bool hasInstrumentPort(const HostApplication::Status &status, bool output)
{
    for (const HostPorts::Selection &s : status.selections)
        if (s.plug < 0 && s.output == output)
            return true;
    const QUuid chosen = output ? status.chosenOut : status.chosenIn;
    for (const HostPorts::Port &p : output ? status.outputs : status.inputs)
        if (!chosen.isNull() && p.id == chosen)
            return true;
    return false;
}

// A menu's or an entry's text as the user reads it.
QString shown(QString text)
{
    return text.remove(QLatin1Char('&')).trimmed();
}

// The editor's menu bar inside the page area (the page is a window of the
// editor's own, embedded there), or null.
QMenuBar *editorMenuBar(QWidget *pageArea)
{
    return pageArea ? pageArea->findChild<QMenuBar *>() : nullptr;
}

// The editor's entry that opens its setup dialog, with the menu holding it.
QAction *findSetupEntry(QWidget *pageArea, QString *menuTitle = nullptr)
{
    QMenuBar *bar = editorMenuBar(pageArea);
    if (!bar)
        return nullptr;
    for (QAction *menu : bar->actions()) {
        if (!menu->menu() || shown(menu->text()) != QLatin1String("Setup"))
            continue;
        for (QAction *entry : menu->menu()->actions())
            if (shown(entry->text()) == QLatin1String("Setup...")) {
                if (menuTitle)
                    *menuTitle = shown(menu->text());
                return entry;
            }
    }
    return nullptr;
}

} // namespace

namespace {

// Keeps the editor's page at its own size.
class PageArea : public QWidget
{
public:
    PageArea(HostApplication &host, QWidget *parent) : QWidget(parent), m_host(host)
    {
        // The page paints all of it.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (ComponentHost *component = m_host.componentHost())
            component->resizePage(size());
    }

private:
    HostApplication &m_host;
};

} // namespace

HostWindow::HostWindow(HostApplication &host, QWidget *parent)
    : QMainWindow(parent), m_host(host)
{
    setWindowTitle(QStringLiteral("RX1/RX2 Editor"));
    m_pageArea = new PageArea(host, this);
    setCentralWidget(m_pageArea);

    // Reasons (a MIDI system out of reach, a project that did not load) are
    // whole sentences: they wrap onto lines of their own rather than be cut.
    // The status bar does not ask a wrapping label for its height at the
    // width it gets, so the label sets its height itself (eventFilter).
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    m_status->installEventFilter(this);
    statusBar()->addWidget(m_status, 1);
    // Where the status says the ports are chosen, this opens the place.
    m_openSetup = new QPushButton(QStringLiteral("Open Setup..."), this);
    m_openSetup->setObjectName(QStringLiteral("OpenSetupButton"));
    m_openSetup->setToolTip(QStringLiteral("Opens the editor's setup dialog, where its MIDI ports are chosen"));
    m_openSetup->hide();
    statusBar()->addPermanentWidget(m_openSetup);
    connect(m_openSetup, &QPushButton::clicked, this, [this] {
        if (QAction *entry = setupEntry())
            entry->trigger();
    });

    m_ports = new QTreeWidget(this);
    m_ports->setColumnCount(3);
    m_ports->setHeaderLabels({QStringLiteral("Port"), QStringLiteral("Direction"), QStringLiteral("Used by the editor as")});
    m_ports->setRootIsDecorated(false);
    m_ports->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    auto *dock = new QDockWidget(QStringLiteral("MIDI Ports"), this);
    dock->setObjectName(QStringLiteral("ports"));
    dock->setWidget(m_ports);
    addDockWidget(Qt::BottomDockWidgetArea, dock);
    resizeDocks({dock}, {110}, Qt::Vertical);
    // A dock closed with its button comes back from here.
    m_view = new QMenu(QStringLiteral("&View"), this);
    QAction *showPorts = dock->toggleViewAction();
    showPorts->setText(QStringLiteral("MIDI &Ports"));
    m_view->addAction(showPorts);

    // The page's own size, the ports and the status below it (the status
    // first, as its lines take the height they need at this width).
    refresh();
    // Before the first layout the label's width is not known: the window's
    // less the size grip and margins is near enough (fitStatus corrects it).
    const int statusLines = m_status->heightForWidth(1000 - 30);
    placeOnScreen(880 + std::max(0, statusLines - m_status->fontMetrics().lineSpacing()));
    auto *quit = new QShortcut(QKeySequence::Quit, this);
    connect(quit, &QShortcut::activated, this, &QWidget::close);
    if (ComponentHost *component = host.componentHost()) {
        QString why;
        if (component->component() && !component->showPage(m_pageArea, &why))
            statusBar()->showMessage(why);
    }
    placeViewMenu();
    // The page's menus are known now: the status may name the setup entry.
    refresh();

    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &HostWindow::refresh);
    timer->start(500);
}

void HostWindow::placeViewMenu()
{
    // A second bar above the editor's would be a second row of menus.
    QMenuBar *bar = editorMenuBar(m_pageArea);
    if (!bar) {
        menuBar()->addMenu(m_view);
        return;
    }
    // Where menu bars usually have it: before the window and help menus.
    QAction *before = nullptr;
    for (const char *title : {"Windows", "Help"}) {
        for (QAction *menu : bar->actions())
            if (menu->menu() && shown(menu->text()) == QLatin1String(title)) {
                before = menu;
                break;
            }
        if (before)
            break;
    }
    bar->insertMenu(before, m_view);
}

QAction *HostWindow::setupEntry() const
{
    return findSetupEntry(m_pageArea);
}

QString HostWindow::geometryKey()
{
    return QStringLiteral("Host/WindowGeometry");
}

void HostWindow::placeOnScreen(int preferredHeight)
{
    // The client area is stored, not Qt's saved geometry: that one holds the
    // frame's place, which is not known before a window is first shown, so
    // a window restored before it shows would creep by its frame each run.
    const QRect saved = CEditorSettings().value(geometryKey()).toRect();
    if (saved.isValid()) {
        setGeometry(saved);
    } else {
        resize(1000, preferredHeight);
        if (QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    keepOnScreen();
}

void HostWindow::keepOnScreen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // A window larger than the screen (a smaller screen than last time, or
    // the page's own size on a laptop) would put its ports and status out
    // of reach: it is made to fit, frame included, and moved inside.
    const QRect area = screen->availableGeometry();
    const QSize frame = frameGeometry().size() - geometry().size();
    const QSize room = area.size() - frame;
    resize(size().boundedTo(room));
    QRect outer = frameGeometry();
    outer.moveRight(std::min(outer.right(), area.right()));
    outer.moveBottom(std::min(outer.bottom(), area.bottom()));
    outer.moveLeft(std::max(outer.left(), area.left()));
    outer.moveTop(std::max(outer.top(), area.top()));
    move(outer.topLeft());
}

void HostWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The frame is known once the window shows (on most window systems).
    if (!m_placed) {
        m_placed = true;
        keepOnScreen();
    }
}

void HostWindow::saveGeometryToSettings() const
{
    CEditorSettings().setValue(geometryKey(), geometry());
}

void HostWindow::closeEvent(QCloseEvent *event)
{
    saveGeometryToSettings();
    QMainWindow::closeEvent(event);
}

HostWindow::~HostWindow()
{
    // The page leaves before the widget it sits in.
    if (ComponentHost *component = m_host.componentHost())
        component->removePage();
}

bool HostWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_status && event->type() == QEvent::Resize)
        fitStatus();
    return QMainWindow::eventFilter(watched, event);
}

void HostWindow::fitStatus()
{
    // Until it is laid out its width is a default that says nothing.
    if (!m_status->isVisible())
        return;
    m_status->setFixedHeight(m_status->heightForWidth(m_status->width()));
}

void HostWindow::refresh()
{
    const HostApplication::Status s = m_host.status();
    QStringList parts;
    parts << QStringLiteral("Editor: %1").arg(s.component);
    parts << QStringLiteral("MIDI: %1").arg(s.backEnd);
    if (!s.instrument.isEmpty())
        parts << QStringLiteral("built-in instrument '%1'").arg(s.instrument);
    parts << QStringLiteral("%1 out, %2 in, %3 dropped").arg(s.traffic.messagesOut).arg(s.traffic.messagesIn).arg(s.traffic.dropped);
    QStringList lines{parts.join(QStringLiteral("  \u00b7  "))};
    // The editor's ports are chosen in its setup dialog: the status says
    // where, and the button beside it goes there.
    QString menuTitle;
    QAction *setup = findSetupEntry(m_pageArea, &menuTitle);
    const QString where = setup ? QStringLiteral("%1 > %2").arg(menuTitle, shown(setup->text())) : QString();
    if (!s.backEndProblem.isEmpty())
        lines << (where.isEmpty() ? s.backEndProblem
                                  : QStringLiteral("%1 The editor's ports are chosen in %2").arg(s.backEndProblem, where));
    const bool hasIn = hasInstrumentPort(s, false);
    const bool hasOut = hasInstrumentPort(s, true);
    if (s.connected && (!hasIn || !hasOut)) {
        const QString which = !hasIn && !hasOut ? QStringLiteral("input or output port")
                              : !hasIn           ? QStringLiteral("input port")
                                                 : QStringLiteral("output port");
        QString line = QStringLiteral("The editor has no MIDI %1 for the instrument").arg(which);
        if (!where.isEmpty())
            line += QStringLiteral(": choose %1 in %2").arg(!hasIn && !hasOut ? QStringLiteral("them") : QStringLiteral("it"), where);
        lines << (line.endsWith(QLatin1Char('.')) ? line : line + QLatin1Char('.'));
    }
    m_openSetup->setVisible(setup && (!s.backEndProblem.isEmpty() || !hasIn || !hasOut));
    if (!s.project.isEmpty())
        lines << QStringLiteral("Project: %1").arg(s.project);
    const QString text = lines.join(QLatin1Char('\n'));
    if (text != m_status->text()) {
        m_status->setText(text);
        fitStatus();
    }
    m_status->setToolTip(QStringLiteral("%1 messages out (%2 bytes), %3 in (%4 bytes), %5 handed to the editor, %6 dropped")
                             .arg(s.traffic.messagesOut)
                             .arg(s.traffic.bytesOut)
                             .arg(s.traffic.messagesIn)
                             .arg(s.traffic.bytesIn)
                             .arg(s.forwarded)
                             .arg(s.traffic.dropped));

    QList<QStringList> rows;
    for (const QList<HostPorts::Port> *list : {&s.inputs, &s.outputs})
        for (const HostPorts::Port &port : *list)
            rows.append({port.name, port.output ? QStringLiteral("output") : QStringLiteral("input"), roleOf(s, port)});
    showPorts(rows);
}

void HostWindow::showPorts(const QList<QStringList> &rows)
{
    // Rebuilding the tree twice a second kept an idle editor busy (layout,
    // repaint) and lost the user's selection and scroll place.
    if (m_rowsShown && rows == m_shownRows)
        return;
    m_rowsShown = true;
    m_shownRows = rows;
    m_ports->clear();
    for (const QStringList &row : rows) {
        auto *item = new QTreeWidgetItem(m_ports);
        for (int column = 0; column < row.size(); ++column)
            item->setText(column, row.at(column));
    }
}
