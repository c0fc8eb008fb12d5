// A call carried to the GUI thread: a plain function, its arguments and the
// object the call is about, posted to CAppServer::MS(). The dispatcher runs
// the callback on the GUI thread with the object, or with null when the
// object was destroyed after posting. Posting never waits.
//
//   QCoreApplication::postEvent(CAppServer::MS(), new TMarshallEvent_KELVA(obj, &callback));
#pragma once

#include "appserver/appserver_global.h"

#include <QEvent>
#include <QPointer>

class QObject;
class QString;

// A target deriving from this marker is held by a plain pointer instead of a
// guard: its poster guarantees that it outlives the event.
class IWithoutProtection
{
public:
    virtual ~IWithoutProtection() = default;
};

class KELVA_APPSERVER_EXPORT TMarshallEvent_KELVA : public QEvent
{
public:
    enum : int {
        CallTarget = 1256,         // callback(target)
        CallTargetInt = 1257,      // callback(target, int)
        CallTargetUnsigned = 1258, // callback(target, unsigned)
        CallTargetObject = 1259,   // callback(target, other object or null)
        CallTargetThreeInts = 1260,// callback(target, a, b, c)
        CallTargetText = 1261      // callback(target, text owned by the event)
    };

    // Any thread; the target (when not null) must be alive while the
    // constructor runs.
    TMarshallEvent_KELVA(QObject *target, void (*callback)(QObject *));
    TMarshallEvent_KELVA(QObject *target, void (*callback)(QObject *, int), int value);
    TMarshallEvent_KELVA(QObject *target, void (*callback)(QObject *, unsigned), unsigned value);
    TMarshallEvent_KELVA(QObject *target, void (*callback)(QObject *, QObject *), QObject *other);
    TMarshallEvent_KELVA(QObject *target, void (*callback)(QObject *, int, int, int), int a, int b, int c);
    // text: a heap QString (or null) that the event owns from now on.
    TMarshallEvent_KELVA(QObject *target, void (*callback)(QObject *, QString *), QString *text);
    ~TMarshallEvent_KELVA() override;

    TMarshallEvent_KELVA(const TMarshallEvent_KELVA &) = delete;
    TMarshallEvent_KELVA &operator=(const TMarshallEvent_KELVA &) = delete;

    // GUI thread (the dispatcher). Runs the callback, also with a null target.
    void process();
    // GUI thread (the dispatcher), before it reads an event: pairs with the
    // hand-over each constructor ends with.
    static void takeOver();

private:
    void setTarget(QObject *target);
    void handOver();

    QPointer<QObject> m_target;
    QObject *m_rawTarget = nullptr;
    union {
        void (*c0)(QObject *);
        void (*cInt)(QObject *, int);
        void (*cUnsigned)(QObject *, unsigned);
        void (*cObject)(QObject *, QObject *);
        void (*cThree)(QObject *, int, int, int);
        void (*cText)(QObject *, QString *);
    } m_callback;
    int m_arg1 = 0;
    unsigned m_arg1u = 0;
    QPointer<QObject> *m_other = nullptr;
    QString *m_text = nullptr;
    int m_arg2 = 0;
    int m_arg3 = 0;
};
