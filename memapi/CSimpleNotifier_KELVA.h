// Plain objects that mirror one parameter as an integer, emit a signal when it
// changes and write a new value back when told: the notifier, its variants
// for a range of channels and for a clipped value range.
//
// Threads: notifiers touch Qt objects on the GUI thread only; a notification
// that arrives on another thread is deferred through MAPI_postObserverEvent.
#pragma once

#include "memapi/TMemProxy_KELVA.h"
#include "memapi/memapi_global.h"

#include <QObject>
#include <QString>

class CSimpleNotifier_KELVA;
// The name the signature texts use ("valueChangedObj(int,CSimpleNotifier*)").
typedef CSimpleNotifier_KELVA CSimpleNotifier;

class KELVA_MEMAPI_EXPORT CSimpleNotifier_KELVA : public QObject, public TMemProxy_KELVA
{
    Q_OBJECT
    Q_PROPERTY(QString namedAddress READ namedAddress WRITE setNamedAddress)
    Q_PROPERTY(bool undoEnable READ isUndoEnable WRITE setUndoEnable)
    Q_PROPERTY(int numDefaultKind READ numDefaultKind WRITE setNumDefaultKind)
    Q_PROPERTY(bool alwaysUpdate READ alwaysUpdate WRITE setAlwaysUpdate)
public:
    explicit CSimpleNotifier_KELVA(QObject *parent = nullptr, const char *name = nullptr);
    ~CSimpleNotifier_KELVA() override;

    // GUI thread. Makes a notifier (child of receiver) when none is given,
    // connects it to receiver's slot ("valueChangedObj" when the slot text
    // names CSimpleNotifier, else "valueChanged"), gives it the address and,
    // for a server channel of 0 or more, binds it so that it reports its
    // current value at once. Returns the notifier; with a named address and
    // neither receiver nor parent it stays unconnected and without address.
    static CSimpleNotifier_KELVA *Create(IMemAPI &service, QObject *receiver, const QString &namedAddress,
                                         int serverChannel, const char *slot,
                                         CSimpleNotifier_KELVA *notifier = nullptr, void *userData = nullptr);
    static CSimpleNotifier_KELVA *Create(IMemAPI &service, QObject *receiver,
                                         const IMemAPI::TSingleAddress_KELVA *address, int serverChannel,
                                         const char *slot, CSimpleNotifier_KELVA *notifier = nullptr,
                                         void *userData = nullptr);

    void connectMemAPI() override;
    const QString &namedAddress() const override;
    bool isUndoEnable() const override;
    int numDefaultKind() const override;

    // GUI thread (also when bound). The current value, refreshed from the memory.
    virtual int getValue() const;
    // GUI thread. Emits valueChanged and valueChangedObj.
    virtual void triggerValueChanged();
    virtual int clipWithinRange(int value) const;
    virtual bool inActiveMode() const;

    bool alwaysUpdate() const { return m_alwaysUpdate; }
    void *userData() const { return m_userData; }

public slots:
    void process(const Q_UINT8 *rawData, int operation, Q_UINT32 extra) override;
    void setNamedAddress(const QString &address) override;
    void setUndoEnable(bool on) override;
    void setNumDefaultKind(int kinds) override;
    void setAlwaysUpdate(bool on) { m_alwaysUpdate = on; }
    // GUI thread (nothing elsewhere). A new value is cached and, unless silent,
    // written to the memory; then the signals are emitted. The cached value
    // emits only when always-update is on or the edit state changed.
    virtual void setValue(int value);

signals:
    void valueChanged(int);
    void valueChangedObj(int, CSimpleNotifier *);

protected:
    // The service's edit state differs from the cached one (and is now cached).
    bool editStateChanged();

    bool m_enabled = true;
    bool m_shown = true;
    mutable int m_value = int(0xDEADBEEF);
    void *m_userData = nullptr;
    bool m_alwaysUpdate = false;
};

// Observes channels channel ... channel + count - 1 of its address.
class KELVA_MEMAPI_EXPORT CSimpleNotifierRange_KELVA : public CSimpleNotifier_KELVA
{
    Q_OBJECT
public:
    CSimpleNotifierRange_KELVA(QObject *parent, const char *name, int channelCount);
    ~CSimpleNotifierRange_KELVA() override;

    void connectMemAPI() override;
    void disconnectMemAPI() override;

    int channelCount() const { return m_channelCount; }

public slots:
    // Takes effect at the next registration.
    void setChannelCount(int chCount) { m_channelCount = chCount; }

protected:
    int m_channelCount;
};

class KELVA_MEMAPI_EXPORT CProxyNotifier_KELVA : public CSimpleNotifierRange_KELVA
{
    Q_OBJECT
public:
    CProxyNotifier_KELVA(QObject *parent, const char *name, int channelCount);
};

// Keeps its value within minimum ... maximum; while not active it neither
// follows the memory nor writes to it.
class KELVA_MEMAPI_EXPORT CValueRangeProxy_KELVA : public CSimpleNotifier_KELVA
{
    Q_OBJECT
public:
    explicit CValueRangeProxy_KELVA(QObject *parent = nullptr, const char *name = nullptr);

    void connectMemAPI() override;
    int clipWithinRange(int value) const override;
    bool inActiveMode() const override { return m_active; }

    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }

public slots:
    void enableActiveMode() { m_active = true; }
    void disableActiveMode() { m_active = false; }
    void incValue();
    void decValue();
    // Values l ... r - 1; the memory's bounds are no longer taken.
    void setRange(int l, int r);

protected:
    int m_minimum = 0;
    int m_maximum = 0;
    bool m_active = true;
    bool m_rangeSet = false;
};
