// Test doubles of the host around the service: the port that hands the
// instrument's replies to the service, the preferences, the client services
// and the progress handler of a total recall; and an event loop runner.
#pragma once

#include "interfaces/HostProtocol.h"
#include "interfaces/IClientServices.h"
#include "interfaces/IMemAPI.h"
#include "interfaces/IPrefsQuery_KELVA.h"
#include "interfaces/TMIDIProxyInOut.h"
#include "utilities/BoundedStreamReader.h"
#include "utilities/DialogSeam.h"

#include <QDataStream>
#include <QEventLoop>
#include <QMap>
#include <QMutex>
#include <QTimer>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <thread>

namespace SessionRig {

// Hands the instrument's replies to the service's port 0. A filter set by
// the test may drop some (an instrument that falls silent half-way).
class ServicePort final : public TMIDIReaderRefConInterface
{
public:
    explicit ServicePort(IMemAPI *api) : m_api(api) {}
    int read(int count, const void *bytes, bool sysEx, bool channelMessage) override
    {
        {
            QMutexLocker l(&m_lock);
            if (m_drop && m_drop(QByteArray(static_cast<const char *>(bytes), count)))
                return count;
        }
        return m_api->MAPI_readMIDIFromPort(0, bytes, count, sysEx, channelMessage) == KResult::Ok ? count : 0;
    }
    // Called on the delivery thread; true drops the message.
    void setDropFilter(std::function<bool(const QByteArray &)> drop)
    {
        QMutexLocker l(&m_lock);
        m_drop = std::move(drop);
    }

private:
    IMemAPI *m_api;
    QMutex m_lock;
    std::function<bool(const QByteArray &)> m_drop;
};

// Preferences kept in a map; the saved-session blocks are the map and a
// user-interface byte block the test sets.
class FakePrefs : public IPrefsQuery_KELVA
{
public:
    QVariant getProperty(int key) const override
    {
        QMutexLocker l(&m_lock);
        return m_values.value(key, key == 0 ? QVariant(0) : QVariant());
    }
    QUuid getGUID(bool) const override { return QUuid(); }
    KRESULT setProperty(int key, const QVariant &value) override
    {
        QMutexLocker l(&m_lock);
        m_values[key] = value;
        return KResult::Ok;
    }
    KRESULT getClientInfo(IMPClientInfo **) override { return KResult::Fail; }
    KRESULT writeToStream(QDataStream &stream) override
    {
        QMutexLocker l(&m_lock);
        stream << m_values;
        return stream.status() == QDataStream::Ok ? KResult::Ok : KResult::Fail;
    }
    KRESULT readFromStream(QDataStream &stream) override
    {
        QMap<int, QVariant> values;
        if (!NS_Utilities::BoundedStreamReader(stream).read(values))
            return KResult::Fail;
        QMutexLocker l(&m_lock);
        m_values = values;
        return KResult::Ok;
    }
    KRESULT writeUIPrefsToStream(QDataStream &stream) override
    {
        QMutexLocker l(&m_lock);
        stream << m_ui;
        return KResult::Ok;
    }
    KRESULT readUIPrefsFromStream(QDataStream &stream) override
    {
        QByteArray ui;
        if (!NS_Utilities::BoundedStreamReader(stream).read(ui))
            return KResult::Fail;
        QMutexLocker l(&m_lock);
        m_ui = ui;
        return KResult::Ok;
    }
    bool has(int key) const
    {
        QMutexLocker l(&m_lock);
        return m_values.contains(key);
    }
    void remove(int key)
    {
        QMutexLocker l(&m_lock);
        m_values.remove(key);
    }
    QMap<int, QVariant> values() const
    {
        QMutexLocker l(&m_lock);
        return m_values;
    }
    void setUiState(const QByteArray &ui)
    {
        QMutexLocker l(&m_lock);
        m_ui = ui;
    }
    QByteArray uiState() const
    {
        QMutexLocker l(&m_lock);
        return m_ui;
    }

private:
    mutable QMutex m_lock;
    QMap<int, QVariant> m_values;
    QByteArray m_ui;
};

// Records the editors the session object asks for and closes; none opens,
// except the save action when the test gives it a body.
class FakeClientServices : public IClientServices
{
public:
    QList<QPair<QUuid, int>> opened;
    QList<QWidget *> closed;
    std::function<void(const QUuid &, int)> onOpen;
    KRESULT CS_mainWidget(QWidget **out) override { return out ? (*out = nullptr, KResult::Ok) : KResult::Fail; }
    KRESULT CS_modulePath(IKUnknown *, QString &) override { return KResult::Fail; }
    KRESULT CS_iUnk(const QUuid &, IKUnknown **) override { return KResult::Fail; }
    KRESULT CS_isEditorOpened(const QUuid &, int, QWidget **out) override
    {
        if (out)
            *out = nullptr;
        return KResult::Ok;
    }
    KRESULT CS_reparent(QWidget *, QWidget *, const QPoint &, bool) override { return KResult::Fail; }
    KRESULT CS_openEditor(const QUuid &module, int id, QWidget **out, const QRect *, bool) override
    {
        opened.append({module, id});
        if (out)
            *out = nullptr;
        if (onOpen)
            onOpen(module, id);
        return KResult::Fail;
    }
    KRESULT CS_closeEditor(QWidget *w) override
    {
        closed.append(w);
        return KResult::Ok;
    }
    KRESULT CS_reopenDefaultEditors(bool) override { return KResult::Ok; }
    KRESULT CS_menuObject(const QString &, QMenu **) override { return KResult::Fail; }
    KRESULT CS_menuObjectFromID(int, QMenu **) override { return KResult::Fail; }
    KRESULT CS_activeWindow(QWidget **out) override { return out ? (*out = nullptr, KResult::Ok) : KResult::Fail; }
    KRESULT CS_updatePortInformation() override { return KResult::Ok; }
    KRESULT CS_closeParent() override { return KResult::Fail; }
    KRESULT CS_showHelp(const QString &) override { return KResult::Ok; }
    KRESULT CS_saveViaStream(QDataStream &) override { return KResult::Ok; }
    KRESULT CS_loadViaStream(QDataStream &) override { return KResult::Ok; }
    CompIMPInitialise_KELVA *CS_compInitialize() override { return nullptr; }
};

// The host's progress handler: what it was told, on which thread.
class ProgressRecorder : public IMPClientProgressHandler
{
public:
    struct Entry
    {
        bool failed = false;
        int position = 0;
        int total = 0;
        bool hasText = false;
        QString text;
        int code = 0;
        std::thread::id thread;
    };

