// Parameter proxies: the second base of every control, notifier and name
// observer bound to one parameter, the observer object of an address and the
// hand-over of notifications that arrive off the GUI thread.
//
// Notification flow: a writer alerts an address under the memory lock; the
// observer proxy of its key emits trigger, which calls process(raw, 0, 0) of
// every bound proxy directly on the emitting thread. A proxy off the GUI
// thread calls MAPI_postObserverEvent and returns; the delivery then runs
// process(null, 0, 0) on the GUI thread.
//
// Every concrete proxy that derives from QObject must call
// detachFromMemory() first thing in its destructor: a notification thread may
// be emitting trigger under the memory lock while the GUI thread destroys it.
#pragma once

#include "interfaces/IMemAPI.h"
#include "memapi/memapi_global.h"

#include <QEvent>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>

class QDataStream;
class QMouseEvent;
class QWidget;

enum ProxyOperation {
    ProxyChanged = 0,  // re-read the parameter; rawData null or the observer's message
    ProxyReset = 1,    // reset to the default value
    ProxyPaste = 2,    // rawData: a QDataStream* holding TParamInfo records
    ProxyCopy = 3,     // rawData: a QDataStream* to write a TParamInfo record to
    ProxyResetAlt = 4  // reset to the alternative default
};

class KELVA_MEMAPI_EXPORT TMemProxyBasic
{
public:
    TMemProxyBasic() = default;
    virtual ~TMemProxyBasic();

    // Any thread: the emitting thread of a notification, or the GUI thread.
    // extra is handed through: 0 for notifications, 1 for the service's
    // refresh after binding, the caller's value for copy and paste.
    virtual void process(const Q_UINT8 *rawData, int operation, Q_UINT32 extra) = 0;
    virtual bool autoUndoDisabled() const;

    // The service the proxy is bound to (not owned); null while unbound.
    IMemAPI *m_memAPI = nullptr;
    // Deferred deliveries posted and not yet run (at most 1); tested and
    // raised under the memory lock.
    std::atomic<int32_t> m_pendingDelivery{0};
    // A valid single address, registered (or to be registered) as observer.
    bool m_connected = false;
    // The service's event filter sits on the proxy's widget.
    bool m_eventFilter = false;

    TMemProxyBasic(const TMemProxyBasic &) = delete;
    TMemProxyBasic &operator=(const TMemProxyBasic &) = delete;
};

class KELVA_MEMAPI_EXPORT TMemProxy_KELVA : public TMemProxyBasic
{
public:
    TMemProxy_KELVA();
    // Frees the parsed address. It does not unregister: see detachFromMemory.
    ~TMemProxy_KELVA() override;

    // The proxy that really holds the parameter: this one.
    virtual TMemProxy_KELVA *realMemoryProxy(QMouseEvent *event);
    // Registers the proxy as observer of its address.
    virtual void connectMemAPI() = 0;
    // When connected, ready and bound: unregisters the observer of its key;
    // then not connected.
    virtual void disconnectMemAPI();
    virtual void copyParameters(QDataStream &stream, unsigned extra);
    virtual void pasteParameters(const QDataStream &stream, unsigned extra);
    virtual void reset2defaults(unsigned extra);
    virtual void reset2AltDefaults(unsigned extra);
    // When ready: value, bounds and ok = true, returns true; else false with
    // the outputs untouched.
    virtual bool getInformation(double &value, double &min, double &max, bool &ok);
    // When ready: writes value truncated toward zero; returns whether ready.
    virtual bool setInformation(const double &value);
    // Called by the service after binding (the argument is not used): shows
    // the widget and connects while connected; otherwise hides a widget whose
    // named address has no alternative for the bound server channel.
    virtual void applyConnection(int serverChannel);
    virtual bool disableAutoHide() const;
    virtual const QString &namedAddress() const;
    // A new text disconnects, frees the parsed address and, when bound,
    // parses the text again; an equal text changes nothing.
    virtual void setNamedAddress(const QString &address);
    virtual bool isUndoEnable() const;
    virtual void setUndoEnable(bool on);
    virtual int numDefaultKind() const;
    virtual void setNumDefaultKind(int kinds);
    virtual bool disabledUI() const;
    virtual void setDisabledUI(bool on);

    // Disconnects, then stores element and param, and channel unless it is -1.
    TMemProxy_KELVA *setMemAPIaddress(short element, short param, short channel);
    // Element, channel and param all 0 or more.
    bool memAPIReady() const;
    // The channel a display text is asked for: the bound channel plus the
    // channel offset, as the 16-bit channel the service takes.
    short displayChannel() const { return short(m_address.channel + m_channelOffset); }
    // GUI thread. Enables and shows the widget as the service answers; leaves
    // it alone when the service does not answer.
    void setWidgetShowState(QWidget *widget);

    // The observer key of this proxy's element with another param and
    // channel; false (and no key) when the address has no key of its own.
    bool observerKey(int param, int channel, uint32_t &key) const;

    IMemAPI::TSingleAddress_KELVA m_address;
    IMemAPI::TCompleteAddress m_parsedAddress; // owned
    QString m_namedAddress;
    // Added to the channel when a display text is asked for: a control shown
    // for one part may name its values after another (0 for all controls the
    // editor makes itself).
    int m_channelOffset = 0;
    bool m_disabledUI = false;
    bool m_undo = true;
    // While above 0 the proxy does not write values back to the memory.
    unsigned char m_silent = 0;
    int m_numDefaultKind = 1;

protected:
    // GUI thread, first thing in the destructor of every concrete proxy:
    // unregisters under the memory lock, so that no notification thread is
    // inside process while the object is being destroyed.
    void detachFromMemory();

private:
    void freeParsedAddress();
};

// Raises a proxy's silent counter for the value update of a notification
// (operation 0), so that a value that came from the memory is not written back.
class KELVA_MEMAPI_EXPORT TMemSilentHelper
{
public:
    TMemSilentHelper(unsigned char &counter, int operation);
    ~TMemSilentHelper();

    TMemSilentHelper(const TMemSilentHelper &) = delete;
    TMemSilentHelper &operator=(const TMemSilentHelper &) = delete;

private:
    int m_operation;
    unsigned char *m_counter;
};

// One per observer key, owned by the service. Lives on the GUI thread.
class KELVA_MEMAPI_EXPORT TObserverProxy_KELVA : public QObject
{
    Q_OBJECT
public:
    // The custom event an observer answers (nobody in the system posts it):
    // the low 16 bits of data go to the proxies as a two-byte message.
    enum { DataEventType = 1000 };
    class DataEvent : public QEvent
    {
    public:
        explicit DataEvent(uint32_t data) : QEvent(QEvent::Type(DataEventType)), m_data(data) {}
        uint32_t m_data;
    };

    TObserverProxy_KELVA();

    // The emitting thread must hold the memory lock.
    virtual void activate(const Q_UINT8 *msg);

    bool event(QEvent *e) override;

signals:
    void trigger(const Q_UINT8 *pMsg, int, Q_UINT32);
};

// Any thread. Posts one deferred process(null, 0, 0) of the proxy to the GUI
// thread unless one is already pending or the service is closing down.
// Always 0.
KELVA_MEMAPI_EXPORT KRESULT MAPI_postObserverEvent(IMemAPI *service, TMemProxyBasic *proxy);

// GUI thread: the callback of that deferred delivery.
KELVA_MEMAPI_EXPORT void MAPI_deliverObserverEvent(QObject *target);
