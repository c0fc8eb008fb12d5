// The editor end to end through the host program's code on the in-process
// MIDI back end: the host offers its built-in virtual instrument, the
// component is made and connected, the service takes its ports from the
// settings the host wrote, and an edit reaches the instrument, whose
// answers come back through the host's queue and the component's filter.
#include "InstrumentEndpoints.h"
#include "VirtualInstrument.h"
#include "genericeditor/CompIMPInitialise_KELVA.h"
#include "genericeditor/TInputOutput_KELVA.h"
#include "host/ComponentHost.h"
#include "host/HostApplication.h"
#include "host/HostEventQueue.h"
#include "host/HostWindow.h"
#include "interfaces/IMemAPI.h"
#include "platform/KCFPlugIn.h"
#include "platform/midi/KMIDIVirtual.h"
#include "service/SettingsKeys.h"
#include "support/EventWait.h"
#include "support/ModalWatch.h"

#include <gtest/gtest.h>

#include <future>

#include "service/SettingsKeys.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QCoreApplication>
#include <QDataStream>
#include <QDockWidget>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTreeWidget>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdlib>
#include <functional>

extern "C" void *MacLoaderFactory(void *allocator, KCF::UUIDRef typeId);

namespace {

using TestSupport::processEventsUntil;

bool stored(VirtualInstrument &instrument, const QByteArray &address)
{
    for (const VirtualInstrument::Received &r : instrument.received())
        if (r.event == VirtualInstrument::Event::ParameterStored && r.address == address)
            return true;
    return false;
}

// The host's options for its built-in instrument alone.
HostOptions builtInInstrument()
{
    HostOptions options;
    options.forceVirtual = true;
    return options;
}

// Starts the host's MIDI and the editor, made through the component's factory.
void startMidiAndEditor(HostApplication &host)
{
    host.setComponentFactory(reinterpret_cast<void *(*)(void *, const void *)>(&MacLoaderFactory));
    QString error;
    ASSERT_TRUE(host.startMidi(&error)) << error.toStdString();
    ASSERT_TRUE(host.startEditor(&error)) << error.toStdString();
}

QByteArray patched(QByteArray bytes, int at, const QByteArray &with)
{
    bytes.replace(at, with.size(), with);
    return bytes;
}

// The editor's preferences at the front of the saved session in a project
// file: the header (32 bytes), "VKLS2000", the length, then the data.
QMap<int, QVariant> savedPreferences(const QByteArray &project)
{
    QMap<int, QVariant> values;
    if (project.mid(32, 8) != "VKLS2000")
        return values;
    QDataStream in(project.mid(44));
    in.setVersion(QDataStream::Qt_3_3);
    in >> values;
    return values;
}

TEST(HostEndToEnd, AnEditReachesTheBuiltInInstrumentAndItsAnswerComesBack)
{
    TInputOutput_KELVA::setPortListSettleDelay(0);
    HostApplication host(builtInInstrument());
    ASSERT_NO_FATAL_FAILURE(startMidiAndEditor(host));
    ASSERT_NE(host.instrument(), nullptr);
    ASSERT_TRUE(host.status().connected);

    auto *component = static_cast<CompIMPInitialise_KELVA *>(host.componentHost()->component());
    IMemAPI *api = component->memAPI();
    ASSERT_NE(api, nullptr);
    // What the setup does when the editor starts: the ports from the settings.
    ASSERT_EQ(api->MAPI_setPortsFromPreferences(), KResult::Ok);
    const auto selections = host.ports().selections();
    ASSERT_EQ(selections.size(), 2);
    for (const auto &s : selections) {
        EXPECT_EQ(s.plug, -1) << "the instrument's proxy";
        EXPECT_EQ(host.ports().findByName(s.output, HostApplication::instrumentPortName()).id, s.id);
    }

    VirtualInstrument &instrument = *host.instrument();
    instrument.clearReceived();
    const int before = api->MAPI_getIndParam(0x37, 0x0D, 2, false, nullptr);
    const int value = before == 90 ? 91 : 90;
    ASSERT_EQ(api->MAPI_setIndParam(0x37, 0x0D, 2, value, api->MAPI_dirtyAllFlags(nullptr), IMemAPI::PostMarkDirty),
              KResult::Ok);
    const QByteArray address = QByteArray::fromHex("37020D");
    ASSERT_TRUE(processEventsUntil([&] { return stored(instrument, address); }));
    EXPECT_EQ(instrument.parameter(address, 1), QByteArray(1, char(value)));

    // An identity request: the instrument's reply travels back in.
    const quint64 forwarded = host.componentHost()->queue()->forwarded();
    const QByteArray request = QByteArray::fromHex("F07E7F0601F7");
    ASSERT_EQ(api->MAPI_writeMIDI(request.constData(), int(request.size())), KResult::Ok);
    EXPECT_TRUE(processEventsUntil([&] { return host.componentHost()->queue()->forwarded() > forwarded; }));
    EXPECT_GE(host.status().traffic.messagesIn, 1u);

    // A device comes: the host's notice makes the editor read its port lists again.
    TInputOutput_KELVA *proxy = component->inputOutput(0);
    const int outputs = proxy->numberOfPlugs(true);
    const MIDIEndpointRef device = KMIDIVirtual::addDestination(QStringLiteral("New Synth"));
    EXPECT_TRUE(processEventsUntil([&] { return proxy->numberOfPlugs(true) == outputs + 1; }));
    EXPECT_FALSE(proxy->portIdentity(QStringLiteral("%1;New Synth").arg(device), true).isNull());
    EXPECT_EQ(proxy->outputHandle(), uint32_t(host.ports().findByName(true, HostApplication::instrumentPortName()).handle))
        << "the chosen port stays chosen";
    KMIDIVirtual::removeEndpoint(device);

    host.stop();
    EXPECT_TRUE(processEventsUntil([] { return CompIMPInitialise_KELVA::instances() == 0; }));
}

TEST(HostEndToEnd, TheBuiltInInstrumentIsTakenFromAReadAheadOnlyWhenItReadTheRightFolder)
{
    const QString bundle = ComponentHost::defaultBundlePath();
    const struct
    {
        QString readAheadBundle;
        bool taken;
    } cases[] = {{bundle, true}, {bundle + QStringLiteral("-elsewhere"), false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.readAheadBundle.toStdString());
        HostApplication host(builtInInstrument());
        const VirtualInstrument *readAhead = nullptr;
        host.adoptInstrumentLoad(std::async(std::launch::async, [&c, &readAhead] {
            HostApplication::InstrumentLoad load = HostApplication::loadInstrument(c.readAheadBundle);
            readAhead = load.instrument.get();
            return load;
        }));
        QString error;
        ASSERT_TRUE(host.startMidi(&error)) << error.toStdString();
        ASSERT_NE(host.instrument(), nullptr);
        EXPECT_EQ(host.instrument() == readAhead, c.taken);
        EXPECT_FALSE(host.instrument()->parameter(QByteArray::fromHex("37020D"), 1).isEmpty())
            << "the instrument holds the data folder's memory";
        host.stop();
    }
}

TEST(HostEndToEnd, TheWindowShowsTheEditorsPageAtItsOwnSize)
{
    TInputOutput_KELVA::setPortListSettleDelay(0);
    // The editor runs without add-ons here: its workspace stays empty.
    CompIMPInitialise_KELVA::setAddOnFolder(QStringLiteral("/nonexistent/kelva-addons"));
    HostApplication host(builtInInstrument());
    ASSERT_NO_FATAL_FAILURE(startMidiAndEditor(host));
    {
        HostWindow window(host);
        window.show();
        ASSERT_NE(host.componentHost()->page(), nullptr);
        auto *page = window.pageArea()->findChild<QMainWindow *>();
        ASSERT_NE(page, nullptr) << "the page sits in the window's page area";
        EXPECT_NE(qobject_cast<QMdiArea *>(page->centralWidget()), nullptr);
        window.resize(window.size() + QSize(40, 30));
        EXPECT_TRUE(processEventsUntil([&] { return page->size() == window.pageArea()->size(); }));
        host.stop();
        EXPECT_EQ(host.componentHost(), nullptr);
        EXPECT_EQ(window.pageArea()->findChild<QMainWindow *>(), nullptr) << "removed before the editor goes";
    }
    EXPECT_TRUE(processEventsUntil([] { return CompIMPInitialise_KELVA::instances() == 0; }));
    CompIMPInitialise_KELVA::setAddOnFolder(QString());
}

// The window opens inside the screen's available area, also when the
// page's own size is larger than the screen (the offscreen screen is
// 800 x 600), and opens again where it was left, at the size it had.
TEST(HostEndToEnd, TheWindowFitsTheScreenAndComesBackWhereItWasLeft)
{
    TInputOutput_KELVA::setPortListSettleDelay(0);
    CompIMPInitialise_KELVA::setAddOnFolder(QStringLiteral("/nonexistent/kelva-addons"));
    CEditorSettings().remove(HostWindow::geometryKey());
    HostApplication host(builtInInstrument());
    ASSERT_NO_FATAL_FAILURE(startMidiAndEditor(host));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_LT(area.height(), 880) << "the test needs a screen smaller than the page";
    QRect left;
    {
        HostWindow window(host);
        window.show();
        ASSERT_TRUE(processEventsUntil([&] { return window.isVisible(); }));
        EXPECT_TRUE(area.contains(window.frameGeometry())) << "outside the screen";
        EXPECT_TRUE(window.statusBar()->isVisible());
        window.setGeometry(60, 50, 700, 640);
        left = window.geometry();
        window.close();
    }
    EXPECT_EQ(CEditorSettings().value(HostWindow::geometryKey()).toRect(), left);
    {
        HostWindow window(host);
        window.show();
        // The offscreen platform gives a window its frame only as it shows,
        // shifting what it was given by that frame (2 pixels).
        const QRect back = window.geometry();
        for (int d : {back.left() - left.left(), back.top() - left.top(), back.width() - left.width(),
                      back.height() - left.height()})
            EXPECT_LE(std::abs(d), 2) << "came back at another place or size";
        // A stored place that no longer fits (another screen) is pulled in.
        window.setGeometry(area.right() - 100, area.bottom() - 100, 2000, 1500);
        window.close();
    }
    {
        HostWindow window(host);
        window.show();
        const QRect frame = window.frameGeometry();
        EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                          << frame.height() << " in " << area.width() << "x" << area.height();
    }
    host.stop();
    EXPECT_TRUE(processEventsUntil([] { return CompIMPInitialise_KELVA::instances() == 0; }));
    CompIMPInitialise_KELVA::setAddOnFolder(QString());
}

// The ports dock closed with its button comes back from the View menu.
TEST(HostEndToEnd, TheViewMenuBringsTheClosedPortsDockBack)
{
    TInputOutput_KELVA::setPortListSettleDelay(0);
    CompIMPInitialise_KELVA::setAddOnFolder(QStringLiteral("/nonexistent/kelva-addons"));
    HostApplication host(builtInInstrument());
    ASSERT_NO_FATAL_FAILURE(startMidiAndEditor(host));
    {
        HostWindow window(host);
        window.show();
        auto *dock = window.findChild<QDockWidget *>(QStringLiteral("ports"));
        ASSERT_NE(dock, nullptr);
        QAction *entry = nullptr;
        for (QMenuBar *bar : window.findChildren<QMenuBar *>())
            for (QAction *menu : bar->actions())
                if (menu->text() == QStringLiteral("&View") && menu->menu())
                    for (QAction *a : menu->menu()->actions())
                        if (a->text() == QStringLiteral("MIDI &Ports"))
                            entry = a;
        ASSERT_NE(entry, nullptr);
        dock->close();
        ASSERT_TRUE(processEventsUntil([&] { return !dock->isVisible(); }));
        EXPECT_FALSE(entry->isChecked());
        entry->trigger();
        EXPECT_TRUE(processEventsUntil([&] { return dock->isVisible(); }));
        // The list keeps its rows and is not rebuilt while nothing changed.
        auto *tree = dock->findChild<QTreeWidget *>();
        ASSERT_NE(tree, nullptr);
        ASSERT_EQ(tree->topLevelItemCount(), 2);
        QTreeWidgetItem *first = tree->topLevelItem(0);
        window.refresh();
        EXPECT_EQ(tree->topLevelItem(0), first);
        EXPECT_EQ(first->text(0), HostApplication::instrumentPortName());
        // A port that comes shows.
        const MIDIEndpointRef device = KMIDIVirtual::addDestination(QStringLiteral("New Synth"));
        window.refresh();
        EXPECT_EQ(tree->topLevelItemCount(), 3);
        KMIDIVirtual::removeEndpoint(device);
        window.refresh();
        EXPECT_EQ(tree->topLevelItemCount(), 2);
    }
    host.stop();
    EXPECT_TRUE(processEventsUntil([] { return CompIMPInitialise_KELVA::instances() == 0; }));
    CompIMPInitialise_KELVA::setAddOnFolder(QString());
}

// The menus as the user reads them, one list per menu bar that has any.
QList<QStringList> menuRows(QWidget &window)
{
    QList<QStringList> rows;
    for (QMenuBar *bar : window.findChildren<QMenuBar *>()) {
        QStringList titles;
        for (QAction *menu : bar->actions())
            if (menu->menu() && menu->isVisible())
                titles << menu->text().remove(QLatin1Char('&'));
        if (!titles.isEmpty())
            rows << titles;
    }
    return rows;
}

// The host's View menu sits in the editor's menu bar: one row of menus.
// Where the editor has no instrument port, or the MIDI system asked for is
// out of reach, the status says so, names the setup entry of the editor's
// menus and offers a button that opens that dialog; the ports' list says
// which ports the editor does not use.
TEST(HostEndToEnd, OneRowOfMenusAndTheStatusLeadsToTheSetupWhenPortsAreMissing)
{
    TInputOutput_KELVA::setPortListSettleDelay(0);
    const MIDIEndpointRef in = KMIDIVirtual::addSource(QStringLiteral("Synth A"));
    const MIDIEndpointRef out = KMIDIVirtual::addDestination(QStringLiteral("Synth A"));
    struct Case
    {
        const char *name;
        const char *backEnd;
        bool forceVirtual;
        const char *statusSays;  // null: no line about the setup
        const char *synthRole;   // the role the dock gives port "Synth A" (output)
    };
    const Case cases[] = {
        {"no port chosen", "virtual", false,
         "The editor has no MIDI input or output port for the instrument: choose them in Setup > Setup...", "not used"},
        {"the MIDI system asked for is out of reach", "jack", false, "The editor's ports are chosen in Setup > Setup...",
         nullptr},
        {"the built-in instrument", "virtual", true, nullptr, nullptr},
    };
    // No JACK server answers to this name.
    qputenv("JACK_DEFAULT_SERVER", "kelva-test-no-such-server");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Ends every modal window that comes up: the setup dialog the button
        // opens, and the first start's offer of the preset voices, which
        // comes by a timer, also inside the setup dialog's loop.
        TestSupport::ModalWatch modals;
        HostOptions options;
        options.backEnd = QString::fromLatin1(c.backEnd);
        options.forceVirtual = c.forceVirtual;
        HostApplication host(options);
        ASSERT_NO_FATAL_FAILURE(startMidiAndEditor(host));
        {
            HostWindow window(host);
            window.show();
            EXPECT_EQ(menuRows(window),
                      (QList<QStringList>{{"File", "Setup", "View", "Windows", "Help"}}));
            ASSERT_NE(window.setupEntry(), nullptr);
            auto *label = window.statusBar()->findChild<QLabel *>();
            auto *button = window.findChild<QPushButton *>(QStringLiteral("OpenSetupButton"));
            ASSERT_NE(label, nullptr);
            ASSERT_NE(button, nullptr);
            window.refresh();
            const std::string status = label->text().toStdString();
            if (!c.statusSays) {
                EXPECT_FALSE(label->text().contains(QLatin1String("Setup > Setup..."))) << status;
                EXPECT_FALSE(button->isVisible()) << status;
            } else {
                EXPECT_TRUE(label->text().contains(QLatin1String(c.statusSays))) << status;
                EXPECT_FALSE(label->text().contains(QLatin1String("choose JACK again"))) << status;
                ASSERT_TRUE(button->isVisible()) << status;
                button->click();
                EXPECT_TRUE(processEventsUntil([&] { return modals.ended("SetupDialog"); }))
                    << "the button opens the setup dialog; ended: "
                    << modals.endedWindows.join(QLatin1String("; ")).toStdString()
                    << "; showing: " << TestSupport::showingWindows().toStdString();
            }
            if (c.synthRole) {
                auto *tree = window.findChild<QTreeWidget *>();
                ASSERT_NE(tree, nullptr);
                const QList<QTreeWidgetItem *> rows = tree->findItems(QStringLiteral("Synth A"), Qt::MatchExactly);
                ASSERT_EQ(rows.size(), 2);
                for (QTreeWidgetItem *row : rows)
                    EXPECT_EQ(row->text(2), QLatin1String(c.synthRole));
            }
            host.stop();
        }
        ASSERT_TRUE(processEventsUntil([] { return CompIMPInitialise_KELVA::instances() == 0; }))
            << "the editor outlived its host; showing: " << TestSupport::showingWindows().toStdString();
    }
    qunsetenv("JACK_DEFAULT_SERVER");
    for (MIDIEndpointRef e : {in, out})
        KMIDIVirtual::removeEndpoint(e);
}

