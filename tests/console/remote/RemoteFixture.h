// Shared by the remote surface tests: a private copy of the reference data
// folder, a recorder in place of the surface's warning boxes, and a rig that
// puts the virtual panel on the service's remote port the way the editor
// component does (port 0 a recording instrument port, port 1 the panel).
#pragma once

#include "console/service/ServiceFixture.h"

#include "VirtualPanel.h"
#include "remote/CRemoteCtrlMng.h"
#include "service/ZantorQObj.h"
#include "utilities/DialogSeam.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QStringList>
#include <QThread>

#include <optional>
#include <ostream>

// Readable failures: texts and byte strings as text.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << '"' << bytes.toStdString() << '"';
}

namespace RemoteFixture {

using ServiceFixture::DataFolder;
using ServiceFixture::MessageRecorder;
using ServiceFixture::RecordingPort;

inline QString dataDir(const DataFolder &folder)
{
    return folder.path() + QStringLiteral("/VOZIVUDI/RX1_2");
}

inline QString templateFile(const DataFolder &folder)
{
    return dataDir(folder) + QStringLiteral("/RX1_2REMOTE.tpr");
}

// Replaces every occurrence of from in a file; false when from is not there.
inline bool edit(const QString &path, const QByteArray &from, const QByteArray &to)
{
    return ReferenceData::replaceIn(path, from, to);
}

// Answers the editor's message boxes while it lives; each message is
// "caption|text", and whether every one came on the GUI thread is kept.
class SurfaceMessages : public NS_Utilities::IDialogHandler
{
public:
    SurfaceMessages() { m_previous = NS_Utilities::setDialogHandler(this); }
    ~SurfaceMessages() override { NS_Utilities::setDialogHandler(m_previous); }

    QMessageBox::StandardButton messageBox(const NS_Utilities::MessageBoxRequest &request) override
    {
        QMutexLocker lock(&m_lock);
        m_messages.append(request.caption + QLatin1Char('|') + request.text);
        m_onGuiThread = m_onGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        return QMessageBox::Ok;
    }
    QString fileDialog(const NS_Utilities::FileDialogRequest &, QString *) override { return QString(); }

    // The boxes wait for the GUI thread: deliver what is waiting, then read.
    QStringList messages() const
    {
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        QMutexLocker lock(&m_lock);
        return m_messages;
    }
    void clear()
    {
        QMutexLocker lock(&m_lock);
        m_messages.clear();
    }
    bool onGuiThread() const
    {
        QMutexLocker lock(&m_lock);
        return m_onGuiThread;
    }

private:
    NS_Utilities::IDialogHandler *m_previous = nullptr;
    mutable QMutex m_lock;
    QStringList m_messages;
    bool m_onGuiThread = true;
};

// No timer ticks by themselves: the tests drive TimerTick().
struct ManualTimer
{
    ManualTimer() { CRemoteCtrlMng::setTimerInterval(0); }
    ~ManualTimer() { CRemoteCtrlMng::setTimerInterval(100); }
};

// Hands the panel's messages to the service as the remote port proxy does.
class PanelInput : public TMIDIReaderRefConInterface
{
public:
    IMemAPI *api = nullptr;
    int read(int count, const void *bytes, bool sysEx, bool channelMessage) override
    {
        return api && api->MAPI_readMIDIFromPort(1, bytes, count, sysEx, channelMessage) == KResult::Ok ? count : 0;
    }
};

// The service with the virtual panel on its remote port.
class Rig
{
public:
    Rig()
    {
        service.emplace();
        m_ok = folder.ok() && service->loaded() && panel.load(dataDir(folder));
        if (!m_ok)
            return;
        input.api = service->api;
        panel.setReceiver(&input);
        service->api->MAPI_associate(&instrument, nullptr, 0, nullptr);
        service->api->MAPI_associate(panel.port(), nullptr, 1, nullptr);
    }

    bool ok() const { return m_ok && surface() && session(); }
    IMemAPI *api() const { return service->api; }
    CPrmCtrl *multi() const { return service && service->root() ? service->root()->multiMap() : nullptr; }
    CRemoteCtrlMng *surface() const { return CRemoteCtrlMng::of(multi()); }
    // The session object, where the surface's window requests and remote
    // focus arrive.
    ZantorIMemAPIQObject *session() const
    {
        return service ? qobject_cast<ZantorIMemAPIQObject *>(service->api->MAPI_qself()) : nullptr;
    }
    // The service goes (with its maps and their surface), the ports stay.
    void releaseService()
    {
        panel.setReceiver(nullptr);
        service.reset();
    }

    // A parameter (element, param, channel as the service counts them).
    int value(int element, int param, int channel) const
    {
        return service->api->MAPI_getIndParam(short(element), short(param), short(channel), false, nullptr);
    }
    void set(int element, int param, int channel, int value)
    {
        service->api->MAPI_setIndParam(short(element), short(param), short(channel), value,
                                       service->api->MAPI_dirtyAllFlags(nullptr), IMemAPI::PostMarkDirty);
    }
    // A part parameter: address 37 part low.
    int part(int part, int low) const { return value(0x37, low, part); }
    void setPart(int part, int low, int v) { set(0x37, low, part, v); }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            surface()->TimerTick();
    }

    // Declared in the order they must be made; the panel and the ports
    // outlive the service, which says goodbye to the panel when it goes.
    ManualTimer timer;
    MessageRecorder mapMessages;
    SurfaceMessages surfaceMessages;
    DataFolder folder;
    RecordingPort instrument;
    VirtualPanel panel;
    PanelInput input;
    std::optional<ServiceFixture::Service> service;

private:
    bool m_ok = false;
};

// Field f (six characters) of a display line, without its blanks.
inline QByteArray field(const QByteArray &line, int f)
{
    return line.mid(7 * f, 6).trimmed();
}

} // namespace RemoteFixture
