// Shared by the dialog tests: a dialog class wired to a service as the
// adapter wires it, answers for message boxes, and running a modal dialog
// with the test's steps inside its event loop.
#pragma once

#include "interfaces/IMemAPI.h"
#include "utilities/DialogSeam.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace DialogRig {

// The dialog class T with the memory the adapter would give it.
template <class T>
class Wired : public T
{
public:
    explicit Wired(IMemAPI *memory) : T(nullptr, nullptr, true), m_memory(memory) {}
    IMemAPI *memapi() const override { return m_memory; }

private:
    IMemAPI *m_memory;
};

// Answers every message box with its default button and keeps what it said.
class Answers : public NS_Utilities::IDialogHandler
{
public:
    Answers() { m_previous = NS_Utilities::setDialogHandler(this); }
    ~Answers() override { NS_Utilities::setDialogHandler(m_previous); }

    QMessageBox::StandardButton messageBox(const NS_Utilities::MessageBoxRequest &request) override
    {
        boxes.append(request);
        return request.defaultButton == QMessageBox::NoButton ? QMessageBox::Ok : request.defaultButton;
    }
    QString fileDialog(const NS_Utilities::FileDialogRequest &, QString *) override { return QString(); }

    QList<NS_Utilities::MessageBoxRequest> boxes;

private:
    NS_Utilities::IDialogHandler *m_previous = nullptr;
};

// Runs the event loop until done() or timeoutMs passed; whether done() held.
inline bool spinUntil(const std::function<bool()> &done, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Calls step every few milliseconds from inside whatever modal loop runs,
// until it returns true. A watchdog ends the modal dialog after timeoutMs
// (the dialog's own abortForTeardown-free way out: done()), so a broken
// dialog fails the test instead of hanging it.
class Driver : public QObject
{
public:
    Driver(std::function<bool()> step, int timeoutMs = 8000) : m_step(std::move(step))
    {
        connect(&m_tick, &QTimer::timeout, this, [this] {
            if (m_finished)
                return;
            if (m_step())
                m_finished = true;
        });
        m_tick.start(2);
        m_watch.setSingleShot(true);
        connect(&m_watch, &QTimer::timeout, this, [this] {
            timedOut = true;
            m_finished = true;
            while (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                modal->done(QDialog::Rejected);
        });
        m_watch.start(timeoutMs);
    }
    bool finished() const { return m_finished; }
    bool timedOut = false;

private:
    std::function<bool()> m_step;
    QTimer m_tick;
    QTimer m_watch;
    bool m_finished = false;
};

// The modal dialog now shown, as T, or null.
template <class T>
T *modal()
{
    return qobject_cast<T *>(QApplication::activeModalWidget());
}

// Lets deferred deletions run.
inline void flushDeletes()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

} // namespace DialogRig