// A project is read at start and written at exit; one that existed and did
// not load keeps its bytes, whatever the editor holds when it quits.
TEST(HostEndToEnd, AProjectThatDidNotLoadIsNotOverwrittenAtExit)
{
    TInputOutput_KELVA::setPortListSettleDelay(0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("song.rx12"));
    const auto run = [&](QString *projectText) {
        HostOptions options = builtInInstrument();
        options.project = path;
        HostApplication host(options);
        ASSERT_NO_FATAL_FAILURE(startMidiAndEditor(host));
        *projectText = host.status().project;
        host.stop();
        ASSERT_TRUE(processEventsUntil([] { return CompIMPInitialise_KELVA::instances() == 0; }));
    };
    const auto bytes = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const auto put = [&](const QByteArray &b) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(b) == b.size();
    };

    QString text;
    ASSERT_NO_FATAL_FAILURE(run(&text));
    EXPECT_TRUE(text.contains(QLatin1String("new"))) << text.toStdString();
    const QByteArray saved = bytes();
    ASSERT_GT(saved.size(), 32) << "written at exit";
    // The first save holds the port choices as every later one does.
    {
        const QMap<int, QVariant> preferences = savedPreferences(saved);
        const CEditorSettings settings;
        EXPECT_EQ(preferences.value(8).toString(), settings.value(SettingsKey::InGuid).toString());
        EXPECT_EQ(preferences.value(9).toString(), settings.value(SettingsKey::OutGuid).toString());
        EXPECT_FALSE(QUuid::fromString(preferences.value(8).toString()).isNull());
    }
    ASSERT_NO_FATAL_FAILURE(run(&text));
    EXPECT_TRUE(text.endsWith(QLatin1String(": read"))) << text.toStdString();

    // The editor's state cut short behind a header that announces it rightly.
    QByteArray cutState = saved.left(32 + 1000);
    cutState[28] = 0;
    cutState[29] = 0;
    cutState[30] = char(1000 >> 8);
    cutState[31] = char(1000 & 0xFF);
    // The voice library's block in the saved session starts with its
    // length; a foreign header behind it is a fault only the editor sees.
    const int voiceLibrary = int(saved.indexOf(QByteArray::fromHex("0007F980")));
    ASSERT_GT(voiceLibrary, 44);
    const struct
    {
        const char *what;
        QByteArray bytes;
        const char *reason;
    } broken[] = {
        {"not a project", QByteArray("not a project at all"), "not a project file"},
        {"cut file", saved.left(saved.size() / 2), "announces"},
        {"state cut behind a header that announces it", cutState, "byte 40: the editor's state announces"},
        {"state the editor refuses", patched(saved, voiceLibrary + 4, "XXXX"), "bytes 44 to"},
    };
    for (const auto &c : broken) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(put(c.bytes));
        ASSERT_NO_FATAL_FAILURE(run(&text));
        EXPECT_TRUE(text.contains(QLatin1String(c.reason))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QLatin1String("the file is left as it was."))) << text.toStdString();
        EXPECT_EQ(bytes(), c.bytes);
    }
}

