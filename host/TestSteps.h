// Test-only: walks the real window through a list of steps read from a file
// (rx12edit --test-steps FILE), for the end-to-end test under a virtual X
// server. A step names widgets by object name and acts on them as a user's
// click or drag would end; nothing in a step runs a command, and the only
// files a step names are its screenshots and the documents it hands a file
// dialog, both in the folder of the step file.
//
//   click PATH          press a button (PATH: name[#n][/name[#n]...], the n-th
//                       visible match, 1-based, under the one before; a name
//                       is an object name or, for controls that have none, a
//                       class name)
//   slide PATH VALUE    arrow keys on a control until it shows VALUE
//   wait PATH           until such a widget is visible
//   waitvalue PATH V    until a slider, progress bar or spin box shows V
//                       ("max": its maximum)
//   menu TITLE > ENTRY  choose a menu entry of a visible menu bar, as shown
//                       without its '&' marks ("menu File > Save As...")
//   file NAME           answer the file dialog that is open with NAME in the
//                       steps' folder (letters, digits, '-', '_', one extension)
//   answer BUTTON       press the button of the message box that is open
//                       ("answer No")
//   shot NAME           a screenshot of every visible window, NAME.png
//   go                  until a line comes on standard input (the test's turn)
//   list                print the named widgets (for writing steps)
//   quit                close the application's windows and end; a window
//                       that refuses to close (a transfer that runs) is
//                       waited for
//
// Each step waits for its widget up to a time-out; a step that fails ends
// the program with exit code 3 and says which step and why on stderr. Done
// steps are announced on stdout ("step N done: ... [T ms]") for the test to
// follow.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

class QSocketNotifier;
class QWidget;

class TestSteps : public QObject
{
    Q_OBJECT
public:
    // False with the reason when the file cannot be read or holds an
    // unknown step; nothing runs then.
    bool load(const QString &file, QString *error);
    // Starts the steps from the event loop (also inside modal dialogs').
    void start(int stepTimeoutMs = 60000);

    // The widget PATH names, or null (public for the host's tests).
    static QWidget *find(const QString &path);

private:
    void tick();
    // True when done; false to try again later; error set on failure.
    bool run(const QStringList &step, QString *error);
    void fail(const QString &why);

    QList<QStringList> m_steps;
    QString m_folder;
    int m_next = 0;
    int m_goes = 0;
    QSocketNotifier *m_input = nullptr;
    int m_lastDistance = -1;
    bool m_keyUp = true;
    int m_timeoutMs = 60000;
    qint64 m_stepStarted = 0;
    QTimer m_timer;
};
