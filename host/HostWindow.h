// The host program's main window: the editor's page fills it (the page is
// handed this window's page area by its native handle, as a host hands a
// plug-in its window); the status bar says whether the editor is
// connected, which MIDI system and built-in instrument are in use and what
// traffic passed, and a dock lists the ports with the ones the editor uses.
// The host's own View menu joins the editor's menu bar, so the window has
// one row of menus; when the editor has no instrument port or the MIDI
// system asked for cannot be reached, the status points to the editor's
// setup dialog and offers a button that opens it.
#pragma once

#include <QMainWindow>

class HostApplication;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;

class HostWindow : public QMainWindow
{
    Q_OBJECT
public:
    // host: not owned; must outlive the window. The editor's page is shown
    // at once when the host has a component.
    explicit HostWindow(HostApplication &host, QWidget *parent = nullptr);
    ~HostWindow() override;

    // GUI thread. Reads the host's status again.
    void refresh();

    // The widget the editor's page sits in.
    QWidget *pageArea() const { return m_pageArea; }

    // The editor's menu entry that opens its setup dialog, which the status
    // names; null without one (no page, or no dialogs add-on).
    QAction *setupEntry() const;

    // The settings key of the window's size and place (user settings).
    static QString geometryKey();
    // GUI thread. Stores the window's size and place for the next start.
    void saveGeometryToSettings() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Gives the status its lines' height at its width.
    void fitStatus();
    // The size and place of the last run, else the page's own size; either
    // way inside the screen's available area.
    void placeOnScreen(int preferredHeight);
    // Moves and shrinks the window into the screen's available area.
    void keepOnScreen();
    // The ports' rows as the dock shows them; the tree is rebuilt only
    // when they differ from the last ones shown.
    void showPorts(const QList<QStringList> &rows);
    // Puts the View menu into the editor's menu bar, or into this window's
    // own when the editor has none.
    void placeViewMenu();

    HostApplication &m_host;
    QWidget *m_pageArea;
    QLabel *m_status;
    QPushButton *m_openSetup;
    QMenu *m_view;
    QTreeWidget *m_ports;
    QList<QStringList> m_shownRows;
    bool m_rowsShown = false;
    bool m_placed = false;
};
