// Shared by the dialog tests: a dialog class wired to a service as the
// adapter wires it, answers for message boxes, and running a modal dialog
// with the test's steps inside its event loop.
#pragma once

#include "interfaces/IMIDIPortAccessor.h"
#include "interfaces/IMemAPI.h"
#include "interfaces/TMIDIProxyInOut.h"
#include "utilities/DialogSeam.h"

#include "support/ModalWatch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <array>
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
inline bool spinUntil(const std::function<bool()> &done, int timeoutMs = 30000)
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
// until it returns true; every modal window is the step's to handle. A
// watchdog ends every modal window after timeoutMs, so a broken dialog fails
// the test instead of hanging it; atTimeout says what was showing then. It
// only guards against a hang: its default lies far beyond what any dialog
// here takes on a loaded machine.
class Driver : public TestSupport::ModalWatch
{
public:
    explicit Driver(Step step, int timeoutMs = 60000)
        : ModalWatch(std::move(step), TestSupport::everyWindow, timeoutMs)
    {
    }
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

// A port pair with the host's port lists: maps of identity to
// "<number>;<name>", the selections asked for and the messages written.
class PortDouble : public TMIDIProxyInOut, public IMIDIPortAccessor
{
public:
    int read(int, const void *, bool, bool) override { return 0; }
    int write(int count, const void *bytes) override
    {
        written.append(QByteArray(static_cast<const char *>(bytes), count));
        return 1;
    }
    QUuid portIdentity(int direction) const override
    {
        return direction == 0 || direction == 1 ? current[direction] : QUuid();
    }
    KRESULT selectPorts(const QUuid ids[2], int plug) override
    {
        selections.append({ids[0], ids[1]});
        plugs_.append(plug);
        current[0] = ids[0];
        current[1] = ids[1];
        return KResult::Ok;
    }
    void setReceiveChannelMessages(bool on) override { m_channel = on; }
    bool receiveChannelMessages() const override { return m_channel; }

    void Release() override {}
    QUuid portIdentity(const QString &name, bool output) const override
    {
        const TSystemMIDIMap &map = maps[output ? 1 : 0];
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (it.value().section(QLatin1Char(';'), 1) == name)
                return it.key();
        return QUuid();
    }
    QString portName(const QUuid &id) const override { return maps[0].value(id, maps[1].value(id)); }
    int numberOfPlugs(bool output) const override { return int(maps[output ? 1 : 0].size()); }
    TSystemMIDIMap *plugs(bool output) const override { return &maps[output ? 1 : 0]; }

    mutable TSystemMIDIMap maps[2];
    QUuid current[2];
    QList<std::array<QUuid, 2>> selections;
    QList<int> plugs_;
    QList<QByteArray> written;

private:
    bool m_channel = false;
};

} // namespace DialogRig