// A project that cannot be written is told at start, not first at exit;
// at exit the host says the state was not kept (and the program fails).
TEST(HostEndToEnd, AProjectPathThatCannotBeWrittenIsToldAtStartAndAtExit)
{
    TInputOutput_KELVA::setPortListSettleDelay(0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    HostOptions options = builtInInstrument();
    options.project = dir.filePath(QStringLiteral("no/such/folder/song.rx12"));
    HostApplication host(options);
    ASSERT_NO_FATAL_FAILURE(startMidiAndEditor(host));
    const QString text = host.status().project;
    EXPECT_TRUE(text.contains(QLatin1String("cannot be written"))) << text.toStdString();
    EXPECT_TRUE(text.contains(dir.filePath(QStringLiteral("no/such/folder")))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("written at exit"))) << text.toStdString();
    QString why;
    EXPECT_FALSE(host.stop(&why));
    EXPECT_TRUE(why.contains(options.project)) << why.toStdString();
    EXPECT_TRUE(processEventsUntil([] { return CompIMPInitialise_KELVA::instances() == 0; }));
}

// The status bar shows every reason whole, however long, at any width.
TEST(HostEndToEnd, TheStatusShowsLongReasonsWhole)
{
    TInputOutput_KELVA::setPortListSettleDelay(0);
    // The preset voices' offer may come up in the waits below.
    TestSupport::ModalWatch modals;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    HostOptions options = builtInInstrument();
    options.project = dir.filePath(QStringLiteral("a-project-with-a-rather-long-name-in-a-folder.rx12"));
    {
        QFile f(options.project);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("not a project") > 0);
    }
    HostApplication host(options);
    ASSERT_NO_FATAL_FAILURE(startMidiAndEditor(host));
    {
        HostWindow window(host);
        window.show();
        auto *label = window.statusBar()->findChild<QLabel *>();
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->text().contains(QLatin1String("the file is left as it was"))) << label->text().toStdString();
        for (int width : {1000, 520}) {
            SCOPED_TRACE(width);
            window.resize(width, window.height());
            const auto whole = [&] {
                const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 100000),
                                                                      Qt::TextWordWrap, label->text());
                return label->width() > 0 && needed.height() <= label->contentsRect().height();
            };
            EXPECT_TRUE(processEventsUntil(whole)) << "the reasons are cut";
        }
        host.stop();
    }
    EXPECT_TRUE(processEventsUntil([] { return CompIMPInitialise_KELVA::instances() == 0; }));
}

