#include "TMarshallEvent_KELVA.h"

#include <QObject>
#include <QString>

#include <atomic>

namespace {
// Events reach the dispatcher through Qt's posted-event queue, whose lock
// ThreadSanitizer cannot see in the uninstrumented Qt libraries: without this
// hand-over it takes the GUI thread's first read of an event made on a host
// thread for a race. One release by the poster after the event is complete,
// one acquire by the dispatcher before it looks at an event: the order Qt
// gives anyway, made visible.
std::atomic<unsigned> s_handOvers{0};
} // namespace

void TMarshallEvent_KELVA::handOver() { s_handOvers.fetch_add(1, std::memory_order_release); }

void TMarshallEvent_KELVA::takeOver() { (void)s_handOvers.load(std::memory_order_acquire); }

void TMarshallEvent_KELVA::setTarget(QObject *target)
{
    if (target && dynamic_cast<IWithoutProtection *>(target))
        m_rawTarget = target;
    else
        m_target = target;
}

TMarshallEvent_KELVA::TMarshallEvent_KELVA(QObject *target, void (*callback)(QObject *))
    : QEvent(QEvent::Type(CallTarget))
{
    setTarget(target);
    m_callback.c0 = callback;
    handOver();
}

TMarshallEvent_KELVA::TMarshallEvent_KELVA(QObject *target, void (*callback)(QObject *, int), int value)
    : QEvent(QEvent::Type(CallTargetInt))
{
    setTarget(target);
    m_callback.cInt = callback;
    m_arg1 = value;
    handOver();
}

TMarshallEvent_KELVA::TMarshallEvent_KELVA(QObject *target, void (*callback)(QObject *, unsigned), unsigned value)
    : QEvent(QEvent::Type(CallTargetUnsigned))
{
    setTarget(target);
    m_callback.cUnsigned = callback;
    m_arg1u = value;
    handOver();
}

TMarshallEvent_KELVA::TMarshallEvent_KELVA(QObject *target, void (*callback)(QObject *, QObject *), QObject *other)
    : QEvent(QEvent::Type(CallTargetObject))
{
    setTarget(target);
    m_callback.cObject = callback;
    m_other = new QPointer<QObject>(other);
    handOver();
}

TMarshallEvent_KELVA::TMarshallEvent_KELVA(QObject *target, void (*callback)(QObject *, int, int, int), int a, int b,
                                           int c)
    : QEvent(QEvent::Type(CallTargetThreeInts))
{
    setTarget(target);
    m_callback.cThree = callback;
    m_arg1 = a;
    m_arg2 = b;
    m_arg3 = c;
    handOver();
}

TMarshallEvent_KELVA::TMarshallEvent_KELVA(QObject *target, void (*callback)(QObject *, QString *), QString *text)
    : QEvent(QEvent::Type(CallTargetText))
{
    setTarget(target);
    m_callback.cText = callback;
    m_text = text;
    handOver();
}

TMarshallEvent_KELVA::~TMarshallEvent_KELVA()
{
    delete m_other;
    delete m_text;
}

void TMarshallEvent_KELVA::process()
{
    QObject *target = m_rawTarget ? m_rawTarget : m_target.data();
    switch (int(type())) {
    case CallTarget:
        if (m_callback.c0)
            m_callback.c0(target);
        break;
    case CallTargetInt:
        if (m_callback.cInt)
            m_callback.cInt(target, m_arg1);
        break;
    case CallTargetUnsigned:
        if (m_callback.cUnsigned)
            m_callback.cUnsigned(target, m_arg1u);
        break;
    case CallTargetObject:
        if (m_callback.cObject)
            m_callback.cObject(target, m_other ? m_other->data() : nullptr);
        break;
    case CallTargetThreeInts:
        if (m_callback.cThree)
            m_callback.cThree(target, m_arg1, m_arg2, m_arg3);
        break;
    case CallTargetText:
        if (m_callback.cText)
            m_callback.cText(target, m_text);
        break;
    default:
        break;
    }
}
