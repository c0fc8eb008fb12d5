// Modal windows in a test that runs a modal loop: the test's own dialog, and
// whatever else comes up inside that loop (the editor's first-start offer of
// the preset voices comes by a timer, a transfer window may put up a message
// box). Each is ended by the test, none holds the test past its limit, and a
// wait that runs out says what was showing.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

namespace TestSupport {

// A window as a failure names it: class, object name and title.
inline QString describeWindow(const QWidget *w)
{
    return QStringLiteral("%1 '%2' \"%3\"")
        .arg(QLatin1String(w->metaObject()->className()), w->objectName(), w->windowTitle());
}

// The modal windows that show, the one in front first.
inline QList<QWidget *> modalWindows()
{
    QList<QWidget *> windows;
    if (QWidget *front = QApplication::activeModalWidget())
        windows << front;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isModal() && !windows.contains(w))
            windows << w;
    return windows;
}

// What shows, one entry per visible top-level window, the modal ones first.
inline QString showingWindows()
{
    QStringList shown;
    for (QWidget *w : modalWindows())
        shown << QStringLiteral("modal ") + describeWindow(w);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->isModal())
            shown << describeWindow(w);
    return shown.isEmpty() ? QStringLiteral("no window") : shown.join(QLatin1String("; "));
}

// Ends a modal window whatever it is doing, as the editor's teardown does: a
// window with a slot abortForTeardown() (a transfer window, which refuses a
// plain close while its transfer runs) through that slot, a dialog rejected
// (its own reject(), as Escape would), anything else closed. One that stays
// up after that is ended all the same: a dialog with done(), anything else
// hidden, which ends its modal loop too.
inline void endModalWindow(QWidget *w)
{
    QPointer<QWidget> alive(w);
    auto *dialog = qobject_cast<QDialog *>(w);
    if (w->metaObject()->indexOfSlot("abortForTeardown()") >= 0)
        QMetaObject::invokeMethod(w, "abortForTeardown", Qt::DirectConnection);
    else if (dialog)
        dialog->reject();
    else
        w->close();
    if (!alive || !alive->isVisible())
        return;
    if (dialog)
        dialog->done(QDialog::Rejected);
    else
        alive->hide();
}

// The claim of a watch whose test handles every modal window itself: the
// watch ends them only at its time-out.
inline bool everyWindow(QWidget *)
{
    return true;
}

// Works from inside whatever event loop runs, while it lives:
// - every few milliseconds, a modal window that claim does not accept is
//   ended and listed in endedWindows (without claim: every modal window);
// - step runs every few milliseconds until it returns true (finished());
// - after timeoutMs (a hang guard, far beyond what any window takes on a
//   loaded machine) every modal window is ended, timedOut is set and
//   atTimeout keeps what was showing then.
// The windows are ended by a timer of their own, so a modal loop that a step
// runs holds neither them nor the time-out up.
class ModalWatch : public QObject
{
public:
    using Step = std::function<bool()>;
    using Claim = std::function<bool(QWidget *)>;

    explicit ModalWatch(Step step = {}, Claim claim = {}, int timeoutMs = 60000)
        : m_step(std::move(step)), m_claim(std::move(claim))
    {
        connect(&m_sweep, &QTimer::timeout, this, [this] { endUnclaimed(); });
        m_sweep.start(2);
        if (m_step) {
            connect(&m_tick, &QTimer::timeout, this, [this] {
                if (!m_finished && m_step())
                    m_finished = true;
            });
            m_tick.start(2);
        }
        m_limit.setSingleShot(true);
        connect(&m_limit, &QTimer::timeout, this, [this] { timeUp(); });
        m_limit.start(timeoutMs);
    }

    bool finished() const { return m_finished; }

    // Whether a window of this class was among those ended.
    bool ended(const char *className) const
    {
        for (const QString &window : endedWindows)
            if (window.startsWith(QLatin1String(className) + QLatin1Char(' ')))
                return true;
        return false;
    }

    // Every window this watch ended, described as it showed, in order.
    QStringList endedWindows;
    bool timedOut = false;
    QString atTimeout;

private:
    void end(QWidget *w)
    {
        endedWindows << describeWindow(w);
        endModalWindow(w);
    }

    void endUnclaimed()
    {
        for (const QPointer<QWidget> &w : guarded(modalWindows()))
            if (w && w->isVisible() && !(m_claim && m_claim(w)))
                end(w);
    }

    void timeUp()
    {
        timedOut = true;
        m_finished = true;
        atTimeout = showingWindows();
        // Front first: each window's loop runs inside the one behind it.
        // A window that outlives its ending is not tried again.
        QList<QWidget *> tried;
        for (QWidget *w = QApplication::activeModalWidget(); w && !tried.contains(w);
             w = QApplication::activeModalWidget()) {
            tried << w;
            end(w);
        }
        for (const QPointer<QWidget> &w : guarded(modalWindows()))
            if (w && w->isVisible() && !tried.contains(w.data()))
                end(w);
    }

    static QList<QPointer<QWidget>> guarded(const QList<QWidget *> &windows)
    {
        QList<QPointer<QWidget>> list;
        for (QWidget *w : windows)
            list << QPointer<QWidget>(w);
        return list;
    }

    Step m_step;
    Claim m_claim;
    QTimer m_sweep;
    QTimer m_tick;
    QTimer m_limit;
    bool m_finished = false;
};

} // namespace TestSupport