TEST(HostEndToEnd, AChosenPortThatDoesNotExistNamesThePortsThereAre)
{
    HostOptions options;
    options.backEnd = QStringLiteral("virtual");
    options.midiOut = QStringLiteral("Nothing Here");
    HostApplication host(options);
    QString error;
    EXPECT_FALSE(host.startMidi(&error));
    EXPECT_TRUE(error.contains(QLatin1String("'Nothing Here'"))) << error.toStdString();
    EXPECT_TRUE(error.contains(HostApplication::instrumentPortName())) << error.toStdString();
}

// A port named on the command line wins over the one a project stored from an
// earlier run; without a name on the command line the project's own choice
// comes back.
TEST(HostEndToEnd, PortsNamedOnTheCommandLineWinOverTheProjects)
{
    TInputOutput_KELVA::setPortListSettleDelay(0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ports.rx12"));
    const MIDIEndpointRef inA = KMIDIVirtual::addSource(QStringLiteral("Synth A"));
    const MIDIEndpointRef outA = KMIDIVirtual::addDestination(QStringLiteral("Synth A"));
    const MIDIEndpointRef inB = KMIDIVirtual::addSource(QStringLiteral("Synth B"));
    const MIDIEndpointRef outB = KMIDIVirtual::addDestination(QStringLiteral("Synth B"));

    // The instrument's selected ports after a start with these options.
    const auto run = [&](const char *in, const char *out, QString *chosenIn, QString *chosenOut) {
        HostOptions options;
        options.backEnd = QStringLiteral("virtual");
        options.project = path;
        options.midiIn = QString::fromLatin1(in);
        options.midiOut = QString::fromLatin1(out);
        HostApplication host(options);
        ASSERT_NO_FATAL_FAILURE(startMidiAndEditor(host));
        auto *component = static_cast<CompIMPInitialise_KELVA *>(host.componentHost()->component());
        ASSERT_NE(component, nullptr);
        // As the dialogs add-on applies them when the editor starts.
        ASSERT_EQ(component->memAPI()->MAPI_setPortsFromPreferences(), KResult::Ok);
        for (const auto &s : host.ports().selections()) {
            if (s.plug != -1)
                continue;
            for (const HostPorts::Port &p : host.ports().ports(s.output))
                if (p.id == s.id)
                    (s.output ? *chosenOut : *chosenIn) = p.name;
        }
        host.stop();
        ASSERT_TRUE(processEventsUntil([] { return CompIMPInitialise_KELVA::instances() == 0; }));
    };

    QString in, out;
    ASSERT_NO_FATAL_FAILURE(run("Synth A", "Synth A", &in, &out));
    EXPECT_EQ(in, QStringLiteral("Synth A"));
    EXPECT_EQ(out, QStringLiteral("Synth A"));
    ASSERT_TRUE(QFileInfo::exists(path));
    in.clear();
    out.clear();
    ASSERT_NO_FATAL_FAILURE(run("Synth B", "Synth B", &in, &out));
    EXPECT_EQ(in, QStringLiteral("Synth B")) << "the command line wins over the project";
    EXPECT_EQ(out, QStringLiteral("Synth B"));
    in.clear();
    out.clear();
    ASSERT_NO_FATAL_FAILURE(run("", "", &in, &out));
    EXPECT_EQ(in, QStringLiteral("Synth B")) << "the project kept the last choice";
    EXPECT_EQ(out, QStringLiteral("Synth B"));

    for (MIDIEndpointRef e : {inA, outA, inB, outB})
        KMIDIVirtual::removeEndpoint(e);
}

} // namespace
