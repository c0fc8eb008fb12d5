// Shared by the service tests: a private copy of the reference data folder
// (the definition-file cache never re-reads a path), a recording MIDI port,
// a recorder in place of the critical message box, and the service made
// through the factory as the editor component makes it.
#pragma once

#include "ReferenceData.h"
#include "support/EventWait.h"
#include "support/RecordingPort.h"
#include "interfaces/IUnknownIID.h"
#include "interfaces/TMIDIProxyInOut.h"
#include "model/CPrmCtrl.h"
#include "service/CSynthMemory.h"
#include "service/MemAPI_Factory.h"
#include "service/ZantorIMemAPI.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <string>

namespace ServiceFixture {

// The shared recording port, under the name the service tests have known it by.
using ::RecordingPort;

// The module folder of one test: the reference VOZIVUDI folder copied (or
// left empty), with VOZivudi linked to it as the data folder ships.
class DataFolder
{
public:
    explicit DataFolder(bool withData = true)
    {
        if (withData)
            m_ok = ReferenceData::copyTo(m_dir.path());
        CPrmCtrl::setModuleFolder(m_dir.path());
    }
    ~DataFolder() { CPrmCtrl::setModuleFolder(QString()); }

    bool ok() const { return m_ok && m_dir.isValid(); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_ok = true;
};


// Takes the place of the critical message box while it lives.
class MessageRecorder
{
public:
    struct Message
    {
        QString caption;
        QString text;
        bool onGuiThread = false;
    };

    MessageRecorder()
    {
        CSynthMemory::setMessageBoxHook([this](const QString &caption, const QString &text) {
            QMutexLocker lock(&m_lock);
            m_messages.append({caption, text, QThread::currentThread() == QCoreApplication::instance()->thread()});
        });
    }
    ~MessageRecorder() { CSynthMemory::setMessageBoxHook({}); }

    QList<Message> messages() const
    {
        QMutexLocker lock(&m_lock);
        return m_messages;
    }

private:
    mutable QMutex m_lock;
    QList<Message> m_messages;
};

// Why the reference data did not load, as the service said it.
inline std::string loadFailure(const MessageRecorder &messages)
{
    QString why = QStringLiteral("the reference data folder did not load:");
    for (const auto &m : messages.messages())
        why += QLatin1Char(' ') + m.text;
    return why.toStdString();
}

// Runs the GUI thread's events until done() or half a minute passed (only a
// test that fails waits that long).
inline bool processEventsUntil(const std::function<bool()> &done)
{
    return TestSupport::processEventsUntil(done);
}

// Lets posted deliveries run for a moment: what is posted already and the
// timers due within it run, also when the machine holds the test up for
// longer than that moment (the events are run once more after it).
inline void settle(int ms = 100)
{
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    } while (timer.elapsed() < ms);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The service as the editor component gets it: factory, then IMemAPI.
struct Service
{
    IKUnknown *factory = nullptr;
    IMemAPI *api = nullptr;

    Service()
    {
        factory = MemAPI_Factory();
        void *out = nullptr;
        if (factory && factory->QueryInterface(IID_IMemAPI(), &out) == KResult::Ok)
            api = static_cast<IMemAPI *>(out);
    }
    ~Service()
    {
        if (api)
            api->Release();
        if (factory)
            factory->Release();
    }
    Service(const Service &) = delete;
    Service &operator=(const Service &) = delete;

    ZantorIMemAPI *service() const { return dynamic_cast<ZantorIMemAPI *>(api); }
    CSynthMemory *root() const { return service() ? service()->synthMemory() : nullptr; }
    bool loaded() const { return root() && root()->multiMap() && root()->voiceMap(); }
};

} // namespace ServiceFixture