    KRESULT QueryInterface(K_GUID, void **out) override
    {
        if (out)
            *out = nullptr;
        return KResult::NoInterface;
    }
    uint32_t AddRef() override { return uint32_t(++m_refs); }
    uint32_t Release() override { return uint32_t(--m_refs); }
    KRESULT MPProgress(uint32_t, int32_t position, int32_t total, const char16_t *text) override
    {
        Entry e;
        e.position = position;
        e.total = total;
        e.hasText = text != nullptr;
        if (text)
            e.text = QString::fromUtf16(text);
        e.thread = std::this_thread::get_id();
        int count = 0;
        {
            QMutexLocker l(&m_lock);
            m_entries.append(e);
            count = int(m_entries.size());
        }
        return answer && answer(e, count) ? KRESULT(-1) : KRESULT(KResult::Ok);
    }
    KRESULT MPFailed(uint32_t, KRESULT code) override
    {
        Entry e;
        e.failed = true;
        e.code = code;
        e.thread = std::this_thread::get_id();
        QMutexLocker l(&m_lock);
        m_entries.append(e);
        return KResult::Ok;
    }
    QList<Entry> entries() const
    {
        QMutexLocker l(&m_lock);
        return m_entries;
    }
    void clear()
    {
        QMutexLocker l(&m_lock);
        m_entries.clear();
    }
    int references() const { return m_refs.load(); }

    // True asks the recall to stop (a negative answer); any thread.
    std::function<bool(const Entry &, int count)> answer;

private:
    mutable QMutex m_lock;
    QList<Entry> m_entries;
    std::atomic<int> m_refs{1};
};

// Runs the GUI thread's event loop (timers at full speed, no sleeping)
// until done() or timeoutMs passed.
inline bool runEventsUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(2);
    limit.start(timeoutMs);
    loop.exec();
    return done();
}


// Answers the message boxes in the order given (the escape button when none
// is left) and keeps what was asked.
class ScriptedDialogs : public NS_Utilities::IDialogHandler
{
public:
    ScriptedDialogs() { m_previous = NS_Utilities::setDialogHandler(this); }
    ~ScriptedDialogs() override { NS_Utilities::setDialogHandler(m_previous); }

    std::deque<QMessageBox::StandardButton> buttons;
    QList<NS_Utilities::MessageBoxRequest> boxes;

    QMessageBox::StandardButton messageBox(const NS_Utilities::MessageBoxRequest &r) override
    {
        boxes.append(r);
        if (buttons.empty())
            return r.escapeButton;
        const auto b = buttons.front();
        buttons.pop_front();
        return b;
    }
    QString fileDialog(const NS_Utilities::FileDialogRequest &, QString *) override { return QString(); }

private:
    NS_Utilities::IDialogHandler *m_previous = nullptr;
};

// The host's project stream over bytes in memory. A read of more than is
// left gives what is there and fails; writes fail from failWritesAt bytes on.
class MemoryStream : public IStream
{
public:
    explicit MemoryStream(const QByteArray &bytes = QByteArray()) : data(bytes) {}
    KRESULT QueryInterface(K_GUID, void **out) override
    {
        if (out)
            *out = nullptr;
        return KResult::NoInterface;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    KRESULT Read(void *buffer, uint32_t count, uint32_t *read) override
    {
        const qint64 n = std::min<qint64>(count, data.size() - position);
        std::memcpy(buffer, data.constData() + position, size_t(n));
        position += n;
        if (read)
            *read = uint32_t(n);
        return n == qint64(count) ? KResult::Ok : KResult::Fail;
    }
    KRESULT Write(const void *buffer, uint32_t count, uint32_t *written) override
    {
        const qint64 room = failWritesAt < 0 ? count : std::max<qint64>(0, failWritesAt - data.size());
        const qint64 n = std::min<qint64>(count, room);
        data.append(static_cast<const char *>(buffer), qsizetype(n));
        if (written)
            *written = uint32_t(n);
        return n == qint64(count) ? KResult::Ok : KResult::Fail;
    }

    QByteArray data;
    qint64 position = 0;
    qint64 failWritesAt = -1;
};

} // namespace SessionRig
