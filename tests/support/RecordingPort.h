// A MIDI port that keeps every message written to it, from any thread, for
// tests that check what the editor sends. It has no ports to choose (null
// identities) and reads nothing.
#pragma once

#include "interfaces/TMIDIProxyInOut.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

class RecordingPort : public TMIDIProxyInOut
{
public:
    int read(int, const void *, bool, bool) override { return 0; }
    int write(int count, const void *bytes) override
    {
        QMutexLocker lock(&m_lock);
        m_messages.append(QByteArray(static_cast<const char *>(bytes), count));
        return 1;
    }
    QUuid portIdentity(int) const override { return QUuid(); }
    KRESULT selectPorts(const QUuid[2], int) override { return KResult::Ok; }
    void setReceiveChannelMessages(bool on) override { m_channel = on; }
    bool receiveChannelMessages() const override { return m_channel; }

    // The messages written so far, oldest first.
    QList<QByteArray> messages() const
    {
        QMutexLocker lock(&m_lock);
        return m_messages;
    }
    void clear()
    {
        QMutexLocker lock(&m_lock);
        m_messages.clear();
    }

private:
    mutable QMutex m_lock;
    QList<QByteArray> m_messages;
    bool m_channel = false;
};
